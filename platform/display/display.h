// The display: the picture the GS privileged registers describe, shown on the PC.
//
// DisplayCompose reads PMODE, SMODE2, DISPFB1/2, DISPLAY1/2 and BGCOLOR the way the two read
// circuits and the merge circuit do: each enabled circuit reads its display rectangle from its
// frame buffer (DBX, DBY, FBW, PSM), magnified by MAGH/MAGV; circuit 1 is blended over circuit 2
// (or over the background colour when SLBG is set) by the fixed alpha ALP (MMOD 1) or by its own
// pixel alpha (MMOD 0). The result is one 8-bit RGB picture at frame-buffer resolution: one pixel
// per buffer pixel of the larger circuit, circuits placed by their DX/DY offsets.
//
// Backends: none (headless), PNG files (--frames-out DIR: "frame_NNNNNN.png", one per presented
// frame) and an SDL2 window (--window: the picture scaled to the window with its aspect kept; it
// also shows the GS's picture on fields without a flip, see display_window.cpp). DisplayOpen
// chooses them from HostOptions() when the program starts; DisplayPresent is the one call of the
// frame flip. Backends and pictures are host memory, never the game's heaps.
#pragma once

#include <cstddef>

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

namespace gs {
class Gs;
}

namespace display {

// An RGB picture, 3 bytes per pixel, rows top to bottom. Its buffer is the platform's own
// (malloc), never from the game's heaps.
class Picture {
 public:
  Picture() = default;
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  void Resize(u32 width, u32 height);
  u32 Width() const { return mWidth; }
  u32 Height() const { return mHeight; }
  u8* Rgb() { return mRgb; }
  const u8* Rgb() const { return mRgb; }
  u32 Pixel(u32 x, u32 y) const;  // 0x00BBGGRR
  void SetPixel(u32 x, u32 y, u32 bgr);

 private:
  u32 mWidth = 0, mHeight = 0;
  u8* mRgb = nullptr;
  size_t mCapacity = 0;
};

// The displayed picture of `gs`. A display with no circuit enabled, or with a rectangle of zero
// size, gives a picture of the background colour of the last known size (640x448 at first).
// It goes a row at a time; DisplayComposeReference is the same picture a pixel at a time, the
// plain form tests compare it with.
void DisplayCompose(const gs::Gs& gs, Picture& out);
void DisplayComposeReference(const gs::Gs& gs, Picture& out);

// PNG files through libpng; false (and a message on standard error) on failure.
bool WritePng(const char* path, const Picture& picture);
bool ReadPng(const char* path, Picture& picture);

// A place the picture goes.
class DisplayBackend : public ee::HostAllocated {
 public:
  virtual ~DisplayBackend() = default;
  virtual void Present(const Picture& picture, u64 frameNumber) = 0;
  // False when this flip's picture would not be used (a window running late drops it), so the
  // picture need not be composed for it.
  virtual bool WantsPicture() { return true; }
  // Host events; true once the user closed the window (which also asks the host to end the run).
  virtual bool Poll() { return false; }
};

// Writes every presented picture to DIR/frame_NNNNNN.png (DIR is created when missing).
class PngBackend : public DisplayBackend {
 public:
  explicit PngBackend(const char* directory);
  ~PngBackend() override;
  void Present(const Picture& picture, u64 frameNumber) override;
  bool Ok() const { return mOk; }

 private:
  char* mDirectory = nullptr;
  bool mOk = false;
};

// SDL2 window. Keyboard and gamepad events go to the input hook (the pad backend sets it).
using InputHook = void (*)(const void* sdlEvent, void* user);
void SetInputHook(InputHook hook, void* user);

// Creates the window backend; null, with the reason in `error`, when SDL cannot open a window.
DisplayBackend* CreateWindowBackend(const char* title, ee::HostString& error);

// Sets up the backends from HostOptions(): PNG frames when framesOut is set, a window when window
// is set; nothing otherwise. False, with one line in `error`, when one cannot be made. Only the
// first call does anything; DisplayInit is the same without the report.
bool DisplayOpen(ee::HostString& error);
void DisplayInit();
void DisplayShutdown();
// Adds a backend (tests use it with their own sinks); the caller keeps it alive until
// DisplayRemoveBackend or DisplayShutdown. At most 4 backends at once; false when full.
bool DisplayAddBackend(DisplayBackend* backend);
void DisplayRemoveBackend(DisplayBackend* backend);

// The frame flip: composes gs::GsInstance()'s displayed picture for the backends (none: no work).
// Returns false when a backend reported that the user closed the window.
bool DisplayPresent();
// Pictures presented since start.
u64 DisplayFrameCount();
// The picture of the last DisplayPresent (composed on demand when no backend needed it then).
const Picture& DisplayLastPicture();

}  // namespace display

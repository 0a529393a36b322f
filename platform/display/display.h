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

#include <pthread.h>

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

// PNG files (8-bit RGB, rows SUB-filtered, compressed by libdeflate); false on failure, with "cannot write PATH:
// reason" in error when given, else on standard error. A file that could not be written whole is removed.
bool WritePng(const char* path, const Picture& picture, ee::HostString* error = nullptr);
bool ReadPng(const char* path, Picture& picture);

// A row of a picture `width` pixels wide as the PNG writer compresses it: the filter byte (SUB),
// the first pixel's RGB, then each byte less the same channel of the pixel to its left.
size_t FilteredRowBytes(u32 width);
// Such a row of `width` pixels of RGBA (red in the low byte; alpha is not kept).
void FilterRgbaRow(const u32* rgba, u32 width, u8* out);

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
  // Returns once every picture presented so far is out (a backend that works behind the game's
  // back finishes here).
  virtual void Drain() {}
  // Whether Present may be called from another thread (one at a time, in frame order): the
  // picture is then composed on the GS's drawing threads while the game goes on.
  virtual bool PresentsAnywhere() { return false; }
};

// Writes every presented picture to DIR/frame_NNNNNN.png (DIR is created when missing).
//
// Present copies the picture, filtered, into a slot and returns; writer threads encode the slots
// (a frame's PNG costs more than drawing it), so a file is complete only after Drain. The display
// may instead compose a frame's rows straight into a slot (TakeRows, QueueRows), with no picture
// between. Taking a slot waits while every slot is in use, so the game never runs more than kSlots
// frames ahead of the files. Drain runs at DisplayRemoveBackend, at destruction and at process
// exit. Without threads the files are written at Present. The first frame that cannot be written
// ends the run with one line and status 2.
class PngBackend : public DisplayBackend {
 public:
  // A frame is under a megabyte; a slot holds it from its composition until its file is written,
  // and more slots only let the game run further ahead.
  static constexpr u32 kSlots = 4;
  static constexpr u32 kMaxWriters = 3;

  explicit PngBackend(const char* directory);
  ~PngBackend() override;
  void Present(const Picture& picture, u64 frameNumber) override;
  void Drain() override;
  bool PresentsAnywhere() override { return true; }
  bool Ok() const { return mOk; }
  // Writer threads running (0: Present writes the file itself).
  u32 Writers() const { return mWriterCount; }

  // A slot's buffer for frame `frameNumber`, `height` rows of FilteredRowBytes(width), waiting
  // while every slot is in use; the caller fills it (on any thread) and hands it to the writers
  // with QueueRows. Null when no writer runs, the picture is empty or too large, or there is no
  // host memory: the caller then presents a picture.
  u8* TakeRows(u32 width, u32 height, u64 frameNumber);
  void QueueRows(const u8* rows);
  // Whether TakeRows would find a slot without waiting.
  bool HasFreeSlot();
  // The picture of the rows last taken, once they are queued (their slot is not reused before
  // the next TakeRows or Present); false when there are none.
  bool LastRowsPicture(Picture& out);

  // What a writer keeps from one file to the next (its compressor, the file's buffer).
  struct Encoder;

 private:
  struct Slot;
  static void* WriterMain(void* self);
  void WriteSlot(const Slot& slot, Encoder& encoder);
  static void Write(const char* path, const Picture& picture);
  // Takes a free slot for a picture of that size (waiting for one), or null (no host memory or
  // no such picture); `mLock` held.
  Slot* TakeSlot(u32 width, u32 height, u64 frameNumber);

  char* mDirectory = nullptr;
  bool mOk = false;
  Slot* mSlots = nullptr;
  pthread_t mWriters[kMaxWriters];
  u32 mWriterCount = 0;
  pthread_mutex_t mLock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t mWork = PTHREAD_COND_INITIALIZER;  // a slot filled, or quit
  pthread_cond_t mFree = PTHREAD_COND_INITIALIZER;  // a slot written
  u32 mQueued = 0;                                  // slots filled and not yet taken
  u32 mBusy = 0;                                    // slots being filled, filled or being written
  bool mQuit = false;
  const Slot* mLastRows = nullptr;  // the slot TakeRows gave last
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
// Drains the backend and takes it out.
void DisplayRemoveBackend(DisplayBackend* backend);
// Every backend's Drain: the pictures presented so far are out (PNG files complete).
void DisplayDrain();
// Waits for the pictures still being composed on the GS's threads and handed to their backends.
void DisplayFinishFrames();

// The frame flip: composes gs::GsInstance()'s displayed picture for the backends (none: no work).
// Returns false when a backend reported that the user closed the window.
bool DisplayPresent();
// Pictures presented since start.
u64 DisplayFrameCount();
// The picture of the last DisplayPresent (composed on demand when no backend needed it then).
const Picture& DisplayLastPicture();

}  // namespace display

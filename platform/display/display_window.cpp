// The SDL2 window backend: the picture scaled to the window, aspect kept (letterboxed).
//
// The window belongs to the thread that opened it (the main thread). Besides the pictures the
// frame flip presents, it listens to the field clock: on every field it handles the window's
// events (a closed window asks the host to end the run), and when no flip has come for a few
// fields (start-up, loading screens, fades drawn straight to the GS) it shows what the GS displays
// then, as a television would. Closing the window, or SIGINT and SIGTERM (which SDL turns into
// the same quit event), ends the run through the launcher exit. Every SDL call runs in a
// PlatformMemoryScope, so SDL and the graphics driver never allocate from the game's heaps.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/window_input.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/ee/host_memory.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"

namespace display {

namespace {

InputHook gInputHook = nullptr;
void* gInputUser = nullptr;

// Fields without a flip after which the window shows the GS's displayed picture by itself.
constexpr u64 kIdleFields = 2;
// Fields the clock may be ahead of the program before the window stops drawing to catch up (a
// slow host, a sanitizer build): drawing must never be what makes real time fall behind.
constexpr u64 kLateFields = 1;
// Fields of waiting for each field a picture of the window's own took to draw.
constexpr u64 kIdleShare = 4;
// A program that stays late (a host slower than the console at every frame) still shows a picture
// this many fields apart, or kIdleShare times what the last one took, so the window never stays
// blank.
constexpr u64 kLatePictureFields = 10;
// The window's first size: the console's 4:3 screen at twice the NTSC line count.
constexpr int kWindowWidth = 960, kWindowHeight = 720;
constexpr int kLogicalWidth = 640, kLogicalHeight = 480;

class WindowBackend;
std::atomic<WindowBackend*> gWindow{nullptr};

class WindowBackend : public DisplayBackend {
 public:
  bool Open(const char* title, ee::HostString& error) {
    ee::PlatformMemoryScope platformMemory;
    mThread = std::this_thread::get_id();
    // Without a display SDL would probe every driver (printing what each lacks) and settle on one
    // that draws nowhere; a window nobody sees is not what --window asks for. SDL_VIDEODRIVER
    // still chooses any driver on purpose.
    const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
      error = "no window can be opened: there is no display (DISPLAY is not set)";
      return false;
    }
    // Only the display servers the environment names are tried.
    if (!chosen) {
      const char* servers = !std::getenv("WAYLAND_DISPLAY") ? "x11"
                            : std::getenv("DISPLAY")        ? "wayland,x11"
                                                            : "wayland";
      SDL_SetHint(SDL_HINT_VIDEODRIVER, servers);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
      error = ee::HostString("no window can be opened: ") + SDL_GetError();
      if (const char* display = std::getenv("DISPLAY"); display && !chosen)
        error += ee::HostString(" (DISPLAY ") + display + ")";
      return false;
    }
    mSdlStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!chosen && driver &&
        (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "evdev"))) {
      error = ee::HostString("no window can be opened: there is no display (SDL found only its ") + driver + " driver)";
      return false;
    }
    mWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth, kWindowHeight,
                               SDL_WINDOW_RESIZABLE);
    if (!mWindow) {
      error = ee::HostString("no window can be opened: ") + SDL_GetError();
      return false;
    }
    // No vertical sync: the field clock paces the program, and a present that waited for the
    // host's screen would slow it down.
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED);
    if (!mRenderer) mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mRenderer) {
      error = ee::HostString("the window cannot be drawn in: ") + SDL_GetError();
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // The console shows every mode on a 4:3 screen; the window letterboxes it at any size.
    SDL_RenderSetLogicalSize(mRenderer, kLogicalWidth, kLogicalHeight);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_IsGameController(i)) SDL_GameControllerOpen(i);
    ShowColour(0);
    mListener = ee::ClockAddFieldListener(&WindowBackend::OnField, this);
    return true;
  }

  ~WindowBackend() override {
    ee::PlatformMemoryScope platformMemory;
    if (mListener >= 0) ee::ClockRemoveFieldListener(mListener);
    WindowBackend* self = this;
    gWindow.compare_exchange_strong(self, nullptr);
    if (mTexture) SDL_DestroyTexture(mTexture);
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    if (mWindow) SDL_DestroyWindow(mWindow);
    if (mSdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  }

  // A program that runs late drops pictures rather than fall further behind the clock.
  bool WantsPicture() override {
    if (!OnWindowThread() || mClosed) return false;
    const u64 now = ee::ClockFieldCount();
    return now <= mLastFieldSeen + kLateFields || now >= mNextLatePicture;
  }

  void Present(const Picture& picture, u64) override {
    if (!OnWindowThread()) return;
    const u64 start = ee::ClockFieldCount();
    Show(picture);
    NoteShown(start);
  }

  bool Poll() override {
    if (!OnWindowThread()) return mClosed;
    ee::PlatformMemoryScope platformMemory;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          Close();
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) Close();
          break;
        case SDL_CONTROLLERDEVICEADDED:
          SDL_GameControllerOpen(e.cdevice.which);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
          if (gInputHook) gInputHook(&e, gInputUser);
          break;
        default:
          break;
      }
    }
    return mClosed;
  }

  // The fatal stop's flashing background (it opens the memory scope itself).
  void Flash(u32 colour) {
    if (!OnWindowThread()) return;
    ShowColour(colour);
    SDL_PumpEvents();
  }

 private:
  bool OnWindowThread() const { return std::this_thread::get_id() == mThread && mRenderer; }

  void Close() {
    if (mClosed) return;
    mClosed = true;
    SDL_HideWindow(mWindow);
    HostRequestQuit();
  }

  static void OnField(void* context, u64 field) {
    auto* self = static_cast<WindowBackend*>(context);
    if (!self->OnWindowThread()) return;
    self->mLastFieldSeen = field;
    self->Poll();
    if (self->mClosed || field < self->mNextIdleField) return;
    // Late (the fields are being caught up with): no picture of its own this time.
    const u64 start = ee::ClockFieldCount();
    if (start > field + kLateFields) return;
    DisplayCompose(gs::GsInstance(), self->mIdlePicture);
    self->Show(self->mIdlePicture);
    self->NoteShown(start);
  }

  // The next picture of the window's own comes kIdleFields after this one, or later when drawing
  // took long: at most a quarter of the time goes to pictures nobody asked for.
  void NoteShown(u64 startField) {
    const u64 spent = ee::ClockFieldCount() - startField;
    mNextIdleField = ee::ClockFieldCount() + std::max<u64>(kIdleFields, kIdleShare * spent);
    mNextLatePicture = ee::ClockFieldCount() + std::max<u64>(kLatePictureFields, kIdleShare * spent);
  }

  void Show(const Picture& picture) {
    if (picture.Width() == 0 || picture.Height() == 0 || mClosed) return;
    ee::PlatformMemoryScope platformMemory;
    if (!mTexture || mTexW != picture.Width() || mTexH != picture.Height()) {
      if (mTexture) SDL_DestroyTexture(mTexture);
      mTexW = picture.Width();
      mTexH = picture.Height();
      mTexture =
          SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, int(mTexW), int(mTexH));
    }
    if (!mTexture) return;
    SDL_UpdateTexture(mTexture, nullptr, picture.Rgb(), int(picture.Width() * 3));
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderCopy(mRenderer, mTexture, nullptr, nullptr);
    SDL_RenderPresent(mRenderer);
  }

  // The whole screen area in one colour (0x00BBGGRR), letterbox bars black.
  void ShowColour(u32 colour) {
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_SetRenderDrawColor(mRenderer, u8(colour), u8(colour >> 8), u8(colour >> 16), 255);
    const SDL_Rect screen{0, 0, kLogicalWidth, kLogicalHeight};
    SDL_RenderFillRect(mRenderer, &screen);
    SDL_RenderPresent(mRenderer);
  }

  std::thread::id mThread;
  bool mSdlStarted = false;
  bool mClosed = false;
  SDL_Window* mWindow = nullptr;
  SDL_Renderer* mRenderer = nullptr;
  SDL_Texture* mTexture = nullptr;
  u32 mTexW = 0, mTexH = 0;
  int mListener = -1;
  u64 mNextIdleField = 0;
  u64 mLastFieldSeen = 0;
  u64 mNextLatePicture = 0;
  Picture mIdlePicture;
};

void FlashHook(u32 colour, bool on) {
  if (WindowBackend* w = gWindow.load()) w->Flash(on ? colour : 0);
}

}  // namespace

void SetInputHook(InputHook hook, void* user) {
  gInputHook = hook;
  gInputUser = user;
}

DisplayBackend* CreateWindowBackend(const char* title, ee::HostString& error) {
  WindowBackend* w = ee::HostNew<WindowBackend>();
  if (!w->Open(title, error)) {
    ee::HostDelete(w);
    return nullptr;
  }
  gWindow = w;
  ee::SetFatalFlashHook(&FlashHook);
  InstallWindowInput();
  return w;
}

}  // namespace display

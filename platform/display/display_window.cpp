// The SDL2 window backend: the picture scaled to the window, aspect kept (letterboxed).
#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/display/display.h"
#include "platform/display/platform_new.h"
#include "platform/display/window_input.h"
#include "platform/ee/fatal.h"

namespace display {

namespace {

InputHook gInputHook = nullptr;
void* gInputUser = nullptr;

class WindowBackend;
WindowBackend* gWindow = nullptr;

class WindowBackend : public DisplayBackend {
 public:
  bool Open(const char* title) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
      std::fprintf(stderr, "display: SDL cannot start: %s\n", SDL_GetError());
      return false;
    }
    mWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 768, SDL_WINDOW_RESIZABLE);
    if (!mWindow) {
      std::fprintf(stderr, "display: SDL cannot open a window: %s\n", SDL_GetError());
      return false;
    }
    mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!mRenderer) mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mRenderer) {
      std::fprintf(stderr, "display: SDL cannot draw: %s\n", SDL_GetError());
      return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_IsGameController(i)) SDL_GameControllerOpen(i);
    return true;
  }

  ~WindowBackend() override {
    if (gWindow == this) gWindow = nullptr;
    if (mTexture) SDL_DestroyTexture(mTexture);
    if (mRenderer) SDL_DestroyRenderer(mRenderer);
    if (mWindow) SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  }

  void Present(const Picture& picture, u64) override {
    if (picture.Width() == 0 || picture.Height() == 0) return;
    if (!mTexture || mTexW != picture.Width() || mTexH != picture.Height()) {
      if (mTexture) SDL_DestroyTexture(mTexture);
      mTexW = picture.Width();
      mTexH = picture.Height();
      mTexture =
          SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, int(mTexW), int(mTexH));
      // The console shows every mode on a 4:3 screen.
      SDL_RenderSetLogicalSize(mRenderer, 640, 480);
    }
    if (!mTexture) return;
    SDL_UpdateTexture(mTexture, nullptr, picture.Rgb(), int(picture.Width() * 3));
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderCopy(mRenderer, mTexture, nullptr, nullptr);
    SDL_RenderPresent(mRenderer);
  }

  bool Poll() override {
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          quit = true;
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
    return quit;
  }

  // The fatal stop's flashing background.
  void Flash(u32 colour, bool on) {
    const u32 c = on ? colour : 0;
    SDL_SetRenderDrawColor(mRenderer, u8(c), u8(c >> 8), u8(c >> 16), 255);
    SDL_RenderClear(mRenderer);
    SDL_RenderPresent(mRenderer);
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) std::exit(ee::kFatalExitCode);
  }

 private:
  SDL_Window* mWindow = nullptr;
  SDL_Renderer* mRenderer = nullptr;
  SDL_Texture* mTexture = nullptr;
  u32 mTexW = 0, mTexH = 0;
};

void FlashHook(u32 colour, bool on) {
  if (gWindow) gWindow->Flash(colour, on);
}

}  // namespace

void SetInputHook(InputHook hook, void* user) {
  gInputHook = hook;
  gInputUser = user;
}

DisplayBackend* CreateWindowBackend(const char* title) {
  WindowBackend* w = PlatformNew<WindowBackend>();
  if (!w) return nullptr;
  if (!w->Open(title)) {
    PlatformDelete(w);
    return nullptr;
  }
  gWindow = w;
  ee::SetFatalFlashHook(&FlashHook);
  InstallWindowInput();
  return w;
}

}  // namespace display

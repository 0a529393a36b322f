#include "render/engine/platform_render_services.h"

#include "core/platform_system.h"
#include "render/engine/gs_setup.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"

void InstallRenderPlatformServices() {
  PlatformSystemServices& s = gPlatformServices;
  s.mSetVideoMode = [](s32 width, s32 height, s32 standard) {
    gScreenSpaceWidth = 640;
    gScreenSpaceHeight = 640;
    // Interlaced, frame mode, one display buffer, 32-bit colour and depth.
    GsSetVideoMode(width, height, kGsPsmct32, kGsZ32, 1, 1, standard, 1, 1, 1);
    GsSetDrawEnv(0);
    GsClear(0, nullptr);
  };
  s.mShowDisplay = [] {
    GsSetDisplay(0);
    GsClear(0, nullptr);
  };
  s.mUploadVuMicrocode = UploadVuMicrocode;
  s.mScreenDump = [](const char* name) { Scene::ScreenDump(name); };
}

/*
 * Fills the shared platform table with the graphics calls, so that code holding only the table can
 * set the video mode, decode and draw a picture, and dump the screen.
 */
#include "render/engine/platform_render_services.h"

#include "core/platform_system.h"
#include "render/engine/gs_setup.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/still_image.h"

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
  s.mInitImageUnit = IpuInit;
  // Decodes to the first free block of video memory, where mDrawPicture looks for the picture, so
  // the decode must come first and nothing may reuse that block in between. A result other than 1
  // reads as failure.
  s.mDecodePicture = [](const void* image, void* work, s32 width, s32 height) {
    return IpuDecodeImage(image, work, GsVideo().firstFreeBlock, width, height, width, kStillImageFormat32, 0, 0,
                          kStillImageWaitDone) == 1;
  };
  s.mDrawPicture = [](s32 screenWidth, s32 screenHeight, s32 width, s32 height, u32 alpha, u32 brightness) {
    GsDrawTexturedSprite(GsRect{0, 0, screenWidth, screenHeight}, GsRect{0, 0, width, height}, GsVideo().firstFreeBlock,
                         static_cast<u32>(width), kGsPsmct32, alpha, brightness);
  };
  s.mScreenDump = [](const char* name) { Scene::ScreenDump(name); };
}

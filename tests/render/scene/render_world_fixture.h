// The render system as the program runs it, in a test: the render world with the engine's and the
// scene's modules, RenderInit for the race on the sample disc's render files (written into a host
// folder by the disc tool's writers), the bridge fed by hand with the kernel clock driven as the
// bridge tests drive it, and frames built by RenderUpdate and drawn by the software GS.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bridge/bridge_main.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/game_heaps.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/display/display.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/hostfs/hostfs.h"
#include "platform/vu/vu.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/render_root.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/scene_modules.h"
#include "tests/render/scene/scene_camera.h"
#include "tools/mkdisc/cars/car_parts.h"
#include "tools/mkdisc/cars/effect_textures.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/render/font_writer.h"
#include "tools/mkdisc/render/sample_models.h"
#include "tools/mkdisc/render/shape_writer.h"
#include "tools/mkdisc/scenery_sky/scenery_sky.h"

namespace scenetest {

constexpr f32 kTick = 1.0f / 24.0f;

inline void AtGameTick(s32 count, f32 time) {
  gKernelClock.mCurrentTask = kKernelTaskGame;
  gKernelClock.mCounts[kKernelTaskGame - 1] = count;
  gKernelClock.mTimes[kKernelTaskGame - 1] = time;
}
inline void AtRender(f32 time, s32 frame = 0) {
  gKernelClock.mCurrentTask = kKernelTaskRender;
  gKernelClock.mTimes[kKernelTaskRender - 1] = time;
  gKernelClock.mCounts[kKernelTaskRender - 1] = frame;
}

// The files the race's render initialisation reads, as the sample disc has them.
inline void WriteRenderFiles(const std::string& folder) {
  mkdisc::DiscTree tree;
  mkdisc::WriteSampleModels(tree);
  mkdisc::WriteSampleScenerySky(tree);
  mkdisc::WriteEffectTextures(tree);
  mkdisc::WriteSampleCarParts(tree);
  mkdisc::FontContent font;
  std::string error;
  if (mkdisc::RasteriseFont(mkdisc::kMonoFontPath, 10, font, error))
    tree.AddFile("Debug/Cour10.sfn", mkdisc::WriteFont(font));
  tree.WriteFolder(folder, error);
}

class RenderWorldTest : public ::testing::Test {
 public:
  void SetUp() override {
    ee::ClockResetForTest();
    Scene::ResetForTest();
    dma::ResetForTest();
    vu::Vu1Instance().Reset();
    vu::Vu0Instance().Reset();
    gs::GsInstance().Reset();
    gif::GifReset();
    ASSERT_EQ(GsSetVideoMode(512, 512, kGsPsmct32, kGsZ32, 1, 0, kGsPal, 0, 1, 1), 0);
    UploadVuMicrocode();
    char pattern[] = "/tmp/qz-render-XXXXXX";
    mFolder = ::mkdtemp(pattern);
    WriteRenderFiles(mFolder);
    hostfs::SetHostRoot(mFolder);
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    if (!FileSystemHeap.mOwnsMemory) FileSystemHeap.Open(8u * 1024u * 1024u, "FileSystemHeap");
    FileSystemHeap.Reset();
    ResetFileSystemSlots();
    EngineMaterialManager::ResetForTest();
    EngineTextureManager::ResetForTest();
    gpDataLog->Reset();
    gpDataLog->Register("GameState", &mGameState, DataLogType::State);
    gpDataLog->Register("PreviousGameState", &mPreviousGameState, DataLogType::State);
    gpDataLog->Register("PlayerCount", &mPlayerCount, DataLogType::UInt8);
    gpDataLog->Register("GameType", &mGameType, DataLogType::UInt8);
    gpDataLog->Register("TimeOfDay", &mTimeOfDay, DataLogType::UInt8);
    mParticles = ee::ArenaAlloc(1u << 20, 64);
    mParticleHeap.OpenOnMemory(mParticles, 1u << 20);
    BridgeSetParticleHeap(&mParticleHeap);
    AtGameTick(0, 0.0f);
    gpBridgeMain->Init();
    InstallSceneRenderModules(&mWorld);
    Customise();
    RenderInit(&mWorld);
  }

  void TearDown() override {
    mPreviousGameState = 0;
    RenderClean(&mWorld);
    gpBridgeMain->Clean();
    BridgeSetParticleHeap(nullptr);
    ee::ArenaFree(mParticles);
    gpDataLog->Reset();
    gKernelClock.mCurrentTask = kKernelTaskNone;
    for (int i = 0; i < 4; ++i) {
      gKernelClock.mCounts[i] = 0;
      gKernelClock.mTimes[i] = 0.0f;
    }
    EngineMaterialManager::ResetForTest();
    EngineTextureManager::ResetForTest();
    Scene::ResetForTest();
    ResetFileSystemSlots();
    FileSystemHeap.Reset();
    SetFileDevicePrefix(mPrefix.c_str());
    hostfs::SetHostRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  // Module entries a test puts in place before RenderInit.
  virtual void Customise() {}

  // One displayed frame at `time`: the bridge's update, the render update, the frame drawn.
  void Frame(f32 time, s32 frame = 1) {
    AtRender(time, frame);
    gpBridgeMain->Update();
    RenderUpdate(&mWorld);
    Scene::WaitIdle();
  }
  void Send(int id, void* record) { gpMessageChains->ExecuteChain(id, record); }

  // The last frame of render context 0 as a PNG in the build folder.
  static void SaveFrame(const std::string& name) {
    display::Picture p;
    p.Resize(512, 512);
    for (u32 y = 0; y < 512; ++y)
      for (u32 x = 0; x < 512; ++x) p.SetPixel(x, y, Pixel(0, x, y));
    display::WritePng((std::string(QZ_BINARY_DIR) + "/" + name).c_str(), p);
  }

  // A pixel of render context `context` of the last frame (0x00BBGGRR).
  static u32 Pixel(s32 context, u32 x, u32 y) {
    const SceneContext& c = Scene::State().mContexts[context];
    return gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, c.mFramePage * 32u, c.mFrameWidthUnits, x, y) &
           0xFFFFFFu;
  }

  RENDERWORLD mWorld;
  std::string mFolder, mPrefix;
  s32 mGameState = 0, mPreviousGameState = 0;
  u8 mPlayerCount = 1, mGameType = 0, mTimeOfDay = 0;
  void* mParticles = nullptr;
  CHeap mParticleHeap;
};

}  // namespace scenetest

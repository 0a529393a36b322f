// The audio debug overlay's render side through the whole render system: its material is made at
// the race's render start-up on the display layer, its hook runs once in each frame's full-screen
// pass, and a strip it draws lands in the scene half transparent.
#include "render/scene/audio_debug_render.h"

#include "render/engine/material.h"
#include "render/engine/render_root.h"
#include "render_world_fixture.h"
#include "scene_camera.h"

namespace scenetest {
namespace {

constexpr f32 kEye[3] = {0.0f, 1.5f, 0.0f};
constexpr f32 kTarget[3] = {0.0f, 1.5f, 10.0f};
// A red square 2 m across, 10 m ahead, facing the camera; red at half intensity, alpha 64.
constexpr f32 kSquare[4][3] = {{-1.0f, 0.5f, 10.0f}, {1.0f, 0.5f, 10.0f}, {-1.0f, 2.5f, 10.0f}, {1.0f, 2.5f, 10.0f}};
constexpr u32 kHalfRed = 0x4000007Fu;

s16 gMaterial = -1;
int gDraws = 0;
bool gDrawSquare = true;

class AudioDebugScene : public RenderWorldTest {
 public:
  void Customise() override {
    gMaterial = -1;
    gDraws = 0;
    gDrawSquare = true;
    mWorld.Register(RenderModuleId::kCloudRender, nullptr);
    mWorld.Register(RenderModuleId::kRenderDebugGraph, nullptr);
    gRenderWorldQueries.mAudioDebugMaterial = [] { gMaterial = CreateAudioDebugRenderMaterial(); };
    gRenderWorldQueries.mAudioDebugDraw = [](ScreenPass* pass) {
      ++gDraws;
      if (gDrawSquare) DrawAudioDebugStrip(pass, gMaterial, kSquare, 4, kHalfRed);
    };
  }
  void TearDown() override {
    gRenderWorldQueries.mAudioDebugMaterial = nullptr;
    gRenderWorldQueries.mAudioDebugDraw = nullptr;
    RenderWorldTest::TearDown();
  }
  u32 CentrePixel(s32 frame) {
    AtGameTick(frame, kTick * static_cast<f32>(frame));
    PlayerCameraData c = Camera(kEye, kTarget, 1);
    Send(PLAYER_CAMERA_UPDATED, &c);
    Frame(kTick * static_cast<f32>(frame), frame);
    const f32 centre[3] = {0.0f, 1.5f, 10.0f};
    const ScreenPoint p = Project(kEye, kTarget, 70.0f, centre);
    return Pixel(0, static_cast<u32>(p.x), static_cast<u32>(p.y));
  }
};

TEST_F(AudioDebugScene, TheMaterialIsMadeAtStartUpAndTheHookDrawsOncePerFrameHalfTransparent) {
  ASSERT_GE(gMaterial, 0);
  const EngineMaterial* m = EngineMaterialManager::GetRecord(gMaterial);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mLayer, kAudioDebugLayer);

  gDrawSquare = false;
  const u32 plain = CentrePixel(1);
  EXPECT_EQ(gDraws, 1);
  gDrawSquare = true;
  const u32 drawn = CentrePixel(2);
  EXPECT_EQ(gDraws, 2);
  EXPECT_NE(drawn, plain);
  // Alpha 64 of 128: half the square's colour over half the scene.
  for (int k = 0; k < 3; ++k) {
    const int square = static_cast<int>((kHalfRed >> (8 * k)) & 0xFF) * 2;
    const int scene = static_cast<int>((plain >> (8 * k)) & 0xFF), seen = static_cast<int>((drawn >> (8 * k)) & 0xFF);
    EXPECT_NEAR(seen, (square / 2 + scene) / 2, 3) << "channel " << k << " over " << std::hex << plain;
  }
}

TEST_F(AudioDebugScene, ShapesWithoutAPassOrWithTooManyPointsDrawNothing) {
  gDrawSquare = false;
  const u32 plain = CentrePixel(1);
  gRenderWorldQueries.mAudioDebugDraw = [](ScreenPass* pass) {
    static f32 points[kAudioDebugMostVertices + 1][3] = {};
    for (int i = 0; i < kAudioDebugMostVertices + 1; ++i)
      for (int k = 0; k < 3; ++k) points[i][k] = kSquare[i % 4][k];
    DrawAudioDebugStrip(pass, gMaterial, points, kAudioDebugMostVertices + 1, kHalfRed);
    DrawAudioDebugStrip(nullptr, gMaterial, kSquare, 4, kHalfRed);
    DrawAudioDebugStrip(pass, gMaterial, kSquare, 2, kHalfRed);
  };
  EXPECT_EQ(CentrePixel(2), plain);
}

}  // namespace
}  // namespace scenetest

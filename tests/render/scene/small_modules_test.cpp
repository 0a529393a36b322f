// The small render modules: the grass and gravel colours per round, the car glow tags seen
// through the whole render system, the animation-module announcement and the plain effect
// materials.
#include <gtest/gtest.h>

#include <cmath>

#include "core/data_log.h"
#include "render/engine/material.h"
#include "render/scene/glow_tag_render.h"
#include "render/scene/scenery_links.h"
#include "render/scene/small_modules.h"
#include "render_world_fixture.h"
#include "scene_camera.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/scenery_sky/tag_textures.h"

namespace scenetest {
namespace {

class GroundColours : public ::testing::Test {
 protected:
  void SetUp() override {
    gpDataLog->Reset();
    gGrassColour = 0x111111;
    gGravelColour = 0x222222;
  }
  void TearDown() override { gpDataLog->Reset(); }
  u8 mRound = 0;
};

TEST_F(GroundColours, EachRoundTakesItsRowAndOthersChangeNothing) {
  SetGrassAndGravelColours();  // no "RoundNumber": nothing changes
  EXPECT_EQ(gGrassColour, 0x111111u);
  gpDataLog->Register("RoundNumber", &mRound, DataLogType::UInt8);
  const struct {
    u8 round;
    u32 grass, gravel;
  } cases[] = {{7, 0x28615E, 0x697D8C}, {0, 0x14302F, 0x2A3438}, {17, 0x1E3935, 0x323737}, {11, 0x1E413C, 0x333F49}};
  for (const auto& c : cases) {
    mRound = c.round;
    SetGrassAndGravelColours();
    EXPECT_EQ(gGrassColour, c.grass) << int(c.round);
    EXPECT_EQ(gGravelColour, c.gravel) << int(c.round);
  }
  // 18 and above leave the previous colours.
  for (u8 round : {u8{18}, u8{200}}) {
    mRound = round;
    SetGrassAndGravelColours();
    EXPECT_EQ(gGrassColour, 0x1E413Cu);
    EXPECT_EQ(gGravelColour, 0x333F49u);
  }
}

TEST(AnimModuleLoader, AnnouncesTheModuleOncePerInitAndOnlyWhenItsCheckPasses) {
  testsupport::Capture<AnimationModuleRecord> sent(ANIMATION_MODULE_LOADED);
  ANIMMODULELOADER loader;
  static int checks = 0;
  static bool pass = true;
  checks = 0;
  gSceneryLinks.CheckAnimationModule = [](void*) {
    ++checks;
    return pass;
  };
  alignas(16) static u8 module[64];
  loader.Init();
  loader.Draw();  // nothing has arrived
  EXPECT_TRUE(sent.mRecords.empty());
  loader.mResource.mpData = module;
  loader.Draw();
  loader.Draw();
  ASSERT_EQ(sent.mRecords.size(), 1u);
  EXPECT_EQ(sent.mRecords[0].mpData, module);
  EXPECT_EQ(sent.mRecords[0].mZero, 0);
  EXPECT_EQ(checks, 1);
  // A refused module is still announced no more than once.
  loader.Init();
  pass = false;
  loader.Draw();
  loader.Draw();
  EXPECT_EQ(sent.mRecords.size(), 1u);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(loader.mpAnnounced, module);
  loader.mResource.mpData = nullptr;
  gSceneryLinks = SceneryLinks{};
  pass = true;
}

// ---------------------------------------------------------------------------------------------
// Through the render system.

constexpr f32 kEye[3] = {0.0f, 4.0f, -30.0f}, kTarget[3] = {0.0f, 2.0f, 0.0f};

class SceneModules : public RenderWorldTest {
 public:
  void Customise() override {
    mWorld.Register(RenderModuleId::kCloudRender, nullptr);
    mWorld.Register(RenderModuleId::kRenderDebugGraph, nullptr);
    mWorld.Register(RenderModuleId::kCarRender, nullptr);
  }
  void TearDown() override {
    gSceneryLinks = SceneryLinks{};
    RenderWorldTest::TearDown();
  }
  // Cars at x = -10, 0, 10 (cars 0, 1, 2), two ticks, three frames.
  void Run() {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      for (s32 car = 0; car < 3; ++car) {
        CarUpdateData r{};
        r.mCarIndex = car;
        r.mPosition[0] = -10.0f + 10.0f * static_cast<f32>(car);
        r.mPosition[1] = 1.0f;
        r.mPosition[3] = 1.0f;
        r.mOrientation[3] = 1.0f;
        r.mValid = 1;
        Send(CAR_UPDATED, &r);
      }
      PlayerCameraData c = Camera(kEye, kTarget, 1);
      Send(PLAYER_CAMERA_UPDATED, &c);
    }
    for (int i = 0; i < 3; ++i) Frame(kTick * 1.5f, i + 1);
  }
  // Pixels within the ring of a tag drawn at `position` that show the tag's colour.
  int RingPixels(const f32 position[3], u32 colour) {
    const ScreenPoint centre = Project(kEye, kTarget, 70.0f, position);
    // The ring lies between 12/16 and 15/16 of the half size (3 m) from the centre.
    // The picture's pixels are 4/3 as tall as wide: the ring is an ellipse on the screen.
    const f32 across[3] = {position[0] + 3.0f * 13.5f / 16.0f, position[1], position[2]};
    const f32 up[3] = {position[0], position[1] + 3.0f * 13.5f / 16.0f, position[2]};
    const f32 rx = Project(kEye, kTarget, 70.0f, across).x - centre.x;
    const f32 ry = centre.y - Project(kEye, kTarget, 70.0f, up).y;
    int hits = 0;
    for (int a = 0; a < 32; ++a) {
      const f32 t = static_cast<f32>(a) * 3.14159265f / 16.0f;
      const u32 c =
          Pixel(0, static_cast<u32>(centre.x + rx * std::cos(t)), static_cast<u32>(centre.y + ry * std::sin(t)));
      bool near = true;
      for (int k = 0; k < 3; ++k)
        near = near &&
               std::abs(static_cast<int>((c >> (8 * k)) & 0xFF) - static_cast<int>((colour >> (8 * k)) & 0xFF)) < 8;
      if (near) ++hits;
    }
    return hits;
  }
};

TEST_F(SceneModules, GlowTagsShowOverTaggedCarsButNotOverThePlayersOwn) {
  ASSERT_GE(gGlowTagRender.mMaterials[4], 0);
  // Car 0 is player 0's, car 1 a team-mate; car 2's tag 5 is out of range; car 3 has no record.
  gSceneryLinks.PlayerIndexOfCar = [](s32 car) -> s32 { return car == 0 ? 0 : -1; };
  gGlowTagRender.mTags[0].mColour = 0;
  gGlowTagRender.mTags[1].mColour = 4;
  gGlowTagRender.mTags[2].mColour = 5;
  gGlowTagRender.mTags[3].mColour = 2;
  Run();
  SaveFrame("scene_glow_tags.png");
  EXPECT_EQ(gGlowTagRender.mDrawn, 1);
  const f32 own[3] = {-10.0f, 1.0f, 0.0f}, mate[3] = {0.0f, 1.0f, 0.0f}, other[3] = {10.0f, 1.0f, 0.0f};
  EXPECT_GE(RingPixels(mate, mkdisc::GlowTagColour(4)), 28);
  EXPECT_EQ(RingPixels(own, mkdisc::GlowTagColour(0)), 0);
  EXPECT_EQ(RingPixels(other, mkdisc::GlowTagColour(4)), 0);
  EXPECT_EQ(gGlowTagRender.mTags[1].mPosition[1], 1.0f);
  // The session start clears the slots: nothing is drawn after Reinit.
  gGlowTagRender.Reinit();
  Frame(kTick * 1.5f, 4);
  EXPECT_EQ(gGlowTagRender.mDrawn, 0);
  EXPECT_EQ(RingPixels(mate, mkdisc::GlowTagColour(4)), 0);
}

TEST_F(SceneModules, AnotherPlayersScreenShowsTheTag) {
  gSceneryLinks.PlayerIndexOfCar = [](s32 car) -> s32 { return car == 0 ? 1 : -1; };
  gGlowTagRender.mTags[0].mColour = 1;
  Run();
  EXPECT_EQ(gGlowTagRender.mDrawn, 1);
  const f32 own[3] = {-10.0f, 1.0f, 0.0f};
  EXPECT_GE(RingPixels(own, mkdisc::GlowTagColour(1)), 28);
}

TEST_F(SceneModules, PlainEffectsMakeTheirTwoMaterials) {
  for (int i = 0; i < 2; ++i) {
    const EngineMaterial* m = EngineMaterialManager::GetRecord(ThePlainFxRender().mMaterials[i]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mLayer, kPlainFxLayers[i]);
    EXPECT_EQ(m->BlendMode(), 3u);
    EXPECT_EQ(m->mpTexture, nullptr);
  }
}

}  // namespace
}  // namespace scenetest

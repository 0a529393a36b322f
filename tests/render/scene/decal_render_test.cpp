// The challenge decals (kept from their messages, projected onto the circuit parts beneath them in
// every pass) and the helicopter (switched off in the program; switched on, seen from a fixed
// camera in a golden frame), through the whole render system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug_output.h"
#include "core/messages.h"
#include "render/engine/material.h"
#include "render/scene/decal_render.h"
#include "render/scene/scenery_links.h"
#include "render_world_fixture.h"
#include "scene_camera.h"
#include "tools/mkdisc/scenery_sky/heli_model.h"

namespace scenetest {
namespace {

// Makes decals, issues them as messages and checks what the renderer hands to the scenery hooks,
// then compares frames with and without the helicopter. The fixture replaces the hooks with
// stand-alone functions: one turns a decal's z into a cell mask, one writes its half lengths into
// the projector, and one records the draw in gDraws. Run sends two ticks of camera and helicopter
// records, empties gDraws and draws one frame, so gDraws holds that frame's draws alone. Decals
// stay with the renderer between runs until RenderReinit.
ChallengeDecal Decal(s32 kind, f32 z) {
  ChallengeDecal d{};
  d.mKind = kind;
  const f32 centre[4] = {0.0f, 0.0f, z, 1.0f}, along[4] = {6.0f, 0.0f, 0.0f, 0.0f},
            across[4] = {0.0f, 0.0f, 0.5f, 0.0f};
  std::memcpy(d.mCentre, centre, 16);
  std::memcpy(d.mAlong, along, 16);
  std::memcpy(d.mAcross, across, 16);
  return d;
}

TEST(DecalFrame, TheFrameIsTheAxesAndTheVerticalAroundTheRaisedCentre) {
  ChallengeDecal d = Decal(kDecalStartLine, 40.0f);
  // A slanted first axis and a second axis not quite square to it.
  d.mAlong[0] = 3.0f;
  d.mAlong[1] = 0.5f;
  d.mAlong[2] = 4.0f;
  d.mAcross[0] = -0.8f;
  d.mAcross[2] = 0.7f;
  d.mCentre[1] = 2.0f;
  f32 frame[4][4], min[4], max[4];
  ASSERT_TRUE(DECALRENDER::Frame(d, frame, min, max));
  for (int r = 0; r < 3; ++r) {
    for (int s = 0; s < 3; ++s) {
      f32 dot = 0.0f;
      // The dot products of the rows must be 1 on the diagonal and 0 elsewhere, so the frame
      // neither scales nor shears even though the second axis was not square to the first.
      for (int k = 0; k < 3; ++k) dot += frame[r][k] * frame[s][k];
      EXPECT_NEAR(dot, r == s ? 1.0f : 0.0f, 1e-5f) << r << " " << s;
    }
  }
  // The direction comes from the level part of the axis: 3 and 4 have length 5, giving 0.6 and
  // 0.8. The half length below still includes the slope, 9 + 0.25 + 16 = 25.25 under the root.
  EXPECT_NEAR(frame[0][0], 0.6f, 1e-5f);
  EXPECT_NEAR(frame[0][2], 0.8f, 1e-5f);
  EXPECT_EQ(frame[1][1], 1.0f);
  EXPECT_EQ(frame[3][1], 2.0f + kDecalRaise);
  EXPECT_EQ(frame[3][2], 40.0f);
  EXPECT_NEAR(max[0], std::sqrt(25.25f), 1e-5f);
  EXPECT_NEAR(max[2], std::sqrt(0.64f + 0.49f), 1e-5f);
  EXPECT_EQ(max[1], kDecalHalfHeight);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(min[k], -max[k]);

  ChallengeDecal flat = Decal(kDecalStartLine, 0.0f);
  // A second axis of zero length gives no direction, so Frame returns false instead of dividing by
  // it.
  std::memset(flat.mAcross, 0, 16);
  EXPECT_FALSE(DECALRENDER::Frame(flat, frame, min, max));
}

// One recorded call of the DrawProjected hook. The projector is copied in, because the caller's
// array need not outlive the call.
struct ProjectedDraw {
  const ScreenPass* pass;
  u64 mask;
  s16 material;
  f32 projector[4][4];
};
// Global because the hooks are plain function pointers, whose lambdas can't capture the fixture.
std::vector<ProjectedDraw> gDraws;

class DecalFrames : public RenderWorldTest {
 public:
  void Customise() override {
    gDraws.clear();
    // Bit 63 is added when the box has no width, so an empty box shows up as a wrong mask in the
    // tests.
    gSceneryLinks.GetTransformedBoxMask = [](const f32*, const f32* max, const f32(*frame)[4]) -> u64 {
      // One cell a 10 m band of z, from the frame's centre.
      return 1ull << (static_cast<s32>(frame[3][2] / 10.0f) & 63) | (max[0] > 0.0f ? 0 : 1ull << 63);
    };
    // Scales the three axis rows by the half lengths and leaves the centre row alone, so a test
    // can read both back from the result.
    gSceneryLinks.MakeProjector = [](const f32 frame[4][4], const f32 offset[4], const f32*, f32 out[4][4]) {
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) out[r][k] = frame[r][k] * (r < 3 ? offset[r] : 1.0f);
    };
    gSceneryLinks.DrawProjected = [](ScreenPass* pass, u64 mask, s16 material, const f32 projector[4][4]) {
      ProjectedDraw d{pass, mask, material, {}};
      std::memcpy(d.projector, projector, sizeof d.projector);
      gDraws.push_back(d);
    };
  }
  void TearDown() override {
    RenderWorldTest::TearDown();
    gSceneryLinks.GetTransformedBoxMask = nullptr;
    gSceneryLinks.MakeProjector = nullptr;
    gSceneryLinks.DrawProjected = nullptr;
  }
  void Issue(ChallengeDecal d) { Send(CHALLENGE_DECAL_ISSUED, &d); }
  void Run(const f32 eye[3], const f32 target[3]) {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      PlayerCameraData c = Camera(eye, target, 1);
      Send(PLAYER_CAMERA_UPDATED, &c);
      BridgeChopperRecord h{};
      for (int k = 0; k < 3; ++k) h.mPosition[k] = mHeli[k];
      // With the other three parts zero this is the identity quaternion, so the helicopter is not
      // turned.
      h.mOrientation[3] = 1.0f;
      Send(CHOPPER_UPDATED, &h);
    }
    // Emptied after the messages and right before the frame, so nothing from an earlier frame is
    // counted.
    gDraws.clear();
    Frame(kTick * 1.5f, ++mFrame);
  }
  void Run() {
    const f32 eye[3] = {0.0f, 2.0f, -10.0f}, target[3] = {0.0f, 1.0f, 20.0f};
    Run(eye, target);
  }
  f32 mHeli[3] = {0.0f, 20.0f, 30.0f};
  s32 mFrame = 0;
};

TEST_F(DecalFrames, InitMakesTheThreeLineMaterials) {
  DECALRENDER& d = TheDecalRender();
  EXPECT_TRUE(d.mChained);
  EXPECT_EQ(d.mCount, 0);
  for (s32 kind : {kDecalStartLine, kDecalFinishLine, kDecalPitLine}) EXPECT_GE(d.mMaterials[kind], 0) << kind;
  EXPECT_NE(d.mMaterials[kDecalStartLine], d.mMaterials[kDecalFinishLine]);
  EXPECT_EQ(d.mMaterials[2], -1);
}

TEST_F(DecalFrames, StartAndFinishLinesAreDrawnInEveryPassInTheirMaterials) {
  Issue(Decal(kDecalStartLine, 20.0f));
  Issue(Decal(kDecalFinishLine, 45.0f));
  EXPECT_EQ(TheDecalRender().mCount, 2);
  // The second round issues nothing new: the decals have to be kept from one frame to the next.
  for (int frame = 0; frame < 2; ++frame) {
    Run();
    ASSERT_FALSE(gDraws.empty());
    ASSERT_EQ(gDraws.size() % 2, 0u);
    // Each pass draws both decals in the order of their messages, so the records come in pairs.
    for (size_t i = 0; i < gDraws.size(); i += 2) {
      EXPECT_EQ(gDraws[i].pass, gDraws[i + 1].pass);
      EXPECT_EQ(gDraws[i].material, TheDecalRender().mMaterials[kDecalStartLine]);
      EXPECT_EQ(gDraws[i + 1].material, TheDecalRender().mMaterials[kDecalFinishLine]);
      // The cell is z / 10 cut to a whole number: 20 gives bit 2, and 45 gives 4.5 and so bit 4.
      EXPECT_EQ(gDraws[i].mask, 1ull << 2);
      EXPECT_EQ(gDraws[i + 1].mask, 1ull << 4);
      // The projector came from the decal's frame: its centre raised by a metre, its half lengths.
      EXPECT_EQ(gDraws[i].projector[3][1], kDecalRaise);
      EXPECT_EQ(gDraws[i].projector[0][0], 6.0f);
      EXPECT_EQ(gDraws[i].projector[2][2], 0.5f);
    }
    EXPECT_EQ(TheDecalRender().mDrawn, 2);
  }
}

TEST_F(DecalFrames, AnEleventhDecalIsRefusedAndTheTenKeepBeingDrawn) {
  for (int i = 0; i < kMaxDecals; ++i) Issue(Decal(kDecalStartLine, 10.0f * static_cast<f32>(i)));
  // Opened after the first ten, so the text compared is the eleventh decal's message alone.
  ScopedDebugCapture capture;
  Issue(Decal(kDecalFinishLine, 5.0f));
  EXPECT_EQ(capture.Text(), kTooManyDecals);
  EXPECT_EQ(TheDecalRender().mCount, kMaxDecals);
  Run();
  EXPECT_EQ(TheDecalRender().mDrawn, kMaxDecals);
  // No draw in the finish line's material means that the refused decal did not replace one of the
  // ten.
  for (const ProjectedDraw& d : gDraws) EXPECT_EQ(d.material, TheDecalRender().mMaterials[kDecalStartLine]);
}

TEST_F(DecalFrames, AfterReinitNothingIsDrawnUntilTheNextMessage) {
  Issue(Decal(kDecalStartLine, 20.0f));
  Run();
  EXPECT_EQ(TheDecalRender().mDrawn, 1);
  RenderReinit(&mWorld);
  EXPECT_EQ(TheDecalRender().mCount, 0);
  Run();
  EXPECT_TRUE(gDraws.empty());
  Issue(Decal(kDecalPitLine, 20.0f));
  Run();
  EXPECT_EQ(TheDecalRender().mDrawn, 1);
  EXPECT_EQ(gDraws.front().material, TheDecalRender().mMaterials[kDecalPitLine]);
}

TEST_F(DecalFrames, KindsWithoutATextureAndDecalsOutsideEveryCellShowNothing) {
  Issue(Decal(3, 20.0f));
  // -1 and kDecalKindSlots lie just outside the slots at either end, so neither may be used as an
  // index into mMaterials.
  Issue(Decal(-1, 20.0f));
  Issue(Decal(kDecalKindSlots, 20.0f));
  Run();
  EXPECT_TRUE(gDraws.empty());
  gSceneryLinks.GetTransformedBoxMask = nullptr;  // no track index: no cells
  Issue(Decal(kDecalStartLine, 20.0f));
  Run();
  EXPECT_TRUE(gDraws.empty());
}

// ---------------------------------------------------------------------------------------------
// The helicopter.

TEST_F(DecalFrames, TheHelicopterIsLoadedButDrawsNothingWhileSwitchedOff) {
  HELIRENDER& heli = TheHeliRender();
  Run();
  EXPECT_TRUE(EngineModel::IsValid(&heli.mBody));
  EXPECT_TRUE(EngineModel::IsValid(&heli.mRotor));
  EXPECT_EQ(heli.mEnable, 0);
  EXPECT_EQ(heli.mDrawn, 0);
}

TEST_F(DecalFrames, TheHelicopterSeenFromAFixedCamera) {
  HELIRENDER& heli = TheHeliRender();
  const f32 eye[3] = {-12.0f, 16.0f, 18.0f}, target[3] = {mHeli[0], mHeli[1] + 1.0f, mHeli[2]};
  // The frame before switching on, from the same camera, serves as the background to compare
  // against.
  Run(eye, target);
  std::vector<u32> off;
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) off.push_back(Pixel(0, x, y));
  heli.mEnable = 1;
  Run(eye, target);
  SaveFrame("golden_helicopter.png");
  heli.mEnable = 0;
  EXPECT_EQ(heli.mDrawn, 1);

  // The cabin's middle is the livery colour (lit, so only near it); the changed pixels lie around
  // the helicopter's place on the screen, within the rotor's reach.
  const f32 cabin[3] = {mHeli[0], mHeli[1] + 1.2f, mHeli[2]};
  const ScreenPoint c = Project(eye, target, 70.0f, cabin);
  // Keeps the pixel read below on the screen and away from its sides.
  ASSERT_GT(c.x, 100.0f);
  ASSERT_LT(c.x, 412.0f);
  const u32 centre = Pixel(0, static_cast<u32>(c.x), static_cast<u32>(c.y));
  // The lowest byte of a pixel is red, then come green and blue.
  const int r = centre & 0xFF, g = (centre >> 8) & 0xFF, b = (centre >> 16) & 0xFF;
  EXPECT_GT(r, b) << std::hex << centre;
  EXPECT_GT(r, g) << std::hex << centre;
  // Half the screen, 256 pixels, spans depth * tan(35 degrees) metres for the 70 degree view. At a
  // depth of 20 that is about 14 m, so a reach of 7 m would be 128 pixels.
  const f32 reach = 256.0f * (mkdisc::kHeliRotorRadius + 1.5f) / (c.depth * std::tan(35.0f * 3.14159265f / 180.0f));
  int changed = 0, far = 0;
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) {
      if (Pixel(0, x, y) == off[y * 512 + x]) continue;
      ++changed;
      const f32 dx = static_cast<f32>(x) - c.x, dy = static_cast<f32>(y) - c.y;
      // Both sides are squared, so the factor 1.5 widens the allowed radius by about 1.22.
      if (dx * dx + dy * dy > reach * reach * 1.5f) ++far;
    }
  EXPECT_GT(changed, 2000);
  EXPECT_EQ(far, 0);
}

}  // namespace
}  // namespace scenetest

// The driver puppets: the steering clip's time, the gestures' windows and bones, the game-side
// master's republishing, and the puppet's module set-up from the sample driver module.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_module.h"
#include "anim/anim_player.h"
#include "anim/driver_puppet.h"
#include "platform/ee/arena.h"
#include "render/engine/render_view.h"
#include "tools/mkdisc/anim/anim_module_writer.h"

namespace {

// The straight-ahead pose sits at step 28 of the clip's 53, and the input moves it at most 14
// steps either way, so the expected fraction stays between 14 / 53 and 42 / 53. With d = 2 the
// centre comes to 28 / 53 * 2 - 0.1, about 0.957 s.
TEST(DriverPuppets, SteeringTimeFollowsTheInputWithinAQuarterTurnEitherWay) {
  const f32 d = 2.0f;
  struct Case {
    // A larger k makes the same input count for more: at k = 20, s = -0.25 gives half the swing,
    // 28 - 7 = 21, and s = 0.5 already reaches the limit of 42. At k = 0 the input still counts,
    // since s = 1 gives 42.
    f32 s, k, fraction;
  } cases[] = {{0.0f, 0.0f, 28.0f / 53.0f},   {1.0f, 0.0f, 42.0f / 53.0f},  {0.25f, 40.0f, 42.0f / 53.0f},
               {-1.0f, 0.0f, 14.0f / 53.0f},  {5.0f, 10.0f, 42.0f / 53.0f}, {0.5f, 20.0f, 42.0f / 53.0f},
               {-0.25f, 20.0f, 21.0f / 53.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(DriverSteeringTime(c.s, c.k, d), c.fraction * d - 0.1f, 1e-5f) << "s = " << c.s << ", k = " << c.k;
}

// The window lasts the clip's length times the repeats from the stamp, here 100 to 100 + 1.5 * 2 =
// 103, and both ends are outside it.
TEST(DriverPuppets, AGestureShowsForItsRepeatsFromItsStamp) {
  const DriverAnimation r{3, 1, 100.0f, 2.0f};
  f32 t = -1.0f;
  EXPECT_TRUE(DriverGestureTime(r, 1.5f, 101.7f, &t));
  // The time wraps at each repeat: 1.7 s after the stamp is 1.7 - 1.5 = 0.2 s into the second one.
  EXPECT_NEAR(t, 0.2f, 1e-4f);
  EXPECT_TRUE(DriverGestureTime(r, 1.5f, 100.01f, &t));
  EXPECT_TRUE(DriverGestureTime(r, 1.5f, 102.99f, &t));
  EXPECT_FALSE(DriverGestureTime(r, 1.5f, 100.0f, &t));
  EXPECT_FALSE(DriverGestureTime(r, 1.5f, 103.0f, &t));
  EXPECT_FALSE(DriverGestureTime(DriverAnimation{3, 12, 100.0f, 2.0f}, 1.5f, 101.0f, &t)) << "animation 12";
  EXPECT_FALSE(DriverGestureTime(DriverAnimation{3, 1, 100.0f, 0.0f}, 1.5f, 101.0f, &t)) << "repeat count 0";
}

TEST(DriverPuppets, GesturesTakeOverTheirBones) {
  // One bit stands for one bone: a covers bones 5 to 12 and b bones 16 to 23. Animations 5 and 6
  // take a single bone from within those groups, while index 0 (the steering clip) and those from
  // 8 up take none.
  const u64 a = 0x1FE0, b = 0xFF0000;
  const u64 masks[] = {0, a, a, a | b, a | b, 1u << 9, 1u << 20, b, 0, 0, 0, 0, 0, 0};
  for (u32 i = 0; i < 14; ++i) EXPECT_EQ(DriverAnimationMask(i), masks[i]) << i;
  EXPECT_STREQ(kDriverAnimationClips[0], "F0dsteraaa");
  EXPECT_STREQ(kDriverAnimationClips[11], "F0dvisraaa");
}

TEST(DriverPuppets, TheMasterRepublishesABeginUnstampedAndIgnoresUnknownDrivers) {
  cDriverPuppetMaster master;
  master.Reset();
  // Driver 22 is the first index past the cars, so neither handler may store it.
  DriverAnimation begin{4, 7, 50.0f, 1.0f}, stranger{22, 1, 0.0f, 1.0f};
  master.mHandler.Handle(&begin);
  master.mHandler.Handle(&stranger);
  master.Update();
  EXPECT_EQ(master.mDrivers[4].mAnimation, 7u);
  EXPECT_EQ(master.mDrivers[4].mStart, 0.0f) << "stamped at its first render-side receipt instead";
  EXPECT_EQ(master.mDrivers[4].mRepeat, 1.0f);
  // Update consumes the pending message, so one begin is published once.
  EXPECT_EQ(master.mHandler.mSlots[4].mPending, 0u);
  for (s32 i = 0; i < kCarCount; ++i) EXPECT_EQ(master.mDrivers[i].mDriver, static_cast<u32>(i));
  // This begin is cleared between Handle and Update, so it never reaches mDrivers and the earlier
  // animation 7 stays published.
  DriverAnimation again{4, 2, 0.0f, 3.0f};
  master.mHandler.Handle(&again);
  master.ClearPending(4);  // the pit manager's teleport
  master.Update();
  EXPECT_EQ(master.mDrivers[4].mAnimation, 7u);
  cDriverPuppetMsgHandler render;
  render.Handle(&stranger);
  // The master's published record has the layout the render-side handler takes, so it is passed on
  // as it is.
  render.Handle(&master.mDrivers[4]);
  EXPECT_EQ(render.mRecords[4].mAnimation, 7u);
  for (s32 i = 0; i < kCarCount; ++i)
    if (i != 4) EXPECT_EQ(render.mRecords[i].mRepeat, 0.0f);
}

// The sample driver module, loaded and checked in the arena.
struct DriverModule {
  DriverModule() {
    for (auto& [path, content] : mkdisc::SampleAnimModules())
      if (path == "gfx/anim/modules/Driver.iam") bytes = mkdisc::WriteAnimModule(content);
    // The check fixes up addresses inside the image, so it runs on an arena copy that this struct
    // owns and frees; `bytes` keeps the writer's output.
    data = static_cast<u8*>(ee::ArenaAlloc(static_cast<u32>(bytes.size()), 16));
    std::memcpy(data, bytes.data(), bytes.size());
    ok = AnimModule::Check(data, static_cast<u32>(bytes.size()));
  }
  ~DriverModule() { ee::ArenaFree(data); }
  // Usable only when `ok` is true, which is why the test asserts it first.
  const AnimModuleHeader* Header() const { return reinterpret_cast<const AnimModuleHeader*>(data); }
  mkdisc::Bytes bytes;
  u8* data = nullptr;
  bool ok = false;
};

TEST(DriverPuppets, AnEmptyMaskLeavesThePoseAsTheSteeringAloneMakesIt) {
  DriverModule m;
  ASSERT_TRUE(m.ok);
  const AnimClip* steer = AnimModule::GetAnimation(m.Header(), AnimModule::FindAnimation(m.Header(), "F0dsteraaa"));
  const AnimClip* visor = AnimModule::GetAnimation(m.Header(), AnimModule::FindAnimation(m.Header(), "F0dvisraaa"));
  ASSERT_NE(steer, nullptr);
  ASSERT_NE(visor, nullptr);
  // The placement carries a scale of 1.25 as well as a move, so the poses are compared under more
  // than a plain identity root.
  f32 at[4][4] = {{1.25f, 0, 0, 0}, {0, 1.25f, 0, 0}, {0, 0, 1.25f, 0}, {3, 0, 7, 1}};
  static AnimPose alone, gesture, eight;
  const f32 t = DriverSteeringTime(0.3f, 0.0f, steer->mDuration);
  ASSERT_TRUE(AnimBlendMaskedPose(AnimBlendInput{steer, steer, t, t, at, at, 0, 0}, 0, &alone));
  // The mask of animation 8 is empty, so the visor clip is given as second input but must not
  // touch a single bone.
  ASSERT_TRUE(AnimBlendMaskedPose(AnimBlendInput{steer, visor, t, t, at, at, 0, 0}, DriverAnimationMask(8), &eight));
  ASSERT_TRUE(
      AnimBlendMaskedPose(AnimBlendInput{steer, visor, t, 0.7f, at, at, 0, 0}, DriverAnimationMask(1), &gesture));
  // The comparison is byte for byte: a blend that let the second clip in with even a tiny weight
  // would fail it.
  EXPECT_EQ(std::memcmp(alone.mBones, eight.mBones, sizeof alone.mBones), 0);
  EXPECT_EQ(std::memcmp(alone.mBones[0], gesture.mBones[0], sizeof alone.mBones[0]), 0)
      << "bone 0 is not the gesture's";
  // Animation 1 owns bones 5 to 12, so bone 6 comes from the visor clip at 0.7 s while bone 0
  // keeps the steering pose.
  EXPECT_NE(std::memcmp(alone.mBones[6], gesture.mBones[6], sizeof alone.mBones[6]), 0) << "bone 6 is";
}

// The body's visibility test: the projected size of a unit length at the car (the view's size
// routine, level-of-detail distance 1 as the race's full-screen view has it) times the cosine
// between the car's own up axis and the way to the eye.
TEST(DriverPuppets, TheBodyShowsOnlyToAViewThatLooksDownIntoTheCockpit) {
  struct Case {
    const char* what;
    f32 eye[3];
    f32 up[3];  // the car's up axis: the placement's second row
    bool visible;
  };
  // The first and fourth cases share one eye, about 26.2 m away, and differ only in the up axis:
  // the cosine is 3 / 26.2 = 0.11 upright but 26 / 26.2 = 0.99 on its side. From straight above
  // the cosine is 1, yet at 100 m the projected size is too small.
  const Case cases[] = {
      {"a trackside view 3 m up, 26 m to the side", {-26.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
      {"a view 10 m above, 5 m behind", {0.0f, 10.0f, -5.0f}, {0.0f, 1.0f, 0.0f}, true},
      {"a view from below the car", {0.0f, -5.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
      {"the car on its side, its up axis towards that trackside view", {-26.0f, 3.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, true},
      {"straight above, but 100 m up", {0.0f, 100.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false},
  };
  RenderView view;
  view.mLodDistance = 1.0f;
  view.mTan2HalfVertical = 0.0276f;  // a narrow television view
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 3; ++k) view.mPosition[k] = c.eye[k];
    view.mPosition[3] = 1.0f;
    // The car stands at the origin, so the eye's position is also the way from the car to the eye.
    f32 placement[4][4] = {{1, 0, 0, 0}, {c.up[0], c.up[1], c.up[2], 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(DriverBodyVisible(view, placement), c.visible);
  }
}

}  // namespace

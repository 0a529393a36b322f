// Track sampling, the rotation blend and the pose evaluators, and the bridge's hand-overs of them.
#include <cmath>
#include <cstring>

#include "bridge/bridge_world.h"
#include "tests/anim/anim_test_support.h"

namespace {

using animtest::ModuleImage;

constexpr f32 kHalfSqrt2 = 0.70710678f;

AnimQuatKey Q(f32 x, f32 y, f32 z, f32 w) {
  auto c = [](f32 v) { return static_cast<s16>(std::lround(std::fmin(v, 0.99997f) * 32768.0f)); };
  return {c(x), c(y), c(z), c(w)};
}

mkdisc::AnimBoneContent Bone(s32 parent, f32 x, f32 y, f32 z, std::vector<u16> frames, std::vector<AnimQuatKey> keys) {
  mkdisc::AnimBoneContent b;
  b.parent = parent;
  b.offset[0] = x;
  b.offset[1] = y;
  b.offset[2] = z;
  b.frames = std::move(frames);
  b.rotations = std::move(keys);
  return b;
}

// Clip 0: a root track x = 1, 2, 4 at frames 10, 20, 40, two bones (the second turned a quarter
// about z). Clip 1: a bone whose keys hold q and -q. Clip 2: three bones. Clip 3: like clip 0
// with its second bone turned a quarter about x. All at 10 frames a second.
mkdisc::AnimModuleContent PoseModule() {
  mkdisc::AnimModuleContent m;
  mkdisc::AnimClipContent a;
  a.name = "a";
  a.sampleRate = 10.0f;
  a.duration = 4.0f;
  a.rootFrames = {10, 20, 40};
  a.rootValues = {{4096, 0, 0}, {8192, 0, 0}, {16384, 0, 0}};
  a.bones = {Bone(-1, 0.0f, 1.0f, 0.0f, {0}, {Q(0, 0, 0, 1)}),
             Bone(0, 0.5f, 0.0f, 0.0f, {0}, {Q(0, 0, kHalfSqrt2, kHalfSqrt2)})};
  mkdisc::AnimClipContent flip;
  flip.name = "flip";
  flip.sampleRate = 10.0f;
  flip.bones = {Bone(-1, 0, 0, 0, {0, 10}, {Q(0.5f, 0.5f, 0.5f, 0.5f), Q(-0.5f, -0.5f, -0.5f, -0.5f)})};
  mkdisc::AnimClipContent three = flip;
  three.name = "three";
  three.bones = {flip.bones[0], flip.bones[0], flip.bones[0]};
  mkdisc::AnimClipContent b = a;
  b.name = "b";
  b.bones[1].rotations = {Q(kHalfSqrt2, 0, 0, kHalfSqrt2)};
  m.clips = {a, flip, three, b};
  return m;
}

class PoseTest : public ::testing::Test {
 protected:
  PoseTest() : mImage(PoseModule()) { EXPECT_TRUE(mImage.Check()); }
  const AnimClip* Clip(s32 i) const { return AnimModule::GetAnimation(mImage.Header(), i); }
  ModuleImage mImage;
};

TEST_F(PoseTest, RootSamplesClampToTheFirstAndLastKeys) {
  struct Case {
    f32 frame, x;
  };
  const Case cases[] = {{0.0f, 1.0f},  {10.0f, 1.0f}, {15.0f, 1.5f}, {20.0f, 2.0f},
                        {30.0f, 3.0f}, {40.0f, 4.0f}, {99.0f, 4.0f}};
  for (const Case& c : cases) {
    f32 out[4];
    AnimClip::SampleRoot(Clip(0), c.frame / 10.0f, out);
    EXPECT_NEAR(out[0], c.x, 1e-5) << c.frame;
    EXPECT_EQ(out[1], 0.0f);
  }
  f32 out[4] = {9, 9, 9, 9};
  AnimClip::SampleRoot(Clip(1), 0.5f, out);  // no root track
  EXPECT_EQ(out[0], 0.0f);
}

TEST_F(PoseTest, OppositeQuaternionsBlendWithoutASpin) {
  for (f32 t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 2.0f}) {
    f32 q[4];
    AnimClip::SampleBone(Clip(1), 0, q, t);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(q[j], 0.5f, 1e-4) << t;
  }
  f32 q[4];
  AnimClip::SampleBone(Clip(1), 5, q, 0.0f);  // a bone the clip lacks: no rotation
  EXPECT_EQ(q[3], 1.0f);
}

TEST(AnimSlerp, FollowsTheArcAndItsEnds) {
  const f32 a[4] = {0, 0, 0, 1};
  const f32 b[4] = {0, kHalfSqrt2, 0, kHalfSqrt2};  // a quarter turn about y
  for (f32 u : {0.0f, 0.25f, 0.5f, 1.0f}) {
    f32 q[4];
    AnimSlerp(a, b, u, q);
    const f32 half = u * 3.14159265f / 4.0f;
    EXPECT_NEAR(q[1], std::sin(half), 2e-3) << u;
    EXPECT_NEAR(q[3], std::cos(half), 2e-3) << u;
    EXPECT_EQ(q[0], 0.0f);
  }
  // Nearly equal rotations are blended linearly.
  const f32 c[4] = {0, 0.0001f, 0, 1};
  f32 q[4];
  AnimSlerp(a, c, 0.5f, q);
  EXPECT_NEAR(q[1], 0.00005f, 1e-7);
  // Rotations more than half a turn apart take the short way.
  const f32 d[4] = {0, -kHalfSqrt2, 0, -kHalfSqrt2};
  AnimSlerp(a, d, 0.5f, q);
  EXPECT_NEAR(q[1], std::sin(3.14159265f / 8.0f), 2e-3);
}

TEST_F(PoseTest, SkeletonPoseComposesBonesAndPlacesTheRoot) {
  // Placement: a quarter turn (rows (0, 0, 1), (0, 1, 0), (-1, 0, 0)) at (10, 0, 5).
  const AnimMatrix place = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {10, 0, 5, 1}};
  AnimPose pose;
  std::memset(&pose, 0xCD, sizeof pose);
  const AnimBlendInput in{Clip(0), nullptr, 1.5f, 0.0f, place, nullptr, 0.0f, 0.75f};
  AnimBlendSkeletonPose(in, &pose);
  EXPECT_EQ(pose.mBoneCount, 2);
  EXPECT_FLOAT_EQ(pose.mPassThrough, 0.75f);
  // The root sample (1.5, 0, 0) follows the placement's x row.
  EXPECT_NEAR(pose.mRoot[3][0], 10.0f, 1e-5);
  EXPECT_NEAR(pose.mRoot[3][2], 6.5f, 1e-5);
  EXPECT_FLOAT_EQ(pose.mRoot[0][2], 1.0f);
  EXPECT_FLOAT_EQ(pose.mRoot[3][3], 1.0f);
  EXPECT_EQ(pose.mParents[0], -1);
  EXPECT_EQ(pose.mParents[1], 0);
  EXPECT_NEAR(pose.mBones[0][3][1], 1.0f, 1e-6);
  EXPECT_NEAR(pose.mBones[0][0][0], 1.0f, 1e-4);
  // Bone 1: offset (0.5, 0, 0) from bone 0 at (0, 1, 0), turned a quarter about z.
  EXPECT_NEAR(pose.mBones[1][3][0], 0.5f, 1e-5);
  EXPECT_NEAR(pose.mBones[1][3][1], 1.0f, 1e-5);
  EXPECT_NEAR(pose.mBones[1][0][0], 0.0f, 1e-4);
  EXPECT_NEAR(std::fabs(pose.mBones[1][0][1]), 1.0f, 1e-4);
  EXPECT_NEAR(pose.mBones[1][2][2], 1.0f, 1e-4);

  AnimMatrix root;
  AnimBlendRootPose(in, root);
  EXPECT_EQ(std::memcmp(root, pose.mRoot, sizeof root), 0);
}

TEST_F(PoseTest, BlendedPoseMixesPlacementsRootsAndBones) {
  AnimMatrix a, b;
  animtest::Identity(a);
  animtest::Identity(b);
  b[3][0] = 2.0f;
  const AnimBlendInput in{Clip(0), Clip(3), 1.0f, 3.0f, a, b, 0.5f, 0.0f};
  AnimPose pose;
  AnimBlendSkeletonPose(in, &pose);
  // Translations 0 and 2, root samples 1 and 3.
  EXPECT_NEAR(pose.mRoot[3][0], 1.0f + 2.0f, 1e-4);
  EXPECT_NEAR(pose.mRoot[0][0], 1.0f, 1e-4);
  // Bone 1 halfway between a quarter about z and a quarter about x: both axes move.
  EXPECT_GT(std::fabs(pose.mBones[1][0][1]), 0.3f);
  EXPECT_GT(std::fabs(pose.mBones[1][1][2]), 0.3f);
  AnimMatrix root;
  AnimBlendRootPose(in, root);
  EXPECT_NEAR(root[3][0], 3.0f, 1e-4);
  // Without a first clip nothing is written.
  std::memset(&pose, 0, sizeof pose);
  AnimBlendSkeletonPose({nullptr, Clip(3), 0, 0, a, b, 0.5f, 0.0f}, &pose);
  EXPECT_EQ(pose.mBoneCount, 0);
}

TEST_F(PoseTest, BlendedRootTurnsBetweenThePlacementHeadings) {
  // Headings 30 and 120 degrees as the key placements make them.
  AnimScriptTrack track{};
  AnimScriptKey keyA{}, keyB{};
  keyA.mHeading = 30.0f * 3.14159265f / 180.0f;
  keyB.mHeading = 120.0f * 3.14159265f / 180.0f;
  AnimMatrix a, b;
  AnimKeyPlacement(&track, &keyA, a);
  AnimKeyPlacement(&track, &keyB, b);
  struct Case {
    f32 blend, degrees;
  };
  for (const Case& c : {Case{0.25f, 52.5f}, Case{0.5f, 75.0f}, Case{1.0f, 120.0f}}) {
    AnimMatrix root;
    AnimBlendRootPose({Clip(1), Clip(1), 0.0f, 0.0f, a, b, c.blend, 0.0f}, root);
    const f32 h = c.degrees * 3.14159265f / 180.0f;
    EXPECT_NEAR(root[0][0], std::cos(h), 3e-3) << c.blend;
    EXPECT_NEAR(root[0][2], std::sin(h), 3e-3) << c.blend;
    EXPECT_NEAR(root[2][0], -std::sin(h), 3e-3) << c.blend;
    EXPECT_NEAR(root[1][1], 1.0f, 1e-4) << c.blend;
  }
}

TEST_F(PoseTest, MaskedPoseTakesEachBoneFromOneClip) {
  AnimMatrix place;
  animtest::Identity(place);
  AnimPose pose;
  EXPECT_FALSE(AnimBlendMaskedPose({Clip(0), Clip(2), 0, 0, place, place, 0, 0}, 1, &pose));
  ASSERT_TRUE(AnimBlendMaskedPose({Clip(0), Clip(3), 2.0f, 0.0f, place, place, 0, 0}, 0b10, &pose));
  EXPECT_EQ(pose.mBoneCount, 2);
  // The third row of the root is negated; the root sample (2, 0, 0) moves along x.
  EXPECT_FLOAT_EQ(pose.mRoot[2][2], -1.0f);
  EXPECT_NEAR(pose.mRoot[3][0], 2.0f, 1e-5);
  // Bone 1 comes from clip b: a quarter about x leaves the x row alone.
  EXPECT_NEAR(pose.mBones[1][0][0], 1.0f, 1e-4);
  AnimBlendMaskedPose({Clip(0), Clip(3), 2.0f, 0.0f, place, place, 0, 0}, 0, &pose);
  EXPECT_NEAR(pose.mBones[1][0][0], 0.0f, 1e-4);
}

TEST_F(PoseTest, BridgeHandsOverPosesThroughTheEvaluators) {
  InstallAnimationBridgeHooks();
  BRIDGE_Anim bridge;
  AnimMatrix place;
  animtest::Identity(place);
  place[3][2] = 7.0f;
  AnimRequestFields f;
  f.mpClip = Clip(0);
  f.mTime = 1.0f;
  f.mpPlacement = place;
  f.mAnimId = 9;
  f.mActive = 1;
  f.mModuleSlot = 5;
  AnimationRequest r;
  AnimBuildRequest(f, &r);
  r.mPassFloat = 0.25f;
  bridge.OnAnimation(&r);
  BridgePoseBuffer* buffer = nullptr;
  ASSERT_EQ(bridge.GetSkeleton(9, &buffer), 1);
  const auto* pose = reinterpret_cast<const AnimPose*>(buffer->mBones);
  EXPECT_EQ(pose->mBoneCount, 2);
  EXPECT_FLOAT_EQ(pose->mPassThrough, 0.25f);
  EXPECT_NEAR(pose->mRoot[3][0], 1.0f, 1e-5);
  EXPECT_NEAR(pose->mRoot[3][2], 7.0f, 1e-5);
  EXPECT_EQ(buffer->mPassShorts[kAnimRequestModuleSlot], 5);
  AnimMatrix root;
  ASSERT_EQ(bridge.GetRoot(9, root), 1);
  EXPECT_NEAR(root[3][2], 7.0f, 1e-5);
  EXPECT_EQ(bridge.GetRoot(10, root), 0);
  gpAnimBlendSkeletonPose = nullptr;
  gpAnimBlendRootPose = nullptr;
}

}  // namespace

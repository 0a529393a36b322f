/*
 * Checks the bookkeeping of PhysicsWorld: how bodies enter and leave its list, in what order a
 * step calls them, and what happens when collision detection keeps failing. ProbeBody counts the
 * calls made on it and keeps the block that integration hands back, while ScriptedPasses sets how
 * many detections fail and notes the order of the other passes. A test attaches passes and bodies,
 * calls Step and then reads those counters.
 */
#include "physics/physics_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_output.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// A body with a state of any size that records what the world asks of it. It is none of the
// game's bodies, so no collision pass takes it for one.
class ProbeBody : public PhysicsObject {
 public:
  // Every state word starts at value and every rate word at rate, so with the defaults a step of
  // 0.5 s must give 1 + 2 * 0.5 = 2 in each.
  explicit ProbeBody(uint32_t size, float value = 1.0f, float rate = 2.0f)
      : PhysicsObject(PhysicsObjectKind::kUnset), mSize(size), mState(size, value), mRate(size, rate) {}
  uint32_t HasContact() override { return mContact; }
  uint32_t GetStateSize() override { return mSize; }
  void SaveState() override { ++mSaves; }
  void RestoreState() override { ++mRestores; }
  // dst needs room for the size rounded up to whole blocks of 16 words: a body of 18 words writes
  // 32, the last 14 of them filler.
  void StateToScratch(float* dst) override {
    for (uint32_t i = 0; i < mSize; ++i) dst[i] = mState[i];
    // Words past the state inside the last block: the world combines them too.
    for (uint32_t i = mSize; i < ((mSize + 15) / 16) * 16; ++i) dst[i] = 100.0f;
  }
  // The words past mSize stay unwritten here, so the combined filler has no defined value and the
  // tests compare only the first mSize results.
  void DerivativeToScratch(float* dst) override {
    for (uint32_t i = 0; i < mSize; ++i) dst[i] = mRate[i];
  }
  void CurrentStateToScratch(float* dst) override { StateToScratch(dst); }
  void CurrentDerivativeToScratch(float* dst) override { DerivativeToScratch(dst); }
  // The result goes to mResult and mState stays as it was, so a repeated integration starts from
  // the same numbers even though RestoreState only counts.
  void StateFromScratch(const float* src) override {
    mResult.assign(src, src + ((mSize + 15) / 16) * 16);
    ++mIntegrations;
  }
  void PreStep(uint8_t, const Vec4&, float) override { ++mPreSteps; }

  uint32_t mSize;
  std::vector<float> mState, mRate, mResult;
  uint32_t mContact = 0;
  int mSaves = 0, mRestores = 0, mIntegrations = 0, mPreSteps = 0;
};

// Collision passes that report an invalid state a given number of times.
class ScriptedPasses : public CollisionPasses {
 public:
  explicit ScriptedPasses(int invalid) : mInvalid(invalid) {}
  // With mInvalid at 2 the calls return 1, 1, 0: non-zero makes the world retry, zero lets it
  // accept the step.
  int Detect(PhysicsWorld&, int) override {
    ++mDetects;
    return mDetects <= mInvalid ? 1 : 0;
  }
  void PromoteContacts(PhysicsWorld&) override { mOrder += "P"; }
  void PositionPass(PhysicsWorld&) override { mOrder += "S"; }
  void ImpulsePass(PhysicsWorld&) override { mOrder += "I"; }
  void PostStep(PhysicsWorld&) override { mOrder += "E"; }
  int mInvalid;
  int mDetects = 0;
  std::string mOrder;
};

TEST(PhysicsWorld, EmptyStepOnlyAdvancesTime) {
  PhysicsWorld world;
  world.Init();
  world.Step(0, 0.25f);
  world.Step(1, 0.5f);
  EXPECT_FLOAT_EQ(world.mWorldTime, 0.75f);
  EXPECT_EQ(world.Count(), 0u);
}

TEST(PhysicsWorld, HundredAndFirstBodyIsRefused) {
  PhysicsWorld world;
  world.Init();
  // The world keeps pointers to these elements, so all 102 are built before the first is added;
  // growing the vector later could leave them dangling.
  std::vector<ProbeBody> bodies;
  bodies.reserve(102);
  for (int i = 0; i < 102; ++i) bodies.emplace_back(18);
  for (int i = 0; i < 100; ++i) world.AddObject(&bodies[i]);
  ScopedDebugCapture capture;
  world.AddObject(&bodies[100]);
  world.AddObject(&bodies[101]);
  EXPECT_EQ(world.Count(), 100u);
  EXPECT_EQ(bodies[100].mInWorld, 0u);
  EXPECT_EQ(Count(capture.Text(), "PHYSWORLD: Object not created - maximum number of objects reached"), 2u);
}

TEST(PhysicsWorld, RemoveKeepsOrderAndIgnoresStrangers) {
  PhysicsWorld world;
  world.Init();
  ProbeBody a(18), b(18), c(18), stranger(18);
  world.AddObject(&a);
  world.AddObject(&b);
  world.AddObject(&c);
  world.RemoveObject(&stranger);
  EXPECT_EQ(world.Count(), 3u);
  world.RemoveObject(&b);
  ASSERT_EQ(world.Count(), 2u);
  EXPECT_EQ(world.Object(0), &a);
  EXPECT_EQ(world.Object(1), &c);
  // The later entry moved down a place, and the slot past the new end must be null rather than a
  // second pointer to c.
  EXPECT_EQ(world.mpObjects[2], nullptr);
  EXPECT_EQ(b.mInWorld, 0u);
  EXPECT_EQ(a.mInWorld, 1u);
}

TEST(PhysicsWorld, ResetEmptiesListButKeepsLargestStateSize) {
  PhysicsWorld world;
  world.Init();
  ProbeBody big(108), small(18);
  world.AddObject(&big);
  world.AddObject(&small);
  EXPECT_EQ(world.mLargestStateSize, 108u);
  world.Reset();
  EXPECT_EQ(world.Count(), 0u);
  EXPECT_EQ(big.mInWorld, 0u);
  EXPECT_EQ(world.mLargestStateSize, 108u);
}

struct BlockCase {
  uint32_t size;
  uint32_t combinedWords;
};
class EulerBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(EulerBlocks, WholeBlocksAreCombined) {
  const BlockCase& c = GetParam();
  PhysicsWorld world;
  world.Init();
  ScriptedPasses passes(0);
  world.SetCollisionPasses(&passes);
  ProbeBody body(c.size, 1.0f, 2.0f);
  world.AddObject(&body);
  world.Step(0, 0.5f);
  ASSERT_EQ(body.mResult.size(), c.combinedWords);
  for (uint32_t i = 0; i < c.size; ++i) EXPECT_FLOAT_EQ(body.mResult[i], 2.0f);
  EXPECT_EQ(body.mPreSteps, 1);
  EXPECT_EQ(body.mSaves, 1);
  EXPECT_EQ(body.mSaved, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EulerBlocks,
                         ::testing::Values(BlockCase{18, 32}, BlockCase{16, 16}, BlockCase{108, 112}));

TEST(PhysicsWorld, RetriesRollBackAndReintegrate) {
  PhysicsWorld world;
  world.Init();
  ScriptedPasses passes(2);
  world.SetCollisionPasses(&passes);
  ProbeBody touching(18), free(18);
  touching.mContact = 1;
  world.AddObject(&touching);
  world.AddObject(&free);
  world.Step(0, 0.1f);
  EXPECT_EQ(touching.mRestores, 2);
  EXPECT_EQ(free.mRestores, 0);
  EXPECT_EQ(touching.mIntegrations, 3);
  EXPECT_EQ(free.mIntegrations, 3);
  // Pre-step and save run once per sub-step however many retries.
  EXPECT_EQ(touching.mPreSteps, 1);
  EXPECT_EQ(touching.mSaves, 1);
  EXPECT_EQ(passes.mOrder, "PSIPSIE");
  EXPECT_EQ(world.Count(), 2u);
}

TEST(PhysicsWorld, NoValidStateDropsTheTouchingBodies) {
  PhysicsWorld world;
  world.Init();
  // More failures than the world has tries, so it gives up after the first detection and six
  // retries.
  ScriptedPasses passes(1000);
  world.SetCollisionPasses(&passes);
  ProbeBody touching(18), free(18);
  touching.mContact = 1;
  world.AddObject(&touching);
  world.AddObject(&free);
  ScopedDebugCapture capture;
  world.Step(0, 0.1f);
  EXPECT_EQ(passes.mDetects, 7);
  EXPECT_EQ(Count(capture.Text(), "PHYSICS ERROR: Cannot find valid world state\n"), 1u);
  EXPECT_EQ(world.Count(), 1u);
  EXPECT_EQ(world.Object(0), &free);
  EXPECT_EQ(touching.mDropped, 1u);
  EXPECT_EQ(touching.mInWorld, 0u);
  EXPECT_EQ(free.mDropped, 0u);
  EXPECT_EQ(touching.mIntegrations, 7);
  // The post-step pass and the time advance still run.
  EXPECT_EQ(passes.mOrder.back(), 'E');
  EXPECT_FLOAT_EQ(world.mWorldTime, 0.1f);
}

TEST(PhysicsWorld, InitTakesTheDamageSwitch) {
  PhysicsWorld world;
  // Init turns the setting into a 0 or 1 switch, so 2 becomes 1, and the setting has to be in
  // place before the call.
  world.mSettings.mDamage = 2;
  world.Init();
  EXPECT_EQ(world.mDamageSwitch, 1u);
  world.mSettings.mDamage = 0;
  world.Init();
  EXPECT_EQ(world.mDamageSwitch, 0u);
  EXPECT_EQ(PhysicsWorld::GetInstance(), PhysicsWorld::GetInstance());
}

TEST(WorldInit, ListedBodiesAreToldTheyLeft) {
  PhysicsWorld world;
  PhysicsRigidBody a(RigidBodyType::kPlain), b(RigidBodyType::kPlain);
  // Bodies are listed before Init here, unlike in the other tests, so Init itself has to clear
  // their mInWorld flags and the list slots.
  world.AddObject(&a);
  world.AddObject(&b);
  world.Init();
  EXPECT_EQ(world.Count(), 0u);
  EXPECT_EQ(a.mInWorld, 0u);
  EXPECT_EQ(b.mInWorld, 0u);
  EXPECT_EQ(world.Object(0), nullptr);
  // A step over the emptied world only advances the time.
  world.Step(0, 0.25f);
  EXPECT_FLOAT_EQ(world.mWorldTime, 0.25f);
}

}  // namespace

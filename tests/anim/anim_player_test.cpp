// The module player: starting scripts, the instance clock, keys, events and event bits, ids.
#include <cmath>
#include <cstring>

#include "core/message_kernel.h"
#include "core/messages.h"
#include "tests/anim/anim_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using animtest::ModuleImage;

constexpr f32 kTick = 1.0f / 24.0f;

// A player on an image of the small module (set in place of a loaded resource).
class PlayerTest : public animtest::AnimHeapTest {
 protected:
  // The base class goes first because Make creates the player's pools, which come from
  // AnimationHeap. TearDown runs the other way round and gives the pools back before the base
  // class finishes.
  void SetUp() override {
    AnimHeapTest::SetUp();
    Make(animtest::SmallModule());
  }
  void TearDown() override {
    mPlayer.Free();
    AnimHeapTest::TearDown();
  }
  // May be called again within a test: the old pools are freed first, then the image is replaced.
  // The player keeps pointers into the image, so mImage has to live as long as the player uses it.
  void Make(const mkdisc::AnimModuleContent& content, s32 instances = 4, s32 trackPlayers = 8) {
    if (mPlayer.mpInstances) mPlayer.Free();
    mImage = std::make_unique<ModuleImage>(content);
    ASSERT_TRUE(mImage->Check());
    mPlayer.Create(instances, trackPlayers);
    mPlayer.mpModule = mImage->Header();
    // No resource is loaded here, so the module pointer that loading would supply is set by hand
    // in each track player as well as in the player.
    for (s32 i = 0; i < mPlayer.mTrackPlayerCount; ++i) mPlayer.mpTrackPlayers[i].mpModule = mImage->Header();
  }
  s32 Start(const char* name = "greet", f32 offset = 0.0f) {
    AnimMatrix place;
    animtest::Identity(place);
    // -2 is neither a slot nor the -1 of a failed start, so a start that leaves the output
    // unwritten shows up. The 3 and 7 passed below come back as mTeamWord and mCarWord.
    s32 instance = -2;
    EXPECT_TRUE(mPlayer.StartScript(name, place, &instance, 3, 7, &mPool, offset));
    return instance;
  }

  std::unique_ptr<ModuleImage> mImage;
  AnimModulePlayer mPlayer;
  AnimIdPool mPool;
};

TEST_F(PlayerTest, StartTakesAnInstanceTrackPlayersAndIds) {
  const s32 a = Start();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(mPlayer.mPlaying, 1);
  const AnimScriptInstance* in = mPlayer.GetInstance(a);
  EXPECT_EQ(in->mStartedTracks, 2u);
  EXPECT_EQ(in->mCarWord, 7);
  EXPECT_EQ(in->mTeamWord, 3);
  // The clock starts at -1000 s (lowered only by a first key that starts earlier still); the
  // owner sets it.
  EXPECT_FLOAT_EQ(in->mTime, -1000.0f);
  EXPECT_EQ(mPlayer.GetAnimId(a, 0), 0);
  EXPECT_EQ(mPlayer.GetAnimId(a, 1), 1);
  // The script has two tracks, so asking for a third gives -1 and not an id of another instance.
  EXPECT_EQ(mPlayer.GetAnimId(a, 2), -1);
  const AnimTrackPlayer* t0 = mPlayer.GetTrackPlayer(a, 0);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->mWaiting, 1);
  EXPECT_STREQ(t0->mpClip->mName, "walk");
  // Attach point 1 and the key position (1, 0, 2).
  EXPECT_FLOAT_EQ(t0->mPosePlacement[3][0], 1.0f);
  // The attach point gives the height, and its z of 1.78004 is added to the key's 2 to make
  // 3.78004.
  EXPECT_FLOAT_EQ(t0->mPosePlacement[3][1], 0.354614f);
  EXPECT_FLOAT_EQ(t0->mPosePlacement[3][2], 1.78004f + 2.0f);
  mkdisc::AnimModuleContent c = animtest::SmallModule();
  c.scripts[0].tracks[1].keys[0].mStartTime = -1500.0f;
  ModuleImage early(c);
  ASSERT_TRUE(early.Check());
  // Only the player's module is swapped. The first instance keeps slot 0, track players 0 and 1
  // and ids 0 and 1, so the second start gets slot 1 and the next two of each.
  mPlayer.mpModule = early.Header();
  const s32 b = Start();
  EXPECT_FLOAT_EQ(mPlayer.GetInstance(b)->mTime, -1500.0f);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(mPlayer.GetAnimId(b, 0), 2);
  EXPECT_EQ(mPlayer.GetTrackPlayer(b, 1), &mPlayer.mpTrackPlayers[3]);
}

TEST_F(PlayerTest, StartFailuresLeaveNothingTaken) {
  AnimMatrix place;
  animtest::Identity(place);
  s32 instance = 5;
  EXPECT_FALSE(mPlayer.StartScript("nothing", place, &instance, 0, 0, &mPool, 0.0f));
  EXPECT_EQ(instance, -1);
  // Two tracks with one track player free.
  Make(animtest::SmallModule(), 4, 1);
  // The script cannot start in part: when the second track finds no player, the instance, the
  // first track player and id 0 must all be free afterwards.
  EXPECT_FALSE(mPlayer.StartScript("greet", place, &instance, 0, 0, &mPool, 0.0f));
  EXPECT_EQ(instance, -1);
  EXPECT_EQ(mPlayer.mpTrackPlayers[0].mInUse, 0);
  EXPECT_EQ(mPlayer.mpInstances[0].mpScript, nullptr);
  EXPECT_FALSE(mPool.IsTaken(0));
  EXPECT_EQ(mPlayer.mPlaying, 0);
  // No free instance.
  Make(animtest::SmallModule(), 1, 8);
  EXPECT_TRUE(mPlayer.StartScript("greet", place, &instance, 0, 0, &mPool, 0.0f));
  // The only slot is still held by the start above, and the failed call overwrites the caller's
  // valid index with -1.
  EXPECT_FALSE(mPlayer.StartScript("greet", place, &instance, 0, 0, &mPool, 0.0f));
  EXPECT_EQ(instance, -1);
  // No module.
  mPlayer.mpModule = nullptr;
  EXPECT_FALSE(mPlayer.StartScript("greet", place, &instance, 0, 0, &mPool, 0.0f));
}

TEST_F(PlayerTest, KeyWithStartTimeZeroWaitsUntilTheClockPassesIt) {
  const s32 a = Start();
  mPlayer.SetInstanceTime(a, 0.0f);
  AnimTrackPlayer* t0 = mPlayer.GetTrackPlayer(a, 0);
  // One tick before zero, so the first Advance lands exactly on the start time and the second
  // passes it. The comparison is strict.
  mPlayer.SetInstanceTime(a, -kTick);
  mPlayer.Advance(kTick);  // the clock reaches 0: not past the start time yet
  EXPECT_EQ(t0->mWaiting, 1);
  EXPECT_FLOAT_EQ(t0->mClipTime, 0.0f);
  mPlayer.Advance(kTick);
  EXPECT_EQ(t0->mWaiting, 0);
  EXPECT_FLOAT_EQ(t0->mClipTime, kTick);  // started in the same step it was allowed
}

TEST_F(PlayerTest, KeyWaitingOnALabelStartsInTheStepAfterTheBitIsSet) {
  const s32 a = Start();
  mPlayer.SetInstanceTime(a, 0.0f);
  AnimTrackPlayer* ghost = mPlayer.GetTrackPlayer(a, 1);
  s32 go = -1;
  ASSERT_TRUE(mPlayer.FindLabel("GO", &go));
  // "wave" lasts 0.5 s, then signals DONE (bit 1) and moves to the key that waits on GO.
  int ticks = 0;
  // Half a second is 12 ticks of 1/24 s. The limit of 100 ends the loop if the key never changes,
  // and the ASSERT after it then reports that.
  while (ghost->mKey == 0 && ticks < 100) {
    mPlayer.Advance(kTick);
    ++ticks;
  }
  ASSERT_EQ(ghost->mKey, 1u);
  EXPECT_EQ(mPlayer.TestEventBit(a, 1), 1);
  EXPECT_EQ(ghost->mWaiting, 1);
  EXPECT_STREQ(ghost->mpClip->mName, "walk");
  // The new key turns by its heading of one radian.
  EXPECT_NEAR(ghost->mPosePlacement[0][0], std::cos(1.0f), 1e-6);
  EXPECT_NEAR(ghost->mPosePlacement[0][2], std::sin(1.0f), 1e-6);
  EXPECT_NEAR(ghost->mPosePlacement[2][0], -std::sin(1.0f), 1e-6);
  // Time alone does not release this key. Ten more ticks pass and it still waits, because the GO
  // bit is clear.
  for (int i = 0; i < 10; ++i) mPlayer.Advance(kTick);
  EXPECT_EQ(ghost->mWaiting, 1);
  mPlayer.SetEventBit(a, go, true);
  EXPECT_EQ(mPlayer.TestEventBit(a, go), 1);
  mPlayer.Advance(kTick);
  EXPECT_EQ(ghost->mWaiting, 0);
  // The step that releases the key also advances its clip by the full tick.
  EXPECT_FLOAT_EQ(ghost->mClipTime, kTick);
}

TEST_F(PlayerTest, EventsDueTogetherAreReportedInConsecutiveSteps) {
  const s32 a = Start();
  mPlayer.SetInstanceTime(a, 0.0f);
  AnimTrackPlayer* ghost = mPlayer.GetTrackPlayer(a, 1);
  // Events at frames 3 and 6 (0.1 s and 0.2 s): one step of 0.25 s passes both.
  mPlayer.Advance(0.25f);
  EXPECT_EQ(ghost->mLastEvent, 7);
  EXPECT_EQ(ghost->mEventFrame, 3);
  EXPECT_EQ(ghost->mEventKey, 0);
  mPlayer.Advance(0.1f);
  EXPECT_EQ(ghost->mLastEvent, 9);
  EXPECT_EQ(ghost->mEventFrame, 6);
  // The clip is now at 0.25 + 0.1 + 0.1 = 0.45 s, still short of its 0.5 s end. With no event left
  // to report, mLastEvent goes back to -1.
  mPlayer.Advance(0.1f);
  EXPECT_EQ(ghost->mLastEvent, -1);
  // A clip without an event track plays without events.
  EXPECT_EQ(mPlayer.GetTrackPlayer(a, 0)->mLastEvent, -1);
}

TEST_F(PlayerTest, NegativeStartOffsetHoldsTheClockThenItRuns) {
  const s32 a = Start("greet", -2.0f);
  mPlayer.SetInstanceTime(a, 0.0f);
  // 48 ticks of 1/24 s use up the two seconds of offset, and the instance clock stays at 0
  // meanwhile.
  for (int i = 0; i < 48; ++i) mPlayer.Advance(kTick);
  EXPECT_FLOAT_EQ(mPlayer.GetInstance(a)->mTime, 0.0f);
  EXPECT_EQ(mPlayer.GetTrackPlayer(a, 0)->mWaiting, 1);
  // Summing 1/24 in floats is not exact, so a few extra ticks are run and the clock is only
  // required to be past zero.
  for (int i = 0; i < 3; ++i) mPlayer.Advance(kTick);
  EXPECT_GT(mPlayer.GetInstance(a)->mTime, 0.0f);
  EXPECT_EQ(mPlayer.GetTrackPlayer(a, 0)->mWaiting, 0);
}

TEST_F(PlayerTest, LastKeyHoldsItsLastFrameAndKeepsSignalling) {
  mkdisc::AnimModuleContent c = animtest::SmallModule();
  c.scripts.push_back({"hold", {{"man", 0, 0, {mkdisc::MakeAnimKey(1, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, {}, {1})}}}});
  Make(c);
  const s32 a = Start("hold");
  mPlayer.SetInstanceTime(a, 0.0f);
  AnimTrackPlayer* man = mPlayer.GetTrackPlayer(a, 0);  // one key of "wave", half a second
  // 24 ticks are one second, twice the length of the clip. With no next key the time stops at 0.5
  // s and the track player stays in use.
  for (int i = 0; i < 24; ++i) mPlayer.Advance(kTick);
  EXPECT_EQ(man->mKey, 0u);
  EXPECT_FLOAT_EQ(man->mClipTime, 0.5f);
  EXPECT_EQ(man->mInUse, 1);
  EXPECT_EQ(mPlayer.TestEventBit(a, 1), 1);
  // The finished key raises its bit again in each step, so clearing it lasts only until the next
  // Advance. The owner has to stop the instance to end the signal.
  mPlayer.SetEventBit(a, 1, false);
  mPlayer.Advance(kTick);
  EXPECT_EQ(mPlayer.TestEventBit(a, 1), 1);
  EXPECT_FLOAT_EQ(man->mClipTime, 0.5f);
  EXPECT_EQ(mPlayer.mPlaying, 1);
}

TEST_F(PlayerTest, StopFreesTracksAndIdsAndTheInstance) {
  const s32 a = Start();
  const s32 b = Start();
  // Only the ids of the stopped instance return to the pool. Id 2 belongs to the second instance
  // and stays taken.
  mPlayer.StopInstance(a, &mPool);
  EXPECT_EQ(mPlayer.GetInstance(a)->mpScript, nullptr);
  EXPECT_FALSE(mPool.IsTaken(0));
  EXPECT_FALSE(mPool.IsTaken(1));
  EXPECT_TRUE(mPool.IsTaken(2));
  EXPECT_EQ(mPlayer.mpTrackPlayers[0].mInUse, 0);
  EXPECT_EQ(mPlayer.mpTrackPlayers[0].mpTrack, nullptr);
  EXPECT_EQ(mPlayer.GetTrackPlayer(a, 0), nullptr);
  // The freed slot and players are taken first again.
  const s32 c = Start();
  EXPECT_EQ(c, a);
  EXPECT_EQ(mPlayer.GetTrackPlayer(c, 0), &mPlayer.mpTrackPlayers[0]);
  mPlayer.StopInstance(b, &mPool);
  mPlayer.StopInstance(c, &mPool);
  // Indices outside the instance array are ignored, so an owner may pass the -1 of a failed start.
  mPlayer.StopInstance(-1, &mPool);
  mPlayer.StopInstance(99, &mPool);
  // With no track player in use the next tick clears the playing flag.
  mPlayer.Advance(kTick);
  EXPECT_EQ(mPlayer.mPlaying, 0);
}

TEST_F(PlayerTest, RewindPutsEveryTrackBackOnItsFirstKey) {
  const s32 a = Start();
  mPlayer.SetInstanceTime(a, 0.0f);
  // 20 ticks are about 0.83 s, past the 0.5 s of "wave", so the second track is on its second key
  // and bit 1 is set before the rewind.
  for (int i = 0; i < 20; ++i) mPlayer.Advance(kTick);
  ASSERT_EQ(mPlayer.GetTrackPlayer(a, 1)->mKey, 1u);
  mPlayer.Rewind(a);
  const AnimScriptInstance* in = mPlayer.GetInstance(a);
  // Rewind sets the clock to 0, not to the -1000 s of a fresh start, and keeps the script running
  // in its slot.
  EXPECT_FLOAT_EQ(in->mTime, 0.0f);
  EXPECT_EQ(mPlayer.TestEventBit(a, 1), 0);
  EXPECT_NE(in->mpScript, nullptr);
  for (s32 t = 0; t < 2; ++t) {
    const AnimTrackPlayer* p = mPlayer.GetTrackPlayer(a, t);
    EXPECT_EQ(p->mKey, 0u);
    EXPECT_EQ(p->mWaiting, 1);
    EXPECT_FLOAT_EQ(p->mClipTime, 0.0f);
  }
  EXPECT_STREQ(mPlayer.GetTrackPlayer(a, 1)->mpClip->mName, "wave");
}

TEST_F(PlayerTest, EventBitsAndInvalidInstances) {
  const s32 a = Start();
  // These are the first and last bits of byte 0, the first of byte 1 and the last of the set. Bit
  // 63 is mask 0x80 of byte 7.
  for (s32 bit : {0, 7, 8, 63}) {
    mPlayer.SetEventBit(a, bit, true);
    EXPECT_EQ(mPlayer.TestEventBit(a, bit), 1) << bit;
    EXPECT_EQ(mPlayer.GetInstance(a)->mEventBits[bit / 8] & (1 << (bit % 8)), 1 << (bit % 8));
    mPlayer.SetEventBit(a, bit, false);
    EXPECT_EQ(mPlayer.TestEventBit(a, bit), 0);
  }
  mPlayer.SetEventBit(a, 64, true);
  mPlayer.SetEventBit(a, -1, true);
  for (u8 byte : mPlayer.GetInstance(a)->mEventBits) EXPECT_EQ(byte, 0);
  EXPECT_EQ(mPlayer.TestEventBit(-1, 0), 0);
  // The fixture has four instances, so 4 is the first index out of range. Reads give 0 and writes
  // do nothing.
  EXPECT_EQ(mPlayer.TestEventBit(4, 0), 0);
  mPlayer.SetEventBit(4, 0, true);
  mPlayer.SetInstanceTime(4, 3.0f);
  mPlayer.Rewind(-3);
  s32 bit = 5;
  EXPECT_FALSE(mPlayer.FindLabel("NOPE", &bit));
  EXPECT_EQ(bit, -1);
  mPlayer.mpModule = nullptr;
  bit = 5;
  EXPECT_FALSE(mPlayer.FindLabel("GO", &bit));
  // With a module an unknown label writes -1, but without one the output is left as it was.
  // Callers must go by the return value.
  EXPECT_EQ(bit, 5);
}

TEST_F(PlayerTest, ResetClearsEveryInstanceAndTrackPlayer) {
  const s32 a = Start();
  mPlayer.SetEventBit(a, 3, true);
  mPlayer.Reset();
  EXPECT_EQ(mPlayer.mPlaying, 0);
  for (s32 i = 0; i < mPlayer.mInstanceCount; ++i) {
    const AnimScriptInstance& in = mPlayer.mpInstances[i];
    EXPECT_EQ(in.mpScript, nullptr);
    EXPECT_EQ(in.mStartedTracks, 0u);
    // A cleared instance holds an identity placement, not an all-zero matrix.
    EXPECT_FLOAT_EQ(in.mPlacement[3][3], 1.0f);
    EXPECT_FLOAT_EQ(in.mPlacement[0][0], 1.0f);
  }
  for (s32 i = 0; i < mPlayer.mTrackPlayerCount; ++i) EXPECT_EQ(mPlayer.mpTrackPlayers[i].mInUse, 0);
  EXPECT_EQ(Start(), 0);
}

TEST_F(PlayerTest, PoolsComeFromAnimationHeapAndGoBack) {
  const u32 before = AnimationHeap.TotalFreeBytes();
  AnimModulePlayer other;
  other.Create(22, 200);
  EXPECT_LT(AnimationHeap.TotalFreeBytes(), before);
  other.Free();
  // The free total must match to the byte, so both pools have gone back. The null pointer checked
  // next is also what Make tests before it frees a player.
  EXPECT_EQ(AnimationHeap.TotalFreeBytes(), before);
  EXPECT_EQ(other.mpInstances, nullptr);
  // The animation manager's grid player and the pit crews' player fit the heap together, with
  // room for the pit-board placements.
  AnimModulePlayer grid, pit;
  grid.Create(22, 200);
  pit.Create(10, 100);
  // 704 bytes are the pit-board file and 880 a flag file of 18 records (16 + 18 * 48). The largest
  // block is tested because the total could be split into pieces too small to use.
  EXPECT_GT(AnimationHeap.LargestFreeBlock(), 704u + 880u);
  pit.Free();
  grid.Free();
  // A player with more track players than a byte can index is clamped.
  other.Create(1, 1000);
  EXPECT_EQ(other.mTrackPlayerCount, AnimModulePlayer::kMaxTrackPlayers);
  other.Free();
}

TEST(AnimIdPool, HandsOutTheLowestFreeIdUntilFull) {
  AnimIdPool pool;
  for (s32 i = 0; i < AnimIdPool::kIds; ++i) EXPECT_EQ(pool.Alloc(), i);
  EXPECT_EQ(pool.Alloc(), -1);
  pool.Free(77);
  pool.Free(-1);
  // Neither -1 nor 256 names an id, so freeing them changes nothing and the next Alloc returns 77.
  pool.Free(256);
  EXPECT_EQ(pool.Alloc(), 77);
  // 31 and 32 lie on either side of a 32-bit boundary, and the lower one must still come first.
  pool.Free(31);
  pool.Free(32);
  EXPECT_EQ(pool.Alloc(), 31);
  EXPECT_EQ(pool.Alloc(), 32);
  pool.Clear();
  EXPECT_EQ(pool.Alloc(), 0);
}

TEST(AnimRequest, FieldsLandWhereTheBridgeAndRendererReadThem) {
  AnimMatrix place;
  animtest::Identity(place);
  place[3][0] = 4.0f;
  AnimClip clip{};
  AnimRequestFields f;
  f.mpClip = &clip;
  f.mTime = 1.5f;
  f.mpPlacement = place;
  f.mModuleSlot = 5;
  f.mActor = 12;
  f.mLivery = 3;
  f.mMinimumLevel = 2;
  // The highest and lowest bits are set, so losing either half of the 64-bit mask would show.
  f.mCellMask = 0x8000000000000001ull;
  f.mAnimId = 200;
  f.mActive = 1;
  f.mDisplayWords[0] = 6;
  f.mDisplayWords[1] = 2;
  f.mCar = 21;
  AnimationRequest r;
  AnimBuildRequest(f, &r);
  EXPECT_EQ(AnimRequestClipOf(r), &clip);
  EXPECT_FLOAT_EQ(r.mTime, 1.5f);
  EXPECT_FLOAT_EQ(r.mPlacement[3][0], 4.0f);
  EXPECT_FLOAT_EQ(r.mBlend, 0.0f);
  EXPECT_EQ(AnimRequestModuleSlotOf(r), 5);
  EXPECT_EQ(AnimRequestActorOf(r), 12);
  EXPECT_EQ(AnimRequestLiveryOf(r), 3);
  EXPECT_EQ(r.mPassWord, 2);
  EXPECT_EQ(r.mWide, 0x8000000000000001ull);
  // The request's mActor carries the animation id, not the actor. The actor, 12 here, is read
  // through AnimRequestActorOf.
  EXPECT_EQ(r.mActor, 200);
  EXPECT_EQ(r.mActive, 1);
  EXPECT_EQ(r.mMore[0], 6);
  EXPECT_EQ(r.mMore[1], 2);
  EXPECT_EQ(r.mMore[2], 21);

  // The capture has to exist before the first send. Of the three sends only id 200 gets through,
  // as -1 and 256 lie just outside the valid range.
  testsupport::Capture<AnimationRequest> sent(ANIMATION_UPDATE);
  AnimSendRequest(f);
  f.mAnimId = -1;  // an exhausted pool's id never reaches the bridge's table
  AnimSendRequest(f);
  f.mAnimId = 256;
  AnimSendRequest(f);
  ASSERT_EQ(sent.mRecords.size(), 1u);
  EXPECT_EQ(sent.mRecords[0].mActor, 200);
}

}  // namespace

// The game-side force-feedback manager: what it publishes per player and tick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/message_kernel.h"
#include "input/force_feedback.h"

namespace {

// Keeps a copy of each record sent on the chain, so a test can look at the records after the call
// that sent them has returned.
class RecordCapture : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mRecords.push_back(*static_cast<ForceFeedbackRecord*>(record)); }
  std::vector<ForceFeedbackRecord> mRecords;
};

class ForceFeedbackTest : public ::testing::Test {
 protected:
  // The log must be in place before the manager starts, and the capture is chained before Reset
  // because Reset itself sends records. Those are cleared at the end, so a test begins with an
  // empty list but with the state Reset leaves behind.
  void SetUp() override {
    mSavedLog = gpDataLog;
    gpDataLog = &mLog;
    // The log is given addresses, so a test changes a setting by writing the member and the next
    // Update sees it.
    mLog.Register("PlayerCount", &mPlayerCount, DataLogType::UInt8);
    mLog.Register("AutoGears", &mAutoGears, DataLogType::UInt8);
    mLog.Register("ControllerConfigs", mConfigs, DataLogType::UInt8);
    // Byte 1 of each player's block switches feedback on; with 0 there the player gets no record.
    for (int p = 0; p < 4; ++p) mConfigs[p * kFfbControllerConfigSize + 1] = 1;
    for (int p = 0; p < 4; ++p) {
      // Kicks and pulse timers are globals and would carry over from the test before.
      FFBKick[p] = 0.0f;
      FFBPulseTimer[p] = 0;
    }
    gpMessageChains->ChainHandler(FORCE_FEEDBACK_UPDATED, &mCapture);
    mManager.mQueries.mTickRate = [] { return 24.0f; };
    mManager.Init();
    mManager.Reset();
    mCapture.mRecords.clear();
  }
  void TearDown() override {
    mManager.Clean();
    // The capture is a member of the fixture, so it has to leave the chain before the fixture is
    // destroyed.
    gpMessageChains->UnchainHandler(FORCE_FEEDBACK_UPDATED, &mCapture);
    gpDataLog = mSavedLog;
  }

  // A quiet start: no pending collision kick.
  void Quiet() {
    // Reset leaves a collision flagged for every player, which the next Update turns into a kick
    // of 20. Tests that need exact rumble or steering values call this first to take that kick
    // out.
    for (int p = 0; p < 4; ++p) {
      mManager.mCollision.mCollision[p] = 0;
      FFBKick[p] = 0.0f;
    }
  }

  static void SendCar(s32 slot, s32 car, f32 speed, const s32 surface[4], const f32 slip[4], s8 gear = 1) {
    static CarUpdateData data;
    std::memset(&data, 0, sizeof data);
    data.mPlayerNumber = slot;
    data.mCarIndex = car;
    // The factors 0.6 and 0.8 make the length of the vector equal to the speed: 10 gives (6, 8),
    // whose length is 10.
    data.mVelocity[0] = speed * 0.6f;
    data.mVelocity[1] = speed * 0.8f;
    for (int w = 0; w < 4; ++w) {
      data.mWheelsA[w].mWord0 = surface[w];
      data.mWheelsA[w].mVectorA[2] = slip[w];
    }
    data.mGear = gear;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &data);
  }
  static void SendTrackCar(s32 slot, s32 car, f32 speed, s8 gear = 1) {
    const s32 surface[4] = {};
    const f32 slip[4] = {};
    SendCar(slot, car, speed, surface, slip, gear);
  }
  // Kind 0 is a car, and its index is then the car index from the car records, not the player. The
  // normal is filled in for side A only.
  static void SendCollision(s32 kindA, s32 carA, s32 kindB, s32 carB, f32 rx, f32 ry, f32 nx, f32 ny) {
    PhysicsCollisionRecord c{};
    c.mKind[0] = kindA;
    c.mKind[1] = kindB;
    c.mIndex[0] = carA;
    c.mIndex[1] = carB;
    c.mRelativeVelocity[0] = rx;
    c.mRelativeVelocity[1] = ry;
    c.mPartyVectorA[0][0] = nx;
    c.mPartyVectorA[0][1] = ny;
    gpMessageChains->ExecuteChain(PHYSICS_COLLISION, &c);
  }
  // The record of player p in the last Update (fails when none).
  ForceFeedbackRecord Last(s32 p) {
    // Searches from the newest record back, so with several updates captured the latest one is
    // returned.
    for (auto it = mCapture.mRecords.rbegin(); it != mCapture.mRecords.rend(); ++it)
      if (it->mPlayer == p) return *it;
    ADD_FAILURE() << "no record for player " << p;
    return {};
  }
  ForceFeedbackRecord Tick(s32 p = 0) {
    // Clearing first keeps a record of an earlier tick from being taken for this one when the
    // player gets none.
    mCapture.mRecords.clear();
    mManager.Update();
    return Last(p);
  }

  DataLog mLog;
  DataLog* mSavedLog = nullptr;
  u8 mPlayerCount = 4;
  u8 mAutoGears = 0;
  u8 mConfigs[4 * kFfbControllerConfigSize] = {};
  RecordCapture mCapture;
  ForceFeedbackManager mManager;
};

TEST_F(ForceFeedbackTest, ConstructionLeavesPlayersUnseen) {
  ForceFeedbackManager m;
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(m.mCarIndex[p], -1);
    EXPECT_EQ(m.mNewData[p], 0);
    EXPECT_EQ(m.mCollision.mCollision[p], 0);
  }
}

TEST_F(ForceFeedbackTest, ResetSendsFourEmptyRecordsWhateverTheSettings) {
  // With every player switched off and the slipstream flag set, Update would send nothing, yet
  // Reset has to send its four records.
  std::memset(mConfigs, 0, sizeof mConfigs);
  s32 slip = 1;
  mManager.mQueries.mpSlipstreamFeedbackSent = &slip;
  mManager.Reset();
  ASSERT_EQ(mCapture.mRecords.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    const ForceFeedbackRecord& r = mCapture.mRecords[p];
    EXPECT_EQ(r.mPlayer, p);
    EXPECT_EQ(r.mKick, 0);
    EXPECT_EQ(r.mRumble, 0);
    EXPECT_EQ(r.mSteering, 0.0f);
    EXPECT_EQ(mManager.mNewData[p], 1);
    // This flag is the source of the kick of 20 on the first update after a reset.
    EXPECT_EQ(mManager.mCollision.mCollision[p], 1);
  }
}

// Steering is a tenth of the kick, so 20 gives 2. The slot in a car record counts from 1, so slot
// 1 is player 0.
TEST_F(ForceFeedbackTest, FirstUpdateAfterResetKicksTwentyAndKeepsForceTwo) {
  SendTrackCar(1, 5, 10.0f);
  const ForceFeedbackRecord seen = Tick(0);
  EXPECT_EQ(FFBKick[0], 20.0f);
  EXPECT_EQ(seen.mSteering, 2.0f);  // the dead band is open at 2
  EXPECT_EQ(seen.mRumble, 20);
  // Player 1's car was never seen: muted, but the force follows the kick.
  const ForceFeedbackRecord unseen = Last(1);
  EXPECT_EQ(unseen.mRumble, 0);
  EXPECT_EQ(unseen.mSteering, 2.0f);
}

// The kick falls to 0.3 of its value per tick, from 60 to 18. Steering would then be 1.8, which is
// inside the dead band below 2 and so becomes 0, while the rumble still follows the kick at 18.
TEST_F(ForceFeedbackTest, ImpactKicksThenDecays) {
  SendTrackCar(1, 3, 10.0f);
  Tick();
  Quiet();
  SendCollision(0, 3, 5, 30, 10.0f, 0.0f, 1.0f, 0.0f);  // dot((10,0),(1,0)) = 10
  SendTrackCar(1, 3, 10.0f);
  ForceFeedbackRecord r = Tick();
  EXPECT_EQ(FFBKick[0], 60.0f);
  EXPECT_FLOAT_EQ(r.mSteering, 6.0f);
  EXPECT_EQ(r.mRumble, 60);
  SendTrackCar(1, 3, 10.0f);
  r = Tick();
  EXPECT_FLOAT_EQ(FFBKick[0], 18.0f);
  EXPECT_EQ(r.mSteering, 0.0f);
  EXPECT_EQ(r.mRumble, 18);
}

TEST_F(ForceFeedbackTest, CollisionSidesAndFlags) {
  SendTrackCar(1, 3, 10.0f);
  SendTrackCar(2, 7, 10.0f);
  Tick();
  Quiet();
  // B side takes the length of the relative velocity: |(3,4)| = 5.
  SendCollision(5, 40, 0, 7, 3.0f, 4.0f, 0.0f, 1.0f);
  EXPECT_EQ(mManager.mCollision.mCollision[1], 1);
  EXPECT_FLOAT_EQ(mManager.mCollision.mImpact[1], 5.0f);
  // A second hit in the same tick is ignored.
  SendCollision(0, 7, 5, 40, 100.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(mManager.mCollision.mImpact[1], 5.0f);
  // A non-car kind, an AI car and an index no player has are ignored.
  SendCollision(7, 3, 7, 3, 1.0f, 0.0f, 1.0f, 0.0f);
  // Car 12 belongs to no player and -1 is no car index, so neither side finds a player to flag.
  SendCollision(0, 12, 0, -1, 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(mManager.mCollision.mCollision[0], 0);
  // Both sides in one record: A by the dot product with the normal, B by the length.
  Tick();
  // The Tick before this used up player 1's earlier hit, so a new one can be stored. Side A gets
  // dot((3,4),(0,1)) = 4 and side B gets the length, 5.
  SendCollision(0, 3, 0, 7, 3.0f, 4.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(mManager.mCollision.mImpact[0], 4.0f);
  EXPECT_FLOAT_EQ(mManager.mCollision.mImpact[1], 5.0f);
}

TEST_F(ForceFeedbackTest, WildPhysicsValuesStayDefined) {
  SendTrackCar(1, 3, 10.0f);
  Tick();
  Quiet();
  SendCollision(0, 3, 5, 30, 1e20f, 0.0f, 1.0f, 0.0f);
  const s32 surface[4] = {};
  const f32 slip[4] = {1e30f, std::nanf(""), 0.0f, 0.0f};
  SendCar(1, 3, 10.0f, surface, slip);
  // Converting a float outside the integer range is undefined in C++, so the slip is held at
  // 0x7FFFFF80, the largest float below 2^31. A NaN becomes 0.
  EXPECT_EQ(mManager.mSlip[0][0], 0x7FFFFF80);
  EXPECT_EQ(mManager.mSlip[0][1], 0);
  const ForceFeedbackRecord r = Tick();
  EXPECT_EQ(r.mPlayer, 0);
  EXPECT_GT(r.mSteering, 2.0f);
}

struct SlipCase {
  f32 speed;
  s32 surface[4];
  f32 slip[4];
  s32 base;
};

TEST_F(ForceFeedbackTest, BaseRumbleFromTheLargestTrackSlip) {
  // The largest slip is cut to a whole number, held to at most 8 and multiplied by 8: 5.9 gives 5
  // and so 40, while 9 and 30 both give 64. In the fourth row the wheel with slip 8 is not on
  // track, so the 2 counts and gives 16.
  const SlipCase cases[] = {
      {10.0f, {0, 0, 0, 0}, {5.9f, 1.0f, 2.0f, 0.0f}, 40},
      {10.0f, {0, 0, 0, 0}, {9.0f, 0.0f, 0.0f, 0.0f}, 64},
      {10.0f, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 30.0f}, 64},
      {10.0f, {9, 0, 0, 0}, {8.0f, 2.0f, 0.0f, 0.0f}, 16},  // only track wheels count
      {1.9f, {0, 0, 0, 0}, {8.0f, 8.0f, 8.0f, 8.0f}, 0},    // too slow: slips are 0
      {10.0f, {0, 0, 0, 0}, {0.9f, 0.0f, 0.0f, 0.0f}, 0},
  };
  for (const SlipCase& c : cases) {
    SCOPED_TRACE(c.base);
    Quiet();
    SendCar(1, 2, c.speed, c.surface, c.slip);
    // This tick uses up the new-data mark, which is why the next one finds no slip.
    EXPECT_EQ(Tick().mRumble, c.base);
    // Without new data the slips do not count.
    EXPECT_EQ(Tick().mRumble, 0);
  }
}

TEST_F(ForceFeedbackTest, GrassAndGravelAddTheirRumble) {
  const s32 grass[4] = {1, 0, 0, 0};
  const f32 none[4] = {};
  Quiet();
  // One wheel on the grass is enough.
  SendCar(1, 2, 10.0f, grass, none);
  EXPECT_EQ(Tick().mRumble, 60);  // trunc(10 x 4 + 20)
  // Too slow for surface rumble.
  Quiet();
  SendCar(1, 2, 0.5f, grass, none);
  EXPECT_EQ(Tick().mRumble, 0);

  const s32 kind2[4] = {0, 2, 0, 0};
  Quiet();
  SendCar(1, 2, 10.7f, kind2, none);
  // The same seed is set before the tick and again before the expected value, so both draw the
  // same number. This holds only while the tick draws once, and the car must be sent with the seed
  // still unused.
  srand(77);
  const ForceFeedbackRecord r = Tick();
  srand(77);
  // The speed of 10.7 is cut to 10, then 5 and a draw from 0 to 31 are added, so the rumble lies
  // between 15 and 46.
  const s32 expected = 10 + 5 + (std::rand() & 31);
  EXPECT_EQ(r.mRumble, expected);
}

TEST_F(ForceFeedbackTest, RoughSurfacePulses) {
  const s32 rough[4] = {0, 0, 5, 0};
  const f32 none[4] = {};
  Quiet();
  SendCar(1, 2, 20.0f, rough, none);
  srand(5);
  ForceFeedbackRecord r = Tick();
  srand(5);
  // The order of the two draws is part of the check: the timer comes first, from 0 to 29 and
  // raised to at least 3, then the rumble in steps of 5 up to 95. Swapping them in the manager
  // would change both results.
  s32 timer = std::rand() % 30;
  if (timer < 3) timer = 3;
  const s32 rumble = (std::rand() % 20) * 5;
  EXPECT_EQ(r.mKick, 1);
  EXPECT_EQ(FFBPulseTimer[0], timer);
  EXPECT_EQ(r.mRumble, rumble);
  // The timer counts down with no pulse until it runs out.
  SendCar(1, 2, 20.0f, rough, none);
  r = Tick();
  EXPECT_EQ(r.mKick, 0);
  EXPECT_EQ(FFBPulseTimer[0], timer - 1);

  // Slow cars (below 6 m/s) reload the timer from their speed and give no pulse.
  FFBPulseTimer[0] = 0;
  SendCar(1, 2, 4.0f, rough, none);
  r = Tick();
  EXPECT_EQ(r.mKick, 0);
  // The speed of 4 becomes a timer of 4 ticks.
  EXPECT_EQ(FFBPulseTimer[0], 4);
}

TEST_F(ForceFeedbackTest, SessionChangeMutesForOneSecond) {
  for (const int message : {ADVANCE_TO_NEXT_SESSION, RESTART_CURRENT_SESSION}) {
    SCOPED_TRACE(message);
    SendTrackCar(1, 2, 10.0f);
    Tick();
    Quiet();
    gpMessageChains->ExecuteChain(message, nullptr);
    // One second at the 24 ticks per second that the fixture's hook answers.
    EXPECT_EQ(mManager.mNextSession.mCountdown, 24);
    for (int t = 0; t < 24; ++t) {
      // A fresh hit in every tick would give rumble 60 if nothing muted it. Steering still shows
      // 6, so the mute covers the motors but not the force.
      mManager.mCollision.mCollision[0] = 1;
      mManager.mCollision.mImpact[0] = 10.0f;
      const ForceFeedbackRecord r = Tick();
      EXPECT_EQ(r.mRumble, 0);
      EXPECT_EQ(r.mKick, 0);
      EXPECT_FLOAT_EQ(r.mSteering, 6.0f);
    }
    EXPECT_EQ(mManager.mNextSession.mCountdown, 0);
    mManager.mCollision.mCollision[0] = 1;
    // The countdown has run out, so the same hit gets through on the 25th tick.
    EXPECT_EQ(Tick().mRumble, 60);
  }
}

TEST_F(ForceFeedbackTest, SwitchedOffPlayerGetsNoRecordButKickDecays) {
  mConfigs[2 * kFfbControllerConfigSize + 1] = 0;
  mManager.Update();
  for (const ForceFeedbackRecord& r : mCapture.mRecords) EXPECT_NE(r.mPlayer, 2);
  EXPECT_EQ(mCapture.mRecords.size(), 3u);
  // The kick is worked out before the switch is looked at, so it starts at 20 and falls to 20 x
  // 0.3 = 6 even though no record is sent.
  EXPECT_EQ(FFBKick[2], 20.0f);
  mManager.Update();
  EXPECT_FLOAT_EQ(FFBKick[2], 6.0f);
}

TEST_F(ForceFeedbackTest, MissingSettings) {
  DataLog empty;
  gpDataLog = &empty;
  mManager.Update();
  EXPECT_TRUE(mCapture.mRecords.empty());  // no ControllerConfigs: nothing sent
  EXPECT_EQ(FFBKick[0], 20.0f);            // a missing player count is one player
  EXPECT_EQ(FFBKick[1], 0.0f);
  // The empty log is a local that is gone before TearDown runs, so the pointer must leave it here.
  gpDataLog = &mLog;
}

TEST_F(ForceFeedbackTest, PlayerCountLimitsTheLoop) {
  mPlayerCount = 2;
  mManager.Update();
  ASSERT_EQ(mCapture.mRecords.size(), 2u);
  EXPECT_EQ(mCapture.mRecords[0].mPlayer, 0);
  EXPECT_EQ(mCapture.mRecords[1].mPlayer, 1);
  // Reset flagged a collision for player 2 as well, so a loop that reached that player would have
  // left 20 here.
  EXPECT_EQ(FFBKick[2], 0.0f);
}

TEST_F(ForceFeedbackTest, GearChangeKicksOnlyWithAutomaticGears) {
  for (const u8 autoGears : {u8{0}, u8{1}}) {
    mAutoGears = autoGears;
    Quiet();
    // The first car and tick only settle gear 3 as the one to compare with. The change to 4 then
    // kicks once, and a second record with gear 4 is no change.
    SendTrackCar(1, 2, 10.0f, 3);
    Tick();
    SendTrackCar(1, 2, 10.0f, 4);
    // The expected kick equals the setting itself: 0 with manual gears, 1 with automatic ones.
    EXPECT_EQ(Tick().mKick, autoGears);
    SendTrackCar(1, 2, 10.0f, 4);
    EXPECT_EQ(Tick().mKick, 0);
  }
}

TEST_F(ForceFeedbackTest, TransitionToAIMutesTheCar) {
  SendTrackCar(1, 6, 10.0f);
  Quiet();
  FFBKick[0] = 0.0f;
  CarTypeTransitionRecord toAI{6, 1, -1, kTransitionEnteredPitLane};
  SendRecord(CAR_TYPE_TRANSITION, toAI);
  // The hit would give rumble 20, as it does once the car is back with the player, so a 0 shows
  // the mute at work.
  mManager.mCollision.mCollision[0] = 1;
  EXPECT_EQ(Tick().mRumble, 0);
  CarTypeTransitionRecord back{6, -1, 1, kTransitionLeftPitLane};
  SendRecord(CAR_TYPE_TRANSITION, back);
  mManager.mCollision.mCollision[0] = 1;
  EXPECT_EQ(Tick().mRumble, 20);
  // A car index outside the grid is dropped.
  CarTypeTransitionRecord bad{22, 1, -1, kTransitionEnteredPitLane};
  SendRecord(CAR_TYPE_TRANSITION, bad);
  CarTypeTransitionRecord negative{-3, 1, -1, kTransitionEnteredPitLane};
  SendRecord(CAR_TYPE_TRANSITION, negative);
  // Car 6 was cleared by its return to the player, so any flag still set would come from the two
  // bad indices.
  for (s32 f : mManager.mTransition.mNoFeedback) EXPECT_EQ(f, 0);
  // Init clears the flags.
  SendRecord(CAR_TYPE_TRANSITION, toAI);
  // Init follows Clean here so that the handlers are not chained twice.
  mManager.Clean();
  mManager.Init();
  EXPECT_EQ(mManager.mTransition.mNoFeedback[6], 0);
}

TEST_F(ForceFeedbackTest, SlipstreamRecordsTakePrecedence) {
  s32 sent = 1;
  mManager.mQueries.mpSlipstreamFeedbackSent = &sent;
  // While the flag is set Update sends no record at all, but the kicks are still worked out. Once
  // it is 0 again all four players get theirs.
  mManager.Update();
  EXPECT_TRUE(mCapture.mRecords.empty());
  EXPECT_EQ(FFBKick[0], 20.0f);
  sent = 0;
  mManager.Update();
  EXPECT_EQ(mCapture.mRecords.size(), 4u);
}

TEST_F(ForceFeedbackTest, CarRecordsOfOtherSlotsAreIgnoredAndCleanUnchains) {
  SendTrackCar(-1, 9, 10.0f);
  SendTrackCar(5, 9, 10.0f);
  // Slots count from 1 to 4, so 0 is outside the range just as -1 and 5 are.
  SendTrackCar(0, 9, 10.0f);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(mManager.mCarIndex[p], -1);
  SendTrackCar(4, 9, 60.0f);
  EXPECT_EQ(mManager.mCarIndex[3], 9);
  // The speed of 60 is held to 50.
  EXPECT_EQ(mManager.mSpeed[3], 50.0f);
  mManager.Clean();
  SendTrackCar(1, 4, 10.0f);
  // After Clean the manager no longer hears car records, so player 0 still has no car.
  EXPECT_EQ(mManager.mCarIndex[0], -1);
  mManager.Clean();  // twice is harmless
  mManager.Init();
}

TEST_F(ForceFeedbackTest, TheOneManagerRunsItsSteps) {
  ForceFeedbackManagerConstruct();
  ASSERT_NE(gpForceFeedbackManager, nullptr);
  // This is a separate manager from the fixture's, so it needs its own tick rate hook, set before
  // Init as in SetUp.
  gpForceFeedbackManager->mQueries.mTickRate = [] { return 24.0f; };
  gpForceFeedbackManager->Init();
  gpForceFeedbackManager->Reset();
  // Only this manager has been reset since the capture was cleared, so the four records are its
  // own.
  EXPECT_EQ(mCapture.mRecords.size(), 4u);
  gpForceFeedbackManager->Update();
  gpForceFeedbackManager->Clean();
  EXPECT_FALSE(gpForceFeedbackManager->mChained);
}

}  // namespace

// The physics manager: slots, mailboxes, the per-tick step and CAR_UPDATED.
#include "physics/physics_game.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/bridge_main.h"
#include "bridge/bridge_world.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/messages.h"
#include "core/race_event_messages.h"
#include "input/local_input_record.h"
#include "physics/collision_messages.h"
#include "physics/ground_query.h"
#include "tests/support/message_capture.h"

namespace {

using testsupport::Capture;

struct Send {
  static void Words(int id, std::initializer_list<s32> words) {
    // The zeroed record gives handlers a value of 0 for any word the caller leaves out. The list
    // must not be longer than the 64 words here.
    s32 record[64] = {};
    int i = 0;
    for (s32 w : words) record[i++] = w;
    gpMessageChains->ExecuteChain(id, record);
  }
};

// Gives each test a manager with its own world and flat ground at y = 0. Messages only fill the
// manager's mailboxes; the tests then call Update to have them applied, and the first Update after
// Init or Reinit does not apply them yet. That is why many tests call Update twice before they
// look at a car.
class PhysicsGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mGame = std::make_unique<PhysicsGame>();
    // World and ground are handed over before Init. PhysicsGameEntryPoints shows the other path,
    // where a manager given no world ends up with the shared instance.
    mGame->SetWorld(&mWorld);
    mGame->SetGround(&mGround);
    mGame->Init();
  }
  void TearDown() override { mGame->Clean(); }

  // Car 0 player 1, cars 1..aiCars AI, the rest none; every car with a type active.
  void StartCars(int aiCars) {
    for (int car = 0; car < kCarCount; ++car) {
      // Type 1 is the first player, -1 a computer car and 0 an unused one. StartCars(21) therefore
      // fills all 22 cars, and StartCars(0) leaves the player alone.
      s32 type = car == 0 ? 1 : (car <= aiCars ? -1 : 0);
      Send::Words(GAME_STATE_CAR_TYPE, {car, type});
      if (type != 0) Send::Words(GAME_STATE_CAR_ACTIVE, {car, 1});
    }
    // Grid: cars 8 m apart along -z.
    for (int car = 0; car < kCarCount; ++car) {
      f32 record[20] = {};
      // Word 0 of this float record is an integer car number, so its bits are copied in; assigning
      // it as a float would store a different pattern.
      std::memcpy(record, &car, 4);
      // Words 4 to 19 are a 4x4 placement by rows, with the diagonal at 4, 9, 14 and 19 and the
      // position at 16 to 18. Car 3, for example, lands at x = 3, z = -24.
      record[4] = 1.0f, record[9] = 1.0f, record[14] = 1.0f;
      record[16] = (car % 2) ? 3.0f : -3.0f;
      record[18] = -8.0f * static_cast<f32>(car);
      record[19] = 1.0f;
      gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, record);
    }
  }

  FlatGroundQuery mGround{0.0f, 0};
  PhysicsWorld mWorld;
  // Declared after the ground and the world, so it is destroyed before them; the manager is given
  // pointers to both.
  std::unique_ptr<PhysicsGame> mGame;
};

TEST_F(PhysicsGameTest, FirstUpdateOnlyParsesAndSendsNothing) {
  Capture<CarUpdateData> updates(CAR_UPDATED);
  StartCars(21);
  mGame->Update();
  EXPECT_TRUE(updates.mRecords.empty());
  EXPECT_EQ(mWorld.Count(), 0u);  // the mailboxes were not applied either
  EXPECT_EQ(mGame->mFirstFrameDone, 1u);
  mGame->Update();
  // One player and 21 computer cars: the messages sent before the first Update were kept, and take
  // effect on the second.
  EXPECT_EQ(updates.mRecords.size(), 22u);
}

TEST_F(PhysicsGameTest, SlotsFollowTheCarTypes) {
  struct Case {
    int mAICars;
  };
  // The smaller field comes second, so slots 6 to 21 still held computer cars from the first round
  // and have to be emptied by Reinit and the new types.
  for (Case c : {Case{21}, Case{5}}) {
    mGame->Reinit();
    StartCars(c.mAICars);
    mGame->Update();
    mGame->Update();
    EXPECT_EQ(mGame->SlotType(0), 1);
    EXPECT_EQ(mGame->SlotOfCar(0), 0);
    for (int car = 1; car <= c.mAICars; ++car) {
      EXPECT_EQ(mGame->SlotOfCar(car), car) << car;
      EXPECT_EQ(mGame->SlotType(car), -1) << car;
    }
    for (int slot = c.mAICars + 1; slot < kCarCount; ++slot) EXPECT_EQ(mGame->SlotType(slot), 0) << slot;
  }
}

// The players take slots 0 and 1 by player number, whatever their car numbers are. The computer
// cars follow in order of car number, so cars 0, 1 and 2 go to slots 2, 3 and 4. The unused car 3
// is expected in the last slot, 21, and not in the next free one.
TEST_F(PhysicsGameTest, TwoPlayersPutAICarsFromTheSecondSlot) {
  Send::Words(GAME_STATE_CAR_TYPE, {4, 1});
  Send::Words(GAME_STATE_CAR_TYPE, {7, 2});
  for (int car : {0, 1, 2}) Send::Words(GAME_STATE_CAR_TYPE, {car, -1});
  mGame->Update();
  mGame->Update();
  EXPECT_EQ(mGame->SlotOfCar(4), 0);
  EXPECT_EQ(mGame->SlotOfCar(7), 1);
  EXPECT_EQ(mGame->SlotOfCar(0), 2);
  EXPECT_EQ(mGame->SlotOfCar(1), 3);
  EXPECT_EQ(mGame->SlotOfCar(2), 4);
  EXPECT_EQ(mGame->SlotOfCar(3), 21);  // a car of type 0
}

TEST_F(PhysicsGameTest, EveryCarPublishesEachTick) {
  Capture<CarUpdateData> updates(CAR_UPDATED);
  StartCars(21);
  mGame->Update();
  for (int tick = 0; tick < 3; ++tick) {
    updates.mRecords.clear();
    mGame->Update();
    ASSERT_EQ(updates.mRecords.size(), 22u);
    for (int car = 0; car < kCarCount; ++car) {
      // Records come in car order, so the index into the capture is also the car number.
      const CarUpdateData& r = updates.mRecords[car];
      EXPECT_EQ(r.mCarIndex, car);
      EXPECT_EQ(r.mModelIndex, car);
      EXPECT_EQ(r.mPlayerNumber, car == 0 ? 1 : -1);
      EXPECT_EQ(r.mPlayerControlled, car == 0 ? 1 : 0);
      EXPECT_EQ(r.mAuxWord, 1);
      EXPECT_EQ(r.mStateWord, 0);
      EXPECT_EQ(r.mPosition[3], 1.0f);
      const f32 q = r.mOrientation[0] * r.mOrientation[0] + r.mOrientation[1] * r.mOrientation[1] +
                    r.mOrientation[2] * r.mOrientation[2] + r.mOrientation[3] * r.mOrientation[3];
      // The squares of the four components add up to 1, so the orientation is published as a unit
      // quaternion.
      EXPECT_NEAR(q, 1.0f, 1e-4f);
      // The reference position is the grid slot (the ground point under the reference point).
      EXPECT_NEAR(r.mPosition[2], -8.0f * car, 0.1f) << car;
      EXPECT_NEAR(r.mPosition[0], (car % 2) ? 3.0f : -3.0f, 0.1f) << car;
      EXPECT_NE(r.mPhysicsLink, nullptr);
      for (const CarWheelState& w : r.mWheelsA) EXPECT_EQ(w.mActive, 1);
      // The bridge's words: left for the bridge (valid) and the replay (snap); a normal shadow.
      EXPECT_EQ(r.mValid, 0);
      EXPECT_EQ(r.mSnap, 0);
      EXPECT_EQ(r.mShadowState, 1);
      for (int k = 0; k < kCarElementCount; ++k) {
        EXPECT_EQ(r.mElements[k].mKind, k);
        EXPECT_EQ(r.mElements[k].mState, kCarElementAttached);
      }
      // On an undisturbed car the third auxiliary pose is an exact copy of the main one, so the
      // bytes are compared with no tolerance.
      EXPECT_EQ(std::memcmp(r.mAuxPositionC, r.mPosition, sizeof r.mPosition), 0);
      EXPECT_EQ(std::memcmp(r.mAuxOrientationC, r.mOrientation, sizeof r.mOrientation), 0);
      EXPECT_EQ(r.mGroupsValid, 0);
    }
    // The link points at the body inside the manager's own slot. With one player, car 5 sits in
    // computer slot 5, so car and slot numbers agree here.
    EXPECT_EQ(updates.mRecords[0].mPhysicsLink, &mGame->mPlayers[0].mCar);
    EXPECT_EQ(updates.mRecords[5].mPhysicsLink, &mGame->mAICars[5].mCar);
  }
}

TEST_F(PhysicsGameTest, LostPartIsRemovedFromTheRecord) {
  Capture<CarUpdateData> updates(CAR_UPDATED);
  StartCars(1);
  mGame->Update();
  mGame->Update();  // placed (and reset) at the grid
  // Cleared after the tick that places the car, since that tick also resets it. Parts 3 and 6 have
  // to show up as removed elements with the same numbers.
  mGame->mPlayers[0].mCar.mPartAttached[3] = 0;
  mGame->mPlayers[0].mCar.mPartAttached[6] = 0;
  updates.mRecords.clear();
  mGame->Update();
  ASSERT_FALSE(updates.mRecords.empty());
  const CarUpdateData& r = updates.mRecords[0];
  ASSERT_EQ(r.mCarIndex, 0);
  for (int k = 0; k < kCarElementCount; ++k)
    EXPECT_EQ(r.mElements[k].mState, (k == 3 || k == 6) ? kCarElementRemoved : kCarElementAttached) << k;
}

TEST_F(PhysicsGameTest, InactiveCarIsNotPublished) {
  Capture<CarUpdateData> updates(CAR_UPDATED);
  StartCars(21);
  // This arrives after StartCars has already switched car 9 on and before either message is
  // applied, so the later message has to win.
  Send::Words(GAME_STATE_CAR_ACTIVE, {9, 0});
  mGame->Update();
  mGame->Update();
  EXPECT_EQ(updates.mRecords.size(), 21u);
  for (const CarUpdateData& r : updates.mRecords) EXPECT_NE(r.mCarIndex, 9);
}

// Ticks with the player's inputs sent each tick before the physics update.
void DriveTicks(PhysicsGame& game, int ticks, f32 throttle, f32 brake, s32 gearRequest) {
  for (int t = 0; t < ticks; ++t) {
    // The fields are player, an unused 0, throttle, brake, steering and gear request. The request
    // goes out on the first tick alone; repeated, it would shift one gear per tick.
    ProcessedInputRecord p{1, 0, throttle, brake, 0.0f, t == 0 ? gearRequest : 0};
    gpMessageChains->ExecuteChain(PLAYER_INPUT_PROCESSED, &p);
    game.Update();
  }
}

// Follows the whole path from pad record to published speed. The car settles for 12 ticks, the
// session start releases it, one tick selects first gear, and 48 ticks (2 s at 24 ticks a second)
// of full throttle have to bring it above 5 m/s.
TEST_F(PhysicsGameTest, ScriptedInputAcceleratesThePlayerCar) {
  StartCars(0);
  mGame->Update();
  DriveTicks(*mGame, 12, 0.0f, 0.0f, 0);  // settle on the ground
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  DriveTicks(*mGame, 1, 1.0f, 0.0f, 1);
  EXPECT_EQ(mGame->mPlayers[0].mCar.mEngine.mGear, 1);
  DriveTicks(*mGame, 48, 1.0f, 0.0f, 0);
  const PhysicsCar& car = mGame->mPlayers[0].mCar;
  // Row 2 of the chassis matrix is its forward axis, so this is the speed along the car and leaves
  // out sideways or vertical motion.
  const f32 forward = Dot(car.mChassis.mVelocity, car.mChassis.mMatrix.r[2]);
  EXPECT_GT(forward, 5.0f);
  // The published speed is cut down to a whole number, not rounded: 5 m/s is 11.19 mph and shows
  // as 11.
  EXPECT_EQ(PlayerSpeedMph, static_cast<s32>(forward * 2.23741484f));
  EXPECT_EQ(PlayerGear, 1);
}

TEST_F(PhysicsGameTest, CarIsHeldBeforeTheSessionStarts) {
  StartCars(0);
  mGame->Update();
  DriveTicks(*mGame, 24, 1.0f, 0.0f, 1);
  const PhysicsCar& car = mGame->mPlayers[0].mCar;
  // The pad sends full throttle and no brake, so a brake of 1.0 can only come from the hold before
  // the start.
  EXPECT_EQ(car.mBrake, 1.0f);
  EXPECT_EQ(car.mHold, 1u);
  EXPECT_EQ(car.mEngine.mGear, 0);  // no gear change before the start
  EXPECT_LT(Length(car.mChassis.mVelocity), 0.5f);
}

TEST_F(PhysicsGameTest, GearRequestsStopAtTheEnds) {
  StartCars(0);
  mGame->Update();
  mGame->Update();  // the cars are placed (and reset) here
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  // A reference into the live car: writing mGear through it sets the starting gear for each case,
  // and the tick's result is read back the same way.
  CPhysicsCarEngine& e = mGame->mPlayers[0].mCar.mEngine;
  struct Case {
    s8 mFrom;
    s32 mRequest;
    s8 mExpected;
  };
  const s8 top = static_cast<s8>(e.mForwardGears);
  // Gears run from -1 up to mForwardGears, and a request moves one step. At either end the request
  // has no effect; from 1, a request down gives 0 and the next one gives -1.
  for (Case c : {Case{top, 1, top}, Case{-1, -1, -1}, Case{2, 1, 3}, Case{1, -1, 0}, Case{0, -1, -1}}) {
    e.mGear = c.mFrom;
    DriveTicks(*mGame, 1, 0.0f, 0.0f, c.mRequest);
    EXPECT_EQ(e.mGear, c.mExpected) << int(c.mFrom) << " " << c.mRequest;
  }
  // A missing gear is skipped; a locked box does not shift.
  e.mGear = 2;
  // The words are car, failure kind, wheel, gear and repair flag. Kind 4 takes out gear 3, so the
  // request up from 2 lands on 4.
  Send::Words(CAR_FAILURE, {0, 4, 0, 3, 0});
  // One tick without a request lets the failure take effect before the gear change is asked for.
  DriveTicks(*mGame, 1, 0.0f, 0.0f, 0);
  DriveTicks(*mGame, 1, 0.0f, 0.0f, 1);
  EXPECT_EQ(e.mGear, 4);
  // Kind 3 locks the gearbox, so the request down leaves the car in 4.
  Send::Words(CAR_FAILURE, {0, 3, 0, 0, 0});
  DriveTicks(*mGame, 1, 0.0f, 0.0f, 0);
  DriveTicks(*mGame, 1, 0.0f, 0.0f, -1);
  EXPECT_EQ(e.mGear, 4);
}

TEST_F(PhysicsGameTest, AICarThatLostControlIsNoLongerMoved) {
  StartCars(3);
  mGame->Update();
  mGame->Update();
  // A heading of (0, 1) points along +z; the second component of both the position and the heading
  // is z, not y.
  auto move = [](s32 car, f32 x, f32 z) {
    AICarMoveRecord r{};
    r.mCar = car;
    r.mPosition[0] = x, r.mPosition[1] = z;
    r.mHeading[0] = 0.0f, r.mHeading[1] = 1.0f;
    SendRecord(AI_CAR_MOVE, r);
  };
  move(2, 10.0f, 0.0f);
  mGame->Update();
  EXPECT_EQ(mGame->mAICars[2].mAIMoveApplied, 1u);
  CarNumberRecord lost{2};
  SendRecord(AI_CAR_LOST_CONTROL, lost);
  mGame->Update();
  EXPECT_EQ(mGame->mAICars[2].mAIDriven, 0u);
  // The move still reaches the mailbox, but the car no longer counts as computer-driven, so
  // neither the slot nor the body may report it as applied.
  move(2, 50.0f, 0.0f);
  mGame->Update();
  EXPECT_EQ(mGame->mAICars[2].mAIMoveApplied, 0u);
  EXPECT_EQ(mGame->mAICars[2].mCar.mMovedByAI, 0u);
}

TEST_F(PhysicsGameTest, SecondAIMoveInOneTickOverwritesTheFirst) {
  AICarMoveRecord r{};
  r.mCar = 4;
  r.mPosition[0] = 1.0f;
  SendRecord(AI_CAR_MOVE, r);
  r.mPosition[0] = 2.0f;
  SendRecord(AI_CAR_MOVE, r);
  // No Update runs in between: the mailbox holds one entry per car and the later record replaces
  // the earlier one.
  EXPECT_EQ(mGame->mAICarMove.mEntries[4].mPositionX, 2.0f);
  EXPECT_EQ(mGame->mAICarMove.mEntries[4].mPending, 1u);
}

// Every field of the AI's move lands in the car's entry; the yaw word is the one the body steers
// by.
TEST_F(PhysicsGameTest, AIMoveEntryKeepsEachFieldOfTheRecord) {
  // The values differ between most fields, so a field copied into the wrong place shows up.
  // Position, heading and velocity arrive as pairs and are stored as X and Z.
  AICarMoveRecord r{};
  r.mCar = 5;
  r.mPosition[0] = 1.0f, r.mPosition[1] = 2.0f;
  r.mHeading[0] = 0.6f, r.mHeading[1] = 0.8f;
  r.mVelocity[0] = 3.0f, r.mVelocity[1] = 4.0f;
  r.mVelocityChange[0] = 0.25f, r.mVelocityChange[1] = -0.25f;
  r.mSteering = 0.5f;
  r.mYaw = -0.125f;
  r.mEngineRpm = 9000.0f;
  r.mEngineValue = 17.0f;
  r.mGear = -1;
  r.mThrottle = 0.75f;
  r.mPitLimiter = 1, r.mRearLight = 1, r.mWetTyres = -1, r.mContactCar = 3;
  SendRecord(AI_CAR_MOVE, r);
  const AICarMoveHandler::Entry& e = mGame->mAICarMove.mEntries[5];
  EXPECT_EQ(e.mPositionX, 1.0f);
  EXPECT_EQ(e.mPositionZ, 2.0f);
  EXPECT_EQ(e.mHeadingX, 0.6f);
  EXPECT_EQ(e.mHeadingZ, 0.8f);
  EXPECT_EQ(e.mVelocityX, 3.0f);
  EXPECT_EQ(e.mVelocityZ, 4.0f);
  EXPECT_EQ(e.mVelocityChangeX, 0.25f);
  EXPECT_EQ(e.mVelocityChangeZ, -0.25f);
  EXPECT_EQ(e.mSteering, 0.5f);
  EXPECT_EQ(e.mYaw, -0.125f);
  EXPECT_EQ(e.mEngineRpm, 9000.0f);
  EXPECT_EQ(e.mGear, -1);
  EXPECT_EQ(e.mThrottle, 0.75f);
  EXPECT_EQ(e.mPitLimiter, 1);
  EXPECT_EQ(e.mRearLight, 1);
  EXPECT_EQ(e.mWetTyres, -1);
  EXPECT_EQ(e.mPending, 1u);
  gpMessageChains->ExecuteChain(AI_CAR_MOVE, nullptr);  // no record: nothing taken
  // kCarCount is one past the last car. The loop below then checks that neither this record nor
  // the null one marked another entry.
  r.mCar = kCarCount;
  SendRecord(AI_CAR_MOVE, r);
  for (const AICarMoveHandler::Entry& other : mGame->mAICarMove.mEntries)
    if (&other != &e) EXPECT_EQ(other.mPending, 0u);
}

TEST_F(PhysicsGameTest, LoseFrontWingTakesOnlySlotZerosWing) {
  StartCars(2);
  mGame->Update();
  mGame->Update();
  // The message has no record and so names no car; the wing that goes is part 3 of slot 0, and the
  // other player slots keep theirs.
  gpMessageChains->ExecuteChain(LOSE_FRONT_WING, nullptr);
  mGame->Update();
  EXPECT_EQ(mGame->mPlayers[0].mCar.mPartAttached[3], 0u);
  for (int s = 1; s < kPlayerCount; ++s) EXPECT_EQ(mGame->mPlayers[s].mCar.mPartAttached[3], 1u);
  // The request is used up by the tick, so it cannot take the wing off again after Reinit has
  // refitted it.
  EXPECT_EQ(mGame->mLoseFrontWing.mPending, 0u);
  mGame->Reinit();
  EXPECT_EQ(mGame->mPlayers[0].mCar.mPartAttached[3], 1u);
}

TEST_F(PhysicsGameTest, MailboxesIgnoreCarsOutsideTheTable) {
  // Each mailbox gets a car one past the end, a negative car and no record at all. Car 21
  // afterwards shows that the last valid number is still accepted.
  for (int id : {NOSE_ON, NOSE_OFF, NOSE_FIXED, PLAYER_CAR_ENTERED_PITLANE, CAR_OUT_OF_RACE}) {
    for (s32 car : {22, -1}) {
      CarNumberRecord r{car};
      SendRecord(id, r);
    }
    gpMessageChains->ExecuteChain(id, nullptr);
  }
  for (u32 p : mGame->mNoseOn.mPending) EXPECT_EQ(p, 0u);
  EXPECT_EQ(mGame->mNoseOn.mAny, 0u);
  EXPECT_EQ(mGame->mCarIn.mAny, 0u);
  CarNumberRecord last{21};
  SendRecord(NOSE_ON, last);
  EXPECT_EQ(mGame->mNoseOn.mPending[21], 1u);
}

TEST_F(PhysicsGameTest, ReinitLeavesEveryCarPendingAtIdentity) {
  f32 record[20] = {};
  s32 car = 3;
  std::memcpy(record, &car, 4);
  record[16] = 5.0f;
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, record);
  // Car 3 has a placement at x = 5 waiting. Reinit must replace it with identity and mark all cars
  // as pending, so the next placement does not use a position from the old session.
  mGame->Reinit();
  for (int c = 0; c < kCarCount; ++c) {
    EXPECT_EQ(mGame->mCarPosition.mPending[c], 1u);
    const Mat4& m = mGame->mCarPosition.mPlacement[c];
    EXPECT_EQ(m.r[3].x, 0.0f);
    EXPECT_EQ(m.r[0].x, 1.0f);
    EXPECT_EQ(m.r[1].y, 1.0f);
  }
}

TEST_F(PhysicsGameTest, GripFudgeKeepsWheelFactorsWhenTheFirstIsZero) {
  GripFudgeRecord g{0, {0.5f, 0.6f, 0.7f, 0.8f}, {1, 1, 1, 1}, 100.0f};
  gpMessageChains->ExecuteChain(PLAYER_GRIP_FUDGE, &g);
  // The leading 0.0 makes the handler keep the wheel factors it has, so the 0.9 values are dropped
  // too. The earlier limit of 100 and further factor of 1 also survive the zeros sent here.
  GripFudgeRecord h{0, {0.0f, 0.9f, 0.9f, 0.9f}, {0, 0, 0, 0}, 0.0f};
  gpMessageChains->ExecuteChain(PLAYER_GRIP_FUDGE, &h);
  const auto& e = mGame->mGripFudge.mEntries[0];
  EXPECT_EQ(e.mWheel[0], 0.5f);
  EXPECT_EQ(e.mWheel[3], 0.8f);
  EXPECT_EQ(e.mLimit, 100.0f);
  EXPECT_EQ(e.mFurther[0], 1.0f);
}

TEST_F(PhysicsGameTest, DelayedTyreChangeSendsTheRememberedSet) {
  Capture<std::array<s32, 32>> setups(GAME_STATE_CAR_SETUP);
  // The first word is the tyre set and the second the command. Command 0 remembers set 3 and sends
  // nothing; command 1 sends the remembered 3 for car 0 and ignores its own 7; command 2 sends
  // nothing.
  TyreChangeDelayRecord r{3, 0, {}};
  SendRecord(DELAY_TYRE_CHANGE, r);
  EXPECT_TRUE(setups.mRecords.empty());
  r = {7, 1, {}};
  SendRecord(DELAY_TYRE_CHANGE, r);
  ASSERT_EQ(setups.mRecords.size(), 1u);
  EXPECT_EQ(setups.mRecords[0][0], 0);
  EXPECT_EQ(setups.mRecords[0][1], 3);
  r = {5, 2, {}};
  SendRecord(DELAY_TYRE_CHANGE, r);
  EXPECT_EQ(setups.mRecords.size(), 1u);
}

TEST_F(PhysicsGameTest, FailuresSetAndClear) {
  StartCars(2);
  mGame->Update();
  struct Case {
    s32 mCar, mKind, mRepair;
    f32 mExpected;
  };
  // The cases share one running game, so each starts from what the last one left. Kind 0 sets 0.25
  // on the player's car but 0.5 on a computer car. A repair of kind 9 or 2 leaves the 1.0
  // standing, while a repair of kind 0 or 1 brings the amount back to 0.
  const Case cases[] = {{0, 0, 0, 0.25f}, {0, 1, 0, 1.0f}, {0, 9, 1, 1.0f}, {0, 0, 1, 0.0f},
                        {1, 0, 0, 0.5f},  {1, 7, 0, 1.0f}, {1, 2, 1, 1.0f}, {1, 1, 1, 0.0f}};
  for (const Case& c : cases) {
    Send::Words(CAR_FAILURE, {c.mCar, c.mKind, 0, 0, c.mRepair});
    mGame->Update();
    const f32 amount = c.mCar == 0 ? mGame->mPlayers[0].mFailure : mGame->mAICars[1].mFailure;
    EXPECT_EQ(amount, c.mExpected) << c.mCar << " kind " << c.mKind;
  }
  Send::Words(CAR_FAILURE, {0, 2, 1, 0, 0});
  mGame->Update();
  EXPECT_EQ(mGame->mPlayers[0].mCar.WheelPart(1).mBroken, 1u);
  // The repair names wheel 0, yet the broken wheel 1 has to be mended: the wheel word does not
  // pick what is repaired.
  Send::Words(CAR_FAILURE, {0, 2, 0, 0, 1});
  mGame->Update();
  EXPECT_EQ(mGame->mPlayers[0].mCar.WheelPart(1).mBroken, 0u);
  // A wheel index outside 0..3 breaks nothing: every part of the car stays as it was.
  const PhysicsCar& car = mGame->mPlayers[0].mCar;
  uint32_t before[kCarPartCount];
  // All parts are recorded, not just the wheels, so a bad index that marked a neighbouring part
  // would be noticed.
  for (int i = 0; i < kCarPartCount; ++i) before[i] = car.mChassis.mParts[i].mBroken;
  for (s32 wheel : {9, 4, -1}) {
    Send::Words(CAR_FAILURE, {0, 2, wheel, 0, 0});
    mGame->Update();
    for (int i = 0; i < kCarPartCount; ++i) EXPECT_EQ(car.mChassis.mParts[i].mBroken, before[i]) << wheel << " " << i;
  }
}

// The first five draws of U(2, 5) from the start seed 0x12345678, worked out by hand from
// seed := seed x 0x10DCD + 0x29 (mod 2^32) and U = 2 + (seed & 0xFFFF) / 65535 x 3.
TEST(PhysicsRandomTest, FollowsItsRecurrence) {
  // Each row holds the seed after the draw and the value drawn from it.
  struct Draw {
    u32 mSeed;
    f32 mValue;
  };
  const Draw draws[] = {
      {0x92C55641u, 3.0108035f},  // x = 0x5641 = 22081
      {0xE3A85F36u, 3.1157701f},  // x = 0x5F36 = 24374
      {0x39DFFC67u, 4.9578848f},  // x = 0xFC67 = 64615
      {0xB49559A4u, 3.0504920f},  // x = 0x59A4 = 22948
      {0x8ACA1C7Du, 2.3338521f},  // x = 0x1C7D = 7293
  };
  PhysicsRandom r;
  EXPECT_EQ(r.mSeed, 0x12345678u);
  for (const Draw& d : draws) {
    EXPECT_FLOAT_EQ(r.Uniform(2.0f, 5.0f), d.mValue);
    // The value depends on the low 16 bits alone, so the full seed is compared as well to catch an
    // error in the upper half.
    EXPECT_EQ(r.mSeed, d.mSeed);
  }
  // The draw scales to any range: the next seed 0x83C82942 gives x = 0x2942.
  EXPECT_FLOAT_EQ(r.Uniform(-1.0f, 1.0f), -1.0f + 10562.0f / 65535.0f * 2.0f);
  EXPECT_EQ(r.mSeed, 0x83C82942u);
}

TEST(ShakeGeneratorTest, IdleBelowTenMetresPerSecondThenADampedBurst) {
  PhysicsRandom r;
  ShakeGenerator s;
  EXPECT_EQ(s.mDuration, 1.0f);
  EXPECT_EQ(s.Advance(0.0f, 9.9f, r), 0.0f);
  EXPECT_EQ(s.mState, 0);
  // An idle generator draws no random numbers, so the seed is still the starting one.
  EXPECT_EQ(r.mSeed, PhysicsRandom::kSeed);
  // Exactly 10 m/s is enough to arm it. The burst is set to begin 0.01 to 0.2 s after the current
  // time, with an amplitude between 0.001 and 0.02 of either sign.
  s.Advance(1.0f, 10.0f, r);
  ASSERT_EQ(s.mState, 2);
  EXPECT_GE(s.mStart, 1.01f);
  EXPECT_LE(s.mStart, 1.2f + 1e-6f);
  EXPECT_GE(std::fabs(s.mAmplitude), 0.001f);
  EXPECT_LE(std::fabs(s.mAmplitude), 0.02f + 1e-6f);
  const f32 t = s.mDuration * 0.25f;
  // A quarter of the way through, the sine is at its peak of 1 and the damping has fallen to 0.75,
  // so the expected value is 0.75 of the amplitude.
  const f32 expected = std::sin(2.0f * 3.14159265f * 0.25f) * 0.75f * s.mAmplitude;
  EXPECT_NEAR(s.Advance(s.mStart + t, 20.0f, r), expected, 1e-6f);
  EXPECT_EQ(s.Advance(s.mStart + s.mDuration + 0.01f, 20.0f, r), 0.0f);
  EXPECT_EQ(s.mState, 0);
}

TEST_F(PhysicsGameTest, OutOfRaceRemovesOnlyAICars) {
  StartCars(3);
  mGame->Update();
  mGame->Update();
  const u32 before = mWorld.Count();
  // Car 0 is the player's and has to stay; car 2 is a computer car and leaves. The world must
  // therefore lose one object, not two.
  for (s32 car : {0, 2}) {
    CarNumberRecord out{car};
    SendRecord(CAR_OUT_OF_RACE, out);
  }
  mGame->Update();
  EXPECT_EQ(mWorld.Count(), before - 1);
  EXPECT_EQ(mGame->mPlayers[0].mCar.mInWorld, 1u);
  EXPECT_EQ(mGame->mAICars[2].mCar.mInWorld, 0u);
}

TEST_F(PhysicsGameTest, RefuelSmokeAndTeleport) {
  StartCars(3);
  mGame->Update();
  mGame->Update();
  CarRefuelRecord refuel{0, 42.5f};
  SendRecord(REFUEL_CAR, refuel);
  // Smoke arrives as one byte per wheel in tenths: 5 becomes 0.5 and 255 becomes 25.5.
  TyreSmokeRecord smoke{2, {0, 5, 10, 255}};
  SendRecord(CREATE_TYRE_SMOKE, smoke);
  CarTeleportRecord teleport{};
  teleport.mCar = 1;
  teleport.mRows[0][0] = teleport.mRows[1][1] = teleport.mRows[2][2] = 1.0f;
  teleport.mRows[3][0] = 100.0f, teleport.mRows[3][1] = 0.5f, teleport.mRows[3][2] = 200.0f,
  teleport.mRows[3][3] = 1.0f;
  SendRecord(CAR_TELEPORT, teleport);
  mGame->Update();
  EXPECT_NEAR(mGame->mPlayers[0].mCar.mEngine.mFuel, 42.5f, 0.01f);  // less what the tick burnt
  const f32 expected[4] = {0.0f, 0.5f, 1.0f, 25.5f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(mGame->mAICars[2].mTyreSmoke[i], expected[i]);
  EXPECT_EQ(mGame->mTyreSmoke.mPending[2], 0);
  const Vec4 p = mGame->mAICars[1].mCar.mChassis.Position();
  // The half metre of tolerance leaves room for the car to move, because the same Update places it
  // and then steps the physics.
  EXPECT_NEAR(p.x, 100.0f, 0.5f);
  EXPECT_NEAR(p.z, 200.0f, 0.5f);
}

TEST_F(PhysicsGameTest, PitLaneEntryRecomputesThePartBytes) {
  StartCars(1);
  mGame->Update();
  mGame->Update();
  PlayerCarSlot& p = mGame->mPlayers[0];
  p.mCar.mPartAttached[1] = 0;  // a wheel off
  p.mCar.mPartAttached[5] = 0;  // a body part off
  // A nonzero ground state is planted here so that the clearing on pit lane entry can be seen.
  p.mCar.mWheels[0].mGroundState = 2;
  CarNumberRecord entered{0};
  SendRecord(PLAYER_CAR_ENTERED_PITLANE, entered);
  // The mailboxes are run on their own, without the physics step of a full Update, which could set
  // the wheel's ground state again before it is read.
  mGame->ProcessMailboxes();
  // Two missing parts set three of the twelve bytes: 1, 5 and 9.
  const u8 expected[12] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p.mPartBytes[i], expected[i]) << i;
  EXPECT_EQ(p.mCar.mWheels[0].mGroundState, 0);
}

TEST_F(PhysicsGameTest, PitStopAndNoseFixRefitTheCar) {
  Capture<std::array<s32, 20>> damage(CAR_DAMAGE_UPDATED);
  StartCars(1);
  mGame->Update();
  mGame->Update();
  CarNumberRecord car0{0};
  SendRecord(NOSE_OFF, car0);
  mGame->Update();
  // Flag 8 follows the nose, set while it is off and cleared once it is back on.
  EXPECT_EQ(mGame->mDebrisFlags[0][8], 1);
  SendRecord(NOSE_ON, car0);
  mGame->Update();
  EXPECT_EQ(mGame->mDebrisFlags[0][8], 0);
  mGame->mPlayers[0].mCar.mPartAttached[3] = 0;
  CarStoppedInPitRecord stop{0, kCarStoppedInPitBox};  // a stop in the box: ignored
  SendRecord(CAR_STOPPED_IN_PIT, stop);
  mGame->Update();
  EXPECT_TRUE(damage.mRecords.empty());
  // Parking in the garage refits the car: part 3 returns, flag 11 is set, and one damage record
  // goes out with the car number followed by zeros.
  CarStoppedInPitRecord parked{0, kCarStoppedInGarage};
  SendRecord(CAR_STOPPED_IN_PIT, parked);
  mGame->Update();
  ASSERT_EQ(damage.mRecords.size(), 1u);
  EXPECT_EQ(damage.mRecords[0][0], 0);
  for (int i = 1; i < 20; ++i) EXPECT_EQ(damage.mRecords[0][i], 0);
  EXPECT_EQ(mGame->mPlayers[0].mCar.mPartAttached[3], 1u);
  EXPECT_EQ(mGame->mDebrisFlags[0][11], 1);
  CarNumberRecord car1{1};
  SendRecord(NOSE_FIXED, car1);
  mGame->Update();
  // A fixed nose reports through the same message, this time for car 1.
  ASSERT_EQ(damage.mRecords.size(), 2u);
  EXPECT_EQ(damage.mRecords[1][0], 1);
}

TEST_F(PhysicsGameTest, SessionStartGivesUpToThreeAICarsStartValues) {
  StartCars(21);
  mGame->Update();
  mGame->Update();
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  mGame->Update();
  int picked = 0;
  for (int slot = 1; slot < kCarCount; ++slot) {
    const AICarSlot& a = mGame->mAICars[slot];
    // Start values of 0 mark a car that was not picked; picked cars carry two values from 4 to 10.
    if (a.mStartValues[0] == 0.0f) continue;
    ++picked;
    for (int v = 0; v < 2; ++v) {
      EXPECT_GE(a.mStartValues[v], 4.0f);
      EXPECT_LE(a.mStartValues[v], 10.0f);
    }
  }
  EXPECT_GE(picked, 1);
  EXPECT_LE(picked, 3);
  EXPECT_EQ(mGame->mPlayers[0].mSessionStarted, 1u);
}

TEST_F(PhysicsGameTest, OverlappingAICarFollowsTheAI) {
  StartCars(2);
  mGame->mQueries.mAIIsCarOverlapping = [](s32 car) { return car == 2; };
  // The height of 99 is a marker. Only x and z may be taken from the computer driver, so the
  // published height has to stay below 5.
  mGame->mQueries.mAIGetCarPosition = [](s32) { return V4(7.0f, 99.0f, -20.0f, 1.0f); };
  Capture<CarUpdateData> updates(CAR_UPDATED);
  mGame->Update();
  mGame->Update();
  ASSERT_EQ(updates.mRecords.size(), 3u);
  const CarUpdateData& r = updates.mRecords[2];
  EXPECT_NEAR(r.mPosition[0], 7.0f, 1e-4f);
  EXPECT_NEAR(r.mPosition[2], -20.0f, 1e-4f);
  EXPECT_LT(r.mPosition[1], 5.0f);  // the height stays the physics'
  EXPECT_NEAR(updates.mRecords[1].mPosition[2], -8.0f, 0.1f);
}

TEST_F(PhysicsGameTest, MarkerBoardFliesFromItsObject) {
  // Static, because the lambdas below capture nothing and still have to write it.
  static s32 knocked = -1;
  // The x coordinate equals the object's index, so the published position shows which object the
  // board started from. Indices from 10 up have no object.
  mGame->mQueries.mPlacedObjectPosition = [](s32 index, Vec4* p) {
    *p = V4(static_cast<f32>(index), 2.0f, 0.0f, 1.0f);
    return index < 10;
  };
  mGame->mQueries.mSetPlacedObjectState = [](s32 index, s32) { knocked = index; };
  Capture<BridgeMarkerRecord> board(MARKER_BOARD_UPDATE);
  mGame->Update();
  MarkerBoardHitRecord hit{};
  hit.mObjectIndex = 4;
  SendRecord(MARKER_BOARD_HIT, hit);
  mGame->Update();
  ASSERT_EQ(board.mRecords.size(), 1u);
  EXPECT_EQ(board.mRecords[0].mId, 4);
  EXPECT_NEAR(board.mRecords[0].mPosition[0], 4.0f, 1e-3f);
  EXPECT_EQ(mGame->mMarkerBoardHit, 4);
  hit.mObjectIndex = 5;
  SendRecord(MARKER_BOARD_HIT, hit);
  mGame->Update();
  // One board flies at a time: the hit on 5 puts board 4 back before 5 becomes the current one.
  EXPECT_EQ(knocked, 4);  // the previous board is set back
  EXPECT_EQ(mGame->mMarkerBoardHit, 5);
}

// Two managers fed the same messages publish the same records, byte for byte (the body pointer
// aside).
TEST(PhysicsGameDeterminism, SameInputsSameRecords) {
  // Each run builds its own world, ground and manager and cleans up at the end, so the second run
  // finds no handlers or cars of the first.
  auto run = [](std::vector<CarUpdateData>* out) {
    FlatGroundQuery ground{0.0f, 0};
    PhysicsWorld world;
    auto game = std::make_unique<PhysicsGame>();
    game->SetWorld(&world);
    game->SetGround(&ground);
    game->Init();
    Capture<CarUpdateData> updates(CAR_UPDATED);
    for (int car = 0; car < 4; ++car) {
      Send::Words(GAME_STATE_CAR_TYPE, {car, car == 0 ? 1 : -1});
      Send::Words(GAME_STATE_CAR_ACTIVE, {car, 1});
    }
    game->Update();
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
    for (int t = 0; t < 48; ++t) {
      ProcessedInputRecord p{1, 0, 1.0f, 0.0f, 0.3f, t == 2 ? 1 : 0};
      gpMessageChains->ExecuteChain(PLAYER_INPUT_PROCESSED, &p);
      game->Update();
    }
    game->Clean();
    // The link is the address of a body inside that run's manager, which can differ between runs
    // that agree in all else.
    for (CarUpdateData& r : updates.mRecords) r.mPhysicsLink = nullptr;
    *out = updates.mRecords;
  };
  std::vector<CarUpdateData> a, b;
  // The generator is global and keeps its seed between runs, so it is set back before each one;
  // otherwise the second run would draw different numbers.
  gPhysicsRandom.mSeed = PhysicsRandom::kSeed;
  run(&a);
  gPhysicsRandom.mSeed = PhysicsRandom::kSeed;
  run(&b);
  // The sizes must match before the loop, which uses the length of a to index b. The check that a
  // is not empty keeps two silent runs from passing.
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  // memcmp covers padding and unused words too, so a field left uninitialised in the record can
  // fail this test even if the physics agrees.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof a[i]), 0) << i;
}

}  // namespace

namespace {

TEST(PhysicsGameEntryPoints, ConstructOnceThenRunTheSteps) {
  PhysicsGameConstruct();
  PhysicsGame* first = gpPhysicsGame;
  ASSERT_NE(first, nullptr);
  // A second construction must keep the existing manager, since callers may already hold the
  // pointer.
  PhysicsGameConstruct();
  EXPECT_EQ(gpPhysicsGame, first);
  gpPhysicsGame->Init();
  // No world was set on this manager, so Init falls back to the shared one.
  EXPECT_EQ(gpPhysicsGame->World(), PhysicsWorld::GetInstance());
  gpPhysicsGame->Update();
  EXPECT_EQ(gpPhysicsGame->mFirstFrameDone, 1u);
  gpPhysicsGame->Reinit();
  EXPECT_EQ(gpPhysicsGame->mFirstFrameDone, 0u);
  gpPhysicsGame->Clean();
  EXPECT_FALSE(PhysicsHeap.IsOpen());
}

}  // namespace

namespace {

TEST_F(PhysicsGameTest, TrackDistancesReachTheCarsAndTheLapDistanceWraps) {
  StartCars(2);
  mGame->Update();
  // Cars 0 and 1 get different bridge levels, and laps and pit distance are filled in beside them,
  // so reading from a neighbouring array gives a wrong number.
  CarTrackDistancesRecord record{};
  record.mTrackDistance[1] = 123.0f;
  record.mLateral[1] = -2.5f;
  record.mHeight[1] = 4.0f;
  record.mBridgeLevel[1] = 1;
  record.mBridgeLevel[0] = -1;
  record.mLaps[1] = 7;  // the words either side of the bridge levels stay out of them
  record.mPitLaneDistance[1] = 55.0f;
  record.mTrackLength = 1.0f;  // a 1 m track: the 10 m/s accumulator wraps every tick
  SendRecord(CAR_TRACK_DISTANCES, record);
  mGame->Update();
  EXPECT_EQ(mGame->mAICars[1].mTrackDistance, 123.0f);
  EXPECT_EQ(mGame->mAICars[1].mTrackLateral, -2.5f);
  EXPECT_EQ(mGame->mAICars[1].mTrackHeight, 4.0f);
  EXPECT_EQ(mGame->mAICars[1].mBridgeLevel, 1);
  EXPECT_EQ(mGame->mPlayers[0].mBridgeLevel, -1);
  EXPECT_EQ(mGame->mTrackLength, 1.0f);
  // One tick at 10 m/s adds 10/24 = 0.417 m. The first frame added nothing.
  EXPECT_NEAR(mGame->mLapDistance, 10.0f / 24.0f, 1e-6f);
  mGame->Update();
  mGame->Update();
  // Three ticks make 1.25 m, and taking off the 1 m track leaves 0.25.
  EXPECT_NEAR(mGame->mLapDistance, 30.0f / 24.0f - 1.0f, 1e-6f);
  EXPECT_LE(mGame->mLapDistance, mGame->mTrackLength);
}

}  // namespace

namespace {

// The cars stand on the ground the manager was given, not on the plane y = 0.
TEST(PhysicsGameGround, CarsRestOnTheGivenGround) {
  // The ground is raised to y = 2, so code that assumed a plane at y = 0 would let the car fall
  // past the lower bound below.
  FlatGroundQuery ground{2.0f, 0};
  PhysicsWorld world;
  auto game = std::make_unique<PhysicsGame>();
  game->SetWorld(&world);
  game->SetGround(&ground);
  game->Init();
  EXPECT_EQ(&world.Ground(), &ground);
  Send::Words(GAME_STATE_CAR_TYPE, {0, 1});
  Send::Words(GAME_STATE_CAR_ACTIVE, {0, 1});
  f32 record[20] = {};
  record[4] = record[9] = record[14] = 1.0f;
  // The car is placed with its reference point on the raised ground; word 0 stays zero, which
  // selects car 0.
  record[17] = 2.0f;
  record[19] = 1.0f;
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, record);
  Capture<CarUpdateData> updates(CAR_UPDATED);
  for (int t = 0; t < 48; ++t) game->Update();
  ASSERT_FALSE(updates.mRecords.empty());
  const CarUpdateData& r = updates.mRecords.back();
  EXPECT_GT(r.mPosition[1], 2.0f);
  EXPECT_LT(r.mPosition[1], 2.5f);
  for (const CarWheelState& w : r.mWheelsA) EXPECT_EQ(w.mWord2, kContactResting);
  game->Clean();
}

}  // namespace

namespace {

TEST_F(PhysicsGameTest, PublishedScalarsFollowTheControlsAndTheMode) {
  StartCars(1);
  mGame->Update();
  mGame->Update();
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  Capture<CarUpdateData> updates(CAR_UPDATED);
  // Static so that the captureless query can return it; changing it between ticks switches the
  // mode of the running game.
  static s32 mode = 0;
  mGame->mQueries.mGetGameplayMode = [] { return mode; };
  struct Case {
    s32 mMode;
    s32 mWetLook;
  };
  // Modes 7 and 10 set the effect word on the player's and the computer car alike; modes 0 and 11
  // leave it at 0.
  for (Case c : {Case{0, 0}, Case{7, 1}, Case{10, 1}, Case{11, 0}}) {
    mode = c.mMode;
    updates.mRecords.clear();
    ProcessedInputRecord p{1, 0, 0.6f, 0.2f, 0.5f, 0};
    gpMessageChains->ExecuteChain(PLAYER_INPUT_PROCESSED, &p);
    mGame->Update();
    ASSERT_EQ(updates.mRecords.size(), 2u);
    const CarUpdateData& r = updates.mRecords[0];
    EXPECT_EQ(r.mEffectWord, c.mWetLook) << c.mMode;
    EXPECT_EQ(updates.mRecords[1].mEffectWord, c.mWetLook) << c.mMode;
    EXPECT_EQ(r.mScalar5, 0.6f);  // throttle
    EXPECT_EQ(r.mScalar2, 0.2f);  // brake
    // The steering is published as an angle: half of full pad travel gives half of the car's
    // steering lock.
    EXPECT_FLOAT_EQ(r.mScalar0, mGame->mPlayers[0].mCar.mSteeringLock * 0.5f);
    EXPECT_GT(r.mScalar7, 0.0f);  // fuel
    EXPECT_GT(r.mEngineSpeed, 0.0f);
    EXPECT_EQ(r.mScalar4, mGame->mPlayers[0].mCar.mEngine.mClutchTorque);
    EXPECT_EQ(r.mScalar6, 0.0f);  // no failure
    EXPECT_EQ(r.mElements[kCarElementFrontWing].mState, kCarElementAttached);
    EXPECT_EQ(r.mElements[kCarElementRearWing].mState, kCarElementAttached);
  }
}

}  // namespace

namespace {

TEST_F(PhysicsGameTest, TransitionRecordsKeepOnlyTheTwoKnownPairs) {
  struct Case {
    s32 mFrom, mTo, mExpected;
  };
  // Only the exact pair -1 to 1 is stored as 1. The others tried here, even 0 to 1 and -1 to 2,
  // are stored as -1.
  for (Case c : {Case{-1, 1, 1}, Case{1, -1, -1}, Case{0, 1, -1}, Case{-1, 2, -1}}) {
    CarTypeTransitionRecord t{6, c.mFrom, c.mTo, kTransitionSession};
    SendRecord(CAR_TYPE_TRANSITION, t);
    EXPECT_EQ(mGame->mCarTransition.mTransition[6], c.mExpected) << c.mFrom << " " << c.mTo;
    EXPECT_EQ(mGame->mCarTransition.mAny, 1u);
  }
  mGame->Reinit();
  EXPECT_EQ(mGame->mCarTransition.mTransition[6], 0);
  EXPECT_EQ(mGame->mCarTransition.mAny, 0u);
  EXPECT_EQ(mGame->mCarType.mAny, 1u);  // the cars are assigned again on the next tick
}

// While the computer driver has the player's car it places it each tick as it places its own cars
// (the pad's pedals and steering count for nothing); handed back, the pad drives it again.
TEST_F(PhysicsGameTest, PlayerCarFollowsTheAIsMovesWhileItIsAIDriven) {
  StartCars(1);
  mGame->Update();
  DriveTicks(*mGame, 12, 0.0f, 0.0f, 0);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  DriveTicks(*mGame, 1, 1.0f, 0.0f, 1);
  DriveTicks(*mGame, 36, 1.0f, 0.0f, 0);
  PhysicsCar& car = mGame->mPlayers[0].mCar;
  ASSERT_GT(Dot(car.mChassis.mVelocity, car.mChassis.mMatrix.r[2]), 5.0f);
  auto horizontalSpeed = [&] { return std::hypot(car.mChassis.mVelocity.x, car.mChassis.mVelocity.z); };
  // Set directly, which keeps this test apart from the transition messages covered further down.
  mGame->mPlayers[0].mAIDriven = 1;
  // Full throttle on the pad every tick while the AI moves the car on at 10 m/s, then holds it.
  const Vec4 start = car.mChassis.Position();
  f32 z = start.z;
  for (int t = 0; t < 72; ++t) {
    // For 48 ticks the target moves 10/24 m each, which is 10 m/s over 20 m; for the last 24 it
    // stands still so that the car has to stop.
    if (t < 48) z += 10.0f / 24.0f;
    AICarMoveRecord r{};
    r.mCar = 0;
    r.mPosition[0] = start.x, r.mPosition[1] = z;
    r.mHeading[0] = 0.0f, r.mHeading[1] = 1.0f;
    SendRecord(AI_CAR_MOVE, r);
    DriveTicks(*mGame, 1, 1.0f, 0.0f, 0);
    EXPECT_EQ(car.mThrottle, 0.0f);
    EXPECT_EQ(car.mMovedByAI, 1u);
    // Read well into the run, once the car has had time to settle at the target's speed.
    if (t == 40) EXPECT_NEAR(horizontalSpeed(), 10.0f, 1.0f);
  }
  EXPECT_EQ(mGame->mPlayers[0].mAIDriven, 1u);
  // The wheels are bodies of their own, so this checks that moving the chassis has not left them
  // behind.
  for (const PhysicsWheel& w : car.mWheels) EXPECT_LT(Length(w.Position() - car.mChassis.Position()), 2.0f);
  EXPECT_LT(horizontalSpeed(), 0.5f);
  EXPECT_NEAR(car.mChassis.Position().x, start.x, 0.3f);
  EXPECT_NEAR(car.mChassis.Position().z, z, 0.3f);
  // A tick without a move leaves the body to its own forces.
  DriveTicks(*mGame, 1, 1.0f, 0.0f, 0);
  // The moved mark counts for one tick. Without a new record it drops to 0 even though the car is
  // still computer-driven.
  EXPECT_EQ(car.mMovedByAI, 0u);
  mGame->mPlayers[0].mAIDriven = 0;
  DriveTicks(*mGame, 24, 1.0f, 0.0f, 0);
  EXPECT_EQ(car.mMovedByAI, 0u);
  EXPECT_EQ(car.mThrottle, 1.0f);
  EXPECT_GT(horizontalSpeed(), 2.0f);
  // A new session hands every car back to its driver.
  mGame->mPlayers[0].mAIDriven = 1;
  mGame->Reinit();
  EXPECT_EQ(mGame->mPlayers[0].mAIDriven, 0u);
}

// A type transition hands a car to the computer driver (-1) or back to its own driver (+1): the
// player's car as much as a computer car, whatever the reason word says.
TEST_F(PhysicsGameTest, TypeTransitionsHandEitherKindOfCarToTheAIAndBack) {
  StartCars(1);
  mGame->Update();
  mGame->Update();
  auto word = [&](s32 car) -> u32 {
    // A computer car is found through the slot table; the player's car is read straight from
    // player slot 0.
    return car == 0 ? mGame->mPlayers[0].mAIDriven : mGame->mAICars[mGame->mCarToSlot[car]].mAIDriven;
  };
  struct Case {
    s32 mCar, mFrom, mTo, mKind;
    u32 mExpected;
  };
  // The cases run in sequence and swing each car to the opposite state, so a transition that did
  // nothing would leave the wrong value. The reasons vary to show that they play no part.
  for (Case c : {Case{0, 1, -1, kTransitionEnteredPitLane, 1}, Case{0, -1, 1, kTransitionLeftPitLane, 0},
                 Case{0, 1, -1, kTransitionFinished, 1}, Case{0, -1, 1, kTransitionSession, 0},
                 Case{1, -1, 1, kTransitionSession, 0}, Case{1, 1, -1, kTransitionEnteredPitLane, 1}}) {
    CarTypeTransitionRecord t{c.mCar, c.mFrom, c.mTo, c.mKind};
    SendRecord(CAR_TYPE_TRANSITION, t);
    mGame->Update();
    EXPECT_EQ(word(c.mCar), c.mExpected) << c.mCar << " " << c.mFrom << " " << c.mTo;
  }
  // Taken over, the player's car follows the moves and not the pad.
  CarTypeTransitionRecord over{0, 1, -1, kTransitionEnteredPitLane};
  SendRecord(CAR_TYPE_TRANSITION, over);
  AICarMoveRecord r{};
  r.mCar = 0;
  r.mHeading[1] = 1.0f;
  // Transition and move go out with no Update between them, so the takeover has to be in force by
  // the time the same tick handles the move.
  SendRecord(AI_CAR_MOVE, r);
  DriveTicks(*mGame, 1, 1.0f, 0.0f, 0);
  EXPECT_EQ(mGame->mPlayers[0].mCar.mMovedByAI, 1u);
  EXPECT_EQ(mGame->mPlayers[0].mCar.mThrottle, 0.0f);
}

// The computer driver knows the player's car by the point the physics tells it the car is at, and
// holds a parked car by moving it there every tick: the car stands (its centre of mass lies off
// that point, so a move taken for the centre of mass would creep the car along).
TEST_F(PhysicsGameTest, APlayerCarTheAIHoldsWhereItIsToldTheCarIsStandsStill) {
  static Vec4 told;
  mGame->mQueries.mAISetCarPosition = [](s32 car, const Vec4& p) {
    if (car == 0) told = p;
  };
  StartCars(1);
  mGame->Update();
  DriveTicks(*mGame, 24, 0.0f, 0.0f, 0);
  CarTypeTransitionRecord over{0, 1, -1, kTransitionEnteredPitLane};
  SendRecord(CAR_TYPE_TRANSITION, over);
  PhysicsCar& car = mGame->mPlayers[0].mCar;
  // The test proves something only if the centre of mass lies off the told point along z; more
  // than 1 cm is required before going on.
  ASSERT_GT(std::fabs(RowTimes3(car.mSetup.mCentreOfMass, car.mChassis.mMatrix).z), 0.01f);
  const Vec4 start = car.mChassis.Position();
  for (int t = 0; t < 96; ++t) {
    AICarMoveRecord r{};
    r.mCar = 0;
    // The point the physics reported last is sent straight back as the target. If the two sides
    // meant different points, the offset would add up over the 96 ticks.
    r.mPosition[0] = told.x, r.mPosition[1] = told.z;
    r.mHeading[0] = car.mChassis.mMatrix.r[2].x, r.mHeading[1] = car.mChassis.mMatrix.r[2].z;
    SendRecord(AI_CAR_MOVE, r);
    DriveTicks(*mGame, 1, 0.0f, 0.0f, 0);
  }
  EXPECT_EQ(car.mMovedByAI, 1u);
  EXPECT_LT(std::hypot(car.mChassis.mVelocity.x, car.mChassis.mVelocity.z), 0.1f);
  EXPECT_LT(std::hypot(car.mChassis.Position().x - start.x, car.mChassis.Position().z - start.z), 0.05f);
}

TEST_F(PhysicsGameTest, LocalInputCountsNewPresses) {
  LocalInputRecord r{};
  r.mPress11 = 1;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  EXPECT_EQ(mGame->mLocalInput.mNewlyPressed[0], 1u);
  // The mark is cleared by hand, as if it had been used, so that sending the same record again can
  // show that a held button is not counted twice.
  mGame->mLocalInput.mNewlyPressed[0] = 0;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);  // still down: not new
  EXPECT_EQ(mGame->mLocalInput.mNewlyPressed[0], 0u);
  r.mPress11 = 0;
  r.mValue10 = 1.0f;
  r.mAxis1 = 0.6f;
  // Entry 3 is marked by analogue values, here 1.0 and 0.6, so a new press does not have to come
  // from a button word.
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  EXPECT_EQ(mGame->mLocalInput.mNewlyPressed[3], 1u);
  EXPECT_EQ(mGame->mLocalInput.mPending, 1u);
}

}  // namespace

namespace {

// The pit crew's pose mailbox takes kind-4 records with a count; entries 0 and 1 keep their pose.
// A pose blender that writes 1 .. 20 into the entry it is given.
bool CountingPoseBlender(const BridgeAnimationRequest&, s32, f32 (&out)[20]) {
  // Writing 1 to 20 makes the last element 20, which the test below uses to see that the whole
  // pose was stored.
  for (int i = 0; i < 20; ++i) out[i] = static_cast<f32>(i + 1);
  return true;
}

// The pit crew's new-wheel requests (part kind 4, active) mark their car's pose; part indices 0
// and 1 keep what the blender evaluates, and without a blender only the car is marked.
TEST_F(PhysicsGameTest, NewWheelRequestsOfThePitCrewFillTheCarsPose) {
  struct Case {
    s32 mKind, mActive, mCar, mEntry;
    bool mBlender;
    bool mPoseActive, mEntryKept;
  };
  // Rows 1 and 2 store a pose; row 3 marks the car although part 3 has no entry of its own to
  // keep. Wrong kinds, an inactive request and cars 22 and -1 mark nothing. Row 8 has no blender,
  // so the car is marked and the entry stays empty.
  const Case cases[] = {
      {4, 1, 3, 1, true, true, true},    {4, 1, 3, 0, true, true, true},   {4, 1, 3, 3, true, true, false},
      {3, 1, 3, 1, true, false, false},  {4, 0, 3, 1, true, false, false}, {4, 1, 22, 1, true, false, false},
      {4, 1, -1, 0, true, false, false}, {4, 1, 3, 0, false, true, false}, {2, 1, 3, 0, true, false, false},
  };
  for (const Case& c : cases) {
    mGame->Reinit();
    // The entries are zeroed by hand so that numbers from an earlier case cannot pass for a new
    // result.
    for (int car = 0; car < kCarCount; ++car)
      std::memset(mGame->mPoses[car].mEntries, 0, sizeof mGame->mPoses[car].mEntries);
    PhysicsAnimHandler::sBlendPose = c.mBlender ? CountingPoseBlender : nullptr;
    BridgeAnimationRequest r{};
    r.mActor = 7;
    r.mActive = static_cast<s16>(c.mActive);
    r.mMore[0] = c.mKind, r.mMore[1] = c.mEntry, r.mMore[2] = c.mCar;
    SendRecord(ANIMATION_UPDATE, r);
    const bool inTable = c.mCar >= 0 && c.mCar < kCarCount;
    if (inTable) {
      const CarPoseRecord& pose = mGame->mPoses[c.mCar];
      EXPECT_EQ(pose.mActive, c.mPoseActive ? 1u : 0u) << c.mKind << " " << c.mActive << " " << c.mEntry;
      if (c.mEntry < 2) {
        EXPECT_EQ(pose.mEntryActive[c.mEntry], c.mEntryKept ? 1u : 0u);
        EXPECT_EQ(pose.mEntries[c.mEntry][19], c.mEntryKept ? 20.0f : 0.0f);
      }
    } else {
      for (const CarPoseRecord& pose : mGame->mPoses) EXPECT_EQ(pose.mActive, 0u);
    }
  }
  // The blender is a static shared by all managers and has to be removed again, or later tests
  // would run with it.
  PhysicsAnimHandler::sBlendPose = nullptr;
  gpMessageChains->ExecuteChain(ANIMATION_UPDATE, nullptr);  // no record: nothing taken
}

// The circuit's wetness follows the weather record's dry level; a dry level of 1 until one comes.
TEST_F(PhysicsGameTest, WeatherRecordSetsTheCircuitWetness) {
  // Before any record arrives the circuit counts as fully dry. A record's mCurve6 replaces that
  // level, and a null record leaves the last one in place.
  EXPECT_EQ(mGame->mWeather.DryLevel(), 1.0f);
  WeatherRecord w{};
  w.mCurve6 = 0.25f;
  SendRecord(DYNAMIC_WEATHER_UPDATED, w);
  EXPECT_EQ(mGame->mWeather.DryLevel(), 0.25f);
  gpMessageChains->ExecuteChain(DYNAMIC_WEATHER_UPDATED, nullptr);  // ignored
  EXPECT_EQ(mGame->mWeather.DryLevel(), 0.25f);
}

}  // namespace

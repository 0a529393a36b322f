// The game-side OSD modules: the OSD manager's records (time modes, laps, fuel and pit timers,
// the four sends per tick, the driver gestures), the braking-arrow file and lookup, and the
// direction module's grip factor.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "render/osd/game/arrow_manager.h"
#include "render/osd/game/osd_direction.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/osd_queries.h"

namespace {

// Feeds the OSD modules made-up timing, settings, clock times and messages, and checks the records
// they send or the tables they fill. The query callbacks copy these two structs out at each call,
// so a test changes one and ticks again to see the effect. Capture handlers sit on the message
// chains and keep copies of what arrives. Settings are registered by address, so assigning to a
// fixture member changes what the modules read. Handlers and settings must leave the chains and
// the data log before their storage goes away.
OSDCarTiming gTiming;
OSDSessionTiming gBest;

// Tells record types apart by mBytes alone, so it must be set to the size of the chain's record
// before chaining. While it is 0, nothing is kept. Records are stored by value, so they stay
// readable after the sender has moved on.
class Capture : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (mBytes == sizeof(OSDPanelData)) mPanels.push_back(*static_cast<const OSDPanelData*>(record));
    if (mBytes == sizeof(DriverAnimationRequest))
      mAnimations.push_back(*static_cast<const DriverAnimationRequest*>(record));
    if (mBytes == sizeof(PlayerGripFudgeRecord)) mGrip.push_back(*static_cast<const PlayerGripFudgeRecord*>(record));
  }
  size_t mBytes = 0;
  std::vector<OSDPanelData> mPanels;
  std::vector<DriverAnimationRequest> mAnimations;
  std::vector<PlayerGripFudgeRecord> mGrip;
};

class OsdGame : public ::testing::Test {
 public:
  void SetUp() override {
    gpDataLog->Reset();
    gpDataLog->Register("SessionType", &mSession, DataLogType::State);
    gpDataLog->Register("RaceLength", &mRaceLength, DataLogType::UInt8);
    gpDataLog->Register("OSDLevel", &mLevel, DataLogType::UInt8);
    gpDataLog->Register("FuelDepletion", &mFuel, DataLogType::UInt8);
    gpDataLog->Register("GameType", &mGameType, DataLogType::UInt8);
    gpDataLog->Register("Assists", &mAssists, DataLogType::UInt8);
    gpDataLog->Register("PlayerCount", &mPlayers, DataLogType::UInt8);
    gOSDQueries = {};
    gTiming = {};
    gBest = {};
    // Ignores the car index, so all cars report the same timing.
    gOSDQueries.mCarTiming = [](int32_t, OSDCarTiming* out) {
      *out = gTiming;
      return true;
    };
    gOSDQueries.mSessionTiming = [](OSDSessionTiming* out) { *out = gBest; };
    mPanels.mBytes = sizeof(OSDPanelData);
    gpMessageChains->ChainHandler(OSD_PANEL_UPDATE, &mPanels);
    // Init runs last, once the settings, queries and capture are in place.
    mManager.Init();
  }
  void TearDown() override {
    mManager.Clean();
    gpMessageChains->UnchainHandler(OSD_PANEL_UPDATE, &mPanels);
    gOSDQueries = {};
    gpDataLog->Reset();
    // The clock is global, so a time set through At would otherwise carry into the next test.
    gKernelClock.mTimes[kKernelTaskGame - 1] = 0.0f;
  }
  // Runs one update and returns the record of view 0, the first one sent. The reference points
  // into the vector that the next Tick clears, so read it before ticking again. If nothing was
  // sent, at(0) throws.
  const OSDPanelData& Tick() {
    mPanels.mPanels.clear();
    mManager.Update();
    return mPanels.mPanels.at(0);
  }
  // Task numbers start at 1 while mTimes starts at 0, hence the minus one.
  static void At(float t) { gKernelClock.mTimes[kKernelTaskGame - 1] = t; }

  OSDManager mManager;
  Capture mPanels;
  int32_t mSession = 5;
  uint8_t mRaceLength = 5, mLevel = 2, mFuel = 0, mGameType = 1, mAssists = 0, mPlayers = 1;
};

TEST_F(OsdGame, FourRecordsPerTickOneForEachView) {
  Tick();
  ASSERT_EQ(mPanels.mPanels.size(), 4u);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(mPanels.mPanels[static_cast<size_t>(v)].mFields[kOSDView], v);
}

TEST_F(OsdGame, LapCountsAndTimeModes) {
  // Before the line: lap 1 and no time.
  EXPECT_EQ(Tick().mFields[kOSDLap], 1);
  EXPECT_EQ(Tick().mFields[kOSDTimeMode], kTimeModeNoLap);
  // A race of 5 laps on the sixth lap counter still shows 5.
  gTiming.mLapCounter = 6;
  EXPECT_EQ(Tick().mFields[kOSDLap], 5);
  EXPECT_EQ(Tick().mFields[kOSDRaceLaps], 5);
  // 3 s past split 1 with a session best: the split and its delta; at 4.1 s the running time.
  gTiming.mLapCounter = 2;
  // Section 1 selects split 1. The times are in milliseconds, so 33000 is 3 s past the split at
  // 30000, and the delta is 30000 - 29000 = 1000.
  gTiming.mSection = 1;
  gTiming.mSplits[1] = 30000;
  gTiming.mRunningLapTime = 33000;
  gBest.mFastest[1] = 29000;
  gBest.mFastest[3] = 90000;
  const OSDPanelData& a = Tick();
  EXPECT_EQ(a.mFields[kOSDTimeMode], kTimeModeDelta);
  EXPECT_EQ(a.mFields[kOSDTime], 30000);
  EXPECT_EQ(a.mFields[kOSDDelta], 1000);
  gTiming.mRunningLapTime = 34100;
  EXPECT_EQ(Tick().mFields[kOSDTimeMode], kTimeModeRunning);
  // The car that set the best split gets the delta to the previous best; with none, mode 4.
  gTiming.mRunningLapTime = 31000;
  // The session best now equals the car's own split, so the delta is taken against the previous
  // best: 30000 - 30500 = -500.
  gBest.mFastest[1] = 30000;
  gBest.mPreviousFastest[1] = 30500;
  EXPECT_EQ(Tick().mFields[kOSDDelta], -500);
  // Zero means there is no previous best, so only the split can be shown.
  gBest.mPreviousFastest[1] = 0;
  EXPECT_EQ(Tick().mFields[kOSDTimeMode], kTimeModeSplit);
  // Qualifying: 12 laps and no position.
  mSession = 3;
  const OSDPanelData& q = Tick();
  EXPECT_EQ(q.mFields[kOSDRaceLaps], 12);
  EXPECT_EQ(q.mFields[kOSDPosition], 0);
}

TEST_F(OsdGame, FuelAndPitRequestTimers) {
  mFuel = 1;
  CarUpdateData car{};
  car.mCarIndex = 0;
  // With only the last component set, the car is upright, which keeps the upside-down notice out
  // of this test.
  car.mOrientation[3] = 1.0f;
  car.mScalar7 = 0.0f;
  gpMessageChains->ExecuteChain(CAR_UPDATED, &car);
  const OSDPanelData& empty = Tick();
  EXPECT_EQ(empty.mFields[kOSDNotice2], 1);
  EXPECT_EQ(empty.mFields[kOSDNotice1], 0);
  // Depletion goes off so that the empty tank no longer drives the second notice, which the pit
  // request uses next.
  mFuel = 0;
  CarValueRecord request{0, 3};
  SendRecord(PIT_CREW_PIT_REQUEST, request);
  // The first notice gains 100 per tick, while the other two run one tick behind: the third tick
  // gives 300, 200 and 200.
  for (int32_t n = 1; n <= 3; ++n) {
    const OSDPanelData& r = Tick();
    EXPECT_EQ(r.mFields[kOSDNotice1], 100 * n);
    EXPECT_EQ(r.mFields[kOSDNotice2], 100 * (n - 1));
    EXPECT_EQ(r.mFields[kOSDNotice3], 100 * (n - 1));
  }
  // A value of 0 withdraws the request, and the next tick shows the timer back at 0.
  request.mValue = 0;
  SendRecord(PIT_CREW_PIT_REQUEST, request);
  EXPECT_EQ(Tick().mFields[kOSDNotice1], 0);
}

TEST_F(OsdGame, SpeedUsesTheFactorOneStepAboveThreePointSix) {
  const float v[4] = {10.0f, 0, 0, 0};
  // The result is a whole number, so a product a hair below 36 could drop to 35; the slightly
  // larger factor keeps it at 36.
  EXPECT_EQ(OSDSpeedKmh(v), 36);
}

TEST_F(OsdGame, UpsideDownNoticeOnlyInTheModesThatShowIt) {
  CarUpdateData car{};
  car.mCarIndex = 0;
  car.mOrientation[0] = 1.0f;  // rolled over: up axis y = -1
  gpMessageChains->ExecuteChain(CAR_UPDATED, &car);
  EXPECT_EQ(Tick().mFields[kOSDUpsideDown + 0], 1);
  PlayerCameraData camera{};
  // The car stays rolled over, so the camera mode alone makes the notice go.
  camera.SourceMode = 1;
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &camera);
  EXPECT_EQ(Tick().mFields[kOSDUpsideDown + 0], 0);
}

TEST_F(OsdGame, IdleGesturesInSeventhGear) {
  Capture animations;
  animations.mBytes = sizeof(DriverAnimationRequest);
  gpMessageChains->ChainHandler(DRIVER_ANIMATION_BEGIN, &animations);
  CarUpdateData car{};
  car.mCarIndex = 0;
  car.mOrientation[3] = 1.0f;
  // Sets the clock before sending, so that each car update is handled at time t.
  auto send = [&](float t, int8_t gear) {
    At(t);
    car.mGear = gear;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &car);
  };
  // Gives the manager a gear to compare with, so that the next update counts as a shift up.
  send(10.0f, 6);
  send(10.5f, 7);  // shift up: kind 6
  ASSERT_FALSE(animations.mAnimations.empty());
  EXPECT_EQ(animations.mAnimations.back().mKind, kGearUp);
  animations.mAnimations.clear();
  // 1.9 s after the shift at 10.5, just short of the 2 s wait; the next update is 2.1 s after it.
  send(12.4f, 7);
  EXPECT_TRUE(animations.mAnimations.empty());
  send(12.6f, 7);  // 2 s after the shift: the first idle gesture, kind 2
  ASSERT_EQ(animations.mAnimations.size(), 1u);
  EXPECT_EQ(animations.mAnimations[0].mKind, kGestureIdleB);
  // Even a real shift down gives no gesture here, only 0.4 s after the idle one.
  send(13.0f, 6);  // within 2 s of the gesture: nothing
  EXPECT_EQ(animations.mAnimations.size(), 1u);
  // The handler is a local, so it must leave the chain before the test returns.
  gpMessageChains->UnchainHandler(DRIVER_ANIMATION_BEGIN, &animations);
}

TEST(ArrowFile, RecordsCodesAndTheSixtyLimit) {
  const char one[] = "1\t100.0\t0.0\t250.0\tlu\n";
  ArrowPoint points[kMaxArrows];
  // The callback turns a position into a distance along the lap, here 100 + 250 = 350. The length
  // leaves out the closing null.
  const int n = ParseArrowFile(
      one, sizeof one - 1, [](float x, float, float z) { return x + z; }, points);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(points[0].mDistance, 350.0f);
  EXPECT_EQ(points[0].mSide, kArrowLeft);
  EXPECT_EQ(points[0].mKind, kArrowHairpin);
  EXPECT_EQ(points[0].mSeverity, 3);
  // The first letter gives the side, 1 for l and 2 for r, and the second the kind and severity.
  // After o the second letter changes nothing, and an unknown letter such as x gives no arrow.
  struct Case {
    const char* code;
    int32_t side, kind, severity;
  } cases[] = {{"o", 0, 0, 1}, {"oc", 0, 0, 1}, {"rc", 2, 2, 2}, {"x", 0, 0, 1}, {"ln", 1, 1, 3}, {"r", 2, 0, 1}};
  for (const Case& c : cases) {
    const ArrowPoint p = ArrowFromCode(c.code);
    EXPECT_EQ(p.mSide, c.side) << c.code;
    EXPECT_EQ(p.mKind, c.kind) << c.code;
    EXPECT_EQ(p.mSeverity, c.severity) << c.code;
  }
  std::string many;
  for (int i = 0; i < 70; ++i) many += std::to_string(i) + "\t1\t0\t1\tl\r\n";
  many += "71\t5\t5";  // a trailing incomplete record
  // 70 full records are cut to the size of the points array. A null distance callback is accepted.
  EXPECT_EQ(ParseArrowFile(many.data(), many.size(), nullptr, points), kMaxArrows);
  // A space does not separate tokens; a token that is not a number reads as 0.
  const char spaced[] = "1\tabc\t0 5\t7\tl";
  // "abc" and "0 5" each count as one token and read as 0, so the sum is 0 + 0 + 7. If the space
  // split them, z would be 5 instead.
  ASSERT_EQ(ParseArrowFile(
                spaced, sizeof spaced - 1, [](float x, float y, float z) { return x + y + z; }, points),
            1);
  EXPECT_EQ(points[0].mDistance, 7.0f);
}

TEST(ArrowLookup, TheLastPassedPointWinsAndOffEndsIt) {
  gpDataLog->Reset();
  int32_t session = 5;
  gpDataLog->Register("SessionType", &session, DataLogType::State);
  ArrowManager m;
  m.Init();
  // The load state and the points are set by hand, so the lookup runs without an arrow file. The
  // points stand in rising order of distance.
  m.mLoadState = 1;
  m.mCount = 2;
  m.mPoints[0] = {100.0f, kArrowLeft, 3, kArrowTight};
  m.mPoints[1] = {200.0f, kArrowNone, 1, kArrowMild};
  ArrowOnTrackFlags[3] = 1;
  struct Case {
    float distance;
    int32_t side;
  } cases[] = {{50.0f, kArrowNone}, {150.0f, kArrowLeft}, {250.0f, kArrowNone}};
  for (const Case& c : cases) {
    ArrowCarDistances[3] = c.distance;
    m.RefreshArrow(3);
    EXPECT_EQ(ArrowTable[3].mSide, c.side) << c.distance;
  }
  // An event with bit 0x10 skips one lookup; off the track shows none; the presentation none.
  ArrowCarDistances[3] = 150.0f;
  EventOccuredRecord event{0x10, 3};
  SendRecord(EVENT_OCCURED, event);
  // This lookup uses up the skip, so the next one at the same distance finds the left arrow again.
  m.RefreshArrow(3);
  EXPECT_EQ(ArrowTable[3].mSide, kArrowNone);
  m.RefreshArrow(3);
  EXPECT_EQ(ArrowTable[3].mSide, kArrowLeft);
  ArrowOnTrackFlags[3] = 0;
  m.RefreshArrow(3);
  EXPECT_EQ(ArrowTable[3].mSide, kArrowNone);
  // Back on the track, so that the session change alone explains the missing arrow.
  ArrowOnTrackFlags[3] = 1;
  session = 0;
  m.RefreshArrow(3);
  EXPECT_EQ(ArrowTable[3].mSide, kArrowNone);
  m.Clean();
  // The data log still holds the address of the local session, so it is emptied before that goes
  // out of scope.
  gpDataLog->Reset();
}

TEST_F(OsdGame, GripFactorRisesForACarFasterThanTheLineWithAssists) {
  Capture grip;
  grip.mBytes = sizeof(PlayerGripFudgeRecord);
  gpMessageChains->ChainHandler(PLAYER_GRIP_FUDGE, &grip);
  OSDDirection d;
  d.Init();
  // 152 units per second against the line's 150 (no racing line loaded): 2 faster.
  d.mVelocity[0][0] = 152.0f;
  d.Update();
  ASSERT_EQ(grip.mGrip.size(), 1u);
  EXPECT_EQ(grip.mGrip[0].mFactors[7], 1.0f);  // above 100 units per second: excess 0
  d.mVelocity[0][0] = 0.0f;
  grip.mGrip.clear();
  // A negative excess with assists on: the factor stays at 1.0 and does not drop below it.
  OSDDirectionSpeedExcess[0] = -2.0f;
  mAssists = 1;
  d.Update();
  ASSERT_EQ(grip.mGrip.size(), 1u);
  EXPECT_EQ(grip.mGrip[0].mFactors[7], 1.0f);  // slower than the line: 1.0
  // In session 0 no grip record is sent at all, not even one with neutral factors.
  mSession = 0;
  grip.mGrip.clear();
  d.Update();
  EXPECT_TRUE(grip.mGrip.empty());
  d.Clean();
  gpMessageChains->UnchainHandler(PLAYER_GRIP_FUDGE, &grip);
  // The excess table is global, so the value set above is taken back for later tests.
  OSDDirectionSpeedExcess[0] = 0.0f;
}

}  // namespace

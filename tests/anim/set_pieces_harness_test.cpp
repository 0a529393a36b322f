// The animation manager with the sample modules and placement files on a host folder, driven by
// the messages the race sends: a pit crew serving a stopping car, the official waving the
// chequered flag, marshals waving the flags over their posts. What leaves the module is captured
// from the real message chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_queries.h"
#include "anim/animation_manager.h"
#include "bridge/bridge_records.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/file_io.h"
#include "core/flag_messages.h"
#include "core/messages.h"
#include "core/race_event_messages.h"
#include "tests/support/file_test_support.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/anim/anim_module_writer.h"
#include "tools/mkdisc/anim/anim_placements.h"

namespace {

// Ticks per second, as the manager is told through mGameRate. Seconds times kRate gives ticks, so
// 10 s are 240 of them.
constexpr f32 kRate = 24.0f;

// The query hooks are lambdas without captures, so what they return has to live at file scope.
// SetUp puts the clock back to zero because it would otherwise carry over from test to test.
f32 gClock = 0.0f;
bool gPitsOnLeft = false;

// The first two words of a camera message, enough for the capture to count the records that were
// sent.
struct CarWords {
  s32 mCar;
  s32 mWord;
};

// The line-up records as the session sends them: 108 bytes, driver number first, the team code at
// 8, the seat at 60, the garage at 96; "END" closes the list.
std::vector<u8> Lineup(s32 cars) {
  // One record more than there are cars, all zero, so every field not written below reads as 0.
  std::vector<u8> out(static_cast<size_t>(cars + 1) * 108, 0);
  // The last turn, n equal to cars, writes the closing record with driver -1 and the code "END".
  for (s32 n = 0; n <= cars; ++n) {
    u8* r = out.data() + static_cast<size_t>(n) * 108;
    // Two cars share a garage: cars 4 and 5 both get garage 2, with seats 0 and 1. The pit crew
    // test relies on this when it expects car / 2.
    const s32 driver = n < cars ? n : -1, seat = n % 2, garage = n / 2;
    std::memcpy(r, &driver, 4);
    // Four bytes in either case: "END" brings its terminating zero along, while "TST1" fills all
    // four and is ended by the zero already in the record.
    std::memcpy(r + 8, n < cars ? "TST1" : "END", 4);
    std::memcpy(r + 60, &seat, 4);
    std::memcpy(r + 96, &garage, 4);
  }
  return out;
}

// The manager between its Init and its Clean, so a failed assertion still cleans it up.
struct Running {
  // Init runs as soon as the object is declared, so a test that changes the session values or adds
  // a query hook has to do so first.
  Running() { m.Init(); }
  ~Running() { m.Clean(); }
  AnimationManager m;
};

// Each test gets its own folder of sample files, a data log pointing at the fixture's members and
// a simple world made of query hooks. The tests then work by sending messages, calling Tick and
// reading what was captured.
class SetPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so that TearDown can give later tests the prefix they would have had.
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    mFolder = std::make_unique<testsupport::HostFolder>();
    // The modules and placement files are written before any manager exists, so they are already
    // there when a test's Running calls Init.
    for (auto& [path, content] : mkdisc::SampleAnimModules()) mFolder->Write(path, mkdisc::WriteAnimModule(content));
    mFolder->Write(kCheqFlagPlacementPath, mkdisc::WritePlacementFile(mkdisc::SampleCheqFlagPlacements(false)));
    mFolder->Write(kMarshalPlacementPath, mkdisc::WritePlacementFile(mkdisc::SampleMarshalPlacements(false)));
    mFolder->Write(kPitBoardPlacementPath, mkdisc::WritePitBoards(mkdisc::SamplePitBoards(false)));
    // Names registered by an earlier test would still point into that test's fixture, so the log
    // is emptied before the new ones go in.
    gpDataLog->Reset();
    // The log is given the member's address, not its value, so a test can assign mSessionType or
    // mPlayerCount afterwards and the next manager sees it.
    gpDataLog->Register("SessionType", &mSessionType, DataLogType::Int32);
    gpDataLog->Register("PlayerCount", &mPlayerCount, DataLogType::UInt8);
    gpDataLog->Register("GameType", &mGameType, DataLogType::UInt8);
    gpDataLog->Register("RaceLength", &mRaceLength, DataLogType::UInt8);
    gpDataLog->Register("PlayerDriverNums", &mPlayerDriver, DataLogType::Int32);
    gClock = 0.0f;
    // All hooks are cleared first, so a test runs only with those set here and those it adds
    // itself.
    gAnimQueries = AnimQueries{};
    gAnimQueries.mGameRate = [] { return kRate; };
    gAnimQueries.mGameTime = [] { return gClock; };
    gAnimQueries.mPitsOnLeft = [] { return gPitsOnLeft; };
    // Race time and game time are the same clock here, so setting gClock moves both.
    gAnimQueries.mRaceTime = [](f32* t) {
      *t = gClock;
      return true;
    };
    // The garages stand in a row at x = 30, 10 m apart along z: garage 3 is at z = 30. An index
    // outside the teams is refused and leaves the output untouched.
    gAnimQueries.mGarageSlot = [](s32 k, AnimSlotPlacement* out) {
      if (k < 0 || k >= kTeamCount) return false;
      *out = AnimSlotPlacement{{30.0f, 0.0f, 10.0f * static_cast<f32>(k), 1.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}};
      return true;
    };
    // The track: a straight line along +z whose distance is z and whose left is -x.
    gAnimQueries.mProjectToCentreLine = [](s32, const f32 p[4], f32* distance, f32* lateral) {
      *distance = p[2];
      *lateral = p[0];
      return true;
    };
  }
  // The log and the hooks are emptied while the fixture still exists, since the log holds
  // addresses of its members. The folder goes before the prefix is put back.
  void TearDown() override {
    gAnimQueries = AnimQueries{};
    gpDataLog->Reset();
    mFolder.reset();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  // The clock moves before the update, so the first tick of a test already sees 1/24 s. This goes
  // straight to Update; messages sent between two ticks are acted on by the next one.
  void Tick(AnimationManager& m, s32 ticks = 1) {
    for (s32 i = 0; i < ticks; ++i) {
      gClock += 1.0f / kRate;
      m.Update();
    }
  }
  // Sends four words whatever the message needs, with the unused ones zero. Messages with a larger
  // or mixed record go through SendRecord instead.
  static void Send(int id, s32 a, s32 b = 0, s32 c = 0, s32 d = 0) {
    s32 r[4] = {a, b, c, d};
    gpMessageChains->ExecuteChain(id, r);
  }
  static void StoppedInPitBox(s32 car) {
    CarStoppedInPitRecord r{car, kCarStoppedInPitBox};
    SendRecord(CAR_STOPPED_IN_PIT, r);
  }

  std::string mPrefix;
  std::unique_ptr<testsupport::HostFolder> mFolder;
  // 5 is a race here; the tests use 3 for qualifying and 7 for the attract demo.
  s32 mSessionType = 5;
  u8 mPlayerCount = 1;
  u8 mGameType = 0;
  u8 mRaceLength = 5;
  s32 mPlayerDriver = 0;
};

// The module slot travels in the second pass-through short. Requests keep the order they were sent
// in, which the callers use to tell a man from his flag. Inactive requests are dropped unless
// activeOnly is false.
std::vector<BridgeAnimationRequest> InSlot(const std::vector<BridgeAnimationRequest>& all, AnimModuleSlot slot,
                                           bool activeOnly = true) {
  std::vector<BridgeAnimationRequest> out;
  for (const BridgeAnimationRequest& r : all)
    if (r.mPassShorts[1] == static_cast<s16>(slot) && (!activeOnly || r.mActive)) out.push_back(r);
  return out;
}

// A request without a clip gives an empty string, which differs from every clip name the tests
// look for.
std::string ClipName(const BridgeAnimationRequest& r) {
  return r.mpAnimation ? std::string(static_cast<const AnimClip*>(r.mpAnimation)->mName) : std::string();
}

TEST_F(SetPieces, APitCrewServesAStoppingCarAndReleasesIt) {
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  testsupport::Capture<AnimModuleLoadedRecord> loaded(ANIMATION_MODULE_LOADED);
  testsupport::Capture<CarNumberRecord> leave(DRIVER_TO_LEAVE_PITS);
  testsupport::Capture<AnimPitSoundRecord> sounds(PIT_SOUND);
  testsupport::Capture<CarWords> cameras(PIT_CAMERA_SWITCH);
  std::vector<u8> lineup = Lineup(kCarCount);
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, lineup.data());
  Tick(manager, 2);
  ASSERT_FALSE(loaded.mRecords.empty());
  // Slot 0 is the pit crew's, and the record must bring a module pointer, not just the slot
  // number.
  EXPECT_TRUE(std::any_of(loaded.mRecords.begin(), loaded.mRecords.end(),
                          [](const AnimModuleLoadedRecord& r) { return r.mSlot == 0 && r.mpModule; }));
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModePitCrews);
  // Every car's crew waits; the player's crew pool (10 instances, 100 track players) serves the
  // first cars of the line-up, the others stay without a crew.
  s32 car = -1;
  for (s32 n = 0; n < kCarCount; ++n) {
    EXPECT_EQ(manager.mPitStop.mCars[n].mState, PitCarState::kWaiting) << n;
    // Takes the first car that is not the player's and was given a crew instance; a negative
    // mInstance means it has none.
    if (car < 0 && n != mPlayerDriver && manager.mPitStop.mCars[n].mInstance >= 0) car = n;
  }
  // An assertion rather than an expectation, because car indexes mCars from here on and must not
  // still be -1.
  ASSERT_GE(car, 0);
  const s32 garage = manager.mPitStop.mCars[car].mGarage;
  EXPECT_EQ(garage, car / 2);
  // The crew stands at its garage (10 m apart along z), in slot 0, as its car.
  requests.mRecords.clear();
  Tick(manager);
  const auto crew = InSlot(requests.mRecords, AnimModuleSlot::kPitCrew);
  ASSERT_FALSE(crew.empty());
  bool sawCrew = false;
  for (const BridgeAnimationRequest& r : crew) {
    EXPECT_EQ(r.mPassWord, 1) << "pit crews are never drawn below detail level 1";
    EXPECT_LT(r.mActor, 256);
    // The crews of all cars share the slot, and the third extra word says whose crew a request
    // belongs to. The first extra word is the part kind, used the same way further down.
    if (r.mMore[2] != car) continue;
    sawCrew = true;
    // The fourth matrix row holds the position. The 4 m margin leaves room for people standing
    // around the garage, yet it is less than half the 10 m spacing, so a neighbouring garage
    // cannot pass.
    EXPECT_NEAR(r.mPlacement[3][2], 10.0f * static_cast<f32>(garage), 4.0f);
    EXPECT_NE(r.mMore[0], static_cast<s32>(PitPartKind::kCar)) << "the car part is only sent while the car stands";
  }
  EXPECT_TRUE(sawCrew);
  // The car stops: the script works the stop and releases the car.
  gClock = 100.0f;
  StoppedInPitBox(car);
  requests.mRecords.clear();
  Tick(manager);
  EXPECT_EQ(manager.mPitStop.mCars[car].mState, PitCarState::kStopped);
  bool carShown = false;
  for (const BridgeAnimationRequest& r : InSlot(requests.mRecords, AnimModuleSlot::kPitCrew))
    carShown |= r.mMore[2] == car && r.mMore[0] == static_cast<s32>(PitPartKind::kCar);
  EXPECT_TRUE(carShown) << "the car is part of the crew's animation while it stands";
  // Runs until the crew sends its message, for at most 60 s of game time (1440 ticks), so a script
  // that never ends fails the check below instead of looping for ever.
  for (s32 i = 0; i < 60 * static_cast<s32>(kRate) && leave.mRecords.empty(); ++i) Tick(manager);
  ASSERT_EQ(leave.mRecords.size(), 1u) << "the crew tells the driver to leave";
  EXPECT_EQ(leave.mRecords[0].mCar, car);
  // Read in the same tick as the message: the state must already be released when the driver is
  // told to go.
  EXPECT_EQ(manager.mPitStop.mCars[car].mState, PitCarState::kReleased);
  EXPECT_FALSE(sounds.mRecords.empty()) << "the wheel guns and the jack sound";
  EXPECT_TRUE(cameras.mRecords.empty()) << "camera bits of a car that is not the player's send nothing";
  // The car leaves the pit lane: its crew goes, every track with a stop sound.
  sounds.mRecords.clear();
  Send(PLAYER_CAR_LEFT_PITLANE, car);
  Tick(manager);
  // The instance has to be given back at this point; -1 and kNone are what a car without a crew
  // looks like.
  EXPECT_EQ(manager.mPitStop.mCars[car].mInstance, -1);
  EXPECT_EQ(manager.mPitStop.mCars[car].mState, PitCarState::kNone);
  EXPECT_TRUE(std::any_of(sounds.mRecords.begin(), sounds.mRecords.end(),
                          [](const AnimPitSoundRecord& s) { return s.mEvent == kPitSoundStopped; }));
}

// CAR_ABOUT_TO_REACH_PIT as the computer drivers send it.
void SendArrival(s32 car, f32 seconds) {
  CarAboutToReachPitRecord r{car, seconds};
  SendRecord(CAR_ABOUT_TO_REACH_PIT, r);
}

// The same crew serves two stops in a row without the pit-lane exit message that ended the
// previous test's stop. The second round only works if a released crew goes back to waiting when
// the next arrival is announced.
TEST_F(SetPieces, AComputerCarsCrewWorksEachOfItsStops) {
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  testsupport::Capture<CarNumberRecord> leave(DRIVER_TO_LEAVE_PITS);
  std::vector<u8> lineup = Lineup(kCarCount);
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, lineup.data());
  Tick(manager, 2);
  s32 car = -1;
  for (s32 n = 0; n < kCarCount && car < 0; ++n)
    if (n != mPlayerDriver && manager.mPitStop.mCars[n].mInstance >= 0) car = n;
  ASSERT_GE(car, 0);
  // Looks through everything captured since the last clear, so the records have to be cleared just
  // before the ticks that are to be judged.
  const auto carShown = [&] {
    for (const BridgeAnimationRequest& r : InSlot(requests.mRecords, AnimModuleSlot::kPitCrew))
      if (r.mMore[2] == car && r.mMore[0] == static_cast<s32>(PitPartKind::kCar)) return true;
    return false;
  };
  for (s32 stop = 0; stop < 2; ++stop) {
    SCOPED_TRACE(testing::Message() << "stop " << stop);
    // The arrival in 2.5 s: the waiting crew's script is held that far before the car's arrival
    // (from the tick after a released crew has been given its fresh script).
    SendArrival(car, 2.5f);
    Tick(manager, 2);
    EXPECT_EQ(manager.mPitStop.mCars[car].mState, PitCarState::kWaiting);
    const AnimScriptInstance* waiting = manager.mPitStop.mPlayer.GetInstance(manager.mPitStop.mCars[car].mInstance);
    ASSERT_NE(waiting, nullptr);
    // The first of the two ticks sets the script to -2.5 s and the second moves it on by 1/24 s,
    // to about -2.458 s. Script time zero is the moment the car arrives.
    EXPECT_NEAR(waiting->mTime, -2.5f + 1.0f / kRate, 1e-4f) << "seconds, not milliseconds";
    // 2.5 s at 24 ticks a second: 60 ticks use up the announced time before the car is reported as
    // stopped.
    Tick(manager, static_cast<s32>(2.5f * kRate));
    StoppedInPitBox(car);
    requests.mRecords.clear();
    Tick(manager);
    EXPECT_EQ(manager.mPitStop.mCars[car].mState, PitCarState::kStopped);
    EXPECT_TRUE(carShown()) << "the crew works the standing car";
    // The capture keeps the messages of both rounds. Without this clear the second round would
    // find the first one's message and end its wait at once.
    leave.mRecords.clear();
    for (s32 i = 0; i < 60 * static_cast<s32>(kRate) && leave.mRecords.empty(); ++i) Tick(manager);
    ASSERT_EQ(leave.mRecords.size(), 1u) << "the crew lets the car down and tells it to go";
    EXPECT_EQ(leave.mRecords[0].mCar, car);
    EXPECT_EQ(manager.mPitStop.mCars[car].mState, PitCarState::kReleased);
    // No pit-lane exit comes for a computer car: the released crew waits for the next arrival.
    requests.mRecords.clear();
    // A full second of ticks, so a car part that turned up late would be caught as well.
    Tick(manager, 24);
    EXPECT_FALSE(carShown()) << "the car is no part of a released crew";
  }
}

// No line-up is sent, so no crew is ever handed out. The player's car must get its release in the
// very next tick, as there is no script whose end could give it.
TEST_F(SetPieces, ThePlayersCarWithoutACrewIsReleasedAtOnce) {
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<CarNumberRecord> leave(DRIVER_TO_LEAVE_PITS);
  StoppedInPitBox(0);
  Tick(manager);
  ASSERT_EQ(leave.mRecords.size(), 1u);
  EXPECT_EQ(leave.mRecords[0].mCar, 0);
  EXPECT_EQ(manager.mPitStop.mCars[0].mState, PitCarState::kReleased);
}

TEST_F(SetPieces, BothStopGoFlagsGiveTheStopGoScript) {
  Running running;
  AnimationManager& manager = running.m;
  std::vector<u8> lineup = Lineup(kCarCount);
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, lineup.data());
  Tick(manager, 2);
  Send(ADMINISTER_STOP_GO_PENALTY, 7);
  Send(ADMINISTERED_STOP_GO_PENALTY, 7);
  EXPECT_TRUE(manager.mPitStop.IsStopGoGiven(7));
  // The script update is what makes the manager choose a script for car 7; the two penalty
  // messages before it only set the flags that the choice depends on.
  PitScriptUpdateRecord script{7, 0, 1, 1};
  SendRecord(PIT_SCRIPT_UPDATE, script);
  Tick(manager);
  EXPECT_EQ(manager.mPitStop.mCars[7].mKind, static_cast<s32>(AnimPitScriptKind::kStopGo));
  // Both flags are used up by the choice, so the car's next script update does not find the same
  // penalty again.
  EXPECT_FALSE(manager.mPitStop.IsStopGoGiven(7));
  EXPECT_FALSE(manager.mPitStop.IsStopGoServed(7));
  EXPECT_GE(manager.mPitStop.mCars[7].mInstance, 0) << "the stop-go script plays";
}

TEST_F(SetPieces, TheOfficialWavesTheChequeredFlagAtTheFinish) {
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  // Type 1 makes cars 0 and 1 player cars, the ones the flag rule looks at first.
  Send(GAME_STATE_CAR_TYPE, 0, 1);
  Send(GAME_STATE_CAR_TYPE, 1, 1);
  CarTrackDistancesRecord d{};
  d.mTrackLength = 1000.0f;
  // Lap 5 of 5 at 700 m of 1000 is past half of the last lap. Car 1 at 500 m is well clear of the
  // first 100 m, where it would keep the flag in.
  d.mLaps[0] = 5;
  d.mTrackDistance[0] = 700.0f;
  d.mLaps[1] = 4;
  d.mTrackDistance[1] = 500.0f;
  SendRecord(CAR_TRACK_DISTANCES, d);
  Tick(manager);
  EXPECT_EQ(manager.mCheqFlag.mFlagOut, 1);
  const auto standing = InSlot(requests.mRecords, AnimModuleSlot::kCheqFlag);
  ASSERT_EQ(standing.size(), 2u) << "the man and his flag";
  // The flag rule alone does not start the wave. The man stays in his standing clip until the
  // chequered flag appears in the coverage sent below.
  EXPECT_EQ(ClipName(standing[0]), "Qznostfaa") << "no chequered flag shown yet: he stands";
  EXPECT_EQ(standing[0].mPassShorts[2], 1) << "the man is actor 1";
  FlagCoverageRecord coverage{};
  coverage.mCount = 1;
  coverage.mZones[0].mKind = kFlagKindChequered;
  SendRecord(FLAG_COVERAGE_UPDATED, coverage);
  // Only changes of clip are kept, so 240 ticks shrink to the order in which the man's clips
  // followed each other.
  std::vector<std::string> manClips;
  for (s32 i = 0; i < 10 * static_cast<s32>(kRate); ++i) {
    requests.mRecords.clear();
    Tick(manager);
    for (const BridgeAnimationRequest& r : InSlot(requests.mRecords, AnimModuleSlot::kCheqFlag)) {
      EXPECT_EQ(r.mPassWord, 1) << "the waver's minimum detail level";
      if (r.mPassShorts[2] == 1 && (manClips.empty() || manClips.back() != ClipName(r)))
        manClips.push_back(ClipName(r));
    }
  }
  // Raise, ready, then waving in a loop.
  ASSERT_GE(manClips.size(), 4u);
  EXPECT_EQ(manClips[0], "Qznostraaa");
  EXPECT_EQ(manClips[1], "Qznordyaaa");
  // The wave is looked for anywhere in the list, while the raise and the ready clip have fixed
  // places at its start.
  EXPECT_NE(std::find(manClips.begin(), manClips.end(), "Qznowavaaa"), manClips.end());
}

bool gFinished = false;

TEST_F(SetPieces, InARaceOfComputerCarsTheLeadersFinishIsTheChequeredFlag) {
  // The flag is global and keeps its value after the test, so it is cleared before the manager can
  // ask for it.
  gFinished = false;
  gAnimQueries.mRaceFinished = [] { return gFinished; };
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  // Type -1 for every car leaves no player in the race, which is the case where the leader counts
  // instead.
  for (s32 n = 0; n < kCarCount; ++n) Send(GAME_STATE_CAR_TYPE, n, -1);
  CarTrackDistancesRecord d{};
  d.mTrackLength = 1000.0f;
  for (s32 n = 0; n < kCarCount; ++n) {
    d.mLaps[n] = 4;
    // Cars 0 and 1 fall at 0 and 50 m, inside the first tenth of the lap. Were they counted like
    // player cars they would keep the flag in, so the test shows that only the leader matters.
    d.mTrackDistance[n] = 50.0f * static_cast<f32>(n);  // cars all round the lap
  }
  d.mLaps[3] = 5;
  d.mTrackDistance[3] = 700.0f;  // the leader, past half his last lap
  SendRecord(CAR_TRACK_DISTANCES, d);
  Tick(manager);
  EXPECT_EQ(manager.mCheqFlag.mFlagOut, 1) << "the leader stands in for the player";
  // Two seconds with the flag already out: being out must not start the man by itself, only the
  // finish does.
  Tick(manager, 48);
  EXPECT_EQ(manager.mCheqFlag.GetPlacement()->mState, 0) << "no finish yet: he stands";
  gFinished = true;
  Tick(manager);
  EXPECT_EQ(manager.mCheqFlag.GetPlacement()->mState, 1) << "the leader's finish: he raises the flag";
}

TEST_F(SetPieces, MarshalsWaveTheFlagsOverTheirPostsOnlyWhileNoCrewRuns) {
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  Tick(manager);
  // The post's distance is read from the loaded records below, so they have to be there first.
  ASSERT_GT(manager.mMarshals.mRecordCount, 0u) << "the posts are taken on the first tick";
  const s32 post = manager.mMarshals.mpRecords[0].mDistance;
  FlagCoverageRecord coverage{};
  coverage.mCount = 1;
  // A yellow zone from 50 m before the post to 50 m after it, built around the post's own distance
  // so that it covers it whatever the sample file says.
  coverage.mZones[0] = {1, 0, post - 50, post + 50, 0, 0};
  SendRecord(FLAG_COVERAGE_UPDATED, coverage);
  std::vector<std::string> clips;
  for (s32 i = 0; i < 8 * static_cast<s32>(kRate); ++i) {
    requests.mRecords.clear();
    Tick(manager);
    const auto sent = InSlot(requests.mRecords, AnimModuleSlot::kMarshals);
    // Requests come in pairs, the marshal and then his flag, so entries 0 and 1 belong to the
    // first post.
    ASSERT_EQ(sent.size(), 2u * manager.mMarshals.mRecordCount) << "a marshal and his flag per post";
    const BridgeAnimationRequest& flag = sent[1];
    if (clips.empty() || clips.back() != ClipName(sent[0])) clips.push_back(ClipName(sent[0]));
    // The kind reaches the flag through the marshal's state steps, so the first three ticks are
    // left out of the check.
    if (i > 2) EXPECT_EQ(flag.mPassShorts[3], 1) << "the flag shows the yellow's kind";
  }
  // The first post stands left of the line: its clips are the mirrored ones.
  EXPECT_EQ(manager.mMarshals.mpRecords[0].mMirrored, 1);
  ASSERT_GE(clips.size(), 3u);
  EXPECT_EQ(clips[0], "Qzestfgaaa_m") << "standing";
  EXPECT_EQ(clips[1], "Qzestryaaa_m") << "raising";
  EXPECT_NE(std::find(clips.begin(), clips.end(), "Qzemwavaaa_m"), clips.end()) << "he waves";
  // A race start with grid crews running sends no marshal.
  manager.SetAnimationMode(kAnimModeGridCrews);
  requests.mRecords.clear();
  Tick(manager);
  // Inactive requests are looked at too: in this mode the marshals' slot must stay completely
  // silent, not merely hidden.
  EXPECT_TRUE(InSlot(requests.mRecords, AnimModuleSlot::kMarshals, false).empty());
}

TEST_F(SetPieces, GridCrewsStandByTheFrontRowsAndThePlayerUntilTheStart) {
  // Has to be set before Running. Car 13 will stand at grid position 10, so a mix-up of car number
  // and position would show.
  mPlayerDriver = 13;
  // Even positions stand at x = -3 and odd ones at x = 3, each 8 m behind the one before: position
  // 2 is at z = -16.
  gAnimQueries.mGridSlot = [](s32 k, AnimSlotPlacement* out) {
    if (k < 0 || k >= kCarCount) return false;
    *out =
        AnimSlotPlacement{{(k % 2) ? 3.0f : -3.0f, 0.0f, -8.0f * static_cast<f32>(k), 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    return true;
  };
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  s8 grid[136] = {};
  // The index is the grid position and the value the car: position 0 holds car 3, and position 10
  // holds car (10 + 3) = 13.
  for (s32 k = 0; k < kCarCount; ++k) grid[k] = static_cast<s8>((k + 3) % kCarCount);  // car 13 starts 10th
  gpMessageChains->ExecuteChain(QUALIFY_GRID, grid);
  Tick(manager);
  EXPECT_EQ(manager.mPlayerGridPosition, 10);
  EXPECT_EQ(manager.mGridRunning, 1);
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModeGridCrews);
  std::vector<s32> crewed;
  for (s32 n = 0; n < kCarCount; ++n)
    if (manager.mCarInstance[n] >= 0) crewed.push_back(n);
  // The list runs by car number. Positions 0 to 3 hold cars 3 to 6, and 13 is there only because
  // it is the player's.
  EXPECT_EQ(crewed, (std::vector<s32>{3, 4, 5, 6, 13})) << "grid positions 0-3 and the player's";
  requests.mRecords.clear();
  Tick(manager, 24 * 4);
  const auto sent = InSlot(requests.mRecords, AnimModuleSlot::kGrid);
  ASSERT_FALSE(sent.empty());
  for (const BridgeAnimationRequest& r : sent)
    EXPECT_NE(std::find(crewed.begin(), crewed.end(), r.mMore[2]), crewed.end());
  // Lights out: the crews go and every id goes idle.
  RaceSessionRecord phase{kRacePhaseStarted};
  SendRecord(RACE_SESSION_UPDATE, phase);
  requests.mRecords.clear();
  // A single tick has to do it all: stop the grid, return to idle, give back every instance and
  // send nothing more for the slot.
  Tick(manager);
  EXPECT_EQ(manager.mGridRunning, 0);
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModeIdle);
  for (s32 n = 0; n < kCarCount; ++n) EXPECT_EQ(manager.mCarInstance[n], -1);
  EXPECT_TRUE(InSlot(requests.mRecords, AnimModuleSlot::kGrid).empty());
}

TEST_F(SetPieces, ARaceStartWithoutGridCrewsEndsTheLineUpModeAndTheMarshalsRun) {
  mSessionType = 7;  // the attract demo: no grid crews
  Running running;
  AnimationManager& manager = running.m;
  testsupport::Capture<BridgeAnimationRequest> requests(ANIMATION_UPDATE);
  std::vector<u8> lineup = Lineup(kCarCount);
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, lineup.data());
  Tick(manager, 2);
  ASSERT_EQ(manager.mGridEnabled, 0);
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModePitCrews);
  // Before the start (the grid intro, phase 3) the crews' mode holds and no marshal is sent.
  RaceSessionRecord phase{kRacePhaseStarted - 1};
  SendRecord(RACE_SESSION_UPDATE, phase);
  requests.mRecords.clear();
  // Several ticks with the phase one short of the start show that a session update as such does
  // not end the mode; only the started phase does.
  Tick(manager, 4);
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModePitCrews);
  EXPECT_TRUE(InSlot(requests.mRecords, AnimModuleSlot::kMarshals).empty());
  // Lights out: the line-up mode ends, the marshals are out and the crews stay at their garages.
  phase.mPhase = kRacePhaseStarted;
  SendRecord(RACE_SESSION_UPDATE, phase);
  // This tick changes the mode. The requests are cleared after it and judged on the next one, the
  // first that runs in idle mode from its beginning.
  Tick(manager);
  EXPECT_EQ(manager.AnimationModeNow(), kAnimModeIdle);
  requests.mRecords.clear();
  Tick(manager);
  EXPECT_FALSE(InSlot(requests.mRecords, AnimModuleSlot::kMarshals).empty());
  EXPECT_FALSE(InSlot(requests.mRecords, AnimModuleSlot::kPitCrew).empty());
}

// The switches are read right after Init. Each block closes its manager before the next session
// value is assigned, so two managers never exist at once.
TEST_F(SetPieces, QualifyingRunsNeitherGridCrewsNorThePitBoard) {
  mSessionType = 3;
  {
    Running qualifying;
    EXPECT_EQ(qualifying.m.mGridEnabled, 0);
    EXPECT_EQ(qualifying.m.mPitBoardEnabled, 0);
  }
  mSessionType = 5;
  {
    Running race;
    EXPECT_EQ(race.m.mGridEnabled, 1);
    EXPECT_EQ(race.m.mPitBoardEnabled, 1);
  }
  // Still a race (session type 5), so only the number of players differs from the block above.
  mPlayerCount = 2;
  Running twoPlayers;
  EXPECT_EQ(twoPlayers.m.mGridEnabled, 1) << "enabled, but the grid crews run only for one player";
  EXPECT_EQ(twoPlayers.m.mPitBoardEnabled, 0) << "two players: no pit board";
}

}  // namespace

// Fixtures of the race-rules tests: the settings the rules read and the gameplay-mode state are
// saved at set-up and put back at tear-down; the kernel clock runs as the game task so the
// tick count and the game time can be stepped; small senders build the records the rules hear.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/sessions/qualify.h"
#include "tests/game/game_test_support.h"

namespace rulestest {

// The keys a rules test may change, with the bytes each holds.
struct RuleKey {
  // The name SetUp, TearDown and SetBytes pass to gpDataLog->Get to find the value's bytes.
  const char* mName;
  // How many bytes are saved and put back; SetBytes also refuses a write longer than this.
  size_t mSize;
};
// A key that a test changes has to stand here, since TearDown restores nothing else. The order
// ties each entry to its saved bytes in mSaved.
inline const RuleKey kRuleKeys[] = {
    {"GameState", 4},  {"SessionType", 4}, {"RoundNumber", 4},       {"PlayerDriverNums", 16},
    {"Language", 1},   {"GameType", 1},    {"ChampionshipRound", 1}, {"PlayerCount", 1},
    {"Failures", 1},   {"Flags", 1},       {"Difficulty", 1},        {"RaceLength", 1},
    {"Penalties", 1},  {"IPS", 4},         {"ClassSpeed", 4},        {"GameBreakers", 1},
    {"SlipStream", 1}, {"DrivingModel", 4}};

class RulesFixture : public ::testing::Test {
 public:
  // Saves each piece of shared state before writing the test's own value over it, then leaves one
  // player, driver 0, with cars 0, 1, 2 and so on in race order.
  void SetUp() override {
    for (const RuleKey& key : kRuleKeys) {
      const auto* p = static_cast<const uint8_t*>(gpDataLog->Get(key.mName));
      // Checked before the copy, because the byte range below cannot be built from a null pointer.
      ASSERT_NE(p, nullptr) << key.mName;
      mSaved.emplace_back(p, p + key.mSize);
    }
    mMode = gGameplayModeState;
    SaveClock();
    std::memcpy(mDisqualified, DisqualifiedCars, sizeof mDisqualified);
    std::memset(DisqualifiedCars, 0, sizeof DisqualifiedCars);
    for (int car = 0; car < kCarCount; ++car) {
      mDriverSaved[car] = gAIWorld.mCars[car].mpDriver;
      mInPitLaneSaved[car] = gAIWorld.mDrivers[car].mLineIndex;
      mRaceOrderSaved[car] = gAIWorld.mRaceOrder[car];
      // Position n is held by car n, the same order a default Track sends.
      gAIWorld.mRaceOrder[car] = car;
      mTiming[car] = {};
      mTimingSaved[car] = gpCarTimingRecords[car];
      // The shared pointers now lead to the fixture's own records, which is how Laps reaches the
      // code under test. TearDown must put them back before the fixture is destroyed, or they
      // would dangle.
      gpCarTimingRecords[car] = &mTiming[car];
    }
    // The clock arrays are indexed by task number minus one, so the same entry is used here and in
    // Tick.
    gKernelClock.mCurrentTask = kKernelTaskGame;
    gKernelClock.mCounts[kKernelTaskGame - 1] = 100;
    gKernelClock.mTimes[kKernelTaskGame - 1] = 10.0f;
    // 24 counts a second, which matches the 1/24 second that Tick adds for each count.
    gKernelClock.mRates[kKernelTaskGame - 1] = 24.0f;
    Set<uint8_t>("PlayerCount", 1);
    int32_t drivers[4] = {0, -1, -1, -1};
    SetBytes("PlayerDriverNums", drivers, sizeof drivers);
    Set<int32_t>("GameState", 0);
  }
  void TearDown() override {
    // Counts along with the loop, so entry i of mSaved must belong to entry i of kRuleKeys.
    int i = 0;
    for (const RuleKey& key : kRuleKeys) std::memcpy(gpDataLog->Get(key.mName), mSaved[i++].data(), key.mSize);
    gGameplayModeState = mMode;
    RestoreClock();
    std::memcpy(DisqualifiedCars, mDisqualified, sizeof mDisqualified);
    for (int car = 0; car < kCarCount; ++car) {
      gpCarTimingRecords[car] = mTimingSaved[car];
      gAIWorld.mCars[car].mpDriver = mDriverSaved[car];
      gAIWorld.mDrivers[car].mLineIndex = mInPitLaneSaved[car];
      gAIWorld.mRaceOrder[car] = mRaceOrderSaved[car];
    }
  }

  // The type of the value decides how many bytes are written, so name it explicitly when the key
  // is a single byte: Set<uint8_t> writes one byte, while a plain literal would write four.
  template <typename T>
  static void Set(const char* key, T value) {
    SetBytes(key, &value, sizeof value);
  }
  // Returns void because the ASSERT macros need it. A failure leaves only this helper, so the
  // calling test runs on, marked as failed.
  static void SetBytes(const char* key, const void* bytes, size_t size) {
    void* p = gpDataLog->Get(key);
    ASSERT_NE(p, nullptr) << key;
    for (const RuleKey& k : kRuleKeys)
      if (std::strcmp(k.mName, key) == 0) ASSERT_LE(size, k.mSize) << key;
    std::memcpy(p, bytes, size);
  }
  // The gameplay mode with its human cars.
  static void Mode(int32_t mode, std::initializer_list<int32_t> humans) {
    gGameplayModeState.mMode = mode;
    gGameplayModeState.mHumanPlayers = static_cast<int32_t>(humans.size());
    int i = 0;
    // All entries are emptied first, so a shorter list leaves no car behind from an earlier call.
    for (int32_t& c : gGameplayModeState.mHumanCars) c = -1;
    for (int32_t car : humans) gGameplayModeState.mHumanCars[i++] = car;
    gGameplayModeState.mFlagRules = 1;
    gGameplayModeState.mChequeredFinish = 1;
    gGameplayModeState.mRaceFinished = 0;
  }
  // Steps count and time together: after set-up, Tick(24) takes the count from 100 to 124 and the
  // time from 10.0 to 11.0. It sends no message; Clock does that separately.
  static void Tick(int n = 1) {
    gKernelClock.mCounts[kKernelTaskGame - 1] += n;
    gKernelClock.mTimes[kKernelTaskGame - 1] += static_cast<float>(n) / 24.0f;
  }

  // Nothing ties the record's type to the id, so the caller must pass the layout that the
  // message's handlers read.
  static void Send(int id, void* record) { gpMessageChains->ExecuteChain(id, record); }
  template <typename... Words>
  static void SendWords(int id, Words... words) {
    // Each argument is converted to an integer, so 2.5f arrives as 2 and not as its float bits. At
    // least one word is needed, as the array cannot be empty.
    int32_t w[] = {static_cast<int32_t>(words)...};
    Send(id, w);
  }
  static void Clock(int32_t ms) {
    ClockSinceResetRecord r{ms};
    SendRecord(CLOCK_SINCE_REINIT, r);
  }
  static void Remaining(int32_t ms) {
    SessionTimeRemainingRecord r{ms};
    SendRecord(SESSION_TIME_REMAINING, r);
  }
  static void StoppedInPit(int32_t car, CarStoppedWhere where = kCarStoppedInPitBox) {
    CarStoppedInPitRecord r{car, where};
    SendRecord(CAR_STOPPED_IN_PIT, r);
  }
  static void CarType(int32_t car, int32_t type) {
    CarValueRecord r{car, type};
    SendRecord(GAME_STATE_CAR_TYPE, r);
  }
  // The two floats are the same for every split; a test can vary only the car, kind, direction and
  // additional word.
  static void Split(int32_t car, int32_t kind, int32_t direction = 0, int32_t additional = 0) {
    SplitCrossedRecord r{car, direction, 0.5f, 1.0f, kind, additional};
    SendRecord(SPLIT_CROSSED, r);
  }
  // Every car's lap distance, lap and running word; the track length.
  struct Track {
    float mDistance[kCarCount] = {};
    int32_t mLap[kCarCount] = {};
    int32_t mOrder[kCarCount] = {};
    float mLength = 5000.0f;
    Track() {
      for (int i = 0; i < kCarCount; ++i) mOrder[i] = i;
    }
  };
  // Every car is sent as running, so a test that needs a stopped car has to build its own record.
  static void Distances(const Track& t) {
    CarTrackDistancesRecord r{};
    for (int car = 0; car < kCarCount; ++car) {
      r.mTrackDistance[car] = t.mDistance[car];
      r.mLaps[car] = t.mLap[car];
      r.mRaceOrder[car] = t.mOrder[car];
      r.mRunning[car] = 1;
    }
    r.mTrackLength = t.mLength;
    Send(CAR_TRACK_DISTANCES, &r);
  }
  // A CAR_UPDATED record of the car moving at speed m/s along +z.
  static void CarAt(int32_t car, float speed, float x = 0.0f, float z = 0.0f) {
    static CarUpdateData r;
    // The record is static and keeps its contents between calls, so it is cleared before each use.
    r = CarUpdateData{};
    r.mCarIndex = car;
    r.mPosition[0] = x;
    r.mPosition[2] = z;
    r.mPosition[3] = 1.0f;
    r.mVelocity[2] = speed;
    Send(CAR_UPDATED, &r);
  }

  // The AI world's pit-lane state of the car: its driver on the pit line (line 1) or the racing line.
  static void InPitLane(int32_t car, bool in) {
    // The car is linked to the driver of its own index first, so that a lookup through the car
    // finds the line set below.
    gAIWorld.mCars[car].mpDriver = &gAIWorld.mDrivers[car];
    gAIWorld.mDrivers[car].mLineIndex = in ? 1 : 0;
  }
  // The session clock's lap count of the car.
  void Laps(int32_t car, int32_t laps) { mTiming[car].mLineCrossings = laps; }

  CarTimingRecord mTiming[kCarCount] = {};

 private:
  // One byte copy for each key, in the order of kRuleKeys.
  std::vector<std::vector<uint8_t>> mSaved;
  void SaveClock() {
    std::memcpy(mCounts, gKernelClock.mCounts, sizeof mCounts);
    std::memcpy(mTimes, gKernelClock.mTimes, sizeof mTimes);
    std::memcpy(mRates, gKernelClock.mRates, sizeof mRates);
    mTask = gKernelClock.mCurrentTask;
  }
  void RestoreClock() {
    std::memcpy(gKernelClock.mCounts, mCounts, sizeof mCounts);
    std::memcpy(gKernelClock.mTimes, mTimes, sizeof mTimes);
    std::memcpy(gKernelClock.mRates, mRates, sizeof mRates);
    gKernelClock.mCurrentTask = mTask;
  }
  GameplayModeState mMode{};
  int32_t mCounts[4] = {}, mTask = 0;
  float mTimes[4] = {}, mRates[4] = {};
  int32_t mDisqualified[kCarCount] = {};
  // Only the pointers are kept here, not the records they point to.
  CarTimingRecord* mTimingSaved[kCarCount] = {};
  cAI_Driver* mDriverSaved[kCarCount] = {};
  int32_t mInPitLaneSaved[kCarCount] = {}, mRaceOrderSaved[kCarCount] = {};
};

}  // namespace rulestest

// The road of one lap: a car driven at constant speed round a fixture circuit, its crossings found
// by the split module and timed by the session clock, gets the lap time that its speed makes and
// sectors that add up to it. Speeds are in metres per second of session-clock time (the clock
// counts 41 ms for each game tick).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/car_update_data.h"
#include "core/file_device.h"
#include "game/game_clock.h"
#include "game/rules/split_lines.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/splits_writer.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

constexpr float kPi = 3.14159265358979f;

// A circle of circumference L driven anticlockwise seen from above (+y), the start line at arc 0
// and the two splits at a third and two thirds of the lap, each line across the track with its
// normal against the direction of travel, as the tool writes them.
class CircleLap {
 public:
  explicit CircleLap(float length) : mLength(length), mRadius(length / (2.0f * kPi)) {}
  void Position(float arc, float* x, float* z) const {
    const float a = arc / mRadius;
    *x = mRadius * std::cos(a);
    *z = mRadius * std::sin(a);
  }
  SplitRecord Line(float arc, int32_t kind) const {
    const float a = arc / mRadius;
    const float cx = std::cos(a), cz = std::sin(a);
    SplitRecord l{};
    l.mAX = (mRadius - 8.0f) * cx;
    l.mAZ = (mRadius - 8.0f) * cz;
    l.mBX = (mRadius + 8.0f) * cx;
    l.mBZ = (mRadius + 8.0f) * cz;
    l.mNX = std::sin(a);  // minus the tangent (-sin a, cos a)
    l.mNZ = -std::cos(a);
    l.mKind = kind;
    return l;
  }
  std::vector<SplitRecord> Lines() const {
    return {Line(0.0f, 0), Line(mLength / 3.0f, 1), Line(2.0f * mLength / 3.0f, 2)};
  }

  float mLength, mRadius;
};

class LapTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    mSavedSession = Key<int32_t>("SessionType");
    mSavedPlayers = Key<uint8_t>("PlayerCount");
    Key<int32_t>("SessionType") = 5;
    Key<uint8_t>("PlayerCount") = 1;
    mSavedRecord = gpSessionClockRecord;
  }
  void TearDown() override {
    if (mSplits) mSplits->Clean();
    if (mClock) mClock->Clean();
    mSplits.reset();
    mClock.reset();
    gpSessionClockRecord = mSavedRecord;
    Key<int32_t>("SessionType") = mSavedSession;
    Key<uint8_t>("PlayerCount") = mSavedPlayers;
    SetFileDevicePrefix(mPrefix.c_str());
  }
  void Begin(const CircleLap& lap) {
    mHost.Write(mkdisc::kSplitsFile, mkdisc::WriteSplits(lap.Lines()));
    mSplits = std::make_unique<SplitManager>();
    mSplits->Init();
    mClock = std::make_unique<GameClock>();
    mClock->Init();
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  }
  // One game tick in the game module's order: the car's state, the clock, the split test.
  void Tick(float x, float z) {
    CarUpdateData d{};
    d.mCarIndex = kCar;
    d.mPosition[0] = x;
    d.mPosition[2] = z;
    d.mPosition[3] = 1.0f;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &d);
    mClock->Update();
    mSplits->Update();
  }
  // Drives `laps` laps at `speed` from `startArc`; returns the LAP_COMPLETED lap times.
  std::vector<int32_t> Drive(const CircleLap& lap, float speed, float startArc, int laps) {
    MessageRecorder r({{LAP_COMPLETED, 4}});
    const float step = speed * static_cast<float>(mClock->mTickLength) * 0.001f;
    for (double arc = startArc; arc < startArc + (laps + 1.0) * lap.mLength; arc += step) {
      float x, z;
      lap.Position(static_cast<float>(arc), &x, &z);
      Tick(x, z);
    }
    std::vector<int32_t> times;
    for (const auto& s : r.Of(LAP_COMPLETED)) times.push_back(s.mWords[2]);
    return times;
  }

  static constexpr int32_t kCar = 6;
  testsupport::HostFolder mHost;
  std::unique_ptr<SplitManager> mSplits;
  std::unique_ptr<GameClock> mClock;
  SessionClockRecord* mSavedRecord = nullptr;
  std::string mPrefix;
  int32_t mSavedSession = 0;
  uint8_t mSavedPlayers = 1;
};

TEST_F(LapTimingTest, AConstantSpeedGivesTheLapTimeOfTheLengthOverTheSpeed) {
  struct Case {
    float mLength, mSpeed;
  } cases[] = {{600.0f, 50.0f}, {2500.0f, 61.3f}, {1234.5f, 37.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mLength);
    const CircleLap lap(c.mLength);
    Begin(lap);
    const std::vector<int32_t> times = Drive(lap, c.mSpeed, -30.0f, 3);
    ASSERT_GE(times.size(), 2u);
    const double want = c.mLength / c.mSpeed * 1000.0;
    for (int32_t t : times) EXPECT_NEAR(t, want, 1.0);
    // The sectors of the last lap add up to it, each a third of it.
    const CarTimingRecord& r = *gpCarTimingRecords[kCar];
    const LapTimes& last = r.mBestLap;
    const int32_t sector1 = last.mSplit1, sector2 = last.mSplit2 - last.mSplit1, sector3 = last.mLapTime - last.mSplit2;
    EXPECT_EQ(sector1 + sector2 + sector3, last.mLapTime);
    for (int32_t s : {sector1, sector2, sector3}) EXPECT_NEAR(s, want / 3.0, 1.5);
    mSplits->Clean();
    mClock->Clean();
    mSplits.reset();
    mClock.reset();
  }
}

TEST_F(LapTimingTest, DrivingTheCircuitBackwardsTimesNoLap) {
  const CircleLap lap(600.0f);
  Begin(lap);
  MessageRecorder r({{LAP_COMPLETED, 4}});
  const float step = 40.0f * static_cast<float>(mClock->mTickLength) * 0.001f;
  for (float arc = 30.0f; arc > -3.0f * lap.mLength; arc -= step) {
    float x, z;
    lap.Position(arc, &x, &z);
    Tick(x, z);
  }
  EXPECT_EQ(r.Count(LAP_COMPLETED), 0);
}

}  // namespace

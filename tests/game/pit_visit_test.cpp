// A race on the sample circuit through the real rule modules, in the game tick's order: the split
// lines read the sample disc's split file; a computer car drives into the pit lane, stops at its
// box for the computer drivers' ten-second service and drives out again while the others lap;
// a car off the track brings out a yellow flag that is shown and cleared. The computer drivers'
// side (where each car is) is scripted along the circuit's own geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/file_device.h"
#include "core/messages.h"
#include "game/rules/race_rules.h"
#include "game/rules/split_records.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/file_test_support.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/splits_writer.h"

namespace {

using rulestest::RulesFixture;

constexpr float kTick = 1.0f / 24.0f;
constexpr float kRaceSpeed = 60.0f;    // m/s on the track
constexpr float kHumanSpeed = 50.0f;   // 180 km/h: below the yellow-flag limit
constexpr float kServiceTime = 10.0f;  // s a computer car stands at its box
constexpr int32_t kPittingCar = 7;     // its box is box 7
constexpr int32_t kOffTrackCar = 12;
constexpr int32_t kYellowTick = 100;

// What the computer driver of the pitting car does, step by step.
enum class Leg { kTrack, kPitLane, kBox, kPitLaneOut, kRejoined };

class PitVisitTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<int32_t>("RoundNumber", 1);
    Set<uint8_t>("RaceLength", 10);
    Set<uint8_t>("Flags", 1);
    Set<uint8_t>("Penalties", 1);
    Set<uint8_t>("Failures", 0);
    Set<uint8_t>("GameType", 1);
    Set<int32_t>("IPS", 1);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    mHost = std::make_unique<testsupport::HostFolder>();
    mHost->Write(mkdisc::kSplitsFile, mkdisc::WriteSplits(mkdisc::SampleSplits(false)));
    mSplits.Init();
    mPits.Init();
    mPenalties.Init();
    mFlags.Init();
    mFailures.Init();
    mInteractive.Init();
    mMenu.Init();
    CarType(0, 1);
    for (int car = 1; car < kCarCount; ++car) CarType(car, -1);
    // The field spread over the lap; the pitting car a little before the pit entry.
    for (int car = 0; car < kCarCount; ++car) mDistance[car] = 100.0f * static_cast<float>(car);
    mDistance[kPittingCar] = mCircuit.mPitEntryDistance - 150.0f;
    mDistance[0] = mDistance[kOffTrackCar] + 100.0f;  // ahead of the car that will stop
  }
  void TearDown() override {
    mMenu.Clean();
    mInteractive.Clean();
    mFailures.Clean();
    mFlags.Clean();
    mPenalties.Clean();
    mPits.Clean();
    mSplits.Clean();
    mHost.reset();
    SetFileDevicePrefix(mPrefix.c_str());
    RulesFixture::TearDown();
  }

  // The pit-lane distance of the point of the pit lane nearest to the box.
  float BoxDistance() const {
    const mkdisc::CircuitPlacement& box = mCircuit.mPitBoxes[kPittingCar];
    float best = 0.0f, bestGap = 1e9f;
    for (const mkdisc::CircuitSample& s : mCircuit.mPitLane) {
      const float gap = std::fabs(s.mZ - box.mPosition[2]);
      if (gap < bestGap) bestGap = gap, best = s.mDistance;
    }
    return best;
  }

  // One game tick: the cars move and are published, then the rules run in the game's order.
  void Tick() {
    ++mTick;
    Clock(mTick * 1000 / 24);
    MovePittingCar();
    Track track;
    track.mLength = mCircuit.mLength;
    for (int car = 0; car < kCarCount; ++car) {
      float x, z;
      if (car != kPittingCar || mLeg == Leg::kTrack || mLeg == Leg::kRejoined) {
        const float speed = car == 0 ? kHumanSpeed : car == kOffTrackCar && mTick >= kYellowTick ? 0.0f : kRaceSpeed;
        if (car != kPittingCar) mDistance[car] = std::fmod(mDistance[car] + speed * kTick, mCircuit.mLength);
        mCircuit.ToWorld(mDistance[car], 0.0f, &x, &z);
        CarAt(car, car == kPittingCar ? kRaceSpeed : speed, x, z);
      } else {
        x = mPitX;
        z = mPitZ;
        CarAt(car, mLeg == Leg::kBox ? 0.0f : kPitSpeed, x, z);
        mDistance[car] = mCircuit.Nearest(x, z);
      }
      track.mDistance[car] = mDistance[car];
      track.mLap[car] = 1;
    }
    Distances(track);
    if (mTick == kYellowTick) SendWords(EVENT_OCCURED, EVENT_YELLOW_A, kOffTrackCar);  // off the track
    mSplits.Update();
    mPits.Update();
    mPenalties.Update();
    mFlags.Update();
    mFailures.Update();
    mInteractive.Update();
    mMenu.Update();
    rulestest::RulesFixture::Tick();
  }

  // The scripted computer driver of the pitting car.
  void MovePittingCar() {
    switch (mLeg) {
      case Leg::kTrack:
        mDistance[kPittingCar] += kRaceSpeed * kTick;
        if (mDistance[kPittingCar] >= mCircuit.mPitEntryDistance) {
          mLeg = Leg::kPitLane;
          mPitDistance = 0.0f;
        }
        break;
      case Leg::kPitLane:
        mPitDistance += kPitSpeed * kTick;
        if (mPitDistance >= BoxDistance()) {
          mLeg = Leg::kBox;
          mBoxTick = mTick;
        }
        break;
      case Leg::kBox:
        if ((mTick - mBoxTick) * kTick >= kServiceTime) mLeg = Leg::kPitLaneOut;
        break;
      case Leg::kPitLaneOut:
        mPitDistance += kPitSpeed * kTick;
        if (mPitDistance >= mCircuit.mPitLane.back().mDistance) {
          mLeg = Leg::kRejoined;
          mDistance[kPittingCar] = mCircuit.mPitExitDistance;
        }
        break;
      case Leg::kRejoined:
        mDistance[kPittingCar] = std::fmod(mDistance[kPittingCar] + kRaceSpeed * kTick, mCircuit.mLength);
        break;
    }
    const mkdisc::CircuitSample s = mCircuit.PitLaneAt(mPitDistance);
    mPitX = mLeg == Leg::kBox ? mCircuit.mPitBoxes[kPittingCar].mPosition[0] : s.mX;
    mPitZ = mLeg == Leg::kBox ? mCircuit.mPitBoxes[kPittingCar].mPosition[2] : s.mZ;
  }

  static constexpr float kPitSpeed = mkdisc::kPitSpeedLimit;
  const mkdisc::CircuitGeometry& mCircuit = mkdisc::SampleCircuit(false);
  std::unique_ptr<testsupport::HostFolder> mHost;
  std::string mPrefix;
  SplitManager mSplits;
  PitManager mPits;
  CPENALTY_MANAGER mPenalties;
  CFLAG_MANAGER mFlags;
  FailureManager mFailures;
  CINTERACTIVEPITS_MANAGER mInteractive;
  PitInteraction mMenu;
  float mDistance[kCarCount] = {};
  int32_t mTick = 0;
  Leg mLeg = Leg::kTrack;
  float mPitDistance = 0.0f, mPitX = 0.0f, mPitZ = 0.0f;
  int32_t mBoxTick = 0;
};

// Records which tick each message of interest came in, with the first words of its record.
struct Timeline : MESSAGE_HANDLER {
  Timeline(int id, int words, const int32_t* tick) : mId(id), mWords(words), mpTick(tick) {
    gpMessageChains->ChainHandler(id, this);
  }
  ~Timeline() override { gpMessageChains->UnchainHandler(mId, this); }
  void Handle(void* record) override {
    if (!record) return;
    Entry e{*mpTick, {}};
    std::memcpy(e.mWords, record, sizeof(int32_t) * static_cast<size_t>(mWords));
    mEntries.push_back(e);
  }
  struct Entry {
    int32_t mTick;
    int32_t mWords[4];
  };
  std::vector<Entry> Of(int32_t car) const {
    std::vector<Entry> out;
    for (const Entry& e : mEntries)
      if (e.mWords[0] == car) out.push_back(e);
    return out;
  }
  int mId, mWords;
  const int32_t* mpTick;
  std::vector<Entry> mEntries;
};

TEST_F(PitVisitTest, AComputerCarPitsThroughThePitLaneAndItsBoxWhileAYellowIsShownAndCleared) {
  // The box lies inside the speed-limit zone, between the entry and exit lines.
  const float box = BoxDistance();
  ASSERT_GT(box, mCircuit.mPitLimitStart);
  ASSERT_LT(box, mCircuit.mPitLimitEnd);

  Timeline transitions(CAR_TYPE_TRANSITION, 4, &mTick), inLane(CAR_IN_THE_PIT_LANE, 1, &mTick),
      served(ADMINISTERED_STOP_GO_PENALTY, 2, &mTick), retired(CAR_RETIRED, 1, &mTick),
      stopGos(ADMINISTER_STOP_GO_PENALTY, 3, &mTick), waves(WAVE_MARSHALL_FLAG, 4, &mTick);
  testsupport::Capture<FlagCoverage> coverage(FLAG_COVERAGE_UPDATED);
  std::vector<int32_t> yellowTicks;
  const int32_t ticks = 24 * 60;
  for (int i = 0; i < ticks; ++i) {
    Tick();
    const FlagCoverage& c = coverage.mRecords.back();
    for (int k = 0; k < c.mCount; ++k)
      if (c.mEntries[k].mType == FLAG_YELLOW && c.mEntries[k].mCar == kOffTrackCar) {
        yellowTicks.push_back(mTick);
        break;
      }
  }
  ASSERT_EQ(mLeg, Leg::kRejoined);

  // Entry and exit: one transition each, at the ticks the car crossed the zone's lines.
  const std::vector<Timeline::Entry> t = transitions.Of(kPittingCar);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].mWords[1], -1);
  EXPECT_EQ(t[0].mWords[2], -1);
  EXPECT_EQ(t[0].mWords[3], 1);
  EXPECT_EQ(t[1].mWords[3], 0);
  const float entryLine = mCircuit.mPitLimitStart, exitLine = mCircuit.mPitLimitEnd;
  const float pitLaneStartTime = (mCircuit.mPitEntryDistance - (mCircuit.mPitEntryDistance - 150.0f)) / kRaceSpeed;
  const float entryTime = pitLaneStartTime + entryLine / kPitSpeed;
  const float boxTime = pitLaneStartTime + box / kPitSpeed;
  const float exitTime = boxTime + kServiceTime + (exitLine - box) / kPitSpeed;
  EXPECT_NEAR(t[0].mTick * kTick, entryTime, 2 * kTick);
  EXPECT_NEAR(mBoxTick * kTick, boxTime, 2 * kTick);
  EXPECT_NEAR(t[1].mTick * kTick, exitTime, 3 * kTick);
  // In the pit lane every tick between the two lines, and only then.
  const std::vector<Timeline::Entry> lane = inLane.Of(kPittingCar);
  ASSERT_FALSE(lane.empty());
  EXPECT_EQ(lane.front().mTick, t[0].mTick);
  EXPECT_EQ(lane.back().mTick, t[1].mTick - 1);
  EXPECT_EQ(static_cast<int32_t>(lane.size()), t[1].mTick - t[0].mTick);
  // A computer car's visit serves any stop-go by passing through; nobody is penalised or retired.
  ASSERT_EQ(served.Of(kPittingCar).size(), 1u);
  EXPECT_EQ(served.Of(kPittingCar)[0].mTick, t[0].mTick);
  EXPECT_EQ(StopGoVisit[kPittingCar], 0);
  EXPECT_TRUE(retired.mEntries.empty());
  EXPECT_TRUE(stopGos.mEntries.empty());

  // The yellow: out the tick after the event, for its seven seconds, then cleared.
  ASSERT_FALSE(yellowTicks.empty());
  EXPECT_EQ(yellowTicks.front(), kYellowTick);
  // Seven seconds; it goes once its expiry is below the session clock (whole milliseconds).
  EXPECT_NEAR(static_cast<float>(yellowTicks.back() - yellowTicks.front() + 1), 7 * 24, 1.0f);
  EXPECT_EQ(static_cast<int32_t>(yellowTicks.size()), yellowTicks.back() - yellowTicks.front() + 1);
  for (int k = 0; k < coverage.mRecords.back().mCount; ++k)
    EXPECT_NE(coverage.mRecords.back().mEntries[k].mType, FLAG_YELLOW);
  // The human driver, just ahead of the stopped car, is waved the yellow by his marshal.
  bool waved = false;
  for (const Timeline::Entry& w : waves.mEntries) waved |= w.mWords[0] == FLAG_YELLOW && w.mTick >= kYellowTick;
  EXPECT_TRUE(waved);
}

}  // namespace

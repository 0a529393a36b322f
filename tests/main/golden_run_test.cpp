// The golden run: the first demo build's demo race, headless on the sample disc with a fixed seed,
// through the program's own main loop and module wiring, to its end (the attract demo quits from
// the race's results). The state it reaches (every car's last published pose and velocity, the
// cars' track distances and laps, the physics' random state, the game tick count, every timed lap
// and the classification of the results page) is hashed and compared with kGoldenHash.
//
// The state is the same with gcc and clang at every optimisation level and in the sanitizer build
// (no contraction into FMA, no fast-math); CI runs this test in all three. The sample disc's
// circuit and car data take part, so a change to them can move the state as well. A change that
// alters the simulation on purpose updates kGoldenHash in the same commit, and the commit message
// says why. The state is the same whether the GS draws or not.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/game_limits.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "physics/physics_game.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "tests/support/demo_race.h"

namespace {

constexpr s64 kFrames = 4000;  // a cap: the demo ends by itself before it
constexpr u32 kSeed = 2002;
constexpr u64 kGoldenHash = 0x375939976d824d3eull;

// The last CAR_UPDATED record of every car, and how many each sent.
class LastCarRecords : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    CarUpdateData r;
    std::memcpy(&r, record, sizeof r);
    if (r.mCarIndex < 0 || r.mCarIndex >= kCarCount) return;
    mRecords[r.mCarIndex] = r;
    ++mCounts[r.mCarIndex];
  }
  CarUpdateData mRecords[kCarCount] = {};
  s32 mCounts[kCarCount] = {};
};

// The last CAR_TRACK_DISTANCES record.
class LastDistances : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    std::memcpy(&mRecord, record, sizeof mRecord);
    ++mCount;
  }
  CarTrackDistancesRecord mRecord = {};
  s32 mCount = 0;
};

// Every LAP_COMPLETED record {car, lap, lap time, time elapsed}, and the last results page's
// classification (22 entries of {car, time, laps, classified} from byte 312).
class RaceRecords : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    int32_t w[4];
    std::memcpy(w, record, sizeof w);
    mLaps.insert(mLaps.end(), w, w + 4);
  }
  std::vector<int32_t> mLaps;
};
class ResultsPage : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    int32_t type;
    std::memcpy(&type, record, sizeof type);
    if (type != 14 && type != 15 && type != 23) return;
    std::memcpy(mResults, static_cast<const uint8_t*>(record) + 312, sizeof mResults);
    ++mCount;
  }
  int32_t mResults[kCarCount * 4] = {};
  s32 mCount = 0;
};

LastCarRecords gCars;
LastDistances gDistances;
RaceRecords gLaps;
ResultsPage gResults;

// FNV-1a over the state's words, in a fixed order.
class StateHash {
 public:
  template <typename T>
  void Add(const T& value) {
    static_assert(sizeof(T) == 4);
    u32 bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) {
      mHash ^= (bits >> (8 * i)) & 0xFFu;
      mHash *= 0x100000001B3ull;
    }
  }
  template <typename T, size_t N>
  void Add(const T (&values)[N]) {
    for (const T& v : values) Add(v);
  }
  u64 Value() const { return mHash; }

 private:
  u64 mHash = 0xCBF29CE484222325ull;
};

struct Reached {
  u64 mHash = 0;
  s32 mTicks = 0;
  u32 mRandom = 0;
};
Reached gReached;

void HashTheState() {
  StateHash h;
  for (int car = 0; car < kCarCount; ++car) {
    const CarUpdateData& r = gCars.mRecords[car];
    h.Add(gCars.mCounts[car]);
    h.Add(r.mPosition);
    h.Add(r.mOrientation);
    h.Add(r.mVelocity);
    h.Add(r.mAuxVector);
  }
  const CarTrackDistancesRecord& d = gDistances.mRecord;
  h.Add(gDistances.mCount);
  h.Add(d.mTrackDistance);
  h.Add(d.mLateral);
  h.Add(d.mLaps);
  h.Add(d.mRaceOrder);
  h.Add(d.mTrackLength);
  h.Add(gPhysicsRandom.mSeed);
  for (int32_t w : gLaps.mLaps) h.Add(w);
  h.Add(gResults.mResults);
  const s32 ticks = Kernel::GetTickCount(0);
  h.Add(ticks);
  gReached = Reached{h.Value(), ticks, gPhysicsRandom.mSeed};
}

std::string Describe() {
  std::string text;
  char line[200];
  for (int car = 0; car < kCarCount; ++car) {
    const CarUpdateData& r = gCars.mRecords[car];
    std::snprintf(line, sizeof line, "car %2d: %5d records, at (%.4f, %.4f, %.4f), %.4f m/s forward, %.3f m along\n",
                  car, gCars.mCounts[car], r.mPosition[0], r.mPosition[1], r.mPosition[2], r.mVelocity[2],
                  gDistances.mRecord.mTrackDistance[car]);
    text += line;
  }
  std::snprintf(line, sizeof line, "%d game ticks, physics random state %08" PRIx32 ", %zu timed laps\n",
                gReached.mTicks, gReached.mRandom, gLaps.mLaps.size() / 4);
  return text + line;
}

// With the GS drawing or not (a headless run that writes no frames draws nothing).
void RunToTheKeptState(bool drawing) {
  gs::GsInstance().SetDrawingEnabled(drawing);
  gpMessageChains->ChainHandler(CAR_UPDATED, &gCars);
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &gDistances);
  gpMessageChains->ChainHandler(LAP_COMPLETED, &gLaps);
  gpMessageChains->ChainHandler(INFO_PANEL_GENERATED, &gResults);

  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, HashTheState);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &gCars);
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &gDistances);
  gpMessageChains->UnchainHandler(LAP_COMPLETED, &gLaps);
  gpMessageChains->UnchainHandler(INFO_PANEL_GENERATED, &gResults);
  if (testing::Test::IsSkipped()) return;
  ASSERT_TRUE(ran);

  // The race ran to its results: at least half the field took the flag before the demo ended, and the whole field was
  // classified.
  EXPECT_GE(gLaps.mLaps.size(), static_cast<size_t>(kCarCount / 2));
  ASSERT_GT(gResults.mCount, 0);
  for (int i = 0; i < kCarCount; ++i) EXPECT_GE(gResults.mResults[4 * i], 0) << i;
  ASSERT_GT(gReached.mTicks, 1000);
  // Every car, the player's (car 0, no controller) too, stayed in the physics through the run.
  for (int car = 0; car < kCarCount; ++car) EXPECT_GT(gCars.mCounts[car], 1000) << car;
  ASSERT_GT(gDistances.mCount, 1000);
  EXPECT_EQ(gReached.mHash, kGoldenHash) << "the demo race reached another state (hash 0x" << std::hex << gReached.mHash
                                         << "):\n"
                                         << Describe();
  EXPECT_EQ(gs::GsInstance().UndrawnReadBacks(), 0u);
  EXPECT_EQ(gs::GsInstance().DrawingEnabled(), drawing);
}

TEST(GoldenRun, TheDemoRaceReachesTheKeptState) { RunToTheKeptState(true); }

TEST(GoldenRun, TheDemoRaceWithoutDrawingReachesTheSameState) { RunToTheKeptState(false); }

}  // namespace

// The golden run: the first demo build's demo race, headless on the sample disc with a fixed seed,
// through the program's own main loop and module wiring. The state it reaches after kFrames
// displayed frames (every car's last published pose and velocity, the cars' track distances and
// laps, the physics' random state, the game tick count) is hashed and compared with kGoldenHash.
//
// The state is the same with gcc and clang at every optimisation level and in the sanitizer build
// (no contraction into FMA, no fast-math); CI runs this test in all three. The sample disc's
// circuit and car data take part, so a change to them can move the state as well. A change that
// alters the simulation on purpose updates kGoldenHash in the same commit, and the commit message
// says why.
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
#include "platform/host/host.h"
#include "tests/support/demo_race.h"

namespace {

constexpr s64 kFrames = 1200;  // the race has run most of a lap by then
constexpr u32 kSeed = 2002;
constexpr u64 kGoldenHash = 0xd0dd3febcbe23b92ull;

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

LastCarRecords gCars;
LastDistances gDistances;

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
  std::snprintf(line, sizeof line, "%d game ticks, physics random state %08" PRIx32 "\n", gReached.mTicks,
                gReached.mRandom);
  return text + line;
}

TEST(GoldenRun, TheDemoRaceReachesTheKeptState) {
  gpMessageChains->ChainHandler(CAR_UPDATED, &gCars);
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &gDistances);
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, HashTheState);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &gCars);
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &gDistances);
  if (IsSkipped()) return;
  ASSERT_TRUE(ran);

  // The race ran: every computer car drove through the run.
  ASSERT_GT(gReached.mTicks, 1000);
  // Every car, the player's (car 0, no controller) too, stayed in the physics through the run.
  for (int car = 0; car < kCarCount; ++car) EXPECT_GT(gCars.mCounts[car], 1000) << car;
  ASSERT_GT(gDistances.mCount, 1000);
  EXPECT_EQ(gReached.mHash, kGoldenHash) << "the demo race reached another state (hash 0x" << std::hex << gReached.mHash
                                         << "):\n"
                                         << Describe();
}

}  // namespace

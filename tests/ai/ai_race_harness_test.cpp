// The AI race harness: a full grid of computer cars races on the sample disc's circuit data, from
// START_OF_SESSION, with race control's targets, headless and repeatably.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "tests/ai/ai_test_support.h"

namespace {

constexpr int kTicks = 24 * 420;  // seven minutes of racing

struct RaceResult {
  std::vector<int> mLeftGrid;             // tick each car first moved
  std::vector<std::vector<int>> mLapEnd;  // per car, the tick of each completed lap
  std::vector<int> mFinalOrder;
  int mOvertakes = 0;
  int mStuck = -1;  // a car that made no progress for 20 s, -1 none
  float mWorstLateral = 0.0f;
};

class AIRaceHarnessTest : public aitest::AIWorldTest {
 protected:
  RaceResult RunRace(u32 seed) {
    RaceResult out;
    out.mLeftGrid.assign(kCarCount, -1);
    out.mLapEnd.assign(kCarCount, {});
    gAIWorld.mPhase = AISessionPhase::kRace;
    // The grid reversed: the quickest cars (race control's targets rise with the index) start at
    // the back, so they have to get by.
    for (int car = 0; car < kCarCount; ++car) AddCar(car, kCarCount - 1 - car);
    uint8_t grid[136] = {};
    gpMessageChains->ExecuteChain(QUALIFY_GRID, grid);
    for (int i = 0; i < 2; ++i) gAIWorld.Update();
    gAIRandomSeed = seed;
    StartRace();
    const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
    const float length = track.mLength;
    auto progress = [&](int car) {
      const cAI_Car& c = *gAIWorld.GetCar(car);
      return static_cast<float>(c.mLaps) * length + c.mTrackDistance;
    };
    std::vector<float> lastProgress(kCarCount), best(kCarCount);
    std::vector<int> lastMoveTick(kCarCount, 0), laps(kCarCount);
    for (int car = 0; car < kCarCount; ++car) {
      best[car] = progress(car);
      laps[car] = gAIWorld.GetCar(car)->mLaps;
    }
    for (int tick = 0; tick < kTicks; ++tick) {
      for (int car = 0; car < kCarCount; ++car) lastProgress[car] = progress(car);
      gAIWorld.Update();
      for (int car = 0; car < kCarCount; ++car) {
        const cAI_Car& c = *gAIWorld.GetCar(car);
        if (out.mLeftGrid[car] < 0 && c.mMotionSpeed > 0.5f) out.mLeftGrid[car] = tick;
        if (c.mLaps > laps[car]) out.mLapEnd[car].push_back(tick);
        laps[car] = c.mLaps;
        const float p = progress(car);
        if (p > best[car] + 1.0f) {
          best[car] = p;
          lastMoveTick[car] = tick;
        } else if (tick - lastMoveTick[car] > 24 * 20 && out.mStuck < 0) {
          out.mStuck = car;
        }
        cAI_TrackPosEntry e;
        track.Project(c.mPosition, nullptr, e, false, 0);
        if (e.mValid) out.mWorstLateral = std::max(out.mWorstLateral, std::fabs(e.mLateral));
      }
      // Overtakes: car a was behind car b and is now ahead, after lap 1, neither in the pit lane.
      for (int a = 0; a < kCarCount; ++a)
        for (int b = 0; b < kCarCount; ++b) {
          if (a == b || gAIWorld.GetCar(a)->mLaps < 1 || gAIWorld.GetCar(b)->mLaps < 1) continue;
          if (AIIsCarInPitLane(a) || AIIsCarInPitLane(b)) continue;
          const float before = lastProgress[a] - lastProgress[b];
          const float after = progress(a) - progress(b);
          if (before < 0.0f && after > 0.0f && before > -50.0f) ++out.mOvertakes;
        }
    }
    for (int i = 0; i < kCarCount; ++i) out.mFinalOrder.push_back(AIGetCarAtRacePosition(i));
    return out;
  }
};

TEST_F(AIRaceHarnessTest, AFullGridRacesThreeLapsInStartOrderAndRepeatsExactly) {
  const RaceResult first = RunRace(2002);
  // Every car left the grid, in the order of its start delay (position x 0.02 s + the driver
  // index's share), tick by tick.
  for (int car = 0; car < kCarCount; ++car) ASSERT_GE(first.mLeftGrid[car], 0) << car;
  auto delay = [](int car) {
    const int position = kCarCount - 1 - car;  // the reversed grid
    return static_cast<float>(position) * 0.02f + static_cast<float>((car & 3) + 1) * 0.125f;
  };
  for (int a = 0; a < kCarCount; ++a)
    for (int b = 0; b < kCarCount; ++b) {
      if (delay(a) + 2.0f / 24.0f < delay(b)) {
        EXPECT_LE(first.mLeftGrid[a], first.mLeftGrid[b]) << "car " << a << " before car " << b;
      }
    }
  // Every car completed at least three laps after leaving the grid; none stuck, none off the track.
  for (int car = 0; car < kCarCount; ++car) EXPECT_GE(first.mLapEnd[car].size(), 4u) << car;
  EXPECT_EQ(first.mStuck, -1);
  EXPECT_LT(first.mWorstLateral, 9.0f);
  // The quicker cars from the back got by slower ones.
  EXPECT_GT(first.mOvertakes, 0);
  EXPECT_NE(first.mFinalOrder[0], kCarCount - 1);

  // The same seed gives the same laps and order.
  gAIWorld.Clean();
  gAIWorld.Init();
  for (CPhysicsCarEngine& e : mEngines) e = CPhysicsCarEngine{};
  const RaceResult second = RunRace(2002);
  EXPECT_EQ(first.mLapEnd, second.mLapEnd);
  EXPECT_EQ(first.mFinalOrder, second.mFinalOrder);
  EXPECT_EQ(first.mOvertakes, second.mOvertakes);
}

// A disc without the base and pit racing lines: the AI makes both up within its 20 KB heap and the
// cars still lap.
class AIWithoutLineFilesTest : public aitest::AIWorldTest {
 protected:
  void WriteLineFiles() override { mHost.Write("game/centre_raceline.ai", FileOf("game/centre_raceline.ai")); }
};

TEST_F(AIWithoutLineFilesTest, MadeUpLinesFitTheHeapAndTheCarsLap) {
  EXPECT_TRUE(gAIWorld.IsActive());
  const cAI_Raceline* base = gAIWorld.GetRaceline(0);
  const cAI_Raceline* pit = gAIWorld.GetRaceline(1);
  ASSERT_TRUE(base->IsPresent());
  ASSERT_TRUE(pit->IsPresent());
  EXPECT_EQ(base->mAllocated, 1);
  EXPECT_LE(gAIWorld.mHeap.mUsedBytes, kAIHeapSize);
  AddCar(3, 0);
  for (int tick = 0; tick < 24 * 200 && gAIWorld.GetCar(3)->mLaps < 2; ++tick) gAIWorld.Update();
  EXPECT_GE(gAIWorld.GetCar(3)->mLaps, 2);
}

// A text racing line that does not fit what is left of the heap is left out with a message: the
// program goes on on the base line.
TEST(AIHeapRoom, ALineThatDoesNotFitIsLeftOut) {
  aitest::ArenaHeap heap(4096);
  const mkdisc::CircuitGeometry& circuit = mkdisc::SampleCircuit(false);
  aitest::ArenaHeap lineHeap;
  aitest::LoadedCentreLines lines(circuit, lineHeap.Heap());
  cAI_Raceline line;
  EXPECT_FALSE(line.BuildSynthetic("game/rl", lines.mLines, heap.Heap(), 1));
  EXPECT_FALSE(line.IsPresent());
  EXPECT_EQ(heap.Heap().mUsedBytes, 0u);
  // The pit line's few records fit.
  EXPECT_TRUE(line.BuildSynthetic("game/pl", lines.mLines, heap.Heap(), 1));
  line.Unload(heap.Heap());
}

}  // namespace

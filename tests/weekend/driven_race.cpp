#include "tests/weekend/driven_race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_world.h"
#include "core/data_log.h"
#include "game/game.h"
#include "game/game_module.h"
#include "game/mode_manager.h"
#include "game/progress_block.h"
#include "physics/physics_game.h"
#include "platform/pad/host_input.h"

namespace weekend {

bool CopyResultsPage(const std::vector<Event>& events, RaceResultEntry (&results)[kCarCount]) {
  const Event* race = Find(events, "advance 5");
  if (!race || !Find(events, "race phase 5", race->mTick)) return false;
  Game* game = GetGame();
  if (!game || !game->mpModeManager) return false;
  std::memcpy(results, game->mpModeManager->mRace.mResults, sizeof results);
  return true;
}

// The body of the player's car while the computer driver holds it at its race stop (behaviour 9,
// which the stop's "stopped in pit 0" starts and the release ends), from a second after the stop:
// the body comes to rest in the ticks after the driver's copy of the car has snapped into the box.
constexpr uint64_t kStopSettleTicks = 24;
void WatchTheStop(const std::vector<Event>& events, const Event& race, DrivenOutcome& out) {
  const Event* lights = Find(events, "start of session", race.mTick);
  const Event* stop = lights ? Find(events, "stopped in pit 0", lights->mTick) : nullptr;
  const cAI_Driver& d = gAIWorld.mDrivers[0];
  if (!stop || d.mBehaviour != kAIBehaviourPitStop || padhost::HostInputTick() < stop->mTick + kStopSettleTicks) return;
  const auto* car = gpPhysicsGame ? dynamic_cast<const PhysicsCar*>(gpPhysicsGame->BodyOfCar(0)) : nullptr;
  const int box = d.mPits.mPitStopIndex;
  if (!car || !car->mInWorld || box < 0 || box >= gAIWorld.mPit.mBoxCount) return;
  const PhysicsChassis& ch = car->mChassis;
  const Vec4 at = ch.Position() + RowTimes3(-car->mSetup.mCentreOfMass, ch.mMatrix);
  const Vec4 to = gAIWorld.mPit.mBoxPosition[box];
  ++out.mBoxFrames;
  out.mBoxTopSpeed = std::max(out.mBoxTopSpeed, std::hypot(ch.mVelocity.x, ch.mVelocity.z));
  out.mBoxFarthest = std::max(out.mBoxFarthest, std::hypot(at.x - to.x, at.z - to.z));
}

void KeepOutcome(const std::vector<Event>& events, DrivenOutcome& out) {
  const Event* race = Find(events, "advance 5");
  if (out.mResultsSeen || !race) return;
  WatchTheStop(events, *race, out);
  Game* game = GetGame();
  if (!game || !game->mpModeManager) return;
  const Race& r = game->mpModeManager->mRace;
  if (!out.mFinishSeen && Find(events, "start of session", race->mTick) && r.mPositions[0] != 0) {
    out.mFinishSeen = true;
    out.mFinishPlace = r.mPositions[0];
    out.mFinishLaps = r.mLap.mLaps[0];
    for (int32_t c = 1; c < kCarCount; ++c) {
      out.mFinishedBefore += r.mPositions[c] != 0 ? 1 : 0;
      out.mFinishedBeforeOnItsLaps += r.mPositions[c] != 0 && r.mLap.mLaps[c] >= out.mFinishLaps ? 1 : 0;
    }
  }
  if (!Find(events, "race phase 5", race->mTick)) return;
  std::memcpy(out.mResults, r.mResults, sizeof out.mResults);
  std::memcpy(out.mPlaces, r.mPositions, sizeof out.mPlaces);
  out.mRaceLaps = r.mRaceLaps;
  out.mResultsSeen = true;
}

const RaceResultEntry* PlayerRow(const DrivenOutcome& out) {
  for (const RaceResultEntry& r : out.mResults)
    if (r.mCar == 0) return &r;
  return nullptr;
}

int Count(const std::vector<Event>& events, const std::string& prefix, uint64_t from) {
  int n = 0;
  for (const Event& e : events)
    if (e.mTick >= from && e.mWhat.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

const Event* DrivenRace(const DrivenRaceSetup& race, RunRecord& run, DrivenOutcome& out) {
  RunSetup setup;
  setup.mPitAfterLap = race.mPitAfterLap;
  setup.mServePenalties = race.mServePenalties;
  setup.mScript = SourcePath(race.mScript);
  setup.mAfterScript = SourcePath(race.mAfterScript);
  setup.mAfterEvent = "end for player";
  setup.mDrive = true;
  setup.mCard = race.mCard;
  setup.mFrames = race.mFrames;
  setup.mEachFrame = [&out](const std::vector<Event>& events) { KeepOutcome(events, out); };
  setup.mDone = [&out](const std::vector<Event>& events) {
    const Event* finish = Find(events, "end for player", 3000);
    if (!finish || !BackAndAutosaved(events, finish->mTick)) return false;
    const auto* zeth = static_cast<const uint8_t*>(gpDataLog->Get("ZethSaveGame"));
    if (zeth) out.mZeth.assign(zeth, zeth + kZethSaveGameSize);
    return true;
  };
  run = RunWeekend(setup);
  const std::vector<Event>& ev = run.mEvents;
  SCOPED_TRACE(Describe(ev));
  const Event* weekendRace = Find(ev, "advance 5");
  const Event* lights = weekendRace ? Find(ev, "start of session", weekendRace->mTick) : nullptr;
  EXPECT_TRUE(weekendRace && lights);
  if (!weekendRace || !lights) return nullptr;
  // The driver took the car from the grid round every lap to the flag and home: the start line
  // crossed once leaving the grid and once a lap.
  const Event* flag = Find(ev, "end of session", lights->mTick);
  const Event* finish = Find(ev, "end for player", lights->mTick);
  EXPECT_TRUE(flag && finish);
  if (!flag || !finish) return nullptr;
  EXPECT_LE(flag->mTick, finish->mTick);
  EXPECT_EQ(Find(ev, "car retired 0", lights->mTick), nullptr) << "the player's car was retired";
  // At its finish the player's car has run the laps the driver counted (the start line crossed
  // once leaving the grid and once a lap): the race's laps, or fewer when it was lapped. On the
  // lead lap it takes the place after the cars that finished before it (a finishing car is
  // placed from its race position, which counts the player's laps too); laps down, cars still
  // running on more laps stay ahead of it, and a car that finished before it on fewer laps (more
  // laps down) falls behind it.
  EXPECT_TRUE(out.mFinishSeen) << "the player's car never took a place";
  const int driven = Count(ev, "player lap ", lights->mTick) - 1;
  EXPECT_EQ(out.mFinishLaps, race.mMayFinishLapsDown ? driven : race.mLaps);
  EXPECT_GE(driven, out.mFinishLaps);
  EXPECT_LE(out.mFinishLaps, race.mLaps);
  if (out.mFinishLaps == race.mLaps)
    EXPECT_EQ(out.mFinishPlace, out.mFinishedBefore + 1);
  else
    EXPECT_GE(out.mFinishPlace, out.mFinishedBeforeOnItsLaps + 1);
  // The results page with the player in that place with its laps, classified unless it ran no
  // more laps than the threshold (N - 2 below 20 laps, else 90 % of N), then the way back to the
  // frontend and its autosave. Every car that finished on the lead lap shows the race's laps: a
  // car that never finished, wherever it stood, takes laps from nobody below it.
  EXPECT_TRUE(out.mResultsSeen);
  EXPECT_EQ(out.mRaceLaps, race.mLaps);
  const int threshold = race.mLaps < 20 ? race.mLaps - 2 : race.mLaps * 9 / 10;
  const RaceResultEntry* player = PlayerRow(out);
  EXPECT_NE(player, nullptr);
  if (player) {
    EXPECT_EQ(player->mClassified, out.mFinishLaps > threshold ? 1 : 0);
    EXPECT_EQ(player->mLaps, out.mFinishLaps);
    EXPECT_EQ(player - out.mResults + 1, out.mFinishPlace) << "the player's row on the results page";
  }
  for (int i = 0; i < kCarCount; ++i) {
    const RaceResultEntry& row = out.mResults[i];
    if (row.mCar < 0 || row.mCar >= kCarCount || out.mPlaces[row.mCar] == 0) continue;
    if (race.mMayFinishLapsDown)
      EXPECT_LE(row.mLaps, race.mLaps) << "row " << i + 1 << ", car " << row.mCar << " finished";
    else
      EXPECT_EQ(row.mLaps, race.mLaps) << "row " << i + 1 << ", car " << row.mCar << " finished";
  }
  EXPECT_TRUE(BackAndAutosaved(ev, finish->mTick));
  return finish;
}

}  // namespace weekend

// Races of the normal build's weekend with the player's car driven round the sample circuit by the
// closed-loop test driver through the first pad (weekend_harness.h, mDrive): the player's finish,
// the results page, the end-of-session replay from it and the way back to the menus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_module.h"
#include "game/mode_manager.h"
#include "game/sessions/race_classification.h"
#include "replay/replay_manager.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

struct DrivenOutcome {
  RaceResultEntry mResults[kCarCount] = {};
  bool mResultsSeen = false;
  int32_t mRaceLaps = 0;
  // At the player's finish: its place, its laps on the race's lap clock, and the places the other
  // cars had taken by then.
  bool mFinishSeen = false;
  int32_t mFinishPlace = 0;
  int32_t mFinishLaps = 0;
  int32_t mFinishedBefore = 0;
  // Each car's finishing place as the results page was built (0: none).
  int32_t mPlaces[kCarCount] = {};
};

// The player's finish (the first frame its car holds a place) and the race's results as its
// results page shows them (phase 5 of the race).
void KeepResults(const std::vector<Event>& events, DrivenOutcome& out) {
  const Event* race = Find(events, "advance 5");
  if (out.mResultsSeen || !race) return;
  Game* game = GetGame();
  if (!game || !game->mpModeManager) return;
  const Race& r = game->mpModeManager->mRace;
  if (!out.mFinishSeen && Find(events, "start of session", race->mTick) && r.mPositions[0] != 0) {
    out.mFinishSeen = true;
    out.mFinishPlace = r.mPositions[0];
    out.mFinishLaps = r.mLap.mLaps[0];
    for (int32_t c = 1; c < kCarCount; ++c) out.mFinishedBefore += r.mPositions[c] != 0 ? 1 : 0;
  }
  if (!Find(events, "race phase 5", race->mTick)) return;
  std::memcpy(out.mResults, r.mResults, sizeof out.mResults);
  std::memcpy(out.mPlaces, r.mPositions, sizeof out.mPlaces);
  out.mRaceLaps = r.mRaceLaps;
  out.mResultsSeen = true;
}

// The player's row of the classification, or null.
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

// One driven weekend race: the script up to the lights, the after-finish script, and the checks
// every such race shares (the laps driven, the flag, the player's finish, the results page, the
// way back and the autosave). Returns the player's end of the session, or null.
const Event* DrivenRace(const std::string& script, const std::string& after, int64_t frames, const std::string& card,
                        int laps, weekend::RunRecord& run, DrivenOutcome& out, int pitAfterLap = 0) {
  weekend::RunSetup setup;
  setup.mPitAfterLap = pitAfterLap;
  setup.mScript = weekend::SourcePath(script);
  setup.mAfterScript = weekend::SourcePath(after);
  setup.mAfterEvent = "end for player";
  setup.mDrive = true;
  setup.mCard = card;
  setup.mFrames = frames;
  setup.mEachFrame = [&out](const std::vector<Event>& events) { KeepResults(events, out); };
  setup.mDone = [](const std::vector<Event>& events) {
    const Event* finish = Find(events, "end for player", 3000);
    return finish && weekend::BackAndAutosaved(events, finish->mTick);
  };
  run = weekend::RunWeekend(setup);
  const std::vector<Event>& ev = run.mEvents;
  SCOPED_TRACE(weekend::Describe(ev));
  const Event* race = Find(ev, "advance 5");
  const Event* lights = race ? Find(ev, "start of session", race->mTick) : nullptr;
  EXPECT_TRUE(race && lights);
  if (!race || !lights) return nullptr;
  // The driver took the car from the grid round every lap to the flag and home: the start line
  // crossed once leaving the grid and once a lap.
  const Event* flag = Find(ev, "end of session", lights->mTick);
  const Event* finish = Find(ev, "end for player", lights->mTick);
  EXPECT_TRUE(flag && finish);
  if (!flag || !finish) return nullptr;
  EXPECT_LE(flag->mTick, finish->mTick);
  EXPECT_GE(Count(ev, "player lap ", lights->mTick), laps + 1);
  EXPECT_EQ(Find(ev, "car retired 0", lights->mTick), nullptr) << "the player's car was retired";
  // At its finish the player's car has run the race's laps and takes the place after the cars
  // that finished before it (a finishing car is placed from its race position, which counts the
  // player's laps too).
  EXPECT_TRUE(out.mFinishSeen) << "the player's car never took a place";
  EXPECT_EQ(out.mFinishLaps, laps);
  EXPECT_EQ(out.mFinishPlace, out.mFinishedBefore + 1);
  // The results page with the player classified in that place with every lap, then the way back
  // to the frontend and its autosave. Every car that finished shows the race's laps: a car that
  // never finished, wherever it stood, takes laps from nobody below it.
  EXPECT_TRUE(out.mResultsSeen);
  EXPECT_EQ(out.mRaceLaps, laps);
  const RaceResultEntry* player = PlayerRow(out);
  EXPECT_NE(player, nullptr);
  if (player) {
    EXPECT_EQ(player->mClassified, 1);
    EXPECT_EQ(player->mLaps, laps);
    EXPECT_EQ(player - out.mResults + 1, out.mFinishPlace) << "the player's row on the results page";
  }
  for (int i = 0; i < kCarCount; ++i) {
    const RaceResultEntry& row = out.mResults[i];
    if (row.mCar < 0 || row.mCar >= kCarCount || out.mPlaces[row.mCar] == 0) continue;
    EXPECT_EQ(row.mLaps, laps) << "row " << i + 1 << ", car " << row.mCar << " finished";
  }
  EXPECT_TRUE(weekend::BackAndAutosaved(ev, finish->mTick));
  return finish;
}

// A four-lap race driven from the back of the grid: the player takes the flag, and on the
// results page SELECT starts the end-of-session replay, which plays from the session's start
// until START leaves it; the results pages then lead back to the menus.
TEST(DrivenRace, ThePlayerFinishesAndTheResultsPageStartsTheEndOfSessionReplay) {
  const std::string card = weekend::ScratchFolder("driven_race");
  const int status = weekend::InChild([&] {
    weekend::RunRecord run;
    DrivenOutcome out;
    const Event* finish =
        DrivenRace("scripts/driven_race.txt", "scripts/after_finish_replay.txt", 42000, card, 4, run, out);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    if (!finish) return false;
    // The whole-session recording stops at the player's finish (idle); SELECT on the results
    // page (100 ticks on) starts the replay, START (340) leaves it, back to recording.
    const Event* results = Find(ev, "race phase 5", finish->mTick);
    const Event* play = Find(ev, "replay " + std::to_string(static_cast<int>(ReplayMode::kPlay)), finish->mTick);
    EXPECT_TRUE(results && play);
    if (!results || !play) return false;
    EXPECT_LT(results->mTick, play->mTick);
    EXPECT_GE(play->mTick, finish->mTick + 100);
    EXPECT_LT(play->mTick, finish->mTick + 130);
    const Event* left = Find(ev, "replay " + std::to_string(static_cast<int>(ReplayMode::kRecording)), play->mTick);
    EXPECT_NE(left, nullptr);
    if (left) {
      EXPECT_GE(left->mTick, finish->mTick + 340);
      // The session's end came after the replay was left: the results pages, then the frontend.
      const Event* back = Find(ev, "reinit gamestate 1", finish->mTick);
      EXPECT_TRUE(back && back->mTick > left->mTick);
    }
    EXPECT_TRUE(weekend::Has(ev, "info panel 18")) << "the replay controls' page";
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

// The same race with a stop after the first lap: the computer driver takes the player's car from
// the entry line to its box, the driver plays the interactive stop from its panel, and the car
// leaves the pits and races on to the flag.
TEST(DrivenRace, ThePlayerStopsInItsBoxAfterTheFirstLapAndRacesOnToTheFlag) {
  const std::string card = weekend::ScratchFolder("driven_race_pit");
  const int status = weekend::InChild([&] {
    weekend::RunRecord run;
    DrivenOutcome out;
    const Event* finish =
        DrivenRace("scripts/driven_race.txt", "scripts/after_finish_replay.txt", 42000, card, 4, run, out, 1);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    if (!finish) return false;
    // The car starts practice and qualifying in its garage: the race's visit comes after lap 1.
    const Event* lap = Find(ev, "player lap 1");
    const Event* entered = lap ? Find(ev, "player in pit lane", lap->mTick) : nullptr;
    EXPECT_NE(entered, nullptr);
    if (!entered) return false;
    EXPECT_NE(Find(ev, "stopped in pit 0", entered->mTick), nullptr) << "the player's car never stood in its box";
    // The stop's panel steps, in order: the turn into the box, the gear-up prompt, the release
    // and the results, then the panel goes.
    const Event* panel = Find(ev, "pit panel 1", entered->mTick);
    EXPECT_NE(panel, nullptr) << "the stop's panel never showed";
    uint64_t from = entered->mTick;
    for (int step : {6, 9, 11, 12, -1}) {
      const Event* e = Find(ev, "pit panel " + std::to_string(step), from);
      EXPECT_NE(e, nullptr) << "the stop's panel never reached step " << step;
      if (!e) break;
      from = e->mTick;
    }
    EXPECT_LT(from, finish->mTick) << "the stop ended after the player's finish";
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

}  // namespace

// Races of the normal build's weekend with the player's car driven round the sample circuit by the
// closed-loop test driver through the first pad (weekend_harness.h, mDrive): the player's finish,
// the results page, the end-of-session replay from it and the way back to the menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/replay_manager.h"
#include "tests/weekend/driven_race.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::DrivenOutcome;
using weekend::DrivenRace;
using weekend::DrivenRaceSetup;
using weekend::Event;
using weekend::Find;

// A four-lap race driven from the back of the grid: the player takes the flag, and on the
// results page SELECT starts the end-of-session replay, which plays from the session's start
// until START leaves it; the results pages then lead back to the menus.
TEST(DrivenRace, ThePlayerFinishesAndTheResultsPageStartsTheEndOfSessionReplay) {
  const std::string card = weekend::ScratchFolder("driven_race");
  const int status = weekend::InChild([&] {
    weekend::RunRecord run;
    DrivenOutcome out;
    const Event* finish = DrivenRace(
        DrivenRaceSetup{"scripts/driven_race.txt", "scripts/after_finish_replay.txt", 42000, card, 4, 0}, run, out);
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
    const Event* finish = DrivenRace(
        DrivenRaceSetup{"scripts/driven_race.txt", "scripts/after_finish_replay.txt", 42000, card, 4, 1}, run, out);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    if (!finish) return false;
    // The car starts practice and qualifying in its garage: the race's visit comes after lap 1.
    const Event* lap = Find(ev, "player lap 1");
    const Event* entered = lap ? Find(ev, "player in pit lane", lap->mTick) : nullptr;
    EXPECT_NE(entered, nullptr);
    if (!entered) return false;
    EXPECT_NE(Find(ev, "stopped in pit 0", entered->mTick), nullptr) << "the player's car never stood in its box";
    // The body stood at its box from the stop to the release, held there by the computer driver.
    EXPECT_GT(out.mBoxFrames, 24) << "the car was held in its box for no time";
    EXPECT_LT(out.mBoxTopSpeed, 0.5f) << "the car's body moved in its box";
    EXPECT_LT(out.mBoxFarthest, 1.0f) << "the car's body stood away from its box";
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

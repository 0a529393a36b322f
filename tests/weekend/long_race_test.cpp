// The long race of a weekend with every rule on (damage, failures, penalties and flags, pit stops,
// tyre wear, fuel use, game breakers): 16 laps driven by the closed-loop test driver with an
// interactive stop, the computer cars' own stops, a penalty given and served, the flag, the
// classification and the points the single grand prix keeps, and the autosave. A run of several
// minutes: CTest labels it "long".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/fe_progress.h"
#include "game/sessions/race_classification.h"
#include "physics/car_body.h"
#include "physics/physics_game.h"
#include "tests/weekend/driven_race.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

constexpr int kLaps = 16;

const Event* FindPrefix(const std::vector<Event>& events, const std::string& prefix, uint64_t from) {
  for (const Event& e : events)
    if (e.mTick >= from && e.mWhat.compare(0, prefix.size(), prefix) == 0) return &e;
  return nullptr;
}

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The test driver laps slower than the computer cars and loses time in its stops: over 16 laps
// it is lapped, and finishes with the laps it drove, placed and classified from them.
TEST(LongRace, SixteenLapsWithEveryRuleOnFromTheGridToTheResultsPointsAndAutosave) {
  const std::string card = weekend::ScratchFolder("long_race");
  const int status = weekend::InChild([&] {
    weekend::RunRecord run;
    weekend::DrivenOutcome out;
    const weekend::DrivenRaceSetup race{
        "scripts/long_race.txt", "scripts/after_finish_replay.txt", 150000, card, kLaps, 1, true, true};
    const Event* finish = weekend::DrivenRace(race, run, out);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    if (!finish) return false;
    const Event* weekendRace = Find(ev, "advance 5");
    const Event* lights = Find(ev, "start of session", weekendRace->mTick);
    const Event* flag = Find(ev, "end of session", lights->mTick);

    // The race's rules as the event options set them.
    const Event* rules = FindPrefix(ev, "rules ", weekendRace->mTick);
    EXPECT_NE(rules, nullptr);
    if (rules)
      EXPECT_NE(rules->mWhat.find("Damage=2 Failures=1 Penalties=1 IPS=1 TyreWear=1 FuelDepletion=1 Flags=1 "
                                  "GameBreakers=1 RaceLength=16"),
                std::string::npos)
          << rules->mWhat;

    // The player's interactive stop after the first lap: the box, the panel's steps, and out.
    const Event* lap = Find(ev, "player lap 1", lights->mTick);
    const Event* entered = lap ? Find(ev, "player in pit lane", lap->mTick) : nullptr;
    EXPECT_NE(entered, nullptr);
    if (entered) {
      EXPECT_NE(Find(ev, "stopped in pit 0", entered->mTick), nullptr) << "the player's car never stood in its box";
      uint64_t from = entered->mTick;
      for (int step : {1, 6, 9, 11, 12, -1}) {
        const Event* e = Find(ev, "pit panel " + std::to_string(step), from);
        EXPECT_NE(e, nullptr) << "the stop's panel never reached step " << step;
        if (!e) break;
        from = e->mTick;
      }
      EXPECT_LT(from, finish->mTick);
    }

    // Among the computer cars: a car served by its crew in its box, and a stop-go penalty given
    // and served, all between the lights and the flag.
    bool served = false;
    for (const Event& e : ev)
      if (e.mTick > lights->mTick && e.mTick < flag->mTick && e.mWhat.compare(0, 15, "stopped in pit ") == 0 &&
          e.mWhat != "stopped in pit 0")
        served = true;
    EXPECT_TRUE(served) << "no computer car stopped in its box";
    // Every stop-go penalty given is served by its car; the player's own, if it gets one, too (the
    // driver serves it at the next pit entry).
    int givenAndServed = 0;
    for (const Event& e : ev)
      if (e.mTick > lights->mTick && e.mWhat.compare(0, 16, "stop-go penalty ") == 0) {
        const std::string car = e.mWhat.substr(16);
        const Event* served = Find(ev, "stop-go served " + car, e.mTick);
        EXPECT_TRUE(served && served->mTick < flag->mTick) << "car " << car << "'s penalty was never served";
        if (served) ++givenAndServed;
      }
    EXPECT_GT(givenAndServed, 0) << "no penalty given and served";
    EXPECT_NE(run.mLog.find("The chequered flag is out, the race is over\n"), std::string::npos);

    // The classification: the winner's laps are the race's, laps never increase down the order,
    // classified cars first.
    EXPECT_EQ(out.mResults[0].mLaps, kLaps);
    EXPECT_EQ(out.mResults[0].mClassified, 1);
    for (int i = 1; i < kCarCount; ++i) {
      EXPECT_LE(out.mResults[i].mLaps, out.mResults[i - 1].mLaps) << "row " << i;
      EXPECT_LE(out.mResults[i].mClassified, out.mResults[i - 1].mClassified) << "row " << i;
    }
    // A single grand prix scores no championship points: its season record counts the race, the
    // player's place in it and the points that place is worth.
    int32_t place = 0;
    for (int i = 0; i < kCarCount; ++i)
      if (out.mResults[i].mCar == 0) place = out.mResults[i].mClassified ? i + 1 : kUnclassifiedResult;
    EXPECT_GT(place, 0);
    EXPECT_FALSE(out.mZeth.empty());
    if (!out.mZeth.empty()) {
      const size_t block = zeth::kSeasonSingleGP;
      EXPECT_EQ(U16(out.mZeth, block + kStatRaces), 1);
      EXPECT_EQ(out.mZeth[block + kStatRoundFinish], place);
      EXPECT_EQ(U16(out.mZeth, block + kStatPoints), PlacePoints(place));
      for (int car = 0; car < kCarCount; ++car) EXPECT_EQ(U16(out.mZeth, block + kStatDriverPoints + 2 * car), 0);
    }
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

// The same race with a car that never stops: it runs dry on the track and stands, the stuck-car
// rule puts it out of the race, and the race ends for the player with its results and the way back
// to the frontend with the autosave, before the flag. (A car that does take the pit lane is served
// in its box, refuelled with it, and handed back at the exit line: the sixteen-lap race above.)
TEST(LongRace, ACarThatNeverStopsRunsDryAndIsPutOutOfTheRace) {
  const std::string card = weekend::ScratchFolder("long_race_dry");
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/long_race.txt");
    setup.mAfterScript = weekend::SourcePath("scripts/after_finish_replay.txt");
    setup.mAfterEvent = "end for player";
    setup.mDrive = true;
    setup.mPitAfterLap = 0;
    setup.mCard = card;
    setup.mFrames = 150000;
    // The fuel on board once the player's session has ended.
    float fuelAtTheEnd = -1.0f;
    setup.mEachFrame = [&](const std::vector<Event>& events) {
      const Event* race = Find(events, "advance 5");
      if (!race || fuelAtTheEnd >= 0.0f || !Find(events, "end for player", race->mTick) || !gpPhysicsGame) return;
      if (auto* car = dynamic_cast<PhysicsCar*>(gpPhysicsGame->BodyOfCar(0))) fuelAtTheEnd = car->mEngine.mFuel;
    };
    setup.mDone = [](const std::vector<Event>& events) {
      const Event* end = Find(events, "end for player", 3000);
      return end && weekend::BackAndAutosaved(events, end->mTick);
    };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    const Event* weekendRace = Find(ev, "advance 5");
    const Event* lights = weekendRace ? Find(ev, "start of session", weekendRace->mTick) : nullptr;
    EXPECT_NE(lights, nullptr);
    if (!lights) return false;
    // Never in the pit lane, and past the laps its first fuel load lasts.
    const Event* entered = Find(ev, "player in pit lane", lights->mTick);
    const Event* ended = Find(ev, "end for player", lights->mTick);
    EXPECT_TRUE(!entered || (ended && ended->mTick < entered->mTick)) << "the car took the pit lane";
    const Event* lap4 = Find(ev, "player lap 4", lights->mTick);
    EXPECT_NE(lap4, nullptr) << "the car never got to lap 4";
    if (!lap4) return false;
    // Dry and standing: put out of the race by the rule, before the leader takes the flag.
    const Event* end = Find(ev, "end for player", lap4->mTick);
    EXPECT_NE(end, nullptr) << "the standing car was never put out of the race";
    if (!end) return false;
    EXPECT_EQ(fuelAtTheEnd, 0.0f);
    const Event* retired = Find(ev, "car retired 0", lap4->mTick);
    EXPECT_TRUE(retired && retired->mTick == end->mTick);
    const Event* flag = Find(ev, "end of session", lights->mTick);
    EXPECT_TRUE(!flag || flag->mTick > end->mTick) << "the flag fell with the player's car still running";
    EXPECT_NE(Find(ev, "race phase 5", end->mTick), nullptr);
    EXPECT_TRUE(weekend::BackAndAutosaved(ev, end->mTick));
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

}  // namespace

// A single grand prix weekend played through the real frontend and every session of the weekend,
// the autosave it ends with, and a second start of the program that loads that save; the card
// dialog's flows for a card that is missing, unformatted, damaged or holds a save already.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/data_log.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/save/memory_card.h"
#include "frontend/save/save_record.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/game_module.h"
#include "game/mode_manager.h"
#include "game/sessions/race_classification.h"
#include "tests/weekend/driven_race.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

// What a run leaves for the checks: the live save state when the run ended, and the race's
// results as its results page showed them.
struct Outcome {
  std::vector<int32_t> mVariables;
  std::vector<uint8_t> mZeth;
  RaceResultEntry mResults[kCarCount] = {};
  bool mResultsSeen = false;
};

void KeepSaveState(Outcome& out) {
  out.mVariables.resize(kFEVariableCount);
  for (int i = 0; i < kFEVariableCount; ++i) out.mVariables[i] = GetFEVariable(i);
  const auto* zeth = static_cast<const uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  if (zeth) out.mZeth.assign(zeth, zeth + kZethSaveGameSize);
}

// The first event at or after from whose name starts with prefix.
const Event* FindPrefix(const std::vector<Event>& events, const std::string& prefix, uint64_t from = 0) {
  for (const Event& e : events)
    if (e.mTick >= from && e.mWhat.compare(0, prefix.size(), prefix) == 0) return &e;
  return nullptr;
}

// The screens in the order they became current.
std::vector<int> Screens(const std::vector<Event>& events) {
  std::vector<int> screens;
  for (const Event& e : events)
    if (e.mWhat.compare(0, 7, "screen ") == 0) {
      const int s = std::stoi(e.mWhat.substr(7));
      if (s >= 0 && (screens.empty() || screens.back() != s)) screens.push_back(s);
    }
  return screens;
}

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
int32_t S32(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// A weekend of one event, from the language screen to the autosave after the race: the script,
// and the screens its menus pass from the language screen to the loading screen.
bool PlayTheWeekend(const std::string& script, const std::vector<int>& menus, const std::string& card, Outcome& out) {
  weekend::RunSetup setup;
  setup.mScript = weekend::SourcePath(script);
  setup.mCard = card;
  setup.mFrames = 42000;
  setup.mEachFrame = [&out](const std::vector<Event>& events) {
    if (!out.mResultsSeen) out.mResultsSeen = weekend::CopyResultsPage(events, out.mResults);
  };
  setup.mDone = [&out](const std::vector<Event>& events) {
    // Back in the frontend after the race, its autosave dialog has come and gone.
    const Event* back = Find(events, "reinit gamestate 1", 2000);
    if (!back) return false;
    const Event* autosave = Find(events, "card 23", back->mTick);
    if (!autosave || !Find(events, "card -1", autosave->mTick)) return false;
    KeepSaveState(out);
    return true;
  };
  const weekend::RunRecord run = weekend::RunWeekend(setup);
  const std::vector<Event>& ev = run.mEvents;
  SCOPED_TRACE(weekend::Describe(ev));

  const std::vector<int> screens = Screens(ev);
  EXPECT_TRUE(screens.size() >= menus.size() && std::equal(menus.begin(), menus.end(), screens.begin()));
  // The start-up card check found no save and wrote one.
  EXPECT_NE(Find(ev, "card 0"), nullptr);
  // The weekend's rules as the event options set them.
  const Event* rules =
      FindPrefix(ev, "rules ", Find(ev, "reinit gamestate 0") ? Find(ev, "reinit gamestate 0")->mTick : 0);
  EXPECT_NE(rules, nullptr);
  if (rules) {
    EXPECT_NE(rules->mWhat.find("Damage=2 Failures=1 Penalties=1 IPS=1"), std::string::npos) << rules->mWhat;
    EXPECT_NE(rules->mWhat.find("Flags=1 GameBreakers=1 RaceLength=4"), std::string::npos) << rules->mWhat;
  }

  // The sessions in weekend order, each chosen from the end menu of the one before.
  const Event* preview = Find(ev, "session 0");
  EXPECT_NE(preview, nullptr);
  const Event* practice = Find(ev, "advance 2");
  const Event* qualifying = Find(ev, "advance 3");
  const Event* warmup = Find(ev, "advance 4");
  const Event* race = Find(ev, "advance 5");
  EXPECT_TRUE(practice && qualifying && warmup && race);
  if (!practice || !qualifying || !warmup || !race) return false;
  EXPECT_LT(practice->mTick, qualifying->mTick);
  EXPECT_LT(qualifying->mTick, warmup->mTick);
  EXPECT_LT(warmup->mTick, race->mTick);
  // Practice: the car stood in its pit box (the pit-box menu), and the menu's end of the session
  // ended it.
  EXPECT_NE(Find(ev, "stopped in pit 0", practice->mTick), nullptr);
  const Event* practiceEnd = Find(ev, "ready", practice->mTick);
  EXPECT_TRUE(practiceEnd && practiceEnd->mTick < qualifying->mTick);
  // Practice, qualifying and warm-up start with the car parked in its garage, handed to the
  // computer driver there, which holds it until the pit-box menu ends the session: it stops once
  // (in the garage), never at its pit box, and never leaves the pit lane.
  for (const Event* session : {practice, qualifying, warmup}) {
    const Event* ready = Find(ev, "ready", session->mTick);
    EXPECT_NE(ready, nullptr) << session->mWhat;
    if (!ready) continue;
    EXPECT_EQ(
        weekend::Count(ev, "stopped in pit 0", session->mTick) - weekend::Count(ev, "stopped in pit 0", ready->mTick),
        1)
        << session->mWhat;
    const Event* left = Find(ev, "player left pit lane", session->mTick);
    EXPECT_TRUE(!left || left->mTick > ready->mTick) << session->mWhat;
  }
  // Qualifying sent its grid before the warm-up.
  const Event* grid = Find(ev, "qualify grid", qualifying->mTick);
  EXPECT_TRUE(grid && grid->mTick < warmup->mTick);

  // The race: the grid, the lights, the flag, the cars home, the results, the way back.
  const Event* lights = Find(ev, "start of session", race->mTick);
  const Event* flag = Find(ev, "end of session", race->mTick);
  const Event* results = Find(ev, "race phase 5", race->mTick);
  const Event* back = Find(ev, "reinit gamestate 1", race->mTick);
  EXPECT_TRUE(lights && flag && results && back);
  if (!lights || !flag || !results || !back) return false;
  EXPECT_LT(lights->mTick, flag->mTick);
  EXPECT_LT(flag->mTick, results->mTick);
  EXPECT_LT(results->mTick, back->mTick);
  EXPECT_NE(Find(ev, "car finished 1", flag->mTick), nullptr) << "a computer car took the flag";
  EXPECT_NE(run.mLog.find("The chequered flag is out, the race is over\n"), std::string::npos);
  // Failures and penalties happened among the computer cars, and a computer car was served by its
  // crew in its box.
  EXPECT_TRUE(weekend::Has(ev, "failure "));
  EXPECT_TRUE(weekend::Has(ev, "stop-go served "));
  bool served = false;
  for (const Event& e : ev)
    if (e.mTick > lights->mTick && e.mTick < flag->mTick && e.mWhat.compare(0, 15, "stopped in pit ") == 0 &&
        e.mWhat != "stopped in pit 0")
      served = true;
  EXPECT_TRUE(served);
  // The player retired from the pause menu after the flag.
  const Event* retired = Find(ev, "car retired 0", flag->mTick);
  EXPECT_TRUE(retired && retired->mTick < results->mTick);
  // The frontend came back and its autosave ran.
  const Event* autosave = Find(ev, "card 23", back->mTick);
  EXPECT_NE(autosave, nullptr);
  return !::testing::Test::HasFailure();
}

TEST(RaceWeekend, ASingleGrandPrixWeekendFromTheMenusToTheAutosaveAndItsLoadAtTheNextStart) {
  const std::string card = weekend::ScratchFolder("single_gp");
  const std::string keptFile = card + "/../single_gp_outcome.bin";
  // Run 1 in a child of its own: the weekend, its checks, and what it left saved.
  const int first = weekend::InChild([&] {
    Outcome out;
    // The menus: language, main menu, single player, driver, circuit, event options, loading.
    const bool ok =
        PlayTheWeekend("scripts/single_gp_weekend.txt",
                       {kFEScreenLanguageSelect, kFEScreenMain, kFEScreenSinglePlayer, kFEScreenDriverSelect,
                        kFEScreenTrackSelect, kFEScreenEventOptions, kFEScreenLoading},
                       card, out);
    EXPECT_FALSE(out.mZeth.empty());
    EXPECT_TRUE(out.mResultsSeen);
    // A single grand prix scores no championship points: its season record counts the race and
    // the player's place in it, and the points that place is worth.
    int32_t place = 0;
    for (int i = 0; i < kCarCount; ++i)
      if (out.mResults[i].mCar == 0) place = out.mResults[i].mClassified ? i + 1 : kUnclassifiedResult;
    if (!out.mZeth.empty()) {
      const size_t block = zeth::kSeasonSingleGP;
      EXPECT_EQ(U16(out.mZeth, block + kStatRaces), 1);
      EXPECT_EQ(out.mZeth[block + kStatRoundFinish], place) << "round 1";
      EXPECT_EQ(U16(out.mZeth, block + kStatPoints), PlacePoints(place));
      for (int car = 0; car < kCarCount; ++car) EXPECT_EQ(U16(out.mZeth, block + kStatDriverPoints + 2 * car), 0);
    }
    // The classification: laps never increase down the order, classified cars first.
    for (int i = 1; i < kCarCount; ++i) {
      EXPECT_LE(out.mResults[i].mLaps, out.mResults[i - 1].mLaps);
      EXPECT_LE(out.mResults[i].mClassified, out.mResults[i - 1].mClassified);
    }
    EXPECT_EQ(out.mResults[0].mLaps, 4);
    // The frontend took the race's result: one round raced, and the round's place is the player's.
    if (!out.mVariables.empty()) {
      EXPECT_EQ(out.mVariables[869], 1) << "one round raced";
      EXPECT_EQ(out.mVariables[584], 1) << "one race in the career";
    }
    FILE* f = std::fopen(keptFile.c_str(), "wb");
    if (f) {
      std::fwrite(out.mZeth.data(), 1, out.mZeth.size(), f);
      std::fwrite(out.mVariables.data(), sizeof(int32_t), out.mVariables.size(), f);
      std::fclose(f);
    }
    return ok && !::testing::Test::HasFailure();
  });
  ASSERT_EQ(first, 0) << "the weekend run failed (its messages are above)";

  // The card holds the save the frontend had when the autosave closed.
  const std::string dataFile = weekend::CardDataFile(card);
  ASSERT_FALSE(dataFile.empty());
  const std::vector<uint8_t> data = weekend::ReadBytes(dataFile);
  ASSERT_GE(data.size(), kSaveRecordSize);
  EXPECT_EQ(CheckSaveRecord(data.data(), data.size()), SaveRecordCheck::kAccepted);
  const std::vector<uint8_t> kept = weekend::ReadBytes(keptFile);
  ASSERT_EQ(kept.size(), kZethSaveGameSize + sizeof(int32_t) * kFEVariableCount);
  const std::vector<uint8_t> savedZeth(data.begin() + 5340, data.begin() + 5340 + kZethSaveGameSize);
  const std::vector<uint8_t> keptZeth(kept.begin(), kept.begin() + kZethSaveGameSize);
  EXPECT_TRUE(savedZeth == keptZeth) << "the card holds the progress the run ended with";

  // Run 2: a new start of the program with that card; the start-up check loads the save.
  const int second = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/start_with_save.txt");
    setup.mCard = card;
    setup.mFrames = 3000;
    Outcome out;
    setup.mDone = [&out](const std::vector<Event>& events) {
      const Event* check = Find(events, "card 0");
      if (!check || !Find(events, "card -1", check->mTick) || !Find(events, "screen 1", check->mTick)) return false;
      KeepSaveState(out);
      return true;
    };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    SCOPED_TRACE(weekend::Describe(run.mEvents));
    EXPECT_EQ(run.mLog.find("Save record refused"), std::string::npos);
    EXPECT_TRUE(out.mZeth == savedZeth) << "the loaded progress is the saved one";
    // Points, standings and the player's time total as saved.
    for (int car = 0; car < kCarCount; ++car)
      EXPECT_EQ(U16(out.mZeth, zeth::kSeasonSingleGP + kSeasonDriverPoints + 2 * car),
                U16(keptZeth, zeth::kSeasonSingleGP + kSeasonDriverPoints + 2 * car));
    EXPECT_EQ(S32(out.mZeth, zeth::kPlayerTimeWord), S32(keptZeth, zeth::kPlayerTimeWord));
    // The kept FE variables (progress, unlocks, options) as saved, but for the six the load sets.
    std::vector<int32_t> keptVariables(kFEVariableCount);
    std::memcpy(keptVariables.data(), kept.data() + kZethSaveGameSize, sizeof(int32_t) * kFEVariableCount);
    for (int v : {584, 600, 603, 604, 869, 870, 1308})
      EXPECT_EQ(out.mVariables[v], keptVariables[v]) << "FE variable " << v;
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(second, 0) << "the second start failed (its messages are above)";
}

// The first round of a full grand prix season: the same weekend started from the championship's
// race review, whose race scores championship points and shows the standings pages.
TEST(RaceWeekend, AFullGrandPrixRoundScoresTheChampionshipPointsAndTheNextStartFindsThemSaved) {
  const std::string card = weekend::ScratchFolder("full_gp");
  const int first = weekend::InChild([&] {
    Outcome out;
    // The menus: language, main menu, single player, driver, event options, race review, loading.
    const bool ok =
        PlayTheWeekend("scripts/full_gp_round.txt",
                       {kFEScreenLanguageSelect, kFEScreenMain, kFEScreenSinglePlayer, kFEScreenDriverSelect,
                        kFEScreenEventOptions, kFEScreenRaceReview, kFEScreenLoading},
                       card, out);
    EXPECT_TRUE(out.mResultsSeen);
    if (out.mZeth.empty()) return false;
    // The points of the first six classified cars, by car and by team, in the full grand prix
    // season record and in the championship table's mirror of its slot (slot 1).
    static constexpr int32_t kPoints[6] = {10, 6, 4, 3, 2, 1};
    std::vector<int32_t> drivers(kCarCount, 0), teams(kCarCount / 2, 0);
    for (int i = 0; i < 6; ++i)
      if (out.mResults[i].mClassified) {
        drivers[out.mResults[i].mCar] = kPoints[i];
        teams[out.mResults[i].mCar / 2] += kPoints[i];
      }
    const size_t block = zeth::kSeasonFullGP;
    for (int car = 0; car < kCarCount; ++car) {
      EXPECT_EQ(U16(out.mZeth, block + kStatDriverPoints + 2 * car), drivers[car]) << "car " << car;
      EXPECT_EQ(out.mZeth[ChampionshipTable::kSaveMirrorOffset + ChampionshipTable::kDrivers + car], drivers[car])
          << "car " << car;
    }
    for (int team = 0; team < kCarCount / 2; ++team)
      EXPECT_EQ(U16(out.mZeth, block + kStatTeamPoints + 2 * team), teams[team]) << "team " << team;
    EXPECT_EQ(U16(out.mZeth, block + kStatRaces), 1);
    return ok && !::testing::Test::HasFailure();
  });
  ASSERT_EQ(first, 0) << "the round's run failed (its messages are above)";

  const std::vector<uint8_t> data = weekend::ReadBytes(weekend::CardDataFile(card));
  ASSERT_GE(data.size(), kSaveRecordSize);
  ASSERT_EQ(CheckSaveRecord(data.data(), data.size()), SaveRecordCheck::kAccepted);
  const std::vector<uint8_t> savedZeth(data.begin() + 5340, data.begin() + 5340 + kZethSaveGameSize);
  const int second = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/start_with_save.txt");
    setup.mCard = card;
    setup.mFrames = 3000;
    Outcome out;
    setup.mDone = [&out](const std::vector<Event>& events) {
      const Event* check = Find(events, "card 0");
      if (!check || !Find(events, "card -1", check->mTick) || !Find(events, "screen 1", check->mTick)) return false;
      KeepSaveState(out);
      return true;
    };
    weekend::RunWeekend(setup);
    // The standings as the round left them.
    EXPECT_TRUE(out.mZeth == savedZeth);
    int32_t total = 0;
    for (int car = 0; car < kCarCount && !out.mZeth.empty(); ++car)
      total += U16(out.mZeth, zeth::kSeasonFullGP + kStatDriverPoints + 2 * car);
    EXPECT_EQ(total, 26);
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(second, 0) << "the second start failed (its messages are above)";
}

// A challenge from its menu to its end: the judge fails the undriven car, the end menu's quit
// goes back to the frontend, whose autosave writes the card.
TEST(RaceWeekend, AChallengeIsJudgedAndItsQuitReturnsToTheFrontendAndItsAutosave) {
  const std::string card = weekend::ScratchFolder("challenge");
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/challenge_failed.txt");
    setup.mCard = card;
    setup.mFrames = 6000;
    setup.mDone = [](const std::vector<Event>& events) { return weekend::BackAndAutosaved(events); };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    const std::vector<int> screens = Screens(ev);
    const std::vector<int> menus = {
        kFEScreenLanguageSelect,  kFEScreenMain,          kFEScreenSinglePlayer, kFEScreenChallengeSelectLevel,
        kFEScreenChallengeSelect, kFEScreenChallengeDesc, kFEScreenLoading};
    EXPECT_TRUE(screens.size() >= menus.size() && std::equal(menus.begin(), menus.end(), screens.begin()));
    EXPECT_NE(run.mLog.find("Gametype : Single Player Challenge\n"), std::string::npos);
    // The challenge, its start, the judge's end, the quit and the way back, in that order.
    const Event* challenge = Find(ev, "session 8");
    const Event* start = challenge ? Find(ev, "start of session", challenge->mTick) : nullptr;
    const Event* judged = start ? Find(ev, "ready", start->mTick) : nullptr;
    const Event* quit = judged ? Find(ev, "quit", judged->mTick) : nullptr;
    const Event* back = quit ? Find(ev, "reinit gamestate 1", quit->mTick) : nullptr;
    EXPECT_NE(back, nullptr);
    if (!back) return false;
    // The challenge told the frontend its result, and the frontend came back to the challenges.
    EXPECT_NE(Find(ev, "mode result 11", back->mTick), nullptr);
    const Event* shown = Find(ev, "screen " + std::to_string(kFEScreenChallengeSelect), back->mTick);
    EXPECT_NE(shown, nullptr);
    EXPECT_NE(Find(ev, "card 23", back->mTick), nullptr);
    return !::testing::Test::HasFailure();
  });
  ASSERT_EQ(status, 0) << "the challenge run failed (its messages are above)";
  const std::vector<uint8_t> data = weekend::ReadBytes(weekend::CardDataFile(card));
  ASSERT_GE(data.size(), kSaveRecordSize);
  EXPECT_EQ(CheckSaveRecord(data.data(), data.size()), SaveRecordCheck::kAccepted);
}

// A save cut short at any byte (a write the process did not finish) is refused by the next
// start-up's load, which says so and goes on to the card dialog's damaged-save message.
TEST(RaceWeekend, ASaveCutShortIsRefusedAtTheNextStartWithoutHarm) {
  const std::string card = weekend::ScratchFolder("cut_save");
  ASSERT_TRUE(weekend::MakeNewSave(card));
  const std::string dataFile = weekend::CardDataFile(card);
  const std::vector<uint8_t> whole = weekend::ReadBytes(dataFile);
  ASSERT_EQ(CheckSaveRecord(whole.data(), whole.size()), SaveRecordCheck::kAccepted);
  for (const size_t cut : {size_t{0}, size_t{1}, size_t{11}, size_t{12}, size_t{5340}, size_t{kSaveRecordSize - 1}}) {
    SCOPED_TRACE("the save cut after " + std::to_string(cut) + " bytes");
    {
      FILE* f = std::fopen(dataFile.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      if (cut) std::fwrite(whole.data(), 1, cut, f);
      std::fclose(f);
    }
    const int status = weekend::InChild([&] {
      weekend::RunSetup setup;
      setup.mScript = weekend::SourcePath("scripts/start_with_save.txt");
      setup.mCard = card;
      setup.mFrames = 1500;
      setup.mDone = [](const std::vector<Event>& events) { return Find(events, "card 10") != nullptr; };
      const weekend::RunRecord run = weekend::RunWeekend(setup);
      SCOPED_TRACE(weekend::Describe(run.mEvents));
      EXPECT_NE(run.mLog.find("Save record refused"), std::string::npos);
      EXPECT_NE(Find(run.mEvents, "card 10"), nullptr) << "the damaged-save message";
      return !::testing::Test::HasFailure();
    });
    EXPECT_EQ(status, 0);
  }
}

// The card dialog's states in the order the run showed them ("card N"; -1 while it is shut).
std::vector<int> CardStates(const std::vector<Event>& events) {
  std::vector<int> states;
  for (const Event& e : events)
    if (e.mWhat.rfind("card ", 0) == 0 && e.mWhat.rfind("card awarded", 0) != 0)
      states.push_back(std::stoi(e.mWhat.substr(5)));
  return states;
}

std::string Listed(const std::vector<int>& states) {
  std::string text;
  for (const int s : states) text += std::to_string(s) + " ";
  return text;
}

// A start of the program on the card, played by the script until the card dialog has shown
// `states` and closed; `hand` is called each frame with the frames since the dialog first showed
// `cue` (the test's hand on the card). The autosave setting's values while the dialog showed go
// to *autosave, each as it came.
bool PlayCardDialog(const std::string& card, const char* script, const std::vector<int>& states,
                    std::vector<int32_t>* autosave = nullptr, int cue = -2, const std::function<void(int)>& hand = {}) {
  weekend::RunSetup setup;
  setup.mScript = weekend::SourcePath(script);
  setup.mCard = card;
  setup.mFrames = 2500;
  int since = -1;
  setup.mEachFrame = [&](const std::vector<Event>& events) {
    if (since < 0 && Find(events, "card " + std::to_string(cue))) since = 0;
    if (since >= 0 && hand) hand(since++);
    const std::vector<int> shown = CardStates(events);
    const int32_t setting = GetFEVariable(kFEVarAutosave);
    if (autosave && !shown.empty() && shown.back() >= 0 && (autosave->empty() || autosave->back() != setting))
      autosave->push_back(setting);
  };
  setup.mDone = [&](const std::vector<Event>& events) {
    const std::vector<int> seen = CardStates(events);
    return seen.size() >= states.size() && seen.back() == -1;
  };
  const weekend::RunRecord run = weekend::RunWeekend(setup);
  SCOPED_TRACE(weekend::Describe(run.mEvents));
  EXPECT_EQ(Listed(CardStates(run.mEvents)), Listed(states));
  return !::testing::Test::HasFailure();
}

bool SaveAccepted(const std::string& card) {
  const std::string file = weekend::CardDataFile(card);
  const std::vector<uint8_t> bytes = weekend::ReadBytes(file);
  return !file.empty() && CheckSaveRecord(bytes.data(), bytes.size()) == SaveRecordCheck::kAccepted;
}

// No card in the slot: the dialog waits for one. Left out, the player goes on without saving
// (the autosave is turned off); put in while the dialog waits, the check runs again on it, finds
// no save, and the player goes on without saving all the same.
TEST(CardDialog, WithNoCardInTheSlotTheDialogWaitsAndThePlayerGoesOnWithoutSaving) {
  struct Case {
    const char* mName;
    const char* mScript;
    bool mPutIn;
    std::vector<int> mStates;
  };
  const Case cases[] = {
      {"left out", "scripts/card_left_out.txt", false, {-1, 0, 1, 3, 18, 34, -1}},
      {"put in", "scripts/card_put_in.txt", true, {-1, 0, 1, 0, 19, 3, 18, 34, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string card = weekend::ScratchFolder(std::string("card_out_") + (c.mPutIn ? "put_in" : "left"));
    const std::string out = card + "/port0.out";
    std::ofstream(out) << "\n";
    const int status = weekend::InChild([&] {
      std::vector<int32_t> autosave;
      // Sixty frames (over a second) into the wait, the card goes in.
      const auto putIn = [&](int frames) {
        if (c.mPutIn && frames == 60) std::filesystem::remove(out);
      };
      const bool played = PlayCardDialog(card, c.mScript, c.mStates, &autosave, 1, putIn);
      EXPECT_EQ(autosave, (std::vector<int32_t>{1, 0})) << "going on without saving turns the autosave off";
      return played && !::testing::Test::HasFailure();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::filesystem::exists(out), !c.mPutIn);
    EXPECT_EQ(weekend::CardDataFile(card), "") << "nothing saved";
  }
}

// An unformatted card: the player formats it from the dialog, and a new save is written on it.
TEST(CardDialog, AnUnformattedCardIsFormattedAndGetsANewSave) {
  const std::string card = weekend::ScratchFolder("card_unformatted");
  std::filesystem::create_directories(card + "/port0/LEFTOVER");
  std::ofstream(card + "/port0.card") << "QZMC 4 8000 2 0\n";
  const int status = weekend::InChild([&] {
    return PlayCardDialog(card, "scripts/card_unformatted.txt", {-1, 0, 29, 4, 5, 14, 30, 20, 18, 34, -1});
  });
  EXPECT_EQ(status, 0);
  std::ifstream description(card + "/port0.card");
  std::string line;
  std::getline(description, line);
  EXPECT_EQ(line, "QZMC 4 8000 2 1") << "the card is formatted";
  EXPECT_FALSE(std::filesystem::exists(card + "/port0/LEFTOVER")) << "the format emptied the card";
  EXPECT_TRUE(SaveAccepted(card));
}

// A damaged save (cut short): the player deletes it from the dialog, and a new save is written.
TEST(CardDialog, ADamagedSaveIsDeletedAndANewOneWritten) {
  const std::string card = weekend::ScratchFolder("card_damaged");
  ASSERT_TRUE(weekend::MakeNewSave(card));
  const std::string dataFile = weekend::CardDataFile(card);
  std::filesystem::resize_file(dataFile, 11);
  ASSERT_FALSE(SaveAccepted(card));
  const int status = weekend::InChild([&] {
    return PlayCardDialog(card, "scripts/card_damaged.txt", {-1, 0, 8, 10, 16, 14, 30, 20, 18, 34, -1});
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(SaveAccepted(card)) << "a whole save in place of the damaged one";
}

// The options' card menu saves over the save already on the card once the player says so.
TEST(CardDialog, TheCardMenuSavesOverTheSaveOnTheCardOnlyWhenThePlayerSaysSo) {
  const std::string card = weekend::ScratchFolder("card_save_over");
  ASSERT_TRUE(weekend::MakeNewSave(card));
  const std::string dataFile = weekend::CardDataFile(card);
  const auto before = std::filesystem::last_write_time(dataFile);
  const int status = weekend::InChild([&] {
    return PlayCardDialog(card, "scripts/card_save_over.txt",
                          {-1, 0, 8, 20, 18, 34, -1, 21, 22, 17, 16, 14, 30, 20, 18, 34, -1});
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(SaveAccepted(card));
  EXPECT_NE(std::filesystem::last_write_time(dataFile), before) << "the save was written again";
}

}  // namespace

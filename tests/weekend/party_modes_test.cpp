// The modes a race runs under beyond the weekend, each from its menu through the real frontend:
// the overtaking onslaught from a save that opens it, and the party modes of two pads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/save/save_record.h"
#include "frontend/screens/sports_cards_screen.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "tests/weekend/weekend_harness.h"
#include "tools/mkdisc/card_record_writer.h"

namespace {

using weekend::Event;
using weekend::Find;

// The save on the card given every card in gold, and the set words the sports cards screen keeps
// for them: all eleven teams' sets complete in every tier.
bool GiveEveryCardSet(const std::string& card) {
  const std::string path = weekend::CardDataFile(card);
  std::vector<uint8_t> bytes = weekend::ReadBytes(path);
  if (bytes.size() < kSaveRecordSize || CheckSaveRecord(bytes.data(), bytes.size()) != SaveRecordCheck::kAccepted)
    return false;
  SaveRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  std::vector<uint8_t> zeth(record.mZethSaveGame, record.mZethSaveGame + kZethSaveGameSize);
  for (int32_t c = 0; c < kCardCount; ++c)
    for (int32_t tier = 0; tier < kCardTiers; ++tier) mkdisc::PutCardTier(zeth, c, tier);
  std::memcpy(record.mZethSaveGame, zeth.data(), kZethSaveGameSize);
  constexpr int32_t kAllTeams = (1 << 11) - 1;
  record.mVariables[kFEVarBronzeSetBits] = kAllTeams;
  record.mVariables[kFEVarSilverSetBits] = kAllTeams;
  record.mVariables[kFEVarGoldSetBits] = kAllTeams | 11 << 11;
  std::memcpy(bytes.data(), &record, sizeof record);
  const uint32_t crc = SaveCrc32(bytes.data() + kSaveRecordPayloadOffset, kSaveRecordPayloadSize);
  std::memcpy(bytes.data(), &crc, sizeof crc);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The onslaught: the player's car stands on its grid slot at the back, where no car can pass it,
// so the countdown of 15 s that no gained place restores ends the event; the race's result pages
// follow and the frontend comes back with its autosave.
TEST(PartyModes, TheOnslaughtEndsWhenItsCountdownRunsOutAndReturnsToTheFrontend) {
  const std::string card = weekend::ScratchFolder("onslaught");
  ASSERT_TRUE(weekend::MakeNewSave(card));
  ASSERT_TRUE(GiveEveryCardSet(card));
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/onslaught.txt");
    setup.mCard = card;
    setup.mFrames = 12000;
    struct {
      int32_t mResult = -1, mPosition = -1, mLeadReached = -1;
    } seen;
    bool ended = false;
    setup.mEachFrame = [&](const std::vector<Event>& events) {
      Game* game = GetGame();
      if (ended || !Find(events, "end for player", 1000) || !game || !game->mpModeManager) return;
      seen.mResult = game->mpModeManager->mRace.mOnslaught.mResult;
      seen.mPosition = game->mpModeManager->mRace.mOnslaught.mPosition;
      seen.mLeadReached = game->mpModeManager->mRace.mOnslaught.mLeadReached;
      ended = true;
    };
    setup.mDone = [](const std::vector<Event>& events) { return weekend::BackAndAutosaved(events); };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    EXPECT_NE(run.mLog.find("Gametype : Overtaking Onslaught\n"), std::string::npos);
    // The quick race menu (offered with every card set) led to the race.
    const Event* menu = Find(ev, "screen " + std::to_string(kFEScreenQuickRace));
    const Event* race = Find(ev, "reinit gamestate 0");
    EXPECT_TRUE(menu && race && menu->mTick < race->mTick);
    const Event* start = race ? Find(ev, "start of session", race->mTick) : nullptr;
    const Event* over = start ? Find(ev, "end for player", start->mTick) : nullptr;
    EXPECT_TRUE(start && over);
    if (!start || !over) return false;
    // 15 s of game time, 24 ticks a second, from the start to the end of the event.
    EXPECT_NEAR(static_cast<double>(over->mTick - start->mTick), 15.0 * 24, 2.0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(seen.mResult, OnslaughtController::kCountdownExpired);
    EXPECT_EQ(seen.mPosition, 21) << "the player's car is last";
    EXPECT_EQ(seen.mLeadReached, 0);
    // The event over, the session is ready at once and the results come; then the way back.
    EXPECT_NE(Find(ev, "ready", over->mTick), nullptr);
    const Event* results = Find(ev, "race phase 5", over->mTick);
    const Event* back = Find(ev, "reinit gamestate 1", over->mTick);
    EXPECT_TRUE(results && back && results->mTick < back->mTick);
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

// Tag team with two pads: the two teams' sizes from the menu, each car waiting on the grid (state
// 7) until the lights and racing (state 0) after; the first player's quit from the pause menu goes
// back to the frontend and its autosave.
TEST(PartyModes, TagTeamWaitsForTheLightsThenRacesAndItsQuitReturnsToTheFrontend) {
  const std::string card = weekend::ScratchFolder("tag_team");
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/tag_team.txt");
    setup.mCard = card;
    setup.mFrames = 8000;
    int32_t before[2] = {-1, -1}, after[2] = {-1, -1}, members[2] = {-1, -1};
    setup.mEachFrame = [&](const std::vector<Event>& events) {
      const Event* race = Find(events, "reinit gamestate 0");
      if (!race || Find(events, "reinit gamestate 1", race->mTick)) return;
      // On the grid (the driving-model phase), and once the race has started.
      const Event* racing = Find(events, "race phase 4", race->mTick);
      const Event* start = racing ? Find(events, "start of session", racing->mTick) : nullptr;
      for (int team = 0; team < 2; ++team) {
        if (!racing) {
          before[team] = GetTagTeamState(team);
          members[team] = gTagTeamState[team].mMemberCount;
        } else if (start) {
          after[team] = GetTagTeamState(team);
        }
      }
    };
    setup.mDone = [](const std::vector<Event>& events) { return weekend::BackAndAutosaved(events); };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    EXPECT_NE(run.mLog.find("Gametype : Multiplayer Tag Team\n"), std::string::npos);
    const Event* menu = Find(ev, "screen " + std::to_string(kFEScreenMultiplayerTagTeam));
    const Event* race = Find(ev, "reinit gamestate 0");
    EXPECT_TRUE(menu && race && menu->mTick < race->mTick);
    if (!race) return false;
    EXPECT_NE(Find(ev,
                   "rules Damage=0 Failures=0 Penalties=0 IPS=0 TyreWear=0 FuelDepletion=0 Flags=1 "
                   "GameBreakers=1 RaceLength=4 GameType=0",
                   race->mTick),
              nullptr);
    EXPECT_NE(Find(ev, "start of session", race->mTick), nullptr);
    for (int team = 0; team < 2; ++team) {
      EXPECT_EQ(before[team], 7) << "team " << team << " before the lights";
      EXPECT_EQ(after[team], 0) << "team " << team << " racing";
    }
    EXPECT_EQ(members[0], 2);
    EXPECT_EQ(members[1], 1);
    const Event* quit = Find(ev, "quit", race->mTick);
    const Event* back = quit ? Find(ev, "reinit gamestate 1", quit->mTick) : nullptr;
    EXPECT_NE(back, nullptr);
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

// Advantage and last man standing: no menu row offers them (the multiplayer menu has split screen,
// tag team, time challenge and the season), so the run goes through the split-screen menus with
// two pads and, on the race-length screen, gives the frontend the mode's game type and its own
// set-up variables (the cars, the circuit, the advantage's rounds and handicap) from the
// split-screen choices; the hand-over then starts the mode. On the grid both players press cross;
// later the first quits from the pause menu.
TEST(PartyModes, AdvantageAndLastManStandingStartFromTheHandOverAndTheirQuitReturnsToTheFrontend) {
  struct Case {
    const char* mName;
    int32_t mGameType;
    const char* mLine;
  };
  for (const Case& c :
       {Case{"advantage", kFEModeAdvantage, "Gametype : Multiplayer Advantage\n"},
        Case{"last_man_standing", kFEModeLastManStanding, "Gametype : Multiplayer Last man Standing\n"}}) {
    SCOPED_TRACE(c.mName);
    const std::string card = weekend::ScratchFolder(c.mName);
    const int status = weekend::InChild([&] {
      weekend::RunSetup setup;
      setup.mScript = weekend::SourcePath("scripts/two_pad_party.txt");
      setup.mCard = card;
      setup.mFrames = 8000;
      bool given = false;
      int32_t maxState[2] = {-1, -1};
      int32_t remaining = -1, starting = -1, rounds = -1, handicap[2] = {-1, -1}, active = -1;
      setup.mEachFrame = [&](const std::vector<Event>& events) {
        if (!given && Find(events, "screen " + std::to_string(kFEScreenMultiplayerSplitScreenLap))) {
          given = true;
          SetFEVariable(kFEVarGameMode, c.mGameType);
          if (c.mGameType == kFEModeAdvantage) {
            SetFEVariable(343, GetFEVariable(307));
            SetFEVariable(344, GetFEVariable(308));
            SetFEVariable(348, GetFEVariable(305));
            SetFEVariable(345, 1);  // two rounds
            SetFEVariable(346, 3);  // the second player starts 3 s further back
          } else {
            SetFEVariable(349, 0);  // two players
            SetFEVariable(350, GetFEVariable(307));
            SetFEVariable(351, GetFEVariable(308));
            SetFEVariable(354, GetFEVariable(305));
          }
        }
        const Event* race = Find(events, "reinit gamestate 0");
        // While the race runs, until the quit.
        if (!race || Find(events, "quit", race->mTick) || !Find(events, "race phase 4", race->mTick)) return;
        for (int p = 0; p < 2; ++p) {
          maxState[p] = std::max(maxState[p], gAdvantageState.mState[p]);
          handicap[p] = gAdvantageState.mHandicap[p];
        }
        active = std::max(active, gAdvantageState.mActive);
        rounds = GetRoundsToPlay();
        remaining = gEliminationState.mRemaining;
        starting = GetStartingPlayerCount();
      };
      setup.mDone = [](const std::vector<Event>& events) { return weekend::BackAndAutosaved(events); };
      const weekend::RunRecord run = weekend::RunWeekend(setup);
      const std::vector<Event>& ev = run.mEvents;
      SCOPED_TRACE(weekend::Describe(ev));
      EXPECT_NE(run.mLog.find(c.mLine), std::string::npos);
      const Event* race = Find(ev, "reinit gamestate 0");
      EXPECT_NE(race, nullptr);
      if (!race) return false;
      EXPECT_NE(Find(ev, "race phase 4", race->mTick), nullptr);
      if (c.mGameType == kFEModeAdvantage) {
        EXPECT_EQ(rounds, 2);
        EXPECT_EQ(handicap[0], 0);
        EXPECT_EQ(handicap[1], 3);
        EXPECT_EQ(active, 1) << "the advantage panel was drawn";
        // Both pressed select: each held 2 s, then was released onto its flying lap, on which the
        // computer driver took its car to the line and gave it back there (lap done).
        for (int p = 0; p < 2; ++p) EXPECT_EQ(maxState[p], kAdvantageLapDone) << "player " << p;
      } else {
        EXPECT_EQ(starting, 2);
        EXPECT_EQ(remaining, 2) << "no lap, no elimination";
      }
      const Event* quit = Find(ev, "quit", race->mTick);
      EXPECT_NE(quit ? Find(ev, "reinit gamestate 1", quit->mTick) : nullptr, nullptr);
      return !::testing::Test::HasFailure();
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace

// The circuit table, the roster queries, the track folder of a round and the driver line-up.
#include <gtest/gtest.h>

#include <cstring>

#include "core/debug_output.h"
#include "core/kernel.h"
#include "game/circuit_info.h"
#include "game/rules/kavro_manager.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;

// The round, driver, difficulty and weather keys, the track folder, the card mask and the roster
// are all global. They are put back around each test so that the results don't depend on the order
// in which the tests run.
class CircuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRosterForTest();
    std::snprintf(TrackFolder, sizeof TrackFolder, "silverstone/");
  }
  void TearDown() override {
    Key<int32_t>("RoundNumber") = 0;
    Key<int32_t>("PlayerDriverNums") = 0;
    Key<uint8_t>("Difficulty") = 0;
    Key<int32_t>("WeatherState") = 0;
    CardTeamMask = 0;
    ResetRosterForTest();
    std::snprintf(TrackFolder, sizeof TrackFolder, "silverstone/");
  }
};

TEST_F(CircuitTest, TheTableHoldsEighteenRoundsInOrder) {
  // Row i must hold round i, because the rows are addressed directly by round number.
  for (int i = 0; i < kCircuitCount; ++i) EXPECT_EQ(kCircuitTable[i].mRound, i);
  EXPECT_STREQ(kCircuitTable[3].mTrackDir, "TRACKS/INTERLAG");
  EXPECT_EQ(kCircuitTable[3].mPitsOnLeft, 1);
  EXPECT_EQ(kCircuitTable[7].mRaceLaps, 78);
  // Asked for a round beyond the table, this lookup falls back to Silverstone, unlike
  // GetRoundNumber, which limits the round to the last row.
  EXPECT_STREQ(GetCircuitDisplayName(99), "Silverstone");
  EXPECT_STRNE(GetCircuitDisplayName(8), "");
}

TEST_F(CircuitTest, LookupsLimitTheRoundTo17) {
  Key<int32_t>("RoundNumber") = 200;
  EXPECT_EQ(GetRoundNumber(), 17);
  EXPECT_STREQ(GetCircuitName(), "Suzuka");
  Key<int32_t>("RoundNumber") = 16;
  EXPECT_TRUE(IsRound16());
  EXPECT_STREQ(GetCircuitShortName(), "Indy");
  // The whole value, 261, would be limited to 17. Getting 5 shows that the low byte is taken
  // before the limit is applied.
  Key<int32_t>("RoundNumber") = 0x105;  // the low byte: round 5
  EXPECT_EQ(GetRoundNumber(), 5);
  EXPECT_EQ(GetCircuitRaceLaps(), 65);
  Key<int32_t>("RoundNumber") = 11;
  EXPECT_EQ(GetCircuitPitsOnLeft(), 1);
}

TEST_F(CircuitTest, SetCurrentCircuitFolder) {
  struct Case {
    int32_t mRound;
    const char* mFolder;
    int32_t mRoundAfter;
    const char* mFolderAfter;
    bool mInvalid;
  };
  // Round 0 leaves the choice to the folder name, which is matched without regard to case and then
  // rewritten in the table's spelling. Any other valid round decides by itself: round 9 replaces
  // "monza/" with "Nurburgring/".
  const Case kCases[] = {
      {200, "silverstone/", 0, "Silverstone/", true},  // out of range: round 0 (the folder's circuit)
      {0, "silverstone/", 0, "Silverstone/", false},
      {0, "monza/", 15, "Monza/", false},
      {0, "SPA_FRANCORCHAMPS/", 14, "Spa_Francorchamps/", false},
      {0, "nowhere/", 0, "Silverstone/", false},  // no match: round 0, never read past the table
      {9, "monza/", 9, "Nurburgring/", false},
  };
  for (const Case& c : kCases) {
    Key<int32_t>("RoundNumber") = c.mRound;
    std::snprintf(TrackFolder, sizeof TrackFolder, "%s", c.mFolder);
    // A fresh capture for each case keeps the message of the out-of-range round from counting for
    // the cases after it.
    ScopedDebugCapture capture;
    SetCurrentCircuitFolder();
    EXPECT_EQ(Key<int32_t>("RoundNumber"), c.mRoundAfter) << c.mFolder;
    EXPECT_STREQ(TrackFolder, c.mFolderAfter) << c.mRound << " " << c.mFolder;
    // Only an out-of-range round is reported. An unknown folder falls back to round 0 silently.
    EXPECT_EQ(capture.Text().find("Invalid Round Number") != std::string::npos, c.mInvalid);
  }
}

TEST_F(CircuitTest, RosterQueries) {
  // The car number has to be searched for in the roster: 2 x 4 + 1 would give 9 for the first
  // call, but the answer is 8.
  EXPECT_EQ(FindCarNumber(4, 1), 8);
  EXPECT_EQ(FindCarNumber(4, 0), 9);
  EXPECT_EQ(FindCarNumber(11, 0), -1);
  Key<int32_t>("PlayerDriverNums") = 9;
  EXPECT_EQ(GetTeamMateCarNumber(), 8);
  // Starts at a value that none of these lookups returns, so the check below proves that the team
  // was written.
  int32_t team = -5;
  EXPECT_STREQ(GetPlayerTeam(0, &team), Roster[9].mTeamName);
  EXPECT_EQ(team, 4);
  Key<int32_t>("PlayerDriverNums") = 0;
  EXPECT_EQ(GetTeamMateCarNumber(), 1);
  Key<int32_t>("PlayerDriverNums") = 40;  // no such driver: the terminator
  EXPECT_STREQ(GetPlayerTeam(0, &team), Roster[kCarCount].mTeamName);
  EXPECT_EQ(team, -1);
  // The roster has one row more than there are cars. This last row ends the searches, and its pit
  // box, 22, is one past the highest box of the cars.
  EXPECT_STREQ(Roster[kCarCount].mCarCode, "END");
  EXPECT_EQ(Roster[kCarCount].mPitBox, 22);
  Key<int32_t>("PlayerDriverNums") = 9;
  EXPECT_STREQ(GetPlayerTeam(kCarCount, &team), Roster[kCarCount].mTeamName);  // no such player entry
  EXPECT_EQ(team, -1);
  EXPECT_EQ(GetPlayerTeamTier(-1), 2);
  Key<int32_t>("PlayerDriverNums") = 0;
  // Each garage has two neighbouring boxes, picked by the seat: garage 4 with seat 1 gives box 9.
  for (int i = 0; i < kCarCount; ++i) EXPECT_EQ(Roster[i].mPitBox, 2 * Roster[i].mGarage + Roster[i].mSeat);
}

TEST_F(CircuitTest, TeamTiersAndTheCardMask) {
  // Driver 40 is not in the roster and gets the middle tier, 2, the same answer as for an invalid
  // player index.
  const struct {
    int32_t mDriver;
    int32_t mTier;
  } kTiers[] = {{0, 1}, {2, 1}, {14, 1}, {6, 2}, {9, 2}, {10, 2}, {16, 2}, {12, 3}, {18, 3}, {20, 3}, {40, 2}};
  for (const auto& t : kTiers) {
    Key<int32_t>("PlayerDriverNums") = t.mDriver;
    EXPECT_EQ(GetPlayerTeamTier(0), t.mTier) << "driver " << t.mDriver;
  }
  Key<int32_t>("PlayerDriverNums") = 12;  // team 6
  // Bit n of the mask stands for team n and improves that team's tier by one: team 6 goes from 3
  // to 2 here, and team 0 from 1 to 0 below.
  CardTeamMask = 1 << 6;
  EXPECT_EQ(GetPlayerTeamTier(0), 2);
  Key<int32_t>("PlayerDriverNums") = 0;
  CardTeamMask = 1 << 0;
  EXPECT_EQ(GetPlayerTeamTier(0), 0);
}

TEST_F(CircuitTest, LineupTimesByRoundDifficultyAndWeather) {
  // Difficulty and weather add one fixed amount to every time of a round, so the gap between
  // fastest and slowest stays at 3520. The cost of rain depends on the difficulty: 33000 - 16000 =
  // 17000 at difficulty 0, but 13000 at difficulty 2. An unknown difficulty such as 9 adds
  // nothing, even in the wet.
  const struct {
    int32_t mRound;
    uint8_t mDifficulty;
    int32_t mWet;
    int32_t mFastest, mSlowest;
  } kCases[] = {
      {1, 3, 0, 76403, 79923},
      {12, 3, 0, 90681, 94201},
      {13, 3, 0, 61731, 65251},
      {1, 0, 1, 76403 + 33000, 79923 + 33000},
      {1, 0, 0, 76403 + 16000, 79923 + 16000},
      {1, 1, 1, 76403 + 18500, 79923 + 18500},
      {1, 2, 0, 76403, 79923},
      {1, 2, 1, 76403 + 13000, 79923 + 13000},
      {1, 9, 1, 76403, 79923},
  };
  for (const auto& c : kCases) {
    // Init writes the reference times into the roster itself, so each case needs a clean one.
    ResetRosterForTest();
    Key<int32_t>("RoundNumber") = c.mRound;
    Key<uint8_t>("Difficulty") = c.mDifficulty;
    Key<int32_t>("WeatherState") = c.mWet;
    DriverLineup lineup;
    lineup.Init();
    int32_t lo = 1 << 30, hi = 0;
    for (int i = 0; i < kCarCount; ++i) {
      lo = std::min(lo, Roster[i].mReferenceTime);
      hi = std::max(hi, Roster[i].mReferenceTime);
    }
    EXPECT_EQ(lo, c.mFastest) << "round " << c.mRound << " difficulty " << int(c.mDifficulty);
    EXPECT_EQ(hi, c.mSlowest);
    // A search that missed its driver would end on the terminator row, and a time stored there
    // would give it away.
    EXPECT_EQ(Roster[kCarCount].mReferenceTime, 0) << "every entry found its driver";
  }
  // Round 10 and rounds outside 1-17 share one table.
  EXPECT_EQ(kReferenceTimeTables[10], kReferenceTimeTables[0]);
}

TEST_F(CircuitTest, LineupSortsByDriverNumberAndPublishesOncePerInit) {
  // Puts four entries out of place, so that the order checked below can only come from the sort in
  // Init.
  std::swap(Roster[0], Roster[5]);
  std::swap(Roster[3], Roster[20]);
  DriverLineup lineup;
  lineup.Init();
  for (int i = 0; i < kCarCount; ++i) EXPECT_EQ(Roster[i].mDriverNumber, i);
  // One Init allows one publication: the first Update sends both messages, the second sends
  // nothing, and Reinit does not allow another. Only the further Init below brings the count to 2.
  gametest::MessageRecorder r({{DRIVER_LINEUP, 0}, {DRIVER_CAR_ASSIGNMENTS, 22}});
  lineup.Update();
  lineup.Update();
  lineup.Reinit();
  lineup.Update();
  EXPECT_EQ(r.Count(DRIVER_LINEUP), 1);
  ASSERT_EQ(r.Count(DRIVER_CAR_ASSIGNMENTS), 1);
  // After the sort, car i belongs to driver i, so each word of the assignments equals its own
  // index.
  for (int i = 0; i < kCarCount; ++i) EXPECT_EQ(r.Of(DRIVER_CAR_ASSIGNMENTS)[0].mWords[i], i);
  lineup.Init();
  lineup.Update();
  EXPECT_EQ(r.Count(DRIVER_LINEUP), 2);
  EXPECT_EQ(gpRoster, Roster);
}

}  // namespace

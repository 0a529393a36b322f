/*
 * Checks how a race's raw lap data becomes a results table, and how such a table becomes
 * championship points, standings and save-record statistics. The classification tests start from
 * an orderly field, change a few cars and read the rows that the classifier fills. The
 * championship and statistics tests skip the classifier: they build result rows directly and
 * compare bytes at fixed offsets in plain buffers that stand for the save record and the progress
 * block. One test runs on the live game data instead, so it copies the progress block, flags and
 * round first and puts them back at its end.
 */
#include "game/sessions/race_classification.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_log.h"
#include "game/game_data.h"
#include "game/gameplay_modes.h"
#include "game/progress_block.h"
#include "game/sessions/race.h"
#include "game/settings_access.h"
#include "platform/ee/fatal.h"

namespace {

// A field where every car finished N laps, car i in position i + 1, 10 s apart.
RaceClassifyInput FinishedField(int32_t laps, int cars = kCarCount) {
  RaceClassifyInput in;
  in.mRaceLaps = laps;
  in.mCarCount = cars;
  in.mChequeredFlag = 1;
  in.mTrackLength = 5000.0f;
  in.mPoleGridTime = 80000;
  // Differs on purpose from car 1's own grid time of 80100, so an estimate shows which of the two
  // values it was worked out from.
  in.mSecondGridTime = 80500;
  for (int i = 0; i < cars; ++i) {
    RaceClassifyCar& c = in.mCars[i];
    c.mLaps = laps;
    // With 10 laps, car 0 has 900000 ms and car 3 has 930000 ms.
    c.mTime = 90000 * laps + 10000 * i;
    // Finishing places count from 1, and the tests below use 0 for a car without one; race
    // positions count from 0.
    c.mPosition = i + 1;
    c.mRacePosition = i;
    c.mFinished = 1;
    c.mGridTime = 80000 + 100 * i;
  }
  return in;
}

// The table has room for the full field whatever mCarCount says, so a test with fewer cars may
// read only the first mCarCount rows.
std::vector<RaceResultEntry> Classify(const RaceClassifyInput& in) {
  std::vector<RaceResultEntry> out(kCarCount);
  Race::Classify(in, out.data());
  return out;
}

TEST(RaceClassification, FinishedFieldKeepsOrderTimesAndLaps) {
  // Gaps of 10 s are far too wide for the spreading of close cars, so every time has to come back
  // unchanged.
  const RaceClassifyInput in = FinishedField(10);
  const auto out = Classify(in);
  for (int i = 0; i < kCarCount; ++i) {
    EXPECT_EQ(out[i].mCar, i);
    EXPECT_EQ(out[i].mTime, in.mCars[i].mTime);
    EXPECT_EQ(out[i].mLaps, 10);
    EXPECT_EQ(out[i].mClassified, 1);
  }
}

struct ThresholdCase {
  int32_t laps;
  int32_t needed;  // fewest laps that classify
};

class ClassificationThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ClassificationThresholdTest, CarNeedsLapsAboveThreshold) {
  const ThresholdCase c = GetParam();
  // The two counts lie on either side of the border: the first must fail to classify, the second
  // must pass.
  for (int32_t have : {c.needed - 1, c.needed}) {
    // Car 1 retired after `have` laps, everybody else finished.
    RaceClassifyInput in = FinishedField(c.laps, 3);
    // At 85000 ms a lap and fewer laps, this car's total is below that of every finisher. Sorting
    // by time alone would put it first, so the order must depend on finishing before it looks at
    // times.
    in.mCars[1] = {have, 85000 * have, 0, 2, 1, 0, 80100, 0.0f};
    const auto out = Classify(in);
    EXPECT_EQ(out[2].mCar, 1) << "the retired car goes behind the finishers";
    EXPECT_EQ(out[2].mLaps, have);
    EXPECT_EQ(out[2].mClassified, have >= c.needed ? 1 : 0) << "laps " << c.laps << " have " << have;
  }
}

// One lap short still classifies in races of 5, 19 and 20 laps; at 60 laps a car may be five
// short, so 55 passes and 54 does not.
INSTANTIATE_TEST_SUITE_P(Laps, ClassificationThresholdTest,
                         ::testing::Values(ThresholdCase{5, 4}, ThresholdCase{19, 18}, ThresholdCase{20, 19},
                                           ThresholdCase{60, 55}));

TEST(RaceClassification, FirstUnclassifiedCarUnclassifiesEveryoneBehind) {
  RaceClassifyInput in = FinishedField(10, 4);
  in.mCars[1] = {2, 170000, 0, 1, 1, 0, 80100, 0.0f};  // retired after 2 laps
  in.mCars[2] = {9, 820000, 0, 2, 1, 0, 80200, 0.0f};  // retired after 9 laps: classified alone
  const auto out = Classify(in);
  EXPECT_EQ(out[0].mCar, 0);
  // Finishers come first, then the retired cars by laps done. Car 2 with 9 laps goes ahead of car
  // 1 with 2, although car 1 has the better race position and the shorter time.
  EXPECT_EQ(out[1].mCar, 3);
  EXPECT_EQ(out[2].mCar, 2);
  EXPECT_EQ(out[2].mClassified, 1);
  EXPECT_EQ(out[3].mCar, 1);
  EXPECT_EQ(out[3].mClassified, 0);
}

TEST(RaceClassification, CloseCarsAreSplitByRandomGap) {
  RaceClassifyInput in = FinishedField(10, 2);
  in.mCars[1].mTime = in.mCars[0].mTime + 200;
  // Classify takes its gap from rand(). Seeding, drawing the expected value and seeding again with
  // the same number makes it draw that value too. This holds only while the gap is the first draw
  // Classify makes for this field.
  srand(7);
  const int32_t r = rand() & 255;
  srand(7);
  const auto out = Classify(in);
  // The gap is replaced, not widened: the original 200 ms disappear and the second car lands
  // between 255 and 510 ms behind the first.
  EXPECT_EQ(out[1].mTime, in.mCars[0].mTime + 255 + r);
  // 500 ms or more apart: kept.
  in.mCars[1].mTime = in.mCars[0].mTime + 500;
  EXPECT_EQ(Classify(in)[1].mTime, in.mCars[0].mTime + 500);
}

struct PenaltyCase {
  int32_t penalties;
  // Index into the results, so 0 is the winner. One penalty adds 25000 ms, which passes the cars
  // 10 and 20 s behind but not the one at 30 s, giving index 2.
  int32_t expectedPlace;
};

class PenaltyTest : public ::testing::TestWithParam<PenaltyCase> {};

TEST_P(PenaltyTest, PlayerMovesBackPastFasterEntries) {
  RaceClassifyInput in = FinishedField(10, 8);  // 10 s gaps
  in.mPlayerCar = 0;
  in.mPlayerPenalties = GetParam().penalties;
  const auto out = Classify(in);
  const int place = GetParam().expectedPlace;
  EXPECT_EQ(out[place].mCar, 0);
  EXPECT_EQ(out[place].mTime, in.mCars[0].mTime + 25000 * GetParam().penalties);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i].mClassified, 1);
  // Moving the player back must leave the whole table sorted. Equal neighbours are allowed,
  // because two penalties give the player exactly the time of car 5.
  for (int i = 0; i + 1 < 8; ++i) EXPECT_LE(out[i].mTime, out[i + 1].mTime);
}

// Two penalties: +50000 ms passes the cars 10, 20, 30 and 40 s behind; the one 50 s behind is equal.
INSTANTIATE_TEST_SUITE_P(Penalties, PenaltyTest,
                         ::testing::Values(PenaltyCase{0, 0}, PenaltyCase{1, 2}, PenaltyCase{2, 4}));

TEST(RaceClassification, PenaltyStopsAtEqualTime) {
  RaceClassifyInput in = FinishedField(10, 8);
  // mPlayerCar is not set here, so the test relies on its default naming car 0.
  in.mPlayerPenalties = 2;
  const auto out = Classify(in);
  EXPECT_EQ(out[4].mCar, 0);
  // Both cars now stand at 950000 ms. Only a strictly faster entry is passed, so the penalised car
  // stays in front on a tie.
  EXPECT_EQ(out[5].mCar, 5);
  EXPECT_EQ(out[5].mTime, out[4].mTime);
}

TEST(RaceClassification, PenaltyDoesNotPassCarsLapsDown) {
  RaceClassifyInput in = FinishedField(10, 4);
  in.mCars[3] = {9, 815000, 0, 3, 1, 0, 80300, 0.0f};  // retired a lap down, 10 s "behind" car 0
  in.mPlayerPenalties = 2;
  const auto out = Classify(in);
  EXPECT_EQ(out[0].mCar, 1);
  EXPECT_EQ(out[1].mCar, 2);
  // Car 0 now has 950000 ms, so it falls behind cars 1 and 2 at 910000 and 920000. Car 3 shows
  // only 815000, but for 9 laps instead of 10, so the move stops in front of it.
  EXPECT_EQ(out[2].mCar, 0);
  EXPECT_EQ(out[3].mCar, 3);
}

// The places must end up as 1 to 4 without holes: cars 0 and 1 both come down from 2 to 1, car 1
// is then moved to 2, car 2 keeps 3 and car 3 closes up from 5 to 4.
TEST(RaceClassification, DuplicatePositionsAndGapsBecomeUnique) {
  RaceClassifyInput in = FinishedField(10, 4);
  in.mCars[0].mPosition = 2;  // 2, 2, 3, 5: gap at 1 and 4
  in.mCars[1].mPosition = 2;
  in.mCars[2].mPosition = 3;
  in.mCars[3].mPosition = 5;
  for (int i = 0; i < 4; ++i) in.mCars[i].mTime = 900000 + 1000 * i;
  const auto out = Classify(in);
  std::vector<int> seen(4, 0);
  // Counting rows per car catches a car written twice as well as one that was lost, which the
  // order checks alone would not explain.
  for (int i = 0; i < 4; ++i) ++seen[out[i].mCar];
  for (int s : seen) EXPECT_EQ(s, 1);
  // Both pulled to 1; the higher index moves back on equal counts.
  EXPECT_EQ(out[0].mCar, 0);
  EXPECT_EQ(out[1].mCar, 1);
  EXPECT_EQ(out[2].mCar, 2);
  EXPECT_EQ(out[3].mCar, 3);
}

TEST(RaceClassification, NobodyFinishedEstimatesFromGridTime) {
  RaceClassifyInput in = FinishedField(10, 2);
  in.mChequeredFlag = 1;
  for (int i = 0; i < 2; ++i) {
    // The flag is out but no car has finished, so there is no finisher's time to measure from and
    // each car is projected from its own 8 laps.
    in.mCars[i].mFinished = 0;
    in.mCars[i].mPosition = 0;
    in.mCars[i].mLaps = 8;
    in.mCars[i].mTime = 8 * 90000 + 20000 * i;
  }
  const auto out = Classify(in);
  // Two missing laps at 110% of the car's grid time, plus 0 to 255 ms taken from the bits of its
  // own time: 720000 + 2 * 88000 + 191 = 896191. The small offset needs no random draw, so it is
  // repeatable. Car 1 gets 740000 + 2 * 88110 + 210 = 916430.
  const int32_t t0 = 720000 + 2 * static_cast<int32_t>(1.1 * 80000) + ((720000 >> 10) & 255);
  const int32_t t1 = 740000 + 2 * static_cast<int32_t>(1.1 * 80100) + ((740000 >> 10) & 255);
  EXPECT_EQ(out[0].mTime, t0);
  EXPECT_EQ(out[1].mTime, t1);
  EXPECT_EQ(out[0].mLaps, 10);
  // The gap of 20239 ms is divided by a lap length that is never below the second grid time. Here
  // 896191 / 8 = 112023 is the larger, the quotient is 0, and car 1 is also credited with 10 laps.
  EXPECT_EQ(out[1].mLaps, 10 - (t1 - t0) / (t0 / 8 > 80500 ? t0 / 8 : 80500));
}

TEST(RaceClassification, SomeoneFinishedEstimatesFromGapToLastFinisher) {
  RaceClassifyInput in = FinishedField(10, 3);
  // The gap of -1250 on a track of 5000 is minus a quarter lap, which counts as three quarters of
  // a lap.
  in.mCars[2] = {9, 850000, 0, 2, 0, 0, 80200, -1250.0f};  // a lap down, 3/4 lap behind
  const auto out = Classify(in);
  EXPECT_EQ(out[2].mCar, 2);
  // The last finisher, car 1, has 910000 ms, so the estimate is 910000 + 60000 = 970000. It uses
  // the pole time of 80000, not the car's own 80200, and its 850000 ms so far do not enter.
  EXPECT_EQ(out[2].mTime, in.mCars[1].mTime + static_cast<int32_t>(0.75f * 80000));
  EXPECT_EQ(out[2].mLaps, 10);
}

TEST(RaceClassificationDeathTest, UnfillableGapEndsTheProgram) {
  RaceClassifyInput in = FinishedField(10, 3);
  in.mCars[2].mFinished = 0;
  in.mCars[2].mPosition = 0;
  in.mCars[2].mRacePosition = -1;  // provisional position 0: never reaches the table
  // EXPECT_EXIT runs the call in a child process, so the exit does not take the other tests with
  // it. Both the exit code and the error text have to match.
  EXPECT_EXIT(Classify(in), ::testing::ExitedWithCode(ee::kFatalExitCode),
              "Blank space in the position data !\n.*errgghhh");
}

TEST(ChampionshipTable, SlotsOfModes) {
  // The slot selects a group of 48 driver point bytes in the save record at 4880 + 48 * slot: the
  // full GP's start at 4928 and the custom GP's at 4976.
  EXPECT_EQ(ChampionshipTable::SlotOfMode(GAMEPLAYMODE_MULTIPLAYERSEASON), 3);
  EXPECT_EQ(ChampionshipTable::SlotOfMode(GAMEPLAYMODE_FULLGP), 1);
  EXPECT_EQ(ChampionshipTable::SlotOfMode(GAMEPLAYMODE_CUSTOMGP), 2);
  EXPECT_EQ(ChampionshipTable::SlotOfMode(0), 0);
}

// Cars are listed in finishing order, 1 ms apart over 10 laps. Rows from index unclassifiedFrom on
// are marked unclassified; the default of 99 lies beyond any field, so everyone counts.
std::vector<RaceResultEntry> ResultsInOrder(std::initializer_list<int> cars, int unclassifiedFrom = 99) {
  std::vector<RaceResultEntry> r;
  int i = 0;
  for (int c : cars) {
    r.push_back({c, 100000 + i, 10, i < unclassifiedFrom ? 1 : 0});
    ++i;
  }
  return r;
}

TEST(ChampionshipTable, PointsAreScoredAndMirrored) {
  // The 0xEE fill tells a byte that was never written from one that was written as zero.
  std::vector<uint8_t> save(11772, 0xEE), progress(17608, 0xEE);
  auto table = std::make_unique<ChampionshipTable>();
  table->Select(GAMEPLAYMODE_FULLGP, save.data(), progress.data(), true, 3);
  table->Reset();
  const auto results = ResultsInOrder({5, 4, 3, 2, 1, 0, 6, 7});
  table->AddRacePoints(results.data(), 8);
  // Indexed by car, not by place. The points by place are 10, 6, 4, 3, 2 and 1, so car 5 as the
  // winner has 10, car 0 in sixth has 1, and cars 6 and 7 get nothing.
  const int32_t expected[8] = {1, 2, 3, 4, 6, 10, 0, 0};
  uint8_t* season = progress.data() + 3880;
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(table->Drivers()[d].mPoints, expected[d]);
    EXPECT_EQ(save[4880 + 48 * 1 + d], expected[d]);
    EXPECT_EQ(season[925 + 19 * d], expected[d]);
  }
  EXPECT_EQ(save[4880 + 48 * 0], 0xEE) << "other slots untouched";
  EXPECT_EQ(progress[2272 + 925], 0xEE) << "the first season block is untouched";
  // The full GP's season record in the save record keeps the standings by car number and team.
  const uint8_t* record = save.data() + 1956;
  for (int d = 0; d < 8; ++d) EXPECT_EQ(record[90 + 2 * d] | (record[91 + 2 * d] << 8), expected[d]) << d;
  EXPECT_EQ(record[90 + 2 * 8], 0);
  // Team totals are two bytes each, low byte first, starting at 134. Cars 0 and 1 form team 0, and
  // cars 4 and 5 form team 2.
  EXPECT_EQ(record[134] | (record[135] << 8), 1 + 2);
  EXPECT_EQ(record[134 + 2 * 2] | (record[135 + 2 * 2] << 8), 6 + 10);
  EXPECT_EQ(save[84 + 90], 0xEE) << "other modes' records untouched";
  StandingsRow rows[48];
  table->BuildDriverStandings(rows);
  EXPECT_EQ(rows[0].mEntry, 5);
  // Each driver has 19 bytes: the total at 925, then one byte per round. Round 3 is the third of
  // those, so driver 5's is 926 + 95 + 2 = 1023.
  EXPECT_EQ(season[926 + 19 * 5 + 2], 10);
  EXPECT_EQ(table->Drivers()[5].mLatestRace, 10);
}

TEST(ChampionshipTable, SelectFromGameUsesModeSaveRecordAndSeasonFlag) {
  GameDataRecord* data = GetGameData();
  auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(save, nullptr);
  uint8_t* block = data->mpProgressBlock.Get();
  ASSERT_NE(block, nullptr);
  // The table writes straight into the live progress block, so the whole block is copied before
  // anything changes it.
  const std::vector<uint8_t> savedBlock(block, block + kProgressBlockSize);
  const int32_t savedFlags = data->mFlags;
  const uint8_t savedRound = SettingU8("ChampionshipRound", 0);

  SetGameplayMode(GAMEPLAYMODE_CUSTOMGP);
  // Bit 20 of the flags picks the season block: clear gives offset 2272, set gives 3880. It is
  // cleared first so that the result does not depend on the state left by earlier tests.
  data->mFlags = savedFlags & ~(1 << 20);
  SetSettingU8("ChampionshipRound", 4);
  auto table = std::make_unique<ChampionshipTable>();
  table->SelectFromGame();
  EXPECT_EQ(table->Slot(), 2);
  EXPECT_EQ(table->SeasonBlock(), block + 2272);
  table->Reset();
  const auto results = ResultsInOrder({2, 0});
  table->AddRacePoints(results.data(), 2);
  EXPECT_EQ(save[4880 + 48 * 2 + 2], 10);
  StandingsRow rows[48];
  table->BuildDriverStandings(rows);
  EXPECT_EQ(block[2272 + 926 + 19 * 2 + 3], 10) << "round 4's byte";

  data->mFlags |= 1 << 20;
  table->SelectFromGame();
  EXPECT_EQ(table->SeasonBlock(), block + 3880);

  std::copy(savedBlock.begin(), savedBlock.end(), block);
  data->mFlags = savedFlags;
  SetSettingU8("ChampionshipRound", savedRound);
  SetGameplayMode(0);
}

TEST(ChampionshipTable, UnclassifiedResultsScoreNothing) {
  auto table = std::make_unique<ChampionshipTable>();
  // With neither a save record nor a progress block the table has to work from its own memory.
  // Reset is not called, so a new table must already start at zero points.
  table->Select(0, nullptr, nullptr, false, 1);
  // Only the first row is classified. Car 1 would have had 6 points for second place.
  const auto results = ResultsInOrder({0, 1, 2}, 1);
  table->AddRacePoints(results.data(), 3);
  EXPECT_EQ(table->Drivers()[0].mPoints, 10);
  EXPECT_EQ(table->Drivers()[1].mPoints, 0);
}

TEST(ChampionshipTable, EqualPointsKeepLowerEntryFirst) {
  auto table = std::make_unique<ChampionshipTable>();
  table->Select(0, nullptr, nullptr, false, 1);
  table->Drivers()[7].mPoints = 4;
  table->Drivers()[3].mPoints = 4;
  table->Drivers()[9].mPoints = 6;
  StandingsRow rows[48];
  table->BuildDriverStandings(rows);
  EXPECT_EQ(rows[0].mEntry, 9);
  EXPECT_EQ(rows[1].mEntry, 3);
  EXPECT_EQ(rows[2].mEntry, 7);
  // The remaining entries tie at zero points, and the same rule puts them in entry order after the
  // scorers.
  EXPECT_EQ(rows[3].mEntry, 0);
  EXPECT_EQ(rows[4].mEntry, 1);
}

TEST(ChampionshipTable, TeamStandingsAddTeamMates) {
  std::vector<uint8_t> progress(17608, 0);
  auto table = std::make_unique<ChampionshipTable>();
  table->Select(0, nullptr, progress.data(), false, 2);
  int32_t teamOf[48];
  // Cars are paired by index, 0 and 1 in team 0, 4 and 5 in team 2; -1 marks entries that belong
  // to no team.
  for (int d = 0; d < 48; ++d) teamOf[d] = d < kCarCount ? d / 2 : -1;
  table->Drivers()[0].mPoints = 200;  // team 0
  table->Drivers()[1].mPoints = 100;
  table->Drivers()[4].mPoints = 250;  // team 2
  StandingsRow rows[24];
  table->BuildTeamStandings(teamOf, rows);
  EXPECT_EQ(rows[0].mEntry, 0);
  EXPECT_EQ(rows[0].mPoints, 300);
  EXPECT_EQ(rows[1].mEntry, 2);
  // These follow the drivers' order, not the teams': driver 4 leads with 250 points, so team 2 has
  // 1, and driver 0 is second with 200, so team 0 has 2 despite its larger total.
  EXPECT_EQ(table->Teams()[0].mBestResult, 2);
  EXPECT_EQ(table->Teams()[2].mBestResult, 1);
  uint8_t* team0 = progress.data() + 2272 + 1344;
  // 300 does not fit in one byte, so this also checks the high byte: 44 + 1 * 256.
  EXPECT_EQ(team0[0] | (team0[1] << 8), 300);
  EXPECT_EQ(team0[2 + 1], 2);
  table->Reset();
  EXPECT_EQ(team0[0] | (team0[1] << 8), 0);
  EXPECT_EQ(team0[3], 2) << "Reset clears the totals only";
}

// Reads a little-endian number of up to 4 bytes by starting at the highest one: the bytes 44, 1
// give 1 * 256 + 44 = 300. The caller must keep at + bytes inside the buffer.
uint32_t Le(const std::vector<uint8_t>& v, uint32_t at, int bytes) {
  uint32_t x = 0;
  for (int i = bytes - 1; i >= 0; --i) x = (x << 8) | v[at + i];
  return x;
}

TEST(SeasonStatistics, BlocksOfModes) {
  const std::pair<int32_t, int32_t> table[] = {{10, 84},   {7, 552},   {12, 1020}, {14, 1488}, {13, 1956},
                                               {15, 2424}, {17, 2892}, {0, -1},    {11, -1}};
  // The blocks are 468 bytes each and lie end to end from 84 to 3360, but not in order of mode
  // number: 14 comes before 13. A mode without a block gives -1.
  for (auto [mode, offset] : table) EXPECT_EQ(SeasonStatisticsOffset(mode), offset) << mode;
  // The last block ends before the driver point bytes.
  EXPECT_LE(2892 + 468, 4880);
}

TEST(SeasonStatistics, RacesAreCountedForPlayerAndField) {
  std::vector<uint8_t> save(11772, 0);
  const auto win = ResultsInOrder({3, 0, 1, 2});
  const auto fourth = ResultsInOrder({0, 1, 2, 3});
  const auto dnf = ResultsInOrder({0, 1, 2, 3}, 2);
  SeasonRaceFacts facts;
  facts.mPlayerCar = 3;
  facts.mCount = 4;
  facts.mPoleCar = 3;
  facts.mPlayerFastestLap = 81000;
  facts.mRound = 2;
  facts.mPlayerGridPlace = 1;
  facts.mpResults = win.data();
  RaceUpdateSeasonStatistics(save.data(), 10, facts);
  facts.mPoleCar = 0;
  facts.mPlayerFastestLap = 80500;
  facts.mPlayerGridPlace = 4;
  facts.mpResults = fourth.data();
  RaceUpdateSeasonStatistics(save.data(), 10, facts);
  // Zero means that no lap was timed. Taken as a time it would beat 80500 and spoil the best lap
  // checked below.
  facts.mPlayerFastestLap = 0;
  facts.mRound = 5;
  facts.mpResults = dnf.data();
  RaceUpdateSeasonStatistics(save.data(), 10, facts);
  const uint32_t b = 84;
  EXPECT_EQ(Le(save, b + kStatRaces, 2), 3u);
  EXPECT_EQ(Le(save, b + kStatWins, 2), 1u);
  EXPECT_EQ(Le(save, b + kStatPodiums, 2), 1u);
  EXPECT_EQ(Le(save, b + kStatPoles, 2), 1u);
  EXPECT_EQ(Le(save, b + kStatPoints, 2), 13u);  // 10 + 3 + 0
  EXPECT_EQ(Le(save, b + kStatBestLap, 4), 80500u);
  // This follows the round number and is not a count: three races were run, but only in rounds 2
  // and 5.
  EXPECT_EQ(save[b + kStatRoundsRun], 5);
  EXPECT_EQ(save[b + kStatRoundBest + 1], 1) << "the best of round 2 stays the win";
  EXPECT_EQ(save[b + kStatRoundBest + 4], kUnclassifiedResult);
  // Round 1 was never raced, so its entry stays 0; per-round entries are indexed by round - 1.
  EXPECT_EQ(save[b + kStatRoundBest + 0], 0);
  // The latest race of a round: place, grid place, points, car, laps.
  EXPECT_EQ(save[b + kStatRoundFinish + 1], 4);
  EXPECT_EQ(save[b + kStatRoundFinish + 4], kUnclassifiedResult);
  EXPECT_EQ(save[b + kStatRoundFinish + 0], 0);
  EXPECT_EQ(save[b + kStatRoundGrid + 1], 4);
  EXPECT_EQ(save[b + kStatRoundPoints + 1], 3);
  EXPECT_EQ(save[b + kStatRoundPoints + 4], 0);
  EXPECT_EQ(save[b + kStatRoundCar + 1], 3);
  EXPECT_EQ(Le(save, b + kStatRoundFastestLap + 4 * 1, 4), 80500u);
  EXPECT_EQ(Le(save, b + kStatRoundAverageLap + 4 * 1, 4), 10000u) << "100003 ms over 10 laps";
  EXPECT_EQ(Le(save, b + kStatResultsPending, 4), 0u) << "only single GP and domination races leave results";
  // Per-car statistics by car number: car 0 was 2nd, 1st, 1st with the pole twice.
  const uint32_t car0 = kCarRaceStatistics;
  EXPECT_EQ(Le(save, car0 + 0, 4), 3u);
  EXPECT_EQ(Le(save, car0 + 4, 4), 2u);
  EXPECT_EQ(Le(save, car0 + 8, 4), 3u);
  EXPECT_EQ(Le(save, car0 + 12, 4), 2u);
  // Second place and two wins: 6 + 10 + 10.
  EXPECT_EQ(Le(save, car0 + 16, 4), 26u);
  // Two out of three scaled by 10000 and cut off, 20000 / 3.
  EXPECT_EQ(Le(save, car0 + 20, 4), 6666u);
  // Other blocks untouched; modes without a block write nothing.
  EXPECT_EQ(Le(save, 552 + kStatRaces, 2), 0u);
  std::vector<uint8_t> other(11772, 0);
  RaceUpdateSeasonStatistics(other.data(), 11, facts);
  // A null save record has to be accepted too; getting past this call is the check for it.
  RaceUpdateSeasonStatistics(nullptr, 10, facts);
  EXPECT_EQ(other, std::vector<uint8_t>(11772, 0));
  // A single GP and a domination leave their results pending for the frontend.
  for (int32_t mode : {GAMEPLAYMODE_SINGLEGP, GAMEPLAYMODE_DOMINATION}) {
    RaceUpdateSeasonStatistics(other.data(), mode, facts);
    EXPECT_EQ(Le(other, static_cast<uint32_t>(SeasonStatisticsOffset(mode)) + kStatResultsPending, 4), 1u) << mode;
  }
}

TEST(SeasonStatistics, StaysClearOfTheFieldsOthersOwn) {
  // Bytes the season record helpers, the championship table and the frontend's hand-over own:
  // 0, 52-54, 90-155, 173-177 and 332-467.
  std::vector<uint8_t> save(11772, 0);
  const auto win = ResultsInOrder({0, 1});
  // Round 17 puts the per-round values at index 16, far along in their arrays, where a write into
  // a neighbouring field would show.
  SeasonRaceFacts facts{win.data(), 2, 0, 0, 80000, 17, 1};
  RaceUpdateSeasonStatistics(save.data(), 7, facts);
  const uint8_t* b = save.data() + 552;
  EXPECT_EQ(b[0], 0);
  for (int i = 52; i < 55; ++i) EXPECT_EQ(b[i], 0) << i;
  for (int i = 90; i < 156; ++i) EXPECT_EQ(b[i], 0) << i;
  for (int i = 173; i < 178; ++i) EXPECT_EQ(b[i], 0) << i;
  for (int i = 332; i < 468; ++i) EXPECT_EQ(b[i], 0) << i;
  // Nor into the challenge scores of the save record (3360-3401).
  for (int i = 3360; i < 3404; ++i) EXPECT_EQ(save[i], 0) << i;
}

TEST(QuickRaceRecord, BestPlacesAndPlacePointsOverRounds) {
  std::vector<uint8_t> save(11772, 0);
  struct Race {
    int round;
    std::vector<RaceResultEntry> results;
  };
  // The player is car 0. Round 1 is won and then run again for second place, round 3 ends third,
  // round 17 is unclassified, and round 18 lies beyond the rounds this record keeps.
  const Race races[] = {{1, ResultsInOrder({0, 1})},
                        {1, ResultsInOrder({1, 0})},
                        {3, ResultsInOrder({2, 1, 0})},
                        {17, ResultsInOrder({1, 0}, 1)},
                        {18, ResultsInOrder({0, 1})}};
  for (const Race& r : races) {
    SeasonRaceFacts facts{r.results.data(), static_cast<int32_t>(r.results.size()), 0, -1, 0, r.round};
    RaceUpdateQuickRaceRecord(save.data(), facts);
  }
  EXPECT_EQ(Le(save, kQuickRaceBestPlace + 4 * 0, 4), 1u);
  EXPECT_EQ(Le(save, kQuickRaceBestPlace + 4 * 2, 4), 3u);
  EXPECT_EQ(Le(save, kQuickRaceBestPlace + 4 * 16, 4), 0u) << "not classified";
  // 10 for the win in round 1 and 4 for third place in round 3. The worse repeat, the unclassified
  // race and the win in round 18 add nothing.
  EXPECT_EQ(Le(save, kQuickRaceTotal, 4), 14u);
  EXPECT_EQ(Le(save, kQuickRaceBonus, 4), 0u);
  // The total as a percentage of 17 wins at 10 points each: 1400 / 170 is cut off to 8.
  EXPECT_EQ(Le(save, kQuickRaceRating, 4), 14u * 100u / 170u);
  EXPECT_EQ(kQuickRaceRating + 4, 84u) << "ends where the first season record begins";
  for (int i = 84; i < 11772; ++i) EXPECT_EQ(save[i], 0) << i;
}

}  // namespace

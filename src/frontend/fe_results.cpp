/*
 * Copies the outcome of the race just run from the season record of its mode into the FE
 * variables. RunAfterRaceStep picks one step by mode, and each season step shares the helpers for
 * standings, record copies and champion figures. Order matters inside a step: the champion test
 * reads back the leader that WriteStandings has just stored, and the statistics run last because
 * the trophy count reads flags the step may have set. Apart from the pending flag that the single
 * GP step clears, the save record is only read here.
 */
#include "frontend/fe_results.h"

#include <cstring>
#include <utility>

#include "core/debug_output.h"
#include "core/game_limits.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_variables.h"
#include "game/settings_access.h"

namespace {

constexpr int32_t kRounds = kSeasonRoundSlots;
constexpr int32_t kSortStackDepth = 32;
constexpr int32_t kInsertionRange = 8;

// FE variables of one championship's standings.
struct StandingsVariables {
  // Each value is the first variable of a run: 22 drivers, their points, 11 teams, their points,
  // all in finishing order. The runs start 24 and 12 variables apart, so WriteStandings leaves the
  // last two driver slots and the last team slot of each run untouched.
  int32_t mDrivers, mDriverPoints, mTeams, mTeamPoints;
};
constexpr StandingsVariables kQuickRaceSeasonStandings{48, 72, 96, 108};
constexpr StandingsVariables kMultiplayerSeasonStandings{360, 384, 408, 420};
constexpr StandingsVariables kCustomGPStandings{908, 932, 956, 968};
constexpr StandingsVariables kFullGPStandings{1000, 1024, 1048, 1060};
constexpr StandingsVariables kDominationStandings{1112, 1136, 1160, 1172};

// FE variables of a championship's record copies (byte 0, bytes 53 and 54, per-round table 1).
struct RecordCopyVariables {
  // The first three are single variables; mTable1 starts a run of 17, one per round. For the
  // custom GP that is 891-907, directly below the driver standings at 908.
  int32_t mByte0, mByte53, mByte54, mTable1;
};
constexpr RecordCopyVariables kCustomGPCopies{888, 889, 890, 891};
constexpr RecordCopyVariables kFullGPCopies{980, 981, 982, 983};
constexpr RecordCopyVariables kDominationCopies{1092, 1093, 1094, 1095};

// The multiplayer season record is left out, so its races count in neither the player's statistics
// nor the career totals.
constexpr uint32_t kStatisticsRecords[6] = {zeth::kSeasonQuickRace, zeth::kSeasonSingleGP, zeth::kSeasonCustomGP,
                                            zeth::kSeasonFullGP,    zeth::kSeasonTeamMate, zeth::kSeasonDomination};

// The steps with a fixed 17-round season take a value above 16 as the end of the season; the
// custom GP compares it with the round count in its own record.
int32_t ChampionshipRound() { return SettingU8("ChampionshipRound", 0); }

// Positive when b has more points, which puts a after b. Both words widen to 32 bits before the
// subtraction, so it can't wrap: 0 against 65535 gives 65535.
int32_t MorePointsFirst(const uint16_t* a, const uint16_t* b) { return static_cast<int32_t>(*b) - *a; }

uint16_t Counter(const uint8_t* record, uint32_t field) { return LoadField<uint16_t>(record, field); }

void WriteStandings(const uint8_t* record, const StandingsVariables& v) {
  const uint16_t* drivers[kCarCount];
  const uint16_t* teams[kTeamCount];
  // Points are copied out so the sort works on aligned words of its own.
  uint16_t driverPoints[kCarCount], teamPoints[kTeamCount];
  std::memcpy(driverPoints, record + kSeasonDriverPoints, sizeof driverPoints);
  std::memcpy(teamPoints, record + kSeasonTeamPoints, sizeof teamPoints);
  // The sort moves pointers, not points, so each pointer's distance from the start of its array
  // still tells which car or team the points belong to.
  for (int32_t i = 0; i < kCarCount; ++i) drivers[i] = &driverPoints[i];
  for (int32_t j = 0; j < kTeamCount; ++j) teams[j] = &teamPoints[j];
  SortStandings(drivers, kCarCount, MorePointsFirst);
  SortStandings(teams, kTeamCount, MorePointsFirst);
  for (int32_t i = 0; i < kCarCount; ++i) {
    SetFEVariable(v.mDrivers + i, CarNumberToFEDriver(static_cast<int32_t>(drivers[i] - driverPoints)));
    SetFEVariable(v.mDriverPoints + i, *drivers[i]);
  }
  for (int32_t j = 0; j < kTeamCount; ++j) {
    // A team index j covers the car numbers 2j and 2j + 1. The first of them is mapped to its FE
    // driver, and half of that is the FE team.
    SetFEVariable(v.mTeams + j, CarNumberToFEDriver(2 * static_cast<int32_t>(teams[j] - teamPoints)) / 2);
    SetFEVariable(v.mTeamPoints + j, *teams[j]);
  }
}

void WriteRecordCopies(const uint8_t* record, const RecordCopyVariables& v) {
  SetFEVariable(v.mByte0, record[kSeasonByte0]);
  SetFEVariable(v.mByte53, record[kSeasonByte53]);
  SetFEVariable(v.mByte54, record[kSeasonByte54]);
  for (int32_t i = 0; i < kRounds; ++i) SetFEVariable(v.mTable1 + i, record[kSeasonRoundTable1 + i]);
}

// The champion's figures after the flag variable: the best table-2 value, counters 180, 178, 184
// and 182, the FE driver of the best value's round and the smallest non-zero table-1 word.
void WriteChampionFigures(const uint8_t* record, int32_t flag) {
  // Only a strictly greater value replaces the best, so on a tie the earliest round stays and
  // names the driver; with an all-zero table it is round 0.
  int32_t bestRound = 0;
  for (int32_t i = 1; i < kRounds; ++i)
    if (record[kSeasonRoundTable2 + i] > record[kSeasonRoundTable2 + bestRound]) bestRound = i;
  int32_t smallest = 0;
  for (int32_t i = 0; i < kRounds; ++i) {
    const int32_t w = LoadField<int32_t>(record, kSeasonRoundWords1 + 4 * i);
    if (w != 0 && (smallest == 0 || w < smallest)) smallest = w;
  }
  const int32_t figures[7] = {record[kSeasonRoundTable2 + bestRound],
                              Counter(record, kSeasonCounter180),
                              Counter(record, kSeasonCounter178),
                              Counter(record, kSeasonCounter184),
                              Counter(record, kSeasonCounter182),
                              CarNumberToFEDriver(record[kSeasonRoundCars + bestRound]),
                              smallest};
  // Fills the seven variables after the flag: with flag 820 these are 821-827, just below the next
  // mode's flag at 828.
  for (int32_t i = 0; i < 7; ++i) SetFEVariable(flag + 1 + i, figures[i]);
}

// Must come after the mode's trophy flags are set, or a trophy won in this race would be missing
// from the total in 858.
void EndWithStatistics() {
  UpdatePlayerStatistics();
  UpdateCareerTotals();
}

void QuickRaceSeasonStep(uint8_t* save) {
  const uint8_t* r = save + zeth::kSeasonQuickRace;
  SetFEVariable(46, ChampionshipRound());
  WriteStandings(r, kQuickRaceSeasonStandings);
  SetFEVariable(47, r[kSeasonByte53]);
  SetFEVariable(868, r[kSeasonStateB]);
  if (ChampionshipRound() > 16) SetFEVariable(863, 0);
  EndWithStatistics();
}

// Unlike the other season steps it doesn't end with the statistics, since its record isn't among
// those they sum.
void MultiplayerSeasonStep(uint8_t* save) {
  const uint8_t* r = save + zeth::kSeasonMultiplayer;
  SetFEVariable(358, ChampionshipRound());
  WriteStandings(r, kMultiplayerSeasonStandings);
  SetFEVariable(359, r[kSeasonByte53]);
  SetFEVariable(433, r[kSeasonStateB]);
  if (ChampionshipRound() >= 17) SetFEVariable(432, 0);
}

void CustomGPStep(uint8_t* save) {
  const uint8_t* r = save + zeth::kSeasonCustomGP;
  const int32_t rounds = GetFEVariable(186);
  // Once state B is set, the round shown is the chosen number of rounds instead of the settings
  // key's value.
  SetFEVariable(219, r[kSeasonStateB] ? rounds : ChampionshipRound());
  WriteStandings(r, kCustomGPStandings);
  WriteRecordCopies(r, kCustomGPCopies);
  // Replaces the plain copy of byte 53 that WriteRecordCopies has just put in 889, so it has to
  // follow that call. The value is capped at the chosen length: byte 53 at 9 with 8 rounds gives
  // 8.
  SetFEVariable(889, rounds < r[kSeasonByte53] ? rounds : r[kSeasonByte53]);
  SetFEVariable(864, r[kSeasonStateB]);
  SetFEVariable(820, 0);
  if (ChampionshipRound() >= r[kSeasonRoundCount]) {
    SetFEVariable(859, 0);
    // 908 is the first driver of the standings written above, so this asks whether the points
    // leader is the driver held in 185. Doing it before WriteStandings would test the previous
    // leader.
    if (GetFEVariable(908) == GetFEVariable(185)) {
      // 853 is a lasting trophy flag that no step here clears, while 820 is reset on each run and
      // stands only for the season just finished.
      SetFEVariable(853, 1);
      SetFEVariable(820, 1);
      WriteChampionFigures(r, 820);
    }
  }
  EndWithStatistics();
}

void FullGPStep(uint8_t* save) {
  const uint8_t* r = save + zeth::kSeasonFullGP;
  SetFEVariable(237, ChampionshipRound());
  WriteStandings(r, kFullGPStandings);
  WriteRecordCopies(r, kFullGPCopies);
  SetFEVariable(865, r[kSeasonStateB]);
  SetFEVariable(828, 0);
  if (ChampionshipRound() > 16) {
    SetFEVariable(860, 0);
    // The same test as in the custom GP: 1000 is the leader WriteStandings has just stored, 221
    // the driver it must match.
    if (GetFEVariable(1000) == GetFEVariable(221)) {
      SetFEVariable(854, 1);
      SetFEVariable(828, 1);
      WriteChampionFigures(r, 828);
    }
  }
  EndWithStatistics();
}

void DominationStep(uint8_t* save) {
  const uint8_t* r = save + zeth::kSeasonDomination;
  // With no results pending nothing is touched, so the variables keep what an earlier run left.
  if (LoadField<int32_t>(r, kSeasonResultsPending) == 0) return;
  const bool over = ChampionshipRound() > 16;
  if (over || !r[kSeasonStateA]) {
    SetFEVariable(862, 0);
    SetFEVariable(867, 1);
  }
  SetFEVariable(301, ChampionshipRound());
  WriteStandings(r, kDominationStandings);
  SetFEVariable(302, r[kSeasonStateA]);
  SetFEVariable(867, r[kSeasonStateB]);
  WriteRecordCopies(r, kDominationCopies);
  SetFEVariable(844, 0);
  // Reaching the end isn't enough here: state A must still be set after the last round. The points
  // standings play no part in this test.
  if (over && r[kSeasonStateA]) {
    SetFEVariable(844, 1);
    SetFEVariable(856, 1);
    WriteChampionFigures(r, 844);
  }
  EndWithStatistics();
}

void SingleGPStep(uint8_t* save) {
  uint8_t* r = save + zeth::kSeasonSingleGP;
  if (LoadField<int32_t>(r, kSeasonResultsPending) == 0) return;
  // Cleared in the save itself, so running the step again without a new race finds nothing pending
  // and returns.
  StoreField<int32_t>(r, kSeasonResultsPending, 0);
  SetFEVariable(kFEVarSingleGPInProgress, 0);
  int32_t raced = 0, wins = 0;
  bool recorded = false;
  for (int32_t i = 0; i < kRounds; ++i) {
    const int32_t position = r[kSeasonPlayerFinish + i];
    raced += position != 0;
    wins += position == 1;
    SetFEVariable(871 + i, position);
    const int32_t value = r[kSeasonRoundTable2 + i];
    // A round is recorded once: when 752 + i is already set, its value, driver and word stay as
    // first stored, even if the record now holds others. A zero value in table 2 records nothing.
    if (GetFEVariable(752 + i) == 0 && value != 0) {
      SetFEVariable(752 + i, 1);
      SetFEVariable(769 + i, value);
      SetFEVariable(786 + i, CarNumberToFEDriver(r[kSeasonRoundCars + i]));
      SetFEVariable(803 + i, LoadField<int32_t>(r, kSeasonRoundWords1 + 4 * i));
      recorded = true;
    }
  }
  SetFEVariable(869, raced);
  SetFEVariable(870, wins);
  // Needs both state A and at least one round newly recorded in this run; repeating rounds already
  // recorded gives 0.
  SetFEVariable(751, r[kSeasonStateA] && recorded ? 1 : 0);
  EndWithStatistics();
}

int32_t TeamMateRating(int32_t feDriver) {
  // Two neighbouring FE drivers share a rating: 0 and 1 give 100, 7 gives 100 - 10 * 3 = 70, 20
  // and 21 give 0. An index outside 0-21 also gives 0.
  return feDriver >= 0 && feDriver < kCarCount ? 100 - 10 * (feDriver / 2) : 0;
}

void TeamMateStep(uint8_t* save) {
  const uint8_t* r = save + zeth::kSeasonTeamMate;
  SetFEVariable(866, r[kSeasonStateB]);
  SetFEVariable(1073, r[kSeasonByte53]);
  SetFEVariable(1074, r[kSeasonByte54]);
  // Read before the end of the step may replace 255, so the round shown and the rating below refer
  // to the driver held before this race.
  const int32_t driver = GetFEVariable(255);
  const bool beatenAsLeader = driver == 1 && r[kSeasonStateA];
  SetFEVariable(254, ChampionshipRound() - (beatenAsLeader ? 1 : 0));
  SetFEVariable(1072, TeamMateRating(driver));
  SetFEVariable(836, 0);
  for (int32_t i = 0; i < kRounds; ++i) SetFEVariable(1075 + i, r[kSeasonRoundTable1 + i]);
  // Three ways to end: all rounds run, state B set, or FE driver 1 with state A set. Only the last
  // sets the flags 836 and 855 and writes the champion figures.
  if (ChampionshipRound() > 16 || r[kSeasonStateB] || beatenAsLeader) {
    SetFEVariable(866, 1);
    SetFEVariable(861, 0);
    if (beatenAsLeader) {
      SetFEVariable(836, 1);
      SetFEVariable(855, 1);
      WriteChampionFigures(r, 836);
    }
  } else {
    // The challenge goes on, so 255 takes the FE driver of the car the player has now, ready for
    // the next run of this step.
    SetFEVariable(255, CarNumberToFEDriver(PlayerDriverNum(0, 0)));
  }
  EndWithStatistics();
}

void TeamDualStep(uint8_t* save) {
  int32_t team = SettingU8("TeamDualTeam", 0);
  // The team indexes 11 words in the save; a larger value falls back to team 0 rather than reading
  // past them.
  if (team >= kTeamCount) team = 0;
  const int32_t progress = LoadField<int32_t>(save, zeth::kTeamDualProgress + 4 * team);
  const int32_t slot = GetFEVariable(271);
  if (slot >= 0 && slot < kTeamCount + 1) SetFEVariable(272 + slot, progress);
  DebugChannelPrintf(8, "fnSingleTeamDualReturn teamDualTeam %d pZeth->TeamDualProgress[teamDualTeam] %d\n", team,
                     progress);
}

void ChallengeStep(uint8_t* save) {
  const int32_t discipline = GetFEVariable(kFEVarChallengeDiscipline), level = GetFEVariable(kFEVarChallengeLevel);
  if (discipline < 0 || discipline >= static_cast<int32_t>(zeth::kChallengeDisciplines) || level < 0 || level > 1)
    return;
  // The record groups results by level, the variables pair both levels of a discipline. Discipline
  // 3 at level 1 is word 13 + 3 = 16, at offset 5072 + 64 = 5136, and goes to variable 123 + 6 + 1
  // = 130.
  const uint32_t at = zeth::kChallengeResults + 4 * (zeth::kChallengeDisciplines * level + discipline);
  SetFEVariable(kFEVarChallengeResults + 2 * discipline + level, LoadField<int32_t>(save, at));
}

}  // namespace

void SortStandings(const uint16_t** items, int32_t count, StandingsCompare compare) {
  struct Range {
    int32_t mLo, mHi;
  };
  Range stack[kSortStackDepth];
  int32_t top = 0;
  // With a count of 0 or 1 hi isn't above lo and the stack is empty, so the loop never starts.
  int32_t lo = 0, hi = count - 1;
  while (hi > lo || top > 0) {
    if (hi <= lo) {
      --top;
      lo = stack[top].mLo;
      hi = stack[top].mHi;
      continue;
    }
    if (hi - lo + 1 > kInsertionRange) {
      // The middle item becomes the pivot and is parked at lo, out of the way of both scans, so
      // input that is already sorted still splits evenly.
      std::swap(items[lo], items[lo + (hi - lo) / 2]);
      int32_t i = lo + 1, j = hi;
      for (;;) {
        while (i <= j && compare(items[i], items[lo]) <= 0) ++i;
        while (j >= i && compare(items[j], items[lo]) >= 0) --j;
        // Both scans pass over items equal to the pivot, so when they stop short of crossing, i
        // holds one that belongs after it and j one that belongs before it. Once crossed, j is the
        // last item not after the pivot.
        if (i >= j) break;
        std::swap(items[i], items[j]);
      }
      // Puts the pivot in its final place, so neither part includes j. If all items are equal, j
      // is hi: the right part is empty and the left is only one item shorter.
      std::swap(items[lo], items[j]);
      // The smaller part first; the larger waits on the stack, so the depth stays below log2(count).
      Range left{lo, j - 1}, right{j + 1, hi};
      if (left.mHi - left.mLo > right.mHi - right.mLo) std::swap(left, right);
      if (top < kSortStackDepth) stack[top++] = right;
      lo = left.mLo;
      hi = left.mHi;
      continue;
    }
    // Each pass places the item that sorts last at end and shrinks the range from the top; for
    // standings that is the entry with the fewest points.
    for (int32_t end = hi; end > lo; --end) {
      int32_t largest = lo;
      for (int32_t k = lo + 1; k <= end; ++k)
        if (compare(items[k], items[largest]) > 0) largest = k;
      std::swap(items[largest], items[end]);
    }
    // Marks the range as finished, so the next turn pops a waiting range or ends the loop.
    hi = lo;
  }
}

void UpdatePlayerStatistics() {
  const uint8_t* save = FEZethSaveGame();
  if (!save) return;
  // Ties go to the lower index, and with no picks counted both stay 0.
  int32_t mostDriver = 0, mostTeam = 0;
  for (int32_t i = 1; i < kCarCount; ++i)
    if (LoadField<uint16_t>(save, zeth::kDriverPicks + 2 * i) >
        LoadField<uint16_t>(save, zeth::kDriverPicks + 2 * mostDriver))
      mostDriver = i;
  for (int32_t t = 1; t < kTeamCount; ++t)
    if (LoadField<uint16_t>(save, zeth::kTeamPicks + 2 * t) >
        LoadField<uint16_t>(save, zeth::kTeamPicks + 2 * mostTeam))
      mostTeam = t;
  SetFEVariable(598, mostDriver);
  SetFEVariable(599, mostTeam);

  const int32_t car = PlayerDriverNum(0, 0);
  if (car >= 0 && car < kCarCount) {
    const uint32_t row = zeth::kCarChampionshipRows + zeth::kCarChampionshipRowSize * car;
    const uint32_t stats = zeth::kCarRaceStats + zeth::kCarRaceStatsSize * car;
    for (int32_t w = 0; w < 8; ++w) SetFEVariable(590 + w, LoadField<int32_t>(save, row + 4 * w));
    // Each FE driver has six variables: driver 3 gives d = 18 and fills 625-630. Only the player's
    // present car is refreshed; the blocks of other drivers keep their values. The words aren't
    // taken in record order, as 608 reads offset 8 and 609 offset 4.
    const int32_t d = CarNumberToFEDriver(car) * 6;
    SetFEVariable(607 + d, LoadField<int32_t>(save, stats + 0));
    SetFEVariable(608 + d, LoadField<int32_t>(save, stats + 8));
    SetFEVariable(609 + d, LoadField<int32_t>(save, stats + 4));
    SetFEVariable(610 + d, LoadField<int32_t>(save, stats + 20));
    SetFEVariable(611 + d, LoadField<int32_t>(save, row + 12));
    SetFEVariable(612 + d, LoadField<int32_t>(save, row + 24));
  }

  int32_t positionSum = 0, positions = 0;
  int32_t smallestWord = 0, wordSum = 0, words = 0, gridSum = 0, races = 0;
  for (uint32_t offset : kStatisticsRecords) {
    const uint8_t* r = save + offset;
    for (int32_t i = 0; i < kRounds; ++i) {
      const int32_t p = r[kSeasonPlayerFinish + i];
      // Skips 0, which means not raced, and anything beyond the 22 cars, so neither distorts the
      // average.
      if (p >= 1 && p <= kCarCount) {
        positionSum += p;
        ++positions;
      }
    }
    // The quick race season adds its finishes to the average above but nothing to the sums below.
    if (offset == zeth::kSeasonQuickRace) continue;
    for (int32_t i = 0; i < kRounds; ++i) {
      const int32_t w = LoadField<int32_t>(r, kSeasonRoundWords2 + 4 * i);
      gridSum += r[kSeasonRoundTable0 + i];
      // A zero word counts as no entry; otherwise it would become the smallest and drag the
      // average down. The table 0 byte has already been added, since its average divides by the
      // race counter instead.
      if (w == 0) continue;
      if (smallestWord == 0 || w < smallestWord) smallestWord = w;
      wordSum += w;
      ++words;
    }
    races += Counter(r, kSeasonCounter182);
  }
  // Whole-number division drops the fraction: finishes 1, 2 and 2 give 5 / 3 = 1. Without a finish
  // the result is 23, one past the last position.
  SetFEVariable(603, positions ? positionSum / positions : 23);
  SetFEVariable(600, smallestWord);
  SetFEVariable(601, wordSum / (words ? words : 1));
  const int32_t average = gridSum / (races ? races : 1);
  SetFEVariable(602, average ? average : 23);
  SetFEVariable(604, LoadField<int32_t>(save, zeth::kPlayerTimeWord));
}

void UpdateCareerTotals() {
  const uint8_t* save = FEZethSaveGame();
  if (!save) return;
  int32_t races = 0, c178 = 0, c184 = 0, c186 = 0;
  for (uint32_t offset : kStatisticsRecords) {
    const uint8_t* r = save + offset;
    races += Counter(r, kSeasonCounter182);
    c178 += Counter(r, kSeasonCounter178);
    c184 += Counter(r, kSeasonCounter184);
    if (offset != zeth::kSeasonQuickRace) c186 += Counter(r, kSeasonCounter186);
  }
  SetFEVariable(584, races);
  SetFEVariable(585, c178);
  SetFEVariable(586, c184);
  SetFEVariable(589, c186);
  // Keeps the percentages at 0 rather than dividing by zero before the first race. They are cut,
  // not rounded: 3 in 8 races gives 300 / 8 = 37.
  const int32_t divisor = races ? races : 1;
  SetFEVariable(587, c178 * 100 / divisor);
  SetFEVariable(588, c184 * 100 / divisor);
  int32_t trophies = 0;
  for (int32_t i = 752; i <= 768; ++i) trophies += GetFEVariable(i) != 0;
  for (int32_t i = 853; i <= 856; ++i) trophies += GetFEVariable(i) != 0;
  SetFEVariable(858, trophies);
  // 21 is every flag counted above, the 17 round trophies in 752-768 and the four championship
  // ones in 853-856. 857 is never reset here.
  if (trophies == 21) SetFEVariable(857, 1);
}

void RunAfterRaceStep(int32_t gameMode) {
  uint8_t* save = FEZethSaveGame();
  // This mode and modes 4-8 are dispatched before the null test because their steps aren't handed
  // the record.
  if (gameMode == kFEModeQuickRace) {
    UpdateQuickRaceProgress();
    return;
  }
  switch (gameMode) {
    case 4:
      CheckBasicsUnlocks();
      return;
    case 5:
      CheckWeatherUnlocks();
      return;
    case 6:
      CheckPittingUnlocks();
      return;
    case 7:
      CheckRaceCraftUnlocks();
      return;
    case 8:
      ReportExperience();
      return;
    default:
      break;
  }
  // The steps below use the record without testing it, so this check has to stay ahead of them.
  if (!save) return;
  switch (gameMode) {
    case kFEModeQuickRaceSeason:
      QuickRaceSeasonStep(save);
      break;
    case kFEModeChallenge:
      ChallengeStep(save);
      break;
    case kFEModeSingleGP:
      SingleGPStep(save);
      break;
    case kFEModeCustomGP:
      CustomGPStep(save);
      break;
    case kFEModeFullGP:
      FullGPStep(save);
      break;
    case kFEModeTeamMateChallenge:
      TeamMateStep(save);
      break;
    case kFEModeTeamDual:
      TeamDualStep(save);
      break;
    case kFEModeDomination:
      DominationStep(save);
      break;
    case kFEModeMultiplayerSeason:
      MultiplayerSeasonStep(save);
      break;
    default:
      break;
  }
}

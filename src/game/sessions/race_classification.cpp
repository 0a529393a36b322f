/*
 * Turns the raw lap state of a race into a finishing order and carries the result into points
 * tables, standings and the byte records of the save. Classify makes positions unique, estimates
 * times and laps for unfinished cars, then applies retirements, classification and penalties in
 * that order. The championship table must be pointed at a slot by Select before its other methods
 * run; AddRacePoints then feeds the standings builders, which also write the season block. The two
 * update functions at the end keep separate statistics from the same classified results. Save
 * fields are read and written byte by byte, low byte first.
 */
#include "game/sessions/race_classification.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/data_log.h"
#include "game/game_data.h"
#include "game/gameplay_modes.h"
#include "game/sessions/race.h"
#include "game/settings_access.h"
#include "platform/ee/fatal.h"

namespace {

constexpr int32_t kCloseGapMs = 500;
constexpr int32_t kPenaltyMs = 25000;
// Indexed by the second-season flag; the team and driver record offsets below count from the
// chosen block.
constexpr uint32_t kSeasonBlockOffsets[2] = {2272, 3880};
constexpr uint32_t kSeasonTeamRecords = 1344;
// Two bytes of points total followed by one byte for each of 20 rounds.
constexpr uint32_t kSeasonTeamRecordSize = 22;
constexpr int kSeasonTeams = kTeamCount;
constexpr int kSeasonTeamRounds = 20;
constexpr uint32_t kSeasonDriverRecords = 925;
// One byte of points total followed by one byte for each of 18 rounds.
constexpr uint32_t kSeasonDriverRecordSize = 19;
constexpr int kSeasonDrivers = kCarCount;
constexpr int kSeasonDriverRounds = 18;

// Scratch copy of a car. mCar keeps the input index through the sorting, and mMoves counts how
// often the car was pushed back while positions were made unique.
struct Working {
  int32_t mCar;
  int32_t mLaps;
  int32_t mTime;
  int32_t mPosition;
  int32_t mMoves;
  int32_t mRetired;
  int32_t mFinished;
};

int CountAt(const Working* cars, int n, int32_t position) {
  int count = 0;
  for (int i = 0; i < n; ++i) count += cars[i].mPosition == position;
  return count;
}

// Makes positions 1..n unique: gaps pull the next higher position down, duplicates push back
// the car moved back fewer times (on equal counts the higher index).
void MakePositionsUnique(Working* cars, int n) {
  // After pass p exactly one car holds p, and later passes touch only higher positions. Three cars
  // on 1 become 1, 2, 3: two are pushed to 2, then one of those to 3.
  for (int32_t p = 1; p <= n; ++p) {
    if (CountAt(cars, n, p) == 0) {
      int32_t next = 0;
      for (int i = 0; i < n; ++i)
        if (cars[i].mPosition > p && (next == 0 || cars[i].mPosition < next)) next = cars[i].mPosition;
      // Reached only when some car starts below position 1, since otherwise the cars not yet
      // settled all stand at p or higher.
      if (next == 0) {
        std::fputs("Oh boy, we're in trouble now! Blank space in the position data !\n", stderr);
        ee::FatalStop("errgghhh...\n");
      }
      // Every car sharing the next position moves down together, so the duplicate loop has to run
      // after this step. Positions 1, 3, 3 become 1, 2, 2 here and 1, 2, 3 below.
      for (int i = 0; i < n; ++i)
        if (cars[i].mPosition == next) cars[i].mPosition = p;
    }
    while (CountAt(cars, n, p) > 1) {
      int pick = -1;
      for (int i = 0; i < n; ++i) {
        if (cars[i].mPosition != p) continue;
        // The <= lets a later index win a tie, which leaves the lower index in front.
        if (pick < 0 || cars[i].mMoves <= cars[pick].mMoves) pick = i;
      }
      cars[pick].mPosition += 1;
      cars[pick].mMoves += 1;
    }
  }
}

// Starts at the highest byte, so 0x34, 0x12 reads as 0x1234. It works at any alignment.
uint32_t GetLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Bits above the given byte count are dropped, so callers limit the value first where it could be
// larger.
void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// A car must exceed this value, not just reach it. A 10-lap race gives 8, so 9 laps are needed; 57
// laps give 51, so 52 are needed.
int32_t ClassificationThreshold(int32_t raceLaps) {
  return raceLaps < 20 ? raceLaps - 2 : static_cast<int32_t>(0.9 * raceLaps);
}

// Any place outside 1 to 6 scores 0, so a stored 0 for "no result" can be passed in directly.
int32_t PlacePoints(int32_t position) {
  static constexpr int32_t kPoints[6] = {10, 6, 4, 3, 2, 1};
  return position >= 1 && position <= 6 ? kPoints[position - 1] : 0;
}

void Race::Classify(const RaceClassifyInput& input, RaceResultEntry* results) {
  // Keeps the count within the fixed arrays; with 0 cars nothing is written to the results.
  const int n = std::clamp(input.mCarCount, 0, kCarCount);
  const int32_t laps = input.mRaceLaps;
  Working cars[kCarCount] = {};
  bool anyFinished = false;
  for (int i = 0; i < n; ++i) {
    const RaceClassifyCar& c = input.mCars[i];
    cars[i] = {i, c.mLaps, c.mTime, c.mPosition, 0, c.mRetired, c.mFinished};
    // A car without a finishing position takes its running position, made 1-based by the + 1.
    // Clashes with finishers are settled by MakePositionsUnique.
    if (!c.mFinished && c.mPosition == 0) cars[i].mPosition = c.mRacePosition + 1;
    anyFinished = anyFinished || c.mFinished;
  }
  MakePositionsUnique(cars, n);

  // Estimated times of the cars still running.
  int32_t lastFinisherTime = 0;
  for (int i = 0; i < n; ++i)
    if (cars[i].mFinished) lastFinisherTime = std::max(lastFinisherTime, cars[i].mTime);
  for (int i = 0; i < n; ++i) {
    Working& w = cars[i];
    if (w.mFinished || w.mRetired) continue;
    const RaceClassifyCar& c = input.mCars[i];
    if (!anyFinished) {
      // With no finisher yet, the remaining laps are charged at 110% of the car's grid time, plus
      // 0 to 255 ms taken from the bits of its own time. At 600000 ms with 2 laps left and a grid
      // time of 80000, the estimate is 600000 + 176000 + 73 = 776073.
      const int32_t lapTime = static_cast<int32_t>(1.1 * c.mGridTime);
      w.mTime = w.mTime + (laps - w.mLaps) * lapTime + ((w.mTime >> 10) & 255);
    } else {
      const float length = input.mTrackLength > 0.0f ? input.mTrackLength : 1.0f;
      // A negative gap is wrapped by one track length before it becomes a fraction of a lap. The
      // fallback length of 1 avoids a division by zero.
      float gap = c.mGap < 0.0f ? c.mGap + length : c.mGap;
      gap = std::clamp(gap / length, 0.0f, 1.0f);
      // One lap is taken off because the gap fraction stands for the part lap. With 48 of 50 laps,
      // a quarter-lap gap and a pole time of 80000, the car lands 1.25 * 80000 = 100000 ms after
      // the last finisher.
      const float lapsBehind = static_cast<float>(w.mLaps < laps ? laps - w.mLaps - 1 : 0);
      w.mTime = lastFinisherTime + static_cast<int32_t>((lapsBehind + gap) * input.mPoleGridTime);
    }
  }

  Working order[kCarCount];
  std::copy(cars, cars + n, order);
  // Positions are unique by now, so the order is fully determined. From here on the order leads
  // and times are adjusted to fit it.
  std::sort(order, order + n, [](const Working& a, const Working& b) { return a.mPosition < b.mPosition; });
  for (int i = 0; i < n; ++i) order[i].mLaps = std::min(order[i].mLaps, laps);
  // Runs front to back so each car is compared with the already adjusted time ahead of it. This
  // also repairs a time smaller than that of the car in front: after 300000, a time of 299000
  // becomes 300255 to 300510.
  for (int i = 1; i < n; ++i)
    if (order[i].mTime - order[i - 1].mTime < kCloseGapMs) order[i].mTime = order[i - 1].mTime + 255 + (rand() & 255);

  if (n > 0) {
    const int32_t winnerLaps = std::max(order[0].mLaps, 1);
    // The reference lap is the slower of the leader's average and the second grid time, and at
    // least 1 because it is a divisor below.
    const int32_t lap = std::max(std::max(order[0].mTime / winnerLaps, input.mSecondGridTime), 1);
    // Without the flag the leader gets the full distance at the reference lap, such as 50 * 80000
    // = 4000000 ms. The lap estimates below measure from this time, so it must be set first.
    if (!input.mChequeredFlag) order[0].mTime = laps * lap;
    for (int i = 0; i < n; ++i) {
      Working& w = order[i];
      if (w.mFinished || w.mRetired) continue;
      // Once someone has finished, a running car is credited with the lap it is on. Otherwise it
      // loses one lap per whole reference lap behind the leader: 170000 ms at 80000 per lap in a
      // 50-lap race leaves 48.
      if (anyFinished)
        w.mLaps = std::min(w.mLaps + 1, laps);
      else
        w.mLaps = laps - (w.mTime - order[0].mTime) / lap;
    }
  }

  // Retired cars find their place by laps, then time.
  for (int pass = 0; pass < n; ++pass)
    for (int i = 0; i + 1 < n; ++i) {
      Working& a = order[i];
      Working& b = order[i + 1];
      // Two cars that are both still in the race are never swapped, so their relative order from
      // the positions survives; only pairs with a retired car are compared.
      if (!a.mRetired && !b.mRetired) continue;
      if (b.mLaps > a.mLaps || (b.mLaps == a.mLaps && b.mTime < a.mTime)) std::swap(a, b);
    }

  const int32_t threshold = ClassificationThreshold(laps);
  bool classified = true;
  for (int i = 0; i < n; ++i) {
    if (i > 0) order[i].mLaps = std::min(order[i].mLaps, order[i - 1].mLaps);
    // Once one car fails, every car behind it is unclassified too. The zero test matters in very
    // short races: one lap gives a threshold of -1, which 0 laps would pass.
    classified = classified && order[i].mLaps > threshold && order[i].mLaps != 0;
    results[i] = {order[i].mCar, order[i].mTime, order[i].mLaps, classified ? 1 : 0};
  }

  // The first player's penalties move the entry back past every later, faster entry on as many
  // laps: a car that covered fewer laps has a smaller time without being ahead.
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (results[i].mCar == input.mPlayerCar) at = i;
  if (at >= 0 && input.mPlayerPenalties > 0) {
    // With one penalty, 300000 becomes 325000: the entry drops behind a car at 310000 on the same
    // laps and stops ahead of one at 330000.
    results[at].mTime += kPenaltyMs * input.mPlayerPenalties;
    while (at + 1 < n && results[at + 1].mTime < results[at].mTime && results[at + 1].mLaps >= results[at].mLaps) {
      // The classified flag stays with the place.
      std::swap(results[at].mClassified, results[at + 1].mClassified);
      // Swapping the whole entries undoes the flag swap above, which is how the flags stay in
      // place while the cars change.
      std::swap(results[at], results[at + 1]);
      ++at;
    }
  }
}

int32_t ChampionshipTable::SlotOfMode(int32_t gameplayMode) {
  switch (gameplayMode) {
    case GAMEPLAYMODE_MULTIPLAYERSEASON:
      return 3;
    case GAMEPLAYMODE_FULLGP:
      return 1;
    case GAMEPLAYMODE_CUSTOMGP:
      return 2;
    default:
      return 0;
  }
}

// Only stores pointers into this table's slot and into the given records, so those records must
// outlive their use here. Points already held in a slot are kept. A null save or progress block
// just switches off the matching writes.
void ChampionshipTable::Select(int32_t gameplayMode, uint8_t* saveRecord, uint8_t* progressBlock, bool secondSeason,
                               int32_t round) {
  mSlot = SlotOfMode(gameplayMode);
  mMode = gameplayMode;
  mpDrivers = mDriverTables[mSlot];
  mpTeams = mTeamTables[mSlot];
  mpSave = saveRecord;
  mpProgress = progressBlock;
  mSecondSeason = secondSeason;
  mRound = round;
}

void ChampionshipTable::SelectFromGame() {
  const GameDataRecord* data = GetGameData();
  constexpr int32_t kSecondSeasonFlag = 1 << 20;
  Select(GetGameplayMode(), static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame")),
         data ? data->mpProgressBlock.Get() : nullptr, data && (data->mFlags & kSecondSeasonFlag) != 0,
         SettingU8("ChampionshipRound", 1));
}

// One table for the whole program, built on the first call. Its selected slot is shared by all
// callers.
ChampionshipTable& GameChampionshipTable() {
  static ChampionshipTable table;
  return table;
}

uint8_t* ChampionshipTable::SeasonBlock() const {
  return mpProgress ? mpProgress + kSeasonBlockOffsets[mSecondSeason ? 1 : 0] : nullptr;
}

// Copies the current slot's driver points to up to three places, skipping any whose record is
// absent. Called after every change to the points made by Reset and AddRacePoints.
void ChampionshipTable::MirrorDrivers() {
  if (mpSave)
    for (int d = 0; d < kDrivers; ++d)
      mpSave[kSaveMirrorOffset + kDrivers * mSlot + d] = static_cast<uint8_t>(mpDrivers[d].mPoints);
  // The mode's season record keeps the standings the frontend shows: driver points by car number
  // and team points by car number / 2.
  const int32_t record = SeasonStatisticsOffset(mMode);
  if (mpSave && record >= 0) {
    uint8_t* season = mpSave + record;
    int32_t teams[kCarCount / 2] = {};
    for (int car = 0; car < kCarCount; ++car) {
      const int32_t points = std::clamp(mpDrivers[car].mPoints, 0, 0xFFFF);
      PutLe(season + kStatDriverPoints + 2 * car, static_cast<uint32_t>(points), 2);
      // Cars pair up by number, so cars 6 and 7 both add to team 3. The sum is limited again below
      // because two clamped values can exceed 16 bits.
      teams[car / 2] += points;
    }
    for (int t = 0; t < kCarCount / 2; ++t)
      PutLe(season + kStatTeamPoints + 2 * t, static_cast<uint32_t>(std::min(teams[t], 0xFFFF)), 2);
  }
  if (uint8_t* season = SeasonBlock())
    for (int d = 0; d < kSeasonDrivers; ++d)
      season[kSeasonDriverRecords + kSeasonDriverRecordSize * d] = static_cast<uint8_t>(mpDrivers[d].mPoints);
}

// Clears only the selected slot, but mLastAdded is shared between slots. In the season block the
// totals are zeroed while the per-round bytes stay.
void ChampionshipTable::Reset() {
  std::fill(mpDrivers, mpDrivers + kDrivers, ChampionshipDriverEntry{});
  std::fill(mpTeams, mpTeams + kTeams, ChampionshipTeamEntry{});
  std::fill(std::begin(mLastAdded), std::end(mLastAdded), 0);
  MirrorDrivers();
  if (uint8_t* season = SeasonBlock())
    for (int t = 0; t < kSeasonTeams; ++t) {
      season[kSeasonTeamRecords + kSeasonTeamRecordSize * t] = 0;
      season[kSeasonTeamRecords + kSeasonTeamRecordSize * t + 1] = 0;
    }
}

// Reads the bytes MirrorDrivers wrote for the same slot, so the slot must be selected first.
// Without a save the points stay as they are.
void ChampionshipTable::LoadDriverPointsFromSave() {
  if (!mpSave) return;
  for (int d = 0; d < kDrivers; ++d) mpDrivers[d].mPoints = mpSave[kSaveMirrorOffset + kDrivers * mSlot + d];
}

// Adds to the running totals, so a second call for the same race would count it twice.
// Unclassified entries do not use up a scoring place.
void ChampionshipTable::AddRacePoints(const RaceResultEntry* results, int32_t count) {
  std::fill(std::begin(mLastAdded), std::end(mLastAdded), 0);
  int32_t place = 0;
  for (int i = 0; i < count && place < 6; ++i) {
    if (!results[i].mClassified) continue;
    ++place;
    const int32_t car = results[i].mCar;
    // The place has already been counted, so an out-of-range car number uses up its points instead
    // of passing them on.
    if (car < 0 || car >= kDrivers) continue;
    mpDrivers[car].mPoints += PlacePoints(place);
    mLastAdded[car] = PlacePoints(place);
  }
  MirrorDrivers();
}

namespace {
void SortRows(StandingsRow* rows, int count) {
  // Stable, so entries level on points stay in index order.
  std::stable_sort(rows, rows + count,
                   [](const StandingsRow& a, const StandingsRow& b) { return a.mPoints > b.mPoints; });
}
}  // namespace

// Takes the latest-race points from the last AddRacePoints, so it belongs after that call and
// before the next one.
void ChampionshipTable::BuildDriverStandings(StandingsRow* rows) {
  for (int d = 0; d < kDrivers; ++d) {
    mpDrivers[d].mLatestRace = mLastAdded[d];
    rows[d] = {d, mpDrivers[d].mPoints};
  }
  SortRows(rows, kDrivers);
  uint8_t* season = SeasonBlock();
  if (season && mRound >= 1 && mRound <= kSeasonDriverRounds)
    for (int d = 0; d < kSeasonDrivers; ++d)
      season[kSeasonDriverRecords + 1 + kSeasonDriverRecordSize * d + (mRound - 1)] =
          static_cast<uint8_t>(mpDrivers[d].mLatestRace);
}

// Drivers are ranked first so that a team's best value is the championship place of its leading
// driver. Drivers in places 2 and 5 with 30 and 12 points give 42 points and a best of 2. A team
// without drivers keeps kDrivers + 1. teamOf needs an entry for every driver.
void ChampionshipTable::BuildTeamStandings(const int32_t* teamOf, StandingsRow* rows) {
  StandingsRow drivers[kDrivers];
  for (int d = 0; d < kDrivers; ++d) drivers[d] = {d, mpDrivers[d].mPoints};
  SortRows(drivers, kDrivers);
  int32_t points[kTeams] = {};
  int32_t best[kTeams];
  std::fill(std::begin(best), std::end(best), kDrivers + 1);
  for (int place = 0; place < kDrivers; ++place) {
    const int32_t team = teamOf[drivers[place].mEntry];
    if (team < 0 || team >= kTeams) continue;
    points[team] += drivers[place].mPoints;
    best[team] = std::min(best[team], place + 1);
  }
  for (int t = 0; t < kTeams; ++t) {
    mpTeams[t] = {points[t], best[t]};
    rows[t] = {t, points[t]};
  }
  SortRows(rows, kTeams);
  if (uint8_t* season = SeasonBlock())
    for (int t = 0; t < kSeasonTeams; ++t) {
      uint8_t* record = season + kSeasonTeamRecords + kSeasonTeamRecordSize * t;
      record[0] = static_cast<uint8_t>(points[t] & 0xFF);
      record[1] = static_cast<uint8_t>((points[t] >> 8) & 0xFF);
      // Records the team's best place in the driver standings after this round, not its race
      // result.
      if (mRound >= 1 && mRound <= kSeasonTeamRounds) record[2 + mRound - 1] = static_cast<uint8_t>(best[t]);
    }
}

namespace {

// Stops at 65535 rather than wrapping to 0.
void BumpU16(uint8_t* p, bool yes) {
  const uint32_t v = GetLe(p, 2);
  if (yes && v < 0xFFFF) PutLe(p, v + 1, 2);
}

// Hundredths of a percent, rounded down: 1 of 3 gives 3333.
uint32_t Percent100(uint32_t part, uint32_t whole) { return whole ? part * 10000u / whole : 0; }

// 1-based place of a car in the results, kUnclassifiedResult when absent or not classified.
int32_t PlaceOf(const SeasonRaceFacts& facts, int32_t car) {
  for (int i = 0; i < facts.mCount; ++i)
    if (facts.mpResults[i].mCar == car) return facts.mpResults[i].mClassified ? i + 1 : kUnclassifiedResult;
  return kUnclassifiedResult;
}

}  // namespace

// The blocks lie 468 bytes apart, but their order does not follow the mode numbers. -1 tells
// callers that the mode keeps no block.
int32_t SeasonStatisticsOffset(int32_t gameplayMode) {
  switch (gameplayMode) {
    case 10:
      return 84;
    case 7:
      return 552;
    case 12:
      return 1020;
    case 14:
      return 1488;
    case 13:
      return 1956;
    case 15:
      return 2424;
    case 17:
      return 2892;
    default:
      return -1;
  }
}

// Call once per race, since the counters grow on each call. A mode without a block returns before
// the per-car statistics as well.
void RaceUpdateSeasonStatistics(uint8_t* saveRecord, int32_t gameplayMode, const SeasonRaceFacts& facts) {
  const int32_t offset = SeasonStatisticsOffset(gameplayMode);
  if (!saveRecord || offset < 0 || !facts.mpResults) return;
  uint8_t* block = saveRecord + offset;
  const int32_t place = PlaceOf(facts, facts.mPlayerCar);
  const int32_t points = place < kUnclassifiedResult ? PlacePoints(place) : 0;

  BumpU16(block + kStatRaces, true);
  BumpU16(block + kStatWins, place == 1);
  BumpU16(block + kStatPodiums, place < 4);
  BumpU16(block + kStatPoles, facts.mPoleCar == facts.mPlayerCar);
  PutLe(block + kStatPoints, std::min<uint32_t>(GetLe(block + kStatPoints, 2) + points, 0xFFFF), 2);
  const int32_t best = static_cast<int32_t>(GetLe(block + kStatBestLap, 4));
  // A stored value of 0 or less means no lap has been recorded yet, so the first valid lap is
  // accepted.
  if (facts.mPlayerFastestLap > 0 && (best <= 0 || facts.mPlayerFastestLap < best))
    PutLe(block + kStatBestLap, static_cast<uint32_t>(facts.mPlayerFastestLap), 4);

  if (facts.mRound >= 1 && facts.mRound <= kSeasonRounds) {
    const int32_t r = facts.mRound - 1;
    uint8_t& roundBest = block[kStatRoundBest + r];
    // 0 marks a round not yet run. An unclassified result is stored too and gives way to any later
    // classified place.
    if (roundBest == 0 || place < roundBest) roundBest = static_cast<uint8_t>(place);
    // A high-water mark: running an earlier round again does not lower it.
    if (block[kStatRoundsRun] < facts.mRound) block[kStatRoundsRun] = static_cast<uint8_t>(facts.mRound);
    // Unlike the best place, these per-round values are replaced by each new running of the round.
    block[kStatRoundFinish + r] = static_cast<uint8_t>(place);
    block[kStatRoundGrid + r] = static_cast<uint8_t>(std::clamp(facts.mPlayerGridPlace, 0, kCarCount));
    block[kStatRoundPoints + r] = static_cast<uint8_t>(points);
    block[kStatRoundCar + r] = static_cast<uint8_t>(facts.mPlayerCar);
    const uint32_t fastest = kStatRoundFastestLap + 4 * r;
    const int32_t roundFastest = static_cast<int32_t>(GetLe(block + fastest, 4));
    if (facts.mPlayerFastestLap > 0 && (roundFastest <= 0 || facts.mPlayerFastestLap < roundFastest))
      PutLe(block + fastest, static_cast<uint32_t>(facts.mPlayerFastestLap), 4);
    int32_t average = 0;
    for (int i = 0; i < facts.mCount; ++i)
      if (facts.mpResults[i].mCar == facts.mPlayerCar && facts.mpResults[i].mLaps > 0)
        average = facts.mpResults[i].mTime / facts.mpResults[i].mLaps;
    PutLe(block + kStatRoundAverageLap + 4 * r, static_cast<uint32_t>(std::max(average, 0)), 4);
  }
  if (gameplayMode == GAMEPLAYMODE_SINGLEGP || gameplayMode == GAMEPLAYMODE_DOMINATION)
    PutLe(block + kStatResultsPending, 1, 4);

  // These counters sit outside the mode blocks, so every mode that has a block adds to the same
  // per-car totals.
  for (int32_t car = 0; car < kCarCount; ++car) {
    uint8_t* stats = saveRecord + kCarRaceStatistics + kCarRaceStatisticsSize * car;
    const int32_t carPlace = PlaceOf(facts, car);
    const auto bump = [stats](int word, bool yes) {
      if (yes) PutLe(stats + 4 * word, GetLe(stats + 4 * word, 4) + 1, 4);
    };
    bump(0, true);
    bump(1, carPlace == 1);
    bump(2, carPlace < 4);
    bump(3, facts.mPoleCar == car);
    PutLe(stats + 16, GetLe(stats + 16, 4) + (carPlace < kUnclassifiedResult ? PlacePoints(carPlace) : 0), 4);
    // Must follow the bumps above, as it divides the updated wins by the updated races: 3 wins in
    // 8 races store 3750.
    PutLe(stats + 20, Percent100(GetLe(stats + 4, 4), GetLe(stats, 4)), 4);
  }
}

void RaceUpdateQuickRaceRecord(uint8_t* saveRecord, const SeasonRaceFacts& facts) {
  if (!saveRecord || !facts.mpResults || facts.mRound < 1 || facts.mRound > kSeasonRounds) return;
  const int32_t place = PlaceOf(facts, facts.mPlayerCar);
  uint8_t* best = saveRecord + kQuickRaceBestPlace + 4 * (facts.mRound - 1);
  const int32_t kept = static_cast<int32_t>(GetLe(best, 4));
  // An unclassified result never replaces the stored place, and 0 means none is stored yet.
  if (place != kUnclassifiedResult && (kept == 0 || place < kept)) PutLe(best, static_cast<uint32_t>(place), 4);
  int32_t total = 0;
  // The total is rebuilt from all stored places rather than added to, so repeating a round cannot
  // count it twice. Rounds without a place add 0.
  for (int32_t r = 0; r < kSeasonRounds; ++r)
    total += PlacePoints(static_cast<int32_t>(GetLe(saveRecord + kQuickRaceBestPlace + 4 * r, 4)));
  PutLe(saveRecord + kQuickRaceTotal, static_cast<uint32_t>(total), 4);
  // A whole-number percentage of 170 points, rounded down: 85 gives 50.
  PutLe(saveRecord + kQuickRaceRating, static_cast<uint32_t>(total * 100 / 170), 4);
}

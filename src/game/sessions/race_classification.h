// Race classification and the championship table.
//
// At the end of a race the race session fills a RaceClassifyInput from its lap state and calls
// Race::Classify (race.h), which writes one result per car in finishing order (cars that did not
// finish get an estimated time, retired cars keep theirs). The championship table then scores the first six
// classified results of the event's season slot, mirrors the points into the save record and the
// progress block's season block, and builds the drivers' and constructors' standings.
#pragma once

#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"

// One result, as the results panel carries it: {car, total ms, laps, classified}.
using RaceResultEntry = PanelClassificationRow;

struct RaceClassifyCar {
  int32_t mLaps = 0;          // completed laps L
  int32_t mTime = 0;          // time T of the last counted lap, ms
  int32_t mPosition = 0;      // finishing position P (1-based), 0 without one
  int32_t mRacePosition = 0;  // 0-based running order
  int32_t mRetired = 0;
  int32_t mFinished = 0;
  int32_t mGridTime = 0;  // the car's qualifying grid time, ms
  float mGap = 0.0f;      // centre-line distance from the car to the last finisher
};

struct RaceClassifyInput {
  int32_t mRaceLaps = 0;  // N
  int32_t mCarCount = kCarCount;
  RaceClassifyCar mCars[kCarCount];
  int32_t mChequeredFlag = 0;
  float mTrackLength = 1.0f;
  int32_t mPoleGridTime = 0;
  int32_t mSecondGridTime = 0;
  int32_t mPlayerCar = 0;        // PlayerDriverNums[0]
  int32_t mPlayerPenalties = 0;  // 25-second penalties of the first player
};

// Laps a car must exceed to be classified.
int32_t ClassificationThreshold(int32_t raceLaps);

// Points of finishing positions 1-6 (0 elsewhere).
int32_t PlacePoints(int32_t position);

struct ChampionshipDriverEntry {
  int32_t mPoints;
  int32_t mLatestRace;  // points of the latest race, set by BuildDriverStandings
};
struct ChampionshipTeamEntry {
  int32_t mPoints;
  int32_t mBestResult;  // written by BuildTeamStandings
};
static_assert(sizeof(ChampionshipDriverEntry) == 8);
static_assert(sizeof(ChampionshipTeamEntry) == 8);

// One standings row, as the standings panel carries it: {entry or -1, points}.
using StandingsRow = PanelStandingsEntry;

class ChampionshipTable {
 public:
  static constexpr int kDrivers = 48;
  static constexpr int kTeams = 24;
  static constexpr int kSlots = 4;
  static constexpr uint32_t kSaveMirrorOffset = 4880;  // in ZethSaveGame, + 48 x slot

  // Slot of a gameplay mode: multiplayer season 3, full GP 1, custom GP 2, others 0.
  static int32_t SlotOfMode(int32_t gameplayMode);

  // Selects the slot's tables. saveRecord (ZethSaveGame) may be null: nothing is mirrored there.
  // progressBlock may be null: no season block is written. secondSeason is bit 20 of the game
  // data flags. round is ChampionshipRound (1-based).
  void Select(int32_t gameplayMode, uint8_t* saveRecord, uint8_t* progressBlock, bool secondSeason, int32_t round);
  // The same from the game: GetGameplayMode, the "ZethSaveGame" key (without it nothing is
  // mirrored), the progress block and flags of the game data record, "ChampionshipRound".
  void SelectFromGame();
  int32_t Slot() const { return mSlot; }
  ChampionshipDriverEntry* Drivers() { return mpDrivers; }
  ChampionshipTeamEntry* Teams() { return mpTeams; }

  void Reset();
  // The slot's driver points as the save record mirrors them (a championship under way).
  void LoadDriverPointsFromSave();
  void AddRacePoints(const RaceResultEntry* results, int32_t count);
  // Fills 48 rows sorted by points, higher first, ties keeping the lower entry first.
  void BuildDriverStandings(StandingsRow* rows);
  // teamOf[e] is the line-up team index (0-23) of driver entry e, or -1. The best result of a team
  // is the best standings place of its drivers (1-based), the points the sum of theirs.
  void BuildTeamStandings(const int32_t* teamOf, StandingsRow* rows);

  // The season block inside the progress block, or null.
  uint8_t* SeasonBlock() const;

 private:
  ChampionshipDriverEntry mDriverTables[kSlots][kDrivers] = {};
  ChampionshipTeamEntry mTeamTables[kSlots][kTeams] = {};
  int32_t mLastAdded[kDrivers] = {};
  ChampionshipDriverEntry* mpDrivers = mDriverTables[0];
  ChampionshipTeamEntry* mpTeams = mTeamTables[0];
  int32_t mSlot = 0;
  int32_t mMode = 0;
  uint8_t* mpSave = nullptr;
  uint8_t* mpProgress = nullptr;
  bool mSecondSeason = false;
  int32_t mRound = 1;
  void MirrorDrivers();
};

// The game's championship table (static storage, lives for the program).
ChampionshipTable& GameChampionshipTable();

// What the season statistics and the quick-race record learn from one race.
struct SeasonRaceFacts {
  const RaceResultEntry* mpResults = nullptr;  // classified order
  int32_t mCount = 0;
  int32_t mPlayerCar = 0;         // PlayerDriverNums[0]
  int32_t mPoleCar = -1;          // first car of the qualifying grid
  int32_t mPlayerFastestLap = 0;  // ms, 0 without a timed lap
  int32_t mRound = 1;             // ChampionshipRound, 1-17
  int32_t mPlayerGridPlace = 0;   // 1-based place on the grid, 0 unknown
};

// Byte offset of a mode's 468-byte statistics block in ZethSaveGame, or -1 for modes without one.
int32_t SeasonStatisticsOffset(int32_t gameplayMode);

// The statistics kept in the mode's season record, at the fields the frontend reads
// (docs/formats/season_statistics.md). Offsets inside the block.
enum SeasonStatisticsField : uint32_t {
  kStatBestLap = 13,           // i32 ms, 0 none
  kStatRoundsRun = 17,         // u8, highest round raced
  kStatRoundGrid = 18,         // u8 x 17, the player's grid place per round, 0 unknown
  kStatRoundBest = 35,         // u8 x 17, best place per round, 23 when not classified, 0 not raced
  kStatRoundPoints = 55,       // u8 x 17, the player's points of the latest race of the round
  kStatRoundCar = 72,          // u8 x 17, the player's car in that race
  kStatDriverPoints = 90,      // u16 x 22, championship points by car number
  kStatTeamPoints = 134,       // u16 x 11, by car number / 2
  kStatRoundFinish = 156,      // u8 x 17, the player's place in the latest race of the round, 0 not raced
  kStatWins = 178,             // u16
  kStatPoles = 180,            // u16
  kStatRaces = 182,            // u16
  kStatPodiums = 184,          // u16
  kStatPoints = 186,           // u16, 10-6-4-3-2-1
  kStatRoundFastestLap = 188,  // i32 x 17, the player's fastest lap of the round, ms, 0 none
  kStatRoundAverageLap = 256,  // i32 x 17, the player's average lap of the latest race, ms, 0 none
  kStatResultsPending = 328,   // i32, set after every race of a single GP or a domination
};
constexpr int32_t kUnclassifiedResult = 23;
constexpr int32_t kSeasonRounds = 17;

// Per-car race statistics in ZethSaveGame, six i32 per car number: races, wins, podiums, poles,
// points, win percentage x 100.
constexpr uint32_t kCarRaceStatistics = 3404;
constexpr uint32_t kCarRaceStatisticsSize = 24;

// Adds the race to the statistics block of the mode and to the per-car statistics (nothing for
// modes without a block or a null record).
void RaceUpdateSeasonStatistics(uint8_t* saveRecord, int32_t gameplayMode, const SeasonRaceFacts& facts);

// The quick-race record in ZethSaveGame (docs/formats/quick_race_record.md).
constexpr uint32_t kQuickRaceBestPlace = 4;  // i32 x 17, best classified place by round, 0 none
constexpr uint32_t kQuickRaceTotal = 72;     // i32, place points of the best places over rounds 1-17
constexpr uint32_t kQuickRaceBonus = 76;     // i32, not scored by this race (0)
constexpr uint32_t kQuickRaceRating = 80;    // i32, total x 100 / 170 (the share of the points possible)
void RaceUpdateQuickRaceRecord(uint8_t* saveRecord, const SeasonRaceFacts& facts);

// What the frontend keeps while a race runs: the kept copy of its variable table
// (FEVariableImage) and the player's progress in the ZethSaveGame record; the rebuild of the
// variable table at the frontend's start, the options taken back from the settings store, and the
// unlock rules (quick race circuits by points, game types and event options by challenge scores).
//
// The ZethSaveGame layout the frontend reads and writes is documented in
// docs/formats/fe_progress.md.
#pragma once

#include <cstdint>
#include <cstring>

#include "frontend/fe_variables.h"

// Byte offsets in the ZethSaveGame record.
namespace zeth {
constexpr uint32_t kQuickRaceBest = 4;  // 17 x i32: best quick race finish by round 1-17, 0 none
constexpr uint32_t kQuickRacePointsA = 72;
constexpr uint32_t kQuickRacePointsB = 76;
constexpr uint32_t kQuickRaceThird = 80;
constexpr uint32_t kSeasonQuickRace = 84;  // the 468-byte season records
constexpr uint32_t kSeasonMultiplayer = 552;
constexpr uint32_t kSeasonSingleGP = 1020;
constexpr uint32_t kSeasonCustomGP = 1488;
constexpr uint32_t kSeasonFullGP = 1956;
constexpr uint32_t kSeasonTeamMate = 2424;
constexpr uint32_t kSeasonDomination = 2892;
constexpr uint32_t kChallengeScores = 3360;  // u8 percentages: 4 disciplines x 6, then Experience x 18
constexpr uint32_t kCarRaceStats = 3404;     // 22 x 6 words, by car number
constexpr uint32_t kCarRaceStatsSize = 24;
constexpr uint32_t kCarChampionshipRows = 3932;  // 22 x 9 words, by car number
constexpr uint32_t kCarChampionshipRowSize = 36;
constexpr uint32_t kDriverPicks = 4724;  // 22 x u16, by FE driver index
constexpr uint32_t kTeamPicks = 4768;    // 11 x u16, by FE team
constexpr uint32_t kPickCountersSize = 96;
constexpr uint32_t kPlayerTimeWord = 4816;      // shown as FE variable 604
constexpr uint32_t kChallengeResults = 5072;    // [level 0-1][discipline 0-12] i32
constexpr uint32_t kTeamDualProgress = 5176;    // 11 x i32, by team
constexpr uint32_t kCardAwardRecord = 5308;     // the card progress area
constexpr uint32_t kCardTeamSetsInAward = 92;   // its three per-team bit sets (u32 each)
constexpr uint32_t kChallengeDisciplines = 13;  // result words per level
}  // namespace zeth

// A challenge result word of a discipline and level never won (0-2: bronze, silver, gold).
constexpr int32_t kFEChallengeNotRun = -1;

// Field offsets inside a 468-byte season record.
enum SeasonRecordField : uint32_t {
  kSeasonByte0 = 0,
  kSeasonRoundTable0 = 18,  // 17 x u8
  kSeasonRoundTable1 = 35,  // 17 x u8
  kSeasonRoundCount = 52,
  kSeasonByte53 = 53,
  kSeasonByte54 = 54,
  kSeasonRoundTable2 = 55,    // 17 x u8
  kSeasonRoundCars = 72,      // 17 x u8, the car of table 2's value
  kSeasonDriverPoints = 90,   // 22 x u16, by car number
  kSeasonTeamPoints = 134,    // 11 x u16, by car number / 2
  kSeasonPlayerFinish = 156,  // 17 x u8, 0 not raced
  kSeasonPlayerCar = 173,
  kSeasonStateA = 174,
  kSeasonStateB = 175,  // set when the championship is over
  kSeasonInProgress = 176,
  kSeasonCounter178 = 178,  // u16 counters
  kSeasonCounter180 = 180,
  kSeasonCounter182 = 182,  // the races
  kSeasonCounter184 = 184,
  kSeasonCounter186 = 186,
  kSeasonRoundWords1 = 188,  // 17 x i32
  kSeasonRoundWords2 = 256,  // 17 x i32
  kSeasonResultsPending = 328,
};
constexpr int32_t kSeasonRoundSlots = 17;

// Little-endian field access (the host is little-endian, as the console).
template <typename T>
inline T LoadField(const uint8_t* base, uint32_t offset) {
  T v;
  std::memcpy(&v, base + offset, sizeof v);
  return v;
}
template <typename T>
inline void StoreField(uint8_t* base, uint32_t offset, T v) {
  std::memcpy(base + offset, &v, sizeof v);
}

// The kept copy of the FE variable table, and its initial values (the program's own).
int32_t* FEVariableImage();
void ResetFEVariableImage();
// The ZethSaveGame record through its settings key, or null.
uint8_t* FEZethSaveGame();

// The display's position offsets (the screen-position option); null keeps the kept values.
extern bool (*gFEDisplayOffsetQuery)(int32_t* x, int32_t* y);

// Rebuilds the live table from the kept copy at the frontend's start and runs the after-race step.
void RestoreFrontendState();
// FE variable 1310 + mode (modes 0-20) := the music choice the settings store holds.
void StoreMusicChoice(int32_t gameMode);

// Discipline checks of the challenges (the after-race steps of FE game modes 4-8).
void CheckBasicsUnlocks();
void CheckWeatherUnlocks();
void CheckPittingUnlocks();
void CheckRaceCraftUnlocks();
void ReportExperience();
void UpdateOverallProgress();
// The quick race's after-race step: circuit unlocks and points.
void UpdateQuickRaceProgress();

// A percentage's grade: the index of the last threshold reached.
int32_t ScoreGrade(int32_t score);
// The roster team of an FE team (0-10); anything else 0.
int32_t FETeamToRosterTeam(int32_t feTeam);

// FE variable indices of progress and unlocks.
enum FEProgressVariable : int32_t {
  kFEVarQuickRaceCircuit = 2,
  kFEVarQuickRaceLocks = 4,  // 4 + step, 17 steps
  kFEVarQuickRaceBest = 21,  // 21-37, by step
  kFEVarQuickRacePointsB = 38,
  kFEVarQuickRacePointsA = 39,
  kFEVarQuickRaceTotal = 40,
  kFEVarQuickRaceThird = 41,
  kFEVarChallengeDiscipline = 120,
  kFEVarChallengeLevel = 121,
  kFEVarChallengeResults = 123,
  kFEVarLockSingleGP = 151,
  kFEVarLockCustomGP = 152,
  kFEVarLockFullGP = 153,
  kFEVarLockTeamMate = 154,
  kFEVarLockDomination = 155,
  kFEVarLockWetWeather = 156,
  kFEVarLockVariableWeather = 157,
  kFEVarLockFuelUse = 158,
  kFEVarLockInteractivePits = 159,
  kFEVarLockTyreWear = 160,
  kFEVarLockManualGears = 161,
  kFEVarLockFIARules = 162,
  kFEVarLockDamage = 163,
  kFEVarLockFailures = 164,
  kFEVarFirstStart = 453,
  kFEVarOverall = 481,
  kFEVarOverallGrade = 482,
  kFEVarOptionsOpen = 483,
  kFEVarTasksPassed = 484,
  kFEVarDisciplineOverall = 485,  // 485-489
  kFEVarTaskScores = 490,         // 490-526
  kFEVarTaskGrades = 527,         // 527-563
  kFEVarLanguageFlagA = 1258,
  kFEVarLanguageFlagB = 1259,
  kFEVarLanguageLists = 1260,  // four lists of five
  kFEVarDisplayX = 1285,
  kFEVarDisplayY = 1286,
  kFEVarOSDLevel = 1287,
  kFEVarFIAPanels = 1288,
  kFEVarMapDisplay = 1290,
  kFEVarSpeedDisplay = 1291,
  kFEVarSpeakerSetup = 1284,
  kFEVarControlConfigs = 1294,     // 1294-1297
  kFEVarControllerOptions = 1298,  // 1298-1301
  kFEVarCardMasks = 1306,          // 1306-1308
  kFEVarMusicDefault = 1309,
  kFEVarMusicChoices = 1310,  // 1310 + game mode 0-20
};

// Sizes of the controller settings: one byte per port in ControlConfigs, one 12-byte record per
// port in ControllerConfigs.
constexpr int32_t kFEPortCount = 4;
constexpr uint32_t kControllerConfigRecordSize = 12;

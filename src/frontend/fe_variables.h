// The frontend's variable table: every menu choice and every piece of progress is one integer,
// addressed by a fixed index.
//
// The table exists while the frontend game state runs: FEGameInit creates it zero-filled (from
// FileSystemHeap), FEGameClean frees it after the hand-over has read it. The game module's
// frontend glue reaches it through gFrontendLinks; screens through the current table.
#pragma once

#include <cstdint>

constexpr int kFEVariableCount = 1332;

// Indices the frontend core reads.
enum FEVariableIndex : int32_t {
  kFEVarLanguage = 0,
  kFEVarGameMode = 1,
  kFEVarSingleGPInProgress = 183,
  kFEVarDominationInProgress = 867,
  kFEVarStereo = 1280,
  kFEVarMusicVolume = 1281,
  kFEVarEffectVolume = 1282,
  kFEVarCommentaryVolume = 1283,
  kFEVarWideScreen = 1289,
  kFEVarHeadphones = 1293,
  kFEVarTeamTheme = 1305,
};

// FEGameMode values (entry 1).
enum FEGameModeValue : int32_t {
  kFEModeQuickRace = 0,
  kFEModeQuickRaceSeason = 1,
  kFEModeOvertakingOnslaught = 2,
  kFEModeChallenge = 3,
  kFEModeSingleGP = 9,
  kFEModeCustomGP = 10,
  kFEModeFullGP = 11,
  kFEModeTeamMateChallenge = 12,
  kFEModeTeamDual = 13,
  kFEModeDomination = 14,
  kFEModeSplitScreen = 15,
  kFEModeTimeChallenge = 16,
  kFEModeTagTeam = 17,
  kFEModeAdvantage = 18,
  kFEModeLastManStanding = 19,
  kFEModeMultiplayerSeason = 20,
  kFEModeDemo = 21,
  kFEModeDemoAlt = 22,
  kFEModeCrossSellVideo = 23,
  kFEModeIntroVideo = 24,
  kFEModeSeasonReviewVideo = 25,
};

struct FEVariableTable {
  int32_t* mpValues = nullptr;
  int32_t mCount = 0;
};

// 0 (and nothing done) when the table already has storage or the heap cannot serve it; else
// count zeroed entries and 1.
int32_t CreateFEVariableTable(FEVariableTable* table, int32_t count);
// Returns the storage; 1.
int32_t FreeFEVariableTable(FEVariableTable* table);
// Reads entry index; 0 outside the table.
int32_t GetFEVariable(const FEVariableTable* table, int32_t index);
// Stores value when index is inside the table and the value differs (the fourth word is unused).
void SetFEVariable(FEVariableTable* table, int32_t index, int32_t value, int32_t unused = 1);

// The frontend's own table and the current-table pointer.
extern FEVariableTable gFEVariableTable;
extern FEVariableTable* gpFEVariables;

// The current table's storage; null until the frontend has created it.
int32_t* GetFEVariableTable();
// The current table's entry (0 outside it or before it exists).
int32_t GetFEVariable(int32_t index);
void SetFEVariable(int32_t index, int32_t value);

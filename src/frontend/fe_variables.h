// The frontend's variable table and its life cycle as the race side sees it.
//
// The frontend keeps every menu choice in a table of 1332 integers. The game module runs the
// frontend's Init, Reinit, Update and Clean while GameState is 1 (through InGameFrontend) and
// reads a few of its variables. Behind the entry points there is the table and no screens.
#pragma once

#include <cstdint>

constexpr int kFEVariableCount = 1332;

// The table; null until the frontend has built it (FEGameInit builds it).
int32_t* GetFEVariableTable();
// The value of variable number (0 for a number outside the table or before the table exists).
int32_t GetFEVariable(int32_t number);
void SetFEVariable(int32_t number, int32_t value);

// The frontend's own life cycle in GameState 1.
void FEGameInit();
void FEGameReinit();
void FEGameUpdate();
void FEGameClean();
// The frontend's per-frame update.
void UpdateFrontend();

// Writes the race settings keys from the table and hands over to the race.
void TransferFrontendSettingsToRace();

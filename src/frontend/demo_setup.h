// The frontend's attract-demo race set-up and the FE/race numbering conversions.
//
// DemoModeSetUp writes the settings of a demo race (GameType 6, a round, the player's car,
// gameplay mode 0); the kernel's module init runs it when the launcher asked for the demo play
// mode, and the game-state keeper runs it when the start-up movies end during an attract demo.
#pragma once

#include <cstdint>

// Sets up the demo race (prints "DEMOMODE_SetUpData\n" and "Gametype : DEMO %d %d\n").
void DemoModeSetUp();

// FE driver index (0-21) to roster car number; 0 for an index outside the list.
int32_t FEDriverToCarNumber(int32_t feDriver);
// Car number to the first FE driver index giving it; 0 (with "couldn't find %d\n") when none.
int32_t CarNumberToFEDriver(int32_t car);
// FE circuit index to round: 1-16 give 2-17, anything else 1.
int32_t FETrackToRound(int32_t feTrack);
// Round to the first FE circuit index giving it; 0 (with "couldn't find %d\n") when none.
int32_t RoundToFETrack(int32_t round);

// Build switches of the demo builds (the program's data; game sets the demo roster switch,
// game_alt clears it). Tests and the executables' build configuration set them.
extern int32_t gDemoBuild;         // 1: the frontend offers the demo driver list
extern int32_t gDemoRosterSwitch;  // 1: demo indices from 2 on are shifted by two
extern int32_t gDemoRunMode;       // 1: the unattended track-cycling run
extern int32_t gDemoTrackCounter;  // track counter of the track-cycling run (initially -1)

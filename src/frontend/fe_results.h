// Race results in the frontend: the after-race step that RestoreFrontendState runs for the game
// mode the player raced, turning what the race left in the ZethSaveGame record (season records,
// challenge results, team-dual progress) and the settings keys into the FE variables of the
// result, standings and statistics screens.
#pragma once

#include <cstdint>

// Runs the after-race step of an FE game mode (0-25; other values do nothing).
void RunAfterRaceStep(int32_t gameMode);

// The standings sort: ascending by compare (positive when a goes after b) over an array of
// pointers to 16-bit words. A quicksort with an explicit stack of ranges; ranges of up to eight
// are finished by moving the largest to the end. Not stable.
using StandingsCompare = int32_t (*)(const uint16_t* a, const uint16_t* b);
void SortStandings(const uint16_t** items, int32_t count, StandingsCompare compare);

// The player's statistics and career totals (FE variables 584-612 and 857-858).
void UpdatePlayerStatistics();
void UpdateCareerTotals();

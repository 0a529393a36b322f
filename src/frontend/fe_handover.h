// The hand-over of the frontend's choices to the race: the one place where the FE variable table
// becomes settings-store keys, the gameplay mode and the game type, run once when an event starts
// and the frontend is left. It also starts a new championship when the player asked for one and
// keeps the whole table in FEVariableImage while the frontend is gone.
#pragma once

#include <cstdint>

void TransferFrontendSettingsToRace();

// The race length of an event's lap choice: 4, 8, 16 laps, half or all of the current circuit's
// race laps; 0 for any other choice.
int32_t LapChoiceToRaceLength(int32_t lapChoice);
// CommentaryMusic and MusicTrack from the music choice kept for a game mode.
void ApplyMusicChoice(int32_t gameMode);

// FE variable bases of the event options blocks.
constexpr int32_t kFEOptionsSingleGP = 167;
constexpr int32_t kFEOptionsCustomGP = 204;
constexpr int32_t kFEOptionsFullGP = 222;
constexpr int32_t kFEOptionsTeamMate = 239;
constexpr int32_t kFEOptionsTeamDual = 256;
constexpr int32_t kFEOptionsDomination = 286;
// Offsets inside an options block (offset 10 is not used).
constexpr int32_t kFEOptionDifficulty = 0;
constexpr int32_t kFEOptionLaps = 1;
constexpr int32_t kFEOptionPitStops = 2;
constexpr int32_t kFEOptionWeather = 3;
constexpr int32_t kFEOptionDamage = 4;
constexpr int32_t kFEOptionGears = 5;
constexpr int32_t kFEOptionTyreWear = 6;
constexpr int32_t kFEOptionFuel = 7;
constexpr int32_t kFEOptionFIARules = 8;
constexpr int32_t kFEOptionFailures = 9;
constexpr int32_t kFEOptionTimeOfDay = 11;
constexpr int32_t kFEOptionGameBreakers = 12;
constexpr int32_t kFEOption2001Grid = 13;
constexpr int32_t kFEOptionSlipstream = 14;

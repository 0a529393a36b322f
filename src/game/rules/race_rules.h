// The race-rules managers of the game singleton, gathered for the game module: the split lines,
// the weather, the marshal flags, the penalty referee, the pit manager, the pit-box menu, the
// interactive pit stop, the car failures, the slipstream, the breakaway and the game breakers
// (the card awards are in kavro_manager.h). Each has Init, a reset, Update and Clean, called in
// the orders of the game module.
#pragma once

#include <cstdint>

#include "game/rules/breakaway.h"
#include "game/rules/failures.h"
#include "game/rules/flags.h"
#include "game/rules/game_breakers.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/penalties.h"
#include "game/rules/pit_interaction.h"
#include "game/rules/pit_manager.h"
#include "game/rules/slipstream.h"
#include "game/rules/split_lines.h"
#include "game/rules/weather.h"

extern SplitManager* gpSplitLineOwner;  // the split manager of the game singleton

// The split lines of the game singleton's split manager and their count (null and 0 before the
// split file has loaded); kinds 4 and 5 bound the pit lane's speed-limit zone.
const SplitRecord* SplitLineList(int32_t* count);

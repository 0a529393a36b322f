// How many player views the screen is split into.
#pragma once

#include "platform/ee/types.h"

// PlayerCount (u8 settings key), but 1 when it is below 2 or missing, or when GameType (u8) is
// 4 (time trial). The race pack loader mounts the team and animation packs only for one view.
s32 GetPlayerViewCount();

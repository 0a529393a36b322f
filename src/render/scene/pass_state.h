// The state blocks the scene modules hand to the VU programs with their packets: a 4 x 4
// row-vector matrix copied into the current display list (so the DMA reads it while the list is
// drawn), and the player a pass shows, for the modules that hide a player's own things.
#pragma once

#include "platform/ee/types.h"

struct ScreenPass;
struct ScreenPassList;

// A copy of `matrix` in the display list, or null when the list is full.
const void* SceneStateBlock(const f32 matrix[4][4]);

// The player (0-3) whose screen a pass is: the player passes in list order, a mirror the single
// player's; -1 for every other pass.
s32 ScenePassPlayer(const ScreenPass* pass, const ScreenPassList* list);

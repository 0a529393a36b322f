// The on-screen display's game-side members: the pause menu, the display manager,
// the braking arrows, the direction module, the FIA panels, the in-game locale text, and the
// words the displays publish.
//
// The pause menu and the FIA panel manager register their settings keys when the Game singleton
// builds them; the FIA registration is refused, because the in-game frontend glue registered
// "FIAPanels" first.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "render/osd/game/arrow_manager.h"
#include "render/osd/game/fia_manager.h"
#include "render/osd/game/osd_direction.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/in_game_menu.h"
#include "render/osd/pause_menu.h"
#include "render/osd/text/locale_text.h"

// While set, SplitScreenConfig announces one view; cleared by the info panel's Init.
extern int32_t InfoPanelSingleView;
// 1 while the race or the pit planner has sent panel type 21 in this tick.
extern int32_t PitPanelFlag;
// One base drag factor per car, 0 until the first message.
extern float OSDBaseDragFactor[kCarCount];

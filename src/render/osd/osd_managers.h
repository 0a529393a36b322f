// The on-screen display's game-side members: the pause menu (least form), the display manager,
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
#include "render/osd/text/locale_text.h"

class PauseMenu {
 public:
  // Registers "PitVolume8", "MusicVolume8", "EffectVolume8" and "CommentaryVolume8".
  PauseMenu();
  void Init() { mOpen = 0; }
  void Reset() {}
  void Update() {}
  void Clean() {}
  // Leaves the session from the pause menu: 1 quit (sets DemoExitRequested, sends QUIT_GAME),
  // 0 restart (RESTART_CURRENT_SESSION).
  void QuitOrRestart(int32_t quit);

  int32_t mOpen = 0;
  uint8_t mPitVolume = 127, mMusicVolume = 100, mEffectVolume = 100, mCommentaryVolume = 100;
  InGameMenu mMenu;
};

// While set, SplitScreenConfig announces one view; cleared by the info panel's Init.
extern int32_t InfoPanelSingleView;
// 1 while the race or the pit planner has sent panel type 21 in this tick.
extern int32_t PitPanelFlag;
// One base drag factor per car, 0 until the first message.
extern float OSDBaseDragFactor[kCarCount];

#include "main/app/fe_links.h"

#include "core/platform_system.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_progress.h"
#include "render/engine/gs_setup.h"
#include "render/osd/info_panel.h"
#include "replay/replay_manager.h"

void InstallFrontendShowLinks() {
  // The boot language follows the console's region and the language the launcher picked; a region
  // not detected yet reads as the first.
  gFEPlatformLanguageQuery = [](int32_t* region, int32_t* language) {
    if (!gpPlatformSystem) return false;
    const s32 r = gpPlatformSystem->mRegion;
    *region = r >= 0 && r < kRegionCount ? r : 0;
    *language = gpPlatformSystem->mLanguage;
    return true;
  };
  // The replay control page draws the older seven-icon strip when the program was started with the
  // "old_replay_controls" word, as the replay manager reads it.
  gInfoPanelLinks.mOldReplayControls = [] { return gReplayShared.mOldControls; };
  // The screen-position screen starts from where the display is now.
  gFEDisplayOffsetQuery = [](int32_t* x, int32_t* y) {
    const GsVideoState& v = GsVideo();
    *x = v.displayX;
    *y = v.displayY;
    return true;
  };
}

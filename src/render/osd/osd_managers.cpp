#include "render/osd/osd_managers.h"

#include <cstring>

#include "core/data_log.h"
#include "core/launcher_args.h"
#include "core/message_kernel.h"

int32_t InfoPanelSingleView = 0;
int32_t PitPanelFlag = 0;
float OSDBaseDragFactor[kCarCount] = {};

PauseMenu::PauseMenu() {
  gpDataLog->Register("PitVolume8", &mPitVolume, DataLogType::UInt8);
  gpDataLog->Register("MusicVolume8", &mMusicVolume, DataLogType::UInt8);
  gpDataLog->Register("EffectVolume8", &mEffectVolume, DataLogType::UInt8);
  gpDataLog->Register("CommentaryVolume8", &mCommentaryVolume, DataLogType::UInt8);
}

void PauseMenu::QuitOrRestart(int32_t quit) {
  if (quit) DemoExitRequested = 1;
  gpMessageChains->ExecuteChain(quit ? QUIT_GAME : RESTART_CURRENT_SESSION, nullptr);
}

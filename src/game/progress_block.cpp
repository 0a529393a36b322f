/*
 * Holds the single zero-filled progress block and writes its option defaults.
 * SetProgressBlockDefaults changes only the option bytes, so the season and save-game records in
 * the block keep their contents.
 */
#include "game/progress_block.h"

namespace {
alignas(16) uint8_t gProgressBlock[kProgressBlockSize] = {};
}

uint8_t* ProgressBlock() { return gProgressBlock; }

void SetProgressBlockDefaults() {
  uint8_t* b = gProgressBlock;
  for (uint32_t i = 0; i < 4 * kControllerConfigSize; ++i) b[kOptControllerConfigs + i] = 0;
  b[kOptMusicVolume] = 100;
  b[kOptEffectVolume] = 100;
  b[kOptCommentaryVolume] = 100;
  b[kOptCommentaryMusic] = 2;
  b[kOptOSDLevel] = 2;
  b[kOptFIAPanels] = 1;
  b[kOptAspectRatio] = 0;
  b[kOptSpeakerSetup] = 0;
  b[kOptStereoMode] = 1;
  b[kOptSpeedDisplay] = 0;
  b[kOptMapDisplay] = 1;
  b[kOptMusicTrack] = 1;
}

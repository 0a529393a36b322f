#include "replay/replay_manager.h"

int32_t ReplayControlHold = 0;
int32_t TrailStop = 0;

void ReplayManager::StartPlayback() {
  int32_t state = 2;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &state);
}

void ReplayManager::RestartRecording() {
  int32_t state = 1;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &state);
}

void CReplayVideoControlManager::Reset() { ReplayControlHold = 0; }

#include "cameras/game_cameras.h"

ScriptPlayer gScriptPlayer;
int32_t CameraFocusCar = 0;

void cCameraFocusHandler::Handle(void* record) {
  if (!record) return;
  const auto* w = static_cast<const int32_t*>(record);
  if (w[1] == 0) CameraFocusCar = w[0];
}

void CameraManager::Init() {
  mFreeCamera = 0;
  gpMessageChains->ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler);
}

void CameraManager::Clean() { gpMessageChains->UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocusHandler); }

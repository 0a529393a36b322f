#include "cameras/tv_cam.h"

#include "cameras/camera_words.h"
#include "cameras/game_camera.h"
#include "core/message_kernel.h"
#include "core/messages.h"

void TVCam::Reinit() {
  mPitShotsDismissed = 0;
  mCameraIndex = -1;
  PlayerWonRaceFlag = 0;
}

void TVCam::Update() {
  PlayerCameraData record{};
  mpGameCamera->Update(0, &record);
  gpMessageChains->ExecuteChain(PLAYER_CAMERA_UPDATED, &record);
}

bool TVCam::FindPresentationCamera(void*, const char*, OverrideCamera*) { return false; }

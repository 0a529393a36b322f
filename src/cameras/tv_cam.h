// TVCam: the television director, the first member of the camera manager, which calls it whenever
// a view is on television (view mode 2, forced television, the pit lane, replays, a won race).
//
// This form keeps the director's interface and the words the manager reads. It has no camera set
// of its own: its main camera frames the focus car of view 0 with the game camera, so a view on
// television (the demo loop and the circuit presentation start there) still follows the race.
// It publishes no picture-in-picture shot and knows no presentation camera by name.
#pragma once

#include "bridge/bridge_records.h"
#include "cameras/override_shot.h"
#include "platform/ee/types.h"

class GameCamera;

class TVCam {
 public:
  explicit TVCam(GameCamera* gameCamera) : mpGameCamera(gameCamera) {}

  void Init() {}
  // Resets the director: the pit-shots-dismissed flag and the won-race flag are cleared.
  void Reinit();
  void Clean() {}
  // The per-tick state update, the cameras' preparation and the camera choice the manager runs
  // when the demo loop asks for a new shot.
  void StateUpdate() {}
  void Prepare() {}
  void ChooseCamera() {}
  // The picture-in-picture camera, before the main camera on every television tick.
  void UpdatePip() {}
  // The main camera: sends PLAYER_CAMERA_UPDATED for view 0.
  void Update();
  // The presentation camera of that name (the override shot's lookup); false when unknown.
  static bool FindPresentationCamera(void* director, const char* name, OverrideCamera* out);
  // The current camera's index in its camera set (-1 none).
  s32 CurrentCameraIndex() const { return mCameraIndex; }

  s32 mPitShotsDismissed = 0;
  s32 mCameraIndex = -1;

 private:
  GameCamera* mpGameCamera;
};

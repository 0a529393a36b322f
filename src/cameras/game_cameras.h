// The game module's cameras: the camera manager (camera_manager.h) with the players' views, the
// two small cameras GameCam and GamePlayerCam, and the camera script player.
#pragma once

#include <cstdint>

#include "cameras/camera_handler.h"
#include "cameras/camera_manager.h"
#include "cameras/camera_records.h"
#include "cameras/script_player.h"
#include "core/message_kernel.h"

BRIDGE_HANDLER(GameCamCarHandler, GameCam, OnCar);
BRIDGE_HANDLER(GameCamInputHandler, GameCam, OnInput);

// GameCam: a camera high above car 0, published every tick as CAMERA_UPDATED (the bridge samples
// it; nothing draws from it). The look actions raise and lower it.
class GameCam {
 public:
  void Init();
  void Reinit() {}
  void Update();
  void Clean();
  void OnCar(const void* record);
  void OnInput(const void* record);

  GameCamCarHandler mCarHandler{this};
  GameCamInputHandler mInputHandler{this};
  GameCamData mData = {0.0f, 0.0f, kStartHeight};
  GameCamData mSent = {};

  static constexpr f32 kStartHeight = 30.0f;
  static constexpr f32 kHeightStep = 0.5f;
};

// GamePlayerCam: a free-look chase camera whose result nothing sends or reads; its entry points
// are kept for the game module's order and do nothing.
class GamePlayerCam {
 public:
  void Init() {}
  void Reinit() {}
  void Update() {}
  void Clean() {}
};

// The shared circuit-introduction player (the mode manager, the presentation backdrops).
extern ScriptPlayer gScriptPlayer;

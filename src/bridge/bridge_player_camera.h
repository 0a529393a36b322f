// BRIDGE_PlayerCamera: the player views', mirrors' and picture-in-picture window's camera records
// at the render time; BRIDGE_Camera: the game camera's CAMERA_UPDATED samples (nothing reads them).
//
// A change of ShotId (player views) or SourceMode (mirrors, picture-in-picture) between the two
// newest records is a cut: the new camera shows at once, extrapolated by its own velocity.
// Static storage, main thread only.
#pragma once

#include "bridge/bridge_component.h"
#include "bridge/bridge_records.h"
#include "core/game_limits.h"

constexpr s32 kBridgeCameraRing = 4;
constexpr f32 kBridgeMinFieldOfView = 0.2f;

BRIDGE_HANDLER(BridgePlayerCameraHandler, BRIDGE_PlayerCamera, OnPlayerCamera);
BRIDGE_HANDLER(BridgePlayerMirrorHandler, BRIDGE_PlayerCamera, OnMirror);
BRIDGE_HANDLER(BridgePlayerPIPCameraHandler, BRIDGE_PlayerCamera, OnPIP);
BRIDGE_HANDLER(CameraBridgeHandler, BRIDGE_Camera, OnCamera);

struct BridgeCameraSample {
  PlayerCameraData mRecord;  // mirrors use the first 84 bytes, picture-in-picture the first 80
  f32 mStamp;
};

class BRIDGE_PlayerCamera {
 public:
  BRIDGE_PlayerCamera();
  void Init();
  void Reset();
  void Clean();
  void Update();

  void OnPlayerCamera(void* record);
  void OnMirror(void* record);
  void OnPIP(void* record);

  // View 0-3 valid: copies position, direction, up, velocity (4 floats each) and the field of
  // view, returns 1. Else 0 and nothing written.
  s32 GetCamera(s32 view, f32* position, f32* direction, f32* up, f32* velocity, f32* fov);
  // Index above 3 or not valid: 0. Else *record = the interpolated record and 1.
  s32 GetCameraRecord(s32 view, PlayerCameraData** record);
  s32 GetMirrorRecord(s32 mirror, PlayerCameraData** record);
  s32 GetPIPRecord(s32 window, PlayerCameraData** record);

  BridgePlayerCameraHandler mCameraHandler{this};
  BridgeCameraSample mCameraSamples[kPlayerCount][kBridgeCameraRing];
  s32 mCameraIndex[kPlayerCount];
  BridgePlayerMirrorHandler mMirrorHandler{this};
  BridgeCameraSample mMirrorSamples[kPlayerCount][kBridgeCameraRing];
  s32 mMirrorIndex[kPlayerCount];
  BridgePlayerPIPCameraHandler mPIPHandler{this};
  BridgeCameraSample mPIPSamples[kPlayerCount][kBridgeCameraRing];
  s32 mPIPIndex[kPlayerCount];
  PlayerCameraData mCameraOut[kPlayerCount];
  PlayerCameraData mMirrorOut[kPlayerCount];
  PlayerCameraData mPIPOut[kPlayerCount];
  s32 mCameraValid[kPlayerCount];
  s32 mMirrorValid[kPlayerCount];
  s32 mPIPValid[kPlayerCount];

 private:
  void UpdateView(s32 v, f32 now);
  void UpdateMirrorOrPIP(BridgeCameraSample (&ring)[kBridgeCameraRing], s32 index, PlayerCameraData& out, s32& valid,
                         bool mirror, f32 now);
};

class BRIDGE_Camera {
 public:
  struct Sample {
    f32 mValues[3];
    f32 mStamp;
  };
  void Init();
  void Reset();
  void Clean();
  void Update() {}
  void OnCamera(void* record);

  CameraBridgeHandler mHandler{this};
  Sample mSamples[4] = {};
  s32 mIndex = 0;
};

// The entry reset value of the camera rings; `mirror` gives SubjectCar = slot modulo 2.
void BridgeResetCameraRecord(PlayerCameraData& r, s32 slot, bool mirror);

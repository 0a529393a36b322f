// CameraDirector: once per tick scores the candidate views of the television director (its
// out-of-play cameras that can see the focus car, the helicopter, the game-breaker script and the
// game views) and keeps the best. Without rule lines every valid out-of-play camera scores its
// starting 50 and the helicopter 1, so the first valid camera in file order wins and a held camera
// stays while it is valid. One object inside TVCam; main thread only.
#pragma once

#include "cameras/oop_cameras.h"
#include "platform/ee/types.h"

enum class DirectorViewKind : s32 { kOutOfPlay = 1, kGameBreakerScript = 2, kListedScript = 3, kGameView = 4 };

struct CameraDirectorView {
  char mName[32];
  DirectorViewKind mKind;
  COOPCameraBase* mpCamera;
  s32 mGameViewMode;
  f32 mScore;
};

class CameraDirector {
 public:
  static constexpr int kMaxViews = 108;
  static constexpr f32 kCameraStartScore = 50.0f;
  static constexpr f32 kHeliStartScore = 1.0f;
  static constexpr f32 kHoldSeconds = 3.0f;

  void Init();
  void Reset();
  // The cameras it offers (file order) and the helicopter.
  void SetCameras(COOPCameraBase* const* cameras, s32 count, COOPCameraBase* heli);
  // subject in file axes; the flags of the focus car.
  void Update(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company);

  const CameraDirectorView* Chosen() const { return mChosen >= 0 ? &mViews[mChosen] : nullptr; }
  COOPCameraBase* ChosenCamera() const { return mpChosenCamera; }
  // True when the chosen camera changed this tick (a new shot).
  bool NewShot() const { return mNewShot; }

 private:
  void AddView(const char* name, DirectorViewKind kind, COOPCameraBase* camera, f32 score, s32 mode);
  bool Held(COOPCameraBase* camera) const;

  CameraDirectorView mViews[kMaxViews] = {};
  s32 mViewCount = 0;
  s32 mFixedCount = 0;
  s32 mChosen = -1;
  COOPCameraBase* const* mpCameras = nullptr;
  s32 mCameraCount = 0;
  COOPCameraBase* mpHeli = nullptr;
  COOPCameraBase* mpChosenCamera = nullptr;
  COOPCameraBase* mpLastCamera = nullptr;
  bool mNewShot = false;
};

#include "cameras/camera_director.h"

#include <cctype>
#include <cstring>

void CameraDirector::AddView(const char* name, DirectorViewKind kind, COOPCameraBase* camera, f32 score, s32 mode) {
  if (mViewCount >= kMaxViews) return;
  CameraDirectorView& v = mViews[mViewCount++];
  v = CameraDirectorView{};
  std::strncpy(v.mName, name, sizeof v.mName - 1);
  for (char& c : v.mName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  v.mKind = kind;
  v.mpCamera = camera;
  v.mGameViewMode = mode;
  v.mScore = score;
}

void CameraDirector::Init() {
  mViewCount = 0;
  AddView("gamebreakercam", DirectorViewKind::kGameBreakerScript, nullptr, 0.0f, 0);
  AddView("CurrentGameView", DirectorViewKind::kGameView, nullptr, 0.0f, 0);
  AddView("ChaseGameView", DirectorViewKind::kGameView, nullptr, 0.0f, 3);
  mFixedCount = mViewCount;
  Reset();
}

void CameraDirector::Reset() {
  mViewCount = mFixedCount;
  mChosen = -1;
  mpChosenCamera = nullptr;
  mpLastCamera = nullptr;
  mNewShot = false;
}

void CameraDirector::SetCameras(COOPCameraBase* const* cameras, s32 count, COOPCameraBase* heli) {
  mpCameras = cameras;
  mCameraCount = count;
  mpHeli = heli;
}

bool CameraDirector::Held(COOPCameraBase* camera) const {
  if (COOPCameraBase::sTimeScale == 0.0f) return true;
  if (camera->mKind == OopCameraKind::kHelicopter) return camera->mTimeOnCamera <= kHoldSeconds;
  if (camera->mRecord.mFlags & kTvcHeldWhileValid) return true;
  if (camera->mRecord.mFlags & kTvcHeldFirstSeconds) return camera->mTimeOnCamera <= kHoldSeconds;
  return false;
}

void CameraDirector::Update(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company) {
  mViewCount = mFixedCount;
  for (s32 i = 0; i < mCameraCount; ++i) {
    COOPCameraBase* c = mpCameras[i];
    if (c->IsValid(subject, offSurface, inPitLane, company))
      AddView(c->mRecord.mName, DirectorViewKind::kOutOfPlay, c, kCameraStartScore, 0);
  }
  if (mpHeli) AddView("HeliCam", DirectorViewKind::kOutOfPlay, mpHeli, kHeliStartScore, 0);
  for (s32 i = 0; i < mFixedCount; ++i) mViews[i].mScore = 0.0f;

  mChosen = -1;
  f32 best = 0.0f, bestCamera = 0.0f;
  COOPCameraBase* chosenCamera = nullptr;
  for (s32 i = 0; i < mViewCount; ++i) {
    const CameraDirectorView& v = mViews[i];
    if (v.mScore > best) {
      best = v.mScore;
      mChosen = i;
    }
    if (v.mKind == DirectorViewKind::kOutOfPlay && v.mScore > bestCamera) {
      bestCamera = v.mScore;
      chosenCamera = v.mpCamera;
    }
  }
  if (mpLastCamera && Held(mpLastCamera) && mpLastCamera->IsValid(subject, offSurface, inPitLane, company)) {
    chosenCamera = mpLastCamera;
  }
  mNewShot = chosenCamera != mpLastCamera && chosenCamera != nullptr;
  if (mNewShot) {
    chosenCamera->mNewShot = 1;
    chosenCamera->mTimeOnCamera = 0.0f;
  }
  mpChosenCamera = chosenCamera;
  if (chosenCamera) mpLastCamera = chosenCamera;
}

#include "cameras/pit_cameras.h"

#include <cstring>

#include "bridge/car_update_data.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_records.h"
#include "core/messages.h"

PitCameraData gPitCameraData;

namespace {

constexpr f32 kAimRaise = 0.5f;

Vec4 FlipZ(const Vec4& v) { return V4(v.x, v.y, -v.z, v.w); }

}  // namespace

PitCameraData::PitCameraData() {
  for (auto& q : mCars.mOrientation) q[3] = 1.0f;
}

void PitCameraData::CarHandler::Handle(void* record) {
  const auto& r = *static_cast<const CarUpdateData*>(record);
  if (r.mCarIndex < 0 || r.mCarIndex >= kCarCount) return;
  mPosition[r.mCarIndex] = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f);
  std::memcpy(mOrientation[r.mCarIndex], r.mOrientation, sizeof mOrientation[0]);
}

void PitCameraData::FocusHandler::Handle(void* record) {
  const auto& r = *static_cast<const CarWordRecord*>(record);
  if (r.mCar >= 0 && r.mCar < kCarCount) mCar = r.mCar;
}

void PitCameraData::Chain() {
  if (mChained) return;
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCars);
  gpMessageChains->ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  mChained = 1;
}

void PitCameraData::Unchain() {
  if (!mChained) return;
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCars);
  gpMessageChains->UnchainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  mChained = 0;
}

void cPitOOPCam::Update(const Vec4&, const Vec4&, s32, f32) {
  const s32 focus = gPitCameraData.mFocus.mCar;
  const Vec4 car = gPitCameraData.mCars.mPosition[focus];
  const Mat4 rows = QuatRows(gPitCameraData.mCars.mOrientation[focus]);
  // The aim point: the record's reference point on the car, raised.
  const Vec4 onCar = RowTimes3(FlipZ(Load4(mRecord.mReference[0])), rows);
  const Vec4 aim = FlipZ(car) - FlipZ(onCar) + V4(0, kAimRaise, 0);
  mPosition = Place(car, rows);
  mPosition.w = 1.0f;
  mFieldOfView = mRecord.mStartFov;
  LookAt(aim);
  mTimeOnCamera += COOPCameraBase::sTimeScale / 24.0f;
  mNewShot = 0;
}

Vec4 cPitFixedOOPCam::Place(const Vec4&, const Mat4&) const { return Load4(mRecord.mPosition); }

Vec4 cPitCarOOPCam::Place(const Vec4& car, const Mat4& rows) const {
  return FlipZ(car + RowTimes3(FlipZ(Load4(mRecord.mPosition)), rows));
}

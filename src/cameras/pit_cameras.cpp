/*
 * Runs the pit-lane television cameras from messages instead of from the subject handed to them.
 * The handlers in gPitCameraData keep the latest car poses, focus car, garage line-up and pit-lane
 * distances, shared by all these cameras. On each tick cPitOOPCam::Update reads the focus car,
 * asks the kind's Aim and Place for two points, and looks from one to the other. Cars, garages and
 * lane points are in game axes and the records in file axes, so FlipZ marks each crossing.
 */
#include "cameras/pit_cameras.h"

#include <cmath>
#include <cstring>

#include "bridge/car_update_data.h"
#include "cameras/camera_maths.h"
#include "cameras/camera_queries.h"
#include "cameras/camera_records.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/messages.h"

PitCameraData gPitCameraData;

namespace {

constexpr f32 kAimRaise = 0.5f;
constexpr s32 kPitLaneLine = 1;
constexpr f32 kDirectionStep = 1.0f;  // metres along the pit lane for its direction

Vec4 FlipZ(const Vec4& v) { return V4(v.x, v.y, -v.z, v.w); }

// Rows right, up, forward of a level frame facing the direction (game axes); false when the
// direction has no horizontal part.
bool LevelFrame(const Vec4& direction, Mat4* frame) {
  // Height is dropped, so a sloping direction still gives an upright frame. On failure the
  // caller's frame is untouched.
  const Vec4 forward = V4(direction.x, 0.0f, direction.z);
  if (LengthSq(forward) <= 0.0f) return false;
  const Vec4 up = V4(0, 1, 0);
  frame->r[2] = Normalised(forward);
  frame->r[0] = Normalised(Cross(up, frame->r[2]));
  frame->r[1] = up;
  return true;
}

bool GarageTable(s32 garage, Vec4* position, Vec4* direction) {
  f32 p[4], d[4];
  if (!gCameraQueries.mGarage || !gCameraQueries.mGarage(garage, p, d)) return false;
  *position = V4(p[0], p[1], p[2], 1.0f);
  *direction = V4(d[0], d[1], d[2]);
  return true;
}

void ChainOnce(int id, MESSAGE_HANDLER* h) {
  // Tested first, so a repeated call passes quietly without asking the kernel to chain the handler
  // twice.
  if (h->mChainId == MESSAGE_HANDLER::kNotChained) gpMessageChains->ChainHandler(id, h);
}

void UnchainIfChained(int id, MESSAGE_HANDLER* h) {
  if (h->mChainId == id) gpMessageChains->UnchainHandler(id, h);
}

}  // namespace

PitCameraData::PitCameraData() {
  for (auto& q : mCars.mOrientation) q[3] = 1.0f;
  // -1 means no garage; 0 would pass as a real one in cPitFixedRelOOPCam::Place.
  for (s32& g : mLineUp.mGarage) g = -1;
}

void PitCameraData::CarHandler::Handle(void* record) {
  const auto& r = *static_cast<const CarUpdateData*>(record);
  // The index comes from the message, so it is checked before it addresses the per-car arrays.
  if (r.mCarIndex < 0 || r.mCarIndex >= kCarCount) return;
  mPosition[r.mCarIndex] = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2], 1.0f);
  std::memcpy(mOrientation[r.mCarIndex], r.mOrientation, sizeof mOrientation[0]);
}

void PitCameraData::FocusHandler::Handle(void* record) {
  if (!record) return;
  const s32 car = ReadRecord<CarValueRecord>(record).mCar;
  // An out-of-range car leaves the previous focus in place, because mCar indexes the per-car
  // arrays without another check.
  if (car >= 0 && car < kCarCount) mCar = car;
}

void PitCameraData::LineUpHandler::Handle(void* record) {
  if (!record) return;
  // Each line-up replaces the last one whole, so a car that is absent from it ends with no garage.
  for (s32& g : mGarage) g = -1;
  // At most one entry a car before the end marker.
  for (s32 e = 0; e < kCarCount; ++e) {
    const LineupRecord entry = LineupRecordAt(record, e);
    const s32 car = entry.mDriverNumber;
    if (car < 0) break;
    // A number past the table is skipped without ending the list; if a car appears twice, the
    // later entry wins.
    if (car < kCarCount) mGarage[car] = entry.mGarage;
  }
  mHeld = 1;
}

void PitCameraData::DistancesHandler::Handle(void* record) {
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  std::memcpy(mPitLane, r.mPitLaneDistance, sizeof mPitLane);
  mValid = 1;
}

void PitCameraData::Chain(bool distances) {
  // The kernel refuses (and says so) a handler that is chained already: a later camera's Start
  // leaves the chains as the first one made them.
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCars);
  gpMessageChains->ChainHandler(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  if (distances) gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mDistances);
}

void PitCameraData::ChainLineUp() { ChainOnce(DRIVER_LINEUP, &mLineUp); }

// The handlers are shared, so this stops the messages for every pit camera at once.
void PitCameraData::Unchain() {
  UnchainIfChained(CAR_UPDATED, &mCars);
  UnchainIfChained(GAME_STATE_PLAY_CAMERA_FOCUS, &mFocus);
  UnchainIfChained(DRIVER_LINEUP, &mLineUp);
  UnchainIfChained(CAR_TRACK_DISTANCES, &mDistances);
}

bool PitCameraData::AnyChained() const {
  const MESSAGE_HANDLER* handlers[] = {&mCars, &mFocus, &mLineUp, &mDistances};
  for (const MESSAGE_HANDLER* h : handlers)
    if (h->mChainId != MESSAGE_HANDLER::kNotChained) return true;
  return false;
}

void PitCameraData::ForgetLineUp() {
  for (s32& g : mLineUp.mGarage) g = -1;
  // With mHeld at 0, Place stops looking garages up and keeps the frame it has until another
  // line-up arrives.
  mLineUp.mHeld = 0;
}

f32 PitCameraData::FocusPitLaneDistance() const {
  if (!mDistances.mValid) return 0.0f;
  const f32 d = mDistances.mPitLane[mFocus.mCar];
  // A negative or non-finite distance would put the camera off the lane, so it reads as 0, the
  // start of the line.
  return std::isfinite(d) && d > 0.0f ? d : 0.0f;
}

// ---- every pit kind

Vec4 cPitOOPCam::Aim(const Vec4& car, const Mat4& rows) const {
  // The reference is an offset in the car's own axes. For an unrotated car at (10, 0, 20) and a
  // reference of (0, 0, 2), the subtraction below gives (10, 0.5, -22) in file axes.
  const Vec4 onCar = RowTimes3(FlipZ(Load4(mRecord.mReference[0])), rows);
  return FlipZ(car) - FlipZ(onCar) + V4(0, kAimRaise, 0);
}

void cPitOOPCam::Update(const Vec4&, const Vec4&, s32, f32) {
  const s32 focus = gPitCameraData.mFocus.mCar;
  const Vec4 car = gPitCameraData.mCars.mPosition[focus];
  const Mat4 rows = QuatRows(gPitCameraData.mCars.mOrientation[focus]);
  const Vec4 aim = Aim(car, rows);
  // Placed before LookAt, which measures from mPosition. w is then forced to 1, since Place may
  // carry over the record's fourth value.
  mPosition = Place(car, rows);
  mPosition.w = 1.0f;
  mFieldOfView = mRecord.mStartFov;
  LookAt(aim);
  mTimeOnCamera += COOPCameraBase::sTimeScale / 24.0f;
  mNewShot = 0;
}

void cPitFixedOOPCam::Load(const TVCameraRecord& record, s32 index) {
  cPitOOPCam::Load(record, index);
  // Written after the parent's Load, because COOPCameraBase::Load sets mKind from the flags; the
  // other pit kinds follow the same order.
  mKind = OopCameraKind::kPitFixed;
}

Vec4 cPitFixedOOPCam::Place(const Vec4&, const Mat4&) { return Load4(mRecord.mPosition); }

void cPitCarOOPCam::Load(const TVCameraRecord& record, s32 index) {
  cPitOOPCam::Load(record, index);
  mKind = OopCameraKind::kPitCar;
}

Vec4 cPitCarOOPCam::Place(const Vec4& car, const Mat4& rows) {
  // The offset turns with the car, so the camera rides along with it.
  return FlipZ(car + RowTimes3(FlipZ(Load4(mRecord.mPosition)), rows));
}

// ---- fixed relative: in the focus car's garage

void cPitFixedRelOOPCam::Load(const TVCameraRecord& record, s32 index) {
  cPitOOPCam::Load(record, index);
  mKind = OopCameraKind::kPitFixedRelative;
  gPitCameraData.ChainLineUp();
}

void cPitFixedRelOOPCam::Restart() {
  cPitOOPCam::Restart();
  gPitCameraData.ForgetLineUp();
  mGarage = -1;
}

Vec4 cPitFixedRelOOPCam::Place(const Vec4&, const Mat4&) {
  const PitCameraData::LineUpHandler& lineUp = gPitCameraData.mLineUp;
  if (lineUp.mHeld) {
    // Read again each tick, so a change of focus car moves the camera to that car's garage.
    mGarage = lineUp.mGarage[gPitCameraData.mFocus.mCar];
    Vec4 origin, facing;
    Mat4 frame = Identity4();
    // Without a garage, a table entry or a level direction, the last good frame stays in use.
    if (mGarage >= 0 && GarageTable(mGarage, &origin, &facing) && LevelFrame(facing, &frame)) {
      frame.r[3] = origin;
      mGarageFrame = frame;
    }
  }
  // With the garage at (100, 0, 50) facing +z, a record position of (2, 1, -3) becomes (2, 1, 3)
  // in the frame, (102, 1, 53) in the game and (102, 1, -53) in file axes.
  return FlipZ(TransformPoint(FlipZ(Load4(mRecord.mPosition)), mGarageFrame));
}

// ---- along the pit lane

Vec4 cPitSplineOOPCam::Aim(const Vec4& car, const Mat4&) const { return FlipZ(car) + V4(0, kAimRaise, 0); }

bool cPitSplineOOPCam::PitLanePoint(f32 distance, Vec4* point) {
  f32 p[3];
  if (!gCameraQueries.mCentreLinePoint || !gCameraQueries.mCentreLinePoint(kPitLaneLine, distance, 0.0f, p))
    return false;
  *point = V4(p[0], p[1], p[2], 1.0f);
  return true;
}

void cPitRailOOPCam::Load(const TVCameraRecord& record, s32 index) {
  cPitSplineOOPCam::Load(record, index);
  mKind = OopCameraKind::kPitRail;
}

void cPitRailOOPCam::Restart() {
  cPitSplineOOPCam::Restart();
  mRailFrameBuilt = false;
}

// Takes the lane's direction beside one fixed garage from two points a metre apart. Any failure
// returns before the flag and table are stored, so the next Place tries again.
void cPitRailOOPCam::BuildRailFrame() {
  Vec4 garage, facing;
  f32 distance = 0.0f, lateral = 0.0f;
  if (!GarageTable(kRailGarage, &garage, &facing) || !gCameraQueries.mCentreLineProject) return;
  const f32 at[3] = {garage.x, garage.y, garage.z};
  if (!gCameraQueries.mCentreLineProject(kPitLaneLine, at, &distance, &lateral)) return;
  Vec4 a, b;
  if (!PitLanePoint(distance, &a) || !PitLanePoint(distance + kDirectionStep, &b)) return;
  Mat4 frame = Identity4();
  if (!LevelFrame(b - a, &frame)) return;
  mRailFrame = frame;
  mRailFrameBuilt = true;
  mRailFrameTable = gCameraQueries.mGarage;
}

Vec4 cPitRailOOPCam::Place(const Vec4&, const Mat4&) {
  // A different garage query means different garage data, so the frame is rebuilt then too.
  if (!mRailFrameBuilt || mRailFrameTable != gCameraQueries.mGarage) BuildRailFrame();
  Vec4 point;
  // With no lane point the camera stays where it was.
  if (!PitLanePoint(gPitCameraData.FocusPitLaneDistance(), &point)) return mPosition;
  // The record's offset goes through the lane's frame as it is stored, in file axes.
  return FlipZ(point) + RowTimes3(Load4(mRecord.mPosition), mRailFrame);
}

void cPitRacelineOOPCam::Load(const TVCameraRecord& record, s32 index) {
  cPitSplineOOPCam::Load(record, index);
  mKind = OopCameraKind::kPitRaceline;
}

Vec4 cPitRacelineOOPCam::Place(const Vec4&, const Mat4&) {
  Vec4 point;
  // The record's x is a distance along the lane, not a coordinate: a car at 120 m with -15 puts
  // the camera at 105 m.
  if (!PitLanePoint(gPitCameraData.FocusPitLaneDistance() + mRecord.mPosition[0], &point)) return mPosition;
  Vec4 p = FlipZ(point);
  // The record's y replaces the lane's height instead of adding to it.
  p.y = mRecord.mPosition[1];
  return p;
}

/*
 * Turns the camera records of each tick into render views for the player screens, the mirrors and
 * the picture-in-picture window. RENDERVIEWS::Update pulls records from the bridge, copies them
 * into samples, pushes position, axes, aspect and field of view into a RenderView through its
 * setters, and finishes with Build. The setters only store inputs, so the planes and the
 * world-to-camera matrix are stale until Build runs. The getters then hand out copies of the built
 * views, limited by the counts that the last Update or Reset left.
 */
#include "render/engine/render_view.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/maths.h"

RenderViewsPublished gRenderViewsPublished;

namespace {

// The module-wide angles, set before any view is built: a 90-degree horizontal field of view on a
// 4:3 screen.
const f32 kReferenceHalfAngle = kViewPi / 4.0f;
const f32 kDefaultHalfVertical = std::atan(0.75f);
constexpr f32 kDefaultCameraFov = 70.0f;

f32 Dot3(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Works through temporaries, so out may be the same array as a or b.
void Cross3(const f32* a, const f32* b, f32* out) {
  const f32 x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// A zero vector is left as it is, which avoids a division by zero.
void Normalise3(f32* v) {
  const f32 l = std::sqrt(Dot3(v, v));
  if (l > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

// v rotated by angle about the unit axis, through the unit quaternion (axis sin(a/2), cos(a/2)).
void Rotate(const f32* v, const f32* axis, f32 angle, f32* out) {
  // Expands the quaternion product to v + 2c(q x v) + 2q x (q x v), so no matrix is built. The
  // axis must have unit length or the result is scaled and skewed.
  const f32 s = ViewSeriesSin(angle * 0.5f), c = ViewSeriesCos(angle * 0.5f);
  const f32 q[3] = {axis[0] * s, axis[1] * s, axis[2] * s};
  f32 t[3], u[3];
  Cross3(q, v, t);
  for (int i = 0; i < 3; ++i) t[i] *= 2.0f;
  Cross3(q, t, u);
  for (int i = 0; i < 3; ++i) out[i] = v[i] + c * t[i] + u[i];
}

// The plane passes through position: a point p lies on the normal's side when dot(normal, p) +
// distance is positive. The normal is normalised in the plane's own copy, so the caller's vector
// stays unchanged.
void SetPlane(ViewPlane& plane, const f32* normal, const f32* position) {
  std::memcpy(plane.mNormal, normal, sizeof(plane.mNormal));
  Normalise3(plane.mNormal);
  plane.mDistance = -Dot3(plane.mNormal, position);
}

void ResetCameraSample(PlayerCameraData& r) {
  std::memset(&r, 0, sizeof(r));
  r.Direction[2] = 1.0f;
  r.Up[1] = 1.0f;
  r.FieldOfView = kDefaultCameraFov;
}

// The vertical field of view that shows `degrees` across a 4:3 screen.
f32 VerticalFromHorizontalDegrees(f32 degrees) {
  // Dividing by 360 halves the angle and converts it to radians in one go. For 90 degrees the half
  // angle is 45, its tangent 1, and 2 * atan(0.75) gives about 73.7 degrees.
  return 2.0f * std::atan(0.75f * std::tan(degrees * kViewPi / 360.0f));
}

// The aspect must be set before the field of view, because SetVerticalFov derives the horizontal
// half angle from mAspect and SetAspect recalculates nothing itself.
void SetFromRecord(RenderView& view, const PlayerCameraData& r) {
  RenderView::SetPosition(&view, r.Position);
  RenderView::SetTargetAndUp(&view, r.Direction, r.Up);
  RenderView::SetAspect(&view, kViewDefaultAspect);
  RenderView::SetVerticalFov(&view, VerticalFromHorizontalDegrees(r.FieldOfView));
}

}  // namespace

// Sums a constant 1 and eight even powers, x^2 to x^16, with coefficients from the shared table.
// The reduction keeps x small enough for the short series: 3pi/2 becomes -pi/2 before the sum.
f32 ViewSeriesCos(f32 x) {
  const MathsConstantTable& k = gMathsConstants;
  // Range reduction to [-pi, pi].
  x = x - k.mTwoPi * std::floor((x + k.mPi) * k.mInvTwoPi);
  const f32 x2 = x * x;
  f32 term = 1.0f, sum = 1.0f;
  for (int i = 0; i < 8; ++i) {
    term *= x2;
    sum += k.mCosine[i] * term;
  }
  return sum;
}

f32 ViewSeriesSin(f32 x) { return ViewSeriesCos(x - gMathsConstants.mHalfPi); }

RenderView::RenderView()
    : mLodDistance(1.0f),
      mWorldToCamera{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
      mPlanes{},
      mPosition{0, 0, 0, 1},
      mRight{1, 0, 0, 0},
      mUp{0, 1, 0, 0},
      mForward{0, 0, 1, 0},
      mMotion{0, 0, 0, 0},
      mHalfHorizontalFov(kReferenceHalfAngle),
      mHalfVerticalFov(kDefaultHalfVertical),
      mAspect(kViewDefaultAspect),
      mTan2HalfVertical(std::tan(kDefaultHalfVertical) * std::tan(kDefaultHalfVertical)),
      mNear(kViewDefaultNear),
      mFar(kViewDefaultFar),
      mLodSquare(1.0f / (std::tan(kDefaultHalfVertical) * std::tan(kDefaultHalfVertical))),
      mFlags(0) {}

void RenderView::SetPosition(RenderView* view, const f32 position[4]) {
  std::memcpy(view->mPosition, position, sizeof(view->mPosition));
}

void RenderView::SetTargetAndUp(RenderView* view, const f32 direction[4], const f32 up[4]) {
  std::memcpy(view->mForward, direction, sizeof(view->mForward));
  std::memcpy(view->mUp, up, sizeof(view->mUp));
}

void RenderView::SetMotion(RenderView* view, const f32 motion[4]) {
  std::memcpy(view->mMotion, motion, sizeof(view->mMotion));
}

// Needs the aspect in place first. It refreshes mTan2HalfVertical but not mLodSquare, which waits
// for Build or SetLodDistance.
void RenderView::SetHorizontalFov(RenderView* view, f32 angle) {
  view->mHalfHorizontalFov = angle / 2.0f;
  view->mHalfVerticalFov = std::atan(std::tan(view->mHalfHorizontalFov) / view->mAspect);
  const f32 t = std::tan(view->mHalfVerticalFov);
  view->mTan2HalfVertical = t * t;
}

void RenderView::SetVerticalFov(RenderView* view, f32 angle) {
  view->mHalfVerticalFov = angle / 2.0f;
  const f32 t = std::tan(view->mHalfVerticalFov);
  view->mHalfHorizontalFov = std::atan(t * view->mAspect);
  view->mTan2HalfVertical = t * t;
}

void RenderView::SetAspect(RenderView* view, f32 aspect) { view->mAspect = aspect; }

// A value outside the range from 0 up to, but not including, the far distance is ignored and the
// previous near distance stays.
void RenderView::SetNearClip(RenderView* view, f32 near) {
  if (near >= 0.0f && near < view->mFar) view->mNear = near;
}

void RenderView::SetFarClip(RenderView* view, f32 far) {
  if (far > view->mNear) view->mFar = far;
}

void RenderView::SetLodDistance(RenderView* view, f32 distance) {
  view->mLodDistance = distance;
  view->mLodSquare = distance * distance / view->mTan2HalfVertical;
}

// Above 1 when the view is narrower than the given angle. Against 90 degrees, a 70-degree
// horizontal view gives 1 / tan(35 degrees), about 1.43.
f32 RenderView::GetZoomFactor(const RenderView* view, f32 angle) {
  return std::tan(angle / 2.0f) / std::tan(view->mHalfHorizontalFov);
}

// Compares squares, so no root is needed: r2 / (d2 - r2) is the squared tangent of the sphere's
// angular radius, set against that of the half screen height. With a LOD distance of 1, radius 1
// at distance 5 and a squared tangent of 0.5625, the result is 1 / (24 * 0.5625), about 0.074. The
// absolute value keeps it positive when the camera is inside the sphere.
f32 RenderView::GetSizeRatio(const RenderView* view, const f32 centre[4], f32 radius) {
  f32 d[3];
  for (int i = 0; i < 3; ++i) d[i] = centre[i] - view->mPosition[i];
  const f32 d2 = Dot3(d, d), r2 = radius * radius;
  return view->mLodDistance * std::fabs(r2 / ((d2 - r2) * view->mTan2HalfVertical));
}

void RenderView::GetPosition(const RenderView* view, f32 out[4]) {
  std::memcpy(out, view->mPosition, sizeof(view->mPosition));
}

void RenderView::Build(RenderView* view) {
  RenderView& v = *view;
  // The up vector given need not be perpendicular to forward, only not parallel to it. Right comes
  // from up x forward, then up is rebuilt from forward x right, so the order of these steps
  // matters.
  Normalise3(v.mForward);
  Cross3(v.mUp, v.mForward, v.mRight);
  Normalise3(v.mRight);
  Cross3(v.mForward, v.mRight, v.mUp);
  Normalise3(v.mUp);
  v.mRight[3] = v.mUp[3] = v.mForward[3] = 0.0f;

  f32 nearPoint[3];
  for (int i = 0; i < 3; ++i) nearPoint[i] = v.mPosition[i] + v.mForward[i] * v.mNear;
  // The near plane faces along forward and is moved mNear ahead of the camera, unlike the four
  // side planes, which pass through the camera position.
  std::memcpy(v.mPlanes[4].mNormal, v.mForward, 12);
  v.mPlanes[4].mDistance = -Dot3(v.mForward, nearPoint);

  f32 n[3], negRight[3], negUp[3];
  for (int i = 0; i < 3; ++i) {
    negRight[i] = -v.mRight[i];
    negUp[i] = -v.mUp[i];
  }
  // Each side normal starts on a camera axis and is tilted towards forward by the half angle, so
  // all four point into the view. With a 45-degree half angle, plane 0 gets 0.707 right + 0.707
  // forward and bounds the left edge; planes 1, 2 and 3 bound the right, top and bottom.
  Rotate(v.mRight, v.mUp, -v.mHalfHorizontalFov, n);
  SetPlane(v.mPlanes[0], n, v.mPosition);
  Rotate(negRight, v.mUp, v.mHalfHorizontalFov, n);
  SetPlane(v.mPlanes[1], n, v.mPosition);
  Rotate(negUp, v.mRight, -v.mHalfVerticalFov, n);
  SetPlane(v.mPlanes[2], n, v.mPosition);
  Rotate(v.mUp, v.mRight, v.mHalfVerticalFov, n);
  SetPlane(v.mPlanes[3], n, v.mPosition);

  // Look-at from the position along the forward vector with the rebuilt up.
  f32 f[3] = {v.mForward[0], v.mForward[1], v.mForward[2]};
  Normalise3(f);
  const f32 upDotF = Dot3(v.mUp, f);
  f32 u[3];
  for (int i = 0; i < 3; ++i) u[i] = v.mUp[i] - upDotF * f[i];
  Normalise3(u);
  f32 r[3];
  Cross3(u, f, r);
  for (int i = 0; i < 3; ++i) {
    // The axes fill columns and the translation sits in row 3, so points multiply as row vectors.
    // The camera position itself maps to the origin.
    v.mWorldToCamera[i][0] = r[i];
    v.mWorldToCamera[i][1] = u[i];
    v.mWorldToCamera[i][2] = f[i];
    v.mWorldToCamera[i][3] = 0.0f;
  }
  v.mWorldToCamera[3][0] = -Dot3(r, v.mPosition);
  v.mWorldToCamera[3][1] = -Dot3(u, v.mPosition);
  v.mWorldToCamera[3][2] = -Dot3(f, v.mPosition);
  v.mWorldToCamera[3][3] = 1.0f;
  // Refreshed here because the field-of-view setters change the tangent without updating this
  // value.
  v.mLodSquare = v.mLodDistance * v.mLodDistance / v.mTan2HalfVertical;
}

RENDERVIEWS::RENDERVIEWS() {
  // Mirror samples are cleared only here; Reset leaves them alone and just sets the mirror count
  // to zero.
  for (auto& r : mMirrorSamples) ResetCameraSample(r);
  Reset();
}

void RENDERVIEWS::Init(const char*) {
  mInitialised = true;
  Reset();
}

void RENDERVIEWS::Reinit() { Reset(); }

void RENDERVIEWS::Reset() {
  // One player view counts as present before the first Update, so GetPlayerView(0) returns a view.
  // Reset does not rebuild the views themselves.
  mPlayerViewCount = 1;
  mMirrorViewCount = 0;
  mPIPViewCount = 0;
  for (auto& r : mPlayerSamples) ResetCameraSample(r);
  for (auto& r : mPIPSamples) ResetCameraSample(r);
  for (f32& a : mScreenAspect) a = kViewDefaultAspect;
}

void RENDERVIEWS::Update() {
  BRIDGE_Main* bridge = gpBridgeMain;
  // The step stays 0 when the bridge or its race clock gives none; the views then keep their
  // earlier motion, and the divisions by step below are skipped.
  f32 step = 0.0f;
  BridgeRaceTimeRecord* clock = nullptr;
  if (bridge && bridge->mpRaceTime && bridge->mpRaceTime->GetRaceTime(&clock)) step = clock->mStep;
  BRIDGE_PlayerCamera* cameras = bridge ? bridge->mpPlayerCamera : nullptr;

  mPlayerViewCount = 0;
  for (s32 i = 0; cameras && i < kPlayerCount; ++i) {
    PlayerCameraData* r = nullptr;
    // The first missing record ends the loop, so valid views are contiguous from index 0.
    if (!cameras->GetCameraRecord(i, &r)) break;
    mPlayerViewCount = i + 1;
    mPlayerSamples[i] = *r;
    RenderView& view = mPlayerViews[i];
    SetFromRecord(view, *r);
    mScreenAspect[i] = kViewDefaultAspect;
    view.mFlags = r->ViewFlags & kViewFlagsCarried;
    f32 near = kViewDefaultNear;
    // A near distance in the record wins. Otherwise, with a subject distance set, a 20-degree lens
    // has a zoom of about 5.7 and multiplies the default near distance by that. The zoom reads the
    // field of view, so SetFromRecord must come first.
    if (r->NearClip != 0.0f) {
      near = r->NearClip;
    } else if (r->SubjectDistance != 0.0f) {
      // Narrow television lenses push the near plane out.
      const f32 zoom = RenderView::GetZoomFactor(&view, kViewPi / 2.0f);
      if (zoom > 1.0f) near = kViewDefaultNear * zoom;
    }
    RenderView::SetNearClip(&view, near);
    if (step != 0.0f) RenderView::SetMotion(&view, r->Velocity);
    RenderView::Build(&view);
  }

  mMirrorViewCount = 0;
  for (s32 i = 0; cameras && i < kRenderMirrorViews; ++i) {
    PlayerCameraData* r = nullptr;
    if (!cameras->GetMirrorRecord(i, &r)) break;
    mMirrorViewCount = i + 1;
    // The mirror index sits in the SubjectCar place of a mirror record.
    std::memcpy(&mMirrorSamples[r->SubjectCar & 1], r, kPlayerCameraMirrorBytes);
    // Views and followed cars are stored in record order, while the sample above is stored by the
    // low bit of SubjectCar. The car is taken from ViewIndex, since SubjectCar holds the mirror
    // index here.
    mMirrorFollowed[i] = r->ViewIndex;
    RenderView& view = mMirrorViews[i];
    SetFromRecord(view, *r);
    view.mFlags = static_cast<u32>(ViewClass::kGameCamera) << kViewClassShift;
    if (step != 0.0f) {
      // Velocity is divided by the step here and for the picture-in-picture view, while player
      // records pass theirs unscaled. A component of 0.5 over a step of 0.02 becomes 25.
      const f32 motion[4] = {r->Velocity[0] / step, r->Velocity[1] / step, r->Velocity[2] / step, 0.0f};
      RenderView::SetMotion(&view, motion);
    }
    RenderView::Build(&view);
  }

  mPIPViewCount = 0;
  PlayerCameraData* pip = nullptr;
  if (cameras && cameras->GetPIPRecord(0, &pip)) {
    mPIPViewCount = 1;
    std::memcpy(&mPIPSamples[0], pip, kPlayerCameraPIPBytes);
    RenderView& view = mPIPViews[0];
    SetFromRecord(view, *pip);
    view.mFlags = kViewFlagBit0 | static_cast<u32>(ViewClass::kPresentation) << kViewClassShift;
    if (step != 0.0f) {
      const f32 motion[4] = {pip->Velocity[0] / step, pip->Velocity[1] / step, pip->Velocity[2] / step, 0.0f};
      RenderView::SetMotion(&view, motion);
    }
    RenderView::Build(&view);
  }

  // Without a player record this tick, these repeat the last sample. The near distance comes from
  // the view, so it is the one SetNearClip accepted.
  gRenderViewsPublished.mFieldOfView = mPlayerSamples[0].FieldOfView;
  gRenderViewsPublished.mFocusDistance = mPlayerSamples[0].SubjectDistance;
  gRenderViewsPublished.mNearClip = mPlayerViews[0].mNear;
}

// An index out of range leaves both outputs untouched, so callers must preset them. Either pointer
// may be null when that value is not wanted.
void RENDERVIEWS::GetPlayerView(s32 i, RenderView* view, s32* car) const {
  if (i < 0 || i >= mPlayerViewCount) return;
  if (view) *view = mPlayerViews[i];
  if (car) *car = mPlayerSamples[i].SubjectCar;
}

void RENDERVIEWS::GetMirrorView(s32 i, RenderView* view, s32* car) const {
  if (i < 0 || i >= mMirrorViewCount) return;
  if (view) *view = mMirrorViews[i];
  if (car) *car = mMirrorFollowed[i];
}

void RENDERVIEWS::GetPIPView(s32 i, RenderView* view, s32* value) const {
  if (i < 0 || i >= mPIPViewCount) return;
  if (view) *view = mPIPViews[i];
  if (value) *value = mPIPSamples[i].ViewIndex;
}

RENDERVIEWS& TheRenderViews() {
  static RENDERVIEWS views;
  return views;
}

/*
 * Places, turns and zooms the trackside television cameras, tick by tick. Load copies a record and
 * restarts the camera; Prepare turns the stored points into centre-line distances; the static and
 * travelling IsValid judge whether the subject can be shown and leave its distance as the ranking;
 * Update then does the moving. While mNewShot is set, those two kinds snap to their target, and on
 * later ticks Turn eases them toward it. Positions stay in file axes, with z negated on the way
 * into and out of the centre-line queries. The cameras share sTimeScale, which a restart sets back
 * to 1.
 */
#include "cameras/oop_cameras.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "cameras/camera_maths.h"
#include "cameras/camera_queries.h"

f32 COOPCameraBase::sTimeScale = 1.0f;

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr f32 kTicksPerSecond = 24.0f;
constexpr f32 kAimLead = 0.125f;           // seconds of the subject's velocity the aim leads by
constexpr f32 kFramingScale = 114.592f;    // twice the angle, in degrees
constexpr f32 kPitchMargin = 0.08726647f;  // 5 degrees either side of differing pitch limits
// The dot of two unit quaternions is the cosine of half the angle between them, so 0.998 is about
// 7.25 degrees.
constexpr f32 kAlignedDot = 0.998f;
// Each step at this factor closes a quarter of the remaining angle: 8 degrees become 6, then 4.5.
constexpr f32 kTurnFactor = 0.25f;
constexpr f32 kHeliLead = 20.0f;   // metres ahead of the subject along the centre line
constexpr f32 kHeliHeight = 3.0f;  // metres above the ground
constexpr f32 kHeliFov = 13.0f;
constexpr f32 kTravelMaxStep = 10.0f;  // a longer move in one tick is a jump, not a velocity
// Close framing: the half-size (metres) the field of view keeps round the subject, the distance
// within which the camera stops turning, the widening a tick (degrees) while the subject does not
// come toward the camera, and the widest view.
constexpr f32 kCloseFramingSize = 0.5f;
constexpr f32 kCloseFramingNear = 1.0f;
constexpr f32 kCloseFramingWiden = 0.005f / 24.0f;
constexpr f32 kCloseFramingMaxFov = 80.0f;

// Hamilton product: the result turns by b first and then by a, so swapping the arguments changes
// the orientation.
CameraQuat Mul(const CameraQuat& a, const CameraQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

CameraQuat AxisAngle(f32 x, f32 y, f32 z, f32 angle) {
  const f32 s = std::sin(angle * 0.5f);
  return {x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

// Yaw about y, then pitch about x, then roll about z, applied to the camera's own axes: the back
// axis of (pitch, yaw) is (cos p sin y, -sin p, cos p cos y).
CameraQuat FromAngles(f32 pitch, f32 yaw, f32 roll) {
  return Mul(Mul(AxisAngle(0, 1, 0, yaw), AxisAngle(1, 0, 0, pitch)), AxisAngle(0, 0, 1, roll));
}

// Correct for a unit quaternion only; Slerp normalises its result, so repeated turning does not
// drift away from that.
Vec4 Rotate(const CameraQuat& q, const Vec4& v) {
  const Vec4 u = V4(q.x, q.y, q.z);
  const Vec4 t = Cross(u, v) * 2.0f;
  return v + t * q.w + Cross(u, t);
}

f32 QuatDot(const CameraQuat& a, const CameraQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

CameraQuat Slerp(const CameraQuat& a, CameraQuat b, f32 f) {
  f32 c = QuatDot(a, b);
  // q and -q are the same orientation. Negating b when the dot is negative makes the blend take
  // the shorter way round.
  if (c < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    c = -c;
  }
  f32 wa = 1.0f - f, wb = f;
  // For nearly equal orientations the sine is close to 0 and the division would break down, so the
  // linear weights stay.
  if (c <= 0.999999f) {
    const f32 angle = std::acos(c), s = std::sin(angle);
    wa = std::sin((1.0f - f) * angle) / s;
    wb = std::sin(f * angle) / s;
  }
  CameraQuat r{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  const f32 n = std::sqrt(QuatDot(r, r));
  if (n > 0.0f) r = {r.x / n, r.y / n, r.z / n, r.w / n};
  return r;
}

f32 SafeAcos(f32 v) { return std::acos(Clamp(v, -1.0f, 1.0f)); }

// Pitch, yaw and roll of the look-at frame from aim to position, with the world up.
void LookAngles(const Vec4& position, const Vec4& aim, f32* pitch, f32* yaw, f32* roll) {
  const Vec4 b = Normalised(Xyz(position - aim));
  // right has no y part because it is square to the world up, so up.y equals h and the roll comes
  // out 0 apart from rounding. Straight above or below the aim h is 0, and yaw and roll are simply
  // set to 0.
  const Vec4 right = Normalised(Cross(V4(0, 1, 0), b));
  const Vec4 up = Normalised(Cross(b, right));
  const f32 h = std::sqrt(b.x * b.x + b.z * b.z);
  *pitch = SafeAcos(h);
  // A camera above its aim gets a negative pitch: 10 m up and 10 m back gives b = (0, 0.707,
  // 0.707), h = 0.707 and -45 degrees.
  if (b.y > 0.0f) *pitch = -*pitch;
  *yaw = h > 0.0f ? SafeAcos(b.z / h) : 0.0f;
  if (b.x < 0.0f) *yaw = -*yaw;
  *roll = h > 0.0f ? SafeAcos(up.y / h) : 0.0f;
  if (right.y < 0.0f) *roll = -*roll;
}

f32 StartAim(const TVCameraRecord& r, int i) { return IsNan(r.mStartAim[i]) ? 0.0f : r.mStartAim[i]; }

// The turning of a static or travelling camera toward its target, one step per whole unit of the
// motion time scale.
void Turn(CameraQuat* current, const CameraQuat& target, s32* aligned) {
  // The fraction is dropped: a scale of 2.5 makes two steps, and one below 1 makes none, so the
  // camera holds its orientation.
  const s32 steps = static_cast<s32>(COOPCameraBase::sTimeScale);
  for (s32 i = 0; i < steps; ++i) {
    const f32 m = std::fmax(std::fabs(QuatDot(*current, target)), 0.5f);
    if (m > kAlignedDot) *aligned = 1;
    // Far from the target the step is smaller: m = 0.5 gives about 0.13, and m = 0.998 gives the
    // full 0.25, so there is no jump on becoming aligned. Once set, aligned stays set until the
    // caller clears it for a new shot.
    const f32 factor = *aligned ? kTurnFactor : kTurnFactor * (0.95f * (m + 0.002f) + 0.05f);
    *current = Slerp(*current, target, factor);
  }
}

// The shorter signed way round a lap: on a 5000 m track -4990 becomes 10. It corrects by one lap
// at most, and a length of 0 or less means no wrapping.
f32 HalfWrap(f32 d, f32 length) {
  if (length <= 0.0f) return d;
  if (d > length * 0.5f) return d - length;
  if (d < -length * 0.5f) return d + length;
  return d;
}

}  // namespace

// Without a projection query it returns false and leaves both outputs as they were, so callers
// keep their earlier distance.
bool OopProjectFilePoint(const Vec4& p, f32* distance, f32* lateral) {
  if (!gCameraQueries.mCentreLineProject) return false;
  const f32 game[3] = {p.x, p.y, -p.z};
  f32 side = 0.0f;
  const bool ok = gCameraQueries.mCentreLineProject(0, game, distance, &side);
  if (lateral) *lateral = side;
  return ok;
}

// Result lies within -pi to pi: 190 degrees becomes -170. NaN and infinity become 0, which keeps
// them out of the orientation.
f32 WrapAngle(f32 a) {
  if (!std::isfinite(a)) return 0.0f;
  // A huge angle (from a bad camera file) is not changed by a turn's subtraction: it is reduced
  // first, or the loops would never end.
  if (std::fabs(a) > 64.0f * kPi) a = std::remainder(a, 2.0f * kPi);
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

void ClampCameraAngles(f32* pitch, f32* yaw, f32* roll, const f32* pitchLimits, const f32* yawLimits,
                       const f32* rollLimits) {
  // Equal pitch limits lock the pitch exactly; only a real range gets the extra 5 degrees at each
  // end.
  const f32 margin = pitchLimits[0] != pitchLimits[1] ? kPitchMargin : 0.0f;
  *pitch = Clamp(*pitch, pitchLimits[0] - margin, pitchLimits[1] + margin);
  const f32 lo = yawLimits[0], hi = yawLimits[1];
  if (lo < -kPi || hi > kPi) {
    // Limits may run past half a turn, so the yaw is also tried one turn up and down. With limits
    // of 170 to 190 degrees, -175 passes as 185 and is left unchanged; -160 is outside and goes to
    // 190, the nearer end.
    const bool inside = (*yaw >= lo && *yaw <= hi) || (*yaw + 2 * kPi >= lo && *yaw + 2 * kPi <= hi) ||
                        (*yaw - 2 * kPi >= lo && *yaw - 2 * kPi <= hi);
    if (!inside) *yaw = std::fabs(WrapAngle(*yaw - lo)) <= std::fabs(WrapAngle(*yaw - hi)) ? lo : hi;
  } else {
    *yaw = Clamp(*yaw, lo, hi);
  }
  *roll = Clamp(*roll, rollLimits[0], rollLimits[1]);
}

void COOPCameraBase::Load(const TVCameraRecord& record, s32 index) {
  mRecord = record;
  mIndex = index;
  // mRecord must be filled before Restart, which reads it. Restart is virtual, so a derived
  // camera's own reset runs here too.
  mKind = (record.mFlags & kTvcTravelling) ? OopCameraKind::kTravelling : OopCameraKind::kStatic;
  Restart();
}

void COOPCameraBase::LoadWithPath(const TVCameraRecord& record, const TvcPathRecord&, s32 index) {
  Load(record, index);
}

void COOPCameraBase::Restart() {
  mNewShot = 1;
  mTimeOnCamera = 0.0f;
  mFieldOfView = mRecord.mStartFov;
  mPosition = V4(mRecord.mPosition[0], mRecord.mPosition[1], mRecord.mPosition[2], 1.0f);
  // Shared state: restarting one camera puts the motion of all of them back to normal speed.
  sTimeScale = 1.0f;
}

void COOPCameraBase::SetAxesFromQuat(const CameraQuat& q) {
  mRight = Rotate(q, V4(1, 0, 0));
  mUp = Rotate(q, V4(0, 1, 0));
  mBack = Rotate(q, V4(0, 0, 1));
}

void COOPCameraBase::LookAt(const Vec4& aim) {
  const Vec4 d = Xyz(mPosition - aim);
  // An aim at the camera's own position gives no direction, so the axes keep their last values.
  if (LengthSq(d) <= 0.0f) return;
  mBack = Normalised(d);
  const Vec4 right = Cross(V4(0, 1, 0), mBack);
  if (LengthSq(right) <= 0.0f) return;
  mRight = Normalised(right);
  mUp = Normalised(Cross(mBack, mRight));
}

// ---- static cameras

void cStaticOOPCam::Restart() {
  COOPCameraBase::Restart();
  mRanking = 0.0f;
  mZoomRate = 0.0f;
  mZoomError = 0.0f;
  mAligned = 0;
  // NaN in the start aim means no angle given; it is stored as 0 so that the record holds usable
  // numbers from here on.
  for (f32& a : mRecord.mStartAim)
    if (IsNan(a)) a = 0.0f;
  mOrientation = FromAngles(StartAim(mRecord, 0), StartAim(mRecord, 1), StartAim(mRecord, 2));
  SetAxesFromQuat(mOrientation);
}

// A zone is the space on the positive side of both planes. A point exactly on a plane is outside,
// and so is a NaN sum, before the inverted flag swaps the answer. The default camera accepts every
// point.
bool cStaticOOPCam::InZone(const Vec4& p, s32 zoneB) const {
  if (mRecord.mFlags & kTvcDefaultCamera) return true;
  const f32(*planes)[4] = zoneB ? mRecord.mZoneB : mRecord.mZoneA;
  bool in = true;
  for (int i = 0; i < 2; ++i) {
    if (!(planes[i][0] * p.x + planes[i][1] * p.y + planes[i][2] * p.z + planes[i][3] > 0.0f)) in = false;
  }
  const s32 inverted = zoneB ? mRecord.mZoneBInverted : mRecord.mZoneAInverted;
  return inverted ? !in : in;
}

s32 cStaticOOPCam::IsValid(const Vec4& subject, s32 offSurface, s32 inPitLane, s32 company) {
  // Ranked before the tests, so mRanking is fresh even when the answer is 0.
  mRanking = Length(Xyz(subject - mPosition));
  if (inPitLane) return 0;
  if ((mRecord.mFlags & kTvcNeedsNoCompany) && company) return 0;
  if ((mRecord.mFlags & kTvcNeedsCompany) && !company) return 0;
  return InZone(subject, offSurface == 1) ? 1 : 0;
}

void cStaticOOPCam::Prepare() {
  OopProjectFilePoint(V4(mRecord.mPosition[0], mRecord.mPosition[1], mRecord.mPosition[2]), &mTrackDistance);
  if (mRecord.mFlags & kTvcProjectReferences) {
    // r points into mRecord itself, so each reference point's fourth element receives its
    // centre-line distance.
    for (f32* r : {mRecord.mReference[0], mRecord.mReference[1]}) OopProjectFilePoint(V4(r[0], r[1], r[2]), &r[3]);
  }
}

CameraQuat cStaticOOPCam::TargetOrientation(const Vec4& aim, s32 zoneB, bool limits) const {
  f32 pitch, yaw, roll;
  LookAngles(mPosition, aim, &pitch, &yaw, &roll);
  if (limits) {
    // Limits are relative to the start aim, so the angles are made relative, wrapped, clamped and
    // put back. With a start yaw of 170 degrees and a target of -175, the difference of -345 wraps
    // to 15; limits of 10 either side cut it to 10, giving 180.
    pitch = WrapAngle(pitch - StartAim(mRecord, 0));
    yaw = WrapAngle(yaw - StartAim(mRecord, 1));
    roll = WrapAngle(roll - StartAim(mRecord, 2));
    ClampCameraAngles(&pitch, &yaw, &roll, zoneB ? mRecord.mZoneBPitch : mRecord.mZoneAPitch,
                      zoneB ? mRecord.mZoneBYaw : mRecord.mZoneAYaw, mRecord.mRoll);
    pitch += StartAim(mRecord, 0);
    yaw += StartAim(mRecord, 1);
    roll += StartAim(mRecord, 2);
  }
  return FromAngles(pitch, yaw, roll);
}

f32 cStaticOOPCam::FramingValue(const Vec4& aim, f32 framing) const {
  const Vec4 toCamera = Xyz(mPosition - aim);
  const f32 d = Length(toCamera);
  if (d <= 0.0f) return mRecord.mZoneAZoom[1];
  // Half the view must cover the angle from the view axis to the aim plus the subject's half-size.
  // Dead centre at 50 m with a framing of 5, atan(0.1) gives a view of about 11.4 degrees.
  const f32 angle = SafeAcos(Dot(mBack, toCamera) / d) + std::atan(framing / d);
  return Clamp(kFramingScale * angle, mRecord.mZoneAZoom[0], mRecord.mZoneAZoom[1]);
}

f32 cStaticOOPCam::CloseFov(const Vec4& aim) const {
  const Vec4 toCamera = Xyz(mPosition - aim);
  const f32 d = Length(toCamera);
  if (d <= 0.0f) return mFieldOfView;
  return std::fmin(kFramingScale * (SafeAcos(Dot(mBack, toCamera) / d) + std::atan(kCloseFramingSize / d)),
                   kCloseFramingMaxFov);
}

void cStaticOOPCam::CloseFraming(const Vec4& subject, const Vec4& velocity, const Vec4& aim, s32 zoneB) {
  // Within a metre a small movement would swing the view wildly, so the orientation is kept.
  // Beyond it the camera turns to the subject in one tick, without limits.
  if (Length(Xyz(mPosition - aim)) > kCloseFramingNear) {
    mOrientation = TargetOrientation(subject, zoneB, false);
    SetAxesFromQuat(mOrientation);
  }
  const Vec4 travel = Xyz(velocity);
  // mBack points from the subject to the camera, so k is positive while the subject approaches and
  // 1 when it comes straight on. It needs the axes set just above.
  const f32 k = LengthSq(travel) > 0.0f ? Dot(Normalised(travel), mBack) : 0.0f;
  if (k > 0.0f) {
    // At k = 1 a twelfth of the gap closes each tick: from 40 degrees toward 28, the view goes to
    // 39.
    mFieldOfView += (CloseFov(aim) - mFieldOfView) * k / 12.0f;
  } else {
    mFieldOfView += kCloseFramingWiden;
  }
  mFieldOfView = std::fmin(mFieldOfView, kCloseFramingMaxFov);
}

void cStaticOOPCam::Update(const Vec4& subject, const Vec4& velocity, s32 offSurface, f32 framing) {
  const s32 zoneB = offSurface == 1;
  const f32* zoom = zoneB ? mRecord.mZoneBZoom : mRecord.mZoneAZoom;
  const Vec4 aim = subject + velocity * kAimLead;
  const bool close = gCameraQueries.mCloseFraming && gCameraQueries.mCloseFraming() != 0;
  const bool newShot = mNewShot != 0;
  if (newShot) {
    // Restart comes before dt is worked out, because it sets the time scale to 1.
    Restart();
    mOrientation = TargetOrientation(subject, zoneB, !close);
    // CloseFov and FramingValue measure from mBack, so the axes must follow the new orientation
    // before the view is chosen.
    SetAxesFromQuat(mOrientation);
    mFieldOfView = close ? CloseFov(aim) : Clamp(FramingValue(aim, framing), zoom[0], zoom[1]);
  }
  const f32 dt = sTimeScale / kTicksPerSecond;
  mTimeOnCamera += dt;
  mInZone = InZone(subject, zoneB) ? 1 : 0;
  if (close) {
    // The finish is filmed whether or not the subject is in the camera's zones.
    CloseFraming(subject, velocity, aim, zoneB);
  } else if (!mInZone) {
    // A shot that opens with the subject outside the zone can show the record's own start aim
    // instead. On later ticks outside the zone, orientation and view stay as they are.
    if (newShot && (mRecord.mFlags & kTvcStartAimOutsideZone)) {
      mOrientation = FromAngles(StartAim(mRecord, 0), StartAim(mRecord, 1), StartAim(mRecord, 2));
      mFieldOfView = Clamp(mRecord.mStartFov, mRecord.mZoneAZoom[0], mRecord.mZoneAZoom[1]);
    }
  } else {
    Turn(&mOrientation, TargetOrientation(aim, zoneB, true), &mAligned);
    // Only mOrientation has turned so far; mBack still holds the axes from before this step, and
    // the framing error is measured against those.
    const f32 e = FramingValue(aim, framing) - mFieldOfView;
    mZoomError += e;
    // The view is driven like a damped spring: error pulls, the summed error removes a lasting
    // offset, and the current rate brakes. From rest, an error of 2 degrees gives 10.02, a rate of
    // 0.4175 after 1/24 s and a first step of about 0.017 degrees.
    const f32 acceleration = Clamp(5.0f * e + 0.01f * mZoomError - 5.0f * mZoomRate, -100.0f, 100.0f);
    mZoomRate += acceleration * dt;
    mFieldOfView = Clamp(mFieldOfView + mZoomRate * dt, zoom[0], zoom[1]);
  }
  mPosition = V4(mRecord.mPosition[0], mRecord.mPosition[1], mRecord.mPosition[2], 1.0f);
  SetAxesFromQuat(mOrientation);
  mNewShot = 0;
}

// ---- travelling cameras

void CTravelOOPCam::LoadWithPath(const TVCameraRecord& record, const TvcPathRecord& path, s32 index) {
  // The kind is set again after Load, which would choose it from the record's flags.
  mPath = path;
  COOPCameraBase::Load(record, index);
  mKind = OopCameraKind::kTravelling;
}

void CTravelOOPCam::Prepare() {
  // InRange and Sample compare against these distances, so Prepare must follow LoadWithPath and
  // come before the first test or update.
  for (s32 k = 0; k < mPath.mKeyCount; ++k) {
    const f32* p = mPath.mKeyPoints[k];
    OopProjectFilePoint(V4(p[0], p[1], p[2]), &mPath.mKeyDistance[k]);
  }
  mTrackLength = gCameraQueries.mTrackLength ? gCameraQueries.mTrackLength() : 0.0f;
}

// Keys may run across the start line: with the first at 4900 and the last at 200, 50 is in range
// and 300 is not. The path needs at least one key.
bool CTravelOOPCam::InRange(f32 x) const {
  const f32 first = mPath.mKeyDistance[0], last = mPath.mKeyDistance[mPath.mKeyCount - 1];
  return first <= last ? (x >= first && x <= last) : (x >= first || x <= last);
}

s32 CTravelOOPCam::IsValid(const Vec4& subject, s32, s32 inPitLane, s32 company) {
  mRanking = Length(Xyz(subject - mPosition));
  const bool pitCamera = (mRecord.mFlags & kTvcPitLaneTravel) != 0;
  // Pit-lane cameras take only subjects in the pit lane, and the others only subjects out of it.
  if (pitCamera != (inPitLane != 0)) return 0;
  if ((mRecord.mFlags & kTvcNeedsNoCompany) && company) return 0;
  if ((mRecord.mFlags & kTvcNeedsCompany) && !company) return 0;
  f32 distance = 0.0f;
  if (!OopProjectFilePoint(subject, &distance)) return 0;
  return InRange(distance) ? 1 : 0;
}

bool CTravelOOPCam::Sample(f32 x, Vec4* point, f32* fov) const {
  for (s32 k = 0; k + 1 < mPath.mKeyCount; ++k) {
    const f32 d0 = mPath.mKeyDistance[k], d1 = mPath.mKeyDistance[k + 1];
    const bool enclosed = d0 <= d1 ? (x >= d0 && x <= d1) : (x >= d0 || x <= d1);
    if (!enclosed) continue;
    const f32 span = HalfWrap(d1 - d0, mTrackLength);
    // On a 5000 m track with keys at 4980 and 20, x = 10 gives a span of 40 and an offset of 30,
    // so f is 0.75.
    const f32 f = span != 0.0f ? Clamp(HalfWrap(x - d0, mTrackLength) / span, 0.0f, 1.0f) : 0.0f;
    *fov = (1.0f - f) * mPath.mKeyFov[k] + f * mPath.mKeyFov[k + 1];
    const f32 p0 = mPath.mKeyParameter[k], p1 = mPath.mKeyParameter[k + 1];
    f32 u = Clamp((p0 + f * (p1 - p0)) * static_cast<f32>(mPath.mSegmentCount), 0.0f,
                  static_cast<f32>(mPath.mSegmentCount));
    if (IsNan(u)) u = 0.0f;
    s32 s = static_cast<s32>(u);
    // At the very end u equals the segment count; the last segment is used with t = 1 instead of
    // reading past it.
    if (s >= mPath.mSegmentCount) s = mPath.mSegmentCount - 1;
    const f32 t = u - static_cast<f32>(s), it = 1.0f - t;
    const f32(*c)[4] = mPath.mSegments[s];
    const f32 w[4] = {it * it * it, 3.0f * t * it * it, 3.0f * t * t * it, t * t * t};
    *point = V4(0, 0, 0, 1);
    for (int i = 0; i < 4; ++i) {
      point->x += c[i][0] * w[i];
      point->y += c[i][1] * w[i];
      point->z += c[i][2] * w[i];
    }
    return true;
  }
  return false;
}

void CTravelOOPCam::Update(const Vec4& subject, const Vec4&, s32, f32) {
  const f32 dt = sTimeScale / kTicksPerSecond;
  mTimeOnCamera += dt;
  OopProjectFilePoint(subject, &mSubjectDistance);
  Vec4 point;
  f32 fov = 0.0f;
  const bool sampled = Sample(mSubjectDistance, &point, &fov);
  const bool newShot = mNewShot != 0;
  if (newShot) {
    Restart();
    mFieldOfView = Clamp(mRecord.mStartFov, mRecord.mZoneAZoom[0], mRecord.mZoneAZoom[1]);
    if (gCameraQueries.mTrackLength) mTrackLength = gCameraQueries.mTrackLength();
    mVelocity = V4(0, 0, 0);
    // With no path point for the subject, the camera waits at the first key: 1 m above the centre
    // line there or, for a pit camera or without a line, at the key point itself.
    if (!sampled) {
      const f32* k0 = mPath.mKeyPoints[0];
      f32 line[3] = {k0[0], k0[1], -k0[2]};
      if (!(mRecord.mFlags & kTvcPitLaneTravel) && gCameraQueries.mCentreLinePoint &&
          gCameraQueries.mCentreLinePoint(0, mPath.mKeyDistance[0], 0.0f, line))
        line[1] += 1.0f;
      mPosition = V4(line[0], line[1], -line[2], 1.0f);
    }
    LookAt(subject);
  }
  mInRange = InRange(mSubjectDistance) ? 1 : 0;
  if (mInRange && sampled) {
    const Vec4 move = Xyz(point - mPosition);
    // Velocity is metres per second: 2 m in a tick of 1/24 s is 48. A new shot gives 0, because
    // the old position belongs to no earlier motion, and a zero time scale would divide by 0.
    mVelocity = (Length(move) < kTravelMaxStep && sTimeScale != 0.0f && !newShot) ? V4(move.x / dt, 0.0f, move.z / dt)
                                                                                  : V4(0, 0, 0);
    mPosition = point;
    const Vec4 aim = subject - mVelocity * kAimLead;
    f32 pitch, yaw, roll;
    LookAngles(mPosition, aim, &pitch, &yaw, &roll);
    const CameraQuat target = FromAngles(pitch, yaw, roll);
    if (newShot) {
      mOrientation = target;
      // The base Restart does not touch mAligned, so a new shot clears it here.
      mAligned = 0;
    } else {
      Turn(&mOrientation, target, &mAligned);
    }
    SetAxesFromQuat(mOrientation);
    mFieldOfView = fov;
  }
  mNewShot = 0;
}

// ---- helicopter

void CHeliOOPCam::Update(const Vec4& subject, const Vec4&, s32, f32) {
  mTimeOnCamera += sTimeScale / kTicksPerSecond;
  mNewShot = 0;
  f32 distance = 0.0f;
  // Without a projection or a line point the helicopter keeps its last pose, though its time still
  // counts.
  if (!OopProjectFilePoint(subject, &distance) || !gCameraQueries.mCentreLinePoint) return;
  const f32 length = gCameraQueries.mTrackLength ? gCameraQueries.mTrackLength() : 0.0f;
  distance += kHeliLead;
  // The lead may cross the start line: on a 5000 m track, 4990 + 20 becomes 10.
  if (length > 0.0f && distance >= length) distance -= length;
  f32 ground[3];
  if (!gCameraQueries.mCentreLinePoint(0, distance, 0.0f, ground)) return;
  mPosition = V4(ground[0], ground[1] + kHeliHeight, -ground[2], 1.0f);
  LookAt(subject);
  mFieldOfView = kHeliFov;
}

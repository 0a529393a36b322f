/*
 * Turns a car's update record into a replay state and back, and passes that state through the
 * car's keyframers. When recording, ReplayCapture stores the pose relative to the ground and the
 * centre point, and Record samples it into the ReplayBuffer. For playback, MoveTo or a seek places
 * the keyframers, Apply reads them into a state, and ReplayRebuild makes a full update record from
 * it, looking up the ground again and deriving the wheel poses. Two things carry over between
 * playback steps: the wheel rotation summed in the channels and the ride heights the caller passes
 * in.
 */
#include "replay/replay_channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// Hooks into the world, shared by capture and rebuild. Each one is tested before it is called, so
// a partly filled set works.
ReplayWorldQueries gReplayWorldQueries;

namespace {

// Mount points of the wheels in car axes (x across, y up, z forward); y is the ride height.
constexpr float kMountX[kWheelsPerCar] = {-0.73f, 0.73f, -0.71f, 0.71f};
// The first two entries are the front pair (z = +1.5). ReplayRebuild steers wheels 0 and 1, so the
// order matters.
constexpr float kMountZ[kWheelsPerCar] = {1.5f, 1.5f, -1.5f, -1.5f};
// The second pose's point in car axes before the chassis offsets.
constexpr float kSecondPoseY = 0.325f, kSecondPoseZ = -0.15f;
// Surface bytes from 9 up are not surface types.
constexpr uint8_t kReplaySurfaceLimit = 9;
constexpr int kFrontWingEntry = kCarElementFrontWing, kRearWingEntry = kCarElementRearWing;
constexpr int32_t kRemovedState = kCarElementRemoved;

// With no hook the centre is zero and positions stay in world coordinates. Capture subtracts this
// point and rebuild adds it, so both need the same one for a car to return to its place.
Vec4 CentrePoint() { return gReplayWorldQueries.mCentrePoint ? Xyz(gReplayWorldQueries.mCentrePoint()) : Vec4{}; }

Vec4 Load(const float* v) { return V4(v[0], v[1], v[2]); }
void Store(float* out, const Vec4& v, float w) { out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = w; }
void StoreQuat(float* out, const cQuat& q) { out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w; }

// Rodrigues' formula about a unit axis, as the physics turns its wheels.
Vec4 RotateAbout(const Vec4& v, const Vec4& axis, float angle) {
  // The axis must have unit length; any other length would scale the result as well as turn it.
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}

// Hamilton product a * b. For vectors turned as q v q*, b acts first and a second.
cQuat QuatMul(const cQuat& a, const cQuat& b) {
  return cQuat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
               a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The frame of the ground normal n: X = n x (0, 0, 1) and Z = X x n, neither normalised.
void GroundFrame(const Vec4& n, Vec4* x, Vec4* z) {
  *x = Cross(n, V4(0.0f, 0.0f, 1.0f));
  *z = Cross(*x, n);
}

// The heading of the car laid on the ground along its direction of travel, blended with its own
// orientation by how fast and how straight it travels.
cQuat GroundAligned(const cQuat& q, const Mat4& rows, const Vec4& velocity, const Vec4& normal) {
  // The result depends on speed u and on k, the cosine between the car's forward row and its
  // travel along the ground. Above u = 0.2 and k = 0.99 the ground heading is used outright; below
  // k = 0.98 (about 11 degrees off), as when sliding or reversing, q is kept. In between the
  // weights fade: u = 0.15 and k = 0.985 give pace 0.5 and turn 0.5, so a quarter of the way to
  // the ground heading.
  const float u = Length(velocity);
  // The negated test also sends a NaN speed back with q, and it keeps the division below away from
  // zero.
  if (!(u > 0.1f)) return q;
  const Vec4 d = velocity * (1.0f / u);
  const Vec4 s = Normalised(Cross(normal, d));
  // The two cross products drop the part of the travel direction along the normal, leaving a
  // forward axis that lies in the ground plane.
  const Vec4 f = Normalised(Cross(s, normal));
  const float k = Dot(f, rows.r[2]);
  Mat4 g = Identity4();
  // Built from the car's own up row, not the ground normal, so the car keeps its roll while
  // heading and pitch follow the ground.
  g.r[0] = Normalised(Cross(rows.r[1], f));
  g.r[1] = Normalised(Cross(f, g.r[0]));
  g.r[2] = f;
  const cQuat ground = ReplayQuatOfRows(g);
  const float turn = (k - 0.98f) * 100.0f;
  if (u > 0.2f) {
    if (k > 0.99f) return ground;
    if (k > 0.98f) return Slerp(q, ground, turn);
    return q;
  }
  const float pace = (u - 0.1f) * 10.0f;
  if (k > 0.99f) return Slerp(q, ground, pace);
  if (k > 0.98f) return Slerp(q, ground, turn * pace);
  return q;
}

}  // namespace

ReplayGround ReplayGroundUnder(const Vec4& position) {
  ReplayGround g;
  g.mPoint = position;
  // A failing query may already have written to g, so all three fields are set again to level
  // ground at the position itself.
  if (!gReplayWorldQueries.mGroundUnder || !gReplayWorldQueries.mGroundUnder(position, &g)) {
    g.mPoint = position;
    g.mNormal = V4(0.0f, 1.0f, 0.0f);
    g.mSurface = 0;
  }
  return g;
}

cQuat ReplayQuatOfRows(const Mat4& m) { return cQuat::FromMatrix(m); }

// Leaves mInputA, mInputB and mWheelRotation as they are: Record samples the two inputs, so they
// must be filled in elsewhere.
void ReplayCapture(const CarUpdateData& r, ReplayCarState* s) {
  s->mCarWord1 = static_cast<uint32_t>(r.mPlayerNumber);
  s->mCarWord2 = static_cast<uint32_t>(r.mPlayerControlled);
  const cQuat q{r.mOrientation[0], r.mOrientation[1], r.mOrientation[2], r.mOrientation[3]};
  Mat4 m = q.ToMatrix();
  Vec4 p = Load(r.mPosition);
  // The query takes a world position, so it has to come before the centre point is subtracted.
  const ReplayGround ground = ReplayGroundUnder(p);
  // Only the height above the ground is kept. With the centre at height 0, a car at y = 12.5 over
  // ground at 12 stores 0.5, and ReplayRebuild adds back the 12 it finds.
  p.y -= ground.mPoint.y;
  p = p - CentrePoint();
  p.w = 1.0f;
  m.r[3] = p;
  s->mTransform = m;
  Vec4 x, z;
  GroundFrame(ground.mNormal, &x, &z);
  const Vec4 v = Load(r.mVelocity);
  // Velocity is stored in the axes of the ground frame. On level ground, normal (0, 1, 0), these
  // are the world axes and the components are unchanged.
  s->mVelocity = V4(Dot(x, v), Dot(ground.mNormal, v), Dot(z, v));
  s->mForwardSpeed = Dot(v, m.r[2]);
  s->mSteering = r.mScalar0;
  uint32_t flagsA = 0;
  s->mWheelFlagsB = 0;
  for (int i = 0; i < kWheelsPerCar; ++i) {
    const CarWheelState& w = r.mWheelsA[i];
    s->mWheelSpin[i] = w.mScalar0;
    s->mWheelWords[i] = static_cast<uint32_t>(w.mWord4);
    // Added rather than or-ed, so mWord1 must be 0 or 1 for one bit per wheel: contact on wheels 0
    // and 3 gives 1 + 8 = 9. A larger value would carry into the next wheel's bit.
    flagsA += static_cast<uint32_t>(w.mWord1) << i;
    if (w.mWord5 != 0) s->mWheelFlagsB |= static_cast<uint8_t>(1u << i);
  }
  s->mWheelFlagsA = static_cast<uint8_t>(flagsA);
  s->mFloatA = r.mEngineSpeed;
  s->mByte = r.mGear;
  s->mCarWord3 = static_cast<uint32_t>(r.mStateWord);
  uint8_t flags = 0;
  if (r.mElements[kFrontWingEntry].mState != 0) flags |= kReplayFrontWingOff;
  if (r.mElements[kRearWingEntry].mState != 0) flags |= kReplayRearWingOff;
  // The sign takes two bits, of which at most one is set; a state of 0 sets neither.
  if (r.mShadowState == 1) flags |= kReplayDirectionAhead;
  if (r.mShadowState == -1) flags |= kReplayDirectionBack;
  s->mCarFlags = flags;
  s->mUpdated = 1;
}

// rideHeights is both input and output: each call starts from the heights the last one left, so
// the caller must keep one array per car between calls.
void ReplayRebuild(const ReplayCarState& s, int32_t car, float rideHeights[kWheelsPerCar],
                   const ReplayRebuildInputs& inputs, CarUpdateData* out) {
  // Fields not assigned below therefore read as zero.
  std::memset(out, 0, sizeof *out);
  // Position: back from the centre, and the height back onto the ground found there.
  Vec4 position = Xyz(s.mTransform.r[3]) + CentrePoint();
  // Here y still holds the stored height without the ground's, so the lookup must come before the
  // addition on the next line.
  const ReplayGround ground = ReplayGroundUnder(position);
  position.y += ground.mPoint.y;
  Store(out->mPosition, position, 1.0f);
  Vec4 gx, gz;
  GroundFrame(ground.mNormal, &gx, &gz);
  const Vec4 velocity = gx * s.mVelocity.x + ground.mNormal * s.mVelocity.y + gz * s.mVelocity.z;
  Store(out->mVelocity, velocity, 0.0f);
  const cQuat orientation = GroundAligned(ReplayQuatOfRows(s.mTransform), s.mTransform, velocity, ground.mNormal);
  StoreQuat(out->mOrientation, orientation);
  // The second pose and the wheels are built from the aligned orientation, not the recorded one,
  // so they stay fixed to the body as it is drawn.
  Mat4 pose = orientation.ToMatrix();
  pose.r[3] = position;

  Vec4 a, b;
  if (gReplayWorldQueries.mChassisOffsets) gReplayWorldQueries.mChassisOffsets(&a, &b);
  const Vec4 second = TransformPoint(V4(0.0f, kSecondPoseY, kSecondPoseZ) + Xyz(a) - Xyz(b), pose);
  Store(out->mAuxPositionC, second, 1.0f);
  StoreQuat(out->mAuxOrientationC, orientation);

  for (int i = 0; i < kWheelsPerCar; ++i) {
    CarWheelState& w = out->mWheelsA[i];
    float h = rideHeights[i];
    Mat4 axes = pose;
    // Steering turns the front axles about the car's up axis first; the rolling rotation below
    // then goes about the steered axle. The other order would roll the wheel about the wrong axis.
    if (i < 2) {
      axes.r[0] = RotateAbout(axes.r[0], pose.r[1], s.mSteering);
      axes.r[2] = RotateAbout(axes.r[2], pose.r[1], s.mSteering);
    }
    axes.r[1] = RotateAbout(axes.r[1], axes.r[0], s.mWheelRotation[i]);
    axes.r[2] = RotateAbout(axes.r[2], axes.r[0], s.mWheelRotation[i]);
    cQuat wheelQuat = ReplayQuatOfRows(axes);
    Vec4 centre = TransformPoint(V4(kMountX[i], h, kMountZ[i]), pose);
    // Probes at the bottom of the wheel, one radius below the centre that the previous ride height
    // gives.
    const ReplayGround under = ReplayGroundUnder(centre - V4(0.0f, kReplayWheelRadius, 0.0f));
    Store(w.mVectorB, under.mPoint, 1.0f);
    Vec4 contact;
    if (s.mWheelFlagsA & (1u << i)) {
      w.mWord0 = under.mSurface < kReplaySurfaceLimit ? under.mSurface : 0;
      w.mWord1 = 1;
      centre = under.mPoint + V4(0.0f, kReplayWheelRadius, 0.0f);
      const Vec4 spin = axes.r[0] * s.mWheelSpin[i];
      const Vec4 arm = under.mNormal * -kReplayWheelRadius;
      contact = velocity - Cross(spin, arm);
      // Removes the part along the normal, so the vector lies in the ground plane.
      contact = contact - under.mNormal * Dot(contact, under.mNormal);
      // A touching wheel sits one radius above the ground point; its height in the car's frame
      // becomes the new ride height.
      h = ToFramePoint(centre, pose).y;
    } else {
      // Off the ground, the wheel closes a fifth of the gap to its rest height per call: a gap of
      // 0.10 becomes 0.08, then 0.064. The speed of this depends on how often the function is
      // called.
      h += (kReplayRideHeight - h) * 0.2f;
    }
    h = std::clamp(h, 0.0f, kReplayMaxRideHeight);
    rideHeights[i] = h;
    // Worked out again because the clamp may have changed h, and to put the wheel back at its
    // mount's x and z.
    centre = TransformPoint(V4(kMountX[i], h, kMountZ[i]), pose);
    Store(w.mVectorA, contact, 0.0f);
    w.mWord3 = 1;
    w.mWord4 = static_cast<int32_t>(s.mWheelWords[i]);
    if (s.mWheelFlagsB & (1u << i)) {
      // A wheel off its rim wobbles about its direction of travel over the ground (its own heading
      // while it has no ground contact to travel on).
      const Vec4 about = LengthSq(contact) > 0.0f ? Normalised(contact) : axes.r[2];
      // t is half the turning angle, as a quaternion needs, so the wobble reaches 0.5 radians
      // either way. Adding i shifts the phase so the wheels do not move in step.
      const float t = 0.25f * std::sin(2.0f * inputs.mPlayTime + static_cast<float>(i));
      const float st = std::sin(t);
      wheelQuat = QuatMul(cQuat{about.x * st, about.y * st, about.z * st, std::cos(t)}, wheelQuat);
      // The rows must be taken again from the turned quaternion, or mRows and mOrientation would
      // disagree.
      axes = wheelQuat.ToMatrix();
      w.mWord3 = 0;
    }
    for (int row = 0; row < 3; ++row) Store(w.mRows[row], axes.r[row], 0.0f);
    Store(w.mRows[3], centre, 1.0f);
    Store(w.mPosition, centre, 1.0f);
    StoreQuat(w.mOrientation, wheelQuat);
    w.mScalar0 = s.mWheelSpin[i];
    w.mActive = 1;
    w.mBlend[static_cast<int>(CarWheelBlend::kSpare)] = kReplayWheelField;
  }

  for (int e = 0; e < kCarElementCount; ++e) out->mElements[e].mKind = 1;
  if (s.mCarFlags & kReplayFrontWingOff) out->mElements[kFrontWingEntry].mState = kRemovedState;
  if (s.mCarFlags & kReplayRearWingOff) out->mElements[kRearWingEntry].mState = kRemovedState;
  out->mScalar0 = s.mSteering;
  out->mScalar4 = kReplayLimitValue;
  out->mEngineSpeed = s.mFloatA;
  out->mGear = s.mByte;
  out->mCarIndex = out->mModelIndex = car;
  out->mPlayerNumber = static_cast<int32_t>(s.mCarWord1);
  out->mPlayerControlled = static_cast<int32_t>(s.mCarWord2);
  out->mStateWord = static_cast<int32_t>(s.mCarWord3);
  out->mShadowState = (s.mCarFlags & kReplayDirectionAhead) ? 1 : (s.mCarFlags & kReplayDirectionBack) ? -1 : 0;
  out->mSnap = inputs.mStateChanged;
  out->mEffectWord = inputs.mWeatherWord;
}

// The single list of the car's keyframers. One left out here would be skipped by Init, Reset,
// Release, MoveTo and both seeks; Record and Apply name theirs separately and need the same
// change.
template <typename Each>
void ReplayCarChannels::ForEach(Each each) {
  each(mPosition);
  each(mOrientation);
  each(mSteering);
  for (LinearFloatKeyframer& k : mWheels) each(k);
  each(mFloatA);
  each(mInputA);
  each(mInputB);
  each(mByte);
  each(mWheelFlagsA);
  each(mWheelFlagsB);
  each(mCarFlags);
}

void ReplayCarChannels::Init(int32_t car) {
  ForEach([](auto& k) { k.Init(); });
  const auto c = static_cast<uint8_t>(car);
  mPosition.SetChannel(ReplayRecordType::kPosition, c);
  mOrientation.SetChannel(ReplayRecordType::kOrientation, c);
  mSteering.SetChannel(ReplayRecordType::kSteering, c);
  for (int i = 0; i < kWheelsPerCar; ++i) {
    // Four channels per car: car 21 uses 84 to 87, the last that fit in kReplayChannelCount (88).
    mWheels[i].SetChannel(ReplayRecordType::kWheelSpin, static_cast<uint8_t>(kWheelsPerCar * car + i));
    mWheels[i].mTolerance = 5.0f;
  }
  mFloatA.SetChannel(ReplayRecordType::kFloatA, c);
  mFloatA.mTolerance = 300.0f;
  mInputA.SetChannel(ReplayRecordType::kInputA, c);
  mInputA.mTolerance = 0.1f;
  mInputB.SetChannel(ReplayRecordType::kInputB, c);
  mInputB.mTolerance = 0.1f;
  mByte.SetChannel(ReplayRecordType::kByte, c);
  mWheelFlagsA.SetChannel(ReplayRecordType::kWheelFlagsA, c);
  mWheelFlagsB.SetChannel(ReplayRecordType::kWheelFlagsB, c);
  mCarFlags.SetChannel(ReplayRecordType::kCarFlags, c);
  // Only Init zeroes the summed rotation; Reset and the seeks leave it alone.
  std::fill(std::begin(mWheelRotation), std::end(mWheelRotation), 0.0f);
}

void ReplayCarChannels::Reset() {
  ForEach([](auto& k) { k.Reset(); });
}

void ReplayCarChannels::Release() {
  ForEach([](auto& k) { k.Release(); });
}

// Wheel channels hold the spin plus a term in forward speed, which Apply subtracts again. Where
// spin follows speed at that rate, the sum stays level while the car speeds up or brakes.
void ReplayCarChannels::Record(const ReplayCarState& s, ReplayBuffer& buffer, float time, bool force) {
  mPosition.AddSample(Bezier3DKeyFrame{s.mTransform.r[3], s.mVelocity}, buffer, force, time);
  mOrientation.AddSample(ReplayQuatOfRows(s.mTransform), buffer, force, time);
  mSteering.AddSample(s.mSteering, buffer, force, time);
  for (int i = 0; i < kWheelsPerCar; ++i)
    mWheels[i].AddSample(s.mWheelSpin[i] + s.mForwardSpeed * kReplayRollingRate, buffer, force, time);
  mFloatA.AddSample(s.mFloatA, buffer, force, time);
  mInputA.AddSample(s.mInputA, buffer, force, time);
  mInputB.AddSample(s.mInputB, buffer, force, time);
  mByte.AddSample(static_cast<signed char>(s.mByte), buffer, force, time);
  mWheelFlagsA.AddSample(static_cast<signed char>(s.mWheelFlagsA), buffer, force, time);
  mWheelFlagsB.AddSample(static_cast<signed char>(s.mWheelFlagsB), buffer, force, time);
  mCarFlags.AddSample(static_cast<signed char>(s.mCarFlags), buffer, force, time);
}

void ReplayCarChannels::SeekToStart(ReplayBuffer& buffer) {
  ForEach([&](auto& k) { k.SeekToStart(buffer); });
}

void ReplayCarChannels::MoveTo(ReplayBuffer& buffer, float time) {
  ForEach([&](auto& k) { k.MoveTo(buffer, time); });
}

// Takes no time of its own: the buffer's BuildIndex must have run for the target time first.
void ReplayCarChannels::SeekFromIndex(ReplayBuffer& buffer) {
  ForEach([&](auto& k) { k.SeekFromIndex(buffer); });
}

// The keyframers must already be placed by MoveTo or a seek. The car words, mWheelWords and
// mUpdated have no channel, so they keep what s held before, and ReplayRebuild copies the words
// from there.
void ReplayCarChannels::Apply(ReplayCarState* s, float step) {
  const cQuat q = mOrientation.GetValue();
  const Mat4 rows = q.ToMatrix();
  for (int r = 0; r < 3; ++r) s->mTransform.r[r] = rows.r[r];
  const Bezier3DKeyFrame p = mPosition.GetValue();
  s->mTransform.r[3] = p.mPosition;
  s->mTransform.r[3].w = 1.0f;
  s->mVelocity = p.mVelocity;
  s->mSteering = mSteering.GetValue();
  // Needs the velocity and the rows set above, and must come before the wheel loop that uses it.
  s->mForwardSpeed = Dot(s->mVelocity, s->mTransform.r[2]);
  for (int i = 0; i < kWheelsPerCar; ++i) {
    const float v = mWheels[i].GetValue() - s->mForwardSpeed * kReplayRollingRate;
    // Rotation is not recorded but summed from the spin, so call this once per playback step; a
    // step of 0 refreshes the state without turning the wheels.
    mWheelRotation[i] += v * step;
    s->mWheelSpin[i] = v;
    s->mWheelRotation[i] = mWheelRotation[i];
  }
  s->mFloatA = mFloatA.GetValue();
  s->mInputA = mInputA.GetValue();
  s->mInputB = mInputB.GetValue();
  s->mByte = mByte.GetValue();
  s->mWheelFlagsA = static_cast<uint8_t>(mWheelFlagsA.GetValue());
  s->mWheelFlagsB = static_cast<uint8_t>(mWheelFlagsB.GetValue());
  s->mCarFlags = static_cast<uint8_t>(mCarFlags.GetValue());
}

/*
 * Carries the player car through one physics sub-step. PreStep gathers forces and torques:
 * ComputeChassisForces resets the totals and adds gravity, aerodynamics, suspension and wheel
 * constraints, then engine, brakes, tyres and contacts follow. StateFromScratch takes new body
 * states from a flat array, caps the chassis's speeds and levels the car with SettleOnGround.
 * PostSubStep updates temperatures, wear, fuel, mass and grip for later sub-steps to read. The
 * order matters, since each stage works on totals, poses or contact flags left in the car by
 * earlier ones.
 */
#include "physics/car_step.h"
#include "physics/car_body.h"

#include <algorithm>
#include <cmath>

#include "physics/ground_contacts.h"
#include "physics/physics_world.h"
#include "physics/wheel_steps.h"

namespace {

// setupPoint and G share the setup's coordinates; their difference is the point relative to the
// centre of mass, which the chassis matrix then takes to the world.
void ApplyAlong(PhysicsChassis& ch, const Vec4& dir, float magnitude, const Vec4& setupPoint, const Vec4& G) {
  Vec4 p = TransformPoint(setupPoint - G, ch.mMatrix);
  ch.AddForceAt(dir * magnitude, p);
  CheckTorqueNan(ch.mTorque);
}

bool AnyAttachedWheelTouching(const PhysicsCar& car) {
  for (const PhysicsWheel& w : car.mWheels)
    if (w.Touching()) return true;
  return false;
}

// Turns a point about an axis through a centre.
Vec4 TurnPoint(const Vec4& p, const Vec4& centre, const Vec4& axis, float angle) {
  // Rodrigues' rotation formula, which needs a unit-length axis: the part of r along the axis
  // stays and the rest turns by angle.
  Vec4 r = p - centre;
  float c = std::cos(angle), s = std::sin(angle);
  Vec4 out = centre + r * c + Cross(axis, r) * s + axis * (Dot(axis, r) * (1.0f - c));
  out.w = 1.0f;
  return out;
}
Vec4 TurnDirection(const Vec4& v, const Vec4& axis, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}
// The position swings round centre while the three axis rows only turn. World inertia depends on
// orientation, so it is rebuilt here; MoveBody needs no such step.
void TurnBody(PhysicsRigidBody& b, const Vec4& centre, const Vec4& axis, float angle) {
  b.mMatrix.r[3] = TurnPoint(b.mMatrix.r[3], centre, axis, angle);
  for (int r = 0; r < 3; ++r) b.mMatrix.r[r] = TurnDirection(b.mMatrix.r[r], axis, angle);
  b.UpdateWorldInertia();
}
void MoveBody(PhysicsRigidBody& b, const Vec4& d) {
  b.mMatrix.r[3] += d;
  b.mMatrix.r[3].w = 1.0f;
}

}  // namespace

// The highest surface kind under the wheels picks the multiplier, and the number of wheels on kind
// 2 or above counts by its square. Two wheels on kind 3 with a base drag factor of 28 give 4/16 x
// 2 = 0.5, times 15 in driving model 1, so 7.5.
float OffTrackDragFactor(const PhysicsCar& car, const PhysicsSettings& settings) {
  uint32_t s = 0;
  int offTrack = 0;
  for (const PhysicsWheel& w : car.mWheels) {
    uint32_t kind = w.mSurface & 0xFF;
    s = std::max(s, kind);
    if (kind >= 2) ++offTrack;
  }
  float m;
  bool arcade = settings.mDrivingModel == 1;
  if (s == 2)
    m = arcade ? 10.0f : 1.5f;
  else if (s >= 3 && s <= 8)
    m = arcade ? 15.0f : 2.0f;
  else
    return 0.0f;
  float f = static_cast<float>(offTrack * offTrack) / 16.0f *
            std::clamp((std::fabs(car.mBaseDragFactor) - 8.0f) * 0.1f, 1.0f, 10.0f);
  return f * m;
}

void ComputeChassisForces(PhysicsCar& car, float dt) {
  PhysicsChassis& ch = car.mChassis;
  const PhysicsSettings& settings = SettingsOf(car);
  // Assigned, not added: anything put into the force totals before this call is lost.
  ch.mForce = V4(0.0f, kGravityY * ch.mMass, 0.0f);
  ch.mTorque = Vec4{};
  car.mHead.mForce = V4(0.0f, kGravityY * car.mHead.mMass, 0.0f);
  car.mHead.mTorque = Vec4{};
  for (PhysicsWheel& w : car.mWheels) {
    w.mForce = Vec4{};
    w.mTorque = Vec4{};
    if (w.mAttached) w.mForce = V4(0.0f, kGravityY * w.mMass, 0.0f);
  }
  car.mFrontDownforce = car.mRearDownforce = car.mDragForce = 0.0f;
  // Touching as the wheel steps count it: a wheel that has come off and lies on the ground is no
  // longer the car's.
  if (AnyAttachedWheelTouching(car)) {
    const CarBaseSetup& s = car.mSetup;
    const Vec4& G = car.mCentreOfMass;
    const Vec4 down = -ch.mMatrix.r[1];
    // Forward speed only, so a car rolling backwards gets neither downforce nor aerodynamic drag.
    float v = std::max(0.0f, Dot(ch.mVelocity, ch.mMatrix.r[2]));
    float v2 = v * v;
    const CarPart* parts = ch.mParts;
    // Parts 2 and 3 share the front wing's loss: one fully damaged (1) and the other whole (0)
    // leave half the downforce.
    car.mFrontDownforce = 0.6f * v2 * s.mFrontWing.x * car.mFrontDownforceFactor * car.mFrontRideFactor *
                          (1.0f - (parts[2].mDamage + parts[3].mDamage) / 2.0f);
    car.mRearDownforce =
        0.6f * v2 * s.mRearWing.x * car.mRearDownforceFactor * car.mRearRideFactor * (1.0f - parts[12].mDamage);
    ApplyAlong(ch, down, car.mFrontDownforce, s.mFrontWingPoint, G);
    ApplyAlong(ch, down, car.mRearDownforce, s.mRearWingPoint, G);
    float floor = v2 * s.mFloor.x * car.mFloorDownforceFactor;
    ApplyAlong(ch, down, floor, s.mFloorPoint, G);
    float k = settings.mDrivingModel == 1 ? 0.52f : 0.7f;
    int attached = car.AttachedWheelCount();
    float drag = k * v2 * car.mDragFactor * s.mDrag.x;
    drag = drag * car.mDragMultiplier;
    // Drag grows as wheels are lost: three attached give 4/3 of the normal value, two give double.
    drag = drag * (attached > 0 ? 4.0f / static_cast<float>(attached) : 4.0f);
    car.mDragForce = drag;
    ApplyAlong(ch, -ch.mMatrix.r[2], drag, s.mDragPoint, G);

    float offTrack = OffTrackDragFactor(car, settings);
    if (offTrack > 0.0f) {
      float speed = Length(ch.mVelocity);
      // Guards the division that makes the unit vector. The force opposes the whole velocity,
      // sideways motion included, and goes straight into mForce, so it adds no torque.
      if (speed > 0.0f) {
        Vec4 u = ch.mVelocity * (1.0f / speed);
        ch.mForce += u * (-speed * speed * offTrack);
      }
    }
  }
  // Suspension acts in the air too; the constraint solve needs a touching wheel.
  ApplySuspension(car, dt);
  if (AnyAttachedWheelTouching(car)) SolveWheelConstraints(car, dt);
}

void PhysicsCar::PreStep(uint8_t, const Vec4&, float dt) {
  const PhysicsSettings& settings = SettingsOf(*this);
  mFrontBrakeTorqueNow = mFrontBrakeTorque * mBrake;
  mRearBrakeTorqueNow = mRearBrakeTorque * mBrake;
  ComputeChassisForces(*this, dt);

  float wheelSpin = -0.5f * (mWheels[2].Spin() + mWheels[3].Spin());
  // Read before the drive torque is applied, so mTorque holds only what ComputeChassisForces has
  // left there since clearing it.
  float reaction = Dot(mWheels[2].mTorque, mWheels[2].mMatrix.r[2]) + Dot(mWheels[3].mTorque, mWheels[3].mMatrix.r[2]);
  mEngineTorque = mEngine.Update(mThrottle * mThrottleScale, mClutch, wheelSpin, reaction, dt, settings.mFuelDepletion);
  // State 2 takes precedence over the power factor, for which 0 means no change, not zero torque.
  if (mSlipstream.mState == 2)
    mEngineTorque *= mSlipstream.mFactor;
  else if (mSlipstream.mPowerFactor != 0.0f)
    mEngineTorque *= mSlipstream.mPowerFactor;
  gSlipstreamDisplayByte = mSlipstream.mDisplayByte;

  ApplyDriveTorque(*this, dt);
  ApplyBrakes(*this, dt);
  ApplyTyreFriction(*this, dt);
  if (mTractionAid && Length(mChassis.mVelocity) < 20.0f && mThrottle > 0.1f && mBrake < 0.1f)
    ApplyTractionControl(*this, dt);
  LimitRearWheelSpin(*this);
  // The chassis's resting ground, barrier and car responses come from the collision layer; the
  // head follows after them.
  if (mpWorld && mInWorld) mpWorld->GetCollisionPasses()->ChassisContactForces(*this, dt);
  mHead.Attach(mChassis, dt);
  // Holds the car in place horizontally and in yaw, but leaves vertical motion free. It has to
  // follow the force stages above, or they would push the car again.
  if (mHold == 1) {
    mChassis.mForce.x = mChassis.mForce.z = 0.0f;
    mChassis.mVelocity.x = mChassis.mVelocity.z = 0.0f;
    mChassis.mTorque.y = 0.0f;
    mChassis.mAngularVelocity.y = 0.0f;
  }
  // Forces are cleared so that they do not disturb the velocities Drive writes. Coming after the
  // hold, the placement wins when both are set.
  if (mMovedByAI) {
    mChassis.mForce.x = mChassis.mForce.z = 0.0f;
    mChassis.mTorque.y = 0.0f;
    mPlacement.Drive(mChassis);
  }
}

void SettleOnGround(PhysicsCar& car, const float depth[kWheelsPerCar], const bool counted[kWheelsPerCar]) {
  // The settling law: the car is lifted by the mean depth of the counted wheels, at most 0.01 m,
  // along the mean ground normal; then five passes each turn it in roll or in pitch, whichever
  // axis carries the larger moment of the remaining depths, by the least-squares angle
  // sum(d l) / sum(max(l, 0.5)^2) (lever arms l from the centre of mass, the smallest counted 0.5
  // m), at most 0.01 rad a pass. Wheels, chassis and head move as one, so the suspension keeps its
  // state; a car resting level on its four wheels has equal depths and is not turned.
  PhysicsChassis& ch = car.mChassis;
  int n = 0;
  float sum = 0.0f;
  Vec4 normal{};
  float e[4] = {};
  float lx[4] = {}, lz[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!counted[i]) continue;
    ++n;
    sum += depth[i];
    normal += car.mWheels[i].mGroundNormal;
    Vec4 local = ToFramePoint(car.mWheels[i].Position(), ch.mMatrix);
    lx[i] = local.x;
    lz[i] = local.z;
  }
  if (n == 0) return;
  normal = Normalised(normal);
  // Normals that cancel out leave no direction, so world up is used.
  if (LengthSq(normal) == 0.0f) normal = V4(0, 1, 0);
  float lift = std::clamp(sum / static_cast<float>(n), -0.01f, 0.01f);
  Vec4 move = normal * lift;
  MoveBody(ch, move);
  MoveBody(car.mHead, move);
  for (PhysicsWheel& w : car.mWheels)
    if (w.mAttached) MoveBody(w, move);
  // What the lift leaves over: four depths of 0.02 m are lifted by the capped 0.01 and keep 0.01
  // each.
  for (int i = 0; i < 4; ++i) e[i] = counted[i] ? depth[i] - lift : 0.0f;
  // One wheel alone can lift the car but not turn it.
  if (n < 2) return;
  for (int pass = 0; pass < 5; ++pass) {
    float mr = 0.0f, mp = 0.0f, sr = 0.0f, sp = 0.0f;
    for (int i = 0; i < 4; ++i) {
      if (!counted[i]) continue;
      mr += e[i] * lx[i];
      mp += e[i] * lz[i];
      float ax = std::max(std::fabs(lx[i]), 0.5f), az = std::max(std::fabs(lz[i]), 0.5f);
      sr += ax * ax;
      sp += az * az;
    }
    bool roll = std::fabs(mr) >= std::fabs(mp);
    float moment = roll ? mr : mp;
    if (moment == 0.0f) break;
    // Roll turns about the chassis z axis (a point at +x rises by angle x); pitch about the x axis
    // (a point at +z sinks by angle z).
    float angle = std::clamp(moment / (roll ? sr : sp), -0.01f, 0.01f);
    Vec4 axis = roll ? ch.mMatrix.r[2] : ch.mMatrix.r[0];
    float turn = roll ? angle : -angle;
    Vec4 centre = ch.Position();
    TurnBody(ch, centre, axis, turn);
    TurnBody(car.mHead, centre, axis, turn);
    for (PhysicsWheel& w : car.mWheels)
      if (w.mAttached) TurnBody(w, centre, axis, turn);
    // The depths are updated by the small-angle estimate, without asking the ground again. With
    // wheels at x = 0.8 and -0.8 holding 0.008 and -0.008 m, the angle is 0.01 and each remainder
    // becomes 0.
    for (int i = 0; i < 4; ++i)
      if (counted[i]) e[i] -= angle * (roll ? lx[i] : lz[i]);
  }
}

void PhysicsCar::StateFromScratch(const float* src) {
  // The array holds the wheels in order, then chassis, then head. A detached wheel is not read,
  // but its slot is still stepped over to keep the later ones aligned.
  for (PhysicsWheel& w : mWheels) {
    if (w.mAttached) w.StateFromScratch(src);
    src += kRigidBodyStateSize;
  }
  mChassis.StateFromScratch(src);
  mHead.StateFromScratch(src + kRigidBodyStateSize);
  auto limit = [](Vec4& v, float max) {
    float l = Length(v);
    if (l > max) {
      v = v * (max / l);
      if (Length(v) > max) v = Vec4{};
    }
  };
  limit(mChassis.mVelocity, 250.0f);
  limit(mChassis.mAngularVelocity, 20.0f);
  if (mpWorld && mInWorld) mpWorld->GetCollisionPasses()->ChassisRestingTests(*this);
  // Must precede the depth tests below, which measure the wheels where the joints leave them.
  ProjectWheelJoints(*this);
  float depth[kWheelsPerCar] = {};
  bool counted[kWheelsPerCar] = {};
  const GroundQuery& ground = GroundOf(*this);
  const PhysicsSettings& settings = SettingsOf(*this);
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = mWheels[i];
    if (!w.mAttached || w.mGroundState != kContactResting || w.mGroundSeparating) continue;
    depth[i] = TestWheelGround(w, ground, settings);
    // A tyre standing clear of the ground (over a crest) is not held to it: its contact ends at the
    // post-step instead of the settling pulling the car down.
    if (depth[i] < -0.01f) {
      w.mGroundSeparating = 1;
      continue;
    }
    // A gap of up to 0.01 m still counts, so settling may lower the car slightly.
    counted[i] = true;
  }
  SettleOnGround(*this, depth, counted);
  mHead.ApplyLimits(mChassis);
}

void PhysicsCar::PostSubStep(float dt) {
  const PhysicsSettings& settings = SettingsOf(*this);
  const Vec4 zc = mChassis.mMatrix.r[2];
  for (PhysicsWheel& w : mWheels) {
    float t = w.mTemperature;
    // The signed square pulls the tyre towards 25 from either side; at 125 it loses 1.2 degrees a
    // second.
    t -= dt * 0.00012f * (t - 25.0f) * std::fabs(t - 25.0f);
    float spin = Length(w.mAngularVelocity);
    bool touching = w.Touching();
    if (touching) t += dt * (0.042f * Length(w.mGroundVelocity) * w.mGroundFriction + 0.0012f * spin);
    w.mTemperature = t;
    float ref = w.mReferenceTemperature + 273.15f;
    // Pressure follows absolute temperature: 20 cold at a reference of 25 becomes about 25 at 100
    // degrees.
    w.mPressure = ref != 0.0f ? w.mColdPressure * (t + 273.15f) / ref : w.mColdPressure;
    if (settings.mTyreWear && touching) {
      // Uses the pressure just updated: at 24 the sliding wear is 0.9 of that at 20.
      w.mWear += dt * 9e-6f * Length(w.mGroundVelocity) * w.mGroundFriction * w.mCompound[1] *
                     (1.0f - 0.025f * (w.mPressure - 20.0f)) +
                 dt * 8e-7f * spin;
    }
  }
  for (PhysicsWheel& w : mWheels) {
    float q = w.mBrakeTemperature;
    q -= dt * 0.0012f * (q - 25.0f) * std::fabs(q - 25.0f);
    float v = Dot(w.mVelocity, zc);
    q -= dt * 1e-7f * std::fabs(v) * v * (q - 25.0f) * std::fabs(q - 25.0f);
    // Brakes held on a nearly stationary car do not heat up.
    if (Length(mChassis.mVelocity) > 2.0f) q += dt * 0.08f * Length(w.mBrakeTorque);
    w.mBrakeTemperature = q;
    w.mBrakeWear += 1e-6f * Length(w.mBrakeTorque);
  }
  CPhysicsCarEngine& e = mEngine;
  e.mFuel = std::max(0.0f, e.mFuel - dt * 3e-5f * e.mCrankSpeed);
  float te = e.mEngineTemperature, d = te - 25.0f;
  te = te - dt * (d * d * 5e-6f + 3e-6f * Dot(mChassis.mVelocity, zc) * (d * d)) + dt * 0.003f * e.mCrankSpeed;
  e.mEngineTemperature = te;
  // Rebuilt from the base mass each time, so burnt fuel lightens the car without accumulating
  // error.
  mChassis.mMass = mChassis.mBaseMass + e.mFuel * e.mFuelMassFactor;
  mChassis.mInvMass = mChassis.mMass > 0.0f ? 1.0f / mChassis.mMass : 0.0f;
  mDragFactor = 1.0f;
  // Wheel 0's compound stands for all four. Full wetness with a compound value of 0.7 gives g =
  // 0.7; a track level of 1.2 then yields 0.84 multiplied, or 0.7 as the minimum.
  float g = 1.0f - settings.mCircuitWetness * (1.0f - mWheels[0].mCompound[2]);
  float m = std::max(1.0f, settings.mTrackGripLevel);
  mTrackGripFactor = settings.mTrackGripMultiply ? m * g : std::min(m, g);
}

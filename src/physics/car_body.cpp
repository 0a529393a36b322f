/*
 * Builds a player car's chassis, wheels, head and engine from one setup record and copies their
 * states to scratch arrays. TakeBaseSetup stores the record in mSetup and ApplySetupGeometry hands
 * it to the parts; the setters then change single fields of mSetup and refresh what depends on
 * them. Mount points are derived data, so a setter that touches their inputs recomputes them. Init
 * prepares the parts, applies the setup and ends in Reset, which clears controls, contacts and
 * damage but keeps the setup.
 */
#include "physics/car_body.h"

#include "physics/ai_car.h"
#include "physics/physics_world.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

uint8_t gSlipstreamDisplayByte = 0;

namespace {
// ApplySetupGeometry uses these for a wheel whose own compound values are all zero.
const float kDefaultCompound[kCompoundValues] = {0.12f, 1.0f, 0.7f, 0.2f, 0, 0, 0, 0, 0};

Mat4 Diagonal(float a, float b, float c) {
  Mat4 m = Identity4();
  m.r[0].x = a;
  m.r[1].y = b;
  m.r[2].z = c;
  return m;
}
}  // namespace

// Wheel order is front -x, front +x, rear -x, rear +x; loops elsewhere rely on it when they take i
// < 2 as the front axle.
void ComputeSuspensionPoints(const CarBaseSetup& s, Vec4 reference[4], Vec4 referenceCom[4], Vec4 mount[4]) {
  float L = s.mWheelbase, M = s.mMass;
  const Vec4 G = Xyz(s.mCentreOfMass);
  // A zero wheelbase or spring rate would divide by zero; such a car gets an even axle split and no
  // static sag.
  float wr = L != 0.0f ? 9.81f * M * (L / 2.0f - G.z) / L : 0.5f * 9.81f * M;
  // Moments about the axles split the weight. With 600 kg, a 2.8 m wheelbase and the centre of
  // mass at z = -0.05, the rear carries 5886 x 1.45 / 2.8 = 3048 N and the front 2838 N. A front
  // spring of 35000 N/m then sags 2838 / 70000 = 0.041 m, as two springs share the axle.
  float wf = 9.81f * M - wr;
  float sf = s.mFrontSpring != 0.0f ? wf / (2.0f * s.mFrontSpring) : 0.0f;
  float sr = s.mRearSpring != 0.0f ? wr / (2.0f * s.mRearSpring) : 0.0f;
  float yf = s.mFrontRadius - s.mFrontRideHeight, yr = s.mRearRadius - s.mRearRideHeight;
  reference[0] = V4(-s.mFrontTrack / 2, yf, L / 2);
  reference[1] = V4(s.mFrontTrack / 2, yf, L / 2);
  reference[2] = V4(-s.mRearTrack / 2, yr, -L / 2);
  reference[3] = V4(s.mRearTrack / 2, yr, -L / 2);
  for (int i = 0; i < 4; ++i) referenceCom[i] = reference[i] - G;
  // Each mount lies one sag below its reference point, so a wheel centre at the reference point
  // compresses the spring by just the amount that carries the static load.
  mount[0] = V4(-s.mFrontTrack / 2, yf - sf, L / 2) - G;
  mount[1] = V4(s.mFrontTrack / 2, yf - sf, L / 2) - G;
  mount[2] = V4(-s.mRearTrack / 2, yr - sr, -L / 2) - G;
  mount[3] = V4(s.mRearTrack / 2, yr - sr, -L / 2) - G;
}

PhysicsCar::PhysicsCar() : PhysicsObject(PhysicsObjectKind::kUnset) {
  mSetup = CarBaseSetup{};
  TakeBaseSetup(DefaultCarBaseSetup());
  // TakeBaseSetup has just raised this flag; it is lowered again so that the built-in default does
  // not count as a record taken.
  mBaseSetupTaken = 0;
  ApplySetupGeometry();
}

void PhysicsCar::Init(uint8_t damage) {
  // Init clears the in-world flag; a car still registered leaves its world first so that the world
  // keeps no pointer the car no longer knows about.
  if (mInWorld && mpWorld) mpWorld->RemoveObject(this);
  mKind = PhysicsObjectKind::kPlayerCar;
  const float cx[2] = {0.94f, 1.15f};
  const float cz[2][2] = {{2.3f, -1.8f}, {2.5f, -2.0f}};
  // The index is set x 4 + end x 2 + side: set 1, front, +x side is point 5 at (1.15, 0, 2.5). The
  // first four points are then repeated as points 8 to 11.
  int k = 0;
  for (int set = 0; set < 2; ++set)
    for (int end = 0; end < 2; ++end)
      for (int side = 0; side < 2; ++side) mCornerPoints[k++] = V4(side ? cx[set] : -cx[set], 0.0f, cz[set][end], 1.0f);
  for (int i = 0; i < 4; ++i) mCornerPoints[8 + i] = mCornerPoints[i];
  mInWorld = 0;
  mDropped = 0;
  mChassis.SetUpGeometry();
  Mat4 identity = Identity4();
  Vec4 zero{};
  for (PhysicsWheel& w : mWheels) {
    w.Reset();
    const RigidBodyType type = RigidBodyType::kWheel;
    w.SetState(&type, &identity, &zero, &zero);
  }
  mHead.SetUp();
  const RigidBodyType chassisType = RigidBodyType::kChassis;
  mChassis.SetState(&chassisType, &identity, &zero, &zero);
  mEngine.Init();
  // Zero turns damage off, 1 allows body damage only, and other values allow suspension damage as
  // well.
  mBodyDamage = damage != 0 ? 1 : 0;
  mSuspensionDamage = (damage != 0 && damage != 1) ? 1 : 0;
  // Applied after the engine's Init so that the setup's inertia, clutch stiffness and gear ratios
  // are the ones written last.
  ApplySetupGeometry();
  Reset();
}

void PhysicsCar::Reset() {
  mThrottle = mBrake = mClutch = 0.0f;
  mFrontDownforceFactor = mRearDownforceFactor = mFloorDownforceFactor = 1.0f;
  mNoSlide = mHold = mTractionAid = 0;
  mMovedByAI = 0;
  for (uint32_t& a : mPartAttached) a = 1;
  for (int i = 0; i < kWheelsPerCar; ++i) {
    PhysicsWheel& w = mWheels[i];
    w.mAttached = 1;
    w.mGroundState = w.mBodyState = w.mStaticState = 0;
    w.mGroundSeparating = w.mBodySeparating = w.mStaticSeparating = 0;
    w.ResetTyre();
    mWheelLimitLatch[i] = 0;
  }
  mChassis.mBarrier.Clear();
  mChassis.mCar.Clear();
  mChassis.mGround.Clear();
  mEngine.Reset();
  // The head is placed from the chassis's current state, which Reset itself does not move.
  mHead.PlaceOn(mChassis);
  mThrottleScale = 1.0f;
  mTrackGripFactor = 1.0f;
  mDragFactor = 1.0f;
  for (CarPart& p : mChassis.mParts) {
    p.mDamage = 0.0f;
    // Marked on each part, even one that had no damage to clear.
    p.mChanged = 1;
    p.mBroken = 0;
  }
}

void PhysicsCar::TakeBaseSetup(const CarBaseSetup& record) {
  mSetup = record;
  // SetWings rebuilds the total drag from this copy, because it overwrites the drag in mSetup.
  mBaseDrag = record.mDrag.x;
  mBaseSetupTaken = 1;
}

// Overwrites wheel, brake and engine values from mSetup as a whole, so a value set directly on a
// part is lost unless mSetup holds it too. The wheel compound is the exception: a wheel with a
// nonzero value in it keeps its own.
void PhysicsCar::ApplySetupGeometry() {
  const CarBaseSetup& s = mSetup;
  float M = s.mMass;
  // A zero wheelbase or spring rate would divide by zero; such a car gets no static sag and an even
  // axle split (ComputeSuspensionPoints).
  UpdateSuspensionPoints();

  // The inertia is fixed and does not scale with the mass.
  MassProperties chassis{M, Diagonal(747.6f, 811.7f, 136.2f)};
  mChassis.SetMassProperties(&chassis);
  mChassis.mBaseMass = M;
  for (int i = 0; i < 4; ++i) {
    bool front = i < 2;
    WheelParameters p;
    p.mInertia = Diagonal(kWheelInertiaAcross, kWheelInertiaAcross, kWheelInertiaAxle);
    p.mRadius = front ? s.mFrontRadius : s.mRearRadius;
    p.mWidth = front ? s.mFrontWidth : s.mRearWidth;
    p.mMass = front ? s.mFrontWheelMass : s.mRearWheelMass;
    bool hasCompound = false;
    for (float c : mWheels[i].mCompound) hasCompound |= c != 0.0f;
    for (int c = 0; c < kCompoundValues; ++c)
      p.mCompound[c] = hasCompound ? mWheels[i].mCompound[c] : kDefaultCompound[c];
    mWheels[i].SetWheelParameters(p);
  }
  mFrontBrakeTorque = s.mFrontBrakeTorque.x;
  mRearBrakeTorque = s.mRearBrakeTorque.x;
  mEngine.mInertia = s.mCrankInertia;
  mEngine.mUnusedCurveValue = s.mCurveValue;
  mEngine.mClutchStiffness = s.mClutchStiffness;
  mEngine.SetGearRatios(kGearRatioCount, s.mGearRatios);
}

// Must follow a change of mass, centre of mass, wheelbase, track, wheel radius, ride height or
// spring rate in mSetup; otherwise the mounts keep the old sag and position.
void PhysicsCar::UpdateSuspensionPoints() {
  mCentreOfMass = Xyz(mSetup.mCentreOfMass);
  ComputeSuspensionPoints(mSetup, mWheelReference, mWheelReferenceCom, mMountPoint);
}

int PhysicsCar::AttachedWheelCount() const {
  int n = 0;
  for (const PhysicsWheel& w : mWheels) n += w.mAttached ? 1 : 0;
  return n;
}

Vec4 PhysicsCar::MountWorld(int wheel) const { return TransformPoint(mMountPoint[wheel], mChassis.mMatrix); }

void PhysicsCar::Place(const Mat4& m, const Vec4& velocity) {
  Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kChassis;
  mChassis.SetState(&type, &m, &velocity, &zero);
  for (int i = 0; i < 4; ++i) {
    PhysicsWheel& w = mWheels[i];
    Mat4 wm;
    // The joint's rows: the axle z = -x of the chassis, y up, x = y x z (forward); rolling forward
    // is a spin about the chassis's +x.
    wm.r[2] = -m.r[0];
    wm.r[1] = m.r[1];
    wm.r[0] = Cross(wm.r[1], wm.r[2]);
    // Wheels go to their reference points, not the mounts, so the car starts with its suspension
    // at static sag.
    wm.r[3] = TransformPoint(mWheelReferenceCom[i], m);
    // Spin that rolls without slipping: 33 m/s on a 0.33 m radius is 100 rad/s. A zero radius
    // gives no spin instead of a division by zero.
    Vec4 spin = m.r[0] * (w.mRadius > 0.0f ? Dot(velocity, m.r[2]) / w.mRadius : 0.0f);
    const RigidBodyType wheelType = RigidBodyType::kWheel;
    w.SetState(&wheelType, &wm, &velocity, &spin);
    w.mGroundState = 0;
    w.mGroundSeparating = 0;
  }
  mChassis.mBarrier.Clear();
  mChassis.mCar.Clear();
  mChassis.mGround.Clear();
  mHead.PlaceOn(mChassis);
}

void PhysicsCar::SetAIPlacement(const Vec4& position, const Vec4& forward, float frameTime) {
  Mat4 to;
  // A jump puts the whole car down at rest first, so Aim works from the chassis at its new place.
  if (ChassisPlacement::Jump(mChassis, position, &to)) Place(to, Vec4{});
  mPlacement.Aim(mChassis, position, forward, frameTime);
  mMovedByAI = 1;
}

// The block holds at least 25 floats: 16 of inertia, 4 of centre of mass, wheelbase, two tracks,
// mass and the floor coefficient. The inertia is only stored; the mass properties below keep the
// chassis's present one.
void PhysicsCar::SetChassisParameters(const float* block) {
  std::memcpy(mSetup.mChassisInertia, block, 64);
  mSetup.mCentreOfMass = V4(block[16], block[17], block[18], block[19]);
  mSetup.mWheelbase = block[20];
  mSetup.mFrontTrack = block[21];
  mSetup.mRearTrack = block[22];
  mSetup.mMass = block[23];
  mSetup.mFloor.x = block[24];
  // The setup code sets the wheels from the tyre set before this call, so only the chassis and the
  // suspension points follow the new values; a whole ApplySetupGeometry would put the base setup's
  // wheels back.
  UpdateSuspensionPoints();
  MassProperties chassis{mSetup.mMass, mChassis.mBodyInertia};
  mChassis.SetMassProperties(&chassis);
  mChassis.mBaseMass = mSetup.mMass;
}

// The mount points do not depend on these limits, so nothing is recomputed.
void PhysicsCar::SetTravelLimits(float frontBump, float frontDroop, float rearBump, float rearDroop) {
  mSetup.mFrontBump = frontBump;
  mSetup.mFrontDroop = frontDroop;
  mSetup.mRearBump = rearBump;
  mSetup.mRearDroop = rearDroop;
}

void PhysicsCar::SetRideHeights(float front, float rear) {
  mSetup.mFrontRideHeight = front;
  mSetup.mRearRideHeight = rear;
  UpdateSuspensionPoints();
  // The factor is 1 at the default ride height and rises as the car is lowered: 0.0325 m at the
  // front gives 1 + 2 x 0.01 = 1.02.
  mFrontRideFactor = 1.0f + 2.0f * (0.0425f - front);
  mRearRideFactor = 1.0f + 2.0f * (0.06f - rear);
}

// Reads elements 4 (rate) and 5 (damper) of each array. New rates change the static sag, hence the
// update of the mounts.
void PhysicsCar::SetSprings(const float* front, const float* rear) {
  mSetup.mFrontSpring = front[4];
  mSetup.mFrontDamper = front[5];
  mSetup.mRearSpring = rear[4];
  mSetup.mRearDamper = rear[5];
  UpdateSuspensionPoints();
}

void PhysicsCar::SetWings(const float* front, const float* rear, const Vec4& frontPoint, const Vec4& rearPoint) {
  mSetup.mFrontWing.x = front[4];
  mSetup.mRearWing.x = rear[4];
  mSetup.mFrontWingPoint = frontPoint;
  mSetup.mRearWingPoint = rearPoint;
  // Starts from the base drag each time, so repeated calls do not add up: 1.0 with wing drags 0.1
  // and 0.15 gives 1.25.
  mSetup.mDrag.x = mBaseDrag + front[5] + rear[5];
  mSetup.mDragPoint = Vec4{};
}

void PhysicsCar::SetSteeringLock(float degrees) { mSteeringLock = degrees * 0.017452778f; }

// Written to mSetup as well, so that a later ApplySetupGeometry does not bring back the old
// torques.
void PhysicsCar::SetBrakeTorques(float front, float rear) {
  mSetup.mFrontBrakeTorque.x = mFrontBrakeTorque = front;
  mSetup.mRearBrakeTorque.x = mRearBrakeTorque = rear;
}

void PhysicsCar::SetGearRatios(int count, const float* ratios) {
  mEngine.SetForwardGearRatios(count, ratios);
  // The setup's table begins with reverse and neutral, so forward gear 1 goes to index 2. The
  // second condition stops the copy at the table's end.
  for (int gear = 1; gear <= count && gear + 1 < kGearRatioCount; ++gear)
    mSetup.mGearRatios[gear + 1] = ratios[gear - 1];
}

void PhysicsCar::SetTorqueCurve(const TorqueCurvePoint* points, int count) {
  // Inertia, curve value and clutch stiffness come from mSetup, so the base setup has to be in
  // place before this call.
  mEngine.SetTorqueCurve(points, count, mSetup.mCrankInertia, mSetup.mCurveValue, mSetup.mClutchStiffness);
}

void PhysicsCar::SetFuel(float capacity, float fuel) { mEngine.SetFuel(capacity, fuel); }

void PhysicsCar::ApplyTeamTier(int tier) {
  float torque = 1.0f, rev = 1.0f;
  switch (tier) {
    case 0:
      torque = 1.1f;
      rev = 1.02f;
      break;
    case 1:
      torque = 1.07f;
      rev = 1.01f;
      break;
    case 3:
      torque = 0.95f;
      break;
    default:
      return;
  }
  // Scales the present curve in place. A second call multiplies again, so tier 0 applied twice
  // gives 1.21 times the torque; it belongs once after the curve is set.
  for (int i = 0; i < mEngine.mTorqueCurveCount; ++i) mEngine.mTorqueCurve[i].mTorque *= torque;
  mEngine.mRevLimit *= rev;
}

// Only the attachment flags change; damage and wheel positions stay as they are.
void PhysicsCar::ReattachAll() {
  for (uint32_t& a : mPartAttached) a = 1;
  for (PhysicsWheel& w : mWheels) w.mAttached = 1;
}

void PhysicsCar::EndDetection() {
  for (PhysicsWheel& w : mWheels) w.EndDetection();
  for (ContactSlot* s : {&mChassis.mBarrier, &mChassis.mCar, &mChassis.mGround}) s->mContact = s->mFound;
}

// Looks at the chassis slots alone; wheel contacts do not count here.
uint32_t PhysicsCar::HasContact() {
  return (mChassis.mCar.mContact || mChassis.mBarrier.mContact || mChassis.mGround.mContact) ? 1 : 0;
}

// Detached wheels are skipped here and in RestoreState, so a wheel's attachment has to stay the
// same between a save and its restore.
void PhysicsCar::SaveState() {
  for (PhysicsWheel& w : mWheels)
    if (w.mAttached) w.SaveState();
  mChassis.SaveState();
  mHead.SaveState();
}

void PhysicsCar::RestoreState() {
  for (PhysicsWheel& w : mWheels)
    if (w.mAttached) w.RestoreState();
  mChassis.RestoreState();
  mHead.RestoreState();
}

// Slots run wheels 0 to 3, chassis, head. A detached wheel's slot is left unwritten but still
// passed over, so with 18 words a body the chassis stays at 72 and the head at 90.
void PhysicsCar::StateToScratch(float* dst) {
  for (PhysicsWheel& w : mWheels) {
    if (w.mAttached) w.StateToScratch(dst);
    dst += kRigidBodyStateSize;
  }
  mChassis.StateToScratch(dst);
  mHead.StateToScratch(dst + kRigidBodyStateSize);
}

// Uses the slots of StateToScratch, so a derivative lies at the same offset as the state it
// belongs to.
void PhysicsCar::DerivativeToScratch(float* dst) {
  for (PhysicsWheel& w : mWheels) {
    if (w.mAttached) w.DerivativeToScratch(dst);
    dst += kRigidBodyStateSize;
  }
  mChassis.DerivativeToScratch(dst);
  mHead.DerivativeToScratch(dst + kRigidBodyStateSize);
}

void PhysicsCar::CurrentStateToScratch(float* dst) {
  for (PhysicsWheel& w : mWheels) {
    if (w.mAttached) w.CurrentStateToScratch(dst);
    dst += kRigidBodyStateSize;
  }
  mChassis.CurrentStateToScratch(dst);
  mHead.CurrentStateToScratch(dst + kRigidBodyStateSize);
}

// The four scratch writers share one layout; a change of slot order or size in one must be made in
// all of them.
void PhysicsCar::CurrentDerivativeToScratch(float* dst) {
  for (PhysicsWheel& w : mWheels) {
    if (w.mAttached) w.CurrentDerivativeToScratch(dst);
    dst += kRigidBodyStateSize;
  }
  mChassis.CurrentDerivativeToScratch(dst);
  mHead.CurrentDerivativeToScratch(dst + kRigidBodyStateSize);
}

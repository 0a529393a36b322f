/*
 * Smooths car motion between physics updates. The car-update handler stores records in a two-entry
 * ring per car with their arrival time, and Update blends the older and the newer entry into one
 * output record per car, which the getters then read. Collisions take a separate path: they go
 * into their own two-entry ring and are handed out once, unblended. Init hooks up both handlers
 * and Clean unhooks them.
 */
#include "bridge/bridge_car.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_interp.h"
#include "bridge/bridge_records.h"

BRIDGE_HANDLER_BODY(CarBridgeHandler, OnCarUpdated)
BRIDGE_HANDLER_BODY(CarBridgeCollisionHandler, OnCollision)

BridgeCarTrailFn gpBridgeCarTrail = nullptr;

namespace {
void Copy4(const f32* s, f32* d) { std::memcpy(d, s, 16); }

// The newest sample's adjustment: normalise the orientation, then move the position by the
// body-fixed (0, 0, -0.1) turned into world axes.
void AdjustNewest(CarUpdateData& r) {
  // Normalising comes first because the formulas below hold only for a unit quaternion. They are
  // the rotated z axis: the identity gives (0, 0, 1), so only z moves, by -0.1, while a half turn
  // about x gives (0, 0, -1) and moves z by +0.1.
  BridgeNormaliseQuat(r.mOrientation);
  const f32 x = r.mOrientation[0];
  const f32 y = r.mOrientation[1];
  const f32 z = r.mOrientation[2];
  const f32 w = r.mOrientation[3];
  r.mPosition[0] += kBridgeCarBodyOffsetZ * (2.0f * (x * z - y * w));
  r.mPosition[1] += kBridgeCarBodyOffsetZ * (2.0f * (y * z + x * w));
  r.mPosition[2] += kBridgeCarBodyOffsetZ * (1.0f - 2.0f * (x * x + y * y));
}
}  // namespace

// Zeroed stamps matter here: GetCollision takes a stamp of 0 to mean that nothing is waiting.
BRIDGE_Car::BRIDGE_Car() {
  std::memset(mSamples, 0, sizeof(mSamples));
  std::memset(mIndex, 0, sizeof(mIndex));
  std::memset(mCollisions, 0, sizeof(mCollisions));
  std::memset(mCollisionIndex, 0, sizeof(mCollisionIndex));
  std::memset(mOutputs, 0, sizeof(mOutputs));
  std::memset(mOutputValid, 0, sizeof(mOutputValid));
}

void BRIDGE_Car::Init() {
  BridgeChain(CAR_UPDATED, &mCarHandler);
  BridgeChain(PHYSICS_COLLISION, &mCollisionHandler);
  Reset();
}

// Stamps and contents stay: the first record after a reset interpolates against the older entry.
void BRIDGE_Car::Reset() {
  // Collision samples are left alone, so one that is still unread can be fetched after a reset.
  for (s32 c = 0; c < kCarCount; ++c) {
    for (BridgeCarSample& sample : mSamples[c]) sample.mValid = sample.mRecord.mValid = 0;
    mOutputValid[c] = 0;
    CarUpdateData& o = mOutputs[c];
    o.mValid = 0;
    const f32 zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Orientations get the identity, since a quaternion of four zeros is not a rotation.
    const f32 identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Copy4(zero, o.mPosition);
    Copy4(identity, o.mOrientation);
    for (CarWheelState& w : o.mWheelsA) {
      Copy4(zero, w.mPosition);
      Copy4(identity, w.mOrientation);
      for (f32& b : w.mBlend) b = 0.0f;
    }
  }
}

// Undoes the two registrations made by Init; samples and outputs keep their contents.
void BRIDGE_Car::Clean() {
  BridgeUnchain(CAR_UPDATED, &mCarHandler);
  BridgeUnchain(PHYSICS_COLLISION, &mCollisionHandler);
}

void BRIDGE_Car::OnCarUpdated(void* record) {
  if (record == nullptr) return;
  const CarUpdateData& r = *static_cast<const CarUpdateData*>(record);
  const s32 car = r.mCarIndex;
  if (car < 0 || car >= kCarCount) return;
  // Flips between entries 0 and 1, so the new record replaces the older one and the previous
  // newest becomes the older.
  const s32 i = (mIndex[car] + 1) & 1;
  mIndex[car] = i;
  const f32 now = BridgeNow();
  // A snap (the state jumped) fills both entries, so that nothing interpolates across the jump;
  // only the newest is adjusted.
  for (s32 k = 0; k < (r.mSnap != 0 ? 2 : 1); ++k) {
    BridgeCarSample& s = mSamples[car][(i + k) & 1];
    s.mRecord = r;
    s.mRecord.mValid = 1;
    s.mValid = 1;
    s.mStamp = now;
  }
  // Without a snap the other entry needs no adjustment, as it had its own when it arrived.
  AdjustNewest(mSamples[car][i].mRecord);
}

// Both parties are looked at in turn, so a collision between two cars is stored once for each of
// them, with the other party's kind beside it. The unsigned cast turns a negative index into a
// huge one, which the range check rejects.
void BRIDGE_Car::OnCollision(void* record) {
  if (record == nullptr) return;
  const PhysicsCollisionRecord& r = *static_cast<const PhysicsCollisionRecord*>(record);
  for (int side = 0; side < 2; ++side) {
    const u32 car = static_cast<u32>(r.mIndex[side]);
    if (r.mKind[side] != 0 || car >= static_cast<u32>(kCarCount)) continue;
    const s32 i = (mCollisionIndex[car] + 1) & 1;
    mCollisionIndex[car] = i;
    CarCollisionSample& e = mCollisions[car][i];
    Copy4(r.mPartyVectorA[side], e.mVector1);
    Copy4(r.mPartyVectorB[side], e.mVector2);
    e.mMagnitude = r.mMagnitude;
    e.mWord1 = r.mIndex[side];
    e.mWord2 = r.mFlag[side];
    e.mWord3 = r.mPartyWord[side];
    e.mOtherKind = r.mKind[1 - side];
    // The stamp doubles as the unread mark that GetCollision clears.
    e.mStamp = BridgeNow();
  }
}

namespace {
// Every field of n except mWord3, mWord6 and mScalar7, which the bridge never writes.
void CopyWheelFromNewer(const CarWheelState& n, CarWheelState& o) {
  // The three fields are saved around a whole-record copy, so a field added to the wheel later is
  // copied without a change here.
  const s32 word3 = o.mWord3;
  const s32 word6 = o.mWord6;
  const f32 scalar7 = o.mScalar7;
  o = n;
  o.mWord3 = word3;
  o.mWord6 = word6;
  o.mScalar7 = scalar7;
}
}  // namespace

// The older sample picks the case. If both are inactive, only the flag is written; if just the
// older is, the newer is taken unblended, as there is no pose to start from. An active older wheel
// is blended even when the newer is inactive, but the output then takes the newer's inactive flag.
void BridgeInterpolateWheel(const CarWheelState& p, const CarWheelState& n, f32 a, CarWheelState& o) {
  if (p.mActive == 0) {
    if (n.mActive == 0) {
      o.mActive = 0;
      return;
    }
    CopyWheelFromNewer(n, o);
  } else {
    CopyWheelFromNewer(n, o);
    BridgeLerp3(p.mPosition, n.mPosition, a, o.mPosition);
    BridgeSlerp(p.mOrientation, n.mOrientation, a, o.mOrientation);
    BridgeLerp3(p.mVectorA, n.mVectorA, a, o.mVectorA);
    BridgeLerp3(p.mVectorB, n.mVectorB, a, o.mVectorB);
    o.mScalar4 = BridgeLerp(p.mScalar4, n.mScalar4, a);
    for (int k = 0; k < static_cast<int>(CarWheelBlend::kCount); ++k)
      o.mBlend[k] = BridgeLerp(p.mBlend[k], n.mBlend[k], a);
    o.mScalar5 = BridgeLerp(p.mScalar5, n.mScalar5, a);
    o.mScalar6 = BridgeLerp(p.mScalar6, n.mScalar6, a);
  }
  // An active wheel is switched off when its output position lies at or beyond the limit from the
  // origin of its coordinates.
  if (n.mActive != 0) {
    const f32* q = o.mPosition;
    const f32 len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    o.mActive = len < kBridgeWheelFarLimit ? 1 : 0;
  }
}

void BRIDGE_Car::Update() {
  const f32 now = BridgeNow();
  for (s32 c = 0; c < kCarCount; ++c) {
    const BridgeCarSample& sn = mSamples[c][mIndex[c]];
    // Masking works for index 0 too: -1 & 1 is 1, the other entry.
    const BridgeCarSample& sp = mSamples[c][(mIndex[c] - 1) & 1];
    const CarUpdateData& n = sn.mRecord;
    const CarUpdateData& p = sp.mRecord;
    CarUpdateData& o = mOutputs[c];
    const f32 a = BridgeCarFactor(now, sp.mStamp, sn.mStamp);  // unclamped: outside [0, 1] extrapolates
    // Marks the output valid only for a factor inside [0, 1] and a valid newer sample. The
    // blending below runs either way, so readers have to check the flag.
    mOutputValid[c] = (a >= 0.0f && a <= 1.0f && sn.mValid != 0) ? 1 : 0;

    // A detached part moves on its own pose; an attached or removed one keeps its last output pose.
    for (int e = 0; e < kCarElementCount; ++e) {
      const CarElementState& pe = p.mElements[e];
      CarElementState& oe = o.mElements[e];
      // Kind and state come from the older sample, so a part that detaches in the newer one starts
      // to move once that record has become the older.
      oe.mKind = pe.mKind;
      oe.mState = pe.mState;
      if (pe.mState == kCarElementDetached) {
        BridgeLerp3(pe.mPosition, n.mElements[e].mPosition, a, oe.mPosition);
        BridgeSlerp(pe.mOrientation, n.mElements[e].mOrientation, a, oe.mOrientation);
      }
    }
    // The groups need both samples. If one lacks them, the output keeps its earlier poses and only
    // this flag tells that they are stale.
    o.mGroupsValid = (p.mGroupsValid != 0 && n.mGroupsValid != 0) ? 1 : 0;
    if (o.mGroupsValid) {
      o.mGroupFlagA = p.mGroupFlagA;
      o.mGroupFlagB = p.mGroupFlagB;
      BridgeLerp3(p.mGroupPositionA, n.mGroupPositionA, a, o.mGroupPositionA);
      BridgeSlerp(p.mGroupOrientationA, n.mGroupOrientationA, a, o.mGroupOrientationA);
      BridgeLerp3(p.mGroupPositionB, n.mGroupPositionB, a, o.mGroupPositionB);
      BridgeSlerp(p.mGroupOrientationB, n.mGroupOrientationB, a, o.mGroupOrientationB);
    }
    BridgeLerp3(p.mPosition, n.mPosition, a, o.mPosition);
    BridgeSlerp(p.mOrientation, n.mOrientation, a, o.mOrientation);
    BridgeLerp3(p.mVelocity, n.mVelocity, a, o.mVelocity);
    BridgeLerp3(p.mAuxVector, n.mAuxVector, a, o.mAuxVector);
    for (int w = 0; w < kWheelsPerCar; ++w) BridgeInterpolateWheel(p.mWheelsA[w], n.mWheelsA[w], a, o.mWheelsA[w]);
    BridgeLerp3(p.mAuxPositionC, n.mAuxPositionC, a, o.mAuxPositionC);
    BridgeSlerp(p.mAuxOrientationC, n.mAuxOrientationC, a, o.mAuxOrientationC);
    for (int l = 0; l < 2; ++l) {
      const CarLinkState& pl = p.mLinks[l];
      const CarLinkState& nl = n.mLinks[l];
      CarLinkState& ol = o.mLinks[l];
      BridgeLerp3(pl.mPointA, nl.mPointA, a, ol.mPointA);
      BridgeLerp3(pl.mPointB, nl.mPointB, a, ol.mPointB);
      BridgeSlerp(pl.mOrientationA, nl.mOrientationA, a, ol.mOrientationA);
      BridgeSlerp(pl.mOrientationB, nl.mOrientationB, a, ol.mOrientationB);
      ol.mValueA = BridgeLerp(pl.mValueA, nl.mValueA, a);
      ol.mValueB = BridgeLerp(pl.mValueB, nl.mValueB, a);
    }
    for (int w = 0; w < kWheelsPerCar; ++w) {
      BridgeInterpolateWheel(p.mWheelsB[w], n.mWheelsB[w], a, o.mWheelsB[w]);
      BridgeInterpolateWheel(p.mWheelsC[w], n.mWheelsC[w], a, o.mWheelsC[w]);
    }
    o.mScalar0 = BridgeLerp(p.mScalar0, n.mScalar0, a);
    o.mScalar1 = BridgeLerp(p.mScalar1, n.mScalar1, a);
    o.mScalar2 = BridgeLerp(p.mScalar2, n.mScalar2, a);
    o.mEngineSpeed = BridgeLerp(p.mEngineSpeed, n.mEngineSpeed, a);
    o.mScalar4 = BridgeLerp(p.mScalar4, n.mScalar4, a);
    // Taken from the newer sample without blending, like the state, index and gear words below;
    // mEffectWord is the exception and follows the older sample.
    o.mScalar5 = n.mScalar5;
    o.mScalar6 = BridgeLerp(p.mScalar6, n.mScalar6, a);
    // mScalar7, mAuxWord and mSnap are not written: they keep their earlier output values.
    o.mStateWord = n.mStateWord;
    o.mModelIndex = n.mModelIndex;
    o.mCarIndex = c;
    o.mPlayerNumber = n.mPlayerNumber;
    o.mShadowState = n.mShadowState | p.mShadowState;  // -1 in either sample gives -1
    o.mPhysicsLink = n.mPhysicsLink;
    o.mEffectWord = p.mEffectWord;
    o.mPlayerControlled = n.mPlayerControlled;
    o.mValid = mOutputValid[c];
    o.mGear = n.mGear;
    // Called for every car on each update, valid or not, so the callback has to look at mValid
    // itself.
    if (gpBridgeCarTrail) gpBridgeCarTrail(c, o);
  }
}

// An index out of range, negative ones included, returns the state as constructed. Otherwise the
// values are copied even if the output is invalid, and mValid tells which it is.
BridgeCarState BRIDGE_Car::GetCarState(s32 car) const {
  BridgeCarState s;
  if (static_cast<u32>(car) >= static_cast<u32>(kCarCount)) return s;
  const CarUpdateData& o = mOutputs[car];
  s.mValid = mOutputValid[car];
  std::memcpy(s.mPosition, o.mPosition, sizeof s.mPosition);
  std::memcpy(s.mVelocity, o.mVelocity, sizeof s.mVelocity);
  s.mEngineSpeed = o.mEngineSpeed;
  s.mEngineLoad = o.mScalar4;
  s.mGear = o.mGear;
  s.mThrottle = o.mScalar5;
  s.mFailure = o.mScalar6;
  s.mStateWord = o.mStateWord;
  return s;
}

// The pointer leads into the output array, so the next Update changes what it shows. It is also
// set for an invalid car, where the result is 0; an index out of range leaves it untouched.
s32 BRIDGE_Car::GetCarRecord(s32 car, CarUpdateData** record) {
  if (static_cast<u32>(car) >= static_cast<u32>(kCarCount)) return 0;
  if (record) *record = &mOutputs[car];
  return mOutputValid[car];
}

// Hands out the newest collision once: the first call returns 1 and clears the stamp, and the next
// returns 0 until another collision arrives. Of two collisions between calls only the later is
// reported. The entry pointer is set even when the result is 0, and the caller sees the cleared
// stamp through it.
s32 BRIDGE_Car::GetCollision(s32 car, CarCollisionSample** entry) {
  if (static_cast<u32>(car) >= static_cast<u32>(kCarCount)) return 0;
  CarCollisionSample& e = mCollisions[car][mCollisionIndex[car]];
  if (entry) *entry = &e;
  if (e.mStamp == 0.0f) return 0;
  e.mStamp = 0.0f;
  return 1;
}

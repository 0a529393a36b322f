// The car component: the newest-sample adjustment, interpolation at render time, the car factor
// rule, the record getter and the collisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

class BridgeCarTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    mpCar = gpBridgeMain->mpCar;
    // Stamps survive resets by design; every test starts from empty rings.
    std::memset(mpCar->mSamples, 0, sizeof(mpCar->mSamples));
    std::memset(mpCar->mIndex, 0, sizeof(mpCar->mIndex));
    std::memset(mpCar->mCollisions, 0, sizeof(mpCar->mCollisions));
  }
  static CarUpdateData Record(s32 car, f32 x, f32 rpm = 0.0f) {
    CarUpdateData r;
    std::memset(&r, 0, sizeof(r));
    r.mCarIndex = car;
    r.mPosition[0] = x;
    r.mPosition[3] = 1.0f;
    r.mOrientation[3] = 1.0f;  // identity: the -0.1 offset goes along -z
    r.mEngineSpeed = rpm;
    return r;
  }
  void SendCar(s32 tick, CarUpdateData r) {
    AtGameTick(tick, static_cast<f32>(tick) * kTick);
    Send(CAR_UPDATED, &r);
  }
  BRIDGE_Car* mpCar = nullptr;
};

TEST_F(BridgeCarTest, InterpolatesBetweenTheTwoNewestSamplesAtRenderTime) {
  SendCar(1, Record(3, 0.0f, 1000.0f));
  SendCar(2, Record(3, 10.0f, 2000.0f));
  Frame(1.5f * kTick);
  CarUpdateData* out = nullptr;
  ASSERT_EQ(mpCar->GetCarRecord(3, &out), 1);
  EXPECT_NEAR(out->mPosition[0], 5.0f, 1e-4f);
  EXPECT_NEAR(out->mPosition[2], -0.1f, 1e-6f);  // the body offset of both samples
  EXPECT_NEAR(out->mEngineSpeed, 1500.0f, 1e-2f);
  EXPECT_EQ(out->mCarIndex, 3);
}

TEST_F(BridgeCarTest, TheFirstRecordInterpolatesAgainstTheEmptyZeroStampedEntry) {
  SendCar(2, Record(0, 10.0f));
  Frame(2.0f * kTick);  // a = (now - 0) / (tN - 0) = 1
  CarUpdateData* out = nullptr;
  EXPECT_EQ(mpCar->GetCarRecord(0, &out), 1);
  EXPECT_NEAR(out->mPosition[0], 10.0f, 1e-4f);
}

TEST_F(BridgeCarTest, RenderTimeOutsideTheStampsMarksTheCarInvalid) {
  SendCar(1, Record(1, 0.0f));
  SendCar(2, Record(1, 10.0f));
  Frame(3.0f * kTick);  // a = 2
  CarUpdateData* out = nullptr;
  EXPECT_EQ(mpCar->GetCarRecord(1, &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_NEAR(out->mPosition[0], 20.0f, 1e-3f);  // extrapolated, but refused by the valid word
}

TEST_F(BridgeCarTest, TwoRecordsInOneTickGiveFactorZeroOnlyWhenPaused) {
  SendCar(2, Record(4, 1.0f));
  SendCar(2, Record(4, 2.0f));
  CarUpdateData* out = nullptr;
  Frame(2.0f * kTick);  // paused: render time equals the stamps, a = 0: the older entry
  EXPECT_EQ(mpCar->GetCarRecord(4, &out), 1);
  EXPECT_NEAR(out->mPosition[0], 1.0f, 1e-5f);
  Frame(2.5f * kTick);
  EXPECT_EQ(mpCar->GetCarRecord(4, &out), 0);
}

TEST_F(BridgeCarTest, PausedWithATickOlderEntryShowsTheNewestWithItsOffset) {
  SendCar(1, Record(5, 1.0f));
  SendCar(2, Record(5, 2.0f));
  Frame(2.0f * kTick);
  CarUpdateData* out = nullptr;
  ASSERT_EQ(mpCar->GetCarRecord(5, &out), 1);
  EXPECT_NEAR(out->mPosition[0], 2.0f, 1e-5f);
  EXPECT_NEAR(out->mPosition[2], -0.1f, 1e-6f);
}

TEST_F(BridgeCarTest, NewestSampleIsNormalisedAndOffsetAlongTheBody) {
  CarUpdateData r = Record(6, 0.0f);
  // A quarter turn about y scaled by 2: normalised to (0, s, 0, s). The offset's x term is
  // -0.1 x 2(xz - yw) = +0.1 (the physics' quaternion convention).
  r.mOrientation[0] = 0.0f;
  r.mOrientation[1] = 2.0f * std::sqrt(0.5f);
  r.mOrientation[3] = 2.0f * std::sqrt(0.5f);
  SendCar(1, r);
  const CarUpdateData& s = mpCar->mSamples[6][mpCar->mIndex[6]].mRecord;
  EXPECT_NEAR(s.mOrientation[1], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(s.mPosition[0], 0.1f, 1e-6f);
  EXPECT_NEAR(s.mPosition[2], 0.0f, 1e-6f);
}

TEST_F(BridgeCarTest, RecordGetterRefusesIndexesAbove21AndLeavesTheRecordUntouched) {
  for (s32 car : {22, 100, -1}) {
    CarUpdateData sentinel;
    CarUpdateData* out = &sentinel;
    EXPECT_EQ(mpCar->GetCarRecord(car, &out), 0) << car;
    EXPECT_EQ(out, &sentinel) << car;
  }
}

TEST_F(BridgeCarTest, RecordsWithACarIndexOutside0To21AreIgnored) {
  for (s32 car : {22, -1, 1000}) SendCar(1, Record(car, 5.0f));
  for (s32 c = 0; c < kCarCount; ++c) EXPECT_EQ(mpCar->mSamples[c][1].mValid, 0) << c;
}

TEST_F(BridgeCarTest, ResetClearsValidWordsButKeepsStamps) {
  SendCar(1, Record(7, 0.0f));
  SendCar(2, Record(7, 10.0f));
  gpBridgeMain->ReInit();
  EXPECT_EQ(mpCar->mSamples[7][0].mValid, 0);
  EXPECT_EQ(mpCar->mSamples[7][1].mValid, 0);
  EXPECT_NE(mpCar->mSamples[7][1].mStamp, 0.0f);
  EXPECT_FLOAT_EQ(mpCar->mOutputs[7].mOrientation[3], 1.0f);
  Frame(1.5f * kTick);
  CarUpdateData* out = nullptr;
  EXPECT_EQ(mpCar->GetCarRecord(7, &out), 0);
  SendCar(3, Record(7, 20.0f));  // against the older entry left from before
  Frame(2.5f * kTick);
  EXPECT_EQ(mpCar->GetCarRecord(7, &out), 1);
  EXPECT_NEAR(out->mPosition[0], 15.0f, 1e-3f);
}

TEST_F(BridgeCarTest, WordsComeFromTheRightSample) {
  CarUpdateData p = Record(8, 0.0f);
  CarUpdateData n = Record(8, 1.0f);
  p.mGear = 2;
  n.mGear = -1;  // reverse compares below neutral
  p.mEffectWord = 1;
  n.mEffectWord = 0;
  p.mPlayerNumber = -1;
  n.mPlayerNumber = 1;
  SendCar(1, p);
  SendCar(2, n);
  Frame(1.5f * kTick);
  CarUpdateData* out = nullptr;
  ASSERT_EQ(mpCar->GetCarRecord(8, &out), 1);
  EXPECT_EQ(out->mGear, -1);
  EXPECT_LT(out->mGear, 0);
  EXPECT_EQ(out->mEffectWord, 1);  // the light flag from the older sample
  EXPECT_EQ(out->mPlayerNumber, 1);
}

TEST_F(BridgeCarTest, GetCarStateGivesTheInterpolatedFieldsOfTheCar) {
  CarUpdateData p = Record(9, 0.0f, 3000.0f);
  CarUpdateData n = Record(9, 2.0f, 5000.0f);
  p.mScalar4 = 100.0f, n.mScalar4 = 300.0f;
  p.mScalar5 = 0.2f, n.mScalar5 = 0.8f;
  p.mScalar6 = 0.0f, n.mScalar6 = 1.0f;
  p.mStateWord = 1, n.mStateWord = 4;
  n.mGear = 3;
  SendCar(1, p);
  SendCar(2, n);
  Frame(1.5f * kTick);
  const BridgeCarState s = mpCar->GetCarState(9);
  EXPECT_EQ(s.mValid, 1);
  EXPECT_NEAR(s.mPosition[0], 1.0f, 1e-4f);
  EXPECT_NEAR(s.mEngineSpeed, 4000.0f, 1e-2f);
  EXPECT_EQ(s.mVelocity[0], 0.0f);
  EXPECT_NEAR(s.mEngineLoad, 200.0f, 1e-3f);  // lerp
  EXPECT_EQ(s.mThrottle, 0.8f);               // the newer sample's
  EXPECT_NEAR(s.mFailure, 0.5f, 1e-5f);       // lerp
  EXPECT_EQ(s.mGear, 3);
  EXPECT_EQ(s.mStateWord, 4);

  // A car past the field gives the empty state instead of a read past the outputs.
  const BridgeCarState none = mpCar->GetCarState(kCarCount);
  EXPECT_EQ(none.mValid, 0);
  EXPECT_EQ(none.mEngineSpeed, 0.0f);
  EXPECT_EQ(none.mStateWord, 0);
}

// The eight scalars: the fourth is the engine speed; mScalar5 comes from the newer sample and
// mScalar7 is never written by the bridge.
TEST_F(BridgeCarTest, ScalarsInterpolateOrCopyByTheirRule) {
  CarUpdateData p = Record(10, 0.0f, 1000.0f);
  CarUpdateData n = Record(10, 0.0f, 3000.0f);
  f32* ps = &p.mScalar0;
  f32* ns = &n.mScalar0;
  for (int k = 0; k < 8; ++k) ps[k] = 0.0f, ns[k] = 4.0f;
  p.mEngineSpeed = 1000.0f, n.mEngineSpeed = 3000.0f;
  SendCar(1, p);
  SendCar(2, n);
  mpCar->mOutputs[10].mScalar7 = -7.0f;
  Frame(1.5f * kTick);
  CarUpdateData* out = nullptr;
  ASSERT_EQ(mpCar->GetCarRecord(10, &out), 1);
  EXPECT_NEAR(out->mScalar0, 2.0f, 1e-5f);
  EXPECT_NEAR(out->mScalar1, 2.0f, 1e-5f);
  EXPECT_NEAR(out->mScalar2, 2.0f, 1e-5f);
  EXPECT_NEAR(out->mEngineSpeed, 2000.0f, 1e-2f);
  EXPECT_NEAR(out->mScalar4, 2.0f, 1e-5f);
  EXPECT_EQ(out->mScalar5, 4.0f);
  EXPECT_NEAR(out->mScalar6, 2.0f, 1e-5f);
  EXPECT_EQ(out->mScalar7, -7.0f);
}

struct WheelCase {
  const char* mName;
  s32 mPActive, mNActive;
  f32 mNx;
  s32 mExpectActive;
  f32 mExpectX;
};

TEST(BridgeCarWheel, WheelRule) {
  const WheelCase cases[] = {
      {"both inactive: nothing changes", 0, 0, 50.0f, 0, -3.0f},
      {"appears: copied from the newer", 0, 1, 50.0f, 1, 50.0f},
      {"both active: lerp", 1, 1, 50.0f, 1, 25.0f},
      {"far away: inactive", 1, 1, 30000.0f, 0, 15000.0f},
      {"disappears: copied state", 1, 0, 50.0f, 0, 25.0f},
  };
  for (const WheelCase& c : cases) {
    SCOPED_TRACE(c.mName);
    CarWheelState p{};
    CarWheelState n{};
    CarWheelState o{};
    p.mActive = c.mPActive;
    n.mActive = c.mNActive;
    n.mPosition[0] = c.mNx;
    o.mPosition[0] = -3.0f;
    n.mWord0 = 2;
    BridgeInterpolateWheel(p, n, 0.5f, o);
    EXPECT_EQ(o.mActive, c.mExpectActive);
    EXPECT_FLOAT_EQ(o.mPosition[0], c.mExpectX);
    EXPECT_EQ(o.mWord0, c.mPActive || c.mNActive ? 2 : 0);
  }
}

// Both samples present: what is interpolated, what comes from the newer sample, what the bridge
// never writes.
TEST(BridgeCarWheel, FieldsOfAPresentWheel) {
  CarWheelState p{};
  CarWheelState n{};
  CarWheelState o{};
  p.mActive = n.mActive = 1;
  p.mOrientation[3] = 1.0f;
  // A quarter turn about y in the newer sample, stored with the opposite sign: the slerp takes
  // the short way, an eighth turn.
  n.mOrientation[1] = -std::sqrt(0.5f);
  n.mOrientation[3] = -std::sqrt(0.5f);
  n.mRows[0][0] = 5.0f;
  p.mRows[0][0] = 1.0f;
  n.mVectorA[0] = 2.0f;
  n.mVectorB[2] = 4.0f;
  n.mScalar0 = 9.0f;
  n.mWord2 = 2;
  n.mTriple[1] = 1.0f;
  n.mGroundVelocity[0] = 3.0f;
  n.mScalar4 = 1.0f;
  n.mScalar5 = 200.0f;
  n.mScalar6 = 80.0f;
  for (int k = 0; k < static_cast<int>(CarWheelBlend::kCount); ++k) n.mBlend[k] = 2.0f * static_cast<f32>(k + 1);
  n.mWord3 = n.mWord6 = 11;
  n.mScalar7 = 0.9f;
  o.mWord3 = o.mWord6 = -1;
  o.mScalar7 = -1.0f;
  BridgeInterpolateWheel(p, n, 0.5f, o);
  EXPECT_EQ(o.mRows[0][0], 5.0f);
  EXPECT_NEAR(o.mVectorA[0], 1.0f, 1e-6f);
  EXPECT_NEAR(o.mVectorB[2], 2.0f, 1e-6f);
  EXPECT_EQ(o.mScalar0, 9.0f);
  EXPECT_EQ(o.mWord2, 2);
  EXPECT_EQ(o.mTriple[1], 1.0f);
  EXPECT_EQ(o.mGroundVelocity[0], 3.0f);
  EXPECT_NEAR(o.mScalar4, 0.5f, 1e-6f);
  EXPECT_NEAR(o.mScalar5, 100.0f, 1e-4f);
  EXPECT_NEAR(o.mScalar6, 40.0f, 1e-4f);
  for (int k = 0; k < static_cast<int>(CarWheelBlend::kCount); ++k)
    EXPECT_NEAR(o.mBlend[k], static_cast<f32>(k + 1), 1e-5f) << k;
  EXPECT_EQ(o.mWord3, -1);
  EXPECT_EQ(o.mWord6, -1);
  EXPECT_EQ(o.mScalar7, -1.0f);
  const f32 eighth = std::sin(0.25f * 3.14159265f * 0.5f);
  EXPECT_NEAR(o.mOrientation[1], eighth, 1e-3f);
  EXPECT_NEAR(o.mOrientation[3], std::cos(0.25f * 3.14159265f * 0.5f), 1e-3f);
  // A wheel appearing takes the newer record except the three unwritten fields.
  CarWheelState q{};
  CarWheelState out{};
  out.mScalar7 = -1.0f;
  BridgeInterpolateWheel(q, n, 0.5f, out);
  EXPECT_EQ(out.mScalar5, 200.0f);
  EXPECT_EQ(out.mOrientation[3], n.mOrientation[3]);
  EXPECT_EQ(out.mScalar7, -1.0f);
  EXPECT_EQ(out.mWord3, 0);
}

TEST_F(BridgeCarTest, CollisionIsReportedOnceAndNonCarsAreIgnored) {
  PhysicsCollisionRecord r;
  std::memset(&r, 0, sizeof(r));
  r.mKind[0] = 0;
  r.mKind[1] = 7;  // the other party is not a car
  r.mIndex[0] = 2;
  r.mIndex[1] = 3;
  r.mMagnitude = 9.0f;
  r.mPartyVectorA[0][0] = 4.0f;
  AtGameTick(1, kTick);
  Send(PHYSICS_COLLISION, &r);
  CarCollisionSample* e = nullptr;
  EXPECT_EQ(mpCar->GetCollision(3, &e), 0);  // side 1 was not a car
  ASSERT_EQ(mpCar->GetCollision(2, &e), 1);
  EXPECT_FLOAT_EQ(e->mMagnitude, 9.0f);
  EXPECT_FLOAT_EQ(e->mVector1[0], 4.0f);
  EXPECT_EQ(e->mOtherKind, 7);
  EXPECT_EQ(mpCar->GetCollision(2, &e), 0);  // consumed
  EXPECT_EQ(mpCar->GetCollision(22, &e), 0);
  r.mKind[1] = 0;
  r.mIndex[1] = 22;  // a car index out of range
  Send(PHYSICS_COLLISION, &r);
  for (s32 c = 0; c < kCarCount; ++c)
    if (c != 2) EXPECT_EQ(mpCar->GetCollision(c, &e), 0) << c;
}

}  // namespace

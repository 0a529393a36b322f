// The bridge's treatment of the whole CAR_UPDATED record: the snap word, the valid word, the
// body-part slots, the detached groups, the third auxiliary pose, the links, the further wheel
// sets and the words copied from one sample or the other.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

// Sends hand-made car records at chosen game ticks, renders a frame at a chosen time and checks
// the record the bridge gives out. The bridge keeps two samples for each car with their stamps,
// and a frame between the stamps blends them: halfway between ticks 1 and 2 the factor is 0.5, so
// expected values are midpoints. Words that cannot be blended come from the older or the newer
// sample or stay as they were. SetUp clears the samples, and a test then calls SendCar, Frame and
// Output in that order.
class BridgeCarRecordTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    mpCar = gpBridgeMain->mpCar;
    std::memset(mpCar->mSamples, 0, sizeof(mpCar->mSamples));
    std::memset(mpCar->mIndex, 0, sizeof(mpCar->mIndex));
  }
  static CarUpdateData Record(s32 car, f32 x) {
    CarUpdateData r;
    std::memset(&r, 0, sizeof(r));
    // The two indices start out equal; a test that needs to tell them apart changes the model
    // index.
    r.mCarIndex = r.mModelIndex = car;
    r.mPosition[0] = x;
    r.mPosition[3] = 1.0f;
    r.mOrientation[3] = 1.0f;
    r.mAuxOrientationC[3] = 1.0f;
    // A zeroed quaternion is no rotation and cannot be normalised, so each orientation gets w = 1,
    // the identity.
    for (CarElementState& e : r.mElements) e.mOrientation[3] = 1.0f;
    for (CarLinkState& l : r.mLinks) l.mOrientationA[3] = l.mOrientationB[3] = 1.0f;
    r.mGroupOrientationA[3] = r.mGroupOrientationB[3] = 1.0f;
    return r;
  }
  void SendCar(s32 tick, CarUpdateData r) {
    // The game clock must be moved before sending, because the sample is stamped from it and not
    // from anything in the record.
    AtGameTick(tick, static_cast<f32>(tick) * kTick);
    Send(CAR_UPDATED, &r);
  }
  CarUpdateData* Output(s32 car) {
    CarUpdateData* out = nullptr;
    // The return value is ignored on purpose: several checks look at a record that is marked as
    // not valid.
    mpCar->GetCarRecord(car, &out);
    return out;
  }
  BRIDGE_Car* mpCar = nullptr;
};

TEST_F(BridgeCarRecordTest, StoredSamplesAndOutputsCarryTheValidWord) {
  CarUpdateData r = Record(2, 1.0f);
  r.mValid = 0;  // senders leave it for the bridge
  SendCar(1, r);
  EXPECT_EQ(mpCar->mSamples[2][mpCar->mIndex[2]].mRecord.mValid, 1);
  SendCar(2, Record(2, 2.0f));
  Frame(1.5f * kTick);
  EXPECT_EQ(Output(2)->mValid, 1);
  // The newest stamp is tick 2. A car is not carried on beyond it, so the output loses its valid
  // word.
  Frame(5.0f * kTick);  // past the newest stamp
  EXPECT_EQ(Output(2)->mValid, 0);
  gpBridgeMain->mpCar->Reset();
  EXPECT_EQ(Output(2)->mValid, 0);
  EXPECT_EQ(mpCar->mSamples[2][0].mRecord.mValid, 0);
}

TEST_F(BridgeCarRecordTest, SnapReplacesBothSamplesThenInterpolationResumes) {
  SendCar(1, Record(4, 0.0f));
  SendCar(2, Record(4, 10.0f));
  CarUpdateData jump = Record(4, 500.0f);
  // Asks the bridge to treat this record as a jump and not as movement from x = 10.
  jump.mSnap = 1;
  SendCar(3, jump);
  // Both entries hold the jump with the same stamp: no blend with the old position.
  EXPECT_EQ(mpCar->mSamples[4][0].mStamp, mpCar->mSamples[4][1].mStamp);
  Frame(3.0f * kTick);
  EXPECT_EQ(Output(4)->mValid, 1);
  EXPECT_NEAR(Output(4)->mPosition[0], 500.0f, 1e-3f);
  // Only the newest entry carries the body offset; the other holds the record as received.
  const s32 newest = mpCar->mIndex[4];
  EXPECT_NEAR(mpCar->mSamples[4][newest].mRecord.mPosition[2], -0.1f, 1e-6f);
  EXPECT_EQ(mpCar->mSamples[4][newest ^ 1].mRecord.mPosition[2], 0.0f);
  // The next normal record interpolates from the jump.
  SendCar(4, Record(4, 510.0f));
  Frame(3.5f * kTick);
  // Halfway from 500 at tick 3 to 510 at tick 4 is 505. A leftover sample from before the jump
  // would pull the result far away.
  EXPECT_NEAR(Output(4)->mPosition[0], 505.0f, 1e-2f);
}

TEST_F(BridgeCarRecordTest, DetachedPartsMoveAndOthersKeepTheirLastPose) {
  CarUpdateData p = Record(1, 0.0f);
  CarUpdateData n = Record(1, 0.0f);
  p.mElements[3].mState = n.mElements[3].mState = kCarElementDetached;
  // Set in the older sample alone, so the 3 found in the output shows which sample the kind comes
  // from.
  p.mElements[3].mKind = 3;
  p.mElements[3].mPosition[1] = 1.0f;
  n.mElements[3].mPosition[1] = 3.0f;
  p.mElements[5].mState = kCarElementRemoved;
  n.mElements[5].mPosition[1] = 99.0f;  // not read: the part is not detached in the older sample
  SendCar(1, p);
  SendCar(2, n);
  Frame(1.5f * kTick);
  const CarUpdateData& o = *Output(1);
  EXPECT_EQ(o.mElements[3].mState, kCarElementDetached);
  EXPECT_EQ(o.mElements[3].mKind, 3);
  // Halfway between 1 and 3 is 2.
  EXPECT_NEAR(o.mElements[3].mPosition[1], 2.0f, 1e-4f);
  EXPECT_NEAR(o.mElements[3].mOrientation[3], 1.0f, 1e-5f);
  // The state also follows the older sample; in the newer one it is 0.
  EXPECT_EQ(o.mElements[5].mState, kCarElementRemoved);
  EXPECT_EQ(o.mElements[5].mPosition[1], 0.0f);
}

TEST_F(BridgeCarRecordTest, GroupPosesOnlyWhileBothSamplesHaveThem) {
  struct Case {
    s32 mOlderValid, mNewerValid;
    s32 mOutValid;
    f32 mX;  // expected x of group A (the earlier output value, 0, when not valid)
  };
  const Case cases[] = {{1, 1, 1, 5.0f}, {1, 0, 0, 0.0f}, {0, 1, 0, 0.0f}};
  for (const Case& c : cases) {
    // When a group is not valid its pose is not written, so a value left by the previous case
    // would remain. Clearing the outputs makes 0 the expected value.
    std::memset(mpCar->mOutputs, 0, sizeof mpCar->mOutputs);
    CarUpdateData p = Record(6, 0.0f);
    CarUpdateData n = Record(6, 0.0f);
    p.mGroupsValid = c.mOlderValid;
    n.mGroupsValid = c.mNewerValid;
    // Set in the older sample alone; it reaches the output when both samples have valid groups.
    p.mGroupFlagA = 1;
    n.mGroupPositionA[0] = 10.0f;
    SendCar(1, p);
    SendCar(2, n);
    Frame(1.5f * kTick);
    const CarUpdateData& o = *Output(6);
    EXPECT_EQ(o.mGroupsValid, c.mOutValid) << c.mOlderValid << c.mNewerValid;
    EXPECT_NEAR(o.mGroupPositionA[0], c.mX, 1e-4f);
    EXPECT_EQ(o.mGroupFlagA, c.mOutValid);
  }
}

TEST_F(BridgeCarRecordTest, AuxPoseLinksAndFurtherWheelSetsInterpolate) {
  CarUpdateData p = Record(0, 0.0f);
  CarUpdateData n = Record(0, 0.0f);
  n.mAuxPositionC[2] = 4.0f;
  n.mLinks[1].mPointB[0] = 2.0f;
  n.mLinks[1].mValueA = 8.0f;
  for (CarUpdateData* r : {&p, &n}) {
    r->mWheelsB[2].mActive = 1;
    r->mWheelsC[0].mActive = 1;
  }
  n.mWheelsB[2].mPosition[0] = 6.0f;
  // Set in the newer sample alone, so the 3 in the output comes from there and is not blended to a
  // midpoint.
  n.mWheelsC[0].mWord0 = 3;
  SendCar(1, p);
  SendCar(2, n);
  Frame(1.5f * kTick);
  const CarUpdateData& o = *Output(0);
  // Each blended value starts at 0 in the older sample, so half of the newer one is expected: 4
  // gives 2, 2 gives 1, 8 gives 4 and 6 gives 3.
  EXPECT_NEAR(o.mAuxPositionC[2], 2.0f, 1e-4f);
  EXPECT_NEAR(o.mAuxOrientationC[3], 1.0f, 1e-5f);
  EXPECT_NEAR(o.mLinks[1].mPointB[0], 1.0f, 1e-4f);
  EXPECT_NEAR(o.mLinks[1].mValueA, 4.0f, 1e-4f);
  EXPECT_NEAR(o.mWheelsB[2].mPosition[0], 3.0f, 1e-4f);
  EXPECT_EQ(o.mWheelsC[0].mWord0, 3);
  EXPECT_EQ(o.mWheelsC[0].mActive, 1);
  EXPECT_EQ(o.mWheelsB[0].mActive, 0);
}

TEST_F(BridgeCarRecordTest, WordsFollowTheirSamples) {
  struct Case {
    s32 mOlderShadow, mNewerShadow, mOutShadow;
  };
  // A -1 in either sample wins; otherwise a 1 in either gives 1, and two zeros give 0.
  const Case cases[] = {{0, 1, 1}, {1, 0, 1}, {-1, 1, -1}, {0, -1, -1}, {0, 0, 0}};
  for (const Case& c : cases) {
    CarUpdateData p = Record(9, 0.0f);
    CarUpdateData n = Record(9, 0.0f);
    p.mShadowState = c.mOlderShadow;
    n.mShadowState = c.mNewerShadow;
    p.mStateWord = 1;
    n.mStateWord = 7;
    n.mModelIndex = 12;
    p.mAuxWord = n.mAuxWord = 1;
    SendCar(1, p);
    SendCar(2, n);
    // Both samples hold 1 in this word and 0 in the snap word, so a 5 that survives the frame
    // proves that neither is copied to the output.
    mpCar->mOutputs[9].mAuxWord = 5;
    mpCar->mOutputs[9].mSnap = 5;
    Frame(1.5f * kTick);
    const CarUpdateData& o = *Output(9);
    EXPECT_EQ(o.mShadowState, c.mOutShadow) << c.mOlderShadow << " " << c.mNewerShadow;
    EXPECT_EQ(o.mStateWord, 7);
    EXPECT_EQ(o.mModelIndex, 12);
    EXPECT_EQ(o.mCarIndex, 9);
    EXPECT_EQ(o.mAuxWord, 5);  // not written
    EXPECT_EQ(o.mSnap, 5);
    EXPECT_EQ(mpCar->GetCarState(9).mStateWord, 7);
  }
}

TEST_F(BridgeCarRecordTest, GearIsSigned) {
  CarUpdateData r = Record(3, 0.0f);
  r.mGear = -1;
  SendCar(1, r);
  SendCar(2, r);
  Frame(1.5f * kTick);
  // An unsigned conversion on the way would turn -1 into a large positive gear.
  EXPECT_LT(Output(3)->mGear, 0);
}

}  // namespace

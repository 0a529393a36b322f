// The world components: race time, weather, marker boards, helicopters, props, particles, actors.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

// Each test stamps records with a hand-set game tick, sends them through the message chain, runs a
// render frame and reads the component's output. Where two samples are blended, the fraction is
// (render time - older stamp) / (newer stamp - older stamp). The components differ mainly at the
// edges: race time runs on past its samples, while weather, marker boards and helicopters turn
// invalid. The particle tables are filled by the messages alone, so their tests run no frame. The
// animation tests replace the blend routines with recorders and check the request instead of a
// pose.
TEST_F(BridgeTest, RaceTimeInterpolatesAndEqualStampsShowTheOlderTime) {
  BRIDGE_RaceTime* rt = gpBridgeMain->mpRaceTime;
  BridgeRaceTimeRecord* out = nullptr;
  // A frame before any message must leave the component empty: the getter returns 0 and does not
  // touch the caller's pointer.
  Frame(0.5f);
  EXPECT_EQ(rt->GetRaceTime(&out), 0);
  EXPECT_EQ(out, nullptr);
  BridgeRaceTimeRecord a{10.0f, 24.0f, kTick};
  BridgeRaceTimeRecord b{11.0f, 24.0f, 0.5f};
  AtGameTick(1, 1.0f);
  Send(RACE_TIME_UPDATED, &a);
  Frame(1.0f);
  ASSERT_EQ(rt->GetRaceTime(&out), 1);
  EXPECT_FLOAT_EQ(out->mTime, 10.0f);  // a single sample: its values
  AtGameTick(2, 2.0f);
  Send(RACE_TIME_UPDATED, &b);
  // Half-way between stamps 1.0 and 2.0: 10 + 0.5 x (11 - 10) = 10.5.
  Frame(1.5f);
  ASSERT_EQ(rt->GetRaceTime(&out), 1);
  EXPECT_FLOAT_EQ(out->mTime, 10.5f);
  EXPECT_FLOAT_EQ(out->mStep, 0.5f);  // the newest step
  // The factor is now 1.5, giving 10 + 1.5 = 11.5. The pointer is not fetched again, so this also
  // requires Update to rewrite the same record in place.
  Frame(2.5f);
  EXPECT_FLOAT_EQ(out->mTime, 11.5f);  // not clamped
  BridgeRaceTimeRecord c{20.0f, 24.0f, 0.5f};
  AtGameTick(2, 2.0f);
  Send(RACE_TIME_UPDATED, &c);  // same tick, same stamp: a = 0
  // Samples b and c both carry stamp 2.0, so there is no interval to divide by; the factor falls
  // to 0 and b's 11.0 shows, not c's 20.0.
  Frame(2.5f);
  EXPECT_FLOAT_EQ(out->mTime, 11.0f);
}

// Unlike race time, weather is never extrapolated: past the newest stamp the getter reports 0.
TEST_F(BridgeTest, WeatherLerpsItsSevenFloatsAndIsInvalidOutsideTheSamples) {
  BRIDGE_Weather* w = gpBridgeMain->mpWeather;
  WeatherRecord a{};
  WeatherRecord b{};
  a.mRain = 0.0f;
  b.mRain = 1.0f;
  a.mWetness = 0.2f;
  b.mWetness = 0.4f;
  a.mCloudGrade = 1;
  b.mCloudGrade = 2;
  AtGameTick(1, 1.0f);
  Send(DYNAMIC_WEATHER_UPDATED, &a);
  WeatherRecord* out = nullptr;
  Frame(1.0f);
  EXPECT_EQ(w->GetWeather(&out), 1);  // one sample: copied
  AtGameTick(2, 2.0f);
  Send(DYNAMIC_WEATHER_UPDATED, &b);
  // Factor 0.5: rain is 0.5 and wetness 0.2 + 0.5 x 0.2 = 0.3. The cloud grade is a whole number
  // and is not blended.
  Frame(1.5f);
  ASSERT_EQ(w->GetWeather(&out), 1);
  EXPECT_FLOAT_EQ(out->mRain, 0.5f);
  EXPECT_NEAR(out->mWetness, 0.3f, 1e-6f);
  EXPECT_EQ(out->mCloudGrade, 1);  // the older sample's word
  Frame(2.5f);
  EXPECT_EQ(w->GetWeather(&out), 0);
  AtGameTick(2, 2.0f);
  Send(DYNAMIC_WEATHER_UPDATED, &b);  // equal stamps count as outside
  // The render time equals both stamps, yet the result is invalid, where race time would fall back
  // to the older sample.
  Frame(2.0f);
  EXPECT_EQ(w->GetWeather(&out), 0);
}

TEST_F(BridgeTest, MarkerBoardInterpolatesAndJumpsWhenItsIdChanges) {
  BRIDGE_Marker* m = gpBridgeMain->mpMarker;
  BridgeMarkerRecord a{};
  // The id also selects the ring the record is stored in, so both samples land in ring 5.
  a.mId = 5;
  a.mOrientation[3] = 1.0f;
  BridgeMarkerRecord b = a;
  b.mPosition[1] = 2.0f;
  AtGameTick(1, 1.0f);
  Send(MARKER_BOARD_UPDATE, &a);
  AtGameTick(2, 2.0f);
  Send(MARKER_BOARD_UPDATE, &b);
  Frame(1.5f);
  BridgeMarkerRecord* out = nullptr;
  ASSERT_EQ(m->GetMarker(5, &out), 1);
  EXPECT_FLOAT_EQ(out->mPosition[1], 1.0f);
  EXPECT_EQ(m->GetMarker(6, &out), 0);
  // Board 6 has merely received nothing, while 64 is the first id out of range; both give 0.
  EXPECT_EQ(m->GetMarker(64, &out), 0);
  // The ring of board 5 receiving another id's record (a stored id differing between samples).
  m->mSamples[5][m->mIndex[5]].mRecord.mId = 7;
  // With differing ids a blend would join two unrelated boards, so the newest sample is taken
  // whole: height 2.0 instead of the 1.0 this same render time gave before.
  Frame(1.5f);
  EXPECT_EQ(m->mOutputs[5].mId, 7);
  EXPECT_FLOAT_EQ(m->mOutputs[5].mPosition[1], 2.0f);
  BridgeMarkerRecord bad = a;
  bad.mId = 64;
  Send(MARKER_BOARD_UPDATE, &bad);  // ignored
  Frame(2.5f);
  EXPECT_EQ(m->GetMarker(5, &out), 0);  // outside the samples: invalid
}

TEST_F(BridgeTest, ChopperIsValidOnlyBetweenTwoSamples) {
  BRIDGE_Chopper* c = gpBridgeMain->mpChopper;
  BridgeChopperRecord a{};
  a.mIndex = 4;
  a.mOrientation[3] = 1.0f;
  BridgeChopperRecord b = a;
  b.mPosition[0] = 8.0f;
  BRIDGE_Chopper::Output* out = nullptr;
  AtGameTick(1, 1.0f);
  Send(CHOPPER_UPDATED, &a);
  // One sample is not enough here, although the render time matches its stamp exactly; weather
  // accepts the same situation.
  Frame(1.0f);
  EXPECT_EQ(c->GetChopper(4, &out), 0);  // an empty older stamp counts as outside
  AtGameTick(2, 2.0f);
  Send(CHOPPER_UPDATED, &b);
  BridgeChopperRecord bad = a;
  bad.mIndex = 6;
  Send(CHOPPER_UPDATED, &bad);
  // Factor 0.25 of the way from 0 to 8 gives 2.0.
  Frame(1.25f);
  ASSERT_EQ(c->GetChopper(4, &out), 1);
  EXPECT_FLOAT_EQ(out->mPosition[0], 2.0f);
  EXPECT_EQ(c->GetChopper(6, &out), 0);
}

TEST_F(BridgeTest, PropFollowsItsNewestActiveSample) {
  BRIDGE_Prop* p = gpBridgeMain->mpProp;
  BridgePropRecord r{};
  r.mIndex = 1;
  r.mActive = 1;
  r.mWord = 42;
  // No game tick is set, so the sample keeps the fixture's stamp of 0.0; the prop is still valid
  // at render time 1.0 because its output is not limited to an interval.
  Send(ANIMPROP_UPDATE, &r);
  r.mIndex = 2;  // ignored
  Send(ANIMPROP_UPDATE, &r);
  Frame(1.0f);
  EXPECT_EQ(p->mOutputs[1].mValid, 1);
  EXPECT_EQ(p->mOutputs[1].mWord, 42);
  EXPECT_EQ(p->mOutputs[0].mValid, 0);
}

TEST_F(BridgeTest, ParticleTablesFillDropAndWrap) {
  BRIDGE_ParticleX* px = gpBridgeMain->mpParticleX;
  // 80 bytes is the largest record size of the 18 types, so one buffer serves whichever type is
  // sent.
  u8 rec[80] = {};
  // The type goes into the first two bytes and the tag into the third, so a slot's byte 2 tells
  // which record landed there.
  auto send = [&](u16 type, u8 tag) {
    std::memcpy(rec, &type, 2);
    rec[2] = tag;
    Send(PARTICLE_X, rec);
  };
  BridgeParticleTable* tables = nullptr;
  px->GetTables(&tables);
  ASSERT_NE(tables[11].mpData, nullptr);
  // Type 11: 192 slots, then the next is dropped until the slots are cleared.
  for (int i = 0; i < 192; ++i) send(11, static_cast<u8>(i));
  EXPECT_EQ(tables[11].mCount, 192);
  send(11, 0xEE);
  EXPECT_EQ(tables[11].mCount, 192);
  // Slot 67 is bit 3 of mask word 1, as 67 = 64 + 3. The test leaves the count at 192, so the next
  // record is accepted on the strength of the mask.
  tables[11].mpMask[1] &= ~(1ull << 3);  // the renderer frees slot 67
  send(11, 0xAB);
  EXPECT_EQ(tables[11].mpData[67 * 60 + 2], 0xAB);  // the lowest clear bit took it
  px->ClearSlots();
  EXPECT_EQ(tables[11].mCount, 0);
  send(11, 0x11);
  EXPECT_EQ(tables[11].mpData[2], 0x11);
  // Type 2: 448 slots written by the cursor, which wraps and overwrites the oldest.
  for (int i = 0; i < 449; ++i) send(2, static_cast<u8>(i & 0xFF));
  // 449 records in 448 slots: the last one, i = 448, goes back into slot 0 and leaves the cursor
  // at 1.
  EXPECT_EQ(tables[2].mCursor, 1);
  EXPECT_EQ(tables[2].mpData[2], static_cast<u8>(448 & 0xFF));
  // Types run from 0 to 17, so 18 is the first one past the end.
  send(18, 0);  // no such type: ignored
  EXPECT_EQ(tables[2].mCursor, 1);
}

TEST_F(BridgeTest, ParticleTablesHaveTheDocumentedShapes) {
  BridgeParticleTable* tables = nullptr;
  gpBridgeMain->mpParticleX->GetTables(&tables);
  const s32 sizes[18] = {48, 60, 48, 60, 60, 60, 80, 48, 60, 16, 80, 60, 60, 16, 16, 60, 60, 60};
  const s32 caps[18] = {128, 64, 448, 320, 64, 64, 128, 128, 256, 128, 192, 192, 192, 192, 128, 128, 128, 128};
  for (int t = 0; t < 18; ++t) {
    EXPECT_EQ(tables[t].mRecordSize, sizes[t]) << t;
    EXPECT_EQ(tables[t].mCapacity, caps[t]) << t;
    // One mask bit per slot: 448 slots need 7 words. Every capacity is a multiple of 64, so no
    // word is partly used.
    EXPECT_EQ(tables[t].mMaskWords, caps[t] / 64) << t;
  }
}

// A blend routine that records its request.
BridgeAnimBlendRequest gLastBlend;
// Keeps only the latest request and writes no pose, so the tests may check the request and the
// buffer's pass word but not bone data.
void RecordBlend(const BridgeAnimBlendRequest& r, void*) { gLastBlend = r; }

TEST_F(BridgeTest, AnimBlendsFromTheOlderEntryOfTheSameAnimation) {
  BRIDGE_Anim* anim = gpBridgeMain->mpAnim;
  gpAnimBlendSkeletonPose = RecordBlend;
  static const s32 kAnimA = 100;
  static const s32 kAnimB = 200;
  BridgeAnimationRequest r{};
  r.mpAnimation = &kAnimA;
  r.mActor = 7;
  r.mActive = 1;
  r.mBlendContinue = 1;
  r.mTime = 1.0f;
  r.mPassWord = 9;
  AtGameTick(1, 1.0f);
  Send(ANIMATION_UPDATE, &r);
  r.mTime = 2.0f;
  AtGameTick(2, 2.0f);
  Send(ANIMATION_UPDATE, &r);
  // Both entries hold the same animation, so times 1.0 and 2.0 are blended at (1.25 - 1.0) / 1.0 =
  // 0.25.
  Frame(1.25f);
  BridgePoseBuffer* pose = nullptr;
  ASSERT_EQ(anim->GetSkeleton(7, &pose), 1);
  EXPECT_FLOAT_EQ(gLastBlend.mTimeA, 1.0f);
  EXPECT_FLOAT_EQ(gLastBlend.mTimeB, 2.0f);
  EXPECT_FLOAT_EQ(gLastBlend.mBlend, 0.25f);
  EXPECT_EQ(pose->mPassWord, 9);
  // A different animation blends from the newest alone.
  r.mpAnimation = &kAnimB;
  r.mTime = 3.0f;
  AtGameTick(3, 3.0f);
  Send(ANIMATION_UPDATE, &r);
  // 2.5 lies midway between stamps 2.0 and 3.0, but the entries hold different animations, so the
  // request starts from the newest time, 3.0.
  Frame(2.5f);
  ASSERT_EQ(anim->GetSkeleton(7, &pose), 1);
  EXPECT_FLOAT_EQ(gLastBlend.mTimeA, 3.0f);
  EXPECT_EQ(anim->GetSkeleton(8, &pose), 0);  // never active
  EXPECT_NE(pose, nullptr);                   // the buffer is handed out anyway
  r.mActor = 256;
  Send(ANIMATION_UPDATE, &r);  // ignored
  // The hook is a global that outlives the fixture, so it is cleared for the tests that follow.
  gpAnimBlendSkeletonPose = nullptr;
}

}  // namespace

namespace {
using namespace bridgetest;

BridgeAnimBlendRequest gLastRoot;
void RecordRoot(const BridgeAnimBlendRequest& r, void*) { gLastRoot = r; }

TEST_F(BridgeTest, AnimRootBlendsUnclampedFromTheOlderEntryOrEvaluatesTheNewestAlone) {
  BRIDGE_Anim* anim = gpBridgeMain->mpAnim;
  gpAnimBlendRootPose = RecordRoot;
  static const s32 kAnim = 5;
  BridgeAnimationRequest r{};
  r.mpAnimation = &kAnim;
  r.mActor = 3;
  r.mActive = 1;
  r.mBlendContinue = 1;
  f32 root[4][4];
  AtGameTick(1, 1.0f);
  Send(ANIMATION_UPDATE, &r);
  Frame(1.0f);
  ASSERT_EQ(anim->GetRoot(3, root), 1);
  EXPECT_FLOAT_EQ(gLastRoot.mBlend, 0.0f);  // older entry inactive: the newest alone
  AtGameTick(2, 2.0f);
  Send(ANIMATION_UPDATE, &r);
  // (4.0 - 1.0) / (2.0 - 1.0) = 3, passed on as it is.
  Frame(4.0f);  // factor 3: not clamped for the root
  ASSERT_EQ(anim->GetRoot(3, root), 1);
  EXPECT_FLOAT_EQ(gLastRoot.mBlend, 3.0f);
  // Actor 4 was never sent and 256 is the first index out of range; both are refused.
  EXPECT_EQ(anim->GetRoot(4, root), 0);
  EXPECT_EQ(anim->GetRoot(256, root), 0);
  gpAnimBlendRootPose = nullptr;
}

}  // namespace

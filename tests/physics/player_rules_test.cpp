// The player-car rules after the sub-steps: stranded cars put back, debris launched and aged,
// wheels coming off, damage announced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/car_messages.h"
#include "core/messages.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "tests/support/message_capture.h"

namespace {

using testsupport::Capture;

struct EventRecord {
  s32 mCode, mCar;
};

struct RecoverCall {
  s32 mCar, mSecond, mRequest;
  f32 mTime;
};
std::vector<RecoverCall> gRecoverCalls;
bool gRecoverAnswer = true;
f32 gNow = 0.0f;
bool RecordRecover(s32 car, s32 second, s32 request) {
  gRecoverCalls.push_back({car, second, request, gNow});
  return gRecoverAnswer;
}

void Words(int id, std::initializer_list<s32> words) {
  s32 record[64] = {};
  int i = 0;
  for (s32 w : words) record[i++] = w;
  gpMessageChains->ExecuteChain(id, record);
}

class PlayerRulesTest : public ::testing::Test {
 protected:
  explicit PlayerRulesTest(u8 surface = 0) : mGround(0.0f, surface) {}
  void SetUp() override {
    gRecoverCalls.clear();
    gRecoverAnswer = true;
    mGame = std::make_unique<PhysicsGame>();
    mGame->SetWorld(&mWorld);
    mGame->SetGround(&mGround);
    mGame->mQueries.mAIAutoRecoverCar = RecordRecover;
    mGame->Init();
    mGame->Update();  // the first frame parses
    Words(GAME_STATE_CAR_TYPE, {0, 1});
    Words(GAME_STATE_CAR_ACTIVE, {0, 1});
    Place(Identity4());
    Tick(1);
  }
  void TearDown() override { mGame->Clean(); }
  // Car 0's placement: the ground point under its reference point.
  void Place(const Mat4& m) {
    f32 record[20] = {};
    for (int r = 0; r < 4; ++r) std::memcpy(&record[4 + 4 * r], &m.r[r], 16);
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, record);
  }
  void Tick(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      mGame->Update();
      gNow += 1.0f / 24.0f;
    }
  }
  PhysicsCar& Car() { return mGame->mPlayers[0].mCar; }
  FlatGroundQuery mGround;
  PhysicsWorld mWorld;
  std::unique_ptr<PhysicsGame> mGame;
};

class BeachedTest : public PlayerRulesTest {
 protected:
  BeachedTest() : PlayerRulesTest(2) {}
};

TEST_F(BeachedTest, StillOffTheTrackIsPutBackAfterJustOverFiveSeconds) {
  const f32 start = gNow;
  Tick(24 * 6);
  ASSERT_FALSE(gRecoverCalls.empty());
  const RecoverCall& first = gRecoverCalls.front();
  EXPECT_EQ(first.mCar, 0);
  EXPECT_EQ(first.mSecond, 0);
  EXPECT_EQ(first.mRequest, 0);
  EXPECT_GT(first.mTime - start, 5.0f);
  EXPECT_LT(first.mTime - start, 5.25f);
  // Put back: the timer starts again, so no second call within the next five seconds.
  for (const RecoverCall& c : gRecoverCalls) EXPECT_EQ(c.mTime, first.mTime);
}

TEST_F(BeachedTest, RefusedRecoveryIsTriedAgainEveryTick) {
  gRecoverAnswer = false;
  Tick(24 * 6);
  ASSERT_GE(gRecoverCalls.size(), 10u);
  for (size_t i = 1; i < gRecoverCalls.size(); ++i)
    EXPECT_NEAR(gRecoverCalls[i].mTime - gRecoverCalls[i - 1].mTime, 1.0f / 24.0f, 1e-4f);
}

// Ground that ends at x = 50: beyond it nothing is under the car.
class GroundWithAnEdge : public GroundQuery {
 public:
  bool QueryGround(const Vec4& point, GroundHit* out, int skipClass, int32_t* hint) const override {
    return point.x < 50.0f && mFlat.QueryGround(point, out, skipClass, hint);
  }
  FlatGroundQuery mFlat{0.0f, 0};
};

TEST_F(PlayerRulesTest, ACarWithNoGroundUnderItIsPutBackAfterASecond) {
  GroundWithAnEdge edge;
  mGame->SetGround(&edge);
  Mat4 m = Identity4();
  m.r[3] = V4(60.0f, 0.5f, 0.0f, 1.0f);
  Place(m);
  Tick(1);
  const f32 start = gNow;
  Tick(36);
  ASSERT_FALSE(gRecoverCalls.empty()) << "a falling car was never put back";
  const RecoverCall& first = gRecoverCalls.front();
  EXPECT_EQ(first.mSecond, 0);
  EXPECT_GT(first.mTime - start, 0.85f);  // counted from the placing tick
  EXPECT_LT(first.mTime - start, 1.1f);
  // Refused, it is tried again every tick and asked for as a request after two seconds.
  gRecoverCalls.clear();
  gRecoverAnswer = false;
  Tick(24 * 3);
  bool requested = false;
  for (const RecoverCall& c : gRecoverCalls) requested = requested || c.mSecond == 1;
  EXPECT_TRUE(requested);
  mGame->SetGround(&mGround);
}

TEST_F(PlayerRulesTest, OnTheTrackNobodyIsPutBack) {
  Tick(24 * 12);
  EXPECT_TRUE(gRecoverCalls.empty());
}

TEST_F(PlayerRulesTest, CarOnItsRoofIsPutBackAfterJustOverThreeSeconds) {
  Mat4 roof = cQuat::FromAxisAngle(V4(0, 0, 1), 3.14159265f).ToMatrix();
  roof.r[3] = V4(0, 1.0f, 0, 1);
  Capture<EventRecord> events(EVENT_OCCURED);
  Place(roof);
  const f32 start = gNow;  // overturned from the first tick on
  Tick(2);
  ASSERT_LT(Car().mChassis.mMatrix.r[1].y, 0.0f);
  Tick(24 * 4);
  ASSERT_FALSE(gRecoverCalls.empty());
  // 72 ticks of 1/24 s (the timer's float sum then lies just above 3).
  EXPECT_GT(gRecoverCalls.front().mTime - start, 3.0f - 1e-3f);
  EXPECT_LT(gRecoverCalls.front().mTime - start, 3.25f);
  EXPECT_EQ(gRecoverCalls.front().mSecond, 0);
  bool upsideDown = false;
  for (const auto& e : events.mRecords) upsideDown = upsideDown || (e.mCode == kEventUpsideDown && e.mCar == 0);
  EXPECT_TRUE(upsideDown);
  EXPECT_TRUE(Car().mInWorld);  // it lies on its roof, held by the ground, not dropped
}

TEST_F(PlayerRulesTest, BrokenPartsFlyOffAsDebrisThatAgesOut) {
  Capture<EventRecord> events(EVENT_OCCURED);
  Capture<CarDamageUpdateRecord> damage(CAR_DAMAGE_UPDATED);
  SetBroken(Car().mChassis.mParts[12], 1);
  Car().mDamageChanged = 1;
  Tick(1);
  DebrisPiece& wing = mGame->mDebris[0][5];
  ASSERT_TRUE(wing.mBody.mInWorld);
  EXPECT_EQ(Car().mPartAttached[5], 0u);
  EXPECT_EQ(Car().mChassis.mBoxTree.mpBoxes[13].mEnabled, 0u);
  EXPECT_LE(wing.mBody.mVelocity.y, kDebrisMaxLaunchSpeed);
  bool lost = false;
  for (const auto& e : events.mRecords) lost = lost || (e.mCode == kEventPartsLost && e.mCar == 0);
  EXPECT_TRUE(lost);
  ASSERT_FALSE(damage.mRecords.empty());
  EXPECT_EQ(damage.mRecords.back().mValues[kDamageFirstPart + 2], 1.0f);  // the rear wing (part 12)
  // The piece lands and lies on the ground; it rests after 24 s and goes once its age passes 30 s.
  Tick(24 * 10);
  ASSERT_TRUE(wing.mBody.mInWorld);
  // Resting on one of its faces (half sizes 1.0, 0.5, 0.3), no longer moving.
  EXPECT_GT(wing.mBody.Position().y, 0.25f);
  EXPECT_LT(wing.mBody.Position().y, 1.05f);
  EXPECT_LT(Length(wing.mBody.mVelocity), 0.5f);
  while (wing.mAge <= 29.95f) Tick(1);
  EXPECT_EQ(wing.mBody.mResting, 1u);
  EXPECT_TRUE(wing.mBody.mInWorld);
  EXPECT_EQ(wing.mGone, 0u);
  Tick(2);
  EXPECT_FALSE(wing.mBody.mInWorld);
  EXPECT_EQ(wing.mGone, 1u);
}

TEST_F(PlayerRulesTest, PieceSixIsNeverLaunched) {
  for (CarPart& part : Car().mChassis.mParts) SetBroken(part, 1);
  Tick(1);
  for (int j = 0; j < 6; ++j) EXPECT_TRUE(mGame->mDebris[0][j].mBody.mInWorld) << j;
  EXPECT_FALSE(mGame->mDebris[0][6].mBody.mInWorld);
  EXPECT_EQ(Car().mPartAttached[6], 1u);
}

TEST(DebrisLaunch, FliesUpAtTheCarsSpeedAtMostEightMetresASecond) {
  PhysicsWorld world;
  world.Init();
  struct Case {
    Vec4 velocity;
    f32 up;
  } cases[] = {{V4(3, 0, 4), 5.0f}, {V4(30, 0, 40), 8.0f}, {V4(0, -2, 0), 2.0f}};
  for (const Case& c : cases) {
    DebrisPiece piece;
    piece.mBody.SetBox(kDebrisMass, V4(0.1f, 0.1f, 0.1f));
    LaunchDebris(piece, world, Identity4(), c.velocity, V4(0, 1, 0));
    EXPECT_FLOAT_EQ(piece.mBody.mVelocity.y, c.up);
    EXPECT_FLOAT_EQ(piece.mBody.mVelocity.x, c.velocity.x);
    EXPECT_FLOAT_EQ(piece.mBody.mAngularVelocity.y, 4.0f);
    EXPECT_TRUE(piece.mBody.mInWorld);
    world.RemoveObject(&piece.mBody);
  }
}

TEST_F(PlayerRulesTest, BrokenSuspensionLetsItsWheelComeOffAsALooseWheel) {
  SetBroken(Car().WheelPart(1), 1);
  Tick(1);
  PhysicsWheel& wheel = Car().mWheels[1];
  EXPECT_EQ(wheel.mAttached, 0u);
  EXPECT_TRUE(wheel.mInWorld);
  EXPECT_TRUE(PhysicsObjectAs<PhysicsWheel>(static_cast<PhysicsObject*>(&wheel)) != nullptr);
  Tick(24);
  EXPECT_TRUE(std::isfinite(wheel.Position().y));
  EXPECT_GT(wheel.Position().y, 0.0f);  // the loose wheel stays on the ground
}

TEST_F(PlayerRulesTest, WithFailuresOffACarThatLostTwoWheelsGetsThemBackWhenPutBack) {
  SetBroken(Car().WheelPart(0), 1);
  SetBroken(Car().WheelPart(1), 1);
  Tick(24 * 4);
  // Put back once the timer passed 3 s, and repaired in the same tick.
  ASSERT_FALSE(gRecoverCalls.empty());
  EXPECT_EQ(Car().AttachedWheelCount(), 4);
  EXPECT_EQ(Car().WheelPart(0).mBroken, 0u);
  EXPECT_FALSE(Car().mWheels[0].mInWorld);
}

}  // namespace

// The car trails: the ring of points of each trail, their ageing, the puffs alternating between
// the car's sides, and every trail emptied by a replay state change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/car_messages.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/replay_messages.h"
#include "replay/trails/trails.h"
#include "tests/replay/replay_test_support.h"

namespace {

// Points differ only in x, so a test can tell from one coordinate which point a slot holds.
Vec4 P(float x) { return V4(x, 0.0f, 0.0f, 1.0f); }

class TrailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes anything drawn from std::rand repeat from run to run; the checks still
    // allow a range where a fade or an intensity can vary by one.
    std::srand(7);
    TrailStop = 0;
    mTrails = std::make_unique<Trails>();
  }
  // TrailStop is a global, so a test that ended with it set would stop the trails of the next one.
  void TearDown() override { TrailStop = 0; }
  // Points stored, following the links from the newest.
  int Linked(int trail) const {
    int n = 0;
    for (const TrailPoint* p = Trails::CurrentPoint(mTrails.get(), trail); p && n < 100; p = p->mpPrevious) ++n;
    return n;
  }
  std::unique_ptr<Trails> mTrails;
};

TEST_F(TrailsTest, ATrailKeepsItsFourteenNewestPoints) {
  EXPECT_EQ(Trails::CurrentPoint(mTrails.get(), 0), nullptr);
  Trails::AddPoint(mTrails.get(), P(0), P(1), 0, 200);
  const TrailPoint* first = Trails::CurrentPoint(mTrails.get(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mpPrevious, nullptr);
  EXPECT_GE(first->mIntensity, 200);
  EXPECT_LE(first->mIntensity, 201);
  // Twenty points in all: the count is i + 1 up to i = 13, then stays at 14. Linked must agree, so
  // the oldest point left may not link on to a slot that has been used again.
  for (int i = 1; i < 20; ++i) {
    Trails::AddPoint(mTrails.get(), P(i), P(i + 1.0f), 0, 200);
    EXPECT_EQ(mTrails->mCount[0], std::min(i + 1, kTrailPoints));
    EXPECT_EQ(Trails::CurrentPoint(mTrails.get(), 0)->mEdge1.x, static_cast<float>(i));
    EXPECT_EQ(Linked(0), std::min(i + 1, kTrailPoints));
  }
  EXPECT_EQ(mTrails->mCount[0], kTrailPoints);
  // The other trails are untouched.
  for (int t = 1; t < kTrailsPerCar; ++t) EXPECT_EQ(Trails::CurrentPoint(mTrails.get(), t), nullptr);
}

TEST_F(TrailsTest, EachNewPointFadesTheStoredOnesBySixOrSeven) {
  Trails::AddPoint(mTrails.get(), P(0), P(1), 1, 100);
  // The pointer goes straight into the trail's storage and keeps to this one point below, since
  // four points do not fill the ring.
  const TrailPoint* p = Trails::CurrentPoint(mTrails.get(), 1);
  int before = p->mIntensity;
  Trails::AddPoint(mTrails.get(), P(2), P(3), 1, 100);
  int drop = before - p->mIntensity;
  EXPECT_TRUE(drop == 6 || drop == 7) << drop;
  // A segment on a non-empty trail adds the midpoint first: two points, two fades.
  before = p->mIntensity;
  Trails::AddSegment(mTrails.get(), P(4), P(5), 1, 100);
  drop = before - p->mIntensity;
  // Two fades of 6 or 7 each give 12 to 14.
  EXPECT_GE(drop, 12);
  EXPECT_LE(drop, 14);
  EXPECT_EQ(mTrails->mCount[1], 4);
  // Fading stops at 0.
  for (int i = 0; i < 30; ++i) Trails::AddPoint(mTrails.get(), P(0), P(1), 2, 10);
  int n = 0;
  // The walk starts behind the newest point, which no later point has faded yet. One fade of at
  // least 6 takes a 10 down to 4 or less, and a value that wrapped below 0 to a large one would
  // fail here.
  for (const TrailPoint* q = Trails::CurrentPoint(mTrails.get(), 2)->mpPrevious; q && n < 20; q = q->mpPrevious, ++n)
    EXPECT_LE(q->mIntensity, 4);
  EXPECT_GT(n, 0);
}

TEST_F(TrailsTest, TheFirstSegmentOfAnEmptyTrailIsOnePointWithoutAMidpoint) {
  Trails::AddSegment(mTrails.get(), P(0), P(1), 3, 50);
  EXPECT_EQ(mTrails->mCount[3], 1);
  EXPECT_EQ(Trails::CurrentPoint(mTrails.get(), 3)->mpPrevious, nullptr);
  Trails::AddSegment(mTrails.get(), P(2), P(3), 3, 50);
  ASSERT_EQ(mTrails->mCount[3], 3);
  const TrailPoint* mid = Trails::CurrentPoint(mTrails.get(), 3)->mpPrevious;
  ASSERT_NE(mid, nullptr);
  // The chain runs newest, midpoint, first point, and the first point of a new trail lies in slot
  // 0.
  EXPECT_EQ(mid->mpPrevious, &mTrails->mPoints[3][0]);
}

TEST_F(TrailsTest, AnyReplayStateChangeEmptiesTheTrailsOfEveryCar) {
  for (Trails& t : gTrails) Trails::Init(&t);
  // The remainder puts the points on different trails as well as different cars, within the valid
  // trail numbers.
  for (int car : {0, 7, kCarCount - 1}) Trails::AddPoint(&gTrails[car], P(0), P(1), car % kTrailsPerCar, 9);
  ReplayStateRecord state{1};
  SendRecord(REPLAY_STATE_CHANGE, state);
  for (const Trails& t : gTrails)
    for (int i = 0; i < kTrailsPerCar; ++i) {
      EXPECT_EQ(Trails::CurrentPoint(&t, i), nullptr);
      EXPECT_EQ(t.mCount[i], 0);
    }
  for (Trails& t : gTrails) Trails::Clean(&t);
}

TEST_F(TrailsTest, PuffsAlternateBetweenTheCarsSidesUntilEverySlotIsInUse) {
  // A car at the origin facing +z: car axes are world axes.
  CarUpdateData r = replaytest::CarAt(0, 0.0f, 0.0f, 0.0f, 0.0f, 40.0f);
  for (int i = 0; i < kTrailPuffs; ++i) {
    Trails::Update(mTrails.get(), r);
    // With every slot free at the start, update i is expected to fill slot i.
    const TrailPuff& p = mTrails->mPuffs[i];
    EXPECT_EQ(p.mFree, 0);
    EXPECT_EQ(p.mLife, kTrailPuffLife);
    const float x = p.mCorners[1].x;
    if (i % 2 == 0)
      EXPECT_GT(x, 0.0f) << i;
    else
      EXPECT_LT(x, 0.0f) << i;
    EXPECT_NEAR(p.mCorners[1].z, -1.4f, 1e-5f);
  }
  // Every slot in use: no puff, the toggle stays.
  const int32_t toggle = mTrails->mPuffToggle;
  TrailPuff before[kTrailPuffs];
  // The byte-for-byte copy also shows that an update with no free slot leaves the lives of the
  // stored puffs alone.
  std::memcpy(before, mTrails->mPuffs, sizeof before);
  Trails::Update(mTrails.get(), r);
  EXPECT_EQ(std::memcmp(before, mTrails->mPuffs, sizeof before), 0);
  EXPECT_EQ(mTrails->mPuffToggle, toggle);
  // The renderer frees a slot: the next puff takes it.
  mTrails->mPuffs[5].mFree = 1;
  Trails::Update(mTrails.get(), r);
  EXPECT_EQ(mTrails->mPuffs[5].mFree, 0);
}

TEST_F(TrailsTest, AnUpdateFeedsEachTrailBehindTheCarWithItsSpeed) {
  CarUpdateData r = replaytest::CarAt(0, 10.0f, 0.0f, 20.0f, 0.0f, 40.0f);
  Trails::Update(mTrails.get(), r);
  // At speed 40 this is 1.08, so the edges lie 0.0432 apart in height and the intensity is 1.08 *
  // 43.52 = 47.0, cut to 47.
  const float s = 40.0f * 0.018f * 1.5f;
  for (int i = 0; i < kTrailsPerCar; ++i) {
    const TrailPoint* p = Trails::CurrentPoint(mTrails.get(), i);
    ASSERT_NE(p, nullptr);
    // Heading 0 faces +z, so behind the car means a smaller z: 20 - 1.95 = 18.05.
    EXPECT_NEAR(p->mEdge1.z, 20.0f - 1.95f, 1e-4f);
    EXPECT_NEAR(p->mEdge2.y - p->mEdge1.y, 0.04f * s, 1e-4f);
    EXPECT_EQ(p->mEdge1.x < 10.0f, i % 2 == 0);
    const int intensity = static_cast<int>(s * 43.52f) & 0xFF;
    EXPECT_GE(p->mIntensity, intensity);
    EXPECT_LE(p->mIntensity, intensity + 1);
  }
  // Held by the challenge, or under an in-race menu page: nothing is fed.
  TrailStop = 1;
  Trails::Update(mTrails.get(), r);
  EXPECT_EQ(mTrails->mCount[0], 1);
  TrailStop = 0;
  int32_t menu = 1;
  gTrailsLinks.mpMenuPageShown = &menu;
  Trails::Update(mTrails.get(), r);
  EXPECT_EQ(mTrails->mCount[0], 1);
  // The link points at a local of this test and must be cleared before that goes out of scope.
  gTrailsLinks.mpMenuPageShown = nullptr;
  Trails::Update(mTrails.get(), r);
  // Feeding resumes on a trail that already holds a point, so the update adds a midpoint and an
  // end point: 1 + 2 = 3.
  EXPECT_EQ(mTrails->mCount[0], 3);
}

}  // namespace

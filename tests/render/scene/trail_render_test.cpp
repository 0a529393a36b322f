// Car trails as the car renderer draws them: the age, fade and alpha rules, a known trail's vertex
// pairs, the puffs' ageing, the scroll offset, and frames of the car draw where each show condition
// and the trail car list decide whether anything is drawn.
#include "render/scene/trail_render.h"

#include <cstring>

#include "bridge/car_update_data.h"
#include "render/scene/car_render.h"
#include "render_world_fixture.h"
#include "replay/replay_manager.h"
#include "scene_camera.h"

namespace scenetest {
namespace {

Vec4 V(f32 x, f32 y, f32 z) { return Vec4{x, y, z, 1.0f}; }

// A trail of `n` points laid by hand, oldest first, point i at z = i with intensity `intensity[i]`,
// as the ring stores them.
void LayTrail(Trails& t, s32 trail, s32 n, const u8* intensity) {
  // Call it on a Reset() ring or one filled by earlier calls: it continues from the ring's own
  // indices, so a second call appends newer points.
  for (s32 i = 0; i < n; ++i) {
    // Here mNewest holds the slot to write next, while mPrevious holds the slot written last.
    const s32 slot = (t.mNewest[trail]) % kTrailPoints;
    TrailPoint& p = t.mPoints[trail][slot];
    p.mEdge1 = V(-0.1f, 0.0f, static_cast<f32>(i));
    p.mEdge2 = V(0.1f, 0.0f, static_cast<f32>(i));
    p.mIntensity = intensity[i];
    // The first point after a Reset() has no predecessor. mPrevious must be read here, before the
    // next line moves it on to this slot.
    p.mpPrevious = t.mPrevious[trail] == kTrailEmpty ? nullptr : &t.mPoints[trail][t.mPrevious[trail]];
    t.mPrevious[trail] = static_cast<u8>(slot);
    t.mNewest[trail] = static_cast<u8>((slot + 1) % kTrailPoints);
    if (t.mCount[trail] < kTrailPoints) ++t.mCount[trail];
    // Ends the chain at the slot that will be written next. In a full ring that slot holds the
    // oldest point, whose link leads to the slot just reused for the newest one, so without this a
    // walk back along mpPrevious would go round in a circle.
    t.mPoints[trail][t.mNewest[trail]].mpPrevious = nullptr;
  }
}

u8 AlphaOf(const PrimVertex& v) { return static_cast<u8>(v.colour >> 24); }

TEST(TrailRules, AgeFadeAndAlphaFollowThePointsPlaceSpeedAndIntensity) {
  EXPECT_FLOAT_EQ(TrailAge(0), 0.0f);
  EXPECT_FLOAT_EQ(TrailAge(kTrailPoints - 1), 2.0f);
  struct Factor {
    f32 age, factor;
  };
  // The factor is 1 - age / 2, held at 0: age 2.5 would give -0.25.
  for (const Factor f : {Factor{0.0f, 1.0f}, Factor{1.0f, 0.5f}, Factor{2.0f, 0.0f}, Factor{2.5f, 0.0f}})
    EXPECT_FLOAT_EQ(TrailAgeFactor(f.age), f.factor) << f.age;
  struct Fade {
    f32 speed, fade;
  };
  // The fade is speed / 65 held between 0 and 1, so 32.5 gives 0.5 and a car going backwards gives
  // 0.
  for (const Fade f : {Fade{0.0f, 0.0f}, Fade{32.5f, 0.5f}, Fade{65.0f, 1.0f}, Fade{90.0f, 1.0f}, Fade{-3.0f, 0.0f}})
    EXPECT_FLOAT_EQ(TrailFade(f.speed), f.fade) << f.speed;
  struct Alpha {
    u8 intensity;
    f32 factor, fade;
    u8 alpha;
  };
  // Alpha is 128 x intensity / 255 x factor x fade, rounded to the nearest whole number: 102 / 255
  // = 0.4, and 128 x 0.4 x 0.5 = 25.6 gives 26.
  for (const Alpha a : {Alpha{255, 1.0f, 1.0f, 128}, Alpha{255, 0.5f, 1.0f, 64}, Alpha{102, 1.0f, 0.5f, 26},
                        Alpha{0, 1.0f, 1.0f, 0}, Alpha{200, 0.0f, 1.0f, 0}})
    EXPECT_EQ(TrailVertexAlpha(a.intensity, a.factor, a.fade), a.alpha) << int(a.intensity);
}

// The strip starts at the newest point and goes back in time, so vertices 2k and 2k + 1 are the
// two edges of the point k places behind the newest. The return value counts vertices, not points.
TEST(TrailRules, AKnownTrailGivesOneVertexPairAPointNewestFirst) {
  static Trails t;
  t.Reset();
  const u8 intensity[5] = {255, 255, 255, 255, 130};
  LayTrail(t, 2, 5, intensity);
  PrimVertex v[kTrailMaxVertices];
  ASSERT_EQ(TrailStripVertices(t, 2, 1.0f, 0, v), 10);
  // The newest point (z = 4) first: edge 1 then edge 2, the colour grey.
  EXPECT_FLOAT_EQ(v[0].pos.f[2], 4.0f);
  EXPECT_FLOAT_EQ(v[0].pos.f[0], -0.1f);
  EXPECT_FLOAT_EQ(v[1].pos.f[0], 0.1f);
  EXPECT_FLOAT_EQ(v[8].pos.f[2], 0.0f);
  EXPECT_EQ(v[0].colour & 0xFFFFFFu, kTrailColour);
  EXPECT_FLOAT_EQ(v[0].uv.f[1], 0.0f);
  EXPECT_FLOAT_EQ(v[1].uv.f[1], 1.0f);
  // Newest 130 / 255 x 1; then full intensity at factors 1 - k / 13.
  const u8 alphas[5] = {65, 118, 108, 98, 89};
  // Both edges of a point share one alpha. For k = 1 it is 128 x 12 / 13 = 118.2, so 118; for k =
  // 4 it is 128 x 9 / 13 = 88.6, so 89.
  for (s32 k = 0; k < 5; ++k) {
    EXPECT_EQ(AlphaOf(v[2 * k]), alphas[k]) << k;
    EXPECT_EQ(AlphaOf(v[2 * k + 1]), alphas[k]) << k;
  }
  // Half speed halves them; the other trails are empty and a lone point makes no strip.
  ASSERT_EQ(TrailStripVertices(t, 2, 0.5f, 0, v), 10);
  // The fade is applied before rounding: 128 x 130 / 255 x 0.5 = 32.6 gives 33, where halving the
  // rounded 65 and cutting it would give 32.
  EXPECT_EQ(AlphaOf(v[0]), 33);
  EXPECT_EQ(TrailStripVertices(t, 0, 1.0f, 0, v), 0);
  t.Reset();
  LayTrail(t, 1, 1, intensity);
  EXPECT_EQ(TrailStripVertices(t, 1, 1.0f, 0, v), 0);
}

// Twenty points go into fourteen slots, so points 0 to 5 are overwritten and z = 6 to 19 remain.
// The oldest is 13 places back, where the factor 1 - 13 / 13 leaves alpha 0 even at full
// intensity.
TEST(TrailRules, AFullRingDrawsItsFourteenPointsAndTheOldestFadesOut) {
  static Trails t;
  u8 intensity[20];
  std::memset(intensity, 255, sizeof intensity);
  t.Reset();
  LayTrail(t, 0, 20, intensity);
  PrimVertex v[kTrailMaxVertices];
  ASSERT_EQ(TrailStripVertices(t, 0, 1.0f, 0, v), kTrailMaxVertices);
  EXPECT_FLOAT_EQ(v[0].pos.f[2], 19.0f);
  EXPECT_FLOAT_EQ(v[kTrailMaxVertices - 1].pos.f[2], 6.0f);
  EXPECT_EQ(AlphaOf(v[kTrailMaxVertices - 1]), 0);
}

TEST(TrailRules, TheScrollAdvances0x40AFrameAndWrapsBy0x1000AndShiftsU) {
  u32 scroll = 0;
  // 63 steps of 0x40 reach 0xFC0; the next would be 0x1000, which wraps to 0.
  for (s32 i = 0; i < 63; ++i) scroll = NextTrailScroll(scroll);
  EXPECT_EQ(scroll, 0xFC0u);
  EXPECT_EQ(NextTrailScroll(scroll), 0u);
  static Trails t;
  const u8 intensity[2] = {255, 255};
  t.Reset();
  LayTrail(t, 3, 2, intensity);
  PrimVertex v[kTrailMaxVertices];
  ASSERT_EQ(TrailStripVertices(t, 3, 1.0f, 0x800, v), 4);
  // The scroll is a fraction of 0x1000, so 0x800 shifts u by 0.5. Along the trail u grows by 1 /
  // 13 a point, which the next check adds to the shift.
  EXPECT_FLOAT_EQ(v[0].uv.f[0], 0.5f);
  EXPECT_FLOAT_EQ(v[2].uv.f[0], 0.5f + 1.0f / 13.0f);
}

TEST(TrailRules, APuffFadesWithItsLifeAndItsSlotIsFreedAtZero) {
  TrailPuff puff{};
  // Each corner's x is its own index, so the positions below show the strip order directly:
  // corners 1, 0, 3, 2.
  for (s32 c = 0; c < 4; ++c) puff.mCorners[c] = V(static_cast<f32>(c), 0.0f, 0.0f);
  puff.mLife = kTrailPuffLife;
  puff.mFree = 0;
  PrimVertex v[4];
  TrailPuffVertices(puff, 1.0f, v);
  EXPECT_FLOAT_EQ(v[0].pos.f[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1].pos.f[0], 0.0f);
  EXPECT_FLOAT_EQ(v[2].pos.f[0], 3.0f);
  EXPECT_FLOAT_EQ(v[3].pos.f[0], 2.0f);
  EXPECT_EQ(AlphaOf(v[0]), 128);
  puff.mLife = 24;
  TrailPuffVertices(puff, 0.5f, v);
  // Fade 0.5 halves the full 128 and the remaining life of 24 halves it again, giving 32.
  EXPECT_EQ(AlphaOf(v[3]), 32);
  // 23 calls take the life from 24 to 1 with the slot still in use; the 24th reaches 0 and frees
  // it.
  for (s32 i = 0; i < 23; ++i) AgeTrailPuff(puff);
  EXPECT_EQ(puff.mLife, 1);
  EXPECT_EQ(puff.mFree, 0);
  AgeTrailPuff(puff);
  EXPECT_EQ(puff.mFree, 1);
}

TEST(TrailRules, TheSampleDiscHoldsTheTrailMaterialsTexture) {
  mkdisc::DiscTree tree;
  mkdisc::WriteEffectTextures(tree);
  EXPECT_TRUE(tree.Has("gfx/cars/trail.ssh"));
}

// The car draw in frames, with the trail links answering from the fields below.
class TrailFrames : public RenderWorldTest {
 public:
  // The links, the renderer's trail list and the ring are globals that outlive the fixture, so
  // they are put back here to keep one test's trails out of the next.
  void TearDown() override {
    gCarTrailLinks = {};
    for (s32& e : TheCarRender().mTrailCars) e = -1;
    gTrails[kCar].Reset();
    RenderWorldTest::TearDown();
  }
  static CarUpdateData Car(f32 speed) {
    CarUpdateData r{};
    r.mCarIndex = kCar;
    r.mPosition[2] = 2.0f;
    r.mPosition[3] = 1.0f;
    r.mOrientation[3] = 1.0f;
    r.mVelocity[2] = speed;
    r.mValid = 1;
    return r;
  }
  // Sends one game tick with the car at speed 65, where TrailFade is 1, then draws a frame half a
  // tick before that tick's time. mTick keeps rising across calls, so time never runs backwards
  // within a test.
  void DrawOnce() {
    const f32 eye[3] = {0.0f, 3.0f, -8.0f}, target[3] = {0.0f, 0.0f, 2.0f};
    PlayerCameraData c = Camera(eye, target, 1);
    ++mTick;
    AtGameTick(mTick, kTick * static_cast<f32>(mTick));
    CarUpdateData r = Car(65.0f);
    Send(CAR_UPDATED, &r);
    Send(PLAYER_CAMERA_UPDATED, &c);
    Frame(kTick * (static_cast<f32>(mTick) - 0.5f), mTick);
  }
  // Frames until the car's model has loaded and the car is drawn.
  void Settle() {
    // Cleared first so that a count left by an earlier test cannot end the loop before this car is
    // drawn. The 20 frames bound the wait for the model.
    TheCarRender().mCarsDrawn = 0;
    for (s32 i = 0; i < 20 && TheCarRender().mCarsDrawn == 0; ++i) DrawOnce();
    ASSERT_EQ(TheCarRender().mCarsDrawn, 1);
  }
  // Puts every condition in the state that lets trails show. The lambdas read the static fields at
  // call time, so a test can change a field after this call and the next frame sees it. TrailCars
  // is not set here; each test supplies its own.
  static void Wire() {
    gCarTrailLinks.SessionType = [] { return sSession; };
    gCarTrailLinks.SlipstreamEnabled = [] { return sSlipstream; };
    gCarTrailLinks.SessionModeState = [] { return sMode; };
    gCarTrailLinks.ReplayState = [] { return sReplay; };
    sSession = 0;
    sSlipstream = true;
    sMode = kTrailSessionModeShown;
    sReplay = 1;
  }
  // Lays 3 + 4 points, which make two strips of 6 and 8 vertices, and one puff with two drawn
  // frames left to live.
  static void LayTwoTrails() {
    const u8 intensity[4] = {200, 200, 200, 200};
    gTrails[kCar].Reset();
    LayTrail(gTrails[kCar], 0, 3, intensity);
    LayTrail(gTrails[kCar], 1, 4, intensity);
    TrailPuff& puff = gTrails[kCar].mPuffs[5];
    puff.mLife = 2;
    puff.mFree = 0;
  }
  static constexpr s32 kCar = 3;
  static inline s32 sSession = 0, sMode = 0, sReplay = 0;
  static inline bool sSlipstream = false;
  s32 mTick = 0;
};

TEST_F(TrailFrames, AListedCarDrawsItsTrailsAndPuffsOnlyWhileEveryConditionHolds) {
  Settle();
  // The renderer asks for its trail list every frame.
  gCarTrailLinks.TrailCars = [](s32 cars[kTrailCarSlots]) { cars[2] = kCar; };
  struct Case {
    const char* what;
    void (*change)();
    bool drawn;
  };
  // Each case breaks a single condition after Wire() has restored them all. "no links" has to stay
  // last, as it also drops TrailCars, which Wire() does not set again.
  const Case cases[] = {
      {"every condition", [] {}, true},
      {"the session type 7", [] { sSession = kTrailSessionHidden; }, false},
      {"the slipstream manager off", [] { sSlipstream = false; }, false},
      {"the session mode state 3", [] { sMode = 3; }, false},
      {"the replay playing", [] { sReplay = kReplayStatePlaying; }, false},
      {"no links", [] { gCarTrailLinks = {}; }, false},
  };
  for (const Case& c : cases) {
    Wire();
    c.change();
    // Laid afresh for each case, because a drawn puff loses life and the last check needs it to
    // start from 2.
    LayTwoTrails();
    DrawOnce();
    EXPECT_EQ(TheCarRender().mCarsDrawn, 1) << c.what;
    EXPECT_EQ(TheCarRender().mTrailStripsDrawn, c.drawn ? 2 : 0) << c.what;
    EXPECT_EQ(TheCarRender().mTrailVerticesDrawn, c.drawn ? 14 : 0) << c.what;
    EXPECT_EQ(TheCarRender().mPuffsDrawn, c.drawn ? 1 : 0) << c.what;
    // A drawn puff ages one frame in the main pass; an undrawn one keeps its life.
    EXPECT_EQ(gTrails[kCar].mPuffs[5].mLife, c.drawn ? 1 : 2) << c.what;
  }
}

// With no TrailCars link the car itself is drawn but its trails are not, and the puff keeps its
// life of 2. Once the car is listed, two frames use that life up and free the slot, so the third
// draws no puff.
TEST_F(TrailFrames, ACarOutsideTheTrailListDrawsNothingAndAPuffIsFreedAfterItsLife) {
  Settle();
  Wire();
  LayTwoTrails();
  DrawOnce();
  EXPECT_EQ(TheCarRender().mCarsDrawn, 1);
  EXPECT_EQ(TheCarRender().mTrailStripsDrawn, 0);
  EXPECT_EQ(TheCarRender().mPuffsDrawn, 0);
  gCarTrailLinks.TrailCars = [](s32 cars[kTrailCarSlots]) { cars[0] = kCar; };
  DrawOnce();
  DrawOnce();
  EXPECT_EQ(TheCarRender().mTrailStripsDrawn, 2);
  EXPECT_EQ(gTrails[kCar].mPuffs[5].mFree, 1);
  DrawOnce();
  EXPECT_EQ(TheCarRender().mPuffsDrawn, 0);
}

// With no Paused link the update counts as unpaused and the scroll moves one step; once the link
// answers true, the next frame leaves it where it was.
TEST_F(TrailFrames, EveryUnpausedUpdateScrollsTheTrailTexture) {
  const u32 before = TheCarRender().mTrailScroll;
  DrawOnce();
  EXPECT_EQ(TheCarRender().mTrailScroll, NextTrailScroll(before));
  gCarTrailLinks.Paused = [] { return true; };
  DrawOnce();
  EXPECT_EQ(TheCarRender().mTrailScroll, NextTrailScroll(before));
}

}  // namespace
}  // namespace scenetest

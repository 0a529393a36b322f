// The particle renderer: the rotation index, closed-form positions, sizes and fades, and the draw
// over the bridge's tables in a frame of the render world (births in the future, freeing, mirrors).
#include "render/scene/particle_render.h"

#include "ground_module.h"
#include "render/engine/screen_render.h"
#include "render_world_fixture.h"

namespace scenetest {
namespace {

TEST(ParticleRotation, TheIndexWrapsIntoTheTableForBothSpinSigns) {
  struct Case {
    f32 turns;
    s32 index;
  };
  const Case cases[] = {{0.0f, 0},     {0.25f, 128}, {1.25f, 128},   {-0.25f, 384}, {-1.0f, 0},
                        {-1.75f, 128}, {-0.001f, 0}, {-0.002f, 511}, {0.999f, 511}, {-40.5f, 256}};
  for (const Case& c : cases) {
    const s32 i = ParticleRotationIndex(c.turns);
    EXPECT_EQ(i, c.index) << c.turns;
    EXPECT_GE(i, 0);
    EXPECT_LT(i, kParticleRotationEntries);
  }
}

TEST(ParticleShape, PositionsSizesAndFadesFollowTheBirthRecord) {
  ParticleXRecord p{};
  p.mType = kParticleDust;
  p.mX = 1.0f;
  p.mVx = 2.0f;
  p.mY = 0.5f;
  p.mVy = 3.0f;
  p.mAccel = -4.905f;
  p.mZ = -1.0f;
  p.mVz = 0.5f;
  p.mBirth = 10.0f;
  p.mDeath = 12.0f;
  p.mSprite.mFade = 11.0f;
  p.mSprite.mSizeA = 2.0f;
  p.mSprite.mSizeB = 1.5f;
  f32 at[3];
  ParticlePosition(p, 0.5f, at);
  EXPECT_FLOAT_EQ(at[0], 2.0f);
  EXPECT_FLOAT_EQ(at[1], 0.5f + 1.5f - 4.905f * 0.25f);
  EXPECT_FLOAT_EQ(at[2], -0.75f);
  // Growing types: size A per second up to size B.
  EXPECT_FLOAT_EQ(ParticleHalfSize(p, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(ParticleHalfSize(p, 2.0f), 1.5f);
  // Smoke and spray: size A + size B x sqrt(t).
  p.mType = kParticleTyreSmoke;
  p.mSprite.mSizeA = 0.1f;
  p.mSprite.mSizeB = 2.0f;
  EXPECT_FLOAT_EQ(ParticleHalfSize(p, 0.25f), 1.1f);
  p.mType = kParticleGravel;
  EXPECT_FLOAT_EQ(ParticleHalfSize(p, 1.0f), 0.0f);
  // Alpha 128 until the fade time, then linearly to 0 at death.
  EXPECT_EQ(ParticleFadeAlpha(p, 10.5f, 128), 128u);
  EXPECT_EQ(ParticleFadeAlpha(p, 11.5f, 128), 64u);
  EXPECT_EQ(ParticleFadeAlpha(p, 11.5f, 64), 32u);
  EXPECT_EQ(ParticleFadeAlpha(p, 12.0f, 128), 0u);
}

class ParticleFrame : public RenderWorldTest {
 public:
  void Customise() override { InstallGround(mWorld); }
  void TearDown() override {
    RenderWorldTest::TearDown();
    FreeGround();
  }
  // The camera 6 m behind the origin and 2 m up, looking along +z; the race clock at `time`.
  void Tick(s32 tick, f32 time) {
    AtGameTick(tick, static_cast<f32>(tick) * kTick);
    PlayerCameraData c{};
    c.Position[1] = 2.0f;
    c.Position[2] = -6.0f;
    c.Position[3] = 1.0f;
    c.Direction[2] = 1.0f;
    c.Up[1] = 1.0f;
    c.FieldOfView = 70.0f;
    Send(PLAYER_CAMERA_UPDATED, &c);
    BridgeRaceTimeRecord clock{time, 24.0f, kTick};
    Send(RACE_TIME_UPDATED, &clock);
  }
  static ParticleXRecord Smoke(f32 birth, f32 death) {
    ParticleXRecord p{};
    p.mType = kParticleTyreSmoke;
    p.mBirth = birth;
    p.mDeath = death;
    p.mColour = 0xB0A8A8;
    p.mY = 1.0f;
    p.mSprite.mFade = death;
    p.mSprite.mSizeA = 1.5f;
    p.mSprite.mSizeB = 0.0f;
    return p;
  }
  BridgeParticleTable& Table(s32 type) {
    BridgeParticleTable* tables = nullptr;
    gpBridgeMain->mpParticleX->GetTables(&tables);
    return tables[type];
  }
};

TEST_F(ParticleFrame, SmokeIsDrawnOverTheGroundAndExpiredRecordsAreFreed) {
  Tick(1, 5.0f);
  Frame(kTick, 1);
  // Below the centre: the puff lies over the ground there (the additive smoke leaves the white
  // haze of the horizon white).
  const u32 before = Pixel(0, 256, 320);
  ParticleXRecord live = Smoke(4.0f, 9.0f), dead = Smoke(1.0f, 2.0f), future = Smoke(8.0f, 9.0f);
  Send(PARTICLE_X, &live);
  Send(PARTICLE_X, &dead);
  Send(PARTICLE_X, &future);
  ASSERT_EQ(Table(kParticleTyreSmoke).mCount, 3);
  Tick(2, 5.0f + kTick);
  Frame(2 * kTick, 2);
  EXPECT_EQ(TheParticleRender().mDrawn, 1);  // the one not yet born is skipped
  EXPECT_EQ(Table(kParticleTyreSmoke).mCount, 2);
  EXPECT_NE(Pixel(0, 256, 320), before);
}

TEST_F(ParticleFrame, MirrorPassesDrawNoParticlesAndFreeNothing) {
  Tick(1, 5.0f);
  Frame(kTick, 1);
  ParticleXRecord dead = Smoke(1.0f, 2.0f);
  Send(PARTICLE_X, &dead);
  ScreenPass mirror = TheScreenPassList().mPasses[0];
  mirror.mKind = kPassSingleMirror;
  TheParticleRender().Draw(&mirror);
  EXPECT_EQ(TheParticleRender().mDrawn, 0);
  EXPECT_EQ(Table(kParticleTyreSmoke).mCount, 1);
}

TEST_F(ParticleFrame, TheRotationTableComesFromRenderHeapAndHoldsTheCircle) {
  ASSERT_NE(TheParticleRender().mpRotation, nullptr);
  EXPECT_FLOAT_EQ(TheParticleRender().mpRotation[0][0], 1.0f);
  EXPECT_NEAR(TheParticleRender().mpRotation[128][1], 1.0f, 1e-6f);
  EXPECT_NEAR(TheParticleRender().mpRotation[384][1], -1.0f, 1e-6f);
  // The fire ramp runs from light grey through red to black.
  EXPECT_EQ(TheParticleRender().mFireRamp[0], 0x7F7F7Fu);
  EXPECT_EQ(TheParticleRender().mFireRamp[80], 0x00027Fu);
  EXPECT_EQ(TheParticleRender().mFireRamp[255], 0u);
}

}  // namespace
}  // namespace scenetest

// The effects over the scene: the wet track's reflection alpha, the rain's parameter sets, the
// tint's blend on the GS, the focus blur's thin-lens layers and its near-layer mask, the haze.
#include "render/scene/screen_effects.h"

#include <array>
#include <cmath>
#include <vector>

#include "ground_module.h"
#include "render/scene/wet_track_render.h"
#include "render_world_fixture.h"

namespace scenetest {
namespace {

// The strength sits in the top byte and is the wetness times 128, so 0.5 gives 64 and 1.0 gives
// 128. The shifts use unsigned literals because 128 << 24 does not fit in a signed int.
TEST(WetTrack, TheReflectionAlphaFollowsTheWetness) {
  EXPECT_EQ(WETTRACKRENDER::ReflectionAlpha(true, 0.5f), 64u << 24);
  EXPECT_EQ(WETTRACKRENDER::ReflectionAlpha(true, 1.0f), 128u << 24);
  EXPECT_EQ(WETTRACKRENDER::ReflectionAlpha(true, 0.0f), 0u);
  EXPECT_EQ(WETTRACKRENDER::ReflectionAlpha(false, 0.9f), 0x80000000u);  // no weather: half strength
}

TEST(Rain, AmountOneGivesTheHeavyRainSetAndAHundredthNoRain) {
  RAINRENDER rain;
  // A starting value that differs from the heavy set's 4.0, so an update that should be refused
  // would show if it wrote anything.
  rain.mParams.mStreakFallSpeed = 15.0f;
  // An amount of exactly 0.01 still counts as no rain: the limit itself is excluded, and 0.0100001
  // further down is accepted.
  EXPECT_FALSE(rain.UpdateIntensity(true, 0.01f));
  EXPECT_EQ(rain.mParams.mStreakFallSpeed, 15.0f);  // nothing changed
  // Without weather the amount is ignored, even at full rain.
  EXPECT_FALSE(rain.UpdateIntensity(false, 1.0f));
  ASSERT_TRUE(rain.UpdateIntensity(true, 1.0f));
  // From the light set to the heavy one the splash alpha reference and frame time fall (59 to 1,
  // 0.2 to 0.05), while the streak alpha and the lens drops rise (4 to 21, 1 to 10).
  EXPECT_EQ(rain.mParams.mSplashAlphaRef, 1);
  EXPECT_FLOAT_EQ(rain.mParams.mSplashFrameTime, 0.05f);
  EXPECT_EQ(rain.mParams.mStreakAlpha, 21);
  EXPECT_FLOAT_EQ(rain.mParams.mStreakFallSpeed, 4.0f);
  EXPECT_EQ(rain.mParams.mLensDrops, 10);
  // Just above the threshold: the light rain set.
  ASSERT_TRUE(rain.UpdateIntensity(true, 0.0100001f));
  EXPECT_EQ(rain.mParams.mSplashAlphaRef, 59);  // 60 less a trace, truncated
  EXPECT_EQ(rain.mParams.mStreakAlpha, 4);
  EXPECT_EQ(rain.mParams.mLensDrops, 1);
  EXPECT_NEAR(rain.mParams.mSplashFrameTime, 0.2f, 1e-5f);
}

TEST(Rain, ARelaunchedStreakEntersBetweenMinusTenAndFifteen) {
  RAINRENDER rain;
  rain.mParams.mStreakTop = 25.0f;
  rain.mParams.mStreakInnerRadius = 0.25f;
  rain.mParams.mStreakOuterRadius = 5.0f;
  rain.mParams.mStreakFallSpeed = 4.0f;
  // The seeded values are bounded rather than fixed, so many streaks are checked against ranges.
  // With a top of 25 the height lies between one and two tops, and with a fall speed of 4 the
  // speed lies between -4 and -2, negative being downwards.
  for (int i = 0; i < 200; ++i) {
    RainStreak s;
    rain.SeedStreak(s);
    EXPECT_GE(s.mHeight, 25.0f);
    EXPECT_LE(s.mHeight, 50.0f);
    EXPECT_LE(s.mSpeed, -2.0f);
    EXPECT_GE(s.mSpeed, -4.0f);
    EXPECT_GE(s.mRadius, 0.25f);
    EXPECT_LE(s.mRadius, 5.0f);
  }
}

TEST(FocusBlur, TheOpticsFollowTheThinLensFormulas) {
  const f32 f = DofFocalLength(40.0f);
  // The view angle is halved before the tangent is taken: 42.5 / (2 x 0.36397) = 58.38.
  EXPECT_NEAR(f, 42.5f / (2.0f * std::tan(20.0f * 3.14159265f / 180.0f)), 1e-4f);
  EXPECT_NEAR(f, 58.38f, 0.01f);
  // Focal length squared over f-number times circle: 2500 / (2.5 x 0.5) = 2000.
  EXPECT_FLOAT_EQ(DofHyperfocalDistance(50.0f, 2.5f, 0.5f), 2000.0f);
  // The focal length is taken off the focus distance first, 1050 - 50 = 1000. The near limit then
  // divides by 2000 + 1000 and gives 700; the far limit divides by 2000 - 1000 and gives 2100.
  EXPECT_FLOAT_EQ(DofNearLimit(2000.0f, 50.0f, 1050.0f), 2000.0f * 1050.0f / 3000.0f);
  EXPECT_FLOAT_EQ(DofFarLimit(2000.0f, 50.0f, 1050.0f), 2000.0f * 1050.0f / 1000.0f);
  // The arguments are object distance, focus distance, focal length and f-number. The factor -0.5
  // is (1000 - 2000) / 2000, and the circle is its magnitude, about 0.526.
  EXPECT_FLOAT_EQ(DofBlurCircle(2000.0f, 1000.0f, 50.0f, 2.5f), std::fabs(-0.5f * 2500.0f / (2.5f * 950.0f)));
}

TEST(FocusBlur, LayerLimitsForAFortyDegreeViewMatchTheFormulas) {
  BLURRENDER blur;
  blur.Init();
  blur.mAperture = 2.0f;  // N = 1.25
  const f32 focus = 10.0f, subject = 3.0f;
  blur.ComputeLayers(40.0f, focus, subject);
  // ComputeLayers takes metres while the lens formulas work in millimetres, hence the factor 1000
  // here and 0.001 on the expected limits.
  const f32 f = DofFocalLength(40.0f), n = 1.25f, s = focus * 1000.0f;
  // Circles are measured against 0.5 and capped at 1. The subject at 3 m gives 0.64 / 0.5 = 1.28,
  // so the near strength is capped at 1; the background at 1500 m gives about 0.545.
  const f32 cNear = std::fmin(DofBlurCircle(subject * 1000.0f, s, f, n) / 0.5f, 1.0f);
  const f32 cFar = std::fmin(DofBlurCircle(1500000.0f, s, f, n) / 0.5f, 1.0f);
  const u32 bytes[3] = {128, 64, 64};
  for (int i = 0; i < 3; ++i) {
    // The layers take 1, 2/3 and 1/3 of the largest circle. The near limits run from about 3.54 m
    // to 6.22 m, and the far ones from 1500 m, where the uncapped circle was measured, down to
    // about 14.95 m.
    const f32 k = 1.0f - static_cast<f32>(i) / 3.0f;
    const f32 hn = f * f / (n * 0.5f * k * cNear), hf = f * f / (n * 0.5f * k * cFar);
    EXPECT_NEAR(blur.mNear[i], hn * s / (hn + (s - f)) * 0.001f, 1e-4f) << i;
    EXPECT_NEAR(blur.mFar[i], hf * s / (hf - (s - f)) * 0.001f, 1e-3f) << i;
    // The alphas are scaled by the capped strength and truncated: the near ones stay 128, 64, 64,
    // and the far ones become 69, 34, 34.
    EXPECT_EQ(blur.mNearAlpha[i], static_cast<u32>(bytes[i] * cNear)) << i;
    EXPECT_EQ(blur.mFarAlpha[i], static_cast<u32>(bytes[i] * cFar)) << i;
  }
  // The first layer is the nearest to the focus on either side.
  // The first layer has the largest circle: it lies farthest from the focus on either side.
  EXPECT_LT(blur.mNear[0], blur.mNear[2]);
  EXPECT_LT(blur.mNear[2], focus);
  EXPECT_GT(blur.mFar[0], blur.mFar[2]);
  EXPECT_GT(blur.mFar[2], focus);
}

TEST(FocusBlur, FarAwayFocusSwitchesTheFarLayersOffAndFocusUnsetOrApertureZeroTheBlur) {
  BLURRENDER blur;
  blur.Init();
  blur.ComputeLayers(40.0f, 1400.0f, 1.0f);
  for (int i = 0; i < 3; ++i) {
    // A limit of -1 together with alpha 0 marks a layer that is switched off; the near layers keep
    // theirs.
    EXPECT_EQ(blur.mFar[i], -1.0f);
    EXPECT_EQ(blur.mFarAlpha[i], 0u);
    EXPECT_GT(blur.mNear[i], 0.0f);
  }
  blur.Update();
  EXPECT_EQ(blur.mOn, 0);  // focus -1 and no capture
  blur.mFocus = 5.0f;
  blur.Update();
  EXPECT_EQ(blur.mOn, 1);
  blur.mAperture = 0.0f;
  blur.Update();
  EXPECT_EQ(blur.mOn, 0);
  // The aperture is opened again so that the capture query alone accounts for the blur being off.
  blur.mAperture = 1.0f;
  gBlurQueries.mPipCapture = [] { return true; };
  blur.Update();
  EXPECT_EQ(blur.mOn, 0);
  // The query is a global shared with the other tests; left set, it would keep the blur off in
  // later updates.
  gBlurQueries.mPipCapture = nullptr;
}

TEST(HeatHaze, ASourceStraightBelowTheCameraIsInvisibleAndTheThirtyThirdIsRefused) {
  HeatHazeSource s{};
  s.mCentre[1] = -5.0f;
  s.mIntensity = 1.0f;
  const f32 camera[4] = {0, 0, 0, 1};
  // Straight below, the source has no strength; moved level with the camera and 10 ahead, it keeps
  // its whole intensity.
  EXPECT_EQ(HEATHAZERENDER::SeenIntensity(s, camera), 0.0f);
  s.mCentre[1] = 0.0f;
  s.mCentre[2] = 10.0f;
  EXPECT_FLOAT_EQ(HEATHAZERENDER::SeenIntensity(s, camera), 1.0f);
  HEATHAZERENDER haze;
  // The list has a fixed size: AddSource returns 1 while there is room, then 0 with the count
  // unchanged.
  for (u32 i = 0; i < kHeatHazeSources; ++i) EXPECT_EQ(haze.AddSource(s), 1);
  EXPECT_EQ(haze.AddSource(s), 0);
  EXPECT_EQ(haze.mCount, kHeatHazeSources);
  // Two render passes: no haze at all.
  haze.mSwitch = 1;
  ScreenPassList list;
  list.mPassCount = 2;
  // With two passes BeginFrame also empties the source list, so the next frame becomes active with
  // no source in it.
  haze.BeginFrame(&list);
  EXPECT_EQ(haze.mActive, 0);
  EXPECT_EQ(haze.mCount, 0u);
  list.mPassCount = 1;
  haze.BeginFrame(&list);
  EXPECT_EQ(haze.mActive, 1);
}

TEST(ScreenTint, ChannelsAreClampedAndTheLevelKeptInRange) {
  // A channel is value x level x 128, capped to a byte: 2 x 1 x 128 = 256 becomes 255.
  EXPECT_EQ(SCREENTINT::Channel(2.0f, 1.0f), 255u);
  EXPECT_EQ(SCREENTINT::Channel(1.0f, 1.0f), 128u);
  EXPECT_EQ(SCREENTINT::Channel(1.0f, 0.5f), 64u);
  SCREENTINT tint;
  // The colour is held to 0..2 and the level to at most 1, so 3, -1 and level 2 are stored as 2, 0
  // and 1.
  tint.SetColour(3.0f, -1.0f, 1.0f, 2.0f);
  EXPECT_EQ(tint.mColour[0], 2.0f);
  EXPECT_EQ(tint.mColour[1], 0.0f);
  EXPECT_EQ(tint.mLevel, 1.0f);
  // Starts at 1 to prove that Draw writes the count even when it returns no packet.
  u32 qwords = 1;
  tint.SetLevel(0.0f);
  EXPECT_EQ(tint.Draw(&qwords), nullptr);
  EXPECT_EQ(qwords, 0u);
}

// The effects' packets on the GS, in a frame of the render world.
class EffectsFrame : public RenderWorldTest {
 public:
  void Customise() override { InstallGround(mWorld); }
  // The tint and the blur are shared objects that the tests set by hand, so Init puts them back
  // for the next test. The ground was installed into the world, so it is freed after the base
  // class has torn that down.
  void TearDown() override {
    TheScreenTint().Init();
    TheBlurRender().Init();
    RenderWorldTest::TearDown();
    FreeGround();
  }
  void Camera(s32 tick) {
    AtGameTick(tick, static_cast<f32>(tick) * kTick);
    PlayerCameraData c{};
    c.Position[1] = 2.0f;
    c.Position[2] = -6.0f;
    c.Position[3] = 1.0f;
    c.Direction[2] = 1.0f;
    c.Up[1] = 1.0f;
    c.FieldOfView = 70.0f;
    Send(PLAYER_CAMERA_UPDATED, &c);
  }
  // Valid once a Frame has filled the pass list, since the context index is read from its first
  // pass.
  const SceneContext& Main() { return Scene::State().mContexts[TheScreenPassList().mPasses[0].mContext]; }
  // Reads the frame buffer in GS memory directly. Frame addresses count pages and ReadPixel takes
  // blocks, 32 to a page.
  u32 Raw(u32 x, u32 y) {
    const SceneContext& c = Main();
    return gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, c.mFramePage * 32u, c.mFrameWidthUnits, x, y);
  }
  void Put(u32 x, u32 y, u32 v) {
    const SceneContext& c = Main();
    gs::GsInstance().Memory().WritePixel(gs::psm::kCt32, c.mFramePage * 32u, c.mFrameWidthUnits, x, y, v);
  }
  // The size is in quadwords, so the packet holds twice as many u64 values.
  static void Run(const u64* packet, u32 qwords) { gif::GifProcessPacket(packet, qwords, gif::Path::kPath2); }
};

TEST_F(EffectsFrame, TintLevelOneIsGreyPlusAnEighthOfWhiteWhereTheFrameAlphaIsFull) {
  Camera(1);
  Frame(kTick, 1);
  // Grey 64 at full frame alpha on the left, at alpha 0 on the right.
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) Put(x, y, (x < 256 ? 0x80000000u : 0u) | 0x404040u);
  TheScreenTint().SetColour(1.0f, 1.0f, 1.0f, 1.0f);
  u32 qwords = 0;
  const u64* packet = TheScreenTint().Draw(&qwords);
  ASSERT_NE(packet, nullptr);
  EXPECT_LE(qwords, 320u);
  Run(packet, qwords);
  // Frame x 0 + grey 128 x alpha + white at alpha 16: ((255 - 128) x 16 >> 7) + 128.
  const u32 full = ((255u - 128u) * 16u >> 7) + 128u;
  EXPECT_EQ(full, 143u);
  EXPECT_EQ(Raw(100, 100) & 0xFFFFFFu, full * 0x010101u);
  // With alpha 0 the first step leaves black, so only the white term remains: 255 x 16 >> 7 = 31.
  EXPECT_EQ(Raw(400, 100) & 0xFFFFFFu, (255u * 16u >> 7) * 0x010101u);
}

TEST_F(EffectsFrame, TheNearLayerLandsOnlyOnPixelsNearerThanItsLimit) {
  Camera(1);
  Frame(kTick, 1);
  const ScreenPass& pass = TheScreenPassList().mPasses[0];
  const SceneContext& c = Main();
  // A frame of two halves: the left one 2 m away, the right one 50 m; one near layer at 5 m.
  const u32 nearZ = BLURRENDER::DepthOf(pass, 2.0f), farZ = BLURRENDER::DepthOf(pass, 50.0f);
  ASSERT_GT(nearZ, farZ);  // larger is nearer
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) {
      // Blue on the left, blue plus red on the right: red found in the left half can only have
      // come from the right.
      Put(x, y, 0xFF0000u | (x < 256 ? 0u : 0x0000FFu));
      gs::GsInstance().Memory().WritePixel(gs::psm::kZ32, c.mZPage * 32u, c.mFrameWidthUnits, x, y,
                                           x < 256 ? nearZ : farZ);
    }
  BLURRENDER& blur = TheBlurRender();
  // The switch and the layers are set by hand, without Update or ComputeLayers, so the packet
  // depends on this one layer.
  blur.mOn = 1;
  for (int i = 0; i < 3; ++i) {
    blur.mFar[i] = blur.mNear[i] = -1.0f;
    blur.mFarAlpha[i] = blur.mNearAlpha[i] = 0;
  }
  blur.mNear[0] = 5.0f;
  blur.mNearAlpha[0] = 128;
  u32 qwords = 0;
  const u64* packet = blur.Draw(&qwords);
  ASSERT_NE(packet, nullptr);
  EXPECT_LE(qwords, 320u);
  // The work buffer stays where the blur put it: at the start of half A.
  EXPECT_TRUE(SceneVram().mBlurReserved);
  Run(packet, qwords);
  // Far half: untouched. Near half: the blurred copy at full strength (16-bit work buffer), which
  // brings some of the far half's red across the seam (colours are 0x00BBGGRR).
  EXPECT_EQ(Raw(400, 200) & 0xFFFFFFu, 0xFF00FFu);
  EXPECT_EQ(Raw(400, 300) & 0xFFFFFFu, 0xFF00FFu);
  const u32 inside = Raw(100, 200), seam = Raw(255, 200);
  // The bounds are loose because the 16-bit work buffer drops low colour bits. Column 100 lies
  // well away from the seam, while column 255 is the last one of the near half.
  EXPECT_GT((inside >> 16) & 0xFF, 0xE0u);
  EXPECT_LT(inside & 0xFF, 0x10u);
  EXPECT_GT(seam & 0xFF, 0u);
}

TEST_F(EffectsFrame, AWetnessOfOneHalfGivesReflectionAlpha64AndNoQuadWithoutAReflectionPass) {
  Camera(1);
  WeatherRecord w{};
  w.mWetness = 0.5f;
  Send(DYNAMIC_WEATHER_UPDATED, &w);
  Frame(kTick, 1);
  WETTRACKRENDER& wet = TheWetTrackRender();
  wet.CaptureReflection(&TheScreenPassList().mPasses[0]);
  EXPECT_EQ(wet.GetReflectionAlpha() >> 24, 64u);
  // A list of its own lets the pass kinds change while the pass itself stays the one from the
  // frame.
  ScreenPassList list;
  list.mKinds = kPassFullScreen;
  wet.Draw(&TheScreenPassList().mPasses[0], &list);
  EXPECT_EQ(wet.mQuadsDrawn, 0);
  list.mKinds = kPassFullScreen | kPassWet;
  wet.Draw(&TheScreenPassList().mPasses[0], &list);
  EXPECT_EQ(wet.mQuadsDrawn, 1);
}

TEST_F(EffectsFrame, RainDrawsInAFullScreenPassAndNothingInAnEnclosedPlace) {
  Camera(1);
  WeatherRecord w{};
  w.mRain = 1.0f;
  Send(DYNAMIC_WEATHER_UPDATED, &w);
  BridgeRaceTimeRecord clock{3.0f, 24.0f, kTick};
  Send(RACE_TIME_UPDATED, &clock);
  Frame(kTick, 1);
  RAINRENDER& rain = TheRainRender();
  EXPECT_EQ(rain.mStreaksDrawn, kRainDrawnPerFrame);
  // Matches the ten lens drops of the heavy set, which a rain amount of 1 selects.
  EXPECT_EQ(rain.mDropsDrawn, 10);
  Camera(2);
  Send(DYNAMIC_WEATHER_UPDATED, &w);
  gRainQueries.mEnclosed = [] { return true; };
  Frame(2 * kTick, 2);
  // Cleared before the checks, so that the global query does not outlive this test.
  gRainQueries.mEnclosed = nullptr;
  EXPECT_EQ(rain.mStreaksDrawn, 0);
  ScreenPass pass = TheScreenPassList().mPasses[0];
  pass.mKind = kPassSingleMirror;
  rain.Draw(&pass);
  EXPECT_EQ(rain.mStreaksDrawn, 0);
}

TEST_F(EffectsFrame, RainSplashesLandOnTheGroundInAFieldAheadOfTheCameraAndNotWhereThereIsNone) {
  Camera(1);
  WeatherRecord w{};
  w.mRain = 1.0f;
  // Static because the query below is a lambda without captures and can reach no ordinary local;
  // it is cleared since it would keep its contents if the test were repeated.
  static std::vector<std::array<f32, 2>> asked;
  asked.clear();
  gRainQueries.mGroundHeight = [](f32 x, f32 z, f32* y) {
    asked.push_back({x, z});
    *y = 0.25f;
    return true;
  };
  Send(DYNAMIC_WEATHER_UPDATED, &w);
  BridgeRaceTimeRecord clock{3.0f, 24.0f, kTick};
  Send(RACE_TIME_UPDATED, &clock);
  Frame(kTick, 1);
  RAINRENDER& rain = TheRainRender();
  EXPECT_GT(rain.mSplashesDrawn, kRainDrawnPerFrame / 4);
  EXPECT_LE(rain.mSplashesDrawn, kRainDrawnPerFrame);
  const RenderView& view = TheScreenPassList().mPasses[0].mView;
  const f32 spread = rain.mParams.mSplashSpread;
  ASSERT_FALSE(asked.empty());
  for (const auto& at : asked) {
    const f32 dx = at[0] - view.mPosition[0], dz = at[1] - view.mPosition[2];
    // The dot product with the view's forward direction on the ground plane is positive for points
    // ahead of the camera.
    EXPECT_GT(dx * view.mForward[0] + dz * view.mForward[2], 0.0f) << "no splash is looked for behind the camera";
    // The field is a square centred 10 units ahead of the camera, reaching the splash spread to
    // each side along x and z.
    EXPECT_LE(std::fabs(dx - view.mForward[0] * 10.0f), spread + 1e-3f);
    EXPECT_LE(std::fabs(dz - view.mForward[2] * 10.0f), spread + 1e-3f);
  }
  // Returning false reports no ground at that point, so the height is left unwritten.
  gRainQueries.mGroundHeight = [](f32, f32, f32*) { return false; };
  Camera(2);
  Send(DYNAMIC_WEATHER_UPDATED, &w);
  Frame(2 * kTick, 2);
  EXPECT_EQ(rain.mStreaksDrawn, kRainDrawnPerFrame) << "the rain falls all the same";
  EXPECT_EQ(rain.mSplashesDrawn, 0) << "off the ground, no splash";
  gRainQueries.mGroundHeight = nullptr;
}

}  // namespace
}  // namespace scenetest

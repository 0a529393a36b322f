// The sky: the ring colours, heights, cloud colour, scroll and published sky colours of the
// per-view update against the formulas, and golden frames of the sky from a fixed camera at cloud
// cover 0 and 1 through the whole render system, checked against colours computed here from the
// ring colours and from the disc tool's cloud textures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bridge/bridge_main.h"
#include "render/engine/screen_render.h"
#include "render/scene/cloud_render.h"
#include "render/scene/lights.h"
#include "render/scene/scenery_links.h"
#include "render_world_fixture.h"
#include "scene_camera.h"
#include "tools/mkdisc/scenery_sky/sky_textures.h"

namespace scenetest {
namespace {

u32 Rgb(u32 r, u32 g, u32 b) { return r | g << 8 | b << 16 | 0x80u << 24; }
int Channel(u32 c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }

class SkyUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    gpBridgeMain->mpWeather->Reset();
    gpBridgeMain->mpRaceTime->Reset();
    mPass.mLights.mBrightness = 1.0f;
    mPass.mLights.mClarity = 1.0f;
    mSky.Reinit();
  }
  void TearDown() override {
    gpBridgeMain->mpWeather->Reset();
    gpBridgeMain->mpRaceTime->Reset();
    gSceneryLinks = SceneryLinks{};
  }
  void Weather(f32 cover, f32 flash) {
    BRIDGE_Weather& w = *gpBridgeMain->mpWeather;
    w.mValid = 1;
    w.mOutput.mCloudCover = cover;
    w.mOutput.mFlashLight = flash;
  }
  ScreenPass mPass;
  CLOUDRENDER mSky;
};

struct SkyCase {
  const char* name;
  bool weather;
  f32 cover, flash, brightness;
  u32 rings[kSkyRingCount];
  u32 layer;
};

class SkyColours : public SkyUpdate, public ::testing::WithParamInterface<SkyCase> {};

TEST_P(SkyColours, RingsAndCloudFollowCoverFlashAndBrightness) {
  const SkyCase& c = GetParam();
  if (c.weather) Weather(c.cover, c.flash);
  mPass.mLights.mBrightness = c.brightness;
  mSky.UpdateView(&mPass);
  for (int r = 0; r < kSkyRingCount; ++r) EXPECT_EQ(mSky.mRingColours[r], c.rings[r]) << "ring " << r;
  EXPECT_EQ(mSky.mLayerColour, c.layer);
  const f32 heights[kSkyRingCount] = {4000.0f, 960.3f, 314.8f, 0.0f, -633.5f};
  for (int r = 0; r < kSkyRingCount; ++r) EXPECT_NEAR(mSky.mRingHeights[r], heights[r], 0.1f) << "ring " << r;
}

// Blue (0, 64, 255) towards white by each ring's weight x (1 - cover), then towards the dark floor
// (16) as the brightness drops; every part truncated before the sum.
const u32 kWhite = Rgb(255, 255, 255);
INSTANTIATE_TEST_SUITE_P(
    Cases, SkyColours,
    ::testing::Values(
        SkyCase{"clear",
                true,
                0.0f,
                0.0f,
                1.0f,
                {Rgb(0, 64, 255), Rgb(50, 101, 254), Rgb(127, 159, 254), kWhite, kWhite},
                Rgb(128, 128, 128)},
        SkyCase{"overcast", true, 1.0f, 0.0f, 1.0f, {kWhite, kWhite, kWhite, kWhite, kWhite}, Rgb(128, 128, 128)},
        SkyCase{"half",
                true,
                0.5f,
                0.0f,
                1.0f,
                {Rgb(127, 159, 254), Rgb(153, 178, 255), Rgb(191, 207, 254), kWhite, kWhite},
                Rgb(128, 128, 128)},
        SkyCase{"flash", true, 1.0f, 1.0f, 1.0f, {kWhite, kWhite, kWhite, kWhite, kWhite}, Rgb(255, 255, 255)},
        SkyCase{"half_flash", true, 1.0f, 0.5f, 1.0f, {kWhite, kWhite, kWhite, kWhite, kWhite}, Rgb(159, 159, 159)},
        SkyCase{"dim",
                true,
                0.0f,
                0.0f,
                0.5f,
                {Rgb(8, 40, 135), Rgb(33, 58, 135), Rgb(71, 87, 135), Rgb(135, 135, 135), Rgb(135, 135, 135)},
                Rgb(72, 72, 72)},
        SkyCase{"bright_is_clamped",
                true,
                0.0f,
                0.0f,
                2.0f,
                {Rgb(0, 64, 255), Rgb(50, 101, 254), Rgb(127, 159, 254), kWhite, kWhite},
                Rgb(128, 128, 128)},
        // A missing weather record is a clear sky without a flash.
        SkyCase{"no_weather",
                false,
                0.0f,
                0.0f,
                1.0f,
                {Rgb(0, 64, 255), Rgb(50, 101, 254), Rgb(127, 159, 254), kWhite, kWhite},
                Rgb(128, 128, 128)}),
    [](const ::testing::TestParamInfo<SkyCase>& i) { return std::string(i.param.name); });

TEST_F(SkyUpdate, TheScriptOverrideReplacesCoverAndTintsUnlessInTheDemo) {
  Weather(0.0f, 0.0f);
  mSky.mOverrides.mOn = true;
  mSky.mOverrides.mCloudCover = 1.0f;
  const f32 tint[4] = {0.5f, 1.0f, 2.0f, 1.0f};
  std::memcpy(mSky.mOverrides.mColour, tint, sizeof tint);
  mSky.UpdateView(&mPass);
  EXPECT_EQ(mSky.mCloudCover, 1.0f);
  EXPECT_EQ(mSky.mRingColours[0], Rgb(127, 255, 255));
  EXPECT_EQ(mSky.mLayerColour, Rgb(64, 128, 255));
  // In the demo the light set's tint (white here) is kept.
  gSceneryLinks.DemoMode = [] { return true; };
  mSky.UpdateView(&mPass);
  EXPECT_EQ(mSky.mRingColours[0], kWhite);
  EXPECT_EQ(mSky.mLayerColour, Rgb(128, 128, 128));
}

TEST_F(SkyUpdate, TheLightSetsTintColoursTheSky) {
  Weather(1.0f, 0.0f);
  const f32 saved[4] = {TheLights().mTint[0], TheLights().mTint[1], TheLights().mTint[2], TheLights().mTint[3]};
  const f32 tint[4] = {0.5f, 0.75f, 1.0f, 1.0f};
  std::memcpy(TheLights().mTint, tint, sizeof tint);
  mSky.UpdateView(&mPass);
  std::memcpy(TheLights().mTint, saved, sizeof saved);
  EXPECT_EQ(mSky.mRingColours[1], Rgb(127, 191, 255));
  EXPECT_EQ(mSky.mLayerColour, Rgb(64, 96, 128));
}

TEST_F(SkyUpdate, PublishedColoursSplitTheSkyByClarityAndResetAtReinit) {
  EXPECT_EQ(mSky.mSkyColours[0][0], 0.25f);
  EXPECT_EQ(mSky.mSkyColours[0][3], 1.0f);
  EXPECT_EQ(mSky.mSkyColours[1][1], 0.75f);
  EXPECT_EQ(mSky.mSkyColours[1][3], 0.0f);
  // Clear sky: ring 2's colour (127, 159, 254) over 128; a clarity of 0.25 puts three quarters in
  // the first colour.
  Weather(0.0f, 0.0f);
  mPass.mLights.mClarity = 0.25f;
  mSky.UpdateView(&mPass);
  const f32 ring2[3] = {127.0f / 128.0f, 159.0f / 128.0f, 254.0f / 128.0f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(mSky.mSkyColours[0][k], ring2[k] * 0.75f);
    EXPECT_FLOAT_EQ(mSky.mSkyColours[1][k], ring2[k] * 0.25f);
  }
  // Overcast: the cloud colour (128) alone.
  Weather(1.0f, 0.0f);
  mSky.UpdateView(&mPass);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(mSky.mSkyColours[0][k] + mSky.mSkyColours[1][k], 1.0f);
  mSky.Reinit();
  EXPECT_EQ(mSky.mSkyColours[0][0], 0.25f);
  EXPECT_EQ(mSky.mSkyColours[1][2], 0.75f);
}

TEST_F(SkyUpdate, LayersScrollAlongTheDriftWithTheRaceClock) {
  mSky.mDrift[0] = 0.5f;
  mSky.mDrift[1] = -0.25f;
  mSky.UpdateView(&mPass);  // no race time: nothing moves
  for (int i = 0; i < kCloudLayerCount; ++i) EXPECT_EQ(mSky.mScroll[i][0], 0.0f);
  BRIDGE_RaceTime& t = *gpBridgeMain->mpRaceTime;
  t.mValid = 1;
  t.mOutput.mTime = 12.0f;
  mSky.UpdateView(&mPass);
  for (int i = 0; i < kCloudLayerCount; ++i) {
    const f32 u = 120.0f * 0.5f * kCloudScrollSpeed[i], v = 120.0f * -0.25f * kCloudScrollSpeed[i];
    EXPECT_NEAR(mSky.mScroll[i][0], u - std::floor(u), 1e-5f);
    EXPECT_NEAR(mSky.mScroll[i][1], v - std::floor(v), 1e-5f);
    EXPECT_GE(mSky.mScroll[i][1], 0.0f);
  }
  // The script's clock factor speeds the scroll up.
  mSky.mOverrides.mOn = true;
  mSky.mOverrides.mClockFactor = 2.0f;
  mSky.mOverrides.mCloudCover = 0.0f;
  mSky.UpdateView(&mPass);
  const f32 u = 240.0f * 0.5f * kCloudScrollSpeed[0];
  EXPECT_NEAR(mSky.mScroll[0][0], u - std::floor(u), 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Golden frames.

constexpr f32 kPi = 3.14159265f;

f32 Elevation(const f32 dir[3]) { return std::atan2(dir[1], std::sqrt(dir[0] * dir[0] + dir[2] * dir[2])); }

// The cloud textures as the program holds them: alpha halved, bilinear with 4-bit weights around
// texel centres, repeating.
struct CloudTexture {
  std::vector<u32> texels;
  u32 Texel(s32 x, s32 y) const {
    const u32 n = mkdisc::kCloudTextureSize;
    return texels[(static_cast<u32>(y) & (n - 1)) * n + (static_cast<u32>(x) & (n - 1))];
  }
  void Sample(f32 u, f32 v, s32 out[4]) const {
    const f32 n = static_cast<f32>(mkdisc::kCloudTextureSize);
    const s32 uu = static_cast<s32>(std::floor((u * n - 0.5f) * 16.0f));
    const s32 vv = static_cast<s32>(std::floor((v * n - 0.5f) * 16.0f));
    const s32 iu = uu >> 4, iv = vv >> 4, fu = uu & 15, fv = vv & 15;
    const s32 w[4] = {(16 - fu) * (16 - fv), fu * (16 - fv), (16 - fu) * fv, fu * fv};
    const u32 c[4] = {Texel(iu, iv), Texel(iu + 1, iv), Texel(iu, iv + 1), Texel(iu + 1, iv + 1)};
    for (int k = 0; k < 4; ++k) {
      s32 sum = 0;
      for (int i = 0; i < 4; ++i) sum += static_cast<s32>((c[i] >> (8 * k)) & 0xFF) * w[i];
      out[k] = sum >> 8;
    }
  }
};

CloudTexture LoadCloud(int layer) {
  const mkdisc::Bytes rgba = mkdisc::MakeCloudLayer(layer);
  CloudTexture t;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const u32 a = (rgba[i + 3] + 1u) / 2u;
    t.texels.push_back(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16 | a << 24);
  }
  return t;
}

class SkyFrames : public RenderWorldTest {
 public:
  // The debug graph plots the frame's timings, which no two frames share; the sky is checked
  // without the sun's glow over it (the flare has tests of its own).
  void Customise() override {
    mWorld.Register(RenderModuleId::kRenderDebugGraph, nullptr);
    mWorld.Register(RenderModuleId::kFlareRender, nullptr);
  }
  void Run(f32 cover, const f32 eye[3], const f32 target[3]) {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      WeatherRecord w{};
      w.mLightLevel = 1.0f;
      w.mCloudCover = cover;
      Send(DYNAMIC_WEATHER_UPDATED, &w);
      PlayerCameraData c = Camera(eye, target, 1);
      Send(PLAYER_CAMERA_UPDATED, &c);
    }
    for (int i = 0; i < 3; ++i) Frame(kTick * 1.5f, i + 1);
  }
  std::vector<u32> Pixels() const {
    std::vector<u32> p;
    for (u32 y = 0; y < 512; ++y)
      for (u32 x = 0; x < 512; ++x) p.push_back(Pixel(0, x, y));
    return p;
  }
};

TEST_F(SkyFrames, ClearSkyShadesFromBlueToTheWhiteHorizonWithNoCloudShowing) {
  // Pitched 10 degrees up: the screen spans about -18 to 38 degrees of elevation.
  const f32 eye[3] = {0.0f, 2.0f, 0.0f}, target[3] = {0.0f, 2.0f + 10.0f * std::tan(10.0f * kPi / 180.0f), 10.0f};
  Run(0.0f, eye, target);
  SaveFrame("golden_sky_cover0.png");
  EXPECT_EQ(TheCloudRender().mLayersDrawn, 1);  // layer 1 goes out at alpha 0

  // Down the centre column: within each band the channels lie between its two rings' colours and
  // never fall as the elevation drops; below the last ring nothing is drawn.
  const u32 rings[kSkyRingCount] = {Rgb(0, 64, 255), Rgb(50, 101, 254), Rgb(127, 159, 254), kWhite, kWhite};
  const f32 elevations[kSkyRingCount] = {45.0f, 13.5f, 4.5f, 0.0f, -9.0f};
  int checked = 0, previous[3] = {0, 0, 0};
  for (u32 y = 0; y < 512; ++y) {
    f32 dir[3];
    PixelRay(eye, target, 70.0f, 256.5f, static_cast<f32>(y) + 0.5f, dir);
    const f32 e = Elevation(dir) * 180.0f / kPi;
    const u32 c = Pixel(0, 256, y);
    int band = -1;
    for (int r = 0; r + 1 < kSkyRingCount; ++r)
      if (e < elevations[r] - 0.3f && e > elevations[r + 1] + 0.3f) band = r;
    if (e < elevations[4] - 0.3f) {
      EXPECT_EQ(c, 0u) << "row " << y;
      continue;
    }
    if (band < 0) continue;
    for (int k = 0; k < 3; ++k) {
      const int lo = std::min(Channel(rings[band], k), Channel(rings[band + 1], k));
      const int hi = std::max(Channel(rings[band], k), Channel(rings[band + 1], k));
      EXPECT_GE(Channel(c, k), lo - 2) << "row " << y << " channel " << k;
      EXPECT_LE(Channel(c, k), hi + 2) << "row " << y << " channel " << k;
      EXPECT_GE(Channel(c, k), previous[k] - 2) << "row " << y << " channel " << k;
      previous[k] = Channel(c, k);
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
  // Near the top of the screen, high in the first band, the sky is nearly the pure blue.
  EXPECT_LT(Channel(Pixel(0, 256, 2), 0), 20);
  EXPECT_GE(Channel(Pixel(0, 256, 2), 2), 254);

  // The first layer at alpha 0 leaves every pixel as the sky without clouds draws it.
  const std::vector<u32> withLayer = Pixels();
  TheCloudRender().mCloudsOn = false;
  Frame(kTick * 1.5f, 4);
  TheCloudRender().mCloudsOn = true;
  EXPECT_EQ(Pixels(), withLayer);
}

TEST_F(SkyFrames, OvercastSkyIsWhiteUnderAllThreeCloudLayers) {
  // Pitched 20 degrees up: the cloud disc fills the upper part of the picture.
  const f32 eye[3] = {0.0f, 2.0f, 0.0f}, target[3] = {0.0f, 2.0f + 10.0f * std::tan(20.0f * kPi / 180.0f), 10.0f};
  Run(1.0f, eye, target);
  SaveFrame("golden_sky_cover1.png");
  EXPECT_EQ(TheCloudRender().mLayersDrawn, 3);
  const CloudTexture layers[3] = {LoadCloud(1), LoadCloud(2), LoadCloud(3)};
  int checked = 0, wrong = 0, cloudy = 0, white = 0;
  for (u32 y = 0; y < 512; y += 2)
    for (u32 x = 0; x < 512; x += 2) {
      f32 dir[3];
      PixelRay(eye, target, 70.0f, static_cast<f32>(x) + 0.5f, static_cast<f32>(y) + 0.5f, dir);
      if (dir[1] <= 0.0f) continue;
      // The disc lies 150 m above the eye; keep inside its ring of 3000 m, where the layers'
      // vertex alpha is the full 128 and not a Gouraud ramp.
      const f32 t = kCloudHeight / dir[1], hx = dir[0] * t, hz = dir[2] * t;
      if (hx * hx + hz * hz > 2800.0f * 2800.0f) continue;
      // The white dome, then layers 3, 2 and 1 (sort layers 1, 2, 3) blended over it.
      s32 dest[3] = {255, 255, 255};
      for (int layer = 2; layer >= 0; --layer) {
        s32 texel[4];
        layers[layer].Sample(hx * kCloudTextureRepeat / kSkyDomeRadius, hz * kCloudTextureRepeat / kSkyDomeRadius,
                             texel);
        for (int k = 0; k < 3; ++k) dest[k] = std::clamp(((texel[k] - dest[k]) * texel[3] >> 7) + dest[k], 0, 255);
      }
      const u32 c = Pixel(0, x, y);
      bool ok = true;
      for (int k = 0; k < 3; ++k) ok = ok && std::abs(Channel(c, k) - dest[k]) <= 6;
      ++checked;
      if (!ok) ++wrong;
      if (dest[0] < 235) ++cloudy;
      if (c == 0xFFFFFFu) ++white;
    }
  EXPECT_GT(checked, 15000);
  EXPECT_LT(wrong, checked / 100) << wrong << " of " << checked;
  // The layers show: the comparison covers grey cloud undersides as well as open white sky.
  EXPECT_GT(cloudy, 500);
  EXPECT_GT(white, 0);
}

TEST_F(SkyFrames, InitDrawsTheDriftFromTheSharedGenerator) {
  std::srand(77);
  const f32 x = static_cast<f32>(std::rand()) * 2.0f / 2147483648.0f - 1.0f;
  const f32 z = static_cast<f32>(std::rand()) * 2.0f / 2147483648.0f - 1.0f;
  std::srand(77);
  TheCloudRender().Init();
  EXPECT_EQ(TheCloudRender().mDrift[0], x);
  EXPECT_EQ(TheCloudRender().mDrift[1], z);
  for (f32 d : TheCloudRender().mDrift) {
    EXPECT_GE(d, -1.0f);
    EXPECT_LT(d, 1.0f);
  }
}

}  // namespace
}  // namespace scenetest

// Scene lighting: ".lit" files from the disc tool's writer read back, the defaults, and the
// per-frame adjustment by the weather.
#include <gtest/gtest.h>

#include <cmath>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "render/scene/lights.h"
#include "tools/mkdisc/render/lit_writer.h"

namespace {

// The bridge's weather is global, so it is reset both before and after each test, and no weather
// set here reaches another test. LIGHTS publishes itself through a global pointer too, which is
// why the tests that parse a good file finish with Clean.
class Lights : public ::testing::Test {
 protected:
  void SetUp() override { gpBridgeMain->mpWeather->Reset(); }
  void TearDown() override { gpBridgeMain->mpWeather->Reset(); }
  void Weather(f32 light, f32 flash, f32 cloud, f32 rain) {
    BRIDGE_Weather& w = *gpBridgeMain->mpWeather;
    // Without the valid mark Update ignores the four values and uses full brightness with no haze.
    w.mValid = 1;
    w.mOutput.mLightLevel = light;
    w.mOutput.mFlashLight = flash;
    w.mOutput.mCloudCover = cloud;
    w.mOutput.mRain = rain;
  }
  // Goes through the disc tool's writer, so writer and reader must agree on the layout for a test
  // to pass.
  void Parse(const mkdisc::LitContent& c) {
    const mkdisc::Bytes b = mkdisc::WriteLit(c);
    l.Parse(b.data(), static_cast<u32>(b.size()));
  }
  LIGHTS l;
};

TEST_F(Lights, TheDefaultsAreUpwardBlackLightsAndAWhiteAmbient) {
  l.SetDefaults();
  for (int i = 0; i < kSceneLightMax; ++i) {
    EXPECT_EQ(l.mBase.mDirections[i][1], 1.0f);
    EXPECT_EQ(l.mBase.mColours[i][0], 0.0f);
  }
  EXPECT_EQ(l.mBase.mAmbient[0], 1.0f);
  EXPECT_EQ(l.mBase.mAmbient[3], 0.0f);
  EXPECT_EQ(l.mBase.mCount, 0);
  // Another magic: the message, and the defaults stay.
  mkdisc::Bytes b = mkdisc::WriteLit(mkdisc::SampleLighting(1));
  b[0] = 'X';
  ScopedDebugCapture capture;
  l.Parse(b.data(), static_cast<u32>(b.size()));
  EXPECT_NE(capture.Text().find("LIGHTS: invalid lighting file id"), std::string::npos);
  EXPECT_EQ(l.mBase.mCount, 0);
  EXPECT_EQ(l.mBase.mAmbient[0], 1.0f);
  // A rejected file must not be published. This also relies on earlier tests having withdrawn
  // their own lights.
  EXPECT_EQ(gpPublishedLights, nullptr);
  // So does a file too short for its record.
  l.Parse(b.data(), 100);
  EXPECT_EQ(l.mBase.mCount, 0);
}

TEST_F(Lights, AFileIsReadWithAQuarterOfTheAmbientMovedIntoTheSun) {
  mkdisc::LitContent c;
  c.count = 2;
  // The fourth component of a colour is its strength: ambient red is 0.4 x 0.5 = 0.2, sun red 1 x
  // 2 = 2. A quarter of the ambient then moves over, leaving 0.15 and 2.05. The direction (0, 3,
  // 4) has length 5 and becomes (0, 0.6, 0.8), while its fourth component stays 7.
  const f32 ambient[4] = {0.4f, 0.8f, 1.0f, 0.5f}, sun[4] = {1.0f, 0.5f, 0.25f, 2.0f}, dir[4] = {0, 3, 4, 7};
  std::memcpy(c.ambient, ambient, 16);
  std::memcpy(c.colours[0], sun, 16);
  std::memcpy(c.directions[0], dir, 16);
  Parse(c);
  const SceneLighting& b = l.mBase;
  ASSERT_EQ(b.mCount, 2);
  EXPECT_FLOAT_EQ(b.mAmbient[0], 0.2f * 0.75f);
  EXPECT_FLOAT_EQ(b.mAmbient[1], 0.4f * 0.75f);
  EXPECT_FLOAT_EQ(b.mColours[0][0], 2.0f + 0.25f * 0.2f);
  EXPECT_FLOAT_EQ(b.mColours[0][2], 0.5f + 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(b.mDirections[0][1], 0.6f);
  EXPECT_FLOAT_EQ(b.mDirections[0][2], 0.8f);
  EXPECT_FLOAT_EQ(b.mDirections[0][3], 7.0f);
  EXPECT_EQ(gpPublishedLights, &l);
  // Clean takes the global pointer back before the fixture, and l with it, is destroyed.
  l.Clean();
  EXPECT_EQ(gpPublishedLights, nullptr);
  // "MIT1" carries the tint.
  c.tinted = true;
  const f32 tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::memcpy(c.tint, tint, 16);
  Parse(c);
  EXPECT_EQ(l.mTint[2], 0.3f);
  l.Clean();
}

TEST_F(Lights, LightCountZeroGivesLightSetsWithoutDirections) {
  mkdisc::LitContent c = mkdisc::SampleLighting(0);
  c.count = 0;
  Parse(c);
  l.Update();
  LightSet set;
  const f32 world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  l.GetModelLights(world, &set, nullptr);
  EXPECT_EQ(set.mCount, 0);
  EXPECT_EQ(set.mAmbient[3], 1.0f);
  l.Clean();
}

TEST_F(Lights, TheWeatherSetsBrightnessAndHaze) {
  Parse(mkdisc::SampleLighting(1));
  // Each Update must start from the parsed values, not from its last result; otherwise the 0.5 of
  // the first case would still darken the second.
  const SceneLighting base = l.mBase;
  struct Case {
    f32 light, flash, cloud, rain;
    f32 brightness;
    u32 haze1, haze2;
    f32 mipBias;
  };
  l.mHazeBase = 90;
  for (const Case& c :
       {Case{0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 90, 90, 0.0f}, Case{0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 90, 90, 0.0f},
        Case{1.0f, 0.0f, 0.7f, 0.5f, 1.0f, 16, 1, 32.0f}, Case{1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 67, 67, 8.0f}}) {
    Weather(c.light, c.flash, c.cloud, c.rain);
    l.Update();
    const SceneLighting& w = l.Working();
    EXPECT_FLOAT_EQ(w.mBrightness, c.brightness) << c.light;
    EXPECT_FLOAT_EQ(w.mColours[0][0], base.mColours[0][0] * c.brightness);
    // The ambient dims half as far as the sun: at brightness 0.5 it keeps 0.75.
    EXPECT_FLOAT_EQ(w.mAmbient[0], base.mAmbient[0] * (c.brightness + 1.0f) / 2.0f);
    // The haze strength is the top byte of the level word.
    EXPECT_EQ(w.mHazeLevel1 >> 24, c.haze1) << c.cloud;
    EXPECT_EQ(w.mHazeLevel2 >> 24, c.haze2) << c.cloud;
    EXPECT_FLOAT_EQ(w.mHazeMipBias, c.mipBias);
  }
  // Invalid weather: full brightness and no haze.
  gpBridgeMain->mpWeather->mValid = 0;
  // The last case's cloud of 0.5 is still in the record, so a mip bias of 0 instead of 8 shows
  // that it is not read.
  l.Update();
  EXPECT_EQ(l.Working().mBrightness, 1.0f);
  EXPECT_EQ(l.Working().mColours[0][0], base.mColours[0][0]);
  EXPECT_EQ(l.Working().mHazeMipBias, 0.0f);
  l.Clean();
}

TEST_F(Lights, SunColourAndShading) {
  l.SetDefaults();
  l.mWorking.mColours[0][0] = 1.0f;
  l.mWorking.mColours[0][1] = 3.0f;
  l.mWorking.mColours[0][2] = 0.5f;
  // 1.0 maps to 128, so 3.0 would give 384 and is clamped to 255; red is the low byte.
  EXPECT_EQ(l.GetSunColour(), 128u | 255u << 8 | 64u << 16);
  l.mWorking.mAmbient[0] = 0.5f;
  l.mWorking.mAmbient[1] = 0.0f;
  l.mWorking.mAmbient[2] = 0.0f;
  // (ambient + sun x sun.y) x byte, clamped; alpha kept.
  EXPECT_EQ(l.ShadeColour(0x7F402080u), 0x7F000000u | 32u << 16 | 96u << 8 | 192u);
  // Green is now 30 x 32 = 960, which must clamp and not spill into blue.
  l.mWorking.mColours[0][1] = 30.0f;
  EXPECT_EQ((l.ShadeColour(0x7F402080u) >> 8) & 0xFF, 255u);
}

TEST(LightingFiles, TheTimeOfDayChoosesTheFile) {
  EXPECT_STREQ(LightingFileName(0), "gfx/lighting_morn.lit");
  EXPECT_STREQ(LightingFileName(1), "gfx/lighting.lit");
  EXPECT_STREQ(LightingFileName(2), "gfx/lighting_eve.lit");
  // A value past the last time of day falls back to the evening file.
  EXPECT_STREQ(LightingFileName(7), "gfx/lighting_eve.lit");
}

}  // namespace

// The sun, its lens flare and the horizon glow through the whole render system: the flare fades
// in while the camera looks towards the sun, draws nothing looking away or under a clouded sky,
// and a golden frame of the morning sun over the sample ground.
#include "render/scene/flare_render.h"

#include <cmath>
#include <string>

#include "bridge/bridge_records.h"
#include "ground_module.h"
#include "render_world_fixture.h"
#include "tests/support/golden_frame.h"
#include "tools/mkdisc/render/flare_textures.h"

namespace scenetest {
namespace {

class FlareScene : public RenderWorldTest {
 public:
  void Customise() override { InstallGround(mWorld); }
  void TearDown() override {
    RenderWorldTest::TearDown();
    FreeGround();
  }
  // A second of frames with the camera looking along `look` from 1.5 m above the ground.
  void Look(const f32 look[3], f32 cloud, f32 start) {
    const f32 eye[3] = {0.0f, 1.5f, 0.0f};
    const f32 target[3] = {eye[0] + look[0], eye[1] + look[1], eye[2] + look[2]};
    for (s32 i = 0; i < 25; ++i) {
      const f32 t = start + kTick * static_cast<f32>(i);
      AtGameTick(++mTick, t);
      PlayerCameraData c = Camera(eye, target, 1);
      Send(PLAYER_CAMERA_UPDATED, &c);
      WeatherRecord w{};
      w.mCloudCover = cloud;
      w.mLightLevel = 1.0f;
      Send(DYNAMIC_WEATHER_UPDATED, &w);
      // Half way between the last two samples, where the bridge interpolates.
      Frame(t - kTick * 0.5f, mTick);
    }
  }
  s32 mTick = 0;
};

TEST_F(FlareScene, TheFlareFadesInTowardsTheSunAndNotAwayOrUnderCloud) {
  const FLARERENDER& flare = TheFlareRender();
  for (int i = 0; i < kFlareElements; ++i) EXPECT_GE(flare.mMaterialsA[i], 0) << kFlareTextures[i];
  // The morning sun of the sample lighting stands in the east, 30 degrees up.
  const f32 sun[3] = {0.7f, 0.3f, 0.35f};
  Look(sun, 0.0f, 0.0f);
  EXPECT_EQ(flare.mDrawn[0], kFlareElements);
  EXPECT_EQ(flare.mDrawn[1], 1) << "the glow on the horizon below the sun";
  EXPECT_GT(flare.mFade[0], 0.9f);
  SaveFrame("flare_scene_sun.png");
  display::Picture picture;
  picture.Resize(512, 512);
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) picture.SetPixel(x, y, Pixel(0, x, y));
  EXPECT_EQ(testsupport::CheckGoldenFrame("flare_morning_sun", picture), "");
  // Looking away, the fade falls and the first call draws nothing.
  const f32 away[3] = {-0.7f, 0.0f, -0.35f};
  Look(away, 0.0f, 2.0f);
  EXPECT_EQ(flare.mDrawn[0], 0);
  EXPECT_LT(flare.mFade[0], 0.1f);
  // Under heavy cloud the sun is hidden.
  Look(sun, 0.8f, 4.0f);
  EXPECT_EQ(flare.mDrawn[0], 0);
}

TEST(FlareTextures, EachElementHasItsShapeInAlpha) {
  for (int e = 0; e < kFlareElements; ++e) {
    const mkdisc::Bytes rgba = mkdisc::MakeFlareTexture(e);
    const u32 n = mkdisc::kFlareTextureSize;
    auto alpha = [&](u32 x, u32 y) { return rgba[(y * n + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << e << ": the corners are clear";
    if (e == 2)
      EXPECT_LT(alpha(n / 2, n / 2), alpha(n / 2 + n * 2 / 5, n / 2)) << "a ring: clear in the middle";
    else
      EXPECT_GT(alpha(n / 2, n / 2), 60) << e;
  }
}

}  // namespace
}  // namespace scenetest

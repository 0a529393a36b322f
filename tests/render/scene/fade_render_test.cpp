// The fade: the level from the bridge drawn as one quad over the whole frame, and its colours.
#include "render/scene/fade_render.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "ground_module.h"
#include "render_world_fixture.h"

namespace scenetest {
namespace {

TEST(FadeColours, LevelsGiveBlackOrWhiteWithTheirAlpha) {
  EXPECT_EQ(FADERENDER::FadeColour(0.5f), 64u << 24);
  EXPECT_EQ(FADERENDER::FadeColour(1.0f), 128u << 24);
  EXPECT_EQ(FADERENDER::FadeColour(-0.5f), 64u << 24 | 0xFFFFFFu);
  EXPECT_EQ(FADERENDER::FadeColour(0.0f), 0u);
}

class FadeFrame : public RenderWorldTest {
 public:
  void Customise() override { InstallGround(mWorld); }
  void TearDown() override {
    TheFadeRender().mOverrideLevel = 0.0f;
    RenderWorldTest::TearDown();
    FreeGround();
  }
  // A camera 3 m over the ground looking straight down, and the fade level of one game tick.
  void Run(f32 level) {
    AtGameTick(1, kTick);
    PlayerCameraData c{};
    c.Position[1] = 3.0f;
    c.Position[3] = 1.0f;
    c.Direction[1] = -1.0f;
    c.Up[2] = 1.0f;
    c.FieldOfView = 70.0f;
    Send(PLAYER_CAMERA_UPDATED, &c);
    FadeRecord fade{level};
    Send(FADE_GENERATED, &fade);
    Frame(kTick, 1);
  }
  // The GS blend of a black or white source with alpha a over d: ((s - d) x a >> 7) + d.
  static u32 Blend(u32 s, u32 d, u32 a) {
    u32 out = 0;
    for (int k = 0; k < 3; ++k) {
      const s32 sc = static_cast<s32>((s >> (8 * k)) & 0xFF), dc = static_cast<s32>((d >> (8 * k)) & 0xFF);
      out |= static_cast<u32>((((sc - dc) * static_cast<s32>(a)) >> 7) + dc) << (8 * k);
    }
    return out;
  }
};

TEST_F(FadeFrame, AFadeOfOneHalfGivesTheBlendOfBlackAtAlpha64) {
  Run(0.5f);
  EXPECT_EQ(TheFadeRender().mLevel, 0.5f);
  EXPECT_EQ(TheFadeRender().mFading, 1);
  // Every pixel of the ground is one of its two texels, faded.
  const u32 light = Blend(0, kGroundLight, 64), dark = Blend(0, kGroundDark, 64);
  EXPECT_EQ(light, 0x385038u);
  int seen[2] = {0, 0};
  for (u32 y = 0; y < 512; y += 7)
    for (u32 x = 0; x < 512; x += 7) {
      const u32 c = Pixel(0, x, y);
      if (c == light) {
        ++seen[0];
      } else if (c == dark) {
        ++seen[1];
      } else {
        // Tile edges are filtered from both texels; nothing else is on the screen.
        ASSERT_LE(c & 0xFF, 0x38u) << x << "," << y;
      }
    }
  EXPECT_GT(seen[0], 1000);
  EXPECT_GT(seen[1], 1000);
}

TEST_F(FadeFrame, AFlashWhitensAndAnOverrideWins) {
  Run(-0.5f);
  const u32 light = Blend(0xFFFFFF, kGroundLight, 64);
  int whitened = 0;
  for (u32 y = 0; y < 512; y += 9)
    for (u32 x = 0; x < 512; x += 9) whitened += Pixel(0, x, y) == light;
  EXPECT_GT(whitened, 500);
  TheFadeRender().mOverrideLevel = 1.0f;
  Run(0.3f);
  EXPECT_EQ(TheFadeRender().mLevel, 1.0f);
  for (u32 y = 0; y < 512; y += 37)
    for (u32 x = 0; x < 512; x += 37) EXPECT_EQ(Pixel(0, x, y), 0u) << x << "," << y;
}

TEST_F(FadeFrame, LevelZeroDrawsNothing) {
  Run(0.0f);
  EXPECT_EQ(TheFadeRender().mFading, 0);
  int ground = 0;
  for (u32 y = 0; y < 512; y += 9)
    for (u32 x = 0; x < 512; x += 9) ground += Pixel(0, x, y) == kGroundLight || Pixel(0, x, y) == kGroundDark;
  EXPECT_GT(ground, 2500);
}

}  // namespace
}  // namespace scenetest

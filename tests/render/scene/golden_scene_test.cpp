// Golden frames of the race scene through the whole render system: a flat textured ground, one
// car body model from the sample disc's ".cpm", the chase camera and the mirror fed through the
// bridge, and the debug text; the pixels are compared with positions and colours computed here.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ground_module.h"
#include "render/engine/debug_text.h"
#include "render/engine/mirror_window.h"
#include "render/engine/render_view.h"
#include "render/scene/car_render.h"
#include "render/scene/wheel_render.h"
#include "render_world_fixture.h"
#include "scene_camera.h"
#include "tests/support/golden_frame.h"
#include "tests/support/message_capture.h"

namespace scenetest {
namespace {

CarUpdateData CarAt(s32 car, f32 x, f32 z) {
  CarUpdateData r{};
  r.mCarIndex = car;
  r.mPosition[0] = x;
  r.mPosition[2] = z;
  r.mPosition[3] = 1.0f;
  r.mOrientation[3] = 1.0f;
  r.mValid = 1;
  return r;
}

bool IsGround(u32 c) { return c == kGroundLight || c == kGroundDark; }
int Red(u32 c) { return static_cast<int>(c & 0xFF); }
int Green(u32 c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(u32 c) { return static_cast<int>((c >> 16) & 0xFF); }
// Car 0's second livery colour (its engine cover and wings): red and blue well above green.
bool IsSecondLivery(u32 c) { return Red(c) > 2 * Green(c) + 8 && Blue(c) > 2 * Green(c) + 8; }

// The ground colour under screen pixel (x, y), found by casting the pixel's ray onto y = 0 (the
// texture's nearest texel, so away from tile edges it is exact).
u32 GroundColourAt(const f32 eye[3], const f32 target[3], f32 fov, f32 px, f32 py) {
  f32 dir[3];
  PixelRay(eye, target, fov, px, py, dir);
  if (dir[1] >= 0) return 0;
  const f32 t = -eye[1] / dir[1];
  const f32 gx = eye[0] + t * dir[0], gz = eye[2] + t * dir[2];
  if (std::fabs(gx) >= kGroundHalf || std::fabs(gz) >= kGroundHalf) return 0;
  const f32 tx = (gx + kGroundHalf) / kGroundTile, tz = (gz + kGroundHalf) / kGroundTile;
  const f32 fx = tx - std::floor(tx), fz = tz - std::floor(tz);
  return ((fx < 0.5f) == (fz < 0.5f)) ? kGroundLight : kGroundDark;
}

PlayerCameraData Mirror(const f32 position[3], const f32 target[3], s32 followedCar) {
  PlayerCameraData m = Camera(position, target, 0);
  m.SourceMode = 3;  // the shot number
  m.ShotId = 0;      // the view index
  m.ViewIndex = followedCar;
  m.SubjectCar = 0;  // mirror 0
  m.ViewFlags = 0;
  return m;
}

class GoldenScene : public RenderWorldTest {
 public:
  void Customise() override {
    InstallGround(mWorld);
    // These frames are checked against a black sky, without the sun's glow.
    mWorld.Register(RenderModuleId::kCloudRender, nullptr);
    mWorld.Register(RenderModuleId::kFlareRender, nullptr);
  }
  void TearDown() override {
    RenderWorldTest::TearDown();
    FreeGround();
  }
  // Two game ticks of the cars and the cameras, then three frames half way between them (the
  // models arrive on the first).
  void Run(const PlayerCameraData& camera, const PlayerCameraData* mirror = nullptr, bool carBehind = false) {
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      CarUpdateData car = CarAt(0, 0.0f, 0.0f);
      Send(CAR_UPDATED, &car);
      if (carBehind) {
        CarUpdateData behind = CarAt(1, 1.0f, -kBehind);
        Send(CAR_UPDATED, &behind);
      }
      PlayerCameraData c = camera;
      Send(PLAYER_CAMERA_UPDATED, &c);
      if (mirror) {
        PlayerCameraData m = *mirror;
        Send(PLAYER_MIRROR_UPDATED, &m);
      }
    }
    for (int i = 0; i < 3; ++i) Frame(kTick * 1.5f, i + 1);
  }
  // Checks the car and the ground of a frame seen from `eye` towards `target`.
  void ExpectCarOnGround(const f32 eye[3], const f32 target[3]) {
    // The body's corners (the model's box, the bridge's -0.1 m offset along z and the car
    // renderer's 0.15 m model offset cancel to within a few centimetres).
    f32 lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int corner = 0; corner < 8; ++corner) {
      const f32 p[3] = {(corner & 1) ? 0.95f : -0.95f, (corner & 2) ? 0.96f : 0.0f, (corner & 4) ? 2.4f : -2.35f};
      const ScreenPoint s = Project(eye, target, 70.0f, p);
      lo[0] = std::min(lo[0], s.x), lo[1] = std::min(lo[1], s.y);
      hi[0] = std::max(hi[0], s.x), hi[1] = std::max(hi[1], s.y);
    }
    // Every pixel off the car's box is sky above the horizon or the exact ground texel below it;
    // inside the box the car covers part of the picture.
    int carPixels = 0, checked = 0, wrongGround = 0;
    for (u32 y = 0; y < 512; y += 3)
      for (u32 x = 0; x < 512; x += 3) {
        const u32 c = Pixel(0, x, y);
        const bool inBox = x + 3 >= lo[0] && x <= hi[0] + 3 && y + 3 >= lo[1] && y <= hi[1] + 3;
        if (inBox) {
          if (!IsGround(c) && c != 0) ++carPixels;
          continue;
        }
        const u32 expected = GroundColourAt(eye, target, 70.0f, static_cast<f32>(x) + 0.5f, static_cast<f32>(y) + 0.5f);
        // Tile edges and the horizon may land a pixel either way.
        const bool edge =
            GroundColourAt(eye, target, 70.0f, static_cast<f32>(x) - 1.0f, static_cast<f32>(y) - 1.0f) != expected ||
            GroundColourAt(eye, target, 70.0f, static_cast<f32>(x) + 2.0f, static_cast<f32>(y) + 2.0f) != expected;
        if (edge) continue;
        ++checked;
        if (c != expected) ++wrongGround;
      }
    EXPECT_GT(checked, 10000);
    EXPECT_LT(wrongGround, checked / 200) << wrongGround << " of " << checked;
    const f32 area = (hi[0] - lo[0]) * (hi[1] - lo[1]) / 9.0f;
    EXPECT_GT(carPixels, static_cast<int>(area * 0.25f))
        << "box " << lo[0] << "," << lo[1] << " " << hi[0] << "," << hi[1];
    // The engine cover's top, in the second colour.
    const f32 cover[3] = {0.0f, 0.72f, -1.0f};
    const ScreenPoint s = Project(eye, target, 70.0f, cover);
    int second = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (IsSecondLivery(Pixel(0, static_cast<u32>(s.x + dx), static_cast<u32>(s.y + dy)))) ++second;
    EXPECT_GE(second, 12) << "at " << s.x << "," << s.y << ": " << std::hex
                          << Pixel(0, static_cast<u32>(s.x), static_cast<u32>(s.y));
  }

  static constexpr f32 kBehind = 9.0f;
};

TEST_F(GoldenScene, ChaseCameraShowsTheCarOnTheGroundWithTheMirrorAndDebugText) {
  const f32 eye[3] = {0.0f, 2.2f, -7.0f}, target[3] = {0.0f, 0.5f, 0.0f};
  // The mirror sits on the car and looks back at the car behind it (its own car, 0, is skipped).
  const f32 mirrorEye[3] = {0.0f, 1.0f, 0.3f}, mirrorTarget[3] = {0.0f, 0.6f, -10.0f};
  const PlayerCameraData mirror = Mirror(mirrorEye, mirrorTarget, 0);
  RenderDebugPrintf(0, 0, "ROW ZERO %d", 0);
  Run(Camera(eye, target, 1), &mirror, true);
  SaveFrame("golden_scene_chase.png");
  ASSERT_EQ(TheScreenPassList().mPassCount, 2);
  EXPECT_EQ(TheScreenPassList().mKinds, kPassFullScreen | kPassSingleMirror);

  // The mirror window and its frame: (512 - 150) / 2 = 181 to 331, 512 x 32/512 = 32 to 82.
  const s32 left = 181, right = 331, top = 32, bottom = 82;
  // The frame is drawn over the black sky in 0x26421305 with blend mode 2, Cd + (Cs - Cd) x As / 128
  // per channel; at the four corners a horizontal and a vertical strip overlap and blend twice.
  auto blend = [](u32 under) {
    u32 out = 0;
    for (int k = 0; k < 3; ++k) {
      const s32 s = static_cast<s32>((kMirrorFrameColour >> (8 * k)) & 0xFF),
                d = static_cast<s32>((under >> (8 * k)) & 0xFF);
      out |= static_cast<u32>(d + (((s - d) * 0x26) >> 7)) << (8 * k);
    }
    return out;
  };
  const u32 once = blend(0), twice = blend(once);
  auto expected = [&](s32 x, s32 y) {
    const bool row = y >= top - 2 && (y < top || (y >= bottom && y < bottom + 2)) && x >= left - 1 && x < right + 1;
    const bool column = (x == left - 1 || x == right) && y >= top - 2 && y < bottom + 2;
    return row && column ? twice : (row || column ? once : 0u);
  };
  for (s32 y = top - 2; y < bottom + 2; ++y)
    for (s32 x = left - 1; x < right + 1; ++x)
      if (y < top || y >= bottom || x < left || x >= right) {
        ASSERT_EQ(Pixel(0, x, y), expected(x, y)) << x << "," << y;
      }
  EXPECT_EQ(Pixel(0, left - 1, top - 2), twice);
  EXPECT_EQ(Pixel(0, left - 2, top + 10), 0u);
  EXPECT_EQ(Pixel(0, right + 1, top + 10), 0u);
  // Inside: the car behind (car 1, 1 m to the side) in the mirror picture, shown left-right
  // reversed. Seen by the mirror camera it lies left of the picture's centre (world +x is the
  // camera's left when it looks back along -z); the window shows it on the right.
  int leftHalf = 0, rightHalf = 0;
  for (s32 y = top; y < bottom; ++y)
    for (s32 x = left; x < right; ++x) {
      const u32 c = Pixel(0, x, y);
      // The ground is green above red and blue; the car's livery is grey, white and magenta.
      const bool green = Green(c) > Red(c) + 15 && Green(c) > Blue(c) + 15;
      if (!green && Red(c) + Green(c) + Blue(c) > 120) (x < (left + right) / 2 ? leftHalf : rightHalf)++;
    }
  EXPECT_GT(rightHalf, 100);
  EXPECT_GT(rightHalf, 2 * leftHalf);

  // Row 0 of the debug text: the grid is centred on the screen.
  const DEBUGTEXTRENDER& text = TheDebugText();
  ASSERT_TRUE(text.mLoaded);
  EXPECT_EQ(std::string(text.Row(0), 10), "ROW ZERO 0");
  int lit = 0, litBelow = 0;
  for (s32 y = text.mOriginY; y < text.mOriginY + text.mLineHeight; ++y)
    for (s32 x = text.mOriginX; x < text.mOriginX + 10 * text.mCharWidth; ++x)
      if (Red(Pixel(0, x, y)) > 60 && Green(Pixel(0, x, y)) > 60 && Blue(Pixel(0, x, y)) > 60) ++lit;
  for (s32 y = text.mOriginY + text.mLineHeight + 1; y < text.mOriginY + 2 * text.mLineHeight; ++y)
    for (s32 x = text.mOriginX; x < text.mOriginX + 10 * text.mCharWidth; ++x)
      if (Red(Pixel(0, x, y)) > 60 && Green(Pixel(0, x, y)) > 60 && Blue(Pixel(0, x, y)) > 60) ++litBelow;
  EXPECT_GT(lit, 40);
  EXPECT_EQ(litBelow, 0);
}

struct Preset {
  const char* name;
  f32 eye[3];
  f32 target[3];
};
class GoldenPresets : public GoldenScene, public ::testing::WithParamInterface<Preset> {};

TEST_P(GoldenPresets, TheCarStandsWhereTheCameraMathsPutsIt) {
  const Preset& p = GetParam();
  Run(Camera(p.eye, p.target, 1));
  SaveFrame(std::string("golden_scene_") + p.name + ".png");
  ExpectCarOnGround(p.eye, p.target);
}

INSTANTIATE_TEST_SUITE_P(TwoPresets, GoldenPresets,
                         ::testing::Values(Preset{"chase", {0.0f, 2.2f, -7.0f}, {0.0f, 0.5f, 0.0f}},
                                           Preset{"high", {6.0f, 7.0f, 5.0f}, {0.0f, 0.3f, 0.0f}}),
                         [](const ::testing::TestParamInfo<Preset>& i) { return std::string(i.param.name); });

// The cockpit: the driver's view past the mirror housings, with both side mirrors' passes; the
// glass of the own car shows them (the car behind in its livery, in each mirror), and without
// the mirror passes the glass is back in its own dark material.
TEST_F(GoldenScene, TheCockpitsSideMirrorsShowTheCarBehind) {
  const f32 eye[3] = {0.0f, 1.05f, -0.3f}, target[3] = {0.0f, 0.45f, 5.0f};
  PlayerCameraData mirrors[kCarMirrors];
  for (s32 k = 0; k < kCarMirrors; ++k) {
    const f32 side = k == 0 ? 1.0f : -1.0f;
    const f32 at[3] = {side * 0.6f, 0.6f, 0.3f}, back[3] = {side * 0.6f, 0.55f, -10.0f};
    mirrors[k] = Mirror(at, back, 0);
    mirrors[k].SourceMode = 10 + k;  // the shot numbers of the side mirrors
    mirrors[k].SubjectCar = k;       // the mirror index
  }
  for (s32 tick = 1; tick <= 2; ++tick) {
    AtGameTick(tick, kTick * static_cast<f32>(tick));
    CarUpdateData own = CarAt(0, 0.0f, 0.0f), behind = CarAt(1, 0.0f, -4.0f);
    own.mEngineSpeed = 17000.0f;  // high revs: the rev lights on the steering wheel are lit
    own.mGear = 4;
    Send(CAR_UPDATED, &own);
    Send(CAR_UPDATED, &behind);
    PlayerCameraData c = Camera(eye, target, 1);
    Send(PLAYER_CAMERA_UPDATED, &c);
    for (PlayerCameraData& m : mirrors) {
      PlayerCameraData copy = m;
      Send(PLAYER_MIRROR_UPDATED, &copy);
    }
  }
  testsupport::Capture<s32> inView(FOCUS_CAR_IN_VIEW);
  for (int i = 0; i < 4; ++i) Frame(kTick * 1.5f, i + 1);
  SaveFrame("golden_scene_cockpit_mirrors.png");
  // The own car was drawn: its details are there for the other render modules, and each main
  // pass said so.
  ASSERT_EQ(inView.mRecords.size(), 4u);
  EXPECT_EQ(inView.mRecords.back(), 1);
  const CarRenderDetails* details = TheCarRender().GetCarRenderDetails();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->mCar, 0);
  EXPECT_LT(details->mBoundsMin[2], details->mBoundsMax[2]);
  ASSERT_EQ(TheScreenPassList().mKinds, kPassFullScreen | kPassTwinMirror);
  const CARRENDER& cars = TheCarRender();
  EXPECT_EQ(cars.mLiveMirrors, 1);
  EXPECT_EQ(cars.mLiveMirrorCar, 0);
  EXPECT_GT(TheSteeringWheel().mRevLevels[0], 0.7f);
  EXPECT_NE(Scene::State().mContexts[0].mTails[TheSteeringWheel().mRevMaterial], nullptr);
  // Each glass's middle, on the screen: the car behind, in its bright livery, not the dark glass.
  for (s32 k = 0; k < kCarMirrors; ++k) {
    const f32 side = k == 0 ? 1.0f : -1.0f;
    const f32 glass[3] = {side * 0.45f, 0.63f, 0.498f};
    const ScreenPoint s = Project(eye, target, 70.0f, glass);
    int bright = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        const u32 c =
            Pixel(0, static_cast<u32>(s.x + static_cast<f32>(dx)), static_cast<u32>(s.y + static_cast<f32>(dy)));
        if (Red(c) + Green(c) + Blue(c) > 200) ++bright;
      }
    EXPECT_GT(bright, 0) << "mirror " << k << " at " << s.x << "," << s.y;
  }
  display::Picture picture;
  picture.Resize(512, 512);
  for (u32 y = 0; y < 512; ++y)
    for (u32 x = 0; x < 512; ++x) picture.SetPixel(x, y, Pixel(0, x, y));
  EXPECT_EQ(testsupport::CheckGoldenFrame("cockpit_mirrors", picture), "");
}

}  // namespace
}  // namespace scenetest

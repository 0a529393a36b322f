// The car renderer and its moving parts: the damage image and palette, the shadow-mask palette,
// the wheel blur levels, brake glow and rev lights, the sample disc's wheel models and textures,
// and golden frames of three cars on the ground (one damaged, wheels at two blur levels), dry and
// in rain.
#include "render/scene/car_render.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge_car.h"
#include "core/debug_output.h"
#include "ground_module.h"
#include "physics/tyre_dirt.h"
#include "platform/display/display.h"
#include "render/scene/scenery_links.h"
#include "render/scene/screen_effects.h"
#include "render/scene/small_modules.h"
#include "render/scene/wet_track_render.h"
#include "render/scene/wheel_render.h"
#include "render_world_fixture.h"
#include "tools/mkdisc/cars/car_parts.h"

namespace scenetest {
namespace {

u32 Fnv(const u8* p, u32 n) {
  u32 h = 2166136261u;
  for (u32 i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

TEST(CarDamage, ThePaletteRampsAlphaToHalfAndPaintingKeepsTheLargerValue) {
  EXPECT_EQ(CarDamagePaletteEntry(0), 0x00202220u);
  EXPECT_EQ(CarDamagePaletteEntry(15) >> 24, 128u);
  EXPECT_EQ(CarDamagePaletteEntry(15) & 0xFFFFFFu, 0x202220u);
  std::vector<u8> image(kDamageBytes, 0);
  CarDamagePaint(image.data(), 10.0f, 5.0f, 9.0f);
  CarDamagePaint(image.data(), 11.0f, 5.0f, 4.0f);
  CarDamagePaint(image.data(), 10.0f, 5.0f, 3.0f);  // smaller: kept
  EXPECT_EQ(CarDamageTexel(image.data(), 10, 5), 9u);
  EXPECT_EQ(CarDamageTexel(image.data(), 11, 5), 4u);
  EXPECT_EQ(image[5 * (kDamageWidth / 2) + 5], 0x49);  // even x in the low nibble
  // Off the image: nothing written, nothing outside the buffer touched.
  CarDamagePaint(image.data(), -1.0f, 5.0f, 15.0f);
  CarDamagePaint(image.data(), 128.0f, 63.0f, 15.0f);
  CarDamagePaint(image.data(), 3.0f, 64.0f, 15.0f);
  u32 painted = 0;
  for (u8 b : image) painted += b != 0;
  EXPECT_EQ(painted, 1u);
}

TEST(CarDamage, AScriptedSequenceOfHitsGivesAKnownImage) {
  CARRENDER render;
  render.mSeed = 12345u;
  std::vector<u8> image(kDamageBytes, 0);
  CarDamageRecord record;
  record.mpImage = image.data();
  struct Hit {
    f32 position[4], direction[4], strength;
  };
  // A nose hit, a side swipe and a light rear tap.
  const Hit hits[] = {{{0.0f, 0.3f, 2.0f, 1}, {0, 0, -300.0f, 0}, 0.8f},
                      {{0.7f, 0.3f, 0.0f, 1}, {-150.0f, 0, 60.0f, 0}, 0.5f},
                      {{-0.2f, 0.4f, -1.9f, 1}, {0, 0, 90.0f, 0}, 0.2f}};
  for (const Hit& h : hits) render.ApplyDamage(record, h.position, h.direction, h.strength);
  EXPECT_FLOAT_EQ(record.mAccumulated, 1.5f);
  u32 painted = 0, strongest = 0;
  for (u32 y = 0; y < kDamageHeight; ++y)
    for (u32 x = 0; x < kDamageWidth; ++x) {
      const u32 t = CarDamageTexel(image.data(), x, y);
      painted += t != 0;
      strongest = t > strongest ? t : strongest;
    }
  EXPECT_GT(painted, 1000u);
  EXPECT_LE(strongest, 15u);
  EXPECT_EQ(Fnv(image.data(), kDamageBytes), 2722797165u) << painted << " texels, strongest " << strongest;
  // The same seed and hits give the same image.
  CARRENDER again;
  again.mSeed = 12345u;
  std::vector<u8> second(kDamageBytes, 0);
  CarDamageRecord other;
  other.mpImage = second.data();
  for (const Hit& h : hits) again.ApplyDamage(other, h.position, h.direction, h.strength);
  EXPECT_EQ(image, second);
}

// Crash hits as the bridge hands them over: a touch prints no warning and a hard hit paints a
// streak that starts at the contact and stays on the image, whatever the car's heading.
TEST(CarDamage, ABridgeHitPaintsAtItsContactWithoutRunningOffTheImage) {
  struct Case {
    const char* name;
    f32 point[3], normal[3];  // car frame; the normal into the car, before the car's turn
    f32 impulse;
    bool paints;
  };
  const Case cases[] = {
      {"car-to-car touch", {0.6f, 0.3f, 0.5f}, {-1, 0, 0}, 1.0f, false},
      {"barrier touch", {0.8f, 0.3f, -0.5f}, {-1, 0, 0}, 600.0f, false},
      {"barrier scrape", {0.8f, 0.3f, -0.5f}, {-1, 0, 0}, 3000.0f, true},
      {"hard side hit", {0.9f, 0.3f, 0.0f}, {-1, 0, 0}, 20000.0f, true},
      {"hard nose hit", {0.0f, 0.2f, 2.3f}, {0, 0, -1}, 40000.0f, true},
      {"hard rear hit", {-0.3f, 0.4f, -2.2f}, {0.3f, 0, 0.95f}, 15000.0f, true},
  };
  for (f32 heading : {0.0f, 1.2f, 3.0f}) {
    f32 world[4][4] = {};
    const f32 c = std::cos(heading), s = std::sin(heading);
    world[0][0] = c;
    world[0][2] = -s;
    world[1][1] = 1.0f;
    world[2][0] = s;
    world[2][2] = c;
    world[3][0] = 120.0f;
    world[3][2] = -40.0f;
    world[3][3] = 1.0f;
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + " heading " + std::to_string(heading));
      CarCollisionSample hit{};
      for (int r = 0; r < 3; ++r) {
        hit.mVector2[r] = k.point[r];
        // The bridge carries the normal in world axes.
        hit.mVector1[r] = k.normal[0] * world[0][r] + k.normal[1] * world[1][r] + k.normal[2] * world[2][r];
      }
      hit.mMagnitude = k.impulse;
      CarDamageHit damage;
      ASSERT_TRUE(CarDamageHitOf(hit, world, &damage));
      EXPECT_LE(damage.mStrength, 1.0f);
      CARRENDER render;
      render.mSeed = 7u;
      std::vector<u8> image(kDamageBytes, 0);
      CarDamageRecord record;
      record.mpImage = image.data();
      ScopedDebugCapture capture;
      render.ApplyDamage(record, damage.mPosition, damage.mDirection, damage.mStrength);
      EXPECT_EQ(capture.Text().find("WARNING"), std::string::npos) << capture.Text();
      EXPECT_FLOAT_EQ(record.mAccumulated, damage.mStrength);
      // The painted texels gather round the contact's texel.
      const f32 u = 0.45f * k.point[0] + 0.5f, v = -0.2f * k.point[2] + 0.5f;
      u32 painted = 0;
      f32 far = 0.0f;
      for (u32 y = 0; y < kDamageHeight; ++y)
        for (u32 x = 0; x < kDamageWidth; ++x)
          if (CarDamageTexel(image.data(), x, y)) {
            ++painted;
            const f32 du = (static_cast<f32>(x) + 0.5f) / kDamageWidth - u;
            const f32 dv = (static_cast<f32>(y) + 0.5f) / kDamageHeight - v;
            far = std::fmax(far, std::sqrt(du * du + dv * dv));
          }
      EXPECT_EQ(painted > 0, k.paints) << painted;
      EXPECT_LT(far, 0.6f) << "a streak from the contact across the image";
    }
  }
  // No impulse, no hit.
  CarCollisionSample none{};
  const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  CarDamageHit damage;
  EXPECT_FALSE(CarDamageHitOf(none, identity, &damage));
}

TEST(CarShadowMask, APartOffTheCarOrAWheelOffTheGroundClearsItsEntry) {
  u32 palette[16];
  CarShadowMaskPalette(kCarBodyAllParts, 0xF, palette);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(palette[i], kShadowMaskPresent) << i;
  for (u32 i = 8; i < 16; ++i) EXPECT_EQ(palette[i], 0u) << i;
  // Part 3 is entry 1, part 4 entry 7, wheel 2 entry 5.
  CarShadowMaskPalette(kCarBodyAllParts & ~(1u << 3) & ~(1u << 4), 0xF & ~(1u << 2), palette);
  EXPECT_EQ(palette[1], kShadowMaskAbsent);
  EXPECT_EQ(palette[7], kShadowMaskAbsent);
  EXPECT_EQ(palette[5], kShadowMaskAbsent);
  EXPECT_EQ(palette[0], kShadowMaskPresent);
  EXPECT_EQ(palette[3], kShadowMaskPresent);
}

TEST(Wheels, BlurLevelsBrakeGlowAndRevLightsFollowTheirRules) {
  struct Blur {
    f32 rate;
    s32 level;
  };
  for (const Blur& b :
       {Blur{0.0f, 0}, Blur{44.9f, 0}, Blur{45.0f, 1}, Blur{-60.0f, 1}, Blur{-90.0f, 2}, Blur{500.0f, 2}})
    EXPECT_EQ(WheelBlurLevel(b.rate), b.level) << b.rate;
  struct Glow {
    f32 temperature, glow;
  };
  for (const Glow& g :
       {Glow{20.0f, 0.0f}, Glow{150.0f, 0.0f}, Glow{175.0f, 1.0f}, Glow{200.0f, 2.0f}, Glow{900.0f, 2.0f}})
    EXPECT_FLOAT_EQ(WheelBrakeGlow(g.temperature), g.glow) << g.temperature;
  EXPECT_FLOAT_EQ(STEERINGWHEELRENDER::RevLightLevel(0.0f, 0.0f), 0.5283019f);
  EXPECT_FLOAT_EQ(STEERINGWHEELRENDER::RevLightLevel(10.0f, 0.0f), 0.7924528f);
  EXPECT_FLOAT_EQ(STEERINGWHEELRENDER::RevLightLevel(-10.0f, 0.0f), 0.26415095f);
  EXPECT_EQ(std::string(WheelRimTexture(1, 2)), "Silver_wheel_e");
  EXPECT_EQ(std::string(WheelRimTexture(3, 1)), "Benetti_blur_c");
  EXPECT_EQ(std::string(WheelSidewallTexture(1, 0)), "Gen_michelin_sidewall_blur_a");
  // The rev lights: none lit at the lowest level, half at a quarter of the way, all from the
  // middle level up; the span slides from the dark half to the lit one.
  EXPECT_FLOAT_EQ(RevLightShare(0.26415095f), 0.0f);
  EXPECT_NEAR(RevLightShare(0.26415095f * 1.5f), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(RevLightShare(0.7924528f), 1.0f);
  EXPECT_FLOAT_EQ(RevLightOffset(0.26415095f), 0.5f);
  EXPECT_NEAR(RevLightOffset(0.5283019f) + kRevLightSpan, 0.5f, 1e-6f);
  EXPECT_LT(STEERINGWHEELRENDER::RevLightLevel(RevLightRevs(6000.0f), 3.0f), 0.27f);
  EXPECT_GT(STEERINGWHEELRENDER::RevLightLevel(RevLightRevs(17000.0f), 3.0f), 0.7f);
  // Wheelspin spray: rear wheels only, slipping over 10 on tarmac with the car below 20 m/s.
  struct Spray {
    bool rear;
    f32 slip, speed;
    s32 surface, marks;
    bool thrown;
  };
  WheelSprayLayer layers[kSprayLayers];
  for (const Spray& c :
       {Spray{true, 15, 5, 0, 1, true}, Spray{false, 15, 5, 0, 1, false}, Spray{true, 10, 5, 0, 1, false},
        Spray{true, 15, 20, 0, 1, false}, Spray{true, 15, 5, 2, 1, false}, Spray{true, 15, 5, 0, 0, false}})
    EXPECT_EQ(WheelSprayLayers(c.rear, c.slip, c.speed, c.surface, c.marks, 0.0f, 1.0f, layers), c.thrown)
        << c.rear << " " << c.slip << " " << c.speed << " " << c.surface << " " << c.marks;
  ASSERT_TRUE(WheelSprayLayers(true, 10.1f, 0.0f, 0, 1, 0.0f, 1.0f, layers));
  EXPECT_FLOAT_EQ(layers[0].mAlpha, 0.5f);  // raised to the floor
  ASSERT_TRUE(WheelSprayLayers(true, 40.0f, 0.0f, 0, 1, 0.0f, 1.0f, layers));
  EXPECT_FLOAT_EQ(layers[2].mAlpha, 2.0f);     // held at the ceiling
  EXPECT_NEAR(layers[0].mPhase, 1.0f, 1e-5f);  // 0 - 3 x 1, wrapped into 0..4
  ASSERT_TRUE(WheelSprayLayers(true, 40.0f, 0.0f, 0, 1, 1.0f, 1.0f, layers));
  EXPECT_FLOAT_EQ(layers[1].mAlpha, 2.0f * 0.001f);  // a full spray factor leaves a trace
  // A cold disc keeps its light; a glowing one turns red-hot.
  LightSet cold{}, hot{};
  WheelGlowLights(&cold, 0.0f);
  EXPECT_EQ(cold.mAmbient[0], 0.0f);
  WheelGlowLights(&hot, WheelBrakeGlow(400.0f));
  EXPECT_FLOAT_EQ(hot.mAmbient[0], 1.0f);
  EXPECT_FLOAT_EQ(hot.mAmbient[1], 0.3f);
  EXPECT_GT(hot.mAmbient[0], 3.0f * hot.mAmbient[1]);
}

TEST(Wheels, TheDirtPaletteTakesTheLargestBuildUpAndCoversMoreOfTheTyreTheDrierItIs) {
  constexpr u32 kGravel = 0x405060u;
  const u32 mud = kMudColour;
  struct Case {
    f32 buildUp[5];
    f32 wetness;
    bool drawn;
    u32 colour;       // of the dirt entries
    s32 dirtEntries;  // how many of entries 3, 2, 1 hold the dirt colour
    u32 dirtAlpha, wetAlpha;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, 0.0f, false, 0, 0, 0, 0},
      // Water only: the mud colour at the wetness in entries 1 to 3.
      {{0, 0, 0, 0, 0}, 0.5f, true, mud, 0, 0, 64},
      // Gravel alone: every entry dirt.
      {{1, 0, 0, 0, 0}, 0.0f, true, kGravel, 3, 128, 0},
      // Share 0.5: entry 3 only; 0.75: entries 3 and 2.
      {{0, 0.5f, 0, 0, 0}, 0.5f, true, kDirtColours[1], 1, 64, 64},
      {{0, 0, 0, 0.75f, 0}, 0.25f, true, kDirtColours[3], 2, 96, 32},
      // Share exactly 0.3 is not past it.
      {{0, 0, 0.3f, 0, 0}, 0.7f, true, kDirtColours[2], 0, 38, 89},
      // Ties: the earlier of the order gravel, loam, grass, clay, sand keeps it.
      {{0, 0.4f, 0, 0.4f, 0.4f}, 0.0f, true, kDirtColours[3], 3, 51, 0},
      {{0.4f, 0, 0, 0.4f, 0}, 0.0f, true, kGravel, 3, 51, 0},
      // A later one strictly larger wins.
      {{0.4f, 0, 0.41f, 0.4f, 0}, 0.0f, true, kDirtColours[2], 3, 52, 0},
  };
  for (const Case& c : cases) {
    u32 out[4] = {1, 1, 1, 1};
    const bool drawn = WheelDirtPalette(c.buildUp, c.wetness, kGravel, out);
    ASSERT_EQ(drawn, c.drawn) << c.wetness;
    if (!drawn) continue;
    EXPECT_EQ(out[0], 0u);
    for (s32 e = 1; e <= 3; ++e) {
      const bool dirt = e > 3 - c.dirtEntries;
      EXPECT_EQ(out[e] & 0xFFFFFFu, dirt ? c.colour : mud) << e;
      EXPECT_EQ(out[e] >> 24, dirt ? c.dirtAlpha : c.wetAlpha) << e;
    }
  }
}

TEST(SampleCarParts, TheDiscHoldsEveryModelAndTextureTheRenderersName) {
  mkdisc::DiscTree tree;
  mkdisc::WriteSampleCarParts(tree);
  for (const char* model : {"FrontWheel", "RearWheel", "ft_disc_assy_3", "rr_disc_assy_3", "default_steer_01",
                            "Rivale_steer_01", "Jagara_steer_01"})
    EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + model + ".cpm")) << model;
  for (s32 arm = 0; arm < kSuspensionArmModels; ++arm)
    EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + SuspensionArmName(arm) + ".cpm")) << arm;
  for (const char* texture : {kMichelinArmOwn, kMichelinArmLivery})
    EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + texture + ".ssh")) << texture;
  for (s32 level = 0; level < kBlurLevels; ++level) {
    for (s32 style = 0; style < kWheelStyles; ++style)
      EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + WheelRimTexture(style, level) + ".ssh"));
    for (s32 brand = 0; brand < kTyreBrands; ++brand)
      EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + WheelSidewallTexture(brand, level) + ".ssh"));
    for (s32 kind = 0; kind < kTreadKinds; ++kind)
      EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + WheelTreadTexture(kind, level) + ".ssh"));
  }
  for (const char* colours : kCarColourTextureNames)
    EXPECT_TRUE(tree.Has(std::string("gfx/cars/") + colours + ".ssh")) << colours;
  // The wheel: one part at three levels, its materials the names the renderer swaps.
  const mkdisc::CpmContent wheel = mkdisc::MakeSampleWheel(0.33f, 0.32f);
  ASSERT_EQ(wheel.parts.size(), 1u);
  EXPECT_EQ(wheel.parts[0].levels.size(), 3u);
  ASSERT_EQ(wheel.materials.size(), 3u);
  EXPECT_EQ(wheel.materials[0].texture, "GEN_Tamsk_tyre_side_a");
  EXPECT_EQ(wheel.materials[1].texture, "Gen_bridgestone_sidewall_blur_a");
  EXPECT_EQ(wheel.materials[2].texture, "Silver_wheel");
}

u32 Spokes(f32 angle, f32) { return std::cos(5.0f * angle) > 0.0f ? 0xFFFFFFu : 0u; }

TEST(SampleCarParts, AFullTurnOfBlurMakesTheRimEvenAndNoBlurKeepsTheSpokes) {
  const u32 a = mkdisc::SampleWheelTexel(Spokes, 0.0f, 0.5f, 0.0f),
            b = mkdisc::SampleWheelTexel(Spokes, 0.63f, 0.5f, 0.0f);
  EXPECT_NE(a, b);
  const f32 turn = 2.0f * 3.14159265f;
  const u32 c = mkdisc::SampleWheelTexel(Spokes, 0.0f, 0.5f, turn),
            d = mkdisc::SampleWheelTexel(Spokes, 0.63f, 0.5f, turn);
  for (int k = 0; k < 24; k += 8) EXPECT_NEAR(static_cast<int>((c >> k) & 0xFF), static_cast<int>((d >> k) & 0xFF), 12);
}

// Three cars side by side seen from behind and above: car 0 on the left with still wheels, car 1
// in the middle damaged, car 2 on the right with its wheels spinning fast.
class GoldenCars : public RenderWorldTest {
 public:
  static constexpr f32 kSpacing = 3.0f;
  void Customise() override { InstallGround(mWorld); }
  void TearDown() override {
    RenderWorldTest::TearDown();
    FreeGround();
  }
  static CarUpdateData Car(s32 car, f32 x, f32 spin) {
    CarUpdateData r{};
    r.mCarIndex = car;
    r.mPosition[0] = x;
    r.mPosition[3] = 1.0f;
    r.mOrientation[3] = 1.0f;
    r.mValid = 1;
    const f32 corners[kWheelsPerCar][3] = {
        {-0.78f, 0.33f, 1.45f}, {0.78f, 0.33f, 1.45f}, {-0.78f, 0.35f, -1.3f}, {0.78f, 0.35f, -1.3f}};
    for (s32 w = 0; w < kWheelsPerCar; ++w) {
      CarWheelState& s = r.mWheelsA[w];
      // The physics' wheel frame: the axle z to the car's left, y up, x forward.
      s.mRows[0][2] = s.mRows[1][1] = s.mRows[3][3] = 1.0f;
      s.mRows[2][0] = -1.0f;
      for (int k = 0; k < 3; ++k) s.mPosition[k] = corners[w][k] + r.mPosition[k];
      s.mPosition[3] = 1.0f;
      s.mOrientation[3] = 1.0f;
      s.mVectorB[0] = s.mPosition[0];
      s.mVectorB[2] = s.mPosition[2];
      s.mScalar0 = spin;
      s.mScalar5 = car == 2 ? 400.0f : 20.0f;         // the right car's brakes glow
      if (car == 0 && w >= 2) s.mVectorA[0] = 15.0f;  // the left car spins its rear wheels
      s.mActive = s.mWord1 = s.mWord2 = 1;
      if (car == sDirtyCar) {
        s.mBuildUp[static_cast<s32>(TyreDirtKind::kGravel)] = 0.9f;
        s.mWetness = 0.05f;
      }
    }
    return r;
  }
  static inline s32 sDirtyCar = -1;
  void Run(bool rain, s32 subject = 7) {
    const f32 hitAt[4] = {0.0f, 0.3f, 2.0f, 1}, hitDir[4] = {0, 0, -40.0f, 0};
    for (s32 tick = 1; tick <= 2; ++tick) {
      AtGameTick(tick, kTick * static_cast<f32>(tick));
      const f32 spins[3] = {0.0f, 20.0f, 120.0f};
      for (s32 car = 0; car < 3; ++car) {
        CarUpdateData r = Car(car, kSpacing * static_cast<f32>(car - 1), spins[car]);
        Send(CAR_UPDATED, &r);
      }
      PlayerCameraData c{};
      c.Position[1] = 3.0f;
      c.Position[2] = -8.0f;
      c.Position[3] = 1.0f;
      c.Direction[1] = -0.25f;
      c.Direction[2] = 1.0f;
      c.Up[1] = 1.0f;
      c.FieldOfView = 70.0f;
      c.ShotId = 1;
      c.SubjectCar = subject;  // 7: a car not on screen, so every car gets the ground shadow
      c.ViewFlags = static_cast<u32>(ViewClass::kGameCamera) << kViewClassShift;
      Send(PLAYER_CAMERA_UPDATED, &c);
      WeatherRecord w{};
      w.mRain = rain ? 1.0f : 0.0f;
      w.mWetness = rain ? 0.5f : 0.0f;
      Send(DYNAMIC_WEATHER_UPDATED, &w);
      BridgeRaceTimeRecord clock{3.0f, 24.0f, kTick};
      Send(RACE_TIME_UPDATED, &clock);
    }
    CARRENDER& cars = TheCarRender();
    cars.mSeed = 99u;
    cars.ApplyDamage(cars.mDamage[1], hitAt, hitDir, 1.0f);
    for (int i = 0; i < 3; ++i) Frame(kTick * 1.5f, i + 1);
  }
  void ExpectThreeCars() {
    CARRENDER& cars = TheCarRender();
    EXPECT_EQ(cars.mCarsDrawn, 3);
    EXPECT_GE(cars.mShadowsDrawn, 3);
    // Every wheel in the main pass (and again in the wet reflection pass when the road is wet).
    EXPECT_GE(TheWheelRender().mDrawn, 3 * kWheelsPerCar);
    for (s32 w = 0; w < kWheelsPerCar; ++w) {
      EXPECT_EQ(TheWheelRender().mLevels[0][w], 0);
      EXPECT_EQ(TheWheelRender().mLevels[2][w], 2);
    }
    EXPECT_GT(cars.mDamage[1].mAccumulated, 0.0f);
    EXPECT_EQ(cars.mDamage[0].mAccumulated, 0.0f);
    EXPECT_GE(TheWheelRender().mGlowing, kWheelsPerCar);
    EXPECT_GE(TheWheelRender().mSprays, 2);
  }
  std::vector<u32> Picture() {
    std::vector<u32> out(512 * 512);
    for (u32 y = 0; y < 512; ++y)
      for (u32 x = 0; x < 512; ++x) out[y * 512 + x] = Pixel(0, x, y);
    return out;
  }
};

TEST_F(GoldenCars, ThreeCarsWithTheirShadowsOneDamagedAndWheelsAtTwoBlurLevels) {
  Run(false);
  SaveFrame("golden_cars.png");
  ExpectThreeCars();
  // Each body covers the middle of its car on screen.
  const u32 bodies[3][2] = {{90, 320}, {256, 315}, {415, 320}};
  for (const auto& b : bodies) {
    const u32 c = Pixel(0, b[0], b[1]);
    EXPECT_NE(c, kGroundLight) << b[0];
    EXPECT_NE(c, kGroundDark) << b[0];
  }
  // Behind the left and middle cars the ground is darkened by their shadows: greenish pixels that
  // are neither tile colour.
  int shaded = 0;
  for (u32 y = 345; y < 372; ++y)
    for (u32 x = 30; x < 320; ++x) {
      const u32 c = Pixel(0, x, y);
      const u32 r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
      if (c != kGroundLight && c != kGroundDark && g > r && g > b) ++shaded;
    }
  EXPECT_GT(shaded, 500);
  u32 damaged = 0;
  for (u32 i = 0; i < kDamageBytes; ++i) damaged += TheCarRender().mDamage[1].mpImage[i] != 0;
  EXPECT_GT(damaged, 0u);
  // The last car (brand 1) hangs its wheels on that brand's front arms and the rear arm.
  const s32* arms = TheSuspensionRender().mLastArms;
  EXPECT_EQ(TyreBrandOf(2), 1);
  EXPECT_EQ(arms[0], 2);
  EXPECT_EQ(arms[1], 3);
  EXPECT_EQ(arms[2], 4);
  EXPECT_EQ(arms[3], 4);
  EXPECT_EQ(SuspensionArmOf(0, 1), 1);
  EXPECT_NE(Scene::State().mContexts[0].mTails[TheSuspensionRender().mMichelinMaterial], nullptr)
      << "its front arms are drawn in the brand's material";
}

// The live reflection: what lies below the car's top on the screen is looked up mirrored above it,
// and a car behind the camera has none.
TEST(CarReflection, TheLiveLookupMirrorsThePictureAboveTheCar) {
  // Car space straight into clip space 10 m ahead: x / w and y / w are x / 10 and y / 10.
  const f32 clip[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 10}};
  const f32 mn[4] = {-1, 0, -2, 0}, mx[4] = {1, 1, 2, 0};
  f32 m[4][4];
  ASSERT_TRUE(CarLiveReflectionMatrix(clip, mn, mx, 1.0f, m));
  auto v = [&](f32 y) { return y * m[1][1] + m[3][1]; };
  const f32 topOnScreen = 0.5f - 0.5f * 1.0f / 10.0f;
  EXPECT_LT(v(0.0f), topOnScreen) << "the bottom of the body shows the picture above the car";
  EXPECT_LT(v(0.0f), v(1.0f)) << "mirrored: lower on the body is higher in the picture";
  const f32 behind[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, -10}};
  EXPECT_FALSE(CarLiveReflectionMatrix(behind, mn, mx, 1.0f, m));
}

// The own car of an attached game camera wears the live reflection, the others the cloud map; the
// reflection changes the own car's paint on the screen.
TEST_F(GoldenCars, TheOwnCarReflectsTheLivePictureAndTheOthersTheClouds) {
  Run(false, 1);
  CARRENDER& cars = TheCarRender();
  EXPECT_EQ(cars.mLiveReflections, 1);
  EXPECT_EQ(cars.mCloudReflections, 2);
  SaveFrame("golden_cars_reflection.png");
  const std::vector<u32> reflected = Picture();
  TheModelGlobals().mReflectionScale = 0.0f;
  Frame(kTick * 1.5f, 4);
  TheModelGlobals().mReflectionScale = 1.5f;
  const std::vector<u32> plain = Picture();
  int changed = 0;
  for (u32 y = 280; y < 340; ++y)
    for (u32 x = 200; x < 312; ++x) changed += reflected[y * 512 + x] != plain[y * 512 + x];
  EXPECT_GT(changed, 200);
}

TEST_F(GoldenCars, TheCarOffTheGravelDrawsItsWheelsAgainInOneSharedDirtPalette) {
  sDirtyCar = 1;
  const u32 roundGravel = gGravelColour;
  gGravelColour = 0x4A6A7Au;
  Run(false);
  sDirtyCar = -1;
  SaveFrame("golden_cars_dirt.png");
  ExpectThreeCars();
  WHEELRENDER& wheels = TheWheelRender();
  ASSERT_NE(wheels.mpDirtTexture, nullptr);
  EXPECT_EQ(wheels.mpDirtTexture->mSlotCapacity, kCarCount * kWheelsPerCar) << "the disc's dirt texture";
  EXPECT_EQ(wheels.mDirty, kWheelsPerCar) << "the middle car's four wheels, the others clean";
  EXPECT_EQ(wheels.mDirtPaletteCount, 1) << "four wheels alike share one palette";
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    EXPECT_EQ(wheels.mDirtSlots[1][w], 0);
    EXPECT_EQ(wheels.mDirtSlots[0][w], -1);
    EXPECT_NE(Scene::State().mContexts[0].mTails[wheels.mDirtMaterials[1][w]], nullptr) << w;
  }
  // Gravel is the largest amount and holds 0.9 / 0.95 of the tyre: entries 3, 2 and 1 are dirt.
  EXPECT_EQ(wheels.mpDirtPalettes[0][1] & 0xFFFFFFu, gGravelColour & 0xFFFFFFu);
  EXPECT_EQ(wheels.mpDirtPalettes[0][1] >> 24, static_cast<u32>(0.9f * 128.0f));
  EXPECT_EQ(wheels.mpDirtPalettes[0][0], 0u);
  gGravelColour = roundGravel;
}

// The advantage mode: the view's own car (the middle one) whole, the other two as ghosts in their
// bodies' second materials with their wheels in the overlay materials and no driver.
class AdvantageCars : public GoldenCars {
 public:
  void Customise() override {
    GoldenCars::Customise();
    gSceneryLinks.GameplayMode = [] { return kSceneryAdvantageMode; };
  }
  void TearDown() override {
    gSceneryLinks.GameplayMode = nullptr;
    GoldenCars::TearDown();
  }
};

TEST_F(AdvantageCars, TheOwnCarIsWholeAndTheOthersAreGhostsWithOverlaidWheels) {
  Run(false, 1);
  SaveFrame("golden_cars_advantage.png");
  CARRENDER& cars = TheCarRender();
  WHEELRENDER& wheels = TheWheelRender();
  EXPECT_TRUE(cars.mAdvantage);
  EXPECT_EQ(cars.mSolidCars, 1);
  EXPECT_EQ(cars.mGhostCars, 2);
  EXPECT_EQ(cars.mLiveReflections, 1) << "the own car keeps its reflection";
  EXPECT_EQ(cars.mCloudReflections, 0) << "a ghost has none";
  EXPECT_EQ(wheels.mOverlaid, 2 * kWheelsPerCar);
  const auto& tails = Scene::State().mContexts[0].mTails;
  ASSERT_NE(cars.mModels[0].mpSecondMaterials, nullptr);
  int ghostMaterials = 0;
  for (u32 i = 0; i < cars.mModels[0].Header()->mMaterialCount; ++i)
    ghostMaterials += cars.mModels[0].mpSecondMaterials[i] >= 0 && tails[cars.mModels[0].mpSecondMaterials[i]];
  EXPECT_GT(ghostMaterials, 0) << "the left car's body in its second materials";
  EXPECT_NE(tails[wheels.mRimOverlays[WheelStyleOf(0)][0]], nullptr) << "its still wheels' overlay rims";
  EXPECT_NE(tails[wheels.mRimOverlays[WheelStyleOf(2)][2]], nullptr) << "the right car's, blurred";
  EXPECT_EQ(tails[wheels.mRimOverlays[WheelStyleOf(1)][1]], nullptr) << "the own car's wheels are its own";
  const EngineMaterial* overlay = EngineMaterialManager::GetRecord(wheels.mRimOverlays[0][0]);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->BlendMode(), 3u);
  EXPECT_EQ(overlay->mTexture & mat_tex::kTextureAlpha, 0u) << "the overlay takes no alpha from the texture";
}

// Outside the advantage mode no body has second materials and no wheel is overlaid.
TEST_F(GoldenCars, OutsideTheAdvantageModeEveryCarIsWhole) {
  Run(false, 1);
  EXPECT_FALSE(TheCarRender().mAdvantage);
  EXPECT_EQ(TheCarRender().mSolidCars, 3);
  EXPECT_EQ(TheCarRender().mGhostCars, 0);
  EXPECT_EQ(TheCarRender().mModels[0].mpSecondMaterials, nullptr);
  EXPECT_EQ(TheWheelRender().mOverlaid, 0);
  EXPECT_EQ(TheWheelRender().mRimOverlays[0][0], -1);
}

TEST_F(GoldenCars, TheSameStartInRainDrawsTheStreaksOverTheCars) {
  Run(true);
  SaveFrame("golden_cars_rain.png");
  ExpectThreeCars();
  EXPECT_EQ(TheRainRender().mStreaksDrawn, kRainDrawnPerFrame);
}

}  // namespace
}  // namespace scenetest

// The moving mechanical parts drawn on behalf of the car draw: WHEELRENDER (wheels and tyres with
// their rim, sidewall and tread textures at three blur levels, brake discs with their glow),
// SUSPENSIONRENDER (the arms between the body and the wheels) and STEERINGWHEELRENDER (the cockpit
// steering wheel with its rev lights).
//
// The wheel and suspension modules are render modules of their own; the steering wheel follows
// the car renderer. They draw only when the car draw calls them. Static objects; main thread only.
#pragma once

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"

struct ScreenPass;
struct CarWheelState;
struct CarUpdateData;
struct EngineTexture;

constexpr s32 kWheelStyles = 7, kTyreBrands = 2, kTreadKinds = 3, kBlurLevels = 3;
constexpr s32 kWheelBodyLayer = 26, kWheelSprayLayer = 47, kWheelOverlayLayer = 43;
constexpr f32 kWheelBlurStep = 45.0f;

// The blur level of a wheel spinning at `rate` (rad/s): int(|rate| / 45), at most 2.
s32 WheelBlurLevel(f32 rate);
// The brake glow of a disc at `temperature`: (t - 150) x 0.04 in 0..2.
f32 WheelBrakeGlow(f32 temperature);
// The light of a brake disc glowing by `glow` (0..2): the heat adds a red to the light it is lit
// by, up to (1.0, 0.3, 0.04) at full glow.
struct LightSet;
void WheelGlowLights(LightSet* lights, f32 glow);
// Wheelspin spray: three layers of puffs behind a rear wheel spinning on tarmac at low speed.
constexpr s32 kSprayLayers = 3;
struct WheelSprayLayer {
  f32 mAlpha;  // clamp(gain x (slip - 10), 0.5, 2.0) x the spray factor's share
  f32 mPhase;  // 0..4: how far the layer's puff has drifted through its period
  f32 mScale;  // from the layer's first scale to its second over the period
};
// The layers of a wheel (slip: the length of its sliding velocity; speed: the car's), or false
// when it throws none: a front wheel, slip at most 10, the car at 20 m/s or more, a surface other
// than tarmac or a wheel off the ground.
bool WheelSprayLayers(bool rear, f32 slip, f32 speed, s32 surface, s32 marks, f32 sprayFactor, f32 time,
                      WheelSprayLayer out[kSprayLayers]);
// Tyre dirt. The five build-up amounts of a wheel record pick the dirt colour (compared in the
// order gravel, loam, grass, clay, sand; a later one wins only when strictly larger); the palette
// of the "scum" texture: entry 0 clear, entries 1-3 the mud colour at the wetness, the dirt colour
// at its amount taking entry 3 past a share of 0.3, entry 2 past 0.6 and entry 1 past 0.9. False
// when the tyre carries neither dirt nor water.
constexpr s32 kDirtPaletteEntries = 256;
constexpr u32 kDirtColours[5] = {0, 0x1C1E2Fu, 0x182628u, 0x231C16u, 0x1B231Bu};  // entry 0: the round's gravel
constexpr u32 kMudColour = 0x2A4339u;
bool WheelDirtPalette(const f32 buildUp[5], f32 wetness, u32 gravelColour, u32 out[4]);
// A frame draws at most this many different dirt palettes (one texture's images go to VRAM with it,
// together with its level); wheels with the same palette share one, a wheel past the limit draws
// no dirt.
constexpr s32 kDirtPalettesPerFrame = 11;

// The wheel style and tyre brand of a car.
s32 WheelStyleOf(s32 car);
s32 TyreBrandOf(s32 car);
// The texture names of a style's rim, a brand's sidewall and a kind's tread at a blur level.
const char* WheelRimTexture(s32 style, s32 level);
const char* WheelSidewallTexture(s32 brand, s32 level);
const char* WheelTreadTexture(s32 kind, s32 level);

class WHEELRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "WHEELRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass*, ScreenPassList*) override {
    if (call == RenderCall::kFrameStart) BeginFrame();
  }
  void Init();
  void Reinit() override;
  void Update() override;
  void Clean() override;
  void BeginFrame();
  // One wheel of a car in the pass, at the wheel record's placement (which turns with the wheel).
  // carSpeed (m/s) decides the wheelspin spray.
  void DrawWheel(ScreenPass* pass, s32 wheel, const CarWheelState& record, s32 car, const f32 carWorld[4][4],
                 f32 carSpeed = 0.0f);

  EngineModel mWheels[2];  // front, rear
  EngineModel mDiscs[2];
  s16 mRims[kWheelStyles][kBlurLevels] = {};
  s16 mSidewalls[kTyreBrands][kBlurLevels] = {};
  s16 mTreads[kTreadKinds][kBlurLevels] = {};
  // The advantage mode: each texture's second material on the overlay layer (blended, without the
  // texture's alpha), which the wheels of every car but the view's own wear, over the ghost bodies.
  s32 mAdvantage = 0;
  s16 mRimOverlays[kWheelStyles][kBlurLevels] = {};
  s16 mSidewallOverlays[kTyreBrands][kBlurLevels] = {};
  s16 mTreadOverlays[kTreadKinds][kBlurLevels] = {};
  s32 mOverlaid = 0;  // wheels drawn in the overlay materials since BeginFrame
  s32 mWetTyres = 0;
  s32 mLevels[kCarCount][kWheelsPerCar] = {};  // the blur level each wheel was last drawn at
  s32 mDrawn = 0;
  s32 mGlowing = 0;  // discs drawn glowing since BeginFrame
  s32 mSprays = 0;   // wheels drawn throwing spray since BeginFrame
  s16 mSprayMaterial = -1;
  s32 mSprayOn = 1;
  EngineTexture* mpDirtTexture = nullptr;
  s16 mDirtMaterials[kCarCount][kWheelsPerCar] = {};
  u8 mDirtBuilt[kCarCount][kWheelsPerCar] = {};   // the wheel's dirt palette was built this frame
  s32 mDirtSlots[kCarCount][kWheelsPerCar] = {};  // its image slot, -1 no dirt
  using DirtPalette = u32[kDirtPaletteEntries];
  DirtPalette* mpDirtPalettes = nullptr;  // kDirtPalettesPerFrame of them
  s32 mDirtPaletteCount = 0;
  s32 mDirty = 0;  // wheels drawn with dirt since BeginFrame

 private:
  s32 DirtSlot(s32 car, s32 wheel, const CarWheelState& record);
  void DrawSpray(const ScreenPass* pass, const CarWheelState& record, const f32 carWorld[4][4],
                 const WheelSprayLayer layers[kSprayLayers]);
};

// The suspension arm models by index: the front left and right arms of each tyre brand's cars
// (0 and 1, 2 and 3 for brand 1) and the rear arm (4); any other index names entry 0. The brand-1
// cars' arms wear the v3 material in place of their own v2.
constexpr s32 kSuspensionArmModels = 5;
const char* SuspensionArmName(s32 index);
constexpr const char* kMichelinArmOwn = "GEN_michelin_suspension_v2";
constexpr const char* kMichelinArmLivery = "GEN_michelin_suspension_v3";
// The arm model of a wheel (0, 1 front left and right; 2, 3 rear) of a car of a tyre brand.
s32 SuspensionArmOf(s32 brand, s32 wheel);

class SUSPENSIONRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "SUSPENSIONRENDER"; }
  void Init(const char*) override { Init(); }
  using RenderModule::Draw;
  void Init();
  void Clean() override;
  void Update() override;
  void Draw(s32 car, ScreenPass* pass, const CarUpdateData& record, const f32 carWorld[4][4]);

  EngineModel mArms[kSuspensionArmModels];
  s16 mMichelinMaterial = -1;
  s32 mLastArms[kWheelsPerCar] = {-1, -1, -1, -1};  // the arm models of the last car drawn
  f32 mMinimumDetail = 0.01f;
  s32 mDrawn = 0;
  bool mAdvantage = false;  // the arms also have their second materials (Init in the advantage mode)
};

// The rev lights: a strip of the steering wheel model (its first) in this texture, whose span of
// kRevLightSpan slides along the texture (lit below u 0.5) with the rev-light level.
constexpr const char* kRevLightTexture = "GEN_Pelo_rev_lights";
constexpr f32 kRevLightSpan = 0.26415095f;
// The share of the rev lights lit at a rev-light level (0 at the lowest, 1 from the middle
// level up), and the texture offset of the span that shows it.
f32 RevLightShare(f32 level);
f32 RevLightOffset(f32 level);
// The revs term of the rev lights from the engine speed: -1 at 6000 rpm to 1 at 18000.
f32 RevLightRevs(f32 rpm);

class STEERINGWHEELRENDER {
 public:
  void Init();
  void Update();
  void Reinit();
  void Clean();
  void Draw(ScreenPass* pass, s32 car, const f32 carWorld[4][4], f32 steering, const CarUpdateData& record);
  // The rev-light texture coordinate for the revs a and the gear term b.
  static f32 RevLightLevel(f32 revs, f32 gear);

  EngineModel mTeamModels[kTeamCount];
  EngineModel mDefault;
  s32 mTeamUsed[kTeamCount] = {};
  EngineModel* mpModels[kTeamCount] = {};
  s16 mRevMaterial = -1;
  f32 mRevLevels[kCarCount] = {};  // the rev-light level each car's wheel was last drawn at
  s32 mDrawn = 0;
};

WHEELRENDER& TheWheelRender();
SUSPENSIONRENDER& TheSuspensionRender();
STEERINGWHEELRENDER& TheSteeringWheel();

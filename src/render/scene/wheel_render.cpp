/*
 * Chooses and draws a car's wheels, suspension arms and steering wheel from shared models. Free
 * functions turn physics values into choices such as blur level, brake glow, spray layers, dirt
 * palette and texture names. Init loads the models and makes the materials; each wheel draw swaps
 * materials into the shared model, draws it and restores it, then adds dirt, spray and the brake
 * disc. Dirt palettes are shared between wheels within a frame, so BeginFrame must run before that
 * frame's wheels. Arms and steering wheel are placed from the car's matrix and its update record.
 */
#include "render/scene/wheel_render.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bridge/car_update_data.h"
#include "core/heap.h"
#include "core/kernel.h"
#include "core/settings.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/car_render.h"
#include "render/scene/lights.h"
#include "render/scene/scene_draw.h"
#include "render/scene/scenery_links.h"
#include "render/scene/small_modules.h"

namespace {

constexpr u32 kTextureFlags = 0x1C0000;
constexpr s32 kWheelUserValue = 0x3EE1;
constexpr f32 kGlowFrom = 150.0f, kGlowRate = 0.04f, kGlowMax = 2.0f;
constexpr f32 kSuspensionThickness = 0.03f;
constexpr f32 kSpraySlip = 10.0f, kSpraySpeed = 20.0f, kSprayStrength = 3.1f, kSprayPeriod = 4.0f, kSpraySize = 0.5f;
constexpr f32 kSprayGain[kSprayLayers] = {2.0f, 1.5f, 1.0f};
constexpr f32 kSprayFirstScale[kSprayLayers] = {1.03f, 1.06f, 1.09f};
constexpr f32 kSpraySecondScale[kSprayLayers] = {1.2f, 1.3f, 1.1f};
constexpr f32 kSprayPhase[kSprayLayers] = {0.0f, 0.5f, 0.25f};
// The rates are negative, so a phase counts down from 4 to 0 as time passes and then wraps. At
// time 1 layer 0 stands at -3, which becomes 1, and layer 1 at 0.5 - 1.7 = -1.2, which becomes
// 2.8.
constexpr f32 kSprayRate[kSprayLayers] = {-3.0f, -1.7f, -1.1f};
// The puffs drift back from the contact and rise as their phase runs, fading out.
constexpr f32 kSprayDrift = 0.35f, kSprayRise = 0.1f;
constexpr u32 kSprayOptions = 0x1FC20;
// The wheel record carries no spray factor of its own: every spray shows at full strength.
constexpr f32 kWheelSprayFactor = 0.0f;
constexpr f32 kRevScale = 0.26415095f, kRevBase = 0.5283019f, kRevMax = 0.7924528f;
// The steering wheel in the cockpit, car space, where the driver's hands hold it.
constexpr f32 kSteeringWheelPosition[3] = {0.0f, 0.62f, 0.3f};
constexpr f32 kSteeringWheelScale = 1.25f;

// The dirt texture's load flags: multi-image, kept in place and rearranged, one image slot per car
// and wheel.
constexpr u32 kDirtTextureFlags = 0xE0058;
constexpr f32 kDirtShares[3] = {0.3f, 0.6f, 0.9f};  // entries 3, 2, 1

// Clamped so that the shift cannot overflow the byte: 0.5 gives 0x40000000, and 1 or more gives
// 0x80000000, full opacity on the GS.
u32 PaletteAlpha(f32 amount) {
  const f32 a = amount * 128.0f;
  return static_cast<u32>(a < 0.0f ? 0.0f : (a > 128.0f ? 128.0f : a)) << 24;
}

// Indexed by car number, with neighbouring pairs sharing a value. 0 and 1 are the black and silver
// rims; from 2 upwards the value less 2 indexes kStyleTeams.
const u8 kStyleByCar[kCarCount] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 2, 2, 5, 5, 3, 3, 0, 0, 0, 0};
const u8 kBrandByCar[kCarCount] = {0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
// The racing teams whose rims styles 2 to 6 are.
const char* const kStyleTeams[5] = {"Prostel", "Benetti", "Jadeon", "Brakton", "Minar"};

// Builds the normal material and, when a place for it is given, a second one from the same texture
// on the overlay layer with its texture alpha switched off. Treads get a wrap mode in both; rims
// and sidewalls get an alpha test in the normal one instead.
s16 WheelMaterial(const char* texture, bool tread, s16* overlay) {
  EngineTexture* t = EngineTextureManager::Load(texture, kTextureFlags);
  const s16 m = EngineMaterialManager::Create(t, kWheelBodyLayer, kWheelUserValue);
  EngineMaterialManager::SetZTestMethod(m, 2);
  EngineMaterialManager::SetBlendMode(m, tread ? 1 : 3);
  if (tread) {
    EngineMaterialManager::SetWrap(m, 1);
  } else {
    EngineMaterialManager::SetAlphaTest(m, 1);
  }
  if (overlay) {
    *overlay = EngineMaterialManager::Create(t, kWheelOverlayLayer, kWheelUserValue);
    EngineMaterialManager::SetBlendMode(*overlay, 3);
    EngineMaterialManager::SetTextureAlpha(*overlay, 0);
    EngineMaterialManager::SetZTestMethod(*overlay, 2);
    if (tread) EngineMaterialManager::SetWrap(*overlay, 1);
  }
  return m;
}

// The team word of a racing team's model name ("Rivale_car" gives "Rivale").
void TeamWord(s32 team, char* out, u32 size) {
  // A name without "_car" is kept whole, and one longer than the buffer is cut by snprintf. The
  // team must be a valid index, as it is not checked.
  std::snprintf(out, size, "%s", kCarTeamModelNames[team]);
  if (char* cut = std::strstr(out, "_car")) *cut = 0;
}

}  // namespace

// The sign is dropped, so a wheel turning backwards blurs too. The result is 0 below one step, 1
// below two and 2 beyond, and serves directly as an array index.
s32 WheelBlurLevel(f32 rate) {
  const s32 level = static_cast<s32>(std::fabs(rate) / kWheelBlurStep);
  return level >= 2 ? 2 : level;
}

// 150 and below give 0, 175 gives 1, and 200 or more stays at 2.
f32 WheelBrakeGlow(f32 temperature) {
  const f32 glow = (temperature - kGlowFrom) * kGlowRate;
  return glow < 0.0f ? 0.0f : (glow > kGlowMax ? kGlowMax : glow);
}

// Adds to the ambient light in place, so calling it twice doubles the glow. At the maximum of 2
// the additions are 1.0, 0.3 and 0.04, a strong red. DrawWheel calls it after the tyre is drawn,
// so only the disc is tinted.
void WheelGlowLights(LightSet* lights, f32 glow) {
  const f32 heat[3] = {0.5f, 0.15f, 0.02f};
  for (int k = 0; k < 3; ++k) lights->mAmbient[k] += glow * heat[k];
}

// Spray needs a rear wheel that slips by more than 10 while the car is slower than 20, on surface
// 0 with marks set. The negated comparisons also turn NaN away. When the result is false, out is
// left unwritten, so the caller must not read it.
bool WheelSprayLayers(bool rear, f32 slip, f32 speed, s32 surface, s32 marks, f32 sprayFactor, f32 time,
                      WheelSprayLayer out[kSprayLayers]) {
  if (!rear || !(slip > kSpraySlip) || !(speed < kSpraySpeed) || surface != 0 || !marks) return false;
  // A factor of 0 keeps full strength and 0.2 leaves 0.38; the floor of 0.001 stops larger factors
  // from turning the alpha negative.
  f32 share = 1.0f - sprayFactor * kSprayStrength;
  share = share < 0.001f ? 0.001f : share;
  for (s32 k = 0; k < kSprayLayers; ++k) {
    // With a slip of 10.5 the three layers get 1.0, 0.75 and 0.5; from a slip of 12 on, all three
    // reach the limit of 2.
    f32 alpha = kSprayGain[k] * (slip - kSpraySlip);
    alpha = alpha < 0.5f ? 0.5f : (alpha > 2.0f ? 2.0f : alpha);
    f32 phase = std::fmod(kSprayPhase[k] + time * kSprayRate[k], kSprayPeriod);
    if (phase < 0.0f) phase += kSprayPeriod;
    out[k].mAlpha = alpha * share;
    out[k].mPhase = phase;
    out[k].mScale = kSprayFirstScale[k] + (kSpraySecondScale[k] - kSprayFirstScale[k]) * (phase / kSprayPeriod);
  }
  return true;
}

// The largest of five build-ups gives the dirt colour. Only a strictly larger value replaces the
// pick, so kOrder settles ties: kind 0 wins first, then 3, 4, 1 and 2. Kind 0 takes its colour
// from the caller, the others from kDirtColours. With neither dirt nor water, out is left
// unwritten.
bool WheelDirtPalette(const f32 buildUp[5], f32 wetness, u32 gravelColour, u32 out[4]) {
  static const s32 kOrder[5] = {0, 3, 4, 1, 2};
  s32 pick = kOrder[0];
  for (s32 i = 1; i < 5; ++i)
    if (buildUp[kOrder[i]] > buildUp[pick]) pick = kOrder[i];
  const f32 amount = buildUp[pick] > 0.0f ? buildUp[pick] : 0.0f;
  const f32 wet = wetness > 0.0f ? wetness : 0.0f;
  if (!(amount > 0.0f) && !(wet > 0.0f)) return false;
  const u32 mud = kMudColour | PaletteAlpha(wet);
  const u32 dirt = ((pick == 0 ? gravelColour : kDirtColours[pick]) & 0x00FFFFFFu) | PaletteAlpha(amount);
  out[0] = 0;
  out[1] = out[2] = out[3] = mud;
  // The early return guarantees a divisor above 0. Dirt claims entries from 3 downwards: amount
  // 0.6 with wetness 0.2 gives 0.75, which passes 0.3 and 0.6 but not 0.9, so entries 3 and 2 turn
  // to dirt and 1 stays mud. Entry 0 remains transparent.
  const f32 share = amount / (amount + wet);
  for (s32 k = 0; k < 3; ++k)
    if (share > kDirtShares[k]) out[3 - k] = dirt;
  return true;
}

s32 WheelStyleOf(s32 car) { return car >= 0 && car < kCarCount ? kStyleByCar[car] : 0; }
s32 TyreBrandOf(s32 car) { return car >= 0 && car < kCarCount ? kBrandByCar[car] : 0; }

// Team names are formatted into a static buffer with a place for each style and level, so a
// returned pointer stays valid and later calls do not change its text. Styles out of range above
// fall back to black rims. The level must be 0 to 2, as it is not checked.
const char* WheelRimTexture(s32 style, s32 level) {
  static char names[kWheelStyles][kBlurLevels][40];
  static const char* const kSilver[3] = {"Silver_wheel", "Silver_wheel_c", "Silver_wheel_e"};
  static const char* const kBlack[3] = {"Black_wheel", "Black_wheel_blur_c", "Black_wheel_blur_e"};
  static const char* const kSuffix[3] = {"_wheel", "_blur_c", "_blur_e"};
  if (style == 1) return kSilver[level];
  if (style == 0 || style >= kWheelStyles) return kBlack[level];
  std::snprintf(names[style][level], sizeof names[style][level], "%s%s", kStyleTeams[style - 2], kSuffix[level]);
  return names[style][level];
}

// The mask keeps the brand within the two rows, but the level is used unchecked and must be 0 to
// 2.
const char* WheelSidewallTexture(s32 brand, s32 level) {
  static const char* const kNames[2][3] = {
      {"Gen_bridgestone_sidewall_blur_a", "Gen_bridgestone_sidewall_blur_c", "Gen_bridgestone_sidewall_blur_e"},
      {"Gen_michelin_sidewall_blur_a", "Gen_michelin_sidewall_blur_c", "Gen_michelin_sidewall_blur_e"}};
  return kNames[brand & 1][level];
}

// The modulo keeps the kind in range. DrawWheel passes mWetTyres, so 1 selects the wet tread; the
// dry rows reuse their second texture at level 2.
const char* WheelTreadTexture(s32 kind, s32 level) {
  static const char* const kNames[3][3] = {{"GEN_Tamsk_tyre_side_a", "GEN_Tamsk_tyre_side_b", "GEN_Tamsk_tyre_side_b"},
                                           {"GEN_Pelo_tyre_wet_a", "GEN_Pelo_tyre_wet_b", "GEN_Pelo_tyre_wet_c"},
                                           {"GEN_Tamsk_tyre_side_a", "GEN_Tamsk_tyre_side_b", "GEN_Tamsk_tyre_side_b"}};
  return kNames[kind % kTreadKinds][level];
}

// ---------------------------------------------------------------------------------------------
// WHEELRENDER

void WHEELRENDER::Init() {
  EngineTextureManager::SetFolder("gfx/cars/");
  // Read once here: overlay materials are made only in this mode, and their slots otherwise hold
  // -1, which DrawWheel tests before treating a car as a ghost.
  mAdvantage = SceneryAdvantageMode() ? 1 : 0;
  for (s32 level = 0; level < kBlurLevels; ++level) {
    for (s32 style = 0; style < kWheelStyles; ++style) {
      mRimOverlays[style][level] = -1;
      mRims[style][level] =
          WheelMaterial(WheelRimTexture(style, level), false, mAdvantage ? &mRimOverlays[style][level] : nullptr);
    }
    for (s32 brand = 0; brand < kTyreBrands; ++brand) {
      mSidewallOverlays[brand][level] = -1;
      mSidewalls[brand][level] = WheelMaterial(WheelSidewallTexture(brand, level), false,
                                               mAdvantage ? &mSidewallOverlays[brand][level] : nullptr);
    }
    for (s32 kind = 0; kind < kTreadKinds; ++kind) {
      mTreadOverlays[kind][level] = -1;
      mTreads[kind][level] =
          WheelMaterial(WheelTreadTexture(kind, level), true, mAdvantage ? &mTreadOverlays[kind][level] : nullptr);
    }
  }
  mSprayMaterial =
      EngineMaterialManager::Create(EngineTextureManager::Load("smoke_5", kTextureFlags), kWheelSprayLayer, 0);
  EngineMaterialManager::SetBlendMode(mSprayMaterial, 2);
  EngineMaterialManager::SetZWrite(mSprayMaterial, 0);
  EngineMaterialManager::SetWrap(mSprayMaterial, 3);
  EngineMaterialManager::SetZTestMethod(mSprayMaterial, 2);
  mpDirtTexture = EngineTextureManager::Load("scum", kDirtTextureFlags);
  // The palettes go to the GS by DMA, so they live in the texture heap, not in this object.
  if (CHeap* heap = EngineTextureManager::Heap(); heap && !mpDirtPalettes)
    mpDirtPalettes = static_cast<DirtPalette*>(heap->Alloc(kDirtPalettesPerFrame * sizeof(DirtPalette)));
  // Each car and wheel needs its own material, because DirtSlot stores the chosen palette slot in
  // the material record; a shared one would show the last palette on every wheel. The user value
  // keeps them distinct: car 2, wheel 1 gives 2 x kCarCount + 1.
  for (s32 car = 0; car < kCarCount; ++car)
    for (s32 w = 0; w < kWheelsPerCar; ++w) {
      // A layer after the tyres': within one layer the groups go by texture, and the tyre would
      // cover its own dirt.
      const s16 m = EngineMaterialManager::Create(mpDirtTexture, kWheelBodyLayer + 1, car * kCarCount + w);
      EngineMaterialManager::SetBlendMode(m, 3);
      EngineMaterialManager::SetWrap(m, 1);
      EngineMaterialManager::SetAlphaTest(m, 1);
      EngineMaterialManager::SetZTestMethod(m, 2);
      mDirtMaterials[car][w] = m;
    }
  const char* wheels[2] = {"FrontWheel", "RearWheel"};
  const char* discs[2] = {"ft_disc_assy_3", "rr_disc_assy_3"};
  for (int i = 0; i < 2; ++i) {
    EngineModel::Load(&mWheels[i], wheels[i], "gfx/cars/", kWheelBodyLayer, 0, 0, false, 1.0f);
    EngineModel::SetLodScale(&mWheels[i], 0.25f);
    EngineModel::Load(&mDiscs[i], discs[i], "gfx/cars/", kWheelBodyLayer, 0, 0, false, 1.0f);
  }
  Reinit();
}

// Any non-zero weather setting selects tread kind 1 for all cars until the next Reinit.
void WHEELRENDER::Reinit() { mWetTyres = SettingS32("WeatherState") != 0 ? 1 : 0; }

void WHEELRENDER::Update() {
  for (EngineModel& m : mWheels) EngineModel::Update(&m);
  for (EngineModel& m : mDiscs) EngineModel::Update(&m);
}

// The palette pointer is cleared even if the heap is already gone, so DirtSlot gives up and a
// later Init allocates again.
void WHEELRENDER::Clean() {
  if (mpDirtPalettes)
    if (CHeap* heap = EngineTextureManager::Heap()) heap->Free(mpDirtPalettes);
  mpDirtPalettes = nullptr;
  mDirtPaletteCount = 0;
  for (EngineModel& m : mWheels) EngineModel::Clean(&m);
  for (EngineModel& m : mDiscs) EngineModel::Clean(&m);
}

// The image list, the built flags and the palette count are reset together, because DirtSlot
// relies on an image's index being equal to its palette's. Resetting one alone would leave wheels
// pointing at slots that no longer exist.
void WHEELRENDER::BeginFrame() {
  mDrawn = mGlowing = mSprays = mDirty = mOverlaid = 0;
  EngineTexture::ResetImages(mpDirtTexture, false);
  std::memset(mDirtBuilt, 0, sizeof mDirtBuilt);
  mDirtPaletteCount = 0;
}

// Works out a wheel's palette once per frame and caches the slot, so further passes get the same
// answer. The slot is a reference set to -1 before the work starts, which means that failure, a
// clean wheel or a full table is remembered as well.
s32 WHEELRENDER::DirtSlot(s32 car, s32 wheel, const CarWheelState& record) {
  s32& slot = mDirtSlots[car][wheel];
  if (mDirtBuilt[car][wheel]) return slot;
  mDirtBuilt[car][wheel] = 1;
  slot = -1;
  u32 palette[4];
  if (!mpDirtTexture || !mpDirtPalettes || !WheelDirtPalette(record.mBuildUp, record.mWetness, gGravelColour, palette))
    return -1;
  for (s32 i = 0; i < mDirtPaletteCount && slot < 0; ++i)
    if (std::memcmp(mpDirtPalettes[i], palette, sizeof palette) == 0) slot = i;
  if (slot < 0) {
    if (mDirtPaletteCount >= kDirtPalettesPerFrame) return -1;
    u32* stored = mpDirtPalettes[mDirtPaletteCount];
    // The image is 16 x 16 words, of which the first four are filled and the rest must be zero.
    // That is also why the search above need compare only those four. A stored palette is not
    // altered again during the frame, as the DMA reads it from here.
    std::memset(stored, 0, sizeof(DirtPalette));
    std::memcpy(stored, palette, sizeof palette);
    EngineTextureImage image;
    image.mpPixels = reinterpret_cast<u8*>(stored);
    image.mWidth = 16;
    image.mHeight = 16;
    image.mFormat = tex_psm::k32;
    // The image must land at the index the palette has; on a mismatch the wheel goes without dirt
    // and the count does not advance.
    if (EngineTexture::AddImage(mpDirtTexture, image) != mDirtPaletteCount) return -1;
    slot = mDirtPaletteCount++;
  }
  // DrawWheel draws the dirt in this material straight after the call, so the slot has to be
  // written first.
  if (EngineMaterial* m = EngineMaterialManager::GetRecord(mDirtMaterials[car][wheel]))
    m->mImageSlot = static_cast<u8>(slot);
  return slot;
}

// Builds one camera-facing quad per layer from the view's right and up axes. As run goes from 0 to
// 1 the puff grows, moves back along the car's z axis and rises. Layer 0 at phase 2 has run 0.5,
// scale 1.115 and half size 0.5575, and sits 0.875 behind mVectorB.
void WHEELRENDER::DrawSpray(const ScreenPass* pass, const CarWheelState& record, const f32 carWorld[4][4],
                            const WheelSprayLayer layers[kSprayLayers]) {
  const void* state = ScenePassState(pass);
  if (!state || mSprayMaterial < 0) return;
  const RenderView& view = pass->mView;
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  for (s32 k = 0; k < kSprayLayers; ++k) {
    const WheelSprayLayer& l = layers[k];
    const f32 run = l.mPhase / kSprayPeriod;
    const f32 half = kSpraySize * l.mScale * (0.5f + run);
    f32 at[3];
    for (int c = 0; c < 3; ++c)
      at[c] = record.mVectorB[c] - carWorld[2][c] * kSprayDrift * (1.0f + 3.0f * run) +
              carWorld[1][c] * (half * 0.6f + kSprayRise * run);
    // Layer alpha 2 gives 128 at run 0 and 64 at run 0.5, reaching 0 at run 1.
    const u32 alpha = static_cast<u32>(0x40 * l.mAlpha * (1.0f - run));
    const u32 colour = 0x00707070u | (alpha > 0x80 ? 0x80u : alpha) << 24;
    PrimVertex v[4];
    const f32 signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int c = 0; c < 4; ++c) {
      f32 corner[3];
      for (int i = 0; i < 3; ++i) corner[i] = at[i] + (signs[c][0] * view.mRight[i] + signs[c][1] * view.mUp[i]) * half;
      // One puff of the smoke texture's 2 x 2 atlas, a different one per layer.
      const f32 u0 = (k & 1) ? 0.5f : 0.0f, v0 = k == 2 ? 0.5f : 0.0f;
      v[c] =
          SceneWorldVertex(corner, u0 + (signs[c][0] > 0 ? 0.5f : 0.0f), v0 + (signs[c][1] > 0 ? 0.0f : 0.5f), colour);
    }
    PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
  }
  Scene::SubmitWithState(mSprayMaterial, PrimitivePacket::End(&p), state, kSprayOptions);
  ++mSprays;
}

void WHEELRENDER::DrawWheel(ScreenPass* pass, s32 wheel, const CarWheelState& record, s32 car, const f32 carWorld[4][4],
                            f32 carSpeed) {
  EngineModel& model = mWheels[wheel < 2 ? 0 : 1];
  if (!EngineModel::IsValid(&model) || !pass) return;
  const f32 lod = pass->mKind == kPassFullScreen      ? 0.25f
                  : pass->mKind == kPassHalfScreen    ? 0.2f
                  : pass->mKind == kPassQuarterScreen ? 0.1f
                                                      : model.mLodScale;
  // The scale is kept in the shared model, so it is set again for each wheel; otherwise a
  // split-screen pass would leave its smaller value to the next pass.
  EngineModel::SetLodScale(&model, lod);
  const s32 level = WheelBlurLevel(record.mScalar0);
  mLevels[car][wheel] = level;
  // Another player's car in the advantage mode: a ghost, its wheel alone in the overlay materials.
  const bool ghost = mAdvantage && car != pass->mCar && mRimOverlays[0][0] >= 0;
  // The model is shared by all cars, so the replacements have to be undone by RestoreMaterial
  // below, before another car's wheel uses it.
  EngineModel::ReplaceMaterial(&model, "Silver_wheel", (ghost ? mRimOverlays : mRims)[WheelStyleOf(car)][level]);
  EngineModel::ReplaceMaterial(&model, "Gen_bridgestone_sidewall_blur_a",
                               (ghost ? mSidewallOverlays : mSidewalls)[TyreBrandOf(car)][level]);
  EngineModel::ReplaceMaterial(&model, "GEN_Tamsk_tyre_side_a", (ghost ? mTreadOverlays : mTreads)[mWetTyres][level]);
  // The physics' wheel frame turns with the wheel; its z row is the axle, pointing to the car's
  // left for every wheel. The model's axle is its x with the rim on +x: the outer face looks along
  // +z of the frame on a left wheel and along -z on a right one (rows kept right-handed).
  const f32 side = wheel == 0 || wheel == 2 ? 1.0f : -1.0f;
  f32 world[4][4];
  // Rows 0 and 2 change sign together, which makes a right wheel a half turn of a left one.
  // Changing only one of them would mirror the model and turn its faces inside out.
  for (int k = 0; k < 3; ++k) {
    world[0][k] = side * record.mRows[2][k];
    world[1][k] = record.mRows[1][k];
    world[2][k] = -side * record.mRows[0][k];
    world[3][k] = record.mPosition[k];
  }
  for (int r = 0; r < 3; ++r) world[r][3] = 0.0f;
  world[3][3] = 1.0f;
  f32 toScreen[4][4], toClip[4][4];
  ScenePassMatrices(world, pass, toScreen, toClip);
  LightSet lights;
  SceneLightingModelLights(pass->mLights, world, &lights);
  EngineModel::DrawLod(&model, toScreen, toClip, world, &pass->mView, &lights, 0);
  EngineModel::RestoreMaterial(&model, nullptr);
  ++mDrawn;
  // A ghost stops here, without dirt, spray or a brake disc.
  if (ghost) {
    ++mOverlaid;
    return;
  }
  // The dirt: the wheel again in its own dirt material, over what was just drawn.
  if (car >= 0 && car < kCarCount && wheel >= 0 && wheel < kWheelsPerCar && DirtSlot(car, wheel, record) >= 0 &&
      EngineModel::DrawLodInMaterial(&model, toScreen, toClip, world, &pass->mView, &lights, 0,
                                     mDirtMaterials[car][wheel]))
    ++mDirty;
  WheelSprayLayer spray[kSprayLayers];
  const f32* slip = record.mVectorA;
  // A null car matrix switches the spray off, since DrawSpray needs its axes. The slip is the
  // length of the whole vector, so its direction does not matter.
  if (mSprayOn && carWorld &&
      WheelSprayLayers(wheel >= 2, std::sqrt(slip[0] * slip[0] + slip[1] * slip[1] + slip[2] * slip[2]), carSpeed,
                       record.mWord0, record.mWord1, kWheelSprayFactor, Kernel::GetTime(kKernelTaskRender), spray))
    DrawSpray(pass, record, carWorld, spray);
  // The brake disc, glowing with its temperature.
  EngineModel& disc = mDiscs[wheel < 2 ? 0 : 1];
  if (EngineModel::IsValid(&disc)) {
    // The light set is changed only now, when tyre and dirt have already been drawn with it.
    const f32 glow = WheelBrakeGlow(record.mScalar5);
    WheelGlowLights(&lights, glow);
    if (EngineModel::DrawLod(&disc, toScreen, toClip, world, &pass->mView, &lights, 0) && glow > 0.0f) ++mGlowing;
  }
}

// ---------------------------------------------------------------------------------------------
// SUSPENSIONRENDER

const char* SuspensionArmName(s32 index) {
  // The order has to match SuspensionArmOf: 0 and 1 are the front pair for brand 0, 2 and 3 the
  // pair for brand 1, and 4 serves both rear wheels. An index out of range gets the first name.
  static const char* const kNames[kSuspensionArmModels] = {"ft_susp_2001_LH_3", "ft_susp_2001_RH_3",
                                                           "ft_susp_2001michelin_LH_3", "ft_susp_2001michelin_RH_3",
                                                           "rr_susp_2001_3"};
  return index >= 0 && index < kSuspensionArmModels ? kNames[index] : kNames[0];
}

s32 SuspensionArmOf(s32 brand, s32 wheel) {
  if (wheel >= 2) return 4;
  return (brand == 1 ? 2 : 0) + (wheel & 1);
}

void SUSPENSIONRENDER::Init() {
  // Passed to Load as well, so that the arms have the second materials which Draw selects for
  // another player's car.
  mAdvantage = SceneryAdvantageMode();
  for (s32 i = 0; i < kSuspensionArmModels; ++i)
    EngineModel::Load(&mArms[i], SuspensionArmName(i), "gfx/cars/", kWheelBodyLayer, 0, 0, mAdvantage, 1.0f);
  EngineTextureManager::SetFolder("gfx/cars/");
  mMichelinMaterial =
      EngineMaterialManager::Create(EngineTextureManager::Load(kMichelinArmLivery, kTextureFlags), kWheelBodyLayer, 0);
  EngineMaterialManager::SetZTestMethod(mMichelinMaterial, 2);
}
void SUSPENSIONRENDER::Clean() {
  for (EngineModel& m : mArms) EngineModel::Clean(&m);
}
void SUSPENSIONRENDER::Update() {
  for (EngineModel& m : mArms) EngineModel::Update(&m);
}

void SUSPENSIONRENDER::Draw(s32 car, ScreenPass* pass, const CarUpdateData& record, const f32 carWorld[4][4]) {
  if (!pass) return;
  f32 distance = 0.0f;
  for (int k = 0; k < 3; ++k)
    distance += (carWorld[3][k] - pass->mView.mPosition[k]) * (carWorld[3][k] - pass->mView.mPosition[k]);
  distance = std::sqrt(distance);
  // Comes to 9.2 divided by the distance, so 0.92 at a distance of 10. The floor of 0.01 prevents
  // a division by zero when the camera is at the car's origin.
  const f32 detail = (4.6f * 0.5f) / ((distance > 0.01f ? distance : 0.01f) * 0.25f);
  if (detail < mMinimumDetail) return;
  // Mounting points on the tub (car space): front and rear, each side.
  const f32 mounts[kWheelsPerCar][3] = {
      {-0.3f, 0.32f, 1.45f}, {0.3f, 0.32f, 1.45f}, {-0.28f, 0.34f, -1.3f}, {0.28f, 0.34f, -1.3f}};
  const s32 brand = TyreBrandOf(car);
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& wheel = record.mWheelsA[w];
    mLastArms[w] = -1;
    EngineModel& arm = mArms[SuspensionArmOf(brand, w)];
    if (!wheel.mActive || !EngineModel::IsValid(&arm)) continue;
    f32 from[3];
    for (int k = 0; k < 3; ++k)
      from[k] = mounts[w][0] * carWorld[0][k] + mounts[w][1] * carWorld[1][k] + mounts[w][2] * carWorld[2][k] +
                carWorld[3][k];
    // The arm model spans x 0..1: stretch it from the mount to the hub, thin across.
    f32 axis[3] = {wheel.mPosition[0] - from[0], wheel.mPosition[1] - from[1], wheel.mPosition[2] - from[2]};
    f32 world[4][4] = {};
    for (int k = 0; k < 3; ++k) {
      // The axis is not normalised: its length is the stretch, so model x = 0 lands on the mount
      // and x = 1 on the wheel position. The other two rows are the car's axes scaled to 0.03 and
      // need not be square to the arm.
      world[0][k] = axis[k];
      world[1][k] = carWorld[1][k] * kSuspensionThickness;
      world[2][k] = carWorld[2][k] * kSuspensionThickness;
      world[3][k] = from[k];
    }
    world[3][3] = 1.0f;
    f32 toScreen[4][4], toClip[4][4];
    ScenePassMatrices(world, pass, toScreen, toClip);
    // Both sides' rear arms and all cars use the same models, so the material is put back right
    // after the draw.
    if (brand == 1) EngineModel::ReplaceMaterial(&arm, kMichelinArmOwn, mMichelinMaterial);
    // The arms of another player's car in the advantage mode: a ghost's, in their second materials.
    const u32 state = mAdvantage && car != pass->mCar ? kModelStateSecondMaterials : 0;
    EngineModel::DrawFixedLevel(&arm, toScreen, toClip, world, &pass->mView, nullptr, state, 0, 0xFFFFFFFFu, -1);
    if (brand == 1) EngineModel::RestoreMaterial(&arm, kMichelinArmOwn);
    mLastArms[w] = SuspensionArmOf(brand, w);
    ++mDrawn;
  }
}

// ---------------------------------------------------------------------------------------------
// STEERINGWHEELRENDER

f32 RevLightShare(f32 level) {
  // Runs from 0 at a level of 0.264 to 1 at 0.528; levels from there up to kRevMax stay at 1.
  const f32 share = (level - kRevScale) / (kRevBase - kRevScale);
  return share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
}

f32 RevLightOffset(f32 level) { return 0.5f - RevLightShare(level) * kRevLightSpan; }

f32 RevLightRevs(f32 rpm) { return (rpm - 12000.0f) / 6000.0f; }

f32 STEERINGWHEELRENDER::RevLightLevel(f32 revs, f32 gear) {
  f32 b = 0.1f * gear;
  b = b < 4.0f ? b : 4.0f;
  f32 level = revs * kRevScale * (b > 1.0f ? b : 1.0f) + kRevBase;
  return level < kRevScale ? kRevScale : (level > kRevMax ? kRevMax : level);
}

void STEERINGWHEELRENDER::Init() {
  // Update and Clean go by these flags and touch a team model only where one was loaded. The other
  // teams point at mDefault, so Draw needs no special case.
  for (s32& f : mTeamUsed) f = 0;
  // With exactly one player, that player's team shows its own wheel; every other car the default.
  if (SettingU8("PlayerCount") == 1 && SettingExists("PlayerDriverNums")) {
    const CarTeamRow* row = CarTeamRowOf(SettingS32("PlayerDriverNums"));
    if (row) mTeamUsed[row->mTeam] = 1;
  }
  EngineModel::Load(&mDefault, "default_steer_01", "gfx/cars/", kWheelBodyLayer + 1, 0, 0, false, 1.0f);
  EngineTextureManager::SetFolder("gfx/cars/");
  mRevMaterial = EngineMaterialManager::Create(EngineTextureManager::Load(kRevLightTexture, kTextureFlags),
                                               kWheelBodyLayer + 1, 2);
  EngineMaterialManager::SetDepthBias(mRevMaterial, 256);
  EngineMaterialManager::SetZTestMethod(mRevMaterial, 2);
  for (s32 t = 0; t < kTeamCount; ++t) {
    if (mTeamUsed[t]) {
      char word[32], name[48];
      TeamWord(t, word, sizeof word);
      std::snprintf(name, sizeof name, "%s_steer_01", word);
      EngineModel::Load(&mTeamModels[t], name, "gfx/cars/", kWheelBodyLayer + 1, 0, 0, false, 1.0f);
      mpModels[t] = &mTeamModels[t];
    } else {
      mpModels[t] = &mDefault;
    }
  }
}

void STEERINGWHEELRENDER::Update() {
  EngineModel::Update(&mDefault);
  for (s32 t = 0; t < kTeamCount; ++t)
    if (mTeamUsed[t]) EngineModel::Update(&mTeamModels[t]);
}

void STEERINGWHEELRENDER::Reinit() { mDrawn = 0; }

void STEERINGWHEELRENDER::Clean() {
  EngineModel::Clean(&mDefault);
  for (s32 t = 0; t < kTeamCount; ++t)
    if (mTeamUsed[t]) EngineModel::Clean(&mTeamModels[t]);
}

void STEERINGWHEELRENDER::Draw(ScreenPass* pass, s32 car, const f32 carWorld[4][4], f32 steering,
                               const CarUpdateData& record) {
  const CarTeamRow* row = CarTeamRowOf(car);
  if (!row || !pass) return;
  EngineModel* model = mpModels[row->mTeam];
  if (!model || !EngineModel::IsValid(model)) return;
  // Turned about the steering column (car z) by the smoothed steering, in front of the driver.
  const f32 c = std::cos(steering * 4.0f), s = std::sin(steering * 4.0f);
  const f32 k = kSteeringWheelScale;
  // Rows are the model's axes in car space, so the wheel is scaled and turned about z first, then
  // placed, and SceneMultiply carries it into the world. The steering value is multiplied by 4:
  // 0.25 turns the wheel by 1 radian.
  const f32 local[4][4] = {{c * k, s * k, 0, 0},
                           {-s * k, c * k, 0, 0},
                           {0, 0, k, 0},
                           {kSteeringWheelPosition[0], kSteeringWheelPosition[1], kSteeringWheelPosition[2], 1}};
  f32 world[4][4], toScreen[4][4], toClip[4][4];
  SceneMultiply(local, carWorld, world);
  ScenePassMatrices(world, pass, toScreen, toClip);
  LightSet lights;
  SceneLightingModelLights(pass->mLights, world, &lights);
  // The rev lights slide their texture along with the revs, when the wheel's first strip is theirs.
  const CpmModelHeader* h = model->Header();
  // Each count is checked before its array is followed, so a model with no part, level or strip
  // leaves first null and is drawn by DrawLod at the end.
  const CpmPart* part = h->mPartCount ? &h->mParts.Get()[0] : nullptr;
  const CpmLevel* level = part && part->mLevelCount ? &part->mLevels.Get()[0] : nullptr;
  const CpmMaterialEntry* first =
      level && level->mStripCount ? level->mStrips.Get()[0].mMaterial.Get() : static_cast<CpmMaterialEntry*>(nullptr);
  if (mRevMaterial >= 0 && first && std::strcmp(first->mTextureName.Get(), kRevLightTexture) == 0) {
    mRevLevels[car] = RevLightLevel(RevLightRevs(record.mEngineSpeed), static_cast<f32>(record.mGear));
    // The identity apart from its last row, which shifts u from 0.5 at share 0 to 0.5 -
    // kRevLightSpan at full share. This draw replaces the DrawLod call, hence the return after it.
    const f32 uv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {RevLightOffset(mRevLevels[car]), 0, 0, 1}};
    if (EngineModel::DrawPartLevel(model, toScreen, toClip, &lights, 0, 0, mRevMaterial, uv)) ++mDrawn;
    return;
  }
  if (EngineModel::DrawLod(model, toScreen, toClip, world, &pass->mView, &lights, 0)) ++mDrawn;
}

WHEELRENDER& TheWheelRender() {
  static WHEELRENDER render;
  return render;
}
SUSPENSIONRENDER& TheSuspensionRender() {
  static SUSPENSIONRENDER render;
  return render;
}
STEERINGWHEELRENDER& TheSteeringWheel() {
  static STEERINGWHEELRENDER render;
  return render;
}

/*
 * Draws a wet road's mirror image and falling rain into full-screen passes, both driven by the
 * weather record reached through gpBridgeMain. For the road, pass set-up points a texture at the
 * pass's frame and derives an alpha word from the wetness; the later draw clears the frame alpha
 * and blends that texture back as one quad. For the rain, the draw takes a step from the race
 * clock, fits its parameters to the rain amount, then advances and submits streaks, splashes and
 * lens drops. Init must run first, since it makes the materials and the rain's records.
 */
#include "render/scene/wet_track_render.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bridge/bridge_main.h"
#include "core/heap.h"
#include "platform/ee/clock.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/scene_draw.h"

RainQueries gRainQueries;

namespace {

constexpr f32 kTwoPi = 6.28318530717958647692f;
constexpr s32 kClearColumn = 16;
constexpr u32 kTextureFlags = 0x1C0000;
constexpr f32 kStreakHalfLength = 4.0f, kStreakBottom = -10.0f, kStreakWrap = 35.0f, kStreakWidth = 0.01f;
constexpr f32 kStreakSpeedLimit = 8.0f, kCameraSpeedTerm = 15.0f, kCameraSpeedFactor = 1.5f;
constexpr f32 kSplashGrey = 0.45f, kLensGrey = 0.5f;
constexpr f32 kSplashHalf = 5.0f, kSplashUv = 8.0f;
constexpr s32 kSplashFrames = 2, kSplashCleared = 10101;
// The refraction is in pixels and is multiplied by the corner sign: a left corner samples 2 pixels
// to its right, a right corner 2 pixels to its left. The drop thus shows slightly less of the
// frame than it covers, enlarged.
constexpr f32 kLensDropSize = 50.0f, kLensRefraction = -2.0f;
constexpr u32 kLensTargetSize = 32;

// The level is truncated to a byte and copied into three: 0.45 gives 57, so 0x393939. The top byte
// stays 0 for the caller to OR an alpha in.
u32 Grey(f32 level) { return static_cast<u32>(level * 128.0f) * 0x010101u; }

PrimVertex ScreenVertex(f32 x, f32 y, f32 u, f32 v, u32 colour) {
  PrimVertex p = {};
  p.pos.f[0] = x;
  p.pos.f[1] = y;
  p.pos.f[2] = 1.0f;
  p.pos.f[3] = 1.0f;
  p.uv.f[0] = u;
  p.uv.f[1] = v;
  p.colour = colour;
  return p;
}

s16 TexturedMaterial(const char* name, s32 layer, s32 value) {
  return EngineMaterialManager::Create(EngineTextureManager::Load(name, kTextureFlags), layer, value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// WETTRACKRENDER

u32 WETTRACKRENDER::ReflectionAlpha(bool valid, f32 wetness) {
  // Without a record the word equals that of wetness 1, with 128 in the top byte. Wetness 0.5
  // gives 64, so 0x40000000. The input has to lie from 0 to below 2, because 256 would be shifted
  // out of the word.
  if (!valid) return 0x80000000u;
  return static_cast<u32>(wetness * 128.0f) << 24;
}

void WETTRACKRENDER::Init() {
  mpReflection = EngineTextureManager::CreateRenderTexture("refl", 1);
  mAlphaClear = EngineMaterialManager::Create(nullptr, kWetTrackLayer, 0x3A11);
  EngineMaterialManager::SetTextured(mAlphaClear, 0);
  EngineMaterialManager::SetBlendMode(mAlphaClear, 1);
  // Set bits are shielded from writing, as in the GS frame mask, so the clear touches alpha alone.
  // The reflection's 0xFF000000 is the complement: it changes colour and keeps the alpha it blends
  // by.
  EngineMaterialManager::SetWriteMask(mAlphaClear, 0x00FFFFFFu);
  EngineMaterialManager::SetZTest(mAlphaClear, 0);
  EngineMaterialManager::SetZWrite(mAlphaClear, 0);
  EngineTextureManager::SetFolder("gfx/objects/");
  mRaceline = TexturedMaterial("GEN_tamsk_wet_raceline", kWetTrackLayer + 1, 0);
  mRacelinePlain = EngineMaterialManager::Create(nullptr, kWetTrackLayer + 1, 0x3A12);
  EngineMaterialManager::SetTextured(mRacelinePlain, 0);
  for (s16 m : {mRaceline, mRacelinePlain}) {
    EngineMaterialManager::SetBlendMode(m, 4);
    EngineMaterialManager::SetWrap(m, 3);
    EngineMaterialManager::SetZTestMethod(m, 2);
  }
  mReflection = EngineMaterialManager::Create(mpReflection, kWetTrackLayer + 2, 0);
  EngineMaterialManager::SetBlendMode(mReflection, 6);
  EngineMaterialManager::SetZWrite(mReflection, 0);
  EngineMaterialManager::SetZTest(mReflection, 0);
  EngineMaterialManager::SetWriteMask(mReflection, 0xFF000000u);
  mReflectionAlpha = 0x80000000u;
}

// The conditions run left to right, so the record is read only once GetWeather has succeeded.
// Alpha and colour are refreshed even when there is no pass or texture to point.
void WETTRACKRENDER::CaptureReflection(ScreenPass* pass) {
  WeatherRecord* weather = nullptr;
  const bool valid =
      gpBridgeMain && gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather != nullptr;
  mReflectionAlpha = ReflectionAlpha(valid, valid ? weather->mWetness : 0.0f);
  mReflectionColour = 0x80808080u;
  if (pass && mpReflection) EngineTexture::SetFromContext(mpReflection, pass->mContext, false);
}

void WETTRACKRENDER::Draw(ScreenPass* pass, const ScreenPassList* list) {
  mQuadsDrawn = 0;
  if (!pass || pass->mKind != kPassFullScreen) return;
  const SceneContext& c = Scene::State().mContexts[pass->mContext];
  const f32 w = static_cast<f32>(c.mWidth), h = static_cast<f32>(c.mHeight);
  // Columns 16 pixels wide, so each stays within one frame-buffer page.
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
  for (s32 x = 0; x < c.mWidth; x += kClearColumn) {
    // The last column is cut at the frame edge: a width of 640 gives 40 full columns, 600 gives 37
    // and a last one from 592 to 600.
    const f32 x1 = static_cast<f32>(x + kClearColumn < c.mWidth ? x + kClearColumn : c.mWidth);
    const PrimVertex v[4] = {ScreenVertex(static_cast<f32>(x), 0, 0, 0, 0), ScreenVertex(x1, 0, 0, 0, 0),
                             ScreenVertex(x1, h, 0, 0, 0), ScreenVertex(static_cast<f32>(x), h, 0, 0, 0)};
    PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
  }
  Scene::Submit(mAlphaClear, PrimitivePacket::End(&p), kWetVuOptions);
  // The clear above goes out for every full-screen pass, but the quad needs a wet pass in this
  // frame's list, since that pass is what fills the texture.
  if (!list || !(list->mKinds & kPassWet)) return;
  PrimitivePacket q;
  PrimitivePacket::Begin(&q, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  const PrimVertex v[4] = {ScreenVertex(0, 0, 0, 0, mReflectionColour), ScreenVertex(w, 0, 1, 0, mReflectionColour),
                           ScreenVertex(w, h, 1, 1, mReflectionColour), ScreenVertex(0, h, 0, 1, mReflectionColour)};
  PrimitivePacket::AddQuad(&q, &v[0], &v[1], &v[2], &v[3]);
  Scene::SubmitScaledUV(mReflection, PrimitivePacket::End(&q), kWetVuOptions);
  mQuadsDrawn = 1;
}

// ---------------------------------------------------------------------------------------------
// RAINRENDER

// Light and heavy rain: only the five interpolated fields matter.
const RainParams RAINRENDER::kLightRain = {0, 0, 60, {}, 0, 0.2f, 0, 0, 4, {}, 0, 0, 3.0f, 1, 0, {}, 0, 0, 0, 0, 0, 0};
// Initialisers go by position, so they must follow the order of RainParams. Heavier rain lowers
// the splash alpha reference and frame time and raises streak alpha, fall speed and lens drops.
// The zeros never reach mParams.
const RainParams RAINRENDER::kHeavyRain = {0, 0,    1,  {}, 0,  0.05f, 0, 0, 21, {}, 0,
                                           0, 4.0f, 10, 0,  {}, 0,     0, 0, 0,  0,  0};

void RAINRENDER::Init() {
  EngineTextureManager::SetFolder("gfx/objects/");
  struct Slot {
    const char* texture;
    s32 layer;
  };
  const Slot slots[kRainMaterials] = {{"dprain", kRainLayer},        {"dprain_g1", kSplashLayer},
                                      {"dprain_g2", kSplashLayer},   {"precamdrop", kLensDropLayer},
                                      {nullptr, kLensDropLayer + 1}, {"postcamdrop", kLensDropLayer + 2},
                                      {nullptr, kRainLayer}};
  // Created before the loop because slot 4 loads no file and takes mpLens as its texture.
  mpLens = EngineTextureManager::CreateRenderTexture("camdropbck", 1);
  for (s32 i = 0; i < kRainMaterials; ++i) {
    EngineTexture* t =
        slots[i].texture ? EngineTextureManager::Load(slots[i].texture, kTextureFlags) : (i == 4 ? mpLens : nullptr);
    mMaterials[i] = EngineMaterialManager::Create(t, slots[i].layer, 0x4A10 + i);
  }
  const s16* m = mMaterials;
  EngineMaterialManager::SetBlendMode(m[0], 6);
  for (s32 i : {0, 1, 2}) {
    EngineMaterialManager::SetAlphaTest(m[i], 1);
    EngineMaterialManager::SetAlphaRef(m[i], 1);
    EngineMaterialManager::SetAlphaFail(m[i], 0);
    EngineMaterialManager::SetBlendMode(m[i], 6);
    EngineMaterialManager::SetZTest(m[i], 0);
    EngineMaterialManager::SetWrap(m[i], 3);
  }
  EngineMaterialManager::SetZWrite(m[0], 0);
  EngineMaterialManager::SetZTestMethod(m[0], 2);
  EngineMaterialManager::SetBlendMode(m[3], 4);
  EngineMaterialManager::SetAlphaTest(m[3], 1);
  EngineMaterialManager::SetAlphaRef(m[3], 8);
  EngineMaterialManager::SetAlphaFail(m[3], 0);
  EngineMaterialManager::SetBlendMode(m[4], 6);
  EngineMaterialManager::SetBlendMode(m[5], 2);
  EngineMaterialManager::SetWrap(m[5], 3);
  EngineMaterialManager::SetAlphaTest(m[5], 0);
  EngineMaterialManager::SetTextured(m[6], 0);
  EngineMaterialManager::SetBlendMode(m[6], 4);
  for (s32 i : {3, 4, 5, 6}) {
    EngineMaterialManager::SetZWrite(m[i], 0);
    EngineMaterialManager::SetZTest(m[i], 0);
  }
  // This has to be filled before Reinit, because SeedStreak reads the radii, top and fall speed.
  // The lens jitter range of 100 with offsets -50 and -25 gives speeds of -50 to 50 across and -25
  // to 75 down, so drops tend to run downwards.
  mParams = {200,   96,    1,  {},  25.0f, 0.1f,   200,    25.0f,  64,   {},   5.0f,
             0.25f, 15.0f, 10, 128, {},    100.0f, -50.0f, -25.0f, 0.5f, 0.1f, 2.0f};
  mSeed ^= ee::GetCpuCycleCount();
  Reinit();
}

// A non-null mpDrops marks the buffers as allocated, so later calls only reset their contents. A
// zeroed lens drop has scale 0 and covers no area until a positive step takes its life below 0 and
// Draw places it.
void RAINRENDER::Reinit() {
  mpHeap = EngineTextureManager::Heap();
  if (mpHeap && !mpDrops) {
    mpDrops = static_cast<RainLensDrop*>(mpHeap->Alloc(sizeof(RainLensDrop) * kRainLensDropRecords));
    mpStreaks = static_cast<RainStreak*>(mpHeap->Alloc(sizeof(RainStreak) * kRainStreakRecords));
    mpSplashes = static_cast<RainSplash*>(mpHeap->Alloc(sizeof(RainSplash) * kRainSplashRecords));
  }
  if (mpSplashes)
    for (s32 i = 0; i < kRainSplashRecords; ++i) mpSplashes[i] = {0, 0, 0, kSplashCleared, {}};
  if (mpDrops) std::memset(mpDrops, 0, sizeof(RainLensDrop) * kRainLensDropRecords);
  if (mpStreaks)
    for (s32 i = 0; i < kRainStreakRecords; ++i) SeedStreak(mpStreaks[i]);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) mColumn[i][j] = i == j ? 1.0f : 0.0f;
}

// Memory goes back to the heap it came from. With the pointers cleared, Draw returns early and the
// next Reinit allocates again.
void RAINRENDER::Clean() {
  if (mpHeap) {
    for (void* p : {static_cast<void*>(mpDrops), static_cast<void*>(mpStreaks), static_cast<void*>(mpSplashes)})
      if (p) mpHeap->Free(p);
  }
  mpDrops = nullptr;
  mpStreaks = nullptr;
  mpSplashes = nullptr;
  mpHeap = nullptr;
}

// The seed is rotated left by its own low five bits and the cycle counter is added, so a sequence
// cannot be replayed from the seed alone. Shift 0 is handled apart because shifting a 32-bit word
// by 32 is undefined. The low 16 bits are scaled, 0 giving 0 and 0xFFFF giving r.
f32 RAINRENDER::Random(f32 r) {
  const u32 shift = mSeed & 31u;
  const u32 rotated = shift ? (mSeed << shift) | (mSeed >> (32u - shift)) : mSeed;
  mSeed = rotated + ee::GetCpuCycleCount();
  return static_cast<f32>(mSeed & 0xFFFFu) * r / 65535.0f;
}

void RAINRENDER::SeedStreak(RainStreak& s) {
  const RainParams& p = mParams;
  s.mAngle = Random(kTwoPi);
  s.mRadius = p.mStreakInnerRadius + Random(p.mStreakOuterRadius - p.mStreakInnerRadius);
  const f32 fall = p.mStreakFallSpeed;
  // Half the speed is fixed and half random: fall speed 4 gives -2 to -4. A streak keeps this
  // value until it is seeded again, even if the rain changes meanwhile.
  s.mSpeed = -(fall / 2.0f + Random(fall / 2.0f));
  s.mHeight = p.mStreakTop + Random(p.mStreakTop);
  // The two edge points on either side of the point at the streak's radius and angle.
  const f32 cx = std::cos(s.mAngle) * s.mRadius, cz = std::sin(s.mAngle) * s.mRadius;
  // The tangent to the circle at the streak's angle, which turns the flat quad towards the
  // column's axis. The quad is 0.02 wide in all.
  const f32 tx = -std::sin(s.mAngle) * kStreakWidth, tz = std::cos(s.mAngle) * kStreakWidth;
  s.mEdges[0] = cx - tx;
  s.mEdges[1] = cz - tz;
  s.mEdges[2] = cx + tx;
  s.mEdges[3] = cz + tz;
}

// The amount above the threshold is rescaled to 0 to 1 and blends the two records. At 0.505 f is
// 0.5: alpha reference 30, frame time 0.125, streak alpha 12, fall speed 3.5 and 5 lens drops,
// whole-number fields being truncated. The amount is not clamped, and the u8 casts count on its
// being at most 1. mIntensity is stored even when the result is false.
bool RAINRENDER::UpdateIntensity(bool valid, f32 amount) {
  mIntensity = valid ? amount : 0.0f;
  if (mIntensity <= kRainThreshold) return false;
  const f32 f = (mIntensity - kRainThreshold) / (1.0f - kRainThreshold);
  const RainParams& l = kLightRain;
  const RainParams& h = kHeavyRain;
  auto mix = [f](f32 a, f32 b) { return a + (b - a) * f; };
  mParams.mSplashAlphaRef = static_cast<u8>(mix(l.mSplashAlphaRef, h.mSplashAlphaRef));
  mParams.mSplashFrameTime = mix(l.mSplashFrameTime, h.mSplashFrameTime);
  mParams.mStreakAlpha = static_cast<u8>(mix(l.mStreakAlpha, h.mStreakAlpha));
  mParams.mStreakFallSpeed = mix(l.mStreakFallSpeed, h.mStreakFallSpeed);
  mParams.mLensDrops = static_cast<s32>(mix(static_cast<f32>(l.mLensDrops), static_cast<f32>(h.mLensDrops)));
  for (s32 i : {1, 2})
    if (mMaterials[i] >= 0) EngineMaterialManager::SetAlphaRef(mMaterials[i], mParams.mSplashAlphaRef);
  return true;
}

void RAINRENDER::Draw(ScreenPass* pass) {
  mStreaksDrawn = mDropsDrawn = mSplashesDrawn = 0;
  if (gRainQueries.mEnclosed && gRainQueries.mEnclosed()) return;
  if (!pass || pass->mKind != kPassFullScreen || !gpBridgeMain || !mpStreaks) return;
  BridgeRaceTimeRecord* clock = nullptr;
  if (!gpBridgeMain->mpRaceTime || !gpBridgeMain->mpRaceTime->GetRaceTime(&clock) || !clock) return;
  mStep = clock->mTime - mLastTime;
  mLastTime = clock->mTime;
  // A race clock that jumps back gives a step of 0 instead of lifting the streaks. mLastTime
  // already holds the new time, so the next step is right again.
  if (mStep < 0.0f) mStep = 0.0f;
  WeatherRecord* weather = nullptr;
  const bool valid = gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather;
  // The clock was stored above this return, so dry frames do not pile up into one huge step when
  // rain starts.
  if (!UpdateIntensity(valid, valid ? weather->mRain : 0.0f)) return;
  const RenderView& view = pass->mView;
  const f32* camera = view.mPosition;

  // Column rotation: the straight fall combined with the camera's own motion.
  if (mStep > 0.0f) {
    // Rain seems to come towards a moving camera, so the horizontal parts are its negated motion.
    // The factors reduce to a tenth: motion 10 along x with fall speed 3 gives (-3, -3, 0), a
    // length of 4.24 and a lean of 45 degrees.
    f32 apparent[3] = {-view.mMotion[0] * kCameraSpeedFactor / kCameraSpeedTerm * mParams.mStreakFallSpeed,
                       -mParams.mStreakFallSpeed,
                       -view.mMotion[2] * kCameraSpeedFactor / kCameraSpeedTerm * mParams.mStreakFallSpeed};
    f32 length = std::sqrt(apparent[0] * apparent[0] + apparent[1] * apparent[1] + apparent[2] * apparent[2]);
    mFallSpeed = length < kStreakSpeedLimit ? length : kStreakSpeedLimit;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) mColumn[i][j] = i == j ? 1.0f : 0.0f;
    if (length > 0.0001f) {
      // The column's up axis onto the reversed apparent velocity; the other two kept square to it.
      f32 up[3] = {-apparent[0] / length, -apparent[1] / length, -apparent[2] / length};
      // Swapping two components and negating one gives a vector square to up. It vanishes if up
      // runs along z, hence the fallback to x. For a still camera up is (0, 1, 0), side (1, 0, 0)
      // and depth (0, 0, 1), which is the identity.
      f32 side[3] = {up[1], -up[0], 0.0f};
      f32 sl = std::sqrt(side[0] * side[0] + side[1] * side[1]);
      if (sl < 1e-6f) {
        side[0] = 1.0f;
        side[1] = 0.0f;
        sl = 1.0f;
      }
      for (f32& v : side) v /= sl;
      const f32 depth[3] = {side[1] * up[2] - side[2] * up[1], side[2] * up[0] - side[0] * up[2],
                            side[0] * up[1] - side[1] * up[0]};
      for (int k = 0; k < 3; ++k) {
        mColumn[0][k] = side[k];
        mColumn[1][k] = up[k];
        mColumn[2][k] = depth[k];
      }
    }
  }

  // Streaks: update every record in use, draw the first 70.
  const s32 count = mParams.mStreakCount < kRainStreakRecords ? mParams.mStreakCount : kRainStreakRecords;
  for (s32 i = 0; i < count; ++i) {
    RainStreak& s = mpStreaks[i];
    s.mHeight += s.mSpeed * mStep * (mFallSpeed > 0.0f ? mFallSpeed / mParams.mStreakFallSpeed : 1.0f);
    // Seeding gives a height between the top and twice the top, far above the camera, so 35 is
    // taken off: with a top of 25 the streak re-enters between -10 and 15. The second seeding can
    // only be reached with a top above 35.
    if (s.mHeight < kStreakBottom) {
      SeedStreak(s);
      s.mHeight -= kStreakWrap;
      if (s.mHeight > mParams.mStreakTop) {
        SeedStreak(s);
        s.mHeight -= kStreakWrap;
      }
    }
  }
  const void* state = ScenePassState(pass);
  if (!state) return;
  const u32 streakColour = 0x808080u | static_cast<u32>(mParams.mStreakAlpha) << 24;
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  const s32 drawn = count < kRainDrawnPerFrame ? count : kRainDrawnPerFrame;
  for (s32 i = 0; i < drawn; ++i) {
    const RainStreak& s = mpStreaks[i];
    PrimVertex v[4];
    const f32 local[4][3] = {{s.mEdges[0], s.mHeight + kStreakHalfLength, s.mEdges[1]},
                             {s.mEdges[2], s.mHeight + kStreakHalfLength, s.mEdges[3]},
                             {s.mEdges[2], s.mHeight - kStreakHalfLength, s.mEdges[3]},
                             {s.mEdges[0], s.mHeight - kStreakHalfLength, s.mEdges[1]}};
    const f32 uvs[4][2] = {{0, 0}, {1, 0}, {1, 7}, {0, 7}};
    for (int k = 0; k < 4; ++k) {
      // The rows of mColumn tilt the local point, and adding the camera position carries the whole
      // column along, so the streaks surround the camera wherever it goes.
      f32 at[3];
      for (int a = 0; a < 3; ++a)
        at[a] = camera[a] + local[k][0] * mColumn[0][a] + local[k][1] * mColumn[1][a] + local[k][2] * mColumn[2][a];
      v[k] = SceneWorldVertex(at, uvs[k][0], uvs[k][1], streakColour);
    }
    PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
    ++mStreaksDrawn;
  }
  // World-space submissions, here and for the splashes, clear bit 0x10 and pass the state; the
  // screen-space quads keep the bit.
  Scene::SubmitWithState(mMaterials[0], PrimitivePacket::End(&p), state, kWetVuOptions & ~0x10u);

  // Splashes: a field around a centre 10 m ahead that follows the camera, dropped onto the ground.
  if (mParams.mSplashSwitch && mpSplashes && gRainQueries.mGroundHeight) {
    const f32 centre[2] = {camera[0] + view.mForward[0] * 10.0f, camera[2] + view.mForward[2] * 10.0f};
    const f32 spread = mParams.mSplashSpread;
    const u32 colour = Grey(kSplashGrey) | static_cast<u32>(mParams.mSplashAlpha) << 24;
    PrimitivePacket frames[2];
    for (PrimitivePacket& f : frames)
      PrimitivePacket::Begin(&f, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
    for (s32 i = 0; i < kRainDrawnPerFrame; ++i) {
      RainSplash& s = mpSplashes[i];
      // A splash shows frame 0 for a random part of the frame time and frame 1 for a full one,
      // then moves. The random first wait keeps splashes out of step. Timers run before the
      // visibility test, so hidden splashes keep cycling.
      s.mTimer -= mStep;
      if (s.mTimer < 0.0f) {
        ++s.mFrame;
        s.mTimer = mParams.mSplashFrameTime;
      }
      if (s.mFrame >= kSplashFrames) {
        s.mFrame = 0;
        s.mX = Random(2.0f * spread) - spread;
        s.mZ = Random(2.0f * spread) - spread;
        s.mTimer = Random(mParams.mSplashFrameTime);
      }
      const f32 x = centre[0] + s.mX, z = centre[1] + s.mZ;
      // Distance along the view's horizontal heading; points at or behind the camera are dropped
      // first, which spares them the ground query.
      const f32 ahead = (x - camera[0]) * view.mForward[0] + (z - camera[2]) * view.mForward[2];
      f32 y = 0.0f;
      if (ahead <= 0.0f || !gRainQueries.mGroundHeight(x, z, &y)) continue;
      PrimVertex v[4];
      const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; ++k) {
        // Corners lie 5 x 0.1 = 0.5 from the centre, a square of side 1, lifted 0.02 clear of the
        // ground surface.
        const f32 at[3] = {x + corners[k][0] * kSplashHalf * 0.1f, y + 0.02f, z + corners[k][1] * kSplashHalf * 0.1f};
        v[k] = SceneWorldVertex(at, corners[k][0] > 0 ? kSplashUv : 0, corners[k][1] > 0 ? kSplashUv : 0, colour);
      }
      PrimitivePacket::AddQuad(&frames[s.mFrame & 1], &v[0], &v[1], &v[2], &v[3]);
      ++mSplashesDrawn;
    }
    for (s32 f = 0; f < 2; ++f) {
      const u32 address = PrimitivePacket::End(&frames[f]);
      if (address) Scene::SubmitWithState(mMaterials[1 + f], address, state, kWetVuOptions & ~0x10u);
    }
  }

  // Lens drops: the frame behind them is captured into "camdropbck"; each drop is its shape in
  // the frame alpha (slot 3) and the captured frame laid through it (slot 4).
  if (!mpDrops || mParams.mLensDrops <= 0) return;
  SceneContext& context = Scene::State().mContexts[pass->mContext];
  if (mpLens) EngineTexture::SetRenderTargetChain(mpLens, &context, kLensTargetSize, kLensTargetSize, 0);
  const f32 width = static_cast<f32>(context.mWidth), height = static_cast<f32>(context.mHeight);
  PrimitivePacket clear;
  PrimitivePacket::Begin(&clear, kPrimPosFloat | kPrimColour32, 0);
  const PrimVertex full[4] = {ScreenVertex(0, 0, 0, 0, 0), ScreenVertex(width, 0, 0, 0, 0),
                              ScreenVertex(width, height, 0, 0, 0), ScreenVertex(0, height, 0, 0, 0)};
  PrimitivePacket::AddQuad(&clear, &full[0], &full[1], &full[2], &full[3]);
  // The clear sits on layer 42, the shapes on 50 and the captured frame on 51, so the shapes land
  // on cleared alpha before the frame is blended through them.
  Scene::Submit(mMaterials[6], PrimitivePacket::End(&clear), kWetVuOptions);
  PrimitivePacket shapes, lens;
  PrimitivePacket::Begin(&shapes, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  PrimitivePacket::Begin(&lens, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  const s32 drops = mParams.mLensDrops < kRainLensDropRecords ? mParams.mLensDrops : kRainLensDropRecords;
  const f32 forward = view.mMotion[0] * view.mForward[0] + view.mMotion[2] * view.mForward[2];
  for (s32 i = 0; i < drops; ++i) {
    RainLensDrop& d = mpDrops[i];
    d.mLife -= mStep;
    // A drop is replaced when its life runs out or its centre leaves the frame. The defaults give
    // a scale of 0.5 to 1 and a life of 0.1 to 2.1.
    if (d.mLife < 0.0f || d.mX < 0.0f || d.mY < 0.0f || d.mX > width || d.mY > height) {
      d.mScale = 1.0f - mParams.mLensScaleRange + Random(mParams.mLensScaleRange);
      d.mX = Random(width);
      d.mY = Random(height);
      d.mLife = mParams.mLensMinimumLife + Random(mParams.mLensLifeRange);
    }
    f32 vx = Random(mParams.mLensJitterRange) + mParams.mLensJitterX;
    f32 vy = Random(mParams.mLensJitterRange) + mParams.mLensJitterY;
    const f32 ox = d.mX - width * 0.5f, oy = d.mY - height * 0.5f;
    const f32 ol = std::sqrt(ox * ox + oy * oy);
    // Forward speed pushes drops away from the screen centre: a speed of 10 adds 40 pixels per
    // unit of time, and reversing pulls them in. Within a pixel of the centre the direction is
    // unusable and the division could fail, so nothing is added.
    if (ol > 1.0f) {
      vx += ox / ol * forward * 4.0f;
      vy += oy / ol * forward * 4.0f;
    }
    d.mX += vx * mStep;
    d.mY += vy * mStep;
    const f32 half = kLensDropSize * 0.5f * d.mScale;
    const u32 alpha = mParams.mLensDropAlpha;
    const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    PrimVertex sv[4], lv[4];
    for (int k = 0; k < 4; ++k) {
      const f32 x = d.mX + corners[k][0] * half, y = d.mY + corners[k][1] * half;
      sv[k] =
          ScreenVertex(x, y, corners[k][0] > 0 ? 1.0f : 0.0f, corners[k][1] > 0 ? 1.0f : 0.0f, 0x808080u | alpha << 24);
      // The drop shows the frame a little displaced, as a lens would.
      lv[k] = ScreenVertex(x, y, (x + kLensRefraction * corners[k][0]) / width,
                           (y + kLensRefraction * corners[k][1]) / height, Grey(kLensGrey) | alpha << 24);
    }
    PrimitivePacket::AddQuad(&shapes, &sv[0], &sv[1], &sv[2], &sv[3]);
    PrimitivePacket::AddQuad(&lens, &lv[0], &lv[1], &lv[2], &lv[3]);
    ++mDropsDrawn;
  }
  Scene::Submit(mMaterials[3], PrimitivePacket::End(&shapes), kWetVuOptions);
  Scene::SubmitScaledUV(mMaterials[4], PrimitivePacket::End(&lens), kWetVuOptions);
}

WETTRACKRENDER& TheWetTrackRender() {
  static WETTRACKRENDER render;
  return render;
}

RAINRENDER& TheRainRender() {
  static RAINRENDER render;
  return render;
}

// WETTRACKRENDER and RAINRENDER: the published weather as pictures.
//
// The wet track mirrors the scene on a wet road: the wet-weather reflection pass is captured into
// "refl", the frame alpha is cleared, the road writes how reflective it is into the frame alpha
// (the track's lit draw in the raceline material) and the captured reflection is blended over the
// frame by that alpha. Layer order does the sequencing: L clear, L + 1 road alpha, L + 2 blend.
//
// The rain draws falling streaks in a column around the camera, splashes on the ground ahead of it
// and drops running on the lens, in single full-screen passes while the rain amount is above 0.01.
//
// Both are static objects; main thread only.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;
struct ScreenPassList;
struct EngineTexture;
class CHeap;

constexpr s32 kWetTrackLayer = 37;
constexpr u32 kWetVuOptions = 0x1FC30;
constexpr s32 kRainLayer = 42, kSplashLayer = 42, kLensDropLayer = 50;

class WETTRACKRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "WETTRACKRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override {
    if (call == RenderCall::kPassSetUp) CaptureReflection(pass);
    if (call == RenderCall::kCars) Draw(pass, list);
  }
  void Init();
  void Reinit() override {}
  void Clean() override {}
  // The wet-weather reflection pass, before it is drawn: the alpha from the track wetness and
  // "refl" pointed at the pass's frame.
  void CaptureReflection(ScreenPass* pass);
  // The alpha clear and, when the frame has a reflection pass, the reflection quad.
  void Draw(ScreenPass* pass, const ScreenPassList* list);
  s16 GetRacelineMaterial() const { return mRaceline; }
  u32 GetReflectionAlpha() const { return mReflectionAlpha; }

  // The reflection alpha word of a weather record's wetness (valid false: half strength).
  static u32 ReflectionAlpha(bool valid, f32 wetness);

  EngineTexture* mpReflection = nullptr;
  s16 mAlphaClear = -1, mRaceline = -1, mRacelinePlain = -1, mReflection = -1;
  u32 mReflectionAlpha = 0x80000000u;
  u32 mReflectionColour = 0x80808080u;
  s32 mQuadsDrawn = 0;  // reflection quads drawn by the last Draw (statistics and tests)
};

// The rain's parameters: defaults at Init; five fields follow the intensity between the light and
// the heavy rain records.
struct RainParams {
  s32 mSplashSwitch;
  u8 mSplashAlpha;
  u8 mSplashAlphaRef;
  u8 mPad0[2];
  f32 mSplashSpread;
  f32 mSplashFrameTime;
  s32 mStreakCount;
  f32 mStreakTop;
  u8 mStreakAlpha;
  u8 mPad1[3];
  f32 mStreakOuterRadius;
  f32 mStreakInnerRadius;
  f32 mStreakFallSpeed;
  s32 mLensDrops;
  u8 mLensDropAlpha;
  u8 mPad2[3];
  f32 mLensJitterRange;
  f32 mLensJitterX;
  f32 mLensJitterY;
  f32 mLensScaleRange;
  f32 mLensMinimumLife;
  f32 mLensLifeRange;
};
static_assert(sizeof(RainParams) == 72);

struct RainStreak {
  f32 mEdges[4];  // x, z of the two edge points around the camera axis
  f32 mHeight;
  f32 mSpeed;  // negative
  f32 mAngle;
  f32 mRadius;
};
static_assert(sizeof(RainStreak) == 32);
struct RainLensDrop {
  f32 mX, mY, mScale, mLife;
};
static_assert(sizeof(RainLensDrop) == 16);
struct RainSplash {
  f32 mX, mZ, mTimer;
  s32 mFrame;
  f32 mPad[4];
};
static_assert(sizeof(RainSplash) == 32);

constexpr s32 kRainStreakRecords = 65536 / 32, kRainLensDropRecords = 100, kRainSplashRecords = 512;
constexpr s32 kRainDrawnPerFrame = 70;
constexpr f32 kRainThreshold = 0.01f;
constexpr s32 kRainMaterials = 7;

// What the rain reads of the modules above it: the ground height under (x, z) for the splashes
// (false where none is found; empty: no splash lands) and the game audio's enclosed-place flag
// (empty: outdoors).
struct RainQueries {
  bool (*mGroundHeight)(f32 x, f32 z, f32* y) = nullptr;
  bool (*mEnclosed)() = nullptr;
  QZ_LINK_ENTRIES(mGroundHeight, mEnclosed)
};
extern RainQueries gRainQueries;

class RAINRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "RAINRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kPassEffects) Draw(pass);
  }
  void Init();
  void Reinit() override;
  void Clean() override;
  void Draw(ScreenPass* pass);

  // The intensity step: false (nothing changed) at 0.01 and below; else the five interpolated
  // fields follow the amount and the splash materials their alpha reference.
  bool UpdateIntensity(bool valid, f32 amount);
  // A value in [0, r] from the module's generator.
  f32 Random(f32 r);
  void SeedStreak(RainStreak& s);

  RainParams mParams = {};
  static const RainParams kLightRain, kHeavyRain;
  s16 mMaterials[kRainMaterials] = {-1, -1, -1, -1, -1, -1, -1};
  EngineTexture* mpLens = nullptr;
  RainLensDrop* mpDrops = nullptr;
  RainStreak* mpStreaks = nullptr;
  RainSplash* mpSplashes = nullptr;
  CHeap* mpHeap = nullptr;
  f32 mIntensity = 0.0f;
  f32 mLastTime = 0.0f;
  f32 mStep = 0.0f;
  u32 mSeed = 0x2F6B1D43u;
  f32 mColumn[4][4] = {};
  f32 mFallSpeed = 0.0f;
  s32 mStreaksDrawn = 0, mDropsDrawn = 0, mSplashesDrawn = 0;
};

WETTRACKRENDER& TheWetTrackRender();
RAINRENDER& TheRainRender();

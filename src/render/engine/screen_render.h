// Per-screen passes: which render passes a frame has, and the car shadow texture's pass.
//
// ScreenRender decides every frame, from the screen configuration (SCREEN_CONFIG) and the frame's
// views (RENDERVIEWS), which passes exist: the player screens (one, two halves or four quarters),
// the rear-view mirrors, the picture-in-picture window and the wet-weather reflection. It opens a
// render context for each and gives each its own view with the far clip, LOD distance and aspect
// that suit its size. The main draw list completes each pass record (matrices, lights, cells) and
// hands it to every scene module's draw. While a player car is in the pit lane every far clip is
// shortened.
//
// CarShadow renders the car shadow texture "DCarShadow" in a 512 x 512 off-screen pass.
// Both are static objects; main thread only.
#pragma once

#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "render/engine/light_set.h"
#include "render/engine/render_root.h"
#include "render/engine/render_view.h"

// Pass kinds: bit values, so that a module can test several at once.
enum PassKind : s32 {
  kPassNone = 0,
  kPassFullScreen = 1,
  kPassHalfScreen = 2,
  kPassQuarterScreen = 4,
  kPassSingleMirror = 8,
  kPassTwinMirror = 16,
  kPassPicture = 32,
  kPassWet = 64,
};

constexpr int kScreenPassMax = 5;
constexpr int kPassBudgetEntries = 67;
constexpr f32 kPassFarWithMirrors = 850.0f, kPassFarAlone = 1000.0f, kPassFarHalf = 750.0f, kPassFarQuarter = 400.0f,
              kPassFarSmall = 150.0f, kPassFarPitLane = 750.0f, kPassFarTelevisionCap = 1300.0f;

struct ScreenPass {
  f32 mProjection[4][4];
  f32 mWorldToClip[4][4];
  f32 mWorldToScreen[4][4];
  f32 mWorldToPass[4][4];
  f32 mSky[4][4];
  SceneLighting mLights;
  RenderView mView;
  RenderView mPreviousView;
  s32 mContext = 0;
  s32 mKind = kPassNone;
  u32 mMatrixBlock = 0;  // physical address of the 64-byte world-to-clip copy in the list
  u32 mVuBlock = 0;      // physical address of the 176-byte vector-unit block in the list
  s32 mCar = -1;
  s32 mMirror = 0;
  u64 mVisibleCells = ~0ull;
  u32 mBudget = 0;
  u32 mBudgetSum = 0;
  u32 mBudgetCount = 0;
  u32 mBudgetEntries[kPassBudgetEntries] = {};

  // Adds one display-list use entry; past the last entry it is refused with a message.
  bool AddBudgetEntry(u32 bytes);
};

struct ScreenPassList {
  s32 mMainContext = 0;
  s32 mKinds = 0;  // OR of this frame's pass kinds
  f32 mScreenAspect = kViewDefaultAspect;
  s32 mPassCount = 0;
  ScreenPass mPasses[kScreenPassMax];
};

// SCREEN_CONFIG: player count, split layout (0 stacked, 1 side by side, 2 quarters), wide flag.
struct ScreenConfig {
  s32 mPlayerCount = 1;
  s32 mLayout = 0;
  s32 mWideScreen = 0;
};
constexpr s32 kLayoutStacked = 0, kLayoutSideBySide = 1, kLayoutQuarters = 2;

class ScreenRender;

class ScreenConfigHandler : public MESSAGE_HANDLER {
 public:
  explicit ScreenConfigHandler(ScreenRender* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  ScreenRender* mpOwner;
};
class ScreenRenderCarInHandler : public MESSAGE_HANDLER {
 public:
  explicit ScreenRenderCarInHandler(ScreenRender* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  ScreenRender* mpOwner;
};
class ScreenRenderCarOutHandler : public MESSAGE_HANDLER {
 public:
  explicit ScreenRenderCarOutHandler(ScreenRender* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  ScreenRender* mpOwner;
};

// Where the PIP pass takes its view: 0 no PIP pass, 1 the PIP camera, 2 the start-light view.
constexpr s32 kPipViewSource = 2;

class ScreenRender : public RenderModule {
 public:
  const char* ModuleName() const override { return "ScreenRender"; }
  void Init(const char*) override { Init(); }
  void Init();
  void Reinit() override;
  void Clean() override;

  // Fills `list` for this frame: opens a context for every pass but the main one (number
  // `mainContext`, whose size gives W and H).
  void BuildPasses(const ScreenConfig& configuration, s32 mainContext, const RENDERVIEWS& views, ScreenPassList* list);

  ScreenConfig mConfig;
  s32 mEnteredPitLane[kCarCount] = {};
  s32 mLeftPitLane[kCarCount] = {};
  ScreenConfigHandler mConfigHandler{this};
  ScreenRenderCarInHandler mCarInHandler{this};
  ScreenRenderCarOutHandler mCarOutHandler{this};
};

// What the pass builder reads from outside the engine: the start-light camera's view (null when
// there is none) and whether the weather is wet. Empty entries read as nothing.
struct ScreenPassQueries {
  const RenderView* (*mStartLightView)() = nullptr;
  QZ_LINK_ENTRIES(mStartLightView)
};
extern ScreenPassQueries gScreenPassQueries;

// The pass's matrices from its view and its context's size (the main draw list's step).
void ScreenPassBuildMatrices(ScreenPass* pass, s32 width, s32 height);

// The car shadow texture pass.
struct CarShadowRecord {
  s32 mContext = -1;
  s32 mPreviousContext = -1;
  f32 mProjection[4][4] = {};  // car space into the texture's 0..1 square
  f32 mTexture[4][4] = {};
  // The world into the texture's 0..1 square (what other objects standing in the shadow read),
  // and the car whose shadow it is (-1 none yet).
  f32 mWorldToTexture[4][4] = {};
  s32 mCar = -1;
  s16 mTextureMaterial = -1;
  s16 mClearMaterial = -1;
  s32 mRendered = 0;
};

class CarShadow : public RenderModule {
 public:
  const char* ModuleName() const override { return "CarShadow"; }
  void Init(const char*) override { Init(); }
  void Reinit() override { Init(); }
  void Init();
  // For a kind-1 pass only: opens this frame's 512 x 512 shadow context and shows it through the
  // texture.
  void StartFrame(const ScreenPass* pass);
  // Once per frame from the car renderer: 0 when the record is already rendered; else takes the
  // context and materials, projects the car's box along the sun, clears the texture's alpha and
  // gives 1.
  s32 Render(CarShadowRecord* record, const f32 sun[4], const f32 boundsMin[4], const f32 boundsMax[4],
             const f32 world[4][4]);
  static s32 BeginPass(CarShadowRecord* record);
  static s32 EndPass(CarShadowRecord* record);
  static s32 TakeRendered(CarShadowRecord* record);

  struct EngineTexture* mpTexture = nullptr;
  s16 mGroundMaterial = -1;
  s16 mClearMaterials[2] = {-1, -1};  // layers 17 and 16
  s32 mContext = -1;
};

// The blob projection of a box along the sun (the track shadow module fills it; without it the
// projection maps the box's top view straight down).
using CarShadowBlobFn = void (*)(const f32 sun[4], const f32 boundsMin[4], const f32 boundsMax[4],
                                 const f32 world[4][4], u32 axisMask, f32 out[4][4]);
extern CarShadowBlobFn gpCarShadowBlob;

ScreenRender& TheScreenRender();
CarShadow& TheCarShadow();
ScreenPassList& TheScreenPassList();

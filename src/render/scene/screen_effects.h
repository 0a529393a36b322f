// Effects over the finished scene: HEATHAZERENDER (the air shimmering behind hot cars), SCREENTINT
// (the picture pulled towards a colour) and BLURRENDER (depth of field from thin-lens optics).
//
// The tint and the blur are packets of drawing-register settings and sprites that the frame
// builder sends at the screen-effects layer (54), before the on-screen display; the haze draws
// through two materials on layers 48 and 49.
//
// The frame alpha is shared: the order of its users is written down in docs/frame_alpha.md. The
// blur's near layers use it as a mask (the GS has no "nearer than" depth test): the pixels
// farther than the limit are marked in alpha by a sprite at the limit's depth, and the blurred
// copy is drawn through the destination-alpha test onto the unmarked ones.
//
// Static objects; main thread only.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;
struct ScreenPassList;
struct EngineTexture;
struct SceneContext;

constexpr s32 kScreenEffectsLayer = 54;
constexpr s32 kHeatHazeLayer = 48;
constexpr u32 kHeatHazeSources = 32;

struct HeatHazeSource {
  f32 mCentre[4];
  f32 mSize[4];  // x half width, y half height
  f32 mIntensity;
  f32 mDistance;  // squared distance to the camera (written by the draw)
};

class HEATHAZERENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "HEATHAZERENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override {
    if (call == RenderCall::kFrameStart) BeginFrame(list);
    if (call == RenderCall::kPassEffects) Draw(pass);
  }
  static HEATHAZERENDER& GetInstance();
  void Init();
  void Reinit() override;
  void BeginFrame(const ScreenPassList* list);
  // 0 when 32 sources are already held this frame.
  s32 AddSource(const HeatHazeSource& source);
  void Draw(ScreenPass* pass);

  // A source's intensity seen from `camera`: x (1 - |d.y|)^2 for the direction d to it, in 0..1.
  static f32 SeenIntensity(const HeatHazeSource& source, const f32 camera[4]);

  u32 mCount = 0;
  HeatHazeSource mSources[kHeatHazeSources] = {};
  s32 mActive = 0;
  s32 mSwitch = 0;  // set by the race session while the haze should show
  EngineTexture* mpTexture = nullptr;
  s16 mMask = -1, mPicture = -1;
  s32 mPatchesDrawn = 0;
};

class SCREENTINT {
 public:
  void Init();
  void Reinit() { Init(); }
  void Clean() { Init(); }
  void SetLevel(f32 level);
  void SetColour(f32 red, f32 green, f32 blue, f32 level);
  // The tint packet of this frame (null when the level is 0), its length in quadwords.
  const u64* Draw(u32* qwords);
  // The colour sprite's channel of a colour component at the level.
  static u32 Channel(f32 component, f32 level);

  f32 mLevel = 0.0f;
  f32 mColour[3] = {1.0f, 1.0f, 1.0f};
};

// Thin-lens optics in millimetres.
f32 DofFocalLength(f32 fieldOfViewDegrees);
f32 DofHyperfocalDistance(f32 f, f32 n, f32 c);
f32 DofNearLimit(f32 h, f32 f, f32 s);
f32 DofFarLimit(f32 h, f32 f, f32 s);
f32 DofBlurCircle(f32 object, f32 focus, f32 f, f32 n);

constexpr s32 kBlurLayers = 3;

// What the blur reads of the modules above it; empty entries read as off.
struct BlurQueries {
  bool (*mPipCapture)() = nullptr;   // the picture-in-picture capture flag
  bool (*mCaptureMode)() = nullptr;  // the kernel's capture mode
  QZ_LINK_ENTRIES(mPipCapture, mCaptureMode)
};
extern BlurQueries gBlurQueries;

class BLURRENDER {
 public:
  void Init();
  void Reinit() { Init(); }
  void Clean() { Init(); }
  // Once per frame after the car renderer published the view's field of view and distances.
  void Update();
  void ComputeLayers(f32 fieldOfView, f32 focus, f32 subject);
  // The blur packet (null when off), its length in quadwords.
  const u64* Draw(u32* qwords);
  // The Z value of a point `distance` metres straight ahead in the pass (the VU's depth mapping).
  static u32 DepthOf(const ScreenPass& pass, f32 distance);

  f32 mFar[kBlurLayers] = {-1, -1, -1};
  f32 mNear[kBlurLayers] = {-1, -1, -1};
  u32 mFarAlpha[kBlurLayers] = {};
  u32 mNearAlpha[kBlurLayers] = {};
  s32 mOn = 0;
  f32 mFocus = -1.0f;
  f32 mAperture = 1.0f;
  // Published by the car renderer's per-view step.
  f32 mFieldOfView = 70.0f, mDefaultFocus = 10.0f, mSubject = 10.0f;
};

HEATHAZERENDER& TheHeatHaze();
SCREENTINT& TheScreenTint();
BLURRENDER& TheBlurRender();

// Render views: everything the renderers need of one camera for one frame, and RENDERVIEWS, the
// render module that turns the bridge's interpolated camera records into the frame's views.
//
// A view is built in two steps: the setters change its fields, RenderView::Build derives the
// camera basis, the frustum planes, the world-to-camera matrix and the LOD square from them.
// Matrices are row-vector matrices: a world point (x, y, z, 1) times the matrix gives camera
// coordinates (x right, y up, z forward).
//
// RENDERVIEWS keeps up to four player views, two mirror views and one picture-in-picture view;
// the counts say how many are valid this frame. It is a static object; main thread only.
#pragma once

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

constexpr f32 kViewDefaultNear = 0.25f;
constexpr f32 kViewDefaultFar = 16383.0f;
constexpr f32 kViewDefaultAspect = 4.0f / 3.0f;
constexpr f32 kViewPi = 3.14159265358979323846f;
constexpr int kViewPlaneCount = 6;

// Bits 1-5 of a view's flag word: where its camera came from.
enum class ViewClass : u32 { kTelevision = 1, kGameCamera = 2, kPresentation = 4 };
constexpr u32 kViewFlagBit0 = 1u, kViewFlagBit6 = 1u << 6, kViewClassShift = 1, kViewClassMask = 0x1Fu;

struct ViewPlane {
  f32 mNormal[3];
  f32 mDistance;
};

struct RenderView {
  RenderView();

  f32 mLodDistance;
  f32 mWorldToCamera[4][4];
  ViewPlane mPlanes[kViewPlaneCount];  // left, right, top, bottom, near; the sixth is never filled
  f32 mPosition[4];
  f32 mRight[4], mUp[4], mForward[4];
  f32 mMotion[4];
  f32 mHalfHorizontalFov;
  f32 mHalfVerticalFov;
  f32 mAspect;
  f32 mTan2HalfVertical;
  f32 mNear;
  f32 mFar;
  f32 mLodSquare;
  u32 mFlags;

  ViewClass Class() const { return static_cast<ViewClass>((mFlags >> kViewClassShift) & kViewClassMask); }
  u32 ClassBits() const { return (mFlags >> kViewClassShift) & kViewClassMask; }

  static void SetPosition(RenderView* view, const f32 position[4]);
  // direction is a look direction of any length; Build normalises it and up.
  static void SetTargetAndUp(RenderView* view, const f32 direction[4], const f32 up[4]);
  static void SetMotion(RenderView* view, const f32 motion[4]);
  static void SetHorizontalFov(RenderView* view, f32 angle);
  static void SetVerticalFov(RenderView* view, f32 angle);
  static void SetAspect(RenderView* view, f32 aspect);
  // Taken only when 0 <= near < far clip.
  static void SetNearClip(RenderView* view, f32 near);
  // Taken only when far > near clip.
  static void SetFarClip(RenderView* view, f32 far);
  // Call after the field of view is final: the LOD square follows the vertical field of view.
  static void SetLodDistance(RenderView* view, f32 distance);
  // tan(angle / 2) / tan(half horizontal field of view).
  static f32 GetZoomFactor(const RenderView* view, f32 angle);
  // The on-screen size measure of a sphere.
  static f32 GetSizeRatio(const RenderView* view, const f32 centre[4], f32 radius);
  static void GetPosition(const RenderView* view, f32 out[4]);
  static void Build(RenderView* view);
};

// The engine's shared vector-unit series: the even Taylor series of the cosine to the x^16 term
// after range reduction to [-pi, pi]; the sine is cos(x - pi/2).
f32 ViewSeriesCos(f32 x);
f32 ViewSeriesSin(f32 x);

// The record samples RENDERVIEWS keeps of its cameras.
constexpr int kRenderMirrorViews = 2;
constexpr int kRenderViewSlots = 4;

class RENDERVIEWS : public RenderModule {
 public:
  const char* ModuleName() const override { return "RENDERVIEWS"; }
  RENDERVIEWS();
  void Init(const char* folder) override;
  void Reinit() override;
  void Clean() override {}
  void Update() override;

  s32 GetPlayerViewCount() const { return mPlayerViewCount; }
  // Index at or above the count: nothing copied, the outputs untouched.
  void GetPlayerView(s32 i, RenderView* view, s32* car) const;
  s32 GetMirrorViewCount() const { return mMirrorViewCount; }
  void GetMirrorView(s32 i, RenderView* view, s32* car) const;
  s32 GetPIPViewCount() const { return mPIPViewCount; }
  void GetPIPView(s32 i, RenderView* view, s32* value) const;

  s32 mPlayerViewCount = 0;
  s32 mMirrorViewCount = 0;
  s32 mPIPViewCount = 0;
  PlayerCameraData mPlayerSamples[kRenderViewSlots];
  PlayerCameraData mMirrorSamples[kRenderViewSlots];  // the first 84 bytes are meaningful
  PlayerCameraData mPIPSamples[kRenderViewSlots];     // the first 80 bytes are meaningful
  RenderView mPlayerViews[kRenderViewSlots];
  RenderView mMirrorViews[kRenderViewSlots];
  RenderView mPIPViews[kRenderViewSlots];
  f32 mScreenAspect[kRenderViewSlots];
  s32 mMirrorFollowed[kRenderViewSlots] = {};  // the car each mirror view's camera follows
  bool mInitialised = false;

 private:
  void Reset();
};

// Camera values published every frame for the focus blur.
struct RenderViewsPublished {
  f32 mFieldOfView = 70.0f;
  f32 mFocusDistance = 0.0f;
  f32 mNearClip = kViewDefaultNear;
};
extern RenderViewsPublished gRenderViewsPublished;

// The one views module of the program.
RENDERVIEWS& TheRenderViews();

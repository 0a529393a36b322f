/*
 * Turns the screen configuration and the published camera views into one frame's list of render
 * passes, and draws a car's shadow into the alpha of the full-screen pass. Message handlers leave
 * the configuration and pit lane flags in ScreenRender; BuildPasses uses those flags, opens a
 * Scene context for each extra pass, and settles the views, far clips and budgets.
 * ScreenPassBuildMatrices reads a pass's finished view, so it belongs after BuildPasses.
 * CarShadow::StartFrame needs the main pass's context from that list, and its result decides
 * whether CarShadow::Render does anything. Each shadow record then goes through Render, BeginPass,
 * EndPass and TakeRendered in that order.
 */
#include "render/engine/screen_render.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/messages.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

ScreenPassQueries gScreenPassQueries;
// Optional hook that fills a shadow record's projection from the sun and the car's box; while it
// is null, CarShadow::Render projects straight down instead.
CarShadowBlobFn gpCarShadowBlob = nullptr;

namespace {

// Player windows draw into the main context's buffer, while mirrors, the picture and the wet pass
// get buffers of their own, which must be cleared.
constexpr u16 kPassSharedFlags = kContextShared;
constexpr u16 kPassOwnBufferFlags = kContextClearZ | kContextClearColour;
constexpr f32 kWideAspect = 16.0f / 9.0f;
// The passes share 82% of the draw list between them; the remainder stays outside their budgets.
constexpr f32 kBudgetShare = 0.82f;
constexpr s32 kShadowSize = 512;
constexpr u16 kShadowContextFlags = kContextShared | kContextAlphaOnly;
constexpr s32 kShadowClearBand = 16;
constexpr s32 kClearMaterialValue = 21677;
// The shadow pass writes the main frame's alpha: cleared after the scenery (17, 16), silhouettes on
// 18, laid on the ground on 21, before the cars and the later alpha users (docs/frame_alpha.md).
constexpr s32 kShadowClearLayer = 17, kShadowGroundLayer = 21;

struct SmallPass {
  s32 width, height;
  f32 far, lod, aspect;
};

s32 OpenPass(s32 x, s32 y, s32 width, s32 height, u16 flags, s32 mainContext) {
  return Scene::AddContext(x, y, width, height, flags, mainContext, kGsPsmct32, kGsZ32, 0, 0);
}

// The view's far clip, LOD distance and aspect for a pass, keeping one field of view.
void AdaptView(RenderView& v, f32 far, f32 lod, f32 aspect, bool keepHorizontal) {
  // Both full angles are read before any setter runs, because the chosen one must be put back
  // unchanged after the aspect is set. The view stores half angles and the setters take full ones,
  // hence the doubling. Build comes last, once every input is in place.
  const f32 horizontal = v.mHalfHorizontalFov * 2.0f, vertical = v.mHalfVerticalFov * 2.0f;
  RenderView::SetFarClip(&v, far);
  RenderView::SetAspect(&v, aspect);
  if (keepHorizontal)
    RenderView::SetHorizontalFov(&v, horizontal);
  else
    RenderView::SetVerticalFov(&v, vertical);
  RenderView::SetLodDistance(&v, lod);
  RenderView::Build(&v);
}

// A missing bridge, weather module or record counts as dry; any non-zero rain or wetness counts as
// wet.
bool WeatherWet() {
  BRIDGE_Main* bridge = gpBridgeMain;
  WeatherRecord* w = nullptr;
  if (!bridge || !bridge->mpWeather || !bridge->mpWeather->GetWeather(&w) || !w) return false;
  return w->mRain != 0.0f || w->mWetness != 0.0f;
}

void Multiply(const f32 a[4][4], const f32 b[4][4], f32 out[4][4]) {
  // The product is built in a local array, so out may be the same matrix as a or b. Vectors are
  // rows here: a is applied first, then b.
  f32 r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof(r));
}

// A perspective that maps camera space (x right, y up, z forward) to x / w and y / w scaled by
// sx and sy at the view's edges, and z / w from +1 at the near plane to -1 at the far plane (the
// VU programs' depth keeps larger values nearer).
void Perspective(const RenderView& v, f32 sx, f32 sy, f32 out[4][4]) {
  std::memset(out, 0, 64);
  const f32 n = v.mNear, f = v.mFar;
  out[0][0] = sx / std::tan(v.mHalfHorizontalFov);
  out[1][1] = sy / std::tan(v.mHalfVerticalFov);
  // With near 1 and far 3 these terms are -2 and 3: z = 1 gives 1 / 1 = 1, and z = 3 gives -3 / 3
  // = -1. The far plane must differ from the near plane, or the division has a zero denominator.
  out[2][2] = -(f + n) / (f - n);
  out[3][2] = 2.0f * n * f / (f - n);
  out[2][3] = 1.0f;
}

}  // namespace

// A refused entry changes neither the count nor the sum, so mBudgetSum keeps matching the entries
// that were stored.
bool ScreenPass::AddBudgetEntry(u32 bytes) {
  if (mBudgetCount >= kPassBudgetEntries) {
    DebugPrintf("ScreenPass: budget entry %u past the %d entries, refused\n", mBudgetCount, kPassBudgetEntries);
    return false;
  }
  mBudgetEntries[mBudgetCount++] = bytes;
  mBudgetSum += bytes;
  return true;
}

void ScreenConfigHandler::Handle(void* record) {
  if (!record) return;
  const ScreenConfigRecord r = ReadRecord<ScreenConfigRecord>(record);
  mpOwner->mConfig.mPlayerCount = r.mPlayers;
  mpOwner->mConfig.mLayout = r.mLayout;
  mpOwner->mConfig.mWideScreen = r.mWide;
}

void ScreenRenderCarInHandler::Handle(void* record) {
  if (!record) return;
  const PitLaneEntryRecord r = ReadRecord<PitLaneEntryRecord>(record);
  // The car number comes from a message and indexes a fixed array, so it is range checked first; a
  // record with a non-zero hand-over is ignored. The flag is only raised here, and BuildPasses
  // pairs it with the leaving flag.
  if (r.mHandOver == 0 && r.mCar >= 0 && r.mCar < kCarCount) mpOwner->mEnteredPitLane[r.mCar] = 1;
}

void ScreenRenderCarOutHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (car >= 0 && car < kCarCount) mpOwner->mLeftPitLane[car] = 1;
}

// The chains are given pointers to handlers inside this object, so Clean has to unchain all three
// before the object goes away. Reinit resets the state without touching the chains and can
// therefore be repeated.
void ScreenRender::Init() {
  gpMessageChains->ChainHandler(SCREEN_CONFIG, &mConfigHandler);
  gpMessageChains->ChainHandler(PLAYER_CAR_ENTERED_PITLANE, &mCarInHandler);
  gpMessageChains->ChainHandler(PLAYER_CAR_LEFT_PITLANE, &mCarOutHandler);
  Reinit();
}

void ScreenRender::Reinit() {
  mConfig = ScreenConfig{};
  std::memset(mEnteredPitLane, 0, sizeof(mEnteredPitLane));
  std::memset(mLeftPitLane, 0, sizeof(mLeftPitLane));
}

void ScreenRender::Clean() {
  gpMessageChains->UnchainHandler(SCREEN_CONFIG, &mConfigHandler);
  gpMessageChains->UnchainHandler(PLAYER_CAR_ENTERED_PITLANE, &mCarInHandler);
  gpMessageChains->UnchainHandler(PLAYER_CAR_LEFT_PITLANE, &mCarOutHandler);
}

void ScreenRender::BuildPasses(const ScreenConfig& configuration, s32 mainContext, const RENDERVIEWS& views,
                               ScreenPassList* list) {
  // Last frame's views are saved before any slot is overwritten. A second call within the same
  // frame would make the previous view equal to the current one.
  for (ScreenPass& p : list->mPasses) p.mPreviousView = p.mView;
  list->mMainContext = mainContext;
  list->mScreenAspect = configuration.mWideScreen ? kWideAspect : kViewDefaultAspect;
  list->mKinds = 0;
  list->mPassCount = 0;
  const SceneContext& main = Scene::State().mContexts[mainContext >= 0 ? mainContext : 0];
  const s32 W = main.mWidth, H = main.mHeight;
  const f32 aspect = list->mScreenAspect;
  const s32 columns = configuration.mLayout == kLayoutStacked ? 1 : 2;
  const s32 rows = configuration.mLayout == kLayoutSideBySide ? 1 : 2;

  // More than four configured players is no configuration the screen can show: no player pass,
  // whatever views exist (the views module holds four at most, so it never matches such a count).
  s32 players = configuration.mPlayerCount;
  if (players > kPlayerCount)
    players = 0;
  else if (views.GetPlayerViewCount() != players)
    players = views.GetPlayerViewCount() > 0 ? 1 : 0;
  const s32 mirrors = views.GetMirrorViewCount();
  s32& count = list->mPassCount;

  auto playerPass = [&](s32 i, PassKind kind, s32 context) -> ScreenPass& {
    ScreenPass& p = list->mPasses[count++];
    p.mKind = kind;
    p.mContext = context;
    views.GetPlayerView(i, &p.mView, &p.mCar);
    return p;
  };

  if (players == 2) {
    for (s32 i = 0; i < 2; ++i) {
      // Split axes leave a two-pixel gap in the middle. Side by side on a 512-wide screen, each
      // window is 512 / 2 + 1 - 2 = 255 wide and the second starts at 257; on the unsplit axis the
      // formulas give the full size and offset 0.
      const s32 w = W / columns + 1 - columns, h = H / rows + 1 - rows;
      const s32 x = i * (W / columns + 1) * (columns - 1), y = i * (H / rows + 1) * (rows - 1);
      ScreenPass& p = playerPass(i, kPassHalfScreen, OpenPass(x, y, w, h, kPassSharedFlags, mainContext));
      RenderView& v = p.mView;
      RenderView::SetFarClip(&v, kPassFarHalf);
      RenderView::SetAspect(&v, aspect);
      RenderView::SetVerticalFov(&v, v.mHalfVerticalFov * 2.0f);
      // Scales the screen's aspect by the window's share of width over its share of height.
      // Stacked on 512x448, the window is 512x223 and the aspect about doubles; side by side it
      // about halves.
      const f32 corrected =
          aspect * static_cast<f32>(w * H) / static_cast<f32>(static_cast<s64>(W) * static_cast<s64>(h));
      AdaptView(v, kPassFarHalf, 0.5f, corrected, configuration.mLayout == kLayoutStacked);
    }
  } else if (players == 3 || players == 4) {
    // Windows fill left to right, then down. On 512x448 each is 255x223, and player index 3 starts
    // at x = 257, y = 225.
    const s32 w = W / 2 - 1, h = H / 2 - 1;
    const f32 corrected = aspect * static_cast<f32>(H * w) / static_cast<f32>(W * h);
    for (s32 i = 0; i < players; ++i) {
      const s32 x = (i & 1) ? W / 2 + 1 : 0, y = (i / 2) * (H / 2 + 1);
      ScreenPass& p = playerPass(i, kPassQuarterScreen, OpenPass(x, y, w, h, kPassSharedFlags, mainContext));
      AdaptView(p.mView, kPassFarQuarter, 0.25f, corrected, false);
    }
  } else if (players == 1) {
    ScreenPass& p = playerPass(0, kPassFullScreen, mainContext);
    AdaptView(p.mView, (mirrors == 1 || mirrors == 2) ? kPassFarWithMirrors : kPassFarAlone, 1.0f, aspect, false);
    // With more than two mirror views no mirror is drawn at all, and the main pass also gets the
    // far clip for a screen without mirrors.
    for (s32 k = 0; mirrors <= 2 && k < mirrors; ++k) {
      const bool single = mirrors == 1;
      // The view aspect is set apart from the buffer's pixel shape: the single mirror is 128x64
      // pixels but is rendered with an aspect of 4, so its picture is squeezed horizontally in the
      // buffer.
      const SmallPass size =
          single ? SmallPass{128, 64, kPassFarSmall, 0.0f, 4.0f} : SmallPass{64, 64, kPassFarSmall, 0.0f, 3.0f};
      ScreenPass& m = list->mPasses[count++];
      m.mKind = single ? kPassSingleMirror : kPassTwinMirror;
      m.mContext = OpenPass(0, 0, size.width, size.height, kPassOwnBufferFlags, mainContext);
      views.GetMirrorView(k, &m.mView, &m.mCar);
      m.mMirror = k;
      AdaptView(m.mView, size.far, size.lod, size.aspect, true);
    }
  } else {
    // No player, or more than four: one unconfigured main pass that counts as none.
    ScreenPass& p = list->mPasses[0];
    p.mKind = kPassNone;
    p.mContext = mainContext;
    views.GetPlayerView(0, &p.mView, &p.mCar);
    // With no published view the stored slot 0 is read directly, so the pass still has a camera.
    if (views.GetPlayerViewCount() == 0) p.mView = views.mPlayerViews[0];
    AdaptView(p.mView, kPassFarAlone, 1.0f, aspect, false);
    // The count returns to zero although slot 0 is filled; the steps below treat an empty list as
    // one pass, so this view still gets its far clip, LOD scale and budget.
    count = 0;
  }

  if (kPipViewSource != 0 && views.GetPIPViewCount() == 1 && count < kScreenPassMax) {
    ScreenPass& p = list->mPasses[count++];
    p.mKind = kPassPicture;
    p.mContext = OpenPass(0, 0, 128, 64, kPassOwnBufferFlags, mainContext);
    // The start-light camera when the start lights publish one, else the PIP camera itself.
    const RenderView* startLights = gScreenPassQueries.mStartLightView ? gScreenPassQueries.mStartLightView() : nullptr;
    if (kPipViewSource == 2 && startLights)
      p.mView = *startLights;
    else
      views.GetPIPView(0, &p.mView, nullptr);
    const f32 zoom = RenderView::GetZoomFactor(&p.mView, kViewPi / 2.0f);
    // A zoomed camera pushes its near plane out in proportion, so a zoom of 2 doubles it; a wide
    // one keeps the default.
    RenderView::SetNearClip(&p.mView, zoom > 1.0f ? kViewDefaultNear * zoom : kViewDefaultNear);
    AdaptView(p.mView, kPassFarSmall, 0.1f, 4.0f, true);
  }

  // The wet pass reuses the camera of slot 0, so it needs a full-screen player pass there and a
  // free slot. The copy is taken before the far clip changes below, which are then applied to both
  // passes separately.
  if (WeatherWet() && list->mPasses[0].mKind == kPassFullScreen && count > 0 && count < kScreenPassMax) {
    ScreenPass& p = list->mPasses[count++];
    p.mKind = kPassWet;
    p.mContext = OpenPass(0, 0, 64, 64, kPassOwnBufferFlags, mainContext);
    p.mView = list->mPasses[0].mView;
    RenderView::SetLodDistance(&p.mView, 0.0f);
    RenderView::Build(&p.mView);
  }

  bool inPitLane = false;
  for (s32 c = 0; c < kCarCount; ++c) {
    // A car that has both entered and left cancels out and clears its flags. An entry alone stays
    // set from frame to frame, so one car still in the pit lane shortens every pass's far clip.
    if (mEnteredPitLane[c] && mLeftPitLane[c]) {
      mEnteredPitLane[c] = mLeftPitLane[c] = 0;
    } else if (mEnteredPitLane[c]) {
      inPitLane = true;
    }
  }

  const s32 passes = count > 0 ? count : 1;
  for (s32 i = 0; i < passes; ++i) {
    ScreenPass& p = list->mPasses[i];
    list->mKinds |= p.mKind;
    const f32 zoom = RenderView::GetZoomFactor(&p.mView, kViewPi / 2.0f);
    Scene::SetContextLodScale(p.mContext, zoom > 1.0f ? zoom : 1.0f);
    RenderView& v = p.mView;
    // A near plane moved off the default marks a zoomed shot. A zoom of 2 multiplies the far clip
    // by 1 + 0.3 x 0.69, about 1.21, up to the cap.
    if (v.mNear != kViewDefaultNear && v.Class() == ViewClass::kTelevision) {
      // Zoomed television shots see farther.
      const f32 far = v.mFar * (1.0f + 0.3f * std::log(zoom));
      RenderView::SetFarClip(&v, far < kPassFarTelevisionCap ? far : kPassFarTelevisionCap);
      RenderView::Build(&v);
    }
    // Runs after the television extension so that the pit lane limit wins; it only ever shortens
    // the far clip.
    if (inPitLane && v.mFar > kPassFarPitLane) {
      RenderView::SetFarClip(&v, kPassFarPitLane);
      RenderView::Build(&v);
    }
  }

  const u32 budget = static_cast<u32>(kBudgetShare * static_cast<f32>(Scene::State().mListSize));
  u32 weights[kScreenPassMax] = {}, sum = 0;
  for (s32 i = 0; i < passes; ++i) {
    const SceneContext& c = Scene::State().mContexts[list->mPasses[i].mContext];
    // Weights are widths in thousandths of the main width. A 512-wide main pass with a 128-wide
    // mirror weighs 1000 and 250, so the main pass gets 80% of the budget and the mirror 20%. The
    // 64-bit product below keeps a large list size from overflowing.
    weights[i] = W > 0 ? static_cast<u32>(c.mWidth * 1000 / W) : 0;
    sum += weights[i];
  }
  for (s32 i = 0; i < passes; ++i)
    list->mPasses[i].mBudget = sum ? static_cast<u32>(static_cast<u64>(budget) * weights[i] / sum) : 0;
}

void ScreenPassBuildMatrices(ScreenPass* pass, s32 width, s32 height) {
  const RenderView& v = pass->mView;
  Perspective(v, 1.0f, 1.0f, pass->mProjection);
  Multiply(v.mWorldToCamera, pass->mProjection, pass->mWorldToClip);
  // The VU programs place x / w x 512 pixels right of the pass's centre (and y / w x 512 up).
  f32 screen[4][4];
  // The view's edge lands at width / 1024, which times 512 is half the width: 256 pixels from the
  // centre for a 512-wide pass.
  Perspective(v, static_cast<f32>(width) / 1024.0f, static_cast<f32>(height) / 1024.0f, screen);
  Multiply(v.mWorldToCamera, screen, pass->mWorldToScreen);
  f32 full[4][4];
  Perspective(v, static_cast<f32>(width) / 4095.0f, static_cast<f32>(height) / 4095.0f, full);
  Multiply(v.mWorldToCamera, full, pass->mWorldToPass);
  f32 rotation[4][4];
  std::memcpy(rotation, v.mWorldToCamera, sizeof(rotation));
  // Clearing the translation leaves only the camera's rotation, so the sky stays centred on the
  // camera wherever it moves.
  rotation[3][0] = rotation[3][1] = rotation[3][2] = 0.0f;
  Multiply(rotation, screen, pass->mSky);
}

void CarShadow::Init() {
  mpTexture = EngineTextureManager::CreateRenderTexture("DCarShadow", 1);
  mGroundMaterial = EngineMaterialManager::Create(mpTexture, kShadowGroundLayer, 0);
  EngineMaterialManager::SetBlendMode(mGroundMaterial, 3);
  EngineMaterialManager::SetWrap(mGroundMaterial, 0);
  EngineMaterialManager::SetZWrite(mGroundMaterial, 0);
  EngineMaterialManager::SetWriteMask(mGroundMaterial, 0xFF000000u);
  EngineMaterialManager::SetZTestMethod(mGroundMaterial, 2);
  for (int i = 0; i < 2; ++i) {
    // Index 0 lands on layer 17 and index 1 on layer 16. Render submits the first itself and hands
    // the second to the record.
    const s16 m = EngineMaterialManager::Create(nullptr, kShadowClearLayer - i, kClearMaterialValue);
    EngineMaterialManager::SetTextured(m, 0);
    EngineMaterialManager::SetBlendMode(m, 4);
    EngineMaterialManager::SetZTest(m, 0);
    EngineMaterialManager::SetZWrite(m, 0);
    // The set bits protect the colour, so these materials change only alpha; the ground material's
    // mask does the opposite.
    EngineMaterialManager::SetWriteMask(m, 0x00FFFFFFu);
    mClearMaterials[i] = m;
  }
  mContext = -1;
}

void CarShadow::StartFrame(const ScreenPass* pass) {
  // Resetting the context first makes Render refuse every record in a frame without a full-screen
  // pass. This has to run each frame, after the passes are built, since contexts are opened anew.
  mContext = -1;
  if (!pass || pass->mKind != kPassFullScreen) return;
  // The shadow pass shares the main pass's frame buffer and writes only its alpha, so it costs no
  // VRAM of its own.
  mContext =
      Scene::AddContext(0, 0, kShadowSize, kShadowSize, kShadowContextFlags, pass->mContext, kGsPsmct32, 0, 0, 0);
  if (mContext >= 0 && mpTexture) EngineTexture::SetFromContext(mpTexture, mContext, false);
}

// Fills the record's matrices and queues the clear of the shadow area. A record already marked
// rendered is refused until TakeRendered resets it, so repeated calls in between do no work.
s32 CarShadow::Render(CarShadowRecord* record, const f32 sun[4], const f32 boundsMin[4], const f32 boundsMax[4],
                      const f32 world[4][4]) {
  if (!record || record->mRendered || mContext < 0) return 0;
  record->mContext = mContext;
  record->mTextureMaterial = mGroundMaterial;
  record->mClearMaterial = mClearMaterials[1];
  record->mRendered = 1;
  if (gpCarShadowBlob) {
    gpCarShadowBlob(sun, boundsMin, boundsMax, world, 7, record->mProjection);
  } else {
    // Straight down over the box: x and z of car space across the texture.
    std::memset(record->mProjection, 0, sizeof(record->mProjection));
    // A box from x = -1 to 1 gives scale 0.5 and offset 0.5, taking -1 to 0 and 1 to 1. Height
    // drops out, and an axis of no extent maps to 0 instead of dividing by zero.
    const f32 sx = boundsMax[0] - boundsMin[0], sz = boundsMax[2] - boundsMin[2];
    record->mProjection[0][0] = sx > 0 ? 1.0f / sx : 0.0f;
    record->mProjection[2][1] = sz > 0 ? 1.0f / sz : 0.0f;
    record->mProjection[3][0] = sx > 0 ? -boundsMin[0] / sx : 0.0f;
    record->mProjection[3][1] = sz > 0 ? -boundsMin[2] / sz : 0.0f;
    record->mProjection[3][3] = 1.0f;
  }
  // The world into the car's frame (its rows are orthonormal axes), then the projection.
  f32 toCar[4][4] = {};
  // The inverse is the transposed rotation plus the negated position measured along each car axis,
  // which holds only while the world matrix carries no scale. An unrotated car at (10, 0, 5) gets
  // the translation (-10, 0, -5).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) toCar[r][c] = world[c][r];
  for (int c = 0; c < 3; ++c)
    toCar[3][c] = -(world[3][0] * world[c][0] + world[3][1] * world[c][1] + world[3][2] * world[c][2]);
  toCar[3][3] = 1.0f;
  Multiply(toCar, record->mProjection, record->mWorldToTexture);
  // The projection's 0..1 square onto the context's pixels.
  const f32 toPixels[4][4] = {{kShadowSize, 0, 0, 0}, {0, kShadowSize, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Multiply(record->mProjection, toPixels, record->mTexture);
  SceneState& s = Scene::State();
  // The sprites go to whichever context is current, so the shadow's is selected for the clear and
  // the caller's is put back. Thirty-two strips of 16x512 cover the whole area.
  const s32 previous = s.mCurrent;
  Scene::SetCurrentContext(mContext);
  for (s32 x = 0; x < kShadowSize; x += kShadowClearBand)
    Scene::SubmitSprite(mClearMaterials[0], static_cast<f32>(x), 0, static_cast<f32>(x + kShadowClearBand), kShadowSize,
                        0, 0, 0, 0, 0, 0);
  Scene::SetCurrentContext(previous);
  return 1;
}

// Saves the caller's context in the record itself, so every successful call needs a matching
// EndPass on the same record before another BeginPass overwrites it.
s32 CarShadow::BeginPass(CarShadowRecord* record) {
  if (!record || !record->mRendered) return 0;
  record->mPreviousContext = Scene::State().mCurrent;
  Scene::SetCurrentContext(record->mContext);
  return 1;
}

s32 CarShadow::EndPass(CarShadowRecord* record) {
  if (!record || !record->mRendered) return 0;
  Scene::SetCurrentContext(record->mPreviousContext);
  return 1;
}

// Reads and clears the mark in one step. Call it after EndPass: once the mark is gone, EndPass
// returns early and the previous context is not restored.
s32 CarShadow::TakeRendered(CarShadowRecord* record) {
  if (!record) return 0;
  const s32 rendered = record->mRendered;
  record->mRendered = 0;
  return rendered;
}

ScreenRender& TheScreenRender() {
  static ScreenRender render;
  return render;
}

CarShadow& TheCarShadow() {
  static CarShadow shadow;
  return shadow;
}

ScreenPassList& TheScreenPassList() {
  static ScreenPassList list;
  return list;
}

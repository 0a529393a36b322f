/*
 * Draws the start-light lamps as textured quads whose brightness follows the time since each lamp
 * last changed, and builds a camera that faces them. A message handler stores the lamp mask and
 * the change times; the draw turns them into intensities on the same render clock. Update does the
 * deferred work: it checks the file once loaded, takes the bounds of the lamp corners, builds the
 * camera from them, and later fetches the cell mask when the track index is usable.
 */
#include "render/scene/start_light_render.h"

#include <cmath>
#include <cstring>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/placed_models.h"
#include "render/scene/scene_maths.h"
#include "render/scene/track_index.h"

StartLightLineQueries gStartLightLineQueries;

namespace {

constexpr u32 kSharedTextureFlags = 0x1C0000;
constexpr u32 kLampBlend = 3, kLampWrap = 2;
constexpr u32 kLampOptions = 0x1FC20;  // every mip level, clipped
constexpr f32 kCameraAspect = 2.0f, kCameraWidening = 1.2f;
constexpr f32 kPi = 3.14159265358979f;
// The static view: turned 10 degrees about the vertical, then 30 degrees down, and set back from
// the gantry's centre by twice its half size plus a margin.
constexpr f32 kViewYaw = -10.0f, kViewPitch = -30.0f, kViewDistance = 2.0f, kViewMargin = 0.2f;

STARTLIGHTRENDER gStartLights;

// Converting a negative float to an unsigned integer is undefined in C++, so zero and below (and
// NaN) become 0 here.
u32 Unsigned(f32 v) { return v > 0.0f ? static_cast<u32>(v) : 0u; }

const RenderView* StartLightView() { return TheStartLightRender().CameraView(); }

void Rotate(f32 v[3], const f32 axis[3], f32 degrees) {
  // Rodrigues' rotation about a unit axis.
  const f32 a = degrees * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
  // The dot and cross products are taken before the loop because it overwrites v in place.
  const f32 d = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
  const f32 cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                        axis[0] * v[1] - axis[1] * v[0]};
  for (int k = 0; k < 3; ++k) v[k] = v[k] * c + cross[k] * s + axis[k] * d * (1 - c);
}

}  // namespace

STARTLIGHTRENDER& TheStartLightRender() { return gStartLights; }

void StartLightsHandler::Handle(void* record) {
  // The time comes from the render task's clock because Draw measures the fades against that same
  // clock.
  mpOwner->SetLamps(static_cast<u32>(ReadRecord<StartLightRecord>(record).mLight), Kernel::GetTime(kKernelTaskRender));
}

void STARTLIGHTRENDER::SetLamps(u32 mask, f32 now) {
  // The exclusive or leaves only the lamps that differ, so a repeated mask does not restart a
  // fade. Going from 00011 to 00111 stamps lamp 2 alone.
  for (u32 i = 0; i < kStartLamps; ++i)
    if (((mask ^ mLamps) >> i) & 1) mChangeTime[i] = now;
  mLamps = mask;
}

f32 STARTLIGHTRENDER::Intensity(u32 lamp, f32 now) const {
  if (lamp >= kStartLamps) return 0.0f;
  // Both fades follow a square root, so they change fastest at the start. A lamp lit 0.125 s ago
  // has sqrt(0.125 / 0.5) = 0.5; one put out 0.25 s ago has 1 - sqrt(0.25 / 1) = 0.5.
  const f32 t = now - mChangeTime[lamp];
  if ((mLamps >> lamp) & 1) {
    if (t < 0.0f) return 0.0f;
    return t < kLampOnTime ? std::sqrt(t / kLampOnTime) : 1.0f;
  }
  if (t <= 0.0f) return 1.0f;
  return t < kLampOffTime ? 1.0f - std::sqrt(t / kLampOffTime) : 0.0f;
}

bool STARTLIGHTRENDER::Check(const void* data, u32 loaded) {
  if (!data || loaded < sizeof(StartLightFile)) return false;
  const auto* f = static_cast<const StartLightFile*>(data);
  return std::memcmp(f->mMagic, kStartLightMagic, 4) == 0 && f->mSize == loaded;
}

void STARTLIGHTRENDER::Init() {
  // The flag keeps a second Init without a Clean from chaining the same handler twice.
  if (!mChained && gpMessageChains) {
    gpMessageChains->ChainHandler(START_LIGHT_UPDATE, &mHandler);
    mChained = true;
  }
  EngineTextureManager::SetFolder(kPlacedModelFolder);
  mMaterial = EngineMaterialManager::Create(EngineTextureManager::Load(kStartLampTexture, kSharedTextureFlags),
                                            kStartLampLayer, 0);
  EngineMaterialManager::SetBlendMode(mMaterial, kLampBlend);
  EngineMaterialManager::SetWrap(mMaterial, kLampWrap);
  EngineMaterialManager::SetZTestMethod(mMaterial, 2);
  mCells = 0;
  mCellsBuilt = false;
  mpFile = nullptr;
  mDropped = false;
  mCameraBuilt = false;
  mOpenResult = mResource.Open(kStartLightFile, "STARTLIGHTRENDER", nullptr, kStartLightOpenFlags);
  gScreenPassQueries.mStartLightView = StartLightView;
  Reinit();
}

void STARTLIGHTRENDER::Reinit() {
  mLamps = 0;
  for (u32 i = 0; i < kStartLamps; ++i) mChangeTime[i] = mIntensity[i] = 0.0f;
}

void STARTLIGHTRENDER::Clean() {
  // The handler is a member of this object, and the flag limits unchaining to a handler that was
  // really chained.
  if (mChained && gpMessageChains) gpMessageChains->UnchainHandler(START_LIGHT_UPDATE, &mHandler);
  mChained = false;
  mResource.Close();
  mpFile = nullptr;
  mCells = 0;
  mCellsBuilt = false;
  mCameraBuilt = false;
  mOpenResult = 0;
  // The hook is cleared only while it still holds this module's function, so another owner's entry
  // survives.
  if (gScreenPassQueries.mStartLightView == StartLightView) gScreenPassQueries.mStartLightView = nullptr;
}

void STARTLIGHTRENDER::Update() {
  if (!mpFile && !mDropped && mOpenResult > 0 && mResource.IsLoaded()) {
    if (!Check(mResource.mpData, static_cast<u32>(mResource.GetSize()))) {
      DebugPrintf("STARTLIGHTRENDER: not a start-light file, the lights are not drawn\n");
      mResource.Close();
      // Without this flag mpFile would stay null and the check could run again on later updates;
      // Init clears it.
      mDropped = true;
      return;
    }
    mpFile = static_cast<const StartLightFile*>(mResource.mpData);
    for (int k = 0; k < 3; ++k) {
      // The bounds start inside out, so the first corner replaces both limits on each axis.
      mMin[k] = 1e30f;
      mMax[k] = -1e30f;
    }
    for (const auto& lamp : mpFile->mLamps)
      for (const auto& corner : lamp)
        for (int k = 0; k < 3; ++k) {
          mMin[k] = std::fmin(mMin[k], corner[k]);
          mMax[k] = std::fmax(mMax[k], corner[k]);
        }
    // This runs once per accepted file, so the centre-line queries must be filled before then;
    // otherwise CameraView stays null until a later load.
    BuildCamera();
  }
  // Kept apart from the parsing because the track index may become usable on a later update than
  // this file.
  if (mpFile && !mCellsBuilt && TheTrackIndex().Usable()) {
    mCells = TheTrackIndex().GetBoxMask(mMin, mMax);
    mCellsBuilt = true;
  }
}

void STARTLIGHTRENDER::BuildCamera() {
  const StartLightLineQueries& q = gStartLightLineQueries;
  if (!q.mProject || !q.mToWorld || !q.mLength) return;
  const f32 centre[4] = {(mMin[0] + mMax[0]) / 2, (mMin[1] + mMax[1]) / 2, (mMin[2] + mMax[2]) / 2, 1.0f};
  f32 distance = 0.0f;
  if (!q.mProject(centre, &distance)) return;
  distance -= kStartCameraBack;
  // The centre line is a loop: a gantry at 4 on a 3000 long line gives 4 - 10 = -6, which wraps to
  // 2994.
  if (distance < 0.0f) distance += q.mLength();
  f32 eye[4];
  q.mToWorld(distance, eye);
  // Taking the gantry's height makes the view level, so look[1] is 0.
  eye[1] = centre[1];
  eye[3] = 1.0f;
  f32 look[4] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2], 0.0f};
  const f32 range = std::sqrt(look[0] * look[0] + look[1] * look[1] + look[2] * look[2]);
  // Written as a negation so that NaN is refused along with zero; range is a divisor below.
  if (!(range > 0.0f)) return;
  f32 half = 0.0f;
  for (int k = 0; k < 3; ++k) half = std::fmax(half, (mMax[k] - mMin[k]) / 2);
  const f32 up[4] = {0, 1, 0, 0};
  RenderView camera;
  RenderView::SetPosition(&camera, eye);
  RenderView::SetTargetAndUp(&camera, look, up);
  RenderView::SetAspect(&camera, kCameraAspect);
  // The angle is in radians and covers the half size widened by 1.2: a half size of 5 seen from 10
  // gives 2 atan(0.6), about 1.08.
  RenderView::SetHorizontalFov(&camera, 2.0f * std::atan(kCameraWidening * half / range));
  RenderView::Build(&camera);
  // The published matrix: the camera's axes and position (rows right, up, forward, position).
  for (int k = 0; k < 4; ++k) {
    mCameraMatrix[0][k] = camera.mRight[k];
    mCameraMatrix[1][k] = camera.mUp[k];
    mCameraMatrix[2][k] = camera.mForward[k];
    mCameraMatrix[3][k] = eye[k];
  }
  // The static view the picture-in-picture pass takes.
  f32 direction[3] = {look[0] / range, look[1] / range, look[2] / range};
  const f32 vertical[3] = {0, 1, 0};
  Rotate(direction, vertical, kViewYaw);
  // This is the horizontal axis square to the view. For direction (0, 0, 1) it is (1, 0, 0), and
  // turning by +30 degrees about it gives (0, -0.5, 0.87), so the negated pitch tilts the view
  // down.
  f32 side[3] = {direction[2], 0.0f, -direction[0]};
  const f32 l = std::sqrt(side[0] * side[0] + side[2] * side[2]);
  if (l > 0.0f) {
    for (f32& v : side) v /= l;
    Rotate(direction, side, -kViewPitch);
  }
  // Backing off along the turned direction keeps the centre in the middle of the view; a half size
  // of 5 gives 10.2.
  const f32 back = kViewDistance * half + kViewMargin;
  const f32 at[4] = {centre[0] - direction[0] * back, centre[1] - direction[1] * back, centre[2] - direction[2] * back,
                     1.0f};
  const f32 towards[4] = {direction[0], direction[1], direction[2], 0.0f};
  // The copy carries over the aspect and field of view; position and direction are then replaced
  // and the view built again.
  mView = camera;
  RenderView::SetPosition(&mView, at);
  RenderView::SetTargetAndUp(&mView, towards, up);
  RenderView::Build(&mView);
  mCameraBuilt = true;
}

void STARTLIGHTRENDER::Draw(const ScreenPass& pass) {
  mLampsDrawn = 0;
  if (!mpFile) return;
  // A zero mask means the cells are not known or none were touched, so the cell test is skipped
  // and the box test decides.
  if (mCells && !(mCells & pass.mVisibleCells)) return;
  if (!SceneBoxVisible(mMin, mMax, kSceneIdentity, pass.mWorldToClip)) return;
  const f32 now = Kernel::GetTime(kKernelTaskRender);
  PrimitivePacket p;
  bool open = false;
  for (u32 i = 0; i < kStartLamps; ++i) {
    mIntensity[i] = Intensity(i, now);
    if (mIntensity[i] <= 0.0f) continue;
    // The packet is begun at the first lamp with any light, so a dark gantry submits nothing.
    if (!open) {
      PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimTextured | kPrimUvFloat | kPrimColour32, 0);
      open = true;
    }
    // Full intensity gives 192, or 0xC0, and the colour 0xC0C0C0C0; half gives 0x60 in each byte.
    // The fourth byte fades with the other three.
    const u32 grey = Unsigned(mIntensity[i] * kLampGrey) & 0xFF;
    const u32 colour = grey | grey << 8 | grey << 16 | grey << 24;
    static const f32 kUv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    PrimVertex v[4] = {};
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 3; ++k) v[c].pos.f[k] = mpFile->mLamps[i][c][k];
      v[c].pos.f[3] = 1.0f;
      v[c].uv.f[0] = kUv[c][0];
      v[c].uv.f[1] = kUv[c][1];
      v[c].colour = colour;
    }
    PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
    ++mLampsDrawn;
  }
  if (!open) return;
  const u32 packet = PrimitivePacket::End(&p);
  u64* state = Scene::Reserve(64);
  // Either allocation can come back empty, and then the lamps are left out of this pass.
  if (!packet || !state) return;
  std::memcpy(state, pass.mWorldToScreen, 64);
  Scene::SubmitWithState(mMaterial, packet, state, kLampOptions);
}

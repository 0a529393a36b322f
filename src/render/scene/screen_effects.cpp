/*
 * Draws heat haze, a colour tint and depth-of-field blur. The haze goes through the scene's
 * material lists: sources are added after BeginFrame and drawn as quads and jittered grids. The
 * tint and the blur bypass them and build raw GS register packets, returned with their length in
 * quadwords, or null when there is nothing to do. Both find the full-screen pass's context, write
 * into one of two alternating buffers and leave registers changed, so the frame builder must send
 * its own again. The blur also needs Update before Draw, as that sets the switch and the layer
 * limits.
 */
#include "render/scene/screen_effects.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/kernel.h"
#include "platform/gs/gs_registers.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"

BlurQueries gBlurQueries;

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
constexpr u32 kHazeGrid = 8;
constexpr u32 kHazeAlphaLimit = 128;
constexpr u32 kHazeTarget = 256;
constexpr u32 kHazeVuOptions = 0x1FC20;
constexpr u32 kTintStrips = 32, kTintStripWidth = 16;
// One tag plus at most 319 register writes. The tint's largest packet is 158 writes (32 strips of
// 4 writes and 30 more) and the blur's 157, so a new step has room but must be counted.
constexpr u32 kPacketQwords = 320;

// Blur constants.
constexpr f32 kBaseFNumber = 2.5f, kMinimumFocus = 0.5f, kMinimumSubject = 1.0f, kFarReference = 1500000.0f;
constexpr f32 kCircleNormaliser = 0.5f, kLayerThreshold = 0.03f;
// Fixed blend factors where 128 is 1.0. Layers overlap away from the focus, so their shares build
// up: at full strength the band nearest the focus gets 64/128, a half, the next 3/4, and the
// outermost is fully replaced.
constexpr u32 kLayerAlpha[kBlurLayers] = {128, 64, 64};
constexpr u32 kBlurShift = 32;  // 2 pixels in 12.4 units
constexpr u32 kBlurFirstFactor = 64, kBlurSecondFactor = 42;

using gs::AlphaFail;
using gs::AlphaTest;
using gs::BlendAlpha;
using gs::BlendColour;
using gs::DepthTest;

// A GIF packet of A+D register writes into one of two buffers (one per frame in flight).
class GsPacket {
 public:
  explicit GsPacket(u64* buffer) : mpBuffer(buffer) {}
  void Ad(u32 reg, u64 value) {
    if (mCount + 1 >= kPacketQwords) return;
    mpBuffer[2 + 2 * mCount] = value;
    mpBuffer[3 + 2 * mCount] = reg;
    ++mCount;
  }
  // The tag (NLOOP, EOP, one A+D descriptor); the packet's length in quadwords.
  u32 Finish() {
    mpBuffer[0] = static_cast<u64>(mCount) | (1ull << 15) | (1ull << 60);
    mpBuffer[1] = 0xE;
    return mCount + 1;
  }
  void Rgba(u32 r, u32 g, u32 b, u32 a) {
    const f32 q = 1.0f;
    u32 qbits;
    std::memcpy(&qbits, &q, 4);
    Ad(gs::reg::kRgbaq,
       u64(r & 0xFF) | u64(g & 0xFF) << 8 | u64(b & 0xFF) << 16 | u64(a & 0xFF) << 24 | u64(qbits) << 32);
  }
  // A sprite from (x0, y0) to (x1, y1) in 12.4 window units at depth z, with texel coordinates.
  void Sprite(u32 x0, u32 y0, u32 x1, u32 y1, u32 z, u32 u0 = 0, u32 v0 = 0, u32 u1 = 0, u32 v1 = 0) {
    Ad(gs::reg::kUv, gs::MakeUv(u0, v0));
    // Writing XYZ2 sends the vertex with the UV set before it, so each UV has to come first; the
    // second vertex completes the sprite.
    Ad(gs::reg::kXyz2, gs::MakeXyz(x0, y0, z));
    Ad(gs::reg::kUv, gs::MakeUv(u1, v1));
    Ad(gs::reg::kXyz2, gs::MakeXyz(x1, y1, z));
  }

 private:
  u64* mpBuffer;
  u32 mCount = 0;
};

// Two packets each, used in turn, so that the one written this frame isn't the one handed out last
// frame, which may still be read.
alignas(16) u64 gTintPackets[2][kPacketQwords * 2];
alignas(16) u64 gBlurPackets[2][kPacketQwords * 2];
u32 gTintFrame = 0, gBlurFrame = 0;

u64 Prim(bool textured, bool blended) {
  return gs::MakePrim(gs::PrimType::kSprite, false, textured, false, blended, false, true, false, false);
}

// The main pass and its context, or null.
const ScreenPass* MainPass(const SceneContext** context) {
  const ScreenPassList& list = TheScreenPassList();
  for (s32 i = 0; i < list.mPassCount; ++i)
    if (list.mPasses[i].mKind == kPassFullScreen) {
      const SceneState& s = Scene::State();
      if (list.mPasses[i].mContext < 0 || list.mPasses[i].mContext >= static_cast<s32>(s.mContextCount)) return nullptr;
      *context = &s.mContexts[list.mPasses[i].mContext];
      return &list.mPasses[i];
    }
  return nullptr;
}

// The context's window: its offset and size in 12.4 units.
struct Window {
  u32 x0, y0, x1, y1;
  // In whole pixels, unlike the corners: an x0 of 0x7000 and a width of 512 give x1 = 0x7000 + 512
  // x 16 = 0x9000.
  u32 width, height;
};
Window WindowOf(const SceneContext& c) {
  const u64 offset = c.mpSetupPacket ? c.mpSetupPacket[4] : 0;
  Window w;
  w.x0 = static_cast<u32>(offset & 0xFFFF);
  w.y0 = static_cast<u32>((offset >> 32) & 0xFFFF);
  w.width = static_cast<u32>(c.mWidth);
  w.height = static_cast<u32>(c.mHeight);
  w.x1 = w.x0 + w.width * 16;
  w.y1 = w.y0 + w.height * 16;
  return w;
}

// FRAME, ZBUF (masked), XYOFFSET and SCISSOR of the context, and TEXFLUSH.
void TargetContext(GsPacket& p, const SceneContext& c, u32 frameMask) {
  p.Ad(gs::reg::kFrame1, gs::MakeFrame(c.mFramePage, c.mFrameWidthUnits, c.mFramePsm, frameMask));
  // ZBUF takes only the low bits of the depth format, so 0x3A is written as 0xA. Depth writes are
  // masked: the blur's tests need the scene's depth unchanged.
  p.Ad(gs::reg::kZbuf1, gs::MakeZbuf(c.mZPage, c.mZPsm >= 0x30 ? c.mZPsm - 0x30u : c.mZPsm, true));
  if (c.mpSetupPacket) {
    p.Ad(gs::reg::kXyoffset1, c.mpSetupPacket[4]);
    p.Ad(gs::reg::kScissor1, c.mpSetupPacket[6]);
  }
  // What was just drawn may be read next as a texture; without the flush the GS could use stale
  // texels from its buffer.
  p.Ad(gs::reg::kTexflush, 0);
}

u64 DepthTestOf(DepthTest test) {
  return gs::MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, test);
}

// The exponent of the smallest power of two that holds v, as TEX0 wants it: 512 and 448 both give
// 9, 224 gives 8.
u32 TextureLog2(u32 v) {
  u32 l = 0;
  while ((1u << l) < v) ++l;
  return l;
}

// Negative values and NaN fail the test and give 0; converting them directly would be undefined.
// Fractions are cut off.
u32 Unsigned(f32 v) { return v > 0.0f ? static_cast<u32>(v) : 0u; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// HEATHAZERENDER

HEATHAZERENDER& HEATHAZERENDER::GetInstance() {
  static HEATHAZERENDER haze;
  return haze;
}

void HEATHAZERENDER::Init() {
  mpTexture = EngineTextureManager::CreateRenderTexture("hhd", 1);
  EngineTextureManager::SetFolder("gfx/cars/");
  mMask = EngineMaterialManager::Create(EngineTextureManager::Load("heathaze", 0xC0000), kHeatHazeLayer, 0);
  EngineMaterialManager::SetBlendMode(mMask, 4);
  EngineMaterialManager::SetWrap(mMask, 0);
  EngineMaterialManager::SetZWrite(mMask, 0);
  EngineMaterialManager::SetDestAlphaTest(mMask, 0);
  EngineMaterialManager::SetAlphaTest(mMask, 1);
  EngineMaterialManager::SetAlphaRef(mMask, 1);
  EngineMaterialManager::SetAlphaFail(mMask, 0);
  EngineMaterialManager::SetZTestMethod(mMask, 2);
  mPicture = EngineMaterialManager::Create(mpTexture, kHeatHazeLayer + 1, 0);
  EngineMaterialManager::SetBlendMode(mPicture, 3);
  EngineMaterialManager::SetWrap(mPicture, 0);
  EngineMaterialManager::SetZWrite(mPicture, 0);
  EngineMaterialManager::SetAlphaTest(mPicture, 0);
  EngineMaterialManager::SetZTestMethod(mPicture, 2);
  mCount = 0;
  mActive = 0;
}

void HEATHAZERENDER::Reinit() {
  mCount = 0;
  mSwitch = 0;
}

void HEATHAZERENDER::BeginFrame(const ScreenPassList* list) {
  // The switch is read once a frame, so changing it midway has no effect until the next
  // BeginFrame. Two or more passes turn the haze off for the frame. Sources added before this call
  // are dropped with the count.
  mActive = mSwitch ? 1 : 0;
  mCount = 0;
  if (list && list->mPassCount >= 2) mActive = 0;
}

s32 HEATHAZERENDER::AddSource(const HeatHazeSource& source) {
  if (mCount >= kHeatHazeSources) return 0;
  mSources[mCount++] = source;
  return 1;
}

f32 HEATHAZERENDER::SeenIntensity(const HeatHazeSource& source, const f32 camera[4]) {
  f32 d[3];
  f32 l = 0.0f;
  for (int k = 0; k < 3; ++k) {
    d[k] = source.mCentre[k] - camera[k];
    l += d[k] * d[k];
  }
  l = std::sqrt(l);
  // The share of the distance that lies along y dims the source by (1 - dy) squared. With an
  // offset of (3, 4, 0) the length is 5, dy is 0.8 and an intensity of 1 falls to 0.04. At zero
  // distance dy is 1, which gives 0.
  const f32 dy = l > 0.0f ? std::fabs(d[1] / l) : 1.0f;
  f32 i = source.mIntensity * (1.0f - dy) * (1.0f - dy);
  return i < 0.0f ? 0.0f : (i > 1.0f ? 1.0f : i);
}

void HEATHAZERENDER::Draw(ScreenPass* pass) {
  mPatchesDrawn = 0;
  if (!mActive || !pass || pass->mKind != kPassFullScreen || mCount == 0 || !mpTexture) return;
  SceneContext& context = Scene::State().mContexts[pass->mContext];
  EngineTexture::SetRenderTargetChain(mpTexture, &context, kHazeTarget, kHazeTarget, 0);
  f32 t = Kernel::GetTime(kKernelTaskRender);
  BridgeRaceTimeRecord* clock = nullptr;
  if (gpBridgeMain && gpBridgeMain->mpRaceTime && gpBridgeMain->mpRaceTime->GetRaceTime(&clock) && clock)
    t = clock->mTime;
  u32 seed = 0;
  // The clock's bits start the jitter sequence, so the shimmer changes as time runs and stands
  // still while the time does.
  std::memcpy(&seed, &t, 4);
  const RenderView& view = pass->mView;
  const f32* up = view.mUp;
  // up x forward is the patch's sideways axis, so the patches face the camera. When the two are
  // parallel the length is 0 and the division is skipped.
  f32 side[3] = {up[1] * view.mForward[2] - up[2] * view.mForward[1],
                 up[2] * view.mForward[0] - up[0] * view.mForward[2],
                 up[0] * view.mForward[1] - up[1] * view.mForward[0]};
  const f32 sl = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
  if (sl > 0.0f)
    for (f32& v : side) v /= sl;
  u64* state = Scene::Reserve(64);
  if (!state) return;
  std::memcpy(state, pass->mWorldToScreen, 64);
  const f32(*m)[4] = pass->mWorldToScreen;
  PrimitivePacket patches, grids;
  PrimitivePacket::Begin(&patches, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  PrimitivePacket::Begin(&grids, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
  for (u32 s = 0; s < mCount; ++s) {
    HeatHazeSource& src = mSources[s];
    f32 dist = 0.0f;
    for (int k = 0; k < 3; ++k) dist += (src.mCentre[k] - view.mPosition[k]) * (src.mCentre[k] - view.mPosition[k]);
    src.mDistance = dist;
    const f32 intensity = SeenIntensity(src, view.mPosition);
    f32 corners[4][3], screen[4][2];
    const f32 signs[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 3; ++k)
        corners[c][k] = src.mCentre[k] + signs[c][0] * side[k] * src.mSize[0] + signs[c][1] * up[k] * src.mSize[1];
      f32 clip[4];
      for (int k = 0; k < 4; ++k)
        clip[k] = corners[c][0] * m[0][k] + corners[c][1] * m[1][k] + corners[c][2] * m[2][k] + m[3][k];
      // A w near 0 is replaced to avoid dividing by it. Then -1 to 1 becomes 0 to 1, with y turned
      // over because texture rows run downwards.
      const f32 w = std::fabs(clip[3]) > 1e-6f ? clip[3] : 1e-6f;
      screen[c][0] = 0.5f + 0.5f * (clip[0] / w);
      screen[c][1] = 0.5f - 0.5f * (clip[1] / w);
    }
    // 128 is full opacity on the GS. An intensity of 0.3 gives 76, and from just over 0.5 upwards
    // the limit holds.
    const u32 alpha = Unsigned(intensity * 255.0f) < kHazeAlphaLimit ? Unsigned(intensity * 255.0f) : kHazeAlphaLimit;
    PrimVertex q[4];
    for (int c = 0; c < 4; ++c) {
      q[c] = {};
      for (int k = 0; k < 3; ++k) q[c].pos.f[k] = corners[c][k];
      q[c].pos.f[3] = 1.0f;
      q[c].uv.f[0] = signs[c][0] > 0 ? 1.0f : 0.0f;
      q[c].uv.f[1] = signs[c][1] > 0 ? 0.0f : 1.0f;
      q[c].colour = 0x808080u | alpha << 24;
    }
    PrimitivePacket::AddQuad(&patches, &q[0], &q[1], &q[3], &q[2]);
    // The distortion grid: the screen coordinates over the patch, jittered inside, faded at its edge.
    const f32 widthUv = std::fabs(screen[1][0] - screen[0][0]);
    // The jitter shrinks with the patch on screen: a width of 0.1 gives a factor of 0.4, and after
    // the 0.01 below a shift of at most 0.004. From a width of 0.25 on the largest shift is 0.01.
    f32 scale = 4.0f * widthUv;
    scale = (scale > 1.0f ? 1.0f : (scale < -1.0f ? -1.0f : scale)) / 4096.0f;
    for (u32 row = 0; row < kHazeGrid; ++row) {
      PrimVertex strip[2 * (kHazeGrid + 1)];
      for (u32 col = 0; col <= kHazeGrid; ++col)
        for (u32 e = 0; e < 2; ++e) {
          const u32 r = row + e;
          const f32 a = static_cast<f32>(col) / kHazeGrid, b = static_cast<f32>(r) / kHazeGrid;
          PrimVertex& v = strip[2 * col + e];
          v = {};
          for (int k = 0; k < 3; ++k) {
            const f32 top = corners[0][k] + (corners[1][k] - corners[0][k]) * a;
            const f32 bottom = corners[2][k] + (corners[3][k] - corners[2][k]) * a;
            v.pos.f[k] = top + (bottom - top) * b;
          }
          v.pos.f[3] = 1.0f;
          const f32 u = screen[0][0] + (screen[1][0] - screen[0][0]) * a;
          const f32 vv = screen[0][1] + (screen[2][1] - screen[0][1]) * b;
          // Edge vertices take no jitter, so the picture meets the undistorted frame in the right
          // place; inner ones carry the full alpha.
          const bool inner = col > 0 && col < kHazeGrid && r > 0 && r < kHazeGrid;
          seed = seed * 1664525u + 1013904223u;
          const f32 jitter = inner ? (static_cast<f32>(seed >> 16) - 32768.0f) * scale / 32768.0f * 4096.0f : 0.0f;
          v.uv.f[0] = u + jitter * 0.01f;
          v.uv.f[1] = vv + jitter * 0.01f;
          v.colour = 0x808080u | (inner ? alpha : 0u) << 24;
        }
      PrimitivePacket::AddStrip(&grids, 2 * (kHazeGrid + 1), strip);
    }
    ++mPatchesDrawn;
  }
  const u32 pa = PrimitivePacket::End(&patches);
  if (pa) Scene::SubmitWithState(mMask, pa, state, kHazeVuOptions);
  const u32 ga = PrimitivePacket::End(&grids);
  if (ga) Scene::SubmitWithState(mPicture, ga, state, kHazeVuOptions);
}

// ---------------------------------------------------------------------------------------------
// SCREENTINT

void SCREENTINT::Init() {
  mLevel = 0.0f;
  mColour[0] = mColour[1] = mColour[2] = 1.0f;
}

void SCREENTINT::SetLevel(f32 level) { mLevel = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level); }

void SCREENTINT::SetColour(f32 red, f32 green, f32 blue, f32 level) {
  const f32 in[3] = {red, green, blue};
  for (int k = 0; k < 3; ++k) mColour[k] = in[k] < 0.0f ? 0.0f : (in[k] > 2.0f ? 2.0f : in[k]);
  SetLevel(level);
}

u32 SCREENTINT::Channel(f32 component, f32 level) {
  // 128 is 1.0 here: component 1 at level 0.5 gives 64. Component 2 at level 1 gives 256, which
  // Rgba's 8-bit mask would turn into 0, so it is held at 255.
  const u32 v = Unsigned(component * level * 128.0f);
  return v < 255u ? v : 255u;
}

const u64* SCREENTINT::Draw(u32* qwords) {
  if (qwords) *qwords = 0;
  if (mLevel == 0.0f) return nullptr;
  const SceneContext* c = nullptr;
  if (!MainPass(&c) || !c) return nullptr;
  u64* buffer = gTintPackets[gTintFrame++ & 1];
  GsPacket p(buffer);
  const Window w = WindowOf(*c);
  TargetContext(p, *c, 0);
  p.Ad(gs::reg::kTest1, DepthTestOf(DepthTest::kAlways));
  // 1: the frame redrawn through the texture unit in 16-pixel strips.
  p.Ad(gs::reg::kTex0_1, gs::MakeTex0(c->mFramePage * 32u, c->mFrameWidthUnits, c->mFramePsm, TextureLog2(w.width),
                                      TextureLog2(w.height), true, gs::TexFunction::kDecal));
  p.Ad(gs::reg::kTex1_1, 0);
  p.Ad(gs::reg::kClamp1, gs::MakeClamp(gs::Wrap::kClamp, gs::Wrap::kClamp));
  p.Ad(gs::reg::kPrim, Prim(true, false));
  p.Rgba(0x80, 0x80, 0x80, 0x80);
  for (u32 s = 0; s < kTintStrips && s * kTintStripWidth < w.width; ++s) {
    const u32 x0 = s * kTintStripWidth, x1 = x0 + kTintStripWidth;
    p.Sprite(w.x0 + x0 * 16, w.y0, w.x0 + x1 * 16, w.y1, 0, x0 * 16, 0, x1 * 16, w.height * 16);
  }
  // 2: the frame scaled by 1 - level. From here the frame alpha is kept: the colour step reads it.
  p.Ad(gs::reg::kFrame1, gs::MakeFrame(c->mFramePage, c->mFrameWidthUnits, c->mFramePsm, 0xFF000000u));
  p.Ad(gs::reg::kPrim, Prim(false, true));
  // Destination times the fixed factor: level 0.25 gives 96, and 96/128 keeps three quarters of
  // the frame.
  p.Ad(gs::reg::kAlpha1, gs::MakeAlpha(BlendColour::kDest, BlendColour::kZero, BlendAlpha::kFix, BlendColour::kZero,
                                       Unsigned((1.0f - mLevel) * 128.0f)));
  p.Sprite(w.x0, w.y0, w.x1, w.y1, 0);
  // 3: the colour added in proportion to the frame's alpha.
  p.Ad(gs::reg::kAlpha1,
       gs::MakeAlpha(BlendColour::kSource, BlendColour::kZero, BlendAlpha::kDest, BlendColour::kDest, 0));
  p.Rgba(Channel(mColour[0], mLevel), Channel(mColour[1], mLevel), Channel(mColour[2], mLevel), 128);
  p.Sprite(w.x0, w.y0, w.x1, w.y1, 0);
  // 4: white at alpha level x 16, blended normally.
  p.Ad(gs::reg::kAlpha1,
       gs::MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0));
  p.Rgba(255, 255, 255, Unsigned(mLevel * 16.0f));
  p.Sprite(w.x0, w.y0, w.x1, w.y1, 0);
  // 5: the registers changed are sent again by the frame builder, which forgets its cache.
  if (qwords) *qwords = p.Finish();
  return buffer;
}

// ---------------------------------------------------------------------------------------------
// BLURRENDER

f32 DofFocalLength(f32 fov) { return 42.5f / (2.0f * std::tan(fov * kPi / 360.0f)); }
f32 DofHyperfocalDistance(f32 f, f32 n, f32 c) { return f * f / (n * c); }
f32 DofNearLimit(f32 h, f32 f, f32 s) { return h * s / (h + (s - f)); }
// When s - f exceeds h the divisor turns negative: h = 2000, f = 50 and s = 5000 give about -3390.
// Draw skips limits that are not positive.
f32 DofFarLimit(f32 h, f32 f, f32 s) { return h * s / (h - (s - f)); }
// Zero for an object at the focus distance and growing to both sides of it: s = 5000, o = 2500, f
// = 50 and n = 2.5 give about 0.2.
f32 DofBlurCircle(f32 o, f32 s, f32 f, f32 n) { return std::fabs((s / o - 1.0f) * f * f / (n * (s - f))); }

void BLURRENDER::Init() {
  mFocus = -1.0f;
  mAperture = 1.0f;
  mOn = 0;
}

void BLURRENDER::Update() {
  const bool capture = gBlurQueries.mCaptureMode && gBlurQueries.mCaptureMode();
  // Capture mode turns the blur on even without a focus, and the default focus is then used. The
  // next line comes last because an aperture of zero or less, or mPipCapture, overrides both.
  mOn = capture ? 1 : (mFocus > 0.0f ? 1 : 0);
  if (mAperture <= 0.0f || (gBlurQueries.mPipCapture && gBlurQueries.mPipCapture())) mOn = 0;
  if (mOn) ComputeLayers(mFieldOfView, mFocus > 0.0f ? mFocus : mDefaultFocus, mSubject);
}

void BLURRENDER::ComputeLayers(f32 fov, f32 s, f32 o) {
  s = s > kMinimumFocus ? s : kMinimumFocus;
  const f32 f = DofFocalLength(fov);
  const f32 n = mAperture != 0.0f ? kBaseFNumber / mAperture : kBaseFNumber;
  const f32 big = s * 1000.0f;
  o = o > kMinimumSubject ? o : kMinimumSubject;
  // The circles at the subject and at the far reference become strengths from 0 to 1, a circle of
  // 0.5 counting as full. Distances arrive in metres and the lens formulas work in millimetres.
  f32 cNear = DofBlurCircle(o * 1000.0f, big, f, n) / kCircleNormaliser;
  f32 cFar = DofBlurCircle(kFarReference, big, f, n) / kCircleNormaliser;
  cNear = cNear < 1.0f ? cNear : 1.0f;
  cFar = cFar < 1.0f ? cFar : 1.0f;
  for (s32 i = 0; i < kBlurLayers; ++i) {
    // Layers use the whole, two thirds and one third of the circle. A smaller circle gives a
    // larger h and a limit closer to the focus, so layer 0 starts farthest from it. With an
    // uncapped strength and a subject nearer than the focus, layer 0's near limit is the subject's
    // own distance.
    const f32 k = 1.0f - static_cast<f32>(i) / 3.0f;
    if (cNear > kLayerThreshold) {
      const f32 h = DofHyperfocalDistance(f, n, kCircleNormaliser * k * cNear);
      mNear[i] = DofNearLimit(h, f, big) * 0.001f;
      mNearAlpha[i] = Unsigned(static_cast<f32>(kLayerAlpha[i]) * cNear);
    } else {
      mNear[i] = -1.0f;
      mNearAlpha[i] = 0;
    }
    if (cFar > kLayerThreshold) {
      const f32 h = DofHyperfocalDistance(f, n, kCircleNormaliser * k * cFar);
      mFar[i] = DofFarLimit(h, f, big) * 0.001f;
      mFarAlpha[i] = Unsigned(static_cast<f32>(kLayerAlpha[i]) * cFar);
    } else {
      mFar[i] = -1.0f;
      mFarAlpha[i] = 0;
    }
  }
}

u32 BLURRENDER::DepthOf(const ScreenPass& pass, f32 distance) {
  const f32* c = pass.mView.mPosition;
  const f32* d = pass.mView.mForward;
  const f32 point[3] = {c[0] + d[0] * distance, c[1] + d[1] * distance, c[2] + d[2] * distance};
  const f32(*m)[4] = pass.mWorldToScreen;
  f32 clip[4];
  for (int k = 0; k < 4; ++k) clip[k] = point[0] * m[0][k] + point[1] * m[1][k] + point[2] * m[2][k] + m[3][k];
  // A point at or behind the camera plane has no usable depth; 0 is the farthest value.
  if (clip[3] < 1e-6f) return 0;
  // As the VU programs: 3 + z / w in [2, 4), its 23 mantissa bits (larger is nearer).
  f32 v = 3.0f + clip[2] / clip[3];
  // The upper bound is the last float below 4, where the mantissa is all ones; 4.0 itself would
  // have mantissa 0 and turn the nearest depth into the farthest. z / w = 0 gives 3.0 and so
  // 0x400000.
  v = v < 2.0f ? 2.0f : (v > 3.99999976f ? 3.99999976f : v);
  u32 bits;
  std::memcpy(&bits, &v, 4);
  return bits & 0x7FFFFFu;
}

const u64* BLURRENDER::Draw(u32* qwords) {
  if (qwords) *qwords = 0;
  if (!mOn) return nullptr;
  const SceneContext* c = nullptr;
  const ScreenPass* pass = MainPass(&c);
  if (!pass || !c) return nullptr;
  const Window w = WindowOf(*c);
  // The work buffer: half height, 16-bit, at the start of the per-frame VRAM area's half A.
  SceneVramArea& vram = SceneVram();
  // Rounded up to 32 blocks because FRAME can only address whole pages: 10250 becomes 10272.
  const u32 base = (vram.mHalves[0].mBase + 31u) & ~31u;
  // The rounding gap plus the buffer itself: 512 pixels at 16 bits and half height need 2 blocks
  // per frame line, 896 for 448 lines.
  vram.mBlurBlocks = (base - vram.mHalves[0].mBase) + 2u * w.height;
  vram.mBlurReserved = true;
  const u32 halfHeight = w.height / 2;
  u64* buffer = gBlurPackets[gBlurFrame++ & 1];
  GsPacket p(buffer);
  // FRAME counts in pages and TEX0 in blocks of 64 words, 32 to a page: page 70 is block 2240.
  const u32 frameTex = c->mFramePage * 32u;
  const u64 frameTex0 = gs::MakeTex0(frameTex, c->mFrameWidthUnits, c->mFramePsm, TextureLog2(w.width),
                                     TextureLog2(w.height), true, gs::TexFunction::kDecal);
  // 1, 2: the frame copied into the work buffer, then shifted copies blended in.
  p.Ad(gs::reg::kFrame1, gs::MakeFrame(base / 32u, c->mFrameWidthUnits, kGsPsmct16, 0));
  p.Ad(gs::reg::kZbuf1, gs::MakeZbuf(c->mZPage, c->mZPsm >= 0x30 ? c->mZPsm - 0x30u : c->mZPsm, true));
  if (c->mpSetupPacket) p.Ad(gs::reg::kXyoffset1, c->mpSetupPacket[4]);
  p.Ad(gs::reg::kScissor1, gs::MakeScissor(0, w.width - 1, 0, halfHeight - 1));
  p.Ad(gs::reg::kTexflush, 0);
  p.Ad(gs::reg::kTest1, DepthTestOf(DepthTest::kAlways));
  p.Ad(gs::reg::kTex0_1, frameTex0);
  p.Ad(gs::reg::kTex1_1, gs::MakeTex1(false, 0, true, gs::Filter::kLinear, false, 0, 0));
  p.Ad(gs::reg::kClamp1, gs::MakeClamp(gs::Wrap::kClamp, gs::Wrap::kClamp));
  p.Ad(gs::reg::kPrim, Prim(true, false));
  p.Rgba(0x80, 0x80, 0x80, 0x80);
  const u32 top = w.y0, bottom = w.y0 + halfHeight * 16;
  p.Sprite(w.x0, top, w.x1, bottom, 0, 0, 0, w.width * 16, w.height * 16);
  p.Ad(gs::reg::kPrim, Prim(true, true));
  const struct {
    s32 du, dv;
    u32 factor;
  } taps[4] = {
      {1, 0, kBlurFirstFactor}, {-1, 0, kBlurSecondFactor}, {0, 1, kBlurFirstFactor}, {0, -1, kBlurSecondFactor}};
  // Each tap blends a shifted frame over the result so far. 64/128 makes the first two images
  // halves; 42/128, about a third, then evens three out to a third each. The vertical pair repeats
  // this, which leaves centre, left and right about 1/9 each and the two vertical copies about 1/3
  // each.
  for (const auto& t : taps) {
    p.Ad(gs::reg::kAlpha1,
         gs::MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kFix, BlendColour::kDest, t.factor));
    const s32 du = t.du * static_cast<s32>(kBlurShift), dv = t.dv * static_cast<s32>(kBlurShift);
    // Coordinates are unsigned, so a start of -32 is held at 0 while the end still moves: a
    // 512-pixel row reads 0 to 510.
    p.Sprite(w.x0, top, w.x1, bottom, 0, static_cast<u32>(du < 0 ? 0 : du), static_cast<u32>(dv < 0 ? 0 : dv),
             static_cast<u32>(static_cast<s32>(w.width * 16) + du),
             static_cast<u32>(static_cast<s32>(w.height * 16) + dv));
  }
  // 3: far layers straight through the depth test: the copy lands on pixels farther than the limit.
  TargetContext(p, *c, 0);
  p.Ad(gs::reg::kTex0_1, gs::MakeTex0(base, c->mFrameWidthUnits, kGsPsmct16, TextureLog2(w.width),
                                      TextureLog2(halfHeight), false, gs::TexFunction::kDecal));
  auto copy = [&](u32 z, u32 alpha) {
    p.Ad(gs::reg::kPrim, Prim(true, true));
    p.Ad(gs::reg::kAlpha1,
         gs::MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kFix, BlendColour::kDest, alpha));
    p.Rgba(0x80, 0x80, 0x80, 0x80);
    p.Sprite(w.x0, w.y0, w.x1, w.y1, z, 0, 0, w.width * 16, halfHeight * 16);
  };
  p.Ad(gs::reg::kTest1, DepthTestOf(DepthTest::kGequal));
  for (s32 i = 0; i < kBlurLayers; ++i)
    if (mFar[i] > 0.0f && mFarAlpha[i]) copy(DepthOf(*pass, mFar[i]), mFarAlpha[i]);
  // 4: near layers. The GS only keeps fragments at or in front of the buffer, so "nearer than the
  // limit" is made a mask: alpha cleared, a sprite at the limit marks the farther pixels (bit 7),
  // and the copy is drawn through the destination-alpha test onto the unmarked ones.
  for (s32 i = 0; i < kBlurLayers; ++i) {
    if (!(mNear[i] > 0.0f) || !mNearAlpha[i]) continue;
    // Only alpha may be written here, so the frame's colours survive the marking. The mask is
    // rebuilt for each layer because each has its own limit.
    TargetContext(p, *c, 0x00FFFFFFu);
    p.Ad(gs::reg::kPrim, Prim(false, false));
    p.Ad(gs::reg::kTest1, DepthTestOf(DepthTest::kAlways));
    p.Rgba(0, 0, 0, 0);
    p.Sprite(w.x0, w.y0, w.x1, w.y1, 0);
    p.Ad(gs::reg::kTest1, DepthTestOf(DepthTest::kGequal));
    p.Rgba(0, 0, 0, 0x80);
    p.Sprite(w.x0, w.y0, w.x1, w.y1, DepthOf(*pass, mNear[i]));
    // Now the other way round: colours are written and alpha is kept, or the copy would destroy
    // the mask it is being tested against.
    TargetContext(p, *c, 0xFF000000u);
    p.Ad(gs::reg::kTest1,
         gs::MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, true, false, true, DepthTest::kAlways));
    copy(0, mNearAlpha[i]);
  }
  // 5: the frame builder sends the material registers again after this packet.
  if (qwords) *qwords = p.Finish();
  return buffer;
}

HEATHAZERENDER& TheHeatHaze() { return HEATHAZERENDER::GetInstance(); }
SCREENTINT& TheScreenTint() {
  static SCREENTINT tint;
  return tint;
}
BLURRENDER& TheBlurRender() {
  static BLURRENDER blur;
  return blur;
}

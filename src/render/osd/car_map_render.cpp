/*
 * Draws an on-screen track map with a marker for each reported car. Update traces the track once
 * into a 4-bit image, turned so that the start direction points up, and leaves the world-to-image
 * transform that ToMap applies. Draw picks a window for the mode, samples the image through a 4 by
 * 4 grid of world points, then places markers with the inverse of that window mapping. Car data
 * arrives separately: the message handler overwrites mRecord and Draw reads the latest copy. Init
 * must come before Update, and Draw shows nothing until the outline is done.
 */
#include "render/osd/car_map_render.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/ai_queries.h"
#include "core/heap.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

namespace {

// Stamp weights are palette indices from 0 to 15, the full range of a 4-bit pixel; Init's palette
// turns them into alpha, which softens the line's edges.
constexpr uint8_t kBrush[7][7] = {
    {0, 1, 4, 6, 4, 1, 0},      {1, 6, 12, 15, 12, 6, 1}, {4, 12, 15, 15, 15, 12, 4}, {6, 15, 15, 15, 15, 15, 4},
    {4, 12, 15, 15, 15, 12, 4}, {1, 6, 12, 15, 12, 6, 1}, {0, 1, 4, 6, 4, 1, 0},
};
// Track distance between samples. Both passes in Update use it, so the bounds cover exactly the
// points that are plotted.
constexpr float kOutlineStep = 10.0f;
// 0.95 plus a 0.025 margin on either side makes 1, so the track's longer extent is centred in the
// image.
constexpr float kMapScale = 0.95f, kMapMargin = 0.025f;
// Alpha is in the top byte. The inner and outer colours differ only there, so blending between
// them fades the map without changing its hue.
constexpr uint32_t kInnerColour = 0x40408080u, kOuterColour = 0x00408080u, kBackdropColour = 0x40808080u;
constexpr uint32_t kLabelColour = 0x808080u;
constexpr int32_t kShadowOffset = 3;
// kInPlace, kRearrange and kHalvePaletteAlpha together.
constexpr uint32_t kTextureFlags = 0x1C0000;
constexpr int32_t kLollypopsLayer = 55;
constexpr int32_t kSessionPresentation = 0;

enum MapMode : uint8_t {
  kModeOff = 0,
  kModeFollow = 1,
  kModeSmall = 2,
  kModeLarge = 3,
  kModeTwinLeft = 4,
  kModeTwinRight = 5
};

// Negative means there is no backdrop material, and DrawBackdrop then draws nothing.
int16_t gBackdropMaterial = -1;

// Drops the height, so that directions and window centres lie in the ground plane.
Vec4 Flat(const float v[4]) { return V4(v[0], 0.0f, v[2]); }
// A unit vector; a zero vector (a car standing still) points along +z.
Vec4 Unit(const Vec4& v) { return Length(v) > 0.0f ? Normalised(v) : V4(0.0f, 0.0f, 1.0f); }

}  // namespace

// Window left, top, width and height as screen fractions, then the world span, then the round
// number that EntryOf searches for.
const CarMapPlacement kCarMapLarge[kCarMapPlacements] = {
    {0, 0, 1, 0.5f, 0, 0},
    {0.18f, 0.54f, 1, 0.5f, 4650, 1},
    {0.24f, 0.54f, 1, 0.5f, 2800, 2},
    {0.32f, 0.44f, 1, 0.5f, 2750, 3},
    {0.32f, 0.56f, 1, 0.5f, 3950, 4},
    {0.14f, 0.52f, 1.05f, 0.7f, 3500, 5},
    {0.02f, 0.52f, 1.15f, 0.6f, 2750, 6},
    {0.08f, 0.52f, 1.05f, 0.6f, 2500, 7},
    {0.22f, 0.3f, 1, 0.65f, 5450, 8},
    {0.24f, 0.56f, 1, 0.65f, 5200, 9},
    {0.08f, 0.48f, 1, 0.5f, 3350, 10},
    {0.2f, 0.56f, 1, 0.6f, 2450, 11},
    {0.06f, 0.5f, 1, 0.5f, 4750, 12},
    {0.08f, 0.5f, 1, 0.5f, 2300, 13},
    {0.32f, 0.24f, 1, 0.7f, 5350, 14},
    {0.16f, 0.54f, 1, 0.65f, 5550, 15},
    {0.16f, 0.52f, 1, 0.55f, 3650, 16},
    {0.16f, 0.42f, 1, 0.55f, 4800, 17},
};
// Each round must sit at the same index here as in kCarMapLarge, because EntryOf keeps one cached
// index for both tables.
const CarMapPlacement kCarMapSmall[kCarMapPlacements] = {
    {0, 0.22f, 0.2f, 0.45f, 2500, 0},       {0, 0.24f, 0.5f, 0.45f, 5550, 1},     {0.03f, 0.18f, 0.5f, 0.45f, 4000, 2},
    {0.1f, 0.12f, 0.5f, 0.45f, 3500, 3},    {0.12f, 0.22f, 0.5f, 0.45f, 5000, 4}, {0, 0.2f, 0.5f, 0.6f, 4100, 5},
    {0, 0.22f, 0.5f, 0.45f, 3800, 6},       {0, 0.24f, 0.5f, 0.45f, 3050, 7},     {0, 0.02f, 0.5f, 0.6f, 5650, 8},
    {0, 0.24f, 0.5f, 0.6f, 6450, 9},        {0, 0.12f, 0.5f, 0.45f, 4750, 10},    {0.02f, 0.22f, 0.5f, 0.55f, 3200, 11},
    {-0.04f, 0.12f, 0.5f, 0.45f, 7150, 12}, {0, 0.18f, 0.5f, 0.45f, 3150, 13},    {0.13f, 0.02f, 0.5f, 0.55f, 6800, 14},
    {0, 0.24f, 0.5f, 0.55f, 6550, 15},      {0, 0.24f, 0.5f, 0.45f, 4350, 16},    {0, 0.14f, 0.5f, 0.5f, 5400, 17},
};

// The colours carry no alpha, since Draw ORs in the marker's own fade. Kinds without a case,
// negative ones included, take the default pair.
CarMapKindColours CarMapColoursOf(int32_t kind) {
  switch (kind) {
    case 0:
      return {0x808080u, 0x002020u};
    case 1:
      return {0x008000u, 0x002020u};
    case 2:
      return {0x000080u, 0x002020u};
    case 3:
    case 7:
      return {0x800000u, 0x002020u};
    case 4:
      return {0x008080u, 0x002020u};
    default:
      return {0x002080u, 0x000080u};
  }
}

// A null record leaves the previous positions in force. mpOwner must be set before a record
// arrives.
void CarMapHandler::Handle(void* record) {
  if (record) std::memcpy(&mpOwner->mRecord, record, sizeof mpOwner->mRecord);
}

CARMAPRENDER& TheCarMapRender() {
  static CARMAPRENDER render;
  return render;
}

CARMAPRENDER::CARMAPRENDER() {
  mMin = V4(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
  mMax = V4(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// The font goes here and not in Clean, so an Init that follows a Clean finds it loaded and does
// not load it again.
CARMAPRENDER::~CARMAPRENDER() { FONT::Destroy(&mFont, 0); }

// Without a heap, or if an allocation fails, the map texture and its material are not made, but
// the marker material, font and backdrop still are.
void CARMAPRENDER::Init() {
  gpMessageChains->ChainHandler(CAR_MAP_POSITIONS, &mHandler);
  CHeap* heap = EngineTextureManager::Heap();
  if (heap) {
    mpImage = static_cast<uint8_t*>(heap->Alloc(kCarMapImageBytes));
    mpColours = static_cast<uint32_t*>(heap->Alloc(16 * sizeof(uint32_t)));
  }
  if (mpImage && mpColours) {
    // White throughout, with alpha rising from 0 to 128, the GS's value for opaque: index 7 gives
    // 7 * 128 / 15 = 59.
    for (uint32_t i = 0; i < 16; ++i) mpColours[i] = ((i * 128 / 15) << 24) | 0xFFFFFFu;
    std::memset(mpImage, 0, kCarMapImageBytes);
    // Update plots into mpImage after this texture exists, so the map depends on the texture using
    // this very memory, which kInPlace asks for.
    EngineTexture* map = EngineTextureManager::CreateFromPixels("Map", kCarMapSize, kCarMapSize, mpImage, mpColours,
                                                                tex_psm::k4, tex_flag::kInPlace);
    mMapMaterial = EngineMaterialManager::Create(map, kOSDLayer + 1, 0);
    EngineMaterialManager::SetBlendMode(mMapMaterial, 3);
    EngineMaterialManager::SetAlphaTest(mMapMaterial, 1);
    EngineMaterialManager::SetZTestMethod(mMapMaterial, 2);
  }
  mMarkerMaterial = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), kOSDLayer + 3, 0);
  EngineMaterialManager::SetBlendMode(mMarkerMaterial, 3);
  EngineMaterialManager::SetZTestMethod(mMarkerMaterial, 2);
  if (!mFont.mLoaded) FONT::Load(&mFont, GetLocaleFontPath(5), 0, kOSDLayer + 3);
  // The image has just been cleared, so Update has to trace the outline again.
  mOutlineDone = 0;
  EngineTextureManager::SetFolder("gfx/fonts/");
  EngineTexture* lolly = EngineTextureManager::Load("lollypops", kTextureFlags);
  // Reset first, so that a failed load does not leave the handle of an earlier Init behind.
  gBackdropMaterial = -1;
  if (lolly) {
    gBackdropMaterial = EngineMaterialManager::Create(lolly, kLollypopsLayer, 0);
    EngineMaterialManager::SetBlendMode(gBackdropMaterial, 2);
    EngineMaterialManager::SetZTestMethod(gBackdropMaterial, 2);
  }
  // No round number equals -1, which forces a table search on the first EntryOf call.
  mCachedRound = -1;
  mEntry = 0;
}

void CARMAPRENDER::Clean() {
  gpMessageChains->UnchainHandler(CAR_MAP_POSITIONS, &mHandler);
  if (CHeap* heap = EngineTextureManager::Heap()) {
    if (mpImage) heap->Free(mpImage);
    if (mpColours) heap->Free(mpColours);
  }
  // Null pointers make Update, Pixel and PlotBrush return early, and keep a second Clean from
  // freeing the memory twice.
  mpImage = nullptr;
  mpColours = nullptr;
  mOutlineDone = 0;
}

// Multiplies a row vector by the matrix, taking w as 1 and computing only columns 0 and 2. The
// results run from 0 to 1 across the image. Update leaves row 1 zero, so height has no effect.
CARMAPRENDER::Point CARMAPRENDER::ToMap(const Vec4& p) const {
  const float u = p.x * mTransform[0][0] + p.y * mTransform[1][0] + p.z * mTransform[2][0] + mTransform[3][0];
  const float v = p.x * mTransform[0][2] + p.y * mTransform[1][2] + p.z * mTransform[2][2] + mTransform[3][2];
  return {u, v};
}

// Two pixels share a byte, the even x in the low nibble: x = 5 on row 0 is the high nibble of byte
// 2. Outside the image, or without one, the result is 0.
int CARMAPRENDER::Pixel(int x, int y) const {
  if (!mpImage || x < 0 || y < 0 || x >= kCarMapSize || y >= kCarMapSize) return 0;
  const uint8_t b = mpImage[y * (kCarMapSize / 2) + x / 2];
  return (x & 1) ? b >> 4 : b & 0xF;
}

void CARMAPRENDER::PlotBrush(Point p) {
  if (!mpImage) return;
  // Negative coordinates are pulled to the edge; the brush's pixels are then clipped one by one,
  // so a centre near the border still leaves a partial stamp.
  const int cx = static_cast<int>(static_cast<float>(kCarMapSize) * (p.u < 0 ? 0 : p.u));
  const int cy = static_cast<int>(static_cast<float>(kCarMapSize) * (p.v < 0 ? 0 : p.v));
  for (int j = 0; j < 7; ++j)
    for (int i = 0; i < 7; ++i) {
      const int x = cx + i - 3, y = cy + j - 3;
      if (x < 0 || y < 0 || x >= kCarMapSize || y >= kCarMapSize) continue;
      const int value = kBrush[j][i];
      // Keeps the stronger value. Neighbouring stamps overlap heavily, and a plain write would let
      // one stamp's faint rim cut into the core of the last.
      if (value <= Pixel(x, y)) continue;
      uint8_t& b = mpImage[y * (kCarMapSize / 2) + x / 2];
      b = (x & 1) ? static_cast<uint8_t>((b & 0x0F) | value << 4) : static_cast<uint8_t>((b & 0xF0) | value);
    }
}

// Stamps about once per pixel along the longer axis: 3 across and 7 down gives seven stamps, at t
// = 0 to 6/7. The end point is left out because the next segment starts there.
void CARMAPRENDER::DrawOutlineSegment(Point from, Point to) {
  const float s = static_cast<float>(kCarMapSize);
  const int du = std::abs(static_cast<int>(std::ceil(s * (to.u - from.u))));
  const int dv = std::abs(static_cast<int>(std::ceil(s * (to.v - from.v))));
  int n = du > dv ? du : dv;
  // Coincident points still get one stamp, and the division below never sees zero.
  if (n < 1) n = 1;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    PlotBrush({from.u + (to.u - from.u) * t, from.v + (to.v - from.v) * t});
  }
}

void CARMAPRENDER::Update() {
  // Runs to completion once per Init; until the AI world is active it returns and tries again on
  // the next call.
  if (mOutlineDone || !mpImage || !AIIsWorldActive()) return;
  Vec4 a, b;
  AITrackToWorld(b, 0, 2.0f, 0.0f);
  AITrackToWorld(a, 0, 0.0f, 0.0f);
  // The start direction comes from two points 2 units apart on the track. Draw uses it again as
  // the up direction of the whole-track maps.
  mStart = Unit(V4(b.x - a.x, 0.0f, b.z - a.z));
  const Vec4 d = mStart;
  // x' is the distance to the right of the start direction, z' the distance against it, so driving
  // forwards lowers v and moves up the image. With d = (1, 0, 0), the point (10, 0, 5) becomes
  // (-5, 0, -10).
  auto rotate = [&](const Vec4& p) { return V4(p.x * d.z - p.z * d.x, 0.0f, -(p.x * d.x + p.z * d.z)); };
  const float length = AIGetTrackLength();
  mMin = V4(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX);
  mMax = V4(-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (float s = 0.0f; s < length; s += kOutlineStep) {
    Vec4 p;
    AITrackToWorld(p, 0, s, 0.0f);
    const Vec4 r = rotate(p);
    mMin.x = std::fmin(mMin.x, r.x);
    mMin.z = std::fmin(mMin.z, r.z);
    mMax.x = std::fmax(mMax.x, r.x);
    mMax.z = std::fmax(mMax.z, r.z);
  }
  float span = std::fmax(mMax.x - mMin.x, mMax.z - mMin.z);
  // A track of no length, or one with a single sample, has no positive span; 1 avoids a division
  // by zero.
  if (!(span > 0.0f)) span = 1.0f;
  // One scale for both axes keeps the track's shape. Extents of 1900 by 950 give k = 0.0005, so u
  // runs from 0.025 to 0.975 and v from 0.025 to 0.5.
  const float k = kMapScale / span;
  // Rows applied to a row vector: u from the rotated x', v from the rotated z'.
  std::memset(mTransform, 0, sizeof mTransform);
  // The same rotation as the lambda above, times k, with the translation that moves the minimum
  // corner to the margin. The two must change together, or the bounds no longer fit the plotted
  // points.
  mTransform[0][0] = d.z * k;
  mTransform[2][0] = -d.x * k;
  mTransform[0][2] = -d.x * k;
  mTransform[2][2] = -d.z * k;
  mTransform[3][0] = kMapMargin - mMin.x * k;
  mTransform[3][2] = kMapMargin - mMin.z * k;
  mTransform[3][3] = 1.0f;
  Point first{}, previous{};
  bool any = false;
  for (float s = 0.0f; s < length; s += kOutlineStep) {
    Vec4 p;
    AITrackToWorld(p, 0, s, 0.0f);
    const Point m = ToMap(p);
    if (any)
      DrawOutlineSegment(previous, m);
    else
      first = m;
    previous = m;
    any = true;
  }
  // Sampling stops short of the full length, so the last point is joined to the first to close the
  // loop.
  if (any) DrawOutlineSegment(previous, first);
  mOutlineDone = 1;
}

// The table entry of the round (entry 0 when no entry names it), looked up again only when the
// round changes.
const CarMapPlacement& CARMAPRENDER::EntryOf(const CarMapPlacement* table) {
  mRound = OSDSettingU8("RoundNumber", 0);
  if (mRound != mCachedRound) {
    // Comparison starts at 1 because entry 0 is the fallback. The cached index serves whichever
    // table is passed in.
    mEntry = 0;
    for (int i = 1; i < kCarMapPlacements; ++i)
      if (static_cast<float>(mRound) == table[i].mRound) mEntry = i;
    mCachedRound = mRound;
  }
  const CarMapPlacement& e = table[mEntry];
  // A zero band means the whole-track maps have no fading rim.
  mX0 = e.mX, mY0 = e.mY, mW = e.mWidth, mH = e.mHeight, mSpan = e.mSpan, mBand = 0.0f;
  return e;
}

void CARMAPRENDER::SelectLargePlacement() {
  EntryOf(kCarMapLarge);
  // Marker size is in world units, so it scales with the span: 4650 gives about 82.8.
  mMarkerSize = mSpan * 0.0178f;
}

void CARMAPRENDER::SelectSmallPlacement() {
  // EntryOf has already stored the table's mX0; this replaces it with one 0.18 of a screen further
  // left, before SetPlacement derives mX1 from it.
  mX0 = EntryOf(kCarMapSmall).mX - 0.18f;
  mMarkerSize = mSpan * 0.0125f;
}

// mMode must be set first. Everything Draw needs of the window is derived here, including a fresh
// mMarkerSize.
void CARMAPRENDER::SetPlacement() {
  if (mMode == kModeLarge) {
    SelectLargePlacement();
  } else if (mMode == kModeSmall) {
    SelectSmallPlacement();
  } else {
    mW = 0.2f, mH = 0.45f, mSpan = 2500.0f, mMarkerSize = 45.0f, mBand = 0.2f;
    mX0 = mMode == kModeFollow ? 0.0f : mMode == kModeTwinLeft ? 0.12f : 0.64f;
    mY0 = mMode == kModeFollow ? 0.22f : mMode == kModeTwinLeft ? 0.52f : 0.02f;
  }
  mX1 = mX0 + mW;
  mY1 = mY0 + mH;
  // Half the window's depth and half its width in world units. The follow map gives a = 1250 *
  // 0.45 = 562.5 and b = 1250 * 0.2 / 0.45, about 555.6.
  const float a = mSpan / 2.0f * mH, b = mSpan / 2.0f * mW / mH;
  // The band is a share of the full extent, hence the factor 2: with 0.2, a2 is 337.5. Draw cuts
  // the screen window in the same proportions, so texture and screen grid agree.
  const float a2 = a - 2.0f * a * mBand, b2 = b - 2.0f * b * mBand;
  const float rows[4] = {a, a2, -a2, -a}, cols[4] = {-b, -b2, b2, b};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) mGrid[4 * i + j] = V4(cols[j], 0.0f, rows[i]);
}

void CARMAPRENDER::DrawBackdrop(uint32_t colour, float x0, float y0, float x1, float y1) {
  if (gBackdropMaterial < 0) return;
  const auto W = static_cast<float>(gScreenSpaceWidth), H = static_cast<float>(gScreenSpaceHeight);
  // Texture coordinates are fixed point, with 4096 covering the whole texture.
  OSDSubmitRect(gBackdropMaterial, x0 * W, y0 * H, x1 * W, y1 * H, 0, 0, 4096, 4096, colour);
}

void CARMAPRENDER::Draw(float aspect) {
  if (OSDSettingS32("SessionType", 0) == kSessionPresentation) return;
  // The query hooks are optional; an unset one counts as false.
  if ((gOSDQueries.mDisplayOff && gOSDQueries.mDisplayOff()) || InfoPanelPageShown || ScreenCovered) return;
  if ((gOSDQueries.mDemoRace && gOSDQueries.mDemoRace()) || !mOutlineDone) return;
  mSplitConfig = OSDSettingU8("SplitScreenConfig", 0);
  const int32_t setting = OSDSettingU8("MapDisplay", 1);
  mMode = static_cast<uint8_t>(setting);
  if (setting < kModeFollow || setting > kModeTwinRight) return;
  // The twin maps need a split configuration of at least 2.
  if (setting >= kModeTwinLeft && mSplitConfig < 2) return;
  const int maps = setting >= kModeTwinLeft ? 2 : 1;
  const SceneContext& ctx = Scene::State().mContexts[0];
  const auto W = static_cast<float>(ctx.mWidth > 0 ? ctx.mWidth : gScreenSpaceWidth);
  const auto H = static_cast<float>(ctx.mHeight > 0 ? ctx.mHeight : gScreenSpaceHeight);
  // Widens the sampled area sideways to suit the aspect. The marker mapping below divides by the
  // same g, which keeps cars on the track line.
  const float g = aspect / 2.0f;
  for (int i = 0; i < maps; ++i) {
    const int32_t human = gOSDQueries.mHumanCar ? gOSDQueries.mHumanCar(i) : i;
    // Only this player's map is dropped while the car is in the pit lane; the loop goes on.
    if ((setting == kModeFollow || setting == kModeSmall) && AIIsCarInPitLane(human)) continue;
    mMode = static_cast<uint8_t>(i == 1 && setting == kModeTwinLeft ? kModeTwinRight : setting);
    // Called for each map because the marker scaling below changes mMarkerSize; without the reset
    // it would build up from map to map and frame to frame.
    SetPlacement();
    // Whole-track maps look at the world origin along the start direction. The follow and twin
    // maps replace both, putting car i in the centre with its heading upwards.
    Vec4 o = V4(0, 0, 0), fwd = mStart;
    if (mMode == kModeFollow || mMode >= kModeTwinLeft) {
      o = Flat(mRecord.mPositions[i]);
      fwd = Unit(Flat(mRecord.mDirections[i]));
    }
    const Vec4 right = V4(fwd.z, 0.0f, -fwd.x);
    int32_t uv[16][2];
    for (int p = 0; p < 16; ++p) {
      const Vec4 w = o + right * (mGrid[p].x * g) + fwd * mGrid[p].z;
      const Point m = ToMap(w);
      uv[p][0] = static_cast<int32_t>(4096.0f * m.u);
      uv[p][1] = static_cast<int32_t>(4096.0f * m.v);
    }
    if (mMode == kModeLarge) DrawBackdrop(kBackdropColour, 0.5f, 0.5f, 1.0f, 1.0f);
    if (mMode == kModeTwinLeft) DrawBackdrop(kBackdropColour, 0.0f, 0.5f, 0.5f, 1.0f);
    if (mMode == kModeTwinRight) DrawBackdrop(kBackdropColour, 0.5f, 0.0f, 1.0f, 0.5f);
    const float xs[4] = {mX0 * W, (mX0 + mW * mBand) * W, (mX1 - mW * mBand) * W, mX1 * W};
    const float ys[4] = {mY0 * H, (mY0 + mH * mBand) * H, (mY1 - mH * mBand) * H, mY1 * H};
    // Points 5, 6, 9 and 10 are the inside of the 4 by 4 grid; the other twelve have alpha 0, so
    // the map fades across the band. With no band the rim cells have no area and the edge is
    // sharp.
    auto colourOf = [](int p) { return p == 5 || p == 6 || p == 9 || p == 10 ? kInnerColour : kOuterColour; };
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int g0 = 4 * r + c;
        // Goes round the cell in the order used by px and py: the centre cell has g0 = 5 and
        // corners 5, 6, 10, 9.
        const int corners[4] = {g0, g0 + 1, g0 + 5, g0 + 4};
        const float px[4] = {xs[c], xs[c + 1], xs[c + 1], xs[c]}, py[4] = {ys[r], ys[r], ys[r + 1], ys[r + 1]};
        PrimVertex v[4];
        for (int k = 0; k < 4; ++k)
          v[k] = OSDVertex(px[k], py[k], uv[corners[k]][0], uv[corners[k]][1], colourOf(corners[k]));
        OSDSubmitQuads(mMapMaterial, v, 1);
      }
    mMarkerSize *= 1.2f;
    // Must match the half extents in SetPlacement, since this mapping undoes the grid's: a point
    // at o lands in the window's centre, one a ahead of it on the top edge.
    const float a = mSpan / 2.0f * mH, b = mSpan / 2.0f * mW / mH;
    auto screen = [&](const Vec4& p, float* x, float* y) {
      const Vec4 d = p - o;
      const float lx = Dot(d, right) / g, lz = Dot(d, fwd);
      *x = (mX0 + mW * (lx + b) / (2.0f * b)) * W;
      *y = (mY0 + mH * (a - lz) / (2.0f * a)) * H;
    };
    const int count = mRecord.mCount < 0 ? 0 : mRecord.mCount > kCarMapMarkers ? kCarMapMarkers : mRecord.mCount;
    // Runs backwards, so entry 0 is submitted last.
    for (int n = count - 1; n >= 0; --n) {
      const int32_t kind = mRecord.mKinds[n];
      const CarMapKindColours colours = CarMapColoursOf(kind);
      // The reduction stays in force for the markers drawn after this one in the same map.
      if ((kind == 0 && mMode == kModeFollow) || (kind == 1 && mMode >= kModeTwinLeft)) mMarkerSize *= 0.7f;
      const float m = mMarkerSize;
      const Vec4 t = Unit(V4(mRecord.mDirections[n][0], mRecord.mDirections[n][1], mRecord.mDirections[n][2]));
      const Vec4 p = V4(mRecord.mPositions[n][0], mRecord.mPositions[n][1], mRecord.mPositions[n][2]);
      const Vec4 q = V4(t.z, 0.0f, -t.x);
      // Nose, rear corner, tail notch, other rear corner and label anchor. With m = 10 the nose is
      // 10 ahead, the corners 7 behind and 7 to each side, the notch 5 behind, and the label 18 to
      // the right.
      const Vec4 world[5] = {p + t * m, p - t * (0.7f * m) + q * (0.7f * m), p - t * (0.5f * m),
                             p - t * (0.7f * m) - q * (0.7f * m), p + q * (1.8f * m)};
      float sx[5], sy[5];
      for (int k = 0; k < 5; ++k) screen(world[k], &sx[k], &sy[k]);
      const float nx = sx[2], ny = sy[2];
      // The notch decides for the whole marker. Written as a negated test, it also drops NaN
      // positions, which a zero span can produce.
      if (!(nx > mX0 * W && nx < mX1 * W && ny > mY0 * H && ny < mY1 * H)) continue;
      float e = 1.0f;
      const float bandX = mW * mBand * W, bandY = mH * mBand * H;
      const bool inner = nx > xs[1] && nx < xs[2] && ny > ys[1] && ny < ys[2];
      if (!inner) {
        // The fade is the share of the band between marker and window edge, the smaller of the two
        // axes winning. A marker 6.4 pixels into a 25.6 pixel band gets e = 0.25, hence alpha 32
        // and shadow alpha 16.
        if (nx <= xs[1] && bandX > 0)
          e = (nx - xs[0]) / bandX;
        else if (nx >= xs[2] && bandX > 0)
          e = (xs[3] - nx) / bandX;
        if (ny <= ys[1] && bandY > 0)
          e = std::fmin(e, (ny - ys[0]) / bandY);
        else if (ny >= ys[2] && bandY > 0)
          e = std::fmin(e, (ys[3] - ny) / bandY);
      }
      const auto alpha = static_cast<uint32_t>(inner ? 128.0f : 128.0f * e);
      const auto shadowAlpha = static_cast<uint32_t>(inner ? 64.0f : 64.0f * e);
      const float so = static_cast<float>(kShadowOffset);
      const PrimVertex shadow[4] = {OSDVertex(sx[1] + so, sy[1] + so, 0, 0, shadowAlpha << 24),
                                    OSDVertex(sx[2] + so, sy[2] + so, 0, 0, shadowAlpha << 24),
                                    OSDVertex(sx[3] + so, sy[3] + so, 0, 0, shadowAlpha << 24),
                                    OSDVertex(sx[0] + so, sy[0] + so, 0, 0, shadowAlpha << 24)};
      OSDSubmitQuads(mMarkerMaterial, shadow, 1, kOSDMarkerSortKey);
      const uint32_t main = colours.mMain | alpha << 24, shade = colours.mShade | alpha << 24;
      // Two triangles share the line from nose to notch. The first is shaded along that line and
      // the second is plain, which sets the marker's halves apart.
      const PrimVertex body[6] = {OSDVertex(sx[0], sy[0], 0, 0, shade), OSDVertex(sx[1], sy[1], 0, 0, main),
                                  OSDVertex(sx[2], sy[2], 0, 0, shade), OSDVertex(sx[0], sy[0], 0, 0, main),
                                  OSDVertex(sx[2], sy[2], 0, 0, main),  OSDVertex(sx[3], sy[3], 0, 0, main)};
      OSDSubmitTriangles(mMarkerMaterial, body, 2, kOSDMarkerSortKey);
      const char* label = mRecord.mLabels[n];
      if (label && label[0] && mFont.mLoaded) {
        float x = 0, y = 0, w = 0, h = 0;
        FONT::GetTextExtent(&mFont, label, &x, &y, &w, &h);
        // Centres the text on its anchor and cuts to whole pixels: an anchor at 100.7 with a width
        // of 25 gives 100.7 - 12, so 88.
        const auto lx =
            static_cast<float>(static_cast<int32_t>(sx[4] - static_cast<float>(static_cast<int32_t>(w / 2))));
        const auto ly =
            static_cast<float>(static_cast<int32_t>(sy[4] - static_cast<float>(static_cast<int32_t>(h / 2))));
        OSDDrawText(&mFont, lx + so, ly + so, shadowAlpha << 24, label);
        OSDDrawText(&mFont, lx, ly, kLabelColour | alpha << 24, label);
      }
    }
  }
}

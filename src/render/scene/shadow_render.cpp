/*
 * Picks the stored shadow projections that fall on a box, draws them over models, and builds
 * projections of the same kind from a sun direction. Update drives the loading: once the resource
 * is in, it parses the records, creates the materials and, when the track index is usable, sorts
 * the shadows into 64 cell lists. BeginQuery and NextQuery walk those lists and find nothing until
 * they are built. ObjectShadowLists runs the queries ahead of time for a set of objects and keeps
 * the hits, which DrawOver turns into extra draws. Matrices act on row vectors, with the
 * translation in row 3, so products read from object space on the left.
 */
#include "render/scene/shadow_render.h"

#include <cmath>
#include <cstring>

#include "render/engine/material.h"
#include "render/engine/model.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/placed_models.h"
#include "render/scene/scene_maths.h"
#include "render/scene/track_index.h"

namespace {

constexpr u32 kSharedTextureFlags = 0x1C0000;
constexpr u32 kShadowBlend = 3;
// Compared with the cosine between a unit face normal and the unit sun vector, so a face that is
// edge-on to the light counts as unlit on both sides.
constexpr f32 kLitFace = 0.001f;
// The widening leaves a margin round the blob: an extent of 7 becomes 8, so the box covers 1/16 to
// 15/16 of the texture.
constexpr f32 kBlobWiden = 8.0f / 7.0f, kBlobDepthScale = 16.0f;

SHADOWRENDER gShadowRender;

// Boxes that merely touch count as overlapping; the fourth component is ignored.
bool Overlap(const f32 aMin[4], const f32 aMax[4], const f32 bMin[4], const f32 bMax[4]) {
  for (int k = 0; k < 3; ++k)
    if (aMax[k] < bMin[k] || bMax[k] < aMin[k]) return false;
  return true;
}

f32 Dot(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector stays zero, which MakeBlobProjection relies on to reject a missing sun.
void Normalise(f32* v) {
  const f32 l = std::sqrt(Dot(v, v));
  if (l > 0.0f)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

// The box under the matrix meets the texture's unit square (u and v of its corners).
bool MeetsTexture(const f32 min[4], const f32 max[4], const f32 m[4][4]) {
  f32 lo[4], hi[4];
  SceneTransformBox(min, max, m, lo, hi);
  return lo[0] <= 1.0f && hi[0] >= 0.0f && lo[1] <= 1.0f && hi[1] >= 0.0f;
}

void Identity(f32 out[4][4]) { std::memcpy(out, kSceneIdentity, sizeof(kSceneIdentity)); }

// The car shadow's blob projection hook: the projection of the box, whatever its lit faces.
void CarShadowBlob(const f32 sun[4], const f32 min[4], const f32 max[4], const f32 world[4][4], u32 axisMask,
                   f32 out[4][4]) {
  // The result is dropped: when no blob can be made, the caller gets the identity matrix.
  SHADOWRENDER::MakeBlobProjection(sun, min, max, world, axisMask, out);
}

}  // namespace

SHADOWRENDER& TheShadowRender() { return gShadowRender; }

void SHADOWRENDER::Init() {
  Clean();
  mOpenResult = mResource.Open(kShadowFile, "SHADOWRENDER", nullptr, kShadowOpenFlags);
  gpCarShadowBlob = CarShadowBlob;
}

// Init cleans before it opens, when nothing may be open yet.
void SHADOWRENDER::Clean() {
  // The header points into the resource's data and mLists into mpListStorage, so these pointers
  // are cleared together with what they point to. A ShadowQuery also holds a pointer into the
  // lists and must not be carried across this call.
  if (mResource.IsOpen()) mResource.Close();
  mOpenResult = 0;
  mpHeader = nullptr;
  SceneGive(mpMaterials);
  SceneGive(mpMasks);
  SceneGive(mpListStorage);
  for (auto& l : mLists) l = nullptr;
  mSetBits = 0;
  mParsed = mUsable = mListsBuilt = false;
}

bool SHADOWRENDER::Parse(void* data, u32 loaded) {
  mpHeader = nullptr;
  mUsable = false;
  if (!PlacementFileRelocate(data, loaded, kShadowMagic, sizeof(ShadowRecord), "SHADOWRENDER")) return false;
  mpHeader = static_cast<PlacementFileHeader*>(data);
  return true;
}

const ShadowRecord* SHADOWRENDER::Shadow(u32 i) const {
  if (!mpHeader || i >= mpHeader->mRecordCount || !mpHeader->mRecords) return nullptr;
  return reinterpret_cast<const ShadowRecord*>(mpHeader->mRecords.Get()[i].Get());
}

void SHADOWRENDER::Update() {
  if (!mParsed && mOpenResult > 0 && mResource.IsLoaded()) {
    // Set before parsing, so a file that fails to parse is not tried again on the next update.
    mParsed = true;
    if (mResource.mpData && Parse(mResource.mpData, static_cast<u32>(mResource.GetSize()))) {
      const u32 textures = mpHeader->mNameCount;
      mpMaterials = textures ? SceneTake<s16[kShadowMaterialVariants]>(textures) : nullptr;
      EngineTextureManager::SetFolder(kShadowTextureFolder);
      for (u32 t = 0; t < textures && mpMaterials; ++t) {
        const char* name = mpHeader->mNames ? mpHeader->mNames.Get()[t].Get() : nullptr;
        EngineTexture* texture = name ? EngineTextureManager::Load(name, kSharedTextureFlags) : nullptr;
        for (u32 v = 0; v < kShadowMaterialVariants; ++v) {
          const s16 m = EngineMaterialManager::Create(texture, kShadowLayers[v], 0);
          EngineMaterialManager::SetBlendMode(m, kShadowBlend);
          EngineMaterialManager::SetWrap(m, 0);
          EngineMaterialManager::SetZWrite(m, 0);
          // Variant 1 alone tests destination alpha; apart from that the variants of a texture
          // differ only in their layer.
          EngineMaterialManager::SetDestAlphaTest(m, v == 1 ? 1 : 0);
          EngineMaterialManager::SetZTestMethod(m, 2);
          mpMaterials[t][v] = m;
        }
      }
      // A file without texture names is still usable: its queries report hits with material -1.
      mUsable = !textures || mpMaterials;
    }
  }
  if (mUsable && !mListsBuilt && TheTrackIndex().Usable()) BuildLists();
}

void SHADOWRENDER::BuildLists() {
  const u32 count = ShadowCount();
  mpMasks = count ? SceneTake<u64>(count) : nullptr;
  if (count && !mpMasks) return;
  mSetBits = 0;
  for (u32 i = 0; i < count; ++i) {
    const ShadowRecord* s = Shadow(i);
    mpMasks[i] = s ? TheTrackIndex().GetBoxMask(s->mMin, s->mMax) : 0;
    // Each step clears the lowest set bit, so the loop counts the cells that this shadow covers.
    for (u64 m = mpMasks[i]; m; m &= m - 1) ++mSetBits;
  }
  // One flat list: each cell's shadows in index order, then the end mark.
  mpListStorage = SceneTake<u32>(mSetBits + 64);
  if (!mpListStorage) return;
  u32 at = 0;
  for (u32 cell = 0; cell < 64; ++cell) {
    mLists[cell] = mpListStorage + at;
    for (u32 i = 0; i < count; ++i)
      if ((mpMasks[i] >> cell) & 1) mpListStorage[at++] = i;
    mpListStorage[at++] = kShadowListEnd;
  }
  mListsBuilt = true;
}

// Copies the box and matrix into the query, so the caller's arrays need not outlive the call, then
// looks for the first hit. False means no hit, or lists that are not built yet.
bool SHADOWRENDER::BeginQuery(ShadowQuery* q, const f32 min[4], const f32 max[4], const f32 matrix[4][4],
                              u32 variant) const {
  if (!q) return false;
  *q = ShadowQuery{};
  q->mpModule = this;
  if (!mListsBuilt) return false;
  std::memcpy(q->mMin, min, 16);
  std::memcpy(q->mMax, max, 16);
  std::memcpy(q->mMatrix, matrix, sizeof q->mMatrix);
  SceneTransformBox(min, max, matrix, q->mWorldMin, q->mWorldMax);
  q->mCells = TheTrackIndex().GetBoxMask(q->mWorldMin, q->mWorldMax);
  q->mCell = 0;
  q->mpList = nullptr;
  return NextQuery(q, variant);
}

// Resumes where the last hit left off: mCell stays on the current cell and mpList already points
// past the entry returned. A null mpList means that the cell's list has not been started.
bool SHADOWRENDER::NextQuery(ShadowQuery* q, u32 variant) const {
  if (!q || !mListsBuilt) return false;
  for (; q->mCell < 64; ++q->mCell) {
    if (!((q->mCells >> q->mCell) & 1)) continue;
    if (!q->mpList) q->mpList = mLists[q->mCell];
    while (*q->mpList != kShadowListEnd) {
      const u32 i = *q->mpList++;
      // A shadow of an earlier cell of this object has been tested there.
      if (mpMasks[i] & q->mVisited) continue;
      const ShadowRecord* s = Shadow(i);
      if (!s || !Overlap(s->mMin, s->mMax, q->mWorldMin, q->mWorldMax)) continue;
      f32 combined[4][4];
      // Takes the object's own space straight to the texture, so the finer test below can use the
      // untransformed box.
      SceneMultiply(q->mMatrix, s->mProjection, combined);
      if (!MeetsTexture(q->mMin, q->mMax, combined)) continue;
      std::memcpy(q->mCombined, combined, sizeof combined);
      q->mShadow = i;
      q->mMaterial = (mpMaterials && s->mTexture < mpHeader->mNameCount)
                         ? mpMaterials[s->mTexture][variant < kShadowMaterialVariants ? variant : 0]
                         : -1;
      // mFound counts every hit, but only the first kShadowQueryRemembered indices are kept.
      if (q->mFound < kShadowQueryRemembered) q->mFirst[q->mFound] = i;
      ++q->mFound;
      return true;
    }
    q->mVisited |= 1ull << q->mCell;
    q->mpList = nullptr;
  }
  return false;
}

// Does nothing before Update has created the materials, and the value is not remembered for them.
void SHADOWRENDER::SetMipBias(f32 bias) {
  for (u32 t = 0; mpMaterials && mpHeader && t < mpHeader->mNameCount; ++t)
    for (u32 v = 0; v < kShadowMaterialVariants; ++v) EngineMaterialManager::SetMipBias(mpMaterials[t][v], bias);
}

// Inverts the frame, so that a point at origin + a row0 + b row1 + c row2 maps to (a, b, c) plus
// the offset. With row 0 = (2, 0, 0) and the origin at x = 10, x = 11 gives u = 11 * 0.5 - 5 =
// 0.5. A non-zero direction replaces the depth axis, so that moving along it leaves u and v
// unchanged. A frame that cannot be inverted gives the identity.
void SHADOWRENDER::MakeProjector(const f32 frame[4][4], const f32 offset[4], const f32 direction[4], f32 out[4][4]) {
  const bool along = direction && Dot(direction, direction) > 0.0f;
  const f32 m[3][3] = {
      {frame[0][0], frame[0][1], frame[0][2]},
      {frame[1][0], frame[1][1], frame[1][2]},
      {along ? direction[0] : frame[2][0], along ? direction[1] : frame[2][1], along ? direction[2] : frame[2][2]}};
  f32 inv[3][3];
  if (!SceneInvert3(m, inv)) {
    Identity(out);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out[i][j] = inv[i][j];
    out[i][3] = 0.0f;
  }
  for (int j = 0; j < 3; ++j)
    out[3][j] =
        -(frame[3][0] * inv[0][j] + frame[3][1] * inv[1][j] + frame[3][2] * inv[2][j]) + (offset ? offset[j] : 0.0f);
  out[3][3] = 1.0f;
}

// Fits a texture rectangle round the box's lit faces as seen along the sun vector. Bits 0 to 2 of
// axisMask admit the face pairs of the box's x, y and z axes. On false, out holds the identity.
bool SHADOWRENDER::MakeBlobProjection(const f32 sunIn[4], const f32 min[4], const f32 max[4], const f32 matrix[4][4],
                                      u32 axisMask, f32 out[4][4]) {
  Identity(out);
  f32 sun[3] = {sunIn[0], sunIn[1], sunIn[2]};
  Normalise(sun);
  if (Dot(sun, sun) == 0.0f) return false;
  // The frame: u and v across the light, depth along it.
  f32 e1[3], e2[3];
  // The helper switches from Y to X when the sun is nearly vertical, since a cross product with a
  // parallel vector would vanish and leave no u axis.
  const f32 helper[3] = {std::fabs(sun[1]) < 0.99f ? 0.0f : 1.0f, std::fabs(sun[1]) < 0.99f ? 1.0f : 0.0f, 0.0f};
  e1[0] = helper[1] * sun[2] - helper[2] * sun[1];
  e1[1] = helper[2] * sun[0] - helper[0] * sun[2];
  e1[2] = helper[0] * sun[1] - helper[1] * sun[0];
  Normalise(e1);
  e2[0] = sun[1] * e1[2] - sun[2] * e1[1];
  e2[1] = sun[2] * e1[0] - sun[0] * e1[2];
  e2[2] = sun[0] * e1[1] - sun[1] * e1[0];
  // The lit faces' corners, in the frame.
  f32 lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  bool lit = false;
  for (int axis = 0; axis < 3; ++axis) {
    if (!((axisMask >> axis) & 1)) continue;
    f32 n[3] = {matrix[axis][0], matrix[axis][1], matrix[axis][2]};
    Normalise(n);
    for (int sign = -1; sign <= 1; sign += 2) {
      // A face is lit when its outward normal points along the sun vector, so at most one face of
      // each pair passes.
      if (Dot(n, sun) * static_cast<f32>(sign) <= kLitFace) continue;
      lit = true;
      for (int c = 0; c < 4; ++c) {
        f32 p[3];
        const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        p[axis] = sign > 0 ? max[axis] : min[axis];
        p[a1] = (c & 1) ? max[a1] : min[a1];
        p[a2] = (c & 2) ? max[a2] : min[a2];
        f32 w[3];
        SceneTransformPoint(matrix, p, w);
        const f32 f[3] = {Dot(w, e1), Dot(w, e2), Dot(w, sun)};
        for (int k = 0; k < 3; ++k) {
          if (f[k] < lo[k]) lo[k] = f[k];
          if (f[k] > hi[k]) hi[k] = f[k];
        }
      }
    }
  }
  if (!lit) return false;
  f32 frame[4][4] = {};
  const f32 cu = (lo[0] + hi[0]) / 2, cv = (lo[1] + hi[1]) / 2, cd = (lo[2] + hi[2]) / 2;
  const f32 wu = (hi[0] - lo[0]) * kBlobWiden, wv = (hi[1] - lo[1]) * kBlobWiden;
  // Written as a negated comparison so that a NaN extent is refused along with a flat one.
  if (!(wu > 0.0f) || !(wv > 0.0f)) return false;
  for (int k = 0; k < 3; ++k) {
    frame[0][k] = e1[k] * wu;
    frame[1][k] = e2[k] * wv;
    frame[2][k] = sun[k] * kBlobDepthScale;
    // The origin is the rectangle's low corner in u and v but the middle in depth, so depth 0 lies
    // halfway through the lit corners and 8 units along the sun reads 0.5.
    frame[3][k] = (cu - wu / 2) * e1[k] + (cv - wv / 2) * e2[k] + cd * sun[k];
  }
  frame[3][3] = 1.0f;
  MakeProjector(frame, nullptr, frame[2], out);
  return true;
}

// fov is the full angle in degrees, so 90 gives k = 1. After the divide by w = z, depth runs from
// -1 at n to 1 at f: with n = 1 and f = 3 the terms are 2 and -3, giving (2 - 3) / 1 = -1 and (6 -
// 3) / 3 = 1.
void PerspectiveMatrix(f32 out[4][4], f32 fov, f32 aspect, f32 scaleX, f32 scaleY, f32 n, f32 f) {
  const f32 k = 1.0f / std::tan(fov * 3.14159265358979f / 360.0f);
  std::memset(out, 0, 64);
  out[0][0] = scaleX / (1024.0f * aspect) * k;
  out[1][1] = scaleY / 1024.0f * k;
  out[2][2] = (f + n) / (f - n);
  out[2][3] = 1.0f;
  out[3][2] = -2.0f * f * n / (f - n);
}

// Runs the same queries twice, first to size the shared storage and then to fill it. Call it after
// the shadow lists are built: earlier queries find nothing, yet mBuilt is still set.
void ObjectShadowLists::Build(u32 count, BoxOf boxOf, const void* owner) {
  Clean();
  const SHADOWRENDER& shadows = TheShadowRender();
  auto each = [&](u32 i, auto&& fn) {
    f32 min[4], max[4];
    const f32(*matrix)[4] = nullptr;
    if (!boxOf(owner, i, min, max, &matrix) || !matrix) return;
    ShadowQuery q;
    for (bool more = shadows.BeginQuery(&q, min, max, matrix, 0); more; more = shadows.NextQuery(&q, 0)) fn(q.mShadow);
  };
  u32 total = 0;
  for (u32 i = 0; i < count; ++i) each(i, [&](u32) { ++total; });
  mpSlices = SceneTake<Slice>(count);
  mpStorage = SceneTake<u32>(total);
  mObjects = mpSlices ? count : 0;
  u32 at = 0;
  for (u32 i = 0; i < mObjects; ++i) {
    Slice& slice = mpSlices[i];
    slice.mpShadows = mpStorage ? mpStorage + at : nullptr;
    each(i, [&](u32 shadow) {
      // Keeps the second pass inside the storage even if boxOf answers differently from the first.
      if (!mpStorage || at >= total) return;
      mpStorage[at++] = shadow;
      ++slice.mCount;
    });
  }
  mBuilt = true;
}

void ObjectShadowLists::Clean() {
  SceneGive(mpSlices);
  SceneGive(mpStorage);
  mObjects = 0;
  mBuilt = false;
}

// Draws the part again for each listed shadow with its variant 0 material and returns the number
// of draws. The list reflects the box and matrix seen at Build, so an object that has moved since
// then needs a new Build.
s32 ObjectShadowLists::DrawOver(u32 i, EngineModel* model, const ScreenPass& pass, const f32 matrix[4][4], u32 part,
                                s32 level) const {
  const SHADOWRENDER& s = TheShadowRender();
  const u32 count = Count(i);
  if (!count || !s.mpMaterials || !s.mpHeader) return 0;
  f32 toScreen[4][4], toClip[4][4];
  SceneMultiply(matrix, pass.mWorldToScreen, toScreen);
  SceneMultiply(matrix, pass.mWorldToClip, toClip);
  s32 drawn = 0;
  for (u32 k = 0; k < count; ++k) {
    const ShadowRecord* shadow = s.Shadow(Shadows(i)[k]);
    if (!shadow || shadow->mTexture >= s.mpHeader->mNameCount) continue;
    f32 combined[4][4];
    SceneMultiply(matrix, shadow->mProjection, combined);
    EngineModel::DrawPartProjected(model, toScreen, toClip, part, level, s.mpMaterials[shadow->mTexture][0], combined);
    ++drawn;
  }
  return drawn;
}

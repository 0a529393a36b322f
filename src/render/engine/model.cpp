/*
 * Turns a loaded ".cpm" image into a usable model and answers questions about it. Load builds the
 * path, opens the file and links the model into the global list; Update is then polled until the
 * data arrives, when OnLoaded has CpmRelocate check and patch the image, creates the materials,
 * runs the lighting bake and settles each strip's class and material. A sharing model skips that
 * work and copies its source's results once the source is loaded. kModelLoaded means the attempt
 * is over, kModelValid that it succeeded, and the bounds, material and level-of-detail queries
 * give empty or zero answers without the latter.
 */
#include "render/engine/model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/debug_output.h"
#include "core/heap.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

// Both hooks start null, and LightingBake does nothing until mReady is set and returns true.
ModelLightingHooks gModelLightingHooks;

namespace {

ModelGlobals gModels;

constexpr u32 kSharedTextureFlags = 0x1C0000;
constexpr u32 kAlphaPaletteTextureFlags = 0xD0000;
// These two entry blend modes change more than the blend itself: 4 selects the other texture load
// flags, 9 turns depth writes off.
constexpr u32 kBlendAlphaPalette = 4, kBlendNoZWrite = 9;
constexpr s32 kUntexturedValue = 0xF147;
constexpr u32 kDepthOnlyValue = 0x94057BA5u;
constexpr s32 kSecondMaterialValue = 0x94057;
constexpr s32 kNoZWriteDepthBias = 128;
constexpr u32 kTrilinearFilter = 5;
// A strip chain longer than this many tags is refused as malformed.
constexpr u32 kMaxStripTags = 4096;

// An inverted box, larger minimum than maximum on each axis, marks "no extent"; BoxEmpty
// recognises it.
void EmptyBox(f32 min[4], f32 max[4]) {
  for (int i = 0; i < 4; ++i) {
    min[i] = FLT_MAX;
    max[i] = -FLT_MAX;
  }
}

// The comparison is strict, so a flat box or a single point (min equal to max) still counts as
// non-empty. The fourth component is ignored.
bool BoxEmpty(const f32 min[4], const f32 max[4]) { return min[0] > max[0] || min[1] > max[1] || min[2] > max[2]; }

// The image's bounds checks: `offset` .. offset + bytes inside the file.
struct ImageCheck {
  u8* base;
  u32 size;
  // Subtracting from size instead of adding to offset keeps huge counts from wrapping. With size
  // 100 and offset 96, 8 bytes fail because only 4 remain; offset 100 with 0 bytes passes.
  bool Inside(u32 offset, u64 bytes) const { return offset <= size && bytes <= size - offset; }
  template <typename T>
  T* Relocate(Addr32<T>& field, u64 count) const {
    const u32 offset = field.mValue;
    if (!Inside(offset, count * sizeof(T))) return nullptr;
    T* p = reinterpret_cast<T*>(base + offset);
    field = p;
    return p;
  }
  // The terminator has to lie inside the file too, since the names are later handed to strcmp and
  // the texture loader.
  bool Name(u32 offset) const {
    if (offset >= size) return false;
    return std::memchr(base + offset, 0, size - offset) != nullptr;
  }
};

// A strip's chain in the file: REF or CNT tags whose data lies in the file, ended by RET. REF
// addresses count from the packet area.
bool CheckStripChain(const ImageCheck& image, u32 chainOffset, u32 areaOffset, u32* end) {
  // Walks the tags by file offset without changing them. On success *end is the offset just past
  // the RET tag, which CpmRelocate uses to find overlapping chains; on failure it is left as it
  // was.
  u32 at = chainOffset;
  for (u32 tags = 0; tags < kMaxStripTags; ++tags) {
    if (!image.Inside(at, 16)) return false;
    u64 tag;
    std::memcpy(&tag, image.base + at, 8);
    const u32 id = dma::TagId(tag), qwc = dma::TagQwc(tag);
    switch (id) {
      case dma::tag::kRef: {
        const u32 data = dma::TagPhysical(tag);
        if ((data & 15) || !image.Inside(areaOffset, 0) || !image.Inside(areaOffset + data, u64(qwc) * 16))
          return false;
        // The 32-bit sum in the test above can wrap round to a small offset that looks valid; the
        // 64-bit sum here catches that case.
        if (static_cast<u64>(areaOffset) + data > image.size) return false;
        // A REF tag's data lies elsewhere, so the next tag follows directly, 16 bytes on.
        at += 16;
        break;
      }
      // A CNT tag's data sits between it and the next tag. With a count of 3 at offset 0x100, the
      // next tag is at 0x100 + 16 + 48 = 0x140.
      case dma::tag::kCnt:
        if (!image.Inside(at + 16, u64(qwc) * 16)) return false;
        at += 16 + qwc * 16;
        break;
      case dma::tag::kRet:
        *end = at + 16;
        return true;
      default:
        return false;
    }
  }
  // No RET within the tag limit, which also bounds the time spent on a malformed chain.
  return false;
}

// Returns false in every case, so a check can report and leave in one statement.
bool Fail(const char* what) {
  DebugPrintf("EngineModel: %s, model not drawn\n", what);
  return false;
}

// Creates one material per table entry and stores its index in the entry, from where OnLoaded
// copies it into the strips. The folder is set first because the entries hold bare texture names.
void SetUpMaterials(EngineModel* model, CpmModelHeader* h) {
  EngineTextureManager::SetFolder(model->mpFolder ? model->mpFolder : "");
  if (model->mWantSecond && h->mMaterialCount) {
    // Without a heap or memory the table stays null, and the loop below then creates no second
    // materials; the model itself still loads.
    CHeap* heap = EngineTextureManager::Heap();
    model->mpSecondMaterials =
        heap ? static_cast<s16*>(heap->Alloc(h->mMaterialCount * static_cast<u32>(sizeof(s16)))) : nullptr;
  }
  for (u32 i = 0; i < h->mMaterialCount; ++i) {
    CpmMaterialEntry& e = h->mMaterials.Get()[i];
    EngineTexture* t = EngineTextureManager::Load(
        e.mTextureName.Get(), e.mBlendMode == kBlendAlphaPalette ? kAlphaPaletteTextureFlags : kSharedTextureFlags);
    const s32 layer = model->LayerBase() + e.mLayerOffset;
    const s16 m = EngineMaterialManager::Create(t, layer, static_cast<s32>(model->mBlendOverride));
    // A failed creation marks the entry with -1 and goes on, so one missing material does not stop
    // the rest of the model.
    if (m < 0) {
      e.mMaterialIndex = -1;
      continue;
    }
    if ((e.mFlags || e.mFlags2) && layer == kModelAlphaFailLayer) EngineMaterialManager::SetAlphaFail(m, 3);
    EngineMaterialManager::SetWrap(m, e.mWrap);
    // A non-zero override from Load replaces the blend mode of every entry. The texture flags
    // above still follow the file's own mode, and override 2 also forces the alpha test on.
    const u32 blend = model->mBlendOverride ? model->mBlendOverride : e.mBlendMode;
    EngineMaterialManager::SetBlendMode(m, blend);
    EngineMaterialManager::SetAlphaTest(m, ((e.mFlags & kCpmMatAlphaTest) || model->mBlendOverride == 2) ? 1 : 0);
    EngineMaterialManager::SetTextureFunction(m, (e.mFlags & kCpmMatHighlight) ? 3 : 0);
    EngineMaterialManager::SetTextureAlpha(m, 1);
    EngineMaterialManager::SetZTestMethod(m, 2);
    if (blend == kBlendNoZWrite) EngineMaterialManager::SetZWrite(m, 0);
    // Runs after the blend mode's own depth-write setting, so this flag turns writes off for any
    // blend mode, and adds the depth bias that mode 9 alone does not get.
    if (e.mFlags & kCpmMatNoZWrite) {
      EngineMaterialManager::SetZWrite(m, 0);
      EngineMaterialManager::SetDepthBias(m, kNoZWriteDepthBias);
    }
    if (e.mFlags2 & kCpmMatTrilinear) EngineMaterialManager::SetFilter(m, kTrilinearFilter);
    e.mMaterialIndex = m;
    // The table is indexed like the file's material entries. The second material shares the
    // entry's texture but has its own layer, a fixed blend mode of 3 and no override.
    if (model->mpSecondMaterials) {
      const s16 s = EngineMaterialManager::Create(t, kModelSecondLayer, kSecondMaterialValue);
      EngineMaterialManager::SetWrap(s, e.mWrap);
      EngineMaterialManager::SetBlendMode(s, 3);
      EngineMaterialManager::SetAlphaTest(s, (e.mFlags & kCpmMatAlphaTest) ? 1 : 0);
      EngineMaterialManager::SetZTestMethod(s, 2);
      EngineMaterialManager::SetTextureAlpha(s, e.mBlendMode == 3 ? 1 : 0);
      model->mpSecondMaterials[i] = s;
    }
  }
}

// Visits strips in file order and needs a relocated header. The index passed to fn restarts at 0
// for each level, which lets OnLoaded compare it with that level's mMainStrips.
template <typename Fn>
void ForEachStrip(CpmModelHeader* h, Fn fn) {
  for (u32 p = 0; p < h->mPartCount; ++p) {
    CpmPart& part = h->mParts.Get()[p];
    for (u32 l = 0; l < part.mLevelCount; ++l) {
      CpmLevel& level = part.mLevels.Get()[l];
      for (u32 s = 0; s < level.mStripCount; ++s) fn(level.mStrips.Get()[s], level, s);
    }
  }
}

// Clears the low 24 bits and keeps the top byte: 0x80FF4020 becomes 0x80000000.
u32 KeepAlpha(u32 colour) { return colour & 0xFF000000u; }
u32 KeepVector(u32 vector) { return vector; }
// Each signed byte halved, truncated toward zero.
u32 HalveVector(u32 vector) {
  u32 out = 0;
  for (int b = 0; b < 3; ++b) {
    // The cast to s8 restores the sign before the division: 0xFD is -3, and -3 / 2 gives -1,
    // stored as 0xFF. Only three bytes are handled, so the top byte of the result is zero.
    const s8 v = static_cast<s8>(vector >> (8 * b));
    out |= u32(static_cast<u8>(static_cast<s8>(v / 2))) << (8 * b);
  }
  return out;
}

// Resets the colours of the strip packets to their alpha and, for one texture name, halves the
// vectors. It needs ready lighting data, at least one of the caller's 32 flag bits and an
// mOptionalPresent of 0 or 1.
void LightingBake(EngineModel* model, CpmModelHeader* h) {
  const u32 word = model->mpData->mOptionalPresent;
  if (!gModelLightingHooks.mReady || !gModelLightingHooks.mReady() || !(model->mFlags & 0xFFFFFFFFull) || word > 1)
    return;
  if (gModelLightingHooks.mPrepare) gModelLightingHooks.mPrepare(model);
  ForEachStrip(h, [](CpmStrip& strip, CpmLevel&, u32) {
    const CpmMaterialEntry* e = strip.mMaterial.Get();
    const bool videoWall = e && e->mTextureName && std::strcmp(e->mTextureName.Get(), "video_wall_x") == 0;
    // The callbacks are globals, so they are set again for each strip; otherwise the halving would
    // carry over to the strips that follow.
    gColourCallback = KeepAlpha;
    gVectorCallback = videoWall ? HalveVector : KeepVector;
    DmaChainColourWalk(strip.mPacket.Get());
  });
  // Cleared so that a later chain walk elsewhere does not pick up this bake's callbacks.
  gColourCallback = nullptr;
  gVectorCallback = nullptr;
}

// Runs once per loaded file, from Update. On an early return mpData stays null and kModelValid
// stays clear, so the queries treat the model as absent.
void OnLoaded(EngineModel* model) {
  void* data = model->mResource.mpData;
  const s32 size = model->mResource.GetSize();
  model->mpData = nullptr;
  if (!data || size <= 0 || !CpmRelocate(data, static_cast<u32>(size))) return;
  model->mpData = static_cast<CpmFileHeader*>(data);
  model->mLoadedSize = static_cast<u32>(size);
  CpmModelHeader* h = model->Header();
  // An empty file box would give infinite or meaningless extents below, so it becomes a point at
  // the origin with zero radius and size.
  if (BoxEmpty(h->mMin, h->mMax)) {
    for (int i = 0; i < 4; ++i) model->mMin[i] = model->mMax[i] = 0.0f;
  } else {
    std::memcpy(model->mMin, h->mMin, 16);
    std::memcpy(model->mMax, h->mMax, 16);
  }
  f32 extent[3], d2 = 0.0f;
  for (int i = 0; i < 3; ++i) {
    model->mCentre[i] = (model->mMin[i] + model->mMax[i]) * 0.5f;
    extent[i] = model->mMax[i] - model->mMin[i];
    d2 += extent[i] * extent[i];
  }
  model->mCentre[3] = 0.0f;
  // Half the box diagonal. Extents of 3, 4 and 12 give sqrt(169) / 2 = 6.5, and mSize below
  // becomes 19 - 12 = 7.
  model->mRadius = std::sqrt(d2) * 0.5f;
  const f32 largest = std::fmax(extent[0], std::fmax(extent[1], extent[2]));
  model->mSize = extent[0] + extent[1] + extent[2] - largest;
  // Must come before the strip loop, which reads the material index that this writes into each
  // entry.
  SetUpMaterials(model, h);
  LightingBake(model, h);
  // Starting values for the OR and AND over the main strips' classes; with no main strips the OR
  // stays 0 and the model is not marked mixed.
  u32 classOr = 0, classAnd = 0xFFFF;
  ForEachStrip(h, [&](CpmStrip& strip, CpmLevel& level, u32 index) {
    // Unfolded flags carry the class in their low three bits. It has to be taken out before the
    // flags are reduced to the double-sided bit; folded strips already have both fields in final
    // form.
    if (!(strip.mFlags & kCpmStripFolded)) {
      strip.mClass = static_cast<u16>(strip.mFlags & 7);
      strip.mFlags = static_cast<u16>(strip.mFlags & kCpmStripDoubleSided);
    }
    if (index < level.mMainStrips) {
      classOr |= strip.mClass;
      classAnd &= strip.mClass;
    }
    const CpmMaterialEntry* e = strip.mMaterial.Get();
    strip.mMaterialIndex = static_cast<s16>(e->mMaterialIndex);
    const EngineMaterial* m = EngineMaterialManager::GetRecord(e->mMaterialIndex);
    strip.mTextureId = m ? m->mTextureId : -1;
  });
  // Set when some main strip has a class bit but no class bit is common to all of them. Classes 0
  // and 1 give OR 1, AND 0 and are mixed; classes 1 and 3 share bit 0 and are not.
  if ((classOr & kCpmClassMask) && !(classAnd & kCpmClassMask)) model->mFlags |= kModelMixedClasses;
  if (h->mPartCount && h->mParts && h->mMaterials) model->mFlags |= kModelValid;
}

// Makes the materials that all models share. Every Load calls it, but the flag lets only the first
// call after a Clean do the work.
void MakeSharedMaterials() {
  ModelGlobals& g = gModels;
  if (g.mSharedMade) return;
  g.mSharedMade = true;
  EngineTextureManager::SetFolder("gfx/cars/");
  s16* envs[2] = {&g.mEnvMaterial, &g.mSpecMaterial};
  const char* names[2] = {"envmap", "specmap"};
  for (int i = 0; i < 2; ++i) {
    *envs[i] =
        EngineMaterialManager::Create(EngineTextureManager::Load(names[i], kSharedTextureFlags), kModelEnvLayer, 0);
    EngineMaterialManager::SetWrap(*envs[i], 3);
    EngineMaterialManager::SetBlendMode(*envs[i], 13);
    EngineMaterialManager::SetZTestMethod(*envs[i], 2);
  }
  g.mUntextured = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), kModelEnvLayer, kUntexturedValue);
  EngineMaterialManager::SetTextured(g.mUntextured, 0);
  EngineMaterialManager::SetBlendMode(g.mUntextured, 1);
  g.mDepthOnly = EngineMaterialManager::Create(nullptr, kModelDepthLayer, static_cast<s32>(kDepthOnlyValue));
  EngineMaterialManager::SetTextured(g.mDepthOnly, 0);
  EngineMaterialManager::SetWriteMask(g.mDepthOnly, 0xFFFFFFFFu);
  EngineMaterialManager::SetZTestMethod(g.mDepthOnly, 2);
  // The environment-map projections: a quarter turn about x, scaled and offset into texture space.
  const f32 c = ViewSeriesCos(-kViewPi / 2.0f), s = ViewSeriesSin(-kViewPi / 2.0f);
  const f32 scales[2] = {1.5f, 0.45f};
  for (int k = 0; k < 2; ++k) {
    f32(&m)[4][4] = g.mEnvMatrices[k];
    std::memset(m, 0, sizeof(m));
    // At minus a quarter turn c is about 0 and s is -1, so a row vector (x, y, z) maps to about
    // (k*x - 0.5, k*z - 0.5, 0.125*y - 0.5), where k is 1.5 or 0.45.
    m[0][0] = scales[k];
    m[1][1] = c * scales[k];
    m[1][2] = s * -0.125f;
    m[2][1] = -s * scales[k];
    m[2][2] = c * -0.125f;
    m[3][0] = m[3][1] = m[3][2] = -0.5f;
    m[3][3] = 1.0f;
  }
}

}  // namespace

ModelGlobals& TheModelGlobals() { return gModels; }

// Runs once on a freshly loaded image: afterwards the fields hold addresses, which a second run
// would read as offsets. The raw offsets are copied to locals first because the fields they come
// from are overwritten later.
bool CpmRelocate(void* data, u32 size) {
  if (!data || (reinterpret_cast<uintptr_t>(data) & 15)) return Fail("image not 16-byte aligned");
  if (size < sizeof(CpmFileHeader)) return Fail("file too short");
  ImageCheck image{static_cast<u8*>(data), size};
  auto* file = static_cast<CpmFileHeader*>(data);
  if (std::memcmp(file->mMagic, kCpmMagic, 4) != 0) return Fail("not a CPM5 file");
  // Catches truncated or padded files, and lets every later bounds check rely on the one size.
  if (file->mFileSize != size) return Fail("size field differs from the loaded size");
  // Every check first, then the relocation, so a bad file is never half relocated.
  const u32 headerOffset = file->mHeader.mValue, areaOffset = file->mPacketArea.mValue;
  if (!image.Inside(headerOffset, sizeof(CpmModelHeader)) || (headerOffset & 3)) return Fail("bad header offset");
  // Quadword alignment here, together with the aligned image base, keeps the packet data aligned
  // for DMA.
  if (!image.Inside(areaOffset, 0) || (areaOffset & 15)) return Fail("bad packet area offset");
  if (file->mOptionalPresent && file->mOptional.mValue && !image.Inside(file->mOptional.mValue, 0))
    return Fail("bad optional block offset");
  auto* h = reinterpret_cast<CpmModelHeader*>(image.base + headerOffset);
  const u32 partsOffset = h->mParts.mValue, materialsOffset = h->mMaterials.mValue;
  if (!image.Inside(partsOffset, u64(h->mPartCount) * sizeof(CpmPart)) || (partsOffset & 3))
    return Fail("bad part array");
  if (!image.Inside(materialsOffset, u64(h->mMaterialCount) * sizeof(CpmMaterialEntry)) || (materialsOffset & 3))
    return Fail("bad material table");
  auto* entries = reinterpret_cast<CpmMaterialEntry*>(image.base + materialsOffset);
  for (u32 i = 0; i < h->mMaterialCount; ++i)
    if (!image.Name(entries[i].mTextureName.mValue)) return Fail("bad texture name");
  auto* parts = reinterpret_cast<CpmPart*>(image.base + partsOffset);
  // Each strip chain is relocated once: two strips naming one chain, or chains that overlap, would
  // have their addresses moved twice.
  std::vector<std::pair<u32, u32>> chains;
  for (u32 p = 0; p < h->mPartCount; ++p) {
    const CpmPart& part = parts[p];
    if (!image.Inside(part.mLevels.mValue, u64(part.mLevelCount) * sizeof(CpmLevel)) || (part.mLevels.mValue & 3))
      return Fail("bad level array");
    const auto* levels = reinterpret_cast<const CpmLevel*>(image.base + part.mLevels.mValue);
    for (u32 l = 0; l < part.mLevelCount; ++l) {
      const CpmLevel& level = levels[l];
      if (!image.Inside(level.mStrips.mValue, u64(level.mStripCount) * sizeof(CpmStrip)) || (level.mStrips.mValue & 3))
        return Fail("bad strip array");
      const auto* strips = reinterpret_cast<const CpmStrip*>(image.base + level.mStrips.mValue);
      for (u32 s = 0; s < level.mStripCount; ++s) {
        // A strip must point exactly at an entry of the table. With the table at 0x200 and 24-byte
        // entries, 0x218 is entry 1, while 0x210 is refused for its remainder of 16.
        const u32 entry = strips[s].mMaterial.mValue;
        if (entry < materialsOffset || entry >= materialsOffset + h->mMaterialCount * sizeof(CpmMaterialEntry) ||
            (entry - materialsOffset) % sizeof(CpmMaterialEntry))
          return Fail("bad strip material entry");
        const u32 packet = strips[s].mPacket.mValue;
        u32 end = 0;
        if ((packet & 15) || !CheckStripChain(image, packet, areaOffset, &end)) return Fail("bad strip packet");
        chains.emplace_back(packet, end);
      }
    }
  }
  // Once sorted by start, it is enough to compare neighbours. A chain listed twice also fails,
  // since its start is below its own end.
  std::sort(chains.begin(), chains.end());
  for (size_t i = 1; i < chains.size(); ++i)
    if (chains[i].first < chains[i - 1].second) return Fail("strip packets shared or overlapping");
  // Relocation. Shared arrays may be named twice: each array is relocated once, by its first user.
  file->mHeader = h;
  file->mPacketArea = image.base + areaOffset;
  if (file->mOptionalPresent && file->mOptional.mValue) file->mOptional = image.base + file->mOptional.mValue;
  h->mParts = parts;
  h->mMaterials = entries;
  for (u32 i = 0; i < h->mMaterialCount; ++i)
    entries[i].mTextureName = reinterpret_cast<char*>(image.base + entries[i].mTextureName.mValue);
  const u32 areaPhysical = Scene::Physical(image.base + areaOffset);
  const uintptr_t base = reinterpret_cast<uintptr_t>(image.base);
  // Tells a patched field from a raw offset by its value. Offsets are at most size, so this
  // depends on the image lying at an address above size.
  auto relocated = [&](u32 value) { return value >= base && value < base + size; };
  for (u32 p = 0; p < h->mPartCount; ++p) {
    CpmPart& part = parts[p];
    if (!relocated(part.mLevels.mValue)) part.mLevels = reinterpret_cast<CpmLevel*>(image.base + part.mLevels.mValue);
    for (u32 l = 0; l < part.mLevelCount; ++l) {
      CpmLevel& level = part.mLevels.Get()[l];
      if (!relocated(level.mStrips.mValue))
        level.mStrips = reinterpret_cast<CpmStrip*>(image.base + level.mStrips.mValue);
      for (u32 s = 0; s < level.mStripCount; ++s) {
        CpmStrip& strip = level.mStrips.Get()[s];
        // mPacket is the marker for the whole strip: it is patched together with mMaterial, and
        // skipping here keeps the chain's tags from being moved twice.
        if (relocated(strip.mPacket.mValue)) continue;  // a strip array shared by two levels
        strip.mMaterial = reinterpret_cast<CpmMaterialEntry*>(image.base + strip.mMaterial.mValue);
        strip.mPacket = reinterpret_cast<u64*>(image.base + strip.mPacket.mValue);
        Scene::RelocateChain(strip.mPacket.Get(), static_cast<s32>(areaPhysical));
      }
    }
  }
  return true;
}

// The boxes are zeroed by the initialisers and then inverted in the body, so a model that has not
// loaded reads as having no extent.
EngineModel::EngineModel()
    : mMin{},
      mMax{},
      mCentre{},
      mFlags(0),
      mParameter(0.0f),
      mRadius(0.0f),
      mSize(0.0f),
      mLodScale(kModelDefaultLodScale),
      mLodScale2(kModelDefaultLodScale * kModelDefaultLodScale),
      mpData(nullptr),
      mpNext(nullptr),
      mpSource(nullptr),
      mLoadedSize(0),
      mpName(nullptr),
      mpFolder(nullptr),
      mBlendOverride(0),
      mpSecondMaterials(nullptr),
      mWantSecond(0) {
  EmptyBox(mMin, mMax);
}

// Closes the file in every case; bit 0 of the flag decides whether the object itself is freed as
// well or its storage stays with the owner.
void EngineModel::Destroy(EngineModel* model, u32 deleteFlag) {
  if (!model) return;
  model->mResource.Close();
  if (deleteFlag & 1) delete model;
}

// Starts loading and returns before the model is usable. Name and folder are kept as pointers, and
// the folder is read again when the file arrives, so both strings must outlive the load.
void EngineModel::Load(EngineModel* model, const char* name, const char* folder, s32 layerBase, u32 flags,
                       u32 blendOverride, bool secondMaterials, f32 parameter) {
  if (!model) return;
  MakeSharedMaterials();
  model->mpName = name;
  model->mpFolder = folder;
  // Rebuilding the word clears the valid, loaded and mixed bits. The layer base occupies bits 35
  // to 63, so only values from 0 to below 2^29 come back unchanged from LayerBase.
  model->mFlags = u64(flags) | (u64(static_cast<u32>(layerBase)) << kModelLayerBaseShift);
  model->mParameter = parameter;
  model->mBlendOverride = blendOverride;
  model->mWantSecond = secondMaterials ? -1 : 0;
  model->mpSecondMaterials = nullptr;
  SetLodScale(model, kModelDefaultLodScale);
  model->mpData = nullptr;
  model->mpSource = nullptr;
  char path[256];
  const int n = std::snprintf(path, sizeof path, "%s%s.cpm", folder ? folder : "", name ? name : "");
  // A path that does not fit the buffer is not opened, because its shortened form could name
  // another file.
  if (n > 0 && n < static_cast<int>(sizeof path)) {
    const s32 size = model->mResource.Open(path, "EngineModel", name);
    if (size > 0) gModels.mTotalBytes += static_cast<u32>(size);
  }
  model->mpNext = gModels.mpList;
  gModels.mpList = model;
}

// Clearing both state bits makes the next Update calls wait for the source, even if this model had
// loaded before.
void EngineModel::Share(EngineModel* model, EngineModel* source) {
  if (!model) return;
  model->mpSource = source;
  model->mFlags &= ~(kModelValid | kModelLoaded);
}

void EngineModel::Update(EngineModel* model) {
  if (!model || (model->mFlags & kModelLoaded)) return;
  if (model->mpSource) {
    EngineModel* s = model->mpSource;
    // Not an error: the model simply tries again on its next Update. Updating the source first
    // avoids a frame's delay.
    if (!(s->mFlags & kModelLoaded)) return;
    // The image is borrowed, not copied, so the source must stay loaded for as long as this model
    // is used.
    model->mpData = s->mpData;
    std::memcpy(model->mMin, s->mMin, 16);
    std::memcpy(model->mMax, s->mMax, 16);
    std::memcpy(model->mCentre, s->mCentre, 16);
    model->mRadius = s->mRadius;
    model->mSize = s->mSize;
    // A source whose file failed its checks passes on the loaded state without the valid one, so
    // the sharer stops polling but is not used.
    if (s->mFlags & kModelValid) model->mFlags |= kModelValid;
    model->mFlags |= kModelLoaded;
    return;
  }
  if (!model->mResource.IsLoaded()) return;
  OnLoaded(model);
  // Set whether or not OnLoaded succeeded, so a bad file is reported once instead of on every
  // frame.
  model->mFlags |= kModelLoaded;
}

void EngineModel::Clean(EngineModel* model) {
  if (!model) return;
  // A sharing model leaves the file alone, since the image belongs to its source.
  if (!model->mpSource) model->mResource.Close();
  model->mFlags &= ~(kModelLoaded | kModelValid);
  model->mpData = nullptr;
  model->mpNext = nullptr;
  model->mpSource = nullptr;
  // These two are global: the next Load starts a new list and creates the shared materials again.
  gModels.mpList = nullptr;
  gModels.mSharedMade = false;
}

void EngineModel::GetBounds(const EngineModel* model, f32 min[4], f32 max[4]) {
  if (!IsValid(model)) {
    EmptyBox(min, max);
    return;
  }
  std::memcpy(min, model->mMin, 16);
  std::memcpy(max, model->mMax, 16);
}

void EngineModel::GetPartBounds(const EngineModel* model, u32 part, f32 min[4], f32 max[4]) {
  const CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h || part >= h->mPartCount) {
    EmptyBox(min, max);
    return;
  }
  std::memcpy(min, h->mParts.Get()[part].mMin, 16);
  std::memcpy(max, h->mParts.Get()[part].mMax, 16);
}

// Matches on the texture name in the strip's material entry, not on its current material, so a
// replaced strip can still be found and restored. Strips live in the image, so models sharing it
// see the change too.
s32 EngineModel::ReplaceMaterial(EngineModel* model, const char* textureName, s16 material) {
  CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h || !textureName) return 0;
  s32 changed = 0;
  ForEachStrip(h, [&](CpmStrip& strip, CpmLevel&, u32) {
    if (std::strcmp(strip.mMaterial->mTextureName.Get(), textureName) != 0) return;
    strip.mMaterialIndex = material;
    ++changed;
  });
  return changed;
}

s32 EngineModel::RestoreMaterial(EngineModel* model, const char* textureName) {
  CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h) return 0;
  s32 changed = 0;
  ForEachStrip(h, [&](CpmStrip& strip, CpmLevel&, u32) {
    if (textureName && std::strcmp(strip.mMaterial->mTextureName.Get(), textureName) != 0) return;
    // The entry keeps the index given at load, which ReplaceMaterial does not touch; that is what
    // makes the restore possible.
    strip.mMaterialIndex = static_cast<s16>(strip.mMaterial->mMaterialIndex);
    ++changed;
  });
  return changed;
}

// n counts from 0, and *out is left alone when there are not enough matches. For the names a, b,
// a, searching for a with n = 1 stores the third entry's material and returns 2.
s32 EngineModel::FindMaterial(const EngineModel* model, const char* textureName, s16* out, s32 n) {
  const CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h || !textureName) return 0;
  s32 matches = 0;
  for (u32 i = 0; i < h->mMaterialCount; ++i) {
    const CpmMaterialEntry& e = h->mMaterials.Get()[i];
    if (std::strcmp(e.mTextureName.Get(), textureName) != 0) continue;
    if (matches == n && out) *out = static_cast<s16>(e.mMaterialIndex);
    ++matches;
  }
  return matches;
}

f32 EngineModel::GetRadius(const EngineModel* model) {
  if (!IsValid(model) || BoxEmpty(model->mMin, model->mMax)) return 0.0f;
  return model->mRadius;
}

void EngineModel::GetCentre(const EngineModel* model, f32 out[4]) {
  // Zeroed first so that the output is defined for an invalid model too; the fourth component
  // stays 0.
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  if (!IsValid(model) || BoxEmpty(model->mMin, model->mMax)) return;
  for (int i = 0; i < 3; ++i) out[i] = model->mCentre[i];
}

void EngineModel::SetLodScale(EngineModel* model, f32 scale) {
  if (!model) return;
  model->mLodScale = scale;
  // The square is stored because PartRatio divides by squared distance; setting mLodScale directly
  // would leave the two out of step.
  model->mLodScale2 = scale * scale;
}

s32 EngineModel::SetMipBias(EngineModel* model, f32 bias) {
  const CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h) return 0;
  for (u32 i = 0; i < h->mMaterialCount; ++i)
    EngineMaterialManager::SetMipBias(h->mMaterials.Get()[i].mMaterialIndex, bias);
  // Counts the table's entries, not strips; the second and shared materials are not affected.
  return static_cast<s32>(h->mMaterialCount);
}

s32 EngineModel::SetFilter(EngineModel* model, u32 filter) {
  const CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h) return 0;
  for (u32 i = 0; i < h->mMaterialCount; ++i)
    EngineMaterialManager::SetFilter(h->mMaterials.Get()[i].mMaterialIndex, filter);
  return static_cast<s32>(h->mMaterialCount);
}

namespace {

// Compares the model's size with the squared distance from the view to the part's centre in world
// space, so nearer parts give larger ratios. A part with an empty box is measured from its origin,
// and a zero denominator counts as infinitely near.
f32 PartRatio(const EngineModel* model, const CpmPart& part, const RenderView* view, const f32 w[4][4]) {
  f32 c[3] = {0, 0, 0};
  if (!BoxEmpty(part.mMin, part.mMax))
    for (int i = 0; i < 3; ++i) c[i] = (part.mMin[i] + part.mMax[i]) * 0.5f;
  f32 d2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const f32 p = c[0] * w[0][k] + c[1] * w[1][k] + c[2] * w[2][k] + w[3][k];
    const f32 d = p - view->mPosition[k];
    d2 += d * d;
  }
  const f32 denominator = d2 * model->mLodScale2;
  return denominator > 0.0f ? view->mLodSquare * model->mSize / denominator : FLT_MAX;
}

}  // namespace

u32 EngineModel::ChooseLevel(const EngineModel* model, const CpmPart& part, const RenderView* view,
                             const f32 world[4][4]) {
  const u32 n = part.mLevelCount;
  if (n < 2 || !view) return 0;
  const f32 ratio = PartRatio(model, part, view, world);
  // With 4 levels, a ratio of 0.3 gives 4 * 0.7 = 2.8 and so level 2. A ratio of 1 or more gives
  // level 0, and a ratio of 0 gives 4, clamped to 3.
  const f32 level = static_cast<f32>(n) * (1.0f - ratio);
  // Written as a negated comparison so that a NaN also ends at level 0 instead of reaching the
  // integer cast.
  if (!(level > 0.0f)) return 0;
  const u32 l = static_cast<u32>(level);
  return l > n - 1 ? n - 1 : l;
}

f32 EngineModel::GetDetail(const EngineModel* model, const RenderView* view, const f32 world[4][4]) {
  const CpmModelHeader* h = IsValid(model) ? model->Header() : nullptr;
  if (!h || !view) return 0.0f;
  // Index 0 exists here because kModelValid is only set for a model with at least one part.
  const CpmPart& part = h->mParts.Get()[h->mPartCount == 7 ? 6 : 0];
  if (part.mLevelCount < 2) return 0.0f;
  return PartRatio(model, part, view, world);
}

/*
 * Keeps the table of materials and turns each one's packed state words into GS register values.
 * Create reuses a material with the same generated name or appends a new one, linking it into a
 * hash chain, its layer's list and its texture's list; the links are table indexes, with -1 as the
 * end. The setters then edit the state words, and Pack combines them with the texture registers
 * its caller supplies. Init must come before Create, since records, names and matrices come from
 * the heap it is given.
 */
#include "render/engine/material.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/heap.h"
#include "platform/ee/fatal.h"
#include "platform/gs/gs_registers.h"
#include "render/engine/texture.h"

namespace {

// Entry i belongs to material i, so mNext, the next entry of the same bucket, is also a material
// index.
struct HashEntry {
  char* mpName;
  EngineMaterial* mpRecord;
  s32 mNext;
};

struct ManagerState {
  CHeap* mpHeap = nullptr;
  s32 mCount = 0;
  EngineMaterial* mRecords[kMaterialMax] = {};
  // The UV-scale matrix of each material whose texture is not a power of two in size.
  const f32* mUvMatrices[kMaterialMax] = {};
  HashEntry mEntries[kMaterialMax] = {};
  s32 mBuckets[kMaterialHashBuckets] = {};
  s16 mLayerHeads[kMaterialLayers] = {};
};
ManagerState gMat;
// Outside the state so that a reset cannot bring back a generation seen before.
u32 gListGeneration = 1;

void ListsChanged() {
  if (++gListGeneration == 0) gListGeneration = 1;
}

// GS ALPHA selectors: A, B and D pick Cs (0), Cd (1) or 0 (2); C picks As (0), Ad (1) or FIX (2).
struct BlendRow {
  // The GS computes ((A - B) * C >> 7) + D, so a C of 0x80 counts as one. Bits set in writeMask
  // keep their old value in the frame buffer.
  u8 a, b, c, d, fix;
  u32 writeMask;
};
// Indexed by blend mode. Row 2 is (Cs - Cd) * As + Cd, the usual alpha blend; row 11 uses FIX
// 0x40, an even mix of source and destination; row 1 multiplies zero and leaves plain Cs.
// BlendAlpha doesn't read row 15, but BlendWriteMask does.
constexpr BlendRow kBlendRows[kBlendModeCount] = {
    {0, 0, 0, 0, 0, 0},          {2, 2, 2, 0, 0, 0},          {0, 1, 0, 1, 0, 0},          {0, 1, 0, 1, 0, 0xFF000000},
    {2, 2, 2, 0, 0, 0x00FFFFFF}, {0, 1, 1, 1, 0, 0},          {0, 1, 1, 1, 0, 0xFF000000}, {0, 2, 0, 1, 0, 0},
    {0, 2, 1, 1, 0, 0},          {2, 0, 0, 1, 0, 0xFF000000}, {2, 0, 1, 1, 0, 0xFF000000}, {0, 1, 2, 1, 0x40, 0},
    {0, 2, 0, 1, 0, 0xFF000000}, {0, 2, 1, 1, 0, 0xFF000000}, {0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, 0, 0},
};

void* HeapAlloc(u32 bytes) {
  CHeap* h = gMat.mpHeap;
  if (!h) return nullptr;
  void* p = h->Alloc(bytes);
  if (p) std::memset(p, 0, bytes);
  return p;
}

// Gives null for an index outside the table, so the setters quietly ignore the -1 of a failed
// Create.
EngineMaterial* Rec(s32 index) { return (index >= 0 && index < gMat.mCount) ? gMat.mRecords[index] : nullptr; }

// The value is masked before the shift, so an oversized one cannot spill into the neighbouring
// field. SetAlphaRef with 0x80 clears bits 4 to 11 of mTest and stores 0x800 there.
void SetBits(s32 index, u32 EngineMaterial::*field, u32 mask, u32 shift, u32 value) {
  if (EngineMaterial* m = Rec(index)) m->*field = (m->*field & ~(mask << shift)) | (value & mask) << shift;
}

f32 MipConstant(const EngineTexture* t, f32 bias) {
  if (!t) return 0.0f;
  const u32 l = t->Log2Width() > t->Log2Height() ? t->Log2Width() : t->Log2Height();
  // The larger side decides: 256 x 128 without bias gives 8 * 16 - 144 = -16, and 512 gives 0.
  // Each whole step of bias adds 16, the same as doubling the texture.
  return (static_cast<f32>(l) + bias) * 16.0f - 144.0f;
}

}  // namespace

void EngineMaterialManager::Init(CHeap* heap) {
  gMat.mCount = 0;
  for (auto& r : gMat.mRecords) r = nullptr;
  for (auto& m : gMat.mUvMatrices) m = nullptr;
  // Zero is a valid material index, so empty lists need -1; a lookup in a zeroed bucket would
  // follow entry 0.
  for (auto& b : gMat.mBuckets) b = -1;
  for (auto& h : gMat.mLayerHeads) h = -1;
  gMat.mpHeap = heap;
  ListsChanged();
}

void EngineMaterialManager::Clean() { Init(nullptr); }

s16 EngineMaterialManager::Create(EngineTexture* texture, s32 layer, s32 value) {
  char name[64];
  std::snprintf(name, sizeof name, "l%dt%Xu%d", static_cast<u16>(layer),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(texture)), value);
  // The existing material comes back with whatever states its setters have given it since, not
  // with the defaults. A caller wanting separate states must pass a different value.
  if (EngineMaterial* existing = FindByName(name)) return existing->mIndex;
  if (gMat.mCount >= kMaterialMax) {
    DebugPrintf("****************************************\n");
    DebugPrintf("EngineMaterialManager::Maximum Number of Materials exceeded\n");
    DebugPrintf("****************************************\n");
    ee::FatalStop("EngineMaterialManager::Maximum Number of Materials exceeded");
  }
  auto* m = static_cast<EngineMaterial*>(HeapAlloc(sizeof(EngineMaterial)));
  const size_t nameBytes = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(HeapAlloc(static_cast<u32>(nameBytes)));
  // Nothing is linked or counted yet, so this failure leaves the tables as they were.
  if (!m || !copy) {
    DebugPrintf("EngineMaterialManager::Create - no room in the material heap for %s\n", name);
    return -1;
  }
  *m = EngineMaterial{};
  std::memcpy(copy, name, nameBytes);
  m->mpName = copy;
  m->mLayer = static_cast<u8>(layer);
  m->mpTexture = texture;
  if (texture) {
    m->mLevelCount = static_cast<u8>(texture->LevelCount() ? texture->LevelCount() : 1);
    m->mTextureId = texture->mId;
    m->mMipConstant = MipConstant(texture, 0.0f);
  }
  const s16 index = static_cast<s16>(gMat.mCount);
  m->mIndex = index;
  gMat.mRecords[index] = m;
  // The hash indexes the buckets unchecked, so it must stay below kMaterialHashBuckets.
  const u32 bucket = TextureNameHash(name);
  gMat.mEntries[index] = HashEntry{copy, m, gMat.mBuckets[bucket]};
  gMat.mBuckets[bucket] = index;
  // New materials go to the front, so both lists run from newest to oldest. A layer outside 0 to
  // 63 still yields a material, but one that no layer list reaches.
  if (layer >= 0 && layer < kMaterialLayers) {
    m->mNextOfLayer = gMat.mLayerHeads[layer];
    gMat.mLayerHeads[layer] = index;
    if (texture && texture->mpLayerHeads) {
      m->mNextOfTexture = texture->mpLayerHeads[layer];
      texture->mpLayerHeads[layer] = index;
    }
  }
  if (texture && (texture->mState & tex_state::kNonPowerOfTwo)) {
    auto* matrix = static_cast<f32*>(HeapAlloc(16 * sizeof(f32)));
    if (matrix) {
      // Only the diagonal is written, because HeapAlloc has already zeroed the rest.
      matrix[0] = texture->mUScale;
      matrix[5] = texture->mVScale;
      matrix[10] = 1.0f;
      matrix[15] = 1.0f;
      gMat.mUvMatrices[index] = matrix;
    }
  }
  // Rec accepts only indexes below mCount, so the record becomes reachable once it is complete.
  ++gMat.mCount;
  ListsChanged();
  return index;
}

EngineMaterial* EngineMaterialManager::FindByName(const char* name) {
  if (!name) return nullptr;
  for (s32 e = gMat.mBuckets[TextureNameHash(name)]; e >= 0; e = gMat.mEntries[e].mNext)
    if (strcasecmp(gMat.mEntries[e].mpName, name) == 0) return gMat.mEntries[e].mpRecord;
  return nullptr;
}

EngineMaterial* EngineMaterialManager::GetRecord(s32 index) { return Rec(index); }
s32 EngineMaterialManager::Count() { return gMat.mCount; }
u32 EngineMaterialManager::ListGeneration() { return gListGeneration; }
s16 EngineMaterialManager::LayerHead(s32 layer) {
  return (layer >= 0 && layer < kMaterialLayers) ? gMat.mLayerHeads[layer] : -1;
}

// Replaces the write mask too, so a SetWriteMask meant to last has to come after this call. The
// bits above the mode number, which hold the explicit blend fields, are kept.
void EngineMaterialManager::SetBlendMode(s32 index, u32 mode) {
  if (EngineMaterial* m = Rec(index)) {
    m->mBlend = (m->mBlend & ~0x1Fu) | (mode & 0x1F);
    m->mWriteMask = BlendWriteMask(mode);
  }
}
void EngineMaterialManager::SetWriteMask(s32 index, u32 mask) {
  if (EngineMaterial* m = Rec(index)) m->mWriteMask = mask;
}
void EngineMaterialManager::SetZWrite(s32 index, u32 on) { SetBits(index, &EngineMaterial::mTexture, 1, 2, on); }
void EngineMaterialManager::SetZTest(s32 index, u32 on) { SetBits(index, &EngineMaterial::mTest, 1, 16, on); }
void EngineMaterialManager::SetZTestMethod(s32 index, u32 method) {
  SetBits(index, &EngineMaterial::mTest, 3, mat_test::kZMethodShift, method);
}
void EngineMaterialManager::SetAlphaTest(s32 index, u32 on) { SetBits(index, &EngineMaterial::mTest, 1, 0, on); }
void EngineMaterialManager::SetAlphaTestMethod(s32 index, u32 method) {
  SetBits(index, &EngineMaterial::mTest, 7, mat_test::kAlphaMethodShift, method);
}
void EngineMaterialManager::SetAlphaRef(s32 index, u32 reference) {
  SetBits(index, &EngineMaterial::mTest, 0xFF, mat_test::kAlphaRefShift, reference);
}
void EngineMaterialManager::SetAlphaFail(s32 index, u32 fail) {
  SetBits(index, &EngineMaterial::mTest, 3, mat_test::kAlphaFailShift, fail);
}
void EngineMaterialManager::SetDestAlphaTest(s32 index, u32 on) { SetBits(index, &EngineMaterial::mTest, 1, 14, on); }
void EngineMaterialManager::SetTextureFunction(s32 index, u32 function) {
  SetBits(index, &EngineMaterial::mTexture, 3, mat_tex::kFunctionShift, function);
}
void EngineMaterialManager::SetTextureAlpha(s32 index, u32 on) { SetBits(index, &EngineMaterial::mTexture, 1, 9, on); }
void EngineMaterialManager::SetGouraud(s32 index, u32 on) { SetBits(index, &EngineMaterial::mPrimitive, 1, 3, on); }
void EngineMaterialManager::SetTextured(s32 index, u32 on) { SetBits(index, &EngineMaterial::mPrimitive, 1, 4, on); }
void EngineMaterialManager::SetUVCoords(s32 index, u32 on) { SetBits(index, &EngineMaterial::mPrimitive, 1, 8, on); }
void EngineMaterialManager::SetWrap(s32 index, u32 repeat) {
  // The stored bits mean clamp, hence the inversion: a repeat of 1 stores 2, which repeats in U
  // and clamps in V.
  SetBits(index, &EngineMaterial::mTexture, 3, 0, ~repeat & 3u);
}
void EngineMaterialManager::SetFilter(s32 index, u32 filter) {
  SetBits(index, &EngineMaterial::mTexture, 7, mat_tex::kFilterShift, filter);
}
void EngineMaterialManager::SetDepthBias(s32 index, s32 bias) {
  if (EngineMaterial* m = Rec(index)) m->mDepthBias = bias;
}
void EngineMaterialManager::SetMipBias(s32 index, f32 bias) {
  // Works from the texture size again, so a new bias replaces the last one instead of adding to
  // it.
  if (EngineMaterial* m = Rec(index)) m->mMipConstant = MipConstant(m->mpTexture, bias);
}

// For mode 15 the fields lie above the mode number: A at bit 5, B at 7, C at 9, D at 11 and FIX at
// 13. The word 0x80C8F therefore gives the same blend as row 11. Modes 16 to 31 fall back to the
// default row.
u64 EngineMaterialManager::BlendAlpha(u32 blendWord) {
  const u32 mode = blendWord & 0x1F;
  if (mode == kBlendExplicit)
    return gs::MakeAlpha(static_cast<gs::BlendColour>((blendWord >> 5) & 3),
                         static_cast<gs::BlendColour>((blendWord >> 7) & 3),
                         static_cast<gs::BlendAlpha>((blendWord >> 9) & 3),
                         static_cast<gs::BlendColour>((blendWord >> 11) & 3), (blendWord >> 13) & 0xFF);
  const BlendRow& r = kBlendRows[mode < kBlendModeCount ? mode : kBlendDefault];
  return gs::MakeAlpha(static_cast<gs::BlendColour>(r.a), static_cast<gs::BlendColour>(r.b),
                       static_cast<gs::BlendAlpha>(r.c), static_cast<gs::BlendColour>(r.d), r.fix);
}

u32 EngineMaterialManager::BlendWriteMask(u32 mode) { return mode < kBlendModeCount ? kBlendRows[mode].writeMask : 0; }

MaterialRegisters EngineMaterialManager::Pack(const EngineMaterial& m, u64 tex0, u64 miptbp1, u64 miptbp2,
                                              u32 context) {
  MaterialRegisters r;
  constexpr u64 kTccTfx = u64(7) << 34;
  const u64 tcc = (m.mTexture & mat_tex::kTextureAlpha) ? 1 : 0;
  const u64 tfx = (m.mTexture >> mat_tex::kFunctionShift) & 3;
  // Bits 34 to 36 of TEX0, the alpha flag and texture function, come from the material; the rest
  // stays as supplied. The default word 0x24F gives flag 1 and function 0, modulate.
  r.tex0 = (tex0 & ~kTccTfx) | tcc << 34 | tfx << 35;
  r.miptbp1 = miptbp1;
  r.miptbp2 = miptbp2;
  r.alpha = BlendAlpha(m.mBlend);
  r.clamp = gs::MakeClamp(m.mTexture & mat_tex::kClampU ? gs::Wrap::kClamp : gs::Wrap::kRepeat,
                          m.mTexture & mat_tex::kClampV ? gs::Wrap::kClamp : gs::Wrap::kRepeat);
  u32 test = m.mTest & mat_test::kMask;
  // Such a texture draws only where the top bit of the destination alpha is set, whatever the
  // material's own test says. The change is made on the local copy, so mTest keeps its value.
  if (m.mpTexture && (m.mpTexture->mState & tex_state::kAlphaOnlyPalette))
    test |= mat_test::kDestAlphaTest | mat_test::kDestAlphaMode;
  r.test = test;
  r.prmode = (m.mPrimitive & mat_prim::kMask) | (context == 1 ? mat_prim::kContext : 0);
  return r;
}

s32 EngineMaterialManager::TextureIdOf(s16 material) {
  const EngineMaterial* m = Rec(material);
  return m ? m->mTextureId : -1;
}

u32 EngineMaterialManager::PrimAttributes(s16 material) {
  const EngineMaterial* m = Rec(material);
  // Clearing the low three bits removes the primitive type, so the caller can OR in its own.
  return m ? (m->mPrimitive & mat_prim::kMask & ~7u) : mat_prim::kTextured | mat_prim::kBlended | mat_prim::kUvCoords;
}

const void* EngineMaterialManager::UvScaleMatrix(s16 material) {
  return (material >= 0 && material < gMat.mCount) ? gMat.mUvMatrices[material] : nullptr;
}

void EngineMaterialManager::ResetForTest() {
  gMat = ManagerState{};
  ListsChanged();
}

/*
 * Loads the barrier placement file, turns it into models, materials and cell masks, and draws the
 * barriers a pass can see. Init starts the load; Update, called repeatedly, parses the image once
 * it has arrived, then waits for the models before it sets their sampling, builds the shadow lists
 * and fills the masks. Draw reads what those steps left behind: with no header it does nothing,
 * and a barrier whose mask is still zero is passed over. Records stay in the loaded image, so they
 * are valid only while the resource is open.
 */
#include "render/scene/barrier_render.h"

#include <cstring>

#include "core/debug_output.h"
#include "render/engine/material.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/scene_maths.h"
#include "render/scene/track_index.h"

namespace {

constexpr u32 kMaxNames = 256;
constexpr u32 kSharedTextureFlags = 0x1C0000;
constexpr u32 kAdvertWrap = 1, kAdvertBlend = 1;

BARRIERRENDER gBarrierRender;

// Null for a missing table or an index at or past the count.
const char* Name(const Addr32<Addr32<char>>& table, u32 count, u32 i) {
  return table && i < count ? table.Get()[i].Get() : nullptr;
}

}  // namespace

BARRIERRENDER& TheBarrierRender() { return gBarrierRender; }

void BARRIERRENDER::Init() {
  Clean();
  mOpenResult = mResource.Open(kBarrierFile, "BARRIERRENDER", nullptr, kBarrierOpenFlags);
}

// Init cleans before it opens, when nothing may be open yet.
void BARRIERRENDER::Clean() {
  if (mResource.IsOpen()) mResource.Close();
  mModels.Clean();
  mShadows.Clean();
  SceneGive(mpModelUse);
  SceneGive(mpModelMasked);
  SceneGive(mpMasks);
  SceneGive(mpLod2);
  SceneGive(mpTextureMaterials);
  // Clearing the header and count as well as closing the file makes Record return null, and
  // clearing the flags lets Update go through its steps again after the next Init.
  mOpenResult = 0;
  mpHeader = nullptr;
  mCount = 0;
  mParsed = mMasksBuilt = mModelsSetUp = false;
}

const BarrierRecord* BARRIERRENDER::Record(u32 i) const {
  if (!mpHeader || i >= mCount) return nullptr;
  return reinterpret_cast<const BarrierRecord*>(mpHeader->mBarriers.Get()[i].Get());
}

bool BARRIERRENDER::Parse(void* data, u32 loaded) {
  mpHeader = nullptr;
  if (!BarrierFileRelocate(data, loaded, "BARRIERRENDER")) return false;
  auto* h = static_cast<BarrierFileHeader*>(data);
  const u32 count = h->mBarriers ? h->mBarrierCount : 0;
  if (h->mModelCount > kMaxNames) {
    DebugPrintf("BARRIERRENDER: more than %u models, file not used\n", kMaxNames);
    return false;
  }
  // Every record is checked before anything is stored: once mpHeader is set, the code below and
  // Draw use Record(i) and its mModel as an index without testing them.
  for (u32 i = 0; i < count; ++i) {
    const auto* r = reinterpret_cast<const BarrierRecord*>(h->mBarriers.Get()[i].Get());
    if (!r || !Name(h->mModels, h->mModelCount, r->mModel)) {
      DebugPrintf("BARRIERRENDER: barrier %u names no model, file not used\n", i);
      return false;
    }
  }
  mpHeader = h;
  mCount = count;
  const char* names[kMaxNames] = {};
  for (u32 m = 0; m < h->mModelCount; ++m) names[m] = Name(h->mModels, h->mModelCount, m);
  mModels.Create(h->mModelCount, names);
  mpModelUse = SceneTake<u32>(h->mModelCount);
  mpModelMasked = SceneTake<u8>(h->mModelCount);
  mpMasks = SceneTake<u64>(count);
  mpLod2 = SceneTake<f32>(count);
  for (u32 i = 0; i < count; ++i) {
    if (mpModelUse) ++mpModelUse[Record(i)->mModel];
    // Squared once here for DrawPlacement, so 50 is kept as 2500.
    if (mpLod2) mpLod2[i] = Record(i)->mLodDistance * Record(i)->mLodDistance;
  }
  mpTextureMaterials = SceneTake<s16>(h->mTextureCount);
  EngineTextureManager::SetFolder(kPlacedModelFolder);
  for (u32 t = 0; t < h->mTextureCount && mpTextureMaterials; ++t) {
    const char* name = Name(h->mTextures, h->mTextureCount, t);
    EngineTexture* texture = name ? EngineTextureManager::Load(name, kSharedTextureFlags) : nullptr;
    // A texture with no name still gets a material, so the array index stays the file's texture
    // index.
    const s16 m = EngineMaterialManager::Create(texture, kPlacedObjectLayer, 0);
    EngineMaterialManager::SetWrap(m, kAdvertWrap);
    EngineMaterialManager::SetBlendMode(m, kAdvertBlend);
    EngineMaterialManager::SetDepthBias(m, 0);
    EngineMaterialManager::SetZTestMethod(m, 2);
    mpTextureMaterials[t] = m;
  }
  return true;
}

void BARRIERRENDER::Update() {
  if (!mParsed) {
    if (mOpenResult <= 0 || !mResource.IsLoaded()) return;
    // Set before Parse, so a file that is refused is not parsed again on each update.
    mParsed = true;
    if (mResource.mpData) Parse(mResource.mpData, static_cast<u32>(mResource.GetSize()));
  }
  if (!mpHeader) return;
  if (!mModels.AllReady()) mModels.Update();
  // The shadow lists need part bounds from the models, and the flag keeps this block to one run.
  if (mModels.AllReady() && TheShadowRender().ListsBuilt() && !mModelsSetUp) {
    for (u32 m = 0; m < mModels.Count(); ++m) {
      EngineModel::SetMipBias(mModels.Model(m), kBarrierMipBias);
      EngineModel::SetFilter(mModels.Model(m), kBarrierFilter);
    }
    mModelsSetUp = true;
    mShadows.Build(
        mCount,
        [](const void* owner, u32 i, f32 min[4], f32 max[4], const f32(**matrix)[4]) {
          const auto* self = static_cast<const BARRIERRENDER*>(owner);
          const BarrierRecord* r = self->Record(i);
          EngineModel::GetPartBounds(self->mModels.Model(r->mModel), r->mPart, min, max);
          *matrix = r->mMatrix;
          return true;
        },
        this);
  }
  // A barrier's mask is its model part's bounds under its matrix, so it waits for the model.
  if (mMasksBuilt || !TheTrackIndex().Usable() || !mpMasks || !mpModelMasked) return;
  mMasksBuilt = MaskPlacementsByModel(
      mModels, mCount, [this](u32 i) { return Record(i); }, mpMasks, mpModelMasked);
}

void BARRIERRENDER::TextureTransform(const BarrierRecord& r, f32 out[4][4]) {
  std::memcpy(out, kSceneIdentity, sizeof(kSceneIdentity));
  out[0][0] = r.mTextureB;
  out[1][1] = r.mTextureA;
}

void BARRIERRENDER::Draw(const ScreenPass& pass) {
  mDrawn = mShadowsDrawn = 0;
  if (!mpHeader) return;
  for (u32 i = 0; i < mCount; ++i) {
    if (!(Mask(i) & pass.mVisibleCells)) continue;
    const BarrierRecord* r = Record(i);
    EngineModel* model = mModels.Model(r->mModel);
    // An index past the texture count gives -1 instead of a material.
    const s16 advert =
        (mpTextureMaterials && r->mTexture < mpHeader->mTextureCount) ? mpTextureMaterials[r->mTexture] : -1;
    f32 uv[4][4];
    TextureTransform(*r, uv);
    s32 level = 0;
    // DrawPlacement can change level, which DrawOver then receives, so the shadows follow the
    // level of the barrier just drawn.
    if (!DrawPlacement(model, pass, r->mMatrix, r->mPosition, mpLod2[i], r->mPart, advert, uv, &level)) continue;
    ++mDrawn;
    mShadowsDrawn += mShadows.DrawOver(i, model, pass, r->mMatrix, r->mPart, level);
  }
}

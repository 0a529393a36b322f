/*
 * Loads the tree placements, gives each tree a cell mask and draws those whose cells a pass sees.
 * Init opens the file and Update parses it once it has arrived, then keeps updating the models and
 * retries the masks until every tree has one. Draw works in two steps, first gathering the indices
 * of visible trees and then drawing them from that list. Parse sets the header only for a file
 * that passes its checks, and a null header turns the later steps off.
 */
#include "render/scene/tree_render.h"

#include "core/debug_output.h"
#include "render/engine/screen_render.h"
#include "render/scene/track_index.h"

namespace {

constexpr u32 kMaxModels = 256;
constexpr u32 kMaxTrees = 0x10000;  // the draw list holds 16-bit indices

TREERENDER gTreeRender;

}  // namespace

TREERENDER& TheTreeRender() { return gTreeRender; }

void TREERENDER::Init() {
  Clean();
  mOpenResult = mResource.Open(kTreeFile, "TREERENDER", nullptr, kTreeOpenFlags);
}

// Init cleans before it opens, when nothing may be open yet.
void TREERENDER::Clean() {
  if (mResource.IsOpen()) mResource.Close();
  mModels.Clean();
  SceneGive(mpMasks);
  SceneGive(mpModelMasked);
  SceneGive(mpLod2);
  SceneGive(mpVisible);
  mOpenResult = 0;
  mpHeader = nullptr;
  mpTree = nullptr;
  mTreeCount = mTreeSecondCount = mCount = 0;
  mParsed = mMasksBuilt = false;
}

const PlacementRecord* TREERENDER::Record(u32 i) const {
  if (!mpHeader || i >= mCount) return nullptr;
  return reinterpret_cast<const PlacementRecord*>(mpHeader->mRecords.Get()[i].Get());
}

bool TREERENDER::Parse(void* data, u32 loaded) {
  mpHeader = nullptr;
  if (!PlacementFileRelocate(data, loaded, kPlacementMagic, sizeof(PlacementRecord), "TREERENDER")) return false;
  auto* h = static_cast<PlacementFileHeader*>(data);
  const u32 count = h->mRecords ? h->mRecordCount : 0;
  // The name array below is fixed at 256 entries, and a count of 0x10000 makes 65535 the highest
  // index, which still fits the u16 draw list.
  if (h->mNameCount > kMaxModels || count > kMaxTrees) {
    DebugPrintf("TREERENDER: too many models or trees, file not used\n");
    return false;
  }
  // Checking every record up front lets Draw use a record and its model number without testing
  // them again.
  for (u32 i = 0; i < count; ++i) {
    const auto* r = reinterpret_cast<const PlacementRecord*>(h->mRecords.Get()[i].Get());
    if (!r || r->mModel >= h->mNameCount || !h->mNames || !h->mNames.Get()[r->mModel]) {
      DebugPrintf("TREERENDER: tree %u names no model, file not used\n", i);
      return false;
    }
  }
  // Record reads both mpHeader and mCount, so they must be set before the distance loop below
  // calls it.
  mpHeader = h;
  mCount = count;
  mpTree = h->mTree.Get();
  mTreeCount = h->mTreeCount;
  mTreeSecondCount = h->mTreeSecondCount;
  const char* names[kMaxModels] = {};
  for (u32 m = 0; m < h->mNameCount; ++m) names[m] = h->mNames.Get()[m].Get();
  mModels.Create(h->mNameCount, names);
  mpMasks = SceneTake<u64>(count);
  mpModelMasked = SceneTake<u8>(h->mNameCount);
  mpLod2 = SceneTake<f32>(count);
  mpVisible = SceneTake<u16>(count);
  for (u32 i = 0; i < count && mpLod2; ++i) mpLod2[i] = Record(i)->mLodDistance * Record(i)->mLodDistance;
  return true;
}

void TREERENDER::Update() {
  if (!mParsed) {
    if (mOpenResult <= 0 || !mResource.IsLoaded()) return;
    // Set before parsing, so a refused file is not parsed again on each Update.
    mParsed = true;
    if (mResource.mpData) Parse(mResource.mpData, static_cast<u32>(mResource.GetSize()));
  }
  if (!mpHeader) return;
  mModels.Update();
  if (mMasksBuilt || !TheTrackIndex().Usable() || !mpMasks || !mpModelMasked) return;
  // A tree's mask is its model part's bounds under its matrix, so it waits for the model.
  mMasksBuilt = MaskPlacementsByModel(
      mModels, mCount, [this](u32 i) { return Record(i); }, mpMasks, mpModelMasked);
}

void TREERENDER::Draw(const ScreenPass& pass) {
  mGathered = mDrawn = 0;
  if (!mpHeader || !mpVisible) return;
  // Mask gives 0 when there is no mask array, so no tree is gathered then.
  for (u32 i = 0; i < mCount; ++i)
    if (Mask(i) & pass.mVisibleCells) mpVisible[mGathered++] = static_cast<u16>(i);
  for (s32 n = 0; n < mGathered; ++n) {
    const PlacementRecord* r = Record(mpVisible[n]);
    if (DrawPlacement(mModels.Model(r->mModel), pass, r->mMatrix, r->mPosition, mpLod2[mpVisible[n]], r->mPart))
      ++mDrawn;
  }
}

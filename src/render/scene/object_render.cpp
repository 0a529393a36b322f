/*
 * Loads the track's placement file and draws its three classes, plain objects, barriers and
 * markers, with shadows for the last two. Init opens the file and creates the shared materials;
 * Update then parses it and builds the derived tables in stages, each as soon as what it depends
 * on is ready. Draw works from those tables and passes over placements whose track cells the pass
 * does not see. Markers have a second, changeable pose in the marker table, and once moving they
 * take their position from the bridge. The placement records are read in place, so the resource
 * must stay open as long as they are used.
 */
#include "render/scene/object_render.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "render/engine/debug_text.h"
#include "render/engine/material.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/car_render.h"
#include "render/scene/lights.h"
#include "render/scene/scene_maths.h"
#include "render/scene/shadow_render.h"
#include "render/scene/track_index.h"
#include "render/scene/track_render.h"

namespace {

constexpr u32 kSharedTextureFlags = 0x1C0000;
constexpr s32 kBlobDepthBias = 128;
constexpr u32 kVideoWallBlend = 1, kBlobBlend = 2;
constexpr u32 kMaxModels = 256;
constexpr s32 kDebugRow = 2;

OBJECTRENDER gObjectRender;

// The barrier bit is tested first and wins if both bits are set.
ObjectClass ClassOf(u32 word) {
  if (word & kPlacementBarrier) return ObjectClass::kBarrier;
  if (word & kPlacementMarker) return ObjectClass::kMarker;
  return ObjectClass::kObject;
}

// The recipe shared by the blob and axis shadow materials. It leaves the texture manager's folder
// set to the one passed in, so later loads must choose their own.
s16 ShadowMaterial(const char* folder, const char* name, s32 layer, bool depthBias) {
  EngineTextureManager::SetFolder(folder);
  const s16 m = EngineMaterialManager::Create(EngineTextureManager::Load(name, kSharedTextureFlags), layer, 0);
  EngineMaterialManager::SetBlendMode(m, kBlobBlend);
  EngineMaterialManager::SetWrap(m, 0);
  // A shadow lies over surfaces drawn by others, so it leaves the depth buffer as it is.
  EngineMaterialManager::SetZWrite(m, 0);
  if (depthBias) EngineMaterialManager::SetDepthBias(m, kBlobDepthBias);
  EngineMaterialManager::SetZTestMethod(m, 2);
  return m;
}

// A box that is flat on an axis passes; one that is inverted on any axis fails.
bool ValidBounds(const f32 min[4], const f32 max[4]) {
  return min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2];
}

}  // namespace

OBJECTRENDER& TheObjectRender() { return gObjectRender; }

void OBJECTRENDER::Init() {
  // Lets Init run again for another track without keeping the old tables.
  Clean();
  mOpenResult = mResource.Open(kObjectFile, "OBJECTRENDER", nullptr, kObjectOpenFlags);
  mpVideoWall = EngineTextureManager::CreateRenderTexture("vwall", 1);
  mVideoWallMaterial = EngineMaterialManager::Create(mpVideoWall, kPlacedObjectLayer, 0);
  EngineMaterialManager::SetBlendMode(mVideoWallMaterial, kVideoWallBlend);
  mCarBlobMaterial = ShadowMaterial("gfx/cars/", "SquareBlobShadow", kCarShadowLayer, true);
  mObjectBlobMaterial = ShadowMaterial(kPlacedModelFolder, "SquareBlobShadow", kObjectShadowLayer + 1, false);
  const char axes[3] = {'x', 'y', 'z'};
  for (int k = 0; k < 3; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "shadow_axis_%c", axes[k]);
    mAxisMaterials[k] = ShadowMaterial(kPlacedModelFolder, name, kObjectShadowLayer + 1, false);
  }
}

// Init cleans before it opens, when nothing may be open yet.
void OBJECTRENDER::Clean() {
  if (mResource.IsOpen()) mResource.Close();
  mModels.Clean();
  SceneGive(mpMasks);
  SceneGive(mpLod2);
  SceneGive(mpLabel2);
  SceneGive(mpFlags);
  mBarrierShadows.Clean();
  SceneGive(mpBlobs);
  SceneGive(mpBlobValid);
  SceneGive(mTable.mpObjects);
  mTable = PlacedObjectTable{};
  mPublished = false;
  mOpenResult = 0;
  mpHeader = nullptr;
  mPlacements = 0;
  for (u32 c = 0; c < kObjectClassCount; ++c) mClassCount[c] = mClassFirst[c] = 0;
  mParsed = mMasksBuilt = mBlobsBuilt = false;
  mVideoWallState = kVideoWallNotSearched;
}

// Null before a file has been accepted or when the index is past the end. The result points into
// the loaded file.
const PlacementRecord* OBJECTRENDER::Record(u32 i) const {
  if (!mpHeader || i >= mPlacements) return nullptr;
  return reinterpret_cast<const PlacementRecord*>(mpHeader->mRecords.Get()[i].Get());
}

// A missing record gives 0, which is also a valid model number, so the index must be checked by
// the caller.
u32 OBJECTRENDER::Model(u32 i) const {
  const PlacementRecord* r = Record(i);
  return r ? (r->mModel & kPlacementModelMask) : 0;
}

// The checks come before mpHeader is set, so a refused file leaves it null, and Update and Draw
// then do nothing more with the placements.
bool OBJECTRENDER::Parse(void* data, u32 loaded) {
  mpHeader = nullptr;
  // Must come before any record or name is reached through the header's pointers.
  if (!PlacementFileRelocate(data, loaded, kPlacementMagic, sizeof(PlacementRecord), "OBJECTRENDER")) return false;
  auto* h = static_cast<PlacementFileHeader*>(data);
  const u32 count = h->mRecords ? h->mRecordCount : 0;
  // The name array further down has room for this many.
  if (h->mNameCount > kMaxModels) {
    DebugPrintf("OBJECTRENDER: more than %u models, file not used\n", kMaxModels);
    return false;
  }
  // Classify: each class must be one run of the table, since its members are addressed from its
  // first placement on.
  bool seen[kObjectClassCount] = {};
  // No class is -1, so the first placement always opens a run.
  s32 previous = -1;
  u32 counts[kObjectClassCount] = {}, first[kObjectClassCount] = {};
  for (u32 i = 0; i < count; ++i) {
    const auto* r = reinterpret_cast<const PlacementRecord*>(h->mRecords.Get()[i].Get());
    if (!r) {
      DebugPrintf("OBJECTRENDER: placement %u missing, file not used\n", i);
      return false;
    }
    // Checked once here, so that Model gives a number inside the model set for each accepted
    // placement.
    if ((r->mModel & kPlacementModelMask) >= h->mNameCount || !h->mNames ||
        !h->mNames.Get()[r->mModel & kPlacementModelMask]) {
      DebugPrintf("OBJECTRENDER: placement %u names no model, file not used\n", i);
      return false;
    }
    const s32 c = static_cast<s32>(ClassOf(r->mModel));
    // Classes object, object, barrier give counts 2 and 1 and first indices 0 and 2; another
    // object after them would reopen a closed run, and the file is refused.
    if (c != previous) {
      if (seen[c]) {
        DebugPrintf("OBJECTRENDER: the placements of one class are split, file not used\n");
        return false;
      }
      seen[c] = true;
      first[c] = i;
      previous = c;
    }
    ++counts[c];
  }
  // Record, used by the loops below, answers null until the header and the placement count are
  // set.
  mpHeader = h;
  mPlacements = count;
  for (u32 c = 0; c < kObjectClassCount; ++c) {
    mClassCount[c] = counts[c];
    mClassFirst[c] = first[c];
  }
  const char* names[kMaxModels] = {};
  for (u32 m = 0; m < h->mNameCount; ++m) names[m] = h->mNames.Get()[m].Get();
  mModels.Create(h->mNameCount, names);
  mpLod2 = SceneTake<f32>(count);
  mpLabel2 = SceneTake<f32>(count);
  mpFlags = SceneTake<u32>(count);
  // Squared once here, so 50 is kept as 2500. If either array could not be had, the loop does not
  // run.
  for (u32 i = 0; i < count && mpLod2 && mpLabel2; ++i) {
    const PlacementRecord* r = Record(i);
    mpLod2[i] = r->mLodDistance * r->mLodDistance;
    mpLabel2[i] = r->mLabelDistance * r->mLabelDistance;
  }
  const u32 markers = Count(ObjectClass::kMarker);
  mTable.mCount = markers;
  mTable.mpObjects = SceneTake<PLACEDOBJECT>(markers);
  // Needs the records, the class ranges and the table set up above.
  BuildMarkers();
  mPublished = true;
  mpBlobs = SceneTake<f32[4][4]>(markers);
  mpBlobValid = SceneTake<u8>(markers);
  return true;
}

// Puts each marker back to its pose in the file, standing still. Parse uses it for the first fill
// and Reinit to undo what happened to the markers since.
void OBJECTRENDER::BuildMarkers() {
  for (u32 k = 0; k < mTable.mCount && mTable.mpObjects; ++k) {
    const PlacementRecord* r = Record(First(ObjectClass::kMarker) + k);
    PLACEDOBJECT& o = mTable.mpObjects[k];
    o = PLACEDOBJECT{};
    std::memcpy(o.mMatrix, r->mMatrix, sizeof o.mMatrix);
    for (int a = 0; a < 3; ++a) {
      // Bounds from -1 to 3 give a half extent of 2 and a centre of 1.
      o.mHalfExtent[a] = (r->mMax[a] - r->mMin[a]) / 2;
      o.mCentre[a] = (r->mMin[a] + r->mMax[a]) / 2;
    }
    o.mMoving = 0;
    // A marker with inverted bounds counts as absent, and DrawMarker skips it.
    o.mPresent = ValidBounds(r->mMin, r->mMax) ? 1 : 0;
  }
}

// The masks and blob projections are kept, because they come from the file's poses, to which the
// markers return.
void OBJECTRENDER::Reinit() {
  if (!mParsed || !mpHeader) return;
  mModels.Reinit();
  BuildMarkers();
}

// Swaps the video wall material into each model that has one by that name and flags the placements
// of those models. It needs loaded models, so Update calls it only once they are ready.
void OBJECTRENDER::SearchVideoWalls() {
  s32 found = 0;
  for (u32 m = 0; m < mModels.Count(); ++m) {
    if (EngineModel::ReplaceMaterial(mModels.Model(m), kVideoWallMaterialName, mVideoWallMaterial) <= 0) continue;
    ++found;
    for (u32 i = 0; i < mPlacements && mpFlags; ++i)
      if (Model(i) == m) mpFlags[i] |= kPlacementVideoWall;
  }
  // Holds the number of models changed, not of placements; either value records that the search
  // has been done.
  mVideoWallState = found ? found : kVideoWallNone;
}

// Projections for markers at their file pose, made once with the sun direction of that moment.
// DrawMarker makes its own for a moving marker.
void OBJECTRENDER::BuildBlobs() {
  f32 sun[4] = {0, 1, 0, 0};
  // Copies three components, leaving the fourth 0 as for a direction.
  std::memcpy(sun, TheLights().GetSunDirection(), 12);
  for (u32 k = 0; k < mTable.mCount && mpBlobs && mpBlobValid; ++k) {
    const u32 i = First(ObjectClass::kMarker) + k;
    f32 min[4], max[4];
    EngineModel::GetBounds(mModels.Model(Model(i)), min, max);
    mpBlobValid[k] =
        SHADOWRENDER::MakeBlobProjection(sun, min, max, Record(i)->mMatrix, kBlobAllAxes, mpBlobs[k]) ? 1 : 0;
  }
  mBlobsBuilt = true;
}

// Safe to call each frame: each stage has a flag or state that stops it from repeating, and a
// stage whose needs are not met yet is tried again at the next call.
void OBJECTRENDER::Update() {
  if (!mParsed) {
    if (mOpenResult <= 0 || !mResource.IsLoaded()) return;
    // Set before parsing, so a refused file is not parsed again.
    mParsed = true;
    if (mResource.mpData) Parse(mResource.mpData, static_cast<u32>(mResource.GetSize()));
  }
  if (!mpHeader) return;
  if (!mModels.AllReady()) mModels.Update();
  const bool ready = mModels.AllReady();
  if (ready && mVideoWallState == kVideoWallNotSearched) SearchVideoWalls();
  // Waits for the models, whose bounds it reads, and for the shadow module's lists. The callback
  // is given a barrier's number within its class and adds the class's first index to find the
  // placement.
  if (ready && !mBarrierShadows.Built() && TheShadowRender().ListsBuilt())
    mBarrierShadows.Build(
        Count(ObjectClass::kBarrier),
        [](const void* owner, u32 b, f32 min[4], f32 max[4], const f32(**matrix)[4]) {
          const auto* self = static_cast<const OBJECTRENDER*>(owner);
          const u32 i = self->First(ObjectClass::kBarrier) + b;
          EngineModel::GetBounds(self->mModels.Model(self->Model(i)), min, max);
          *matrix = self->Record(i)->mMatrix;
          return true;
        },
        this);
  if (ready && !mBlobsBuilt) BuildBlobs();
  // The placements' own bounds give the masks: they wait for the index only.
  if (!mMasksBuilt && TheTrackIndex().Usable()) {
    mpMasks = SceneTake<u64>(mPlacements);
    for (u32 i = 0; i < mPlacements && mpMasks; ++i) {
      const PlacementRecord* r = Record(i);
      mpMasks[i] = TheTrackIndex().GetTransformedBoxMask(r->mMin, r->mMax, r->mMatrix);
    }
    // If the array could not be had, the flag stays false and the next update tries again; with no
    // placements there is nothing to build.
    mMasksBuilt = mpMasks || !mPlacements;
  }
}

// Draws an object or a barrier; `shadows` may be true only for barriers, whose numbering the
// shadow call uses.
void OBJECTRENDER::DrawPlaced(const ScreenPass& pass, u32 i, bool shadows) {
  const PlacementRecord* r = Record(i);
  // One shared cell is enough: mask 0110 against visible cells 0100 leaves 0100, and the placement
  // goes on.
  if (!(Mask(i) & pass.mVisibleCells)) return;
  EngineModel* model = mModels.Model(Model(i));
  s32 level = 0;
  if (!DrawPlacement(model, pass, r->mMatrix, r->mPosition, mpLod2 ? mpLod2[i] : 0.0f, r->mPart, -1, nullptr, &level))
    return;
  ++mDrawn[static_cast<u32>(ClassOf(r->mModel))];
  // Barrier shadows are numbered from the class's first placement: with the first at 40, placement
  // 42 is number 2. The level just drawn is handed on so that the shadow matches the model's
  // detail.
  if (shadows) mBarrierShadows.DrawOver(i - First(ObjectClass::kBarrier), model, pass, r->mMatrix, r->mPart, level);
}

// A standing marker uses its stored matrix and prepared mask and projection; a moving one has all
// three worked out anew from its bridge sample.
void OBJECTRENDER::DrawMarker(const ScreenPass& pass, u32 k) {
  if (!mTable.mpObjects) return;
  const PLACEDOBJECT& o = mTable.mpObjects[k];
  if (!o.mPresent) return;
  const u32 i = First(ObjectClass::kMarker) + k;
  const PlacementRecord* r = Record(i);
  f32 matrix[4][4];
  u64 cells = Mask(i);
  const bool moving = o.mMoving != 0;
  if (moving) {
    BRIDGE_Marker* markers = gpBridgeMain ? gpBridgeMain->mpMarker : nullptr;
    BridgeMarkerRecord* sample = nullptr;
    // A moving marker without a sample is not drawn at all, rather than at its old place.
    if (!markers || !markers->GetMarker(static_cast<s32>(k), &sample) || !sample) return;
    // The negated box centre: a centre at height 0.5 gives an offset of -0.5, since the model's
    // origin need not be the middle of its box.
    const f32 offset[4] = {-o.mCentre[0], -o.mCentre[1], -o.mCentre[2], 0.0f};
    CARRENDER::WorldMatrix(sample->mPosition, sample->mOrientation, offset, matrix);
    // The prepared mask belongs to the pose in the file. The new one is not tested against the
    // visible cells here; it serves the shadow below.
    cells = TheTrackIndex().GetTransformedBoxMask(r->mMin, r->mMax, matrix);
  } else {
    std::memcpy(matrix, o.mMatrix, sizeof matrix);
    if (!(cells & pass.mVisibleCells)) return;
  }
  const f32 position[4] = {matrix[3][0], matrix[3][1], matrix[3][2], 1.0f};
  // The record's position holds only for the standing pose, so a moving marker passes its matrix's
  // translation.
  if (!DrawPlacement(mModels.Model(Model(i)), pass, matrix, moving ? position : r->mPosition, mpLod2 ? mpLod2[i] : 0.0f,
                     r->mPart))
    return;
  ++mDrawn[static_cast<u32>(ObjectClass::kMarker)];
  // The blob shadow on the track under it.
  f32 fresh[4][4];
  // Stays null if no projection can be made, and the marker then has no shadow.
  const f32(*projection)[4] = nullptr;
  if (moving) {
    f32 sun[4] = {0, 1, 0, 0}, min[4], max[4];
    std::memcpy(sun, TheLights().GetSunDirection(), 12);
    EngineModel::GetBounds(mModels.Model(Model(i)), min, max);
    if (SHADOWRENDER::MakeBlobProjection(sun, min, max, matrix, kBlobAllAxes, fresh)) projection = fresh;
  } else if (mBlobsBuilt && mpBlobValid && mpBlobValid[k]) {
    projection = mpBlobs[k];
  }
  // The shadow is the track itself, drawn again in the blob material for the marker's cells, so a
  // stale mask would put it on the wrong pieces.
  if (projection) TheTrackRender().DrawInMaterial(&pass, cells, mCarBlobMaterial, projection);
}

void OBJECTRENDER::Draw(const ScreenPass& pass) {
  // Cleared before the header test, so the counts read 0 when there is no file.
  for (s32& d : mDrawn) d = 0;
  if (!mpHeader) return;
  for (u32 n = 0; n < Count(ObjectClass::kObject); ++n) DrawPlaced(pass, First(ObjectClass::kObject) + n, false);
  for (u32 n = 0; n < Count(ObjectClass::kBarrier); ++n) DrawPlaced(pass, First(ObjectClass::kBarrier) + n, true);
  for (u32 k = 0; k < Count(ObjectClass::kMarker); ++k) DrawMarker(pass, k);
  if (mDebugOverlay) {
    char line[96];
    DebugLine(line, sizeof line);
    TheDebugText().Print(0, kDebugRow, "%s\n", line);
  }
}

// Drawn against total for each class; the labels rely on the class order object, barrier, marker.
// Text beyond `size` is cut off.
void OBJECTRENDER::DebugLine(char* out, u32 size) const {
  std::snprintf(out, size, "%d/%d objects  %d/%d barriers  %d/%d markers", mDrawn[0], static_cast<s32>(mClassCount[0]),
                mDrawn[1], static_cast<s32>(mClassCount[1]), mDrawn[2], static_cast<s32>(mClassCount[2]));
}

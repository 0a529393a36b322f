// OBJECTRENDER: the circuit's placed objects of "gfx/objects/objects.loc" (ROO3): buildings,
// grandstands, hoardings and gantries (objects), tyre walls and the like (barrier class, which
// receive the static track shadows) and the marker boards that cars can knock over (markers).
//
// The markers are published as a table of PLACEDOBJECT records that the car physics reads and
// updates: a marker that has been hit is drawn where the bridge's marker component puts it, with
// a blob shadow on the track under it. A file whose classes are not each one run of the
// placement table is refused. One static object; main thread only.
#pragma once

#include <cstddef>

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/scene/placed_models.h"
#include "render/scene/placement_file.h"
#include "render/scene/shadow_render.h"

struct ScreenPass;
struct EngineTexture;

constexpr u32 kObjectOpenFlags = 5 | 28;
constexpr const char* kObjectFile = "gfx/objects/objects.loc";
constexpr const char* kVideoWallMaterialName = "video_wall_x";
constexpr s32 kObjectShadowLayer = 27;

struct PLACEDOBJECT {
  f32 mMatrix[4][4];
  f32 mHalfExtent[4];  // (max - min) / 2 of the local bounds
  f32 mCentre[4];      // (min + max) / 2
  f32 mUnset;
  u32 mMoving;   // the physics sets 1 when the marker has been hit and is simulated
  u32 mPresent;  // 1 for valid bounds; the physics clears it when it withdraws the marker
  u32 mPad;
};
static_assert(sizeof(PLACEDOBJECT) == 112);
static_assert(offsetof(PLACEDOBJECT, mMoving) == 100);

struct PlacedObjectTable {
  u32 mCount = 0;
  PLACEDOBJECT* mpObjects = nullptr;
};

enum class ObjectClass : u32 { kObject, kBarrier, kMarker };
constexpr u32 kObjectClassCount = 3;

// The video-wall search: not yet made, none found, else the number of models with walls.
constexpr s32 kVideoWallNotSearched = 0, kVideoWallNone = -1;

class OBJECTRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "OBJECTRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kScenery && pass) Draw(*pass);
  }
  void Init();
  void Update() override;
  void Reinit() override;
  void Clean() override;
  void Draw(const ScreenPass& pass);
  // The published marker table, or null before objects.loc is parsed.
  const PlacedObjectTable* GetObjectList() const { return mPublished ? &mTable : nullptr; }
  PlacedObjectTable* ObjectList() { return mPublished ? &mTable : nullptr; }

  // Checks, relocates and classifies the image (exposed for tests); on success the models are
  // created and the marker table published.
  bool Parse(void* data, u32 loaded);
  // "%d/%d objects  %d/%d barriers  %d/%d markers" of the last Draw.
  void DebugLine(char* out, u32 size) const;

  u32 Count(ObjectClass c) const { return mClassCount[static_cast<u32>(c)]; }
  u32 First(ObjectClass c) const { return mClassFirst[static_cast<u32>(c)]; }
  s32 Drawn(ObjectClass c) const { return mDrawn[static_cast<u32>(c)]; }
  const PlacementRecord* Record(u32 i) const;
  u64 Mask(u32 i) const { return mpMasks && i < mPlacements ? mpMasks[i] : 0; }
  u32 Model(u32 i) const;

  s32 mOpenResult = 0;
  bool mParsed = false;
  bool mMasksBuilt = false;
  cRESOURCE mResource;
  PlacementFileHeader* mpHeader = nullptr;
  PlacedModelSet mModels;
  u32 mPlacements = 0;
  u32 mClassCount[kObjectClassCount] = {};
  u32 mClassFirst[kObjectClassCount] = {};
  u64* mpMasks = nullptr;
  f32* mpLod2 = nullptr;    // per placement, the squared level-of-detail distance
  f32* mpLabel2 = nullptr;  // and label distance
  u32* mpFlags = nullptr;   // run-time bits (kPlacementVideoWall)
  EngineTexture* mpVideoWall = nullptr;
  s16 mVideoWallMaterial = -1;
  s32 mVideoWallState = kVideoWallNotSearched;
  // Per barrier-class object: the track shadows on it.
  ObjectShadowLists mBarrierShadows;
  // Per marker: the blob shadow's projection and whether it has one.
  f32 (*mpBlobs)[4][4] = nullptr;
  u8* mpBlobValid = nullptr;
  bool mBlobsBuilt = false;
  PlacedObjectTable mTable;
  bool mPublished = false;
  s16 mCarBlobMaterial = -1, mObjectBlobMaterial = -1;
  s16 mAxisMaterials[3] = {-1, -1, -1};
  s32 mDrawn[kObjectClassCount] = {};
  bool mDebugOverlay = false;  // the drawn counts in the debug text (off in this build)

 private:
  void BuildMarkers();
  void SearchVideoWalls();
  void BuildBlobs();
  void DrawPlaced(const ScreenPass& pass, u32 i, bool shadows);
  void DrawMarker(const ScreenPass& pass, u32 marker);
};

OBJECTRENDER& TheObjectRender();

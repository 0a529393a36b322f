// SHADOWRENDER: the static track shadows of "gfx/objects/shadow.slc" (magic "SHD1"): shadow
// textures projected from world space, which other modules lay over their own geometry
// (barriers, barrier-class objects). Also the blob-shadow projection and the projector builder
// the markers and the cars use, and the render system's perspective matrix.
//
// Once parsed, and once the track index is usable, every shadow gets the cell mask of its bounds
// and each cell a list of the shadows in it; a query then walks only the cells of the object it
// asks for. One static object; main thread only.
#pragma once

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/scene/placement_file.h"

constexpr u32 kShadowOpenFlags = 5 | 28;
constexpr const char* kShadowFile = "gfx/objects/shadow.slc";
constexpr const char* kShadowTextureFolder = "gfx/track/";
constexpr u32 kShadowMaterialVariants = 3;
constexpr u32 kShadowQueryRemembered = 16;
constexpr s32 kShadowLayers[kShadowMaterialVariants] = {32, 33, 35};
constexpr u32 kShadowListEnd = 0xFFFFFFFFu;
constexpr u32 kBlobAllAxes = 7;

class SHADOWRENDER;
struct ScreenPass;

// A query's state, kept by the caller between BeginQuery and NextQuery.
struct ShadowQuery {
  u32 mCell = 0;  // the cell being walked
  const u32* mpList = nullptr;
  u32 mFound = 0;
  f32 mMin[4], mMax[4];            // the object's local bounds
  f32 mWorldMin[4], mWorldMax[4];  // its world box
  u64 mCells = 0;
  u64 mVisited = 0;
  u32 mFirst[kShadowQueryRemembered] = {};
  f32 mMatrix[4][4];
  f32 mCombined[4][4];  // the object's local space into the current shadow's texture
  const SHADOWRENDER* mpModule = nullptr;
  u32 mShadow = 0;  // the current shadow's index
  s16 mMaterial = -1;
};

class SHADOWRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "SHADOWRENDER"; }
  void Init(const char*) override { Init(); }
  void Init();
  void Update() override;
  void Reinit() override {}
  void Clean() override;

  // Checks and relocates the image in place (exposed for tests).
  bool Parse(void* data, u32 loaded);
  bool Usable() const { return mUsable; }
  bool ListsBuilt() const { return mListsBuilt; }
  u32 ShadowCount() const { return mpHeader ? mpHeader->mRecordCount : 0; }
  const ShadowRecord* Shadow(u32 i) const;

  // The track shadows that fall on a box (local bounds) placed by a matrix. Each call that
  // returns true leaves the shadow, its combined matrix and its material (one of the texture's
  // three) in the state. Nothing is found before the cell lists exist.
  bool BeginQuery(ShadowQuery* q, const f32 min[4], const f32 max[4], const f32 matrix[4][4], u32 variant) const;
  bool NextQuery(ShadowQuery* q, u32 variant) const;
  void SetMipBias(f32 bias);

  // The texture projection of a blob shadow of a box under a matrix along the sun (towards the
  // light); the faces turned to the light among the axes in axisMask (bit k: local axis k) make
  // the silhouette. False, with the identity, when no such face is turned to the light.
  static bool MakeBlobProjection(const f32 sun[4], const f32 min[4], const f32 max[4], const f32 matrix[4][4],
                                 u32 axisMask, f32 out[4][4]);
  // The world-to-texture projection of a projector: its frame's rows are the texture's u and v
  // axes (their lengths the texture's size in the world), its depth axis and its origin; points
  // are moved along `direction` onto the frame's plane, then `offset` is added.
  static void MakeProjector(const f32 frame[4][4], const f32 offset[4], const f32 direction[4], f32 out[4][4]);

  s32 mOpenResult = 0;
  bool mParsed = false;
  bool mUsable = false;
  bool mListsBuilt = false;
  cRESOURCE mResource;
  PlacementFileHeader* mpHeader = nullptr;
  s16 (*mpMaterials)[kShadowMaterialVariants] = nullptr;  // per texture
  u64* mpMasks = nullptr;                                 // per shadow
  u32 mSetBits = 0;
  u32* mpListStorage = nullptr;
  const u32* mLists[64] = {};

 private:
  void BuildLists();
};

SHADOWRENDER& TheShadowRender();

// Per object of a module: the track shadows that fall on it (query variant 0), slices of one flat
// list in RenderHeap, built once the shadow module has its cell lists.
class ObjectShadowLists {
 public:
  // The box (local bounds) and matrix of object i; false leaves it without shadows.
  using BoxOf = bool (*)(const void* owner, u32 i, f32 min[4], f32 max[4], const f32 (**matrix)[4]);
  void Build(u32 count, BoxOf boxOf, const void* owner);
  void Clean();
  bool Built() const { return mBuilt; }
  u32 Count(u32 i) const { return mpSlices && i < mObjects ? mpSlices[i].mCount : 0; }
  const u32* Shadows(u32 i) const { return mpSlices && i < mObjects ? mpSlices[i].mpShadows : nullptr; }
  // Draws object i's shadows over its model part (drawn at `level` under `matrix`) in the pass.
  s32 DrawOver(u32 i, class EngineModel* model, const ScreenPass& pass, const f32 matrix[4][4], u32 part,
               s32 level) const;

 private:
  struct Slice {
    u32 mCount;
    u32* mpShadows;
  };
  Slice* mpSlices = nullptr;
  u32* mpStorage = nullptr;
  u32 mObjects = 0;
  bool mBuilt = false;
};

// The render system's perspective matrix: rows (sx, 0, 0, 0), (0, sy, 0, 0),
// (0, 0, (f + n) / (f - n), 1), (0, 0, -2 f n / (f - n), 0), k = 1 / tan(fov pi / 360),
// sx = scaleX / (1024 aspect) k, sy = scaleY / 1024 k.
void PerspectiveMatrix(f32 out[4][4], f32 fovDegrees, f32 aspect, f32 scaleX, f32 scaleY, f32 nearClip, f32 farClip);

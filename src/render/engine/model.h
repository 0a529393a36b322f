// Model objects (".cpm"): drawable models whose geometry is already packed as VU1 DMA packets.
//
// A ".cpm" file is a relocatable image: a header, parts, each part with levels of detail, each
// level made of strips, each strip a pre-built VU1 packet (docs/formats/cpm.md), and a table of
// materials by texture name. An EngineModel opens its file at Load, relocates it in place when it
// has arrived (Update), creates its textures and materials, and then draws: a draw culls parts and
// strips on VU0, picks a level of detail per part by distance, works out which mip levels each
// strip samples, and links each visible strip's packet into its material's bucket of the current
// render pass. VU1 transforms, lights and clips the vertices (the model strip program).
//
// The record structs below are the file's layout; the sample-disc writer uses the same ones.
// Lifetime: Load to Clean; models take nothing from the heaps but their file and an optional
// second-material table. Main thread only.
#pragma once

#include <cstddef>

#include "core/link_table.h"
#include "core/resource.h"
#include "platform/ee/addr32.h"
#include "platform/ee/types.h"
#include "render/engine/light_set.h"

struct RenderView;

constexpr char kCpmMagic[4] = {'C', 'P', 'M', '5'};

struct CpmPart;
struct CpmLevel;
struct CpmStrip;
struct CpmMaterialEntry;

// In the file every address field holds an offset from the start of the file; the load turns each
// into the address it names.
struct CpmFileHeader {
  char mMagic[4];
  u32 mFileSize;  // must equal the loaded size
  Addr32<struct CpmModelHeader> mHeader;
  Addr32<u8> mPacketArea;  // the base the strip packets' DMA addresses count from
  u32 mOptionalPresent;    // non-zero when mOptional is present; 0 or 1 lets the lighting bake run
  Addr32<u8> mOptional;    // 0 when absent
};
static_assert(sizeof(CpmFileHeader) == 24);
static_assert(offsetof(CpmFileHeader, mPacketArea) == 12);
static_assert(offsetof(CpmFileHeader, mOptional) == 20);

struct CpmModelHeader {
  f32 mBase[4][4];  // the model's base transform, put before the caller's matrix
  f32 mMin[4];
  f32 mMax[4];
  u32 mPartCount;
  Addr32<CpmPart> mParts;
  u32 mMaterialCount;
  Addr32<CpmMaterialEntry> mMaterials;
};
static_assert(sizeof(CpmModelHeader) == 0x70);
static_assert(offsetof(CpmModelHeader, mMin) == 0x40);
static_assert(offsetof(CpmModelHeader, mPartCount) == 0x60);
static_assert(offsetof(CpmModelHeader, mMaterials) == 0x6C);

constexpr u32 kCpmPartAlwaysFlagged = 1u << 2;  // drawn by the flagged-strip draw whatever the mask

struct CpmPart {
  f32 mMin[4];
  f32 mMax[4];
  u32 mLevelCount;
  Addr32<CpmLevel> mLevels;
  u32 mFlags;
  u32 mPad;
};
static_assert(sizeof(CpmPart) == 48);
static_assert(offsetof(CpmPart, mFlags) == 0x28);

struct CpmLevel {
  f32 mMin[4];
  f32 mMax[4];
  u32 mStripCount;
  u32 mMainStrips;  // the first strips; the others only for draws that ask for all
  Addr32<CpmStrip> mStrips;
  u32 mPad;
};
static_assert(sizeof(CpmLevel) == 48);
static_assert(offsetof(CpmLevel, mStrips) == 0x28);

// Strip flags and class bits.
constexpr u16 kCpmStripFolded = 1u << 15;  // set in the file: the flags are already in load form
constexpr u16 kCpmStripDoubleSided = 1u << 5;
constexpr u16 kCpmClassMask = 3u, kCpmClassWideClip = 1u << 2, kCpmClassFlagged = 1u << 3;

struct CpmStrip {
  f32 mMin[4];
  f32 mMax[4];
  Addr32<CpmMaterialEntry> mMaterial;
  s16 mTextureId;      // written at load
  s16 mMaterialIndex;  // written at load
  u16 mFlags;
  u16 mClass;
  Addr32<u64> mPacket;  // 16-byte aligned: the strip's DMA chain (REF batches, then RET)
};
static_assert(sizeof(CpmStrip) == 48);
static_assert(offsetof(CpmStrip, mTextureId) == 0x24);
static_assert(offsetof(CpmStrip, mFlags) == 0x28);
static_assert(offsetof(CpmStrip, mPacket) == 0x2C);

// Material entry flags.
constexpr u16 kCpmMatAlphaTest = 1u << 0, kCpmMatNoZWrite = 1u << 1, kCpmMatHighlight = 1u << 2;
constexpr u16 kCpmMatTrilinear = 1u << 0;  // in mFlags2

struct CpmMaterialEntry {
  Addr32<char> mTextureName;
  s32 mMaterialIndex;  // written at load
  u16 mLayerOffset;    // added to the object's layer base
  u16 mPad0;
  u16 mWrap;  // as EngineMaterialManager::SetWrap
  u16 mPad1;
  u32 mBlendMode;
  u16 mFlags;
  u16 mFlags2;
};
static_assert(sizeof(CpmMaterialEntry) == 24);
static_assert(offsetof(CpmMaterialEntry, mWrap) == 12);
static_assert(offsetof(CpmMaterialEntry, mFlags) == 20);

// The batch layout the strip packets unpack into a VU1 buffer (quadword offsets from TOP), and the
// program they start.
constexpr u32 kCpmBatchVertices = 72;
constexpr u32 kCpmCountSlot = 0, kCpmPositions = 1, kCpmColours = 73, kCpmUvs = 145, kCpmNormals = 250;

// Bits of the flags word a model draw passes to the model strip program (ITOP) and of the draw's
// state word.
constexpr u32 kModelItopClip = 0x01, kModelItopLit = 0x04, kModelItopColour = 0x08, kModelItopDoubleSided = 0x20;
constexpr u32 kModelItopMipShift = 10;
constexpr u32 kModelStateAllStrips = 1u << 2;  // every strip of the level, culled or not, clipping off
constexpr u32 kModelStateNoStripTest = 1u << 4;
constexpr u32 kModelStateDrawSixParts = 1u << 6;
// Every strip in its entry's second material (models loaded with the second-material table; a
// strip whose second material is missing is left out).
constexpr u32 kModelStateSecondMaterials = 1u << 16;

// Model flag word bits above the caller's 32.
constexpr u64 kModelValid = 1ull << 32, kModelLoaded = 1ull << 33, kModelMixedClasses = 1ull << 34;
constexpr u32 kModelLayerBaseShift = 35;

// The default LOD scale and the owners' own.
constexpr f32 kModelDefaultLodScale = 0.5f;

// A material laid over a model through a texture projection of its object-space positions (the
// track shadows falling on a car).
constexpr u32 kModelMaxShadows = 4;
struct ModelProjection {
  s16 mMaterial = -1;
  f32 mProjection[4][4] = {};
};

class EngineModel {
 public:
  EngineModel();
  ~EngineModel() = default;
  EngineModel(const EngineModel&) = delete;
  EngineModel& operator=(const EngineModel&) = delete;
  static void Destroy(EngineModel* model, u32 deleteFlag);

  // Opens "%s%s.cpm" (folder, name). secondMaterials asks for a second material per entry.
  static void Load(EngineModel* model, const char* name, const char* folder, s32 layerBase, u32 flags,
                   u32 blendOverride, bool secondMaterials, f32 parameter);
  // Makes `model` draw the data of `source` once the source has loaded.
  static void Share(EngineModel* model, EngineModel* source);
  // Every frame: relocates and sets up the file once it has arrived (= Poll).
  static void Update(EngineModel* model);
  static void Reinit(EngineModel*) {}
  static void Clean(EngineModel* model);

  static bool IsValid(const EngineModel* model) { return model && (model->mFlags & kModelValid); }
  static void GetBounds(const EngineModel* model, f32 min[4], f32 max[4]);
  static void GetPartBounds(const EngineModel* model, u32 part, f32 min[4], f32 max[4]);
  static s32 ReplaceMaterial(EngineModel* model, const char* textureName, s16 material);
  // Back to each matching strip's own material (every strip when the name is null).
  static s32 RestoreMaterial(EngineModel* model, const char* textureName);
  // Stores the material index of the nth entry with that texture name; gives the match count.
  static s32 FindMaterial(const EngineModel* model, const char* textureName, s16* out, s32 n);
  static f32 GetRadius(const EngineModel* model);
  static void GetCentre(const EngineModel* model, f32 out[4]);
  // The LOD ratio of part 6 (7-part models) or part 0 at the world matrix; 0 below two levels.
  static f32 GetDetail(const EngineModel* model, const RenderView* view, const f32 world[4][4]);
  static void SetLodScale(EngineModel* model, f32 scale);
  static s32 SetMipBias(EngineModel* model, f32 bias);
  static s32 SetFilter(EngineModel* model, u32 filter);
  // The level a part with `levels` levels draws at for the view and world matrix.
  static u32 ChooseLevel(const EngineModel* model, const CpmPart& part, const RenderView* view, const f32 world[4][4]);

  // Track entries: the first level of every part whose mask shares a bit with `mask`, one given
  // material, each strip double-sided with all mip levels.
  static s32 DrawWithMaterial(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                              u64 mask, const u64* partMasks, s16 material, u32 colour);
  static s32 DrawWithTwoMaterials(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                                  u64 mask, const u64* partMasks, s16 first, s16 second, u32 colour);
  static s32 DrawWithMaterialUnmasked(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                                      s16 material, u32 colour);
  // Track, lit: the first level of every part whose mask shares a bit with `mask` (every part when
  // partMasks is null), in the strips' own materials.
  static s32 DrawTrackLit(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4], u64 mask,
                          const u64* partMasks, const LightSet* lights);
  // As DrawWithMaterial, with texture coordinates from the vertex positions through `projection`
  // (object space into the texture; null: the strips' own): a projected texture laid over the parts; strips of class
  // skipClass (0-3, -1 none) are skipped.
  static s32 DrawWithMaterialProjected(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                                       u64 mask, const u64* partMasks, s16 material, const f32 projection[4][4],
                                       s32 skipClass = -1);

  // Placed instances: one part at a given level (clamped; negative means 0) in the strips' own
  // materials; when firstStrip is a material, the level's first strip draws in it with its texture
  // coordinates through firstStripUv (rows u and v as the UV-scale matrix's; null none).
  static s32 DrawPartLevel(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                           const LightSet* lights, u32 part, s32 level, s16 firstStrip = -1,
                           const f32 firstStripUv[4][4] = nullptr);
  // The same part again in one material with texture coordinates from the vertex positions
  // through `projection` (object space into the texture).
  static s32 DrawPartProjected(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                               u32 part, s32 level, s16 material, const f32 projection[4][4]);

  // Level-of-detail entries. objectToScreen is the world matrix times the pass's world-to-screen,
  // objectToClip the world matrix times its world-to-clip (for culling).
  // General: strips' own materials, a level per part by distance.
  static s32 DrawLod(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                     const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state);
  // As the general entry, every strip in one given material (-1: the strips' own).
  static s32 DrawLodInMaterial(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                               const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state,
                               s16 material);
  // Fixed level (clamped; negative means 0), one given material (-1: the strips' own), a 32-bit
  // part mask.
  static s32 DrawFixedLevel(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                            const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state, s32 level,
                            u32 partMask, s16 material);
  // Car body: the level chosen once from part 6 (7 parts, else part 0) for every part; drawn only
  // when the model has 7 parts or the state has kModelStateDrawSixParts; `finer` draws one level
  // finer; strips of class `skipClass` (0-3, or -1 none) are skipped. With a reflection material,
  // every strip whose material entry has layer offset 0 and wrap 0 is drawn again in it, its
  // texture coordinates the object-space vertex positions through reflectionUv.
  static s32 DrawCarBody(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                         const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state, u32 partMask,
                         bool finer, s32 skipClass, s16 reflection = -1, const f32 reflectionUv[4][4] = nullptr);
  // As DrawCarBody, and every drawn strip again in each of the shadows' materials through its
  // projection (at most kModelMaxShadows).
  static s32 DrawCarBodyShadowed(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                                 const f32 world[4][4], const RenderView* view, const LightSet* lights, u32 state,
                                 u32 partMask, bool finer, s32 skipClass, s16 reflection, const f32 reflectionUv[4][4],
                                 const ModelProjection* shadows, u32 shadowCount);
  // Depth only: the shared depth-only material, by distance.
  static s32 DrawDepthOnly(EngineModel* model, const f32 objectToScreen[4][4], const f32 objectToClip[4][4],
                           const f32 world[4][4], const RenderView* view, u32 state, s32 skipClass);

  // Fields, in order.
  f32 mMin[4];
  f32 mMax[4];
  f32 mCentre[4];
  u64 mFlags;
  f32 mParameter;  // kept for the owner
  f32 mRadius;
  f32 mSize;  // the sum of the two smaller box extents
  f32 mLodScale;
  f32 mLodScale2;
  CpmFileHeader* mpData;
  EngineModel* mpNext;
  EngineModel* mpSource;
  u32 mLoadedSize;
  const char* mpName;
  const char* mpFolder;
  cRESOURCE mResource;
  u32 mBlendOverride;
  s16* mpSecondMaterials;
  s32 mWantSecond;  // -1 when a second-material table was asked for

  CpmModelHeader* Header() const { return mpData ? mpData->mHeader.Get() : nullptr; }
  s32 LayerBase() const { return static_cast<s32>(mFlags >> kModelLayerBaseShift); }
};

// The mip mask a strip requests in `material` for its box's two depth terms a <= b (bits 0-6:
// the levels from trunc(a + c0 + (K + B) / 16) to trunc(b + c1 + (K + B) / 16), clamped to the
// material's levels).
u32 ModelMipMask(s16 material, f32 a, f32 b);

// Checks and relocates a ".cpm" image in place; false (with a message) for an image that fails any
// check. `data` must be 16-byte aligned and DMA-readable.
bool CpmRelocate(void* data, u32 size);

// Global model state.
struct ModelGlobals {
  EngineModel* mpList = nullptr;
  u32 mTotalBytes = 0;
  bool mSharedMade = false;
  s16 mEnvMaterial = -1, mSpecMaterial = -1, mUntextured = -1, mDepthOnly = -1;
  f32 mEnvMatrices[2][4][4] = {};
  f32 mMipBias = 0.0f;           // the global mip bias B
  f32 mReflectionScale = 1.5f;   // 0 or below: no reflection pass
  bool mMainStripsOnly = false;  // the state-block draw's main-strips switch
};
ModelGlobals& TheModelGlobals();

// The lighting bake's hooks: whether the scene lighting has its data (set by the lighting module
// once it has parsed its file) and its preparation for one model.
struct ModelLightingHooks {
  bool (*mReady)() = nullptr;
  void (*mPrepare)(EngineModel* model) = nullptr;
  QZ_LINK_ENTRIES(mReady, mPrepare)
};
extern ModelLightingHooks gModelLightingHooks;

// The render layers the model objects use.
constexpr s32 kModelEnvLayer = 43, kModelDepthLayer = 15, kModelAlphaFailLayer = 30, kModelSecondLayer = 42,
              kModelMipBiasLayer = 5;

// TRACKINDEX: the circuit's visibility cells ("gfx/track.idx", magic "IDX1").
//
// The circuit is divided into at most 64 cells over the ground plane. The index is a tree of
// boxes whose leaves are the cells; it answers which cells a box touches (a 64-bit cell mask),
// which cells a view sees (the frustum test of the tree ANDed with the precomputed visible set of
// the leaf that holds the camera) and which leaf holds a point. Every track-side drawable takes
// one cell mask once its bounds are known and is skipped in a pass whose visible cells it does
// not share.
//
// The record structs below are the file's layout; the sample-disc writer uses the same ones
// (docs/formats/track_index.md). A member of the render world: Init opens the file, the first
// Update after it has arrived checks and relocates it in place, Clean closes it. Main thread only.
#pragma once

#include <cstddef>

#include "core/resource.h"
#include "platform/ee/addr32.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;

constexpr char kTrackIndexMagic[4] = {'I', 'D', 'X', '1'};
constexpr u32 kTrackIndexMaxCells = 64;
constexpr u32 kTrackIndexOpenFlags = 5 | 30;
constexpr const char* kTrackIndexFile = "gfx/track.idx";

// One node of the tree (inner nodes and leaves alike). A record with neither child is a leaf.
struct TrackIndexNode {
  f32 mMin[4];  // w not read
  f32 mMax[4];
  f32 mSpare[4];  // not read
  u64 mCells;     // a leaf: its own cell bit(s); an inner node: the cells below it
  Addr32<TrackIndexNode> mChildA;
  Addr32<TrackIndexNode> mChildB;

  bool IsLeaf() const { return !mChildA && !mChildB; }
};
static_assert(sizeof(TrackIndexNode) == 64);
static_assert(offsetof(TrackIndexNode, mCells) == 48);
static_assert(offsetof(TrackIndexNode, mChildA) == 56);
static_assert(offsetof(TrackIndexNode, mChildB) == 60);

struct TrackIndexHeader {
  char mMagic[4];
  u32 mSize;
  u32 mNodeCount;  // inner nodes; the first is the root
  u32 mLeafCount;
  Addr32<TrackIndexNode> mNodes;
  Addr32<TrackIndexNode> mLeaves;
  Addr32<u64> mVisibleSets;  // one per leaf, in leaf order; absent when the leaves end the file
};
static_assert(sizeof(TrackIndexHeader) == 28);
static_assert(offsetof(TrackIndexHeader, mNodes) == 16);
static_assert(offsetof(TrackIndexHeader, mVisibleSets) == 24);

// The box test's answers (the vector unit's clip codes).
enum class TrackBoxSide : u32 { kOutside = 0, kInside = 1, kCrossing = 3 };

class TRACKINDEX : public RenderModule {
 public:
  const char* ModuleName() const override { return "TRACKINDEX"; }
  void Init(const char*) override { Init(); }
  void Init();
  void Update() override;
  void Reinit() override {}
  void Clean() override;

  // Checks and relocates the image in place (loaded = the block's size). False, with a message,
  // for a file that fails a check: the header is then null and the index unusable.
  bool Parse(void* data, u32 loaded);

  bool Usable() const { return mUsable; }
  // The cells a box touches on the ground plane (y ignored; closed intervals); 0 when not usable.
  u64 GetBoxMask(const f32 min[4], const f32 max[4]) const;
  // The box's eight corners through the matrix (rows x, y, z, translation), their bounds, then
  // GetBoxMask; 0 when not usable.
  u64 GetTransformedBoxMask(const f32 min[4], const f32 max[4], const f32 matrix[4][4]) const;
  // The cells the view sees from `position`: the frustum loaded into the vector unit's box test
  // (LoadFrustum) over the tree, ANDed with the camera leaf's visible set; 0 when not usable.
  u64 GetVisibleCells(const f32 position[4]) const;
  // The leaf holding the point (x and z), from `node` down; null when none does.
  const TrackIndexNode* FindLeaf(const TrackIndexNode* node, const f32 position[4]) const;
  // A leaf's position in the leaf array, or -1 when the record is not one of its leaves.
  s32 LeafIndex(const TrackIndexNode* leaf) const;
  // The debug overlay line ("Index %d cells (%.0f, %.0f, %.0f) viscell=%d" or "No index").
  void DebugLine(const f32 position[4], char* out, u32 size) const;
  // The debug colour of a leaf from its cell bits.
  static u32 DebugLeafColour(u64 cells);

  // The matrix the tree's frustum test uses (a pass's world-to-clip).
  static void LoadFrustum(const f32 worldToClip[4][4]);
  static TrackBoxSide TestBox(const f32 min[4], const f32 max[4]);

  s32 mOpenResult = 0;
  bool mParsed = false;
  bool mUsable = false;
  cRESOURCE mResource;
  TrackIndexHeader* mpHeader = nullptr;
  // The leaves' visible sets, null when the file has none (the leaves end the file).
  const u64* mpVisibleSets = nullptr;
  s16 mDebugMaterial = -1;

 private:
  u64 BoxMask(const TrackIndexNode* node, const f32 min[4], const f32 max[4]) const;
  u64 FrustumMask(const TrackIndexNode* node) const;
};

TRACKINDEX& TheTrackIndex();

// The render system's visible-cell query of a pass (the track index over the pass's frustum).
u64 SceneVisibleCells(const ScreenPass* pass);

/*
 * Answers which of up to 64 track cells a box touches or a view can see, as one bit per cell. The
 * cells sit in a binary tree of boxes loaded from a file; Parse checks the whole tree and only
 * then turns its offsets into pointers, so the walks need no checks of their own on the links. Box
 * and point queries compare x and z only, while the view query tests full boxes on VU0 and needs
 * LoadFrustum called first. Until a tree is accepted, the mask queries return 0.
 */
#include "render/scene/track_index.h"

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "platform/vu/vu.h"
#include "render/engine/material.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/file_image.h"
#include "render/scene/scene_maths.h"

namespace {

constexpr s32 kIndexDebugLayer = 24;
// A tree over 64 cells needs 63 inner nodes; more than this is refused, which keeps the parse's
// reference count on the stack.
constexpr u32 kMaxInnerNodes = 1024;
constexpr u32 kMaxRecords = kMaxInnerNodes + kTrackIndexMaxCells;
constexpr u32 kRecord = sizeof(TrackIndexNode);

TRACKINDEX gTrackIndex;

bool Refuse(const char* why) {
  DebugPrintf("TRACKINDEX: %s, track index not used\n", why);
  return false;
}

// Touching counts as overlapping: 0 to 10 and 10 to 20 meet, so a box on a border gets the cells
// of both sides.
bool Overlaps(f32 aMin, f32 aMax, f32 bMin, f32 bMax) { return aMin <= bMax && bMin <= aMax; }

// Height is ignored, and the edges belong to the rectangle, so a point on a shared edge lies in
// both neighbours.
bool InRectangle(const TrackIndexNode& n, const f32 p[4]) {
  return n.mMin[0] <= p[0] && p[0] <= n.mMax[0] && n.mMin[2] <= p[2] && p[2] <= n.mMax[2];
}

// Which record an offset names: 0 .. nodes-1 the node array, nodes .. nodes+leaves-1 the leaf
// array, -1 none. Records start on the array's 64-byte steps.
s32 RecordAt(u32 offset, u32 nodeOffset, u32 nodeCount, u32 leafOffset, u32 leafCount) {
  // With 3 nodes at 64 and 2 leaves at 256, offset 320 is leaf 1 and returns 3 + 1 = 4, while
  // offset 100 falls inside a record and returns -1.
  if (offset >= nodeOffset && offset < nodeOffset + nodeCount * kRecord && (offset - nodeOffset) % kRecord == 0)
    return static_cast<s32>((offset - nodeOffset) / kRecord);
  if (offset >= leafOffset && offset < leafOffset + leafCount * kRecord && (offset - leafOffset) % kRecord == 0)
    return static_cast<s32>(nodeCount + (offset - leafOffset) / kRecord);
  return -1;
}

}  // namespace

TRACKINDEX& TheTrackIndex() { return gTrackIndex; }

void TRACKINDEX::Init() {
  mParsed = false;
  mUsable = false;
  mpHeader = nullptr;
  mpVisibleSets = nullptr;
  mOpenResult = mResource.Open(kTrackIndexFile, "TRACKINDEX", nullptr, kTrackIndexOpenFlags);
  mDebugMaterial = EngineMaterialManager::Create(EngineTextureManager::NoTexture(), kIndexDebugLayer + 1, 0);
  EngineMaterialManager::SetTextured(mDebugMaterial, 0);
}

void TRACKINDEX::Update() {
  if (mOpenResult <= 0 || mUsable || mParsed || !mResource.IsLoaded()) return;
  // Set before the parse so that it is tried once per load. Parse relocates in place, and a second
  // run would read pointers as offsets.
  mParsed = true;
  if (mResource.mpData && mResource.GetSize() > 0) Parse(mResource.mpData, static_cast<u32>(mResource.GetSize()));
}

void TRACKINDEX::Clean() {
  mResource.Close();
  mOpenResult = 0;
  mpHeader = nullptr;
  mpVisibleSets = nullptr;
  mParsed = false;
  mUsable = false;
}

bool TRACKINDEX::Parse(void* data, u32 loaded) {
  mpHeader = nullptr;
  mpVisibleSets = nullptr;
  mUsable = false;
  if (!data || loaded < sizeof(TrackIndexHeader)) return Refuse("file too short");
  auto* h = static_cast<TrackIndexHeader*>(data);
  if (std::memcmp(h->mMagic, kTrackIndexMagic, 4) != 0) return Refuse("not an IDX1 file");
  if (!SceneFileSizeFits(data, loaded, sizeof(TrackIndexHeader))) return Refuse("size word outside the file");
  const SceneFileImage image{static_cast<u8*>(data), h->mSize};
  // A file without nodes or leaves is accepted and answers nothing: its offsets stay as they are.
  if (!h->mNodeCount || !h->mLeafCount || !h->mNodes.mValue || !h->mLeaves.mValue) {
    // The header is kept but mUsable stays false, so Parse succeeds while the queries still return
    // nothing.
    mpHeader = h;
    return true;
  }
  const u32 nodeOffset = h->mNodes.mValue, leafOffset = h->mLeaves.mValue;
  const u32 nodes = h->mNodeCount, leaves = h->mLeafCount;
  if (leaves > kTrackIndexMaxCells) return Refuse("more than 64 cells");
  if (nodes > kMaxInnerNodes) return Refuse("too many nodes");
  if (nodeOffset < sizeof(TrackIndexHeader) || !image.Holds(nodeOffset, u64(nodes) * kRecord, 8))
    return Refuse("node array outside the file");
  if (leafOffset < sizeof(TrackIndexHeader) || !image.Holds(leafOffset, u64(leaves) * kRecord, 8))
    return Refuse("leaf array outside the file");
  // Every child is the start of a record of either array, named once, and a node's child in the
  // node array comes after it: the records form a tree whose walks end.
  u8 references[kMaxRecords] = {};
  references[0] = 1;  // the root
  // The index runs through the nodes and then the leaves, the same numbering RecordAt returns;
  // with 3 nodes, i = 3 is leaf 0.
  for (u32 i = 0; i < nodes + leaves; ++i) {
    const TrackIndexNode& n = i < nodes ? *image.At<TrackIndexNode>(nodeOffset + i * kRecord)
                                        : *image.At<TrackIndexNode>(leafOffset + (i - nodes) * kRecord);
    for (u32 child : {n.mChildA.mValue, n.mChildB.mValue}) {
      if (!child) continue;
      if (i >= nodes) return Refuse("a leaf record has children");
      const s32 r = RecordAt(child, nodeOffset, nodes, leafOffset, leaves);
      if (r < 0) return Refuse("a child is not a record of the index");
      // Node 1 may name node 2 but not the reverse, and no node may name itself. This rules out
      // cycles, which would make the recursive walks endless. Leaves number from nodes upwards and
      // pass.
      if (r < static_cast<s32>(nodes) && r <= static_cast<s32>(i)) return Refuse("a child comes before its parent");
      // The first reference finds 0 and leaves 1, so a second one is refused. Shared records would
      // let a walk visit the same branch many times over.
      if (references[r]++) return Refuse("a record is the child of two nodes");
    }
  }
  // The table is considered only when bytes follow the leaf array. Two leaves at 256 end at 384: a
  // size of 384 means no table, and a larger one lets the header's offset count, with 8 bytes
  // needed per leaf. Without a table the header word stays an offset, so readers must go through
  // mpVisibleSets.
  const u32 leavesEnd = leafOffset + leaves * kRecord;
  const bool hasVisibleSets = leavesEnd < image.mSize;
  if (hasVisibleSets && h->mVisibleSets.mValue &&
      (h->mVisibleSets.mValue < sizeof(TrackIndexHeader) || !image.Holds(h->mVisibleSets.mValue, u64(leaves) * 8, 8)))
    return Refuse("visible-set table outside the file");
  // Accepted: relocate.
  image.Relocate(h->mNodes);
  image.Relocate(h->mLeaves);
  if (hasVisibleSets) {
    image.Relocate(h->mVisibleSets);
    mpVisibleSets = h->mVisibleSets.Get();
  }
  // The array itself must be relocated first, since the loop reaches the records through it. Leaf
  // records are skipped because the checks above proved their child words zero.
  for (u32 i = 0; i < nodes; ++i) {
    TrackIndexNode& n = h->mNodes.Get()[i];
    image.Relocate(n.mChildA);
    image.Relocate(n.mChildB);
  }
  mpHeader = h;
  mUsable = true;
  return true;
}

// A subtree is dropped as soon as its rectangle misses the box. A record without two children
// answers with its own cells, so two touched leaves holding 0x1 and 0x4 give 0x5.
u64 TRACKINDEX::BoxMask(const TrackIndexNode* n, const f32 min[4], const f32 max[4]) const {
  if (!n || !Overlaps(min[0], max[0], n->mMin[0], n->mMax[0]) || !Overlaps(min[2], max[2], n->mMin[2], n->mMax[2]))
    return 0;
  if (n->mChildA && n->mChildB) return BoxMask(n->mChildA, min, max) | BoxMask(n->mChildB, min, max);
  return n->mCells;
}

u64 TRACKINDEX::GetBoxMask(const f32 min[4], const f32 max[4]) const {
  // Zero also means a box that touches no cell, so a caller that must tell the two apart asks
  // Usable first.
  if (!mUsable) return 0;
  return BoxMask(mpHeader->mNodes.Get(), min, max);
}

u64 TRACKINDEX::GetTransformedBoxMask(const f32 min[4], const f32 max[4], const f32 m[4][4]) const {
  if (!mUsable) return 0;
  f32 lo[4], hi[4];
  SceneTransformBox(min, max, m, lo, hi);
  return GetBoxMask(lo, hi);
}

// The matrix rows stay in VU0 data memory, shared by all users of that unit, and must still be
// there when TestBox runs.
void TRACKINDEX::LoadFrustum(const f32 worldToClip[4][4]) {
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  for (int r = 0; r < 4; ++r) std::memcpy(vu0.Data(vu::vu0::kMatrix + r).f, worldToClip[r], 16);
}

TrackBoxSide TRACKINDEX::TestBox(const f32 min[4], const f32 max[4]) {
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  std::memcpy(vu0.Data(vu::vu0::kBoxMin).f, min, 16);
  std::memcpy(vu0.Data(vu::vu0::kBoxMax).f, max, 16);
  vu0.Start(vu::vu0::kBoxTest, 0, 0);
  // The result word is read straight after Start, so the program must have finished by the time
  // Start returns.
  return static_cast<TrackBoxSide>(vu0.Data(vu::vu0::kBoxResult).u[0]);
}

// A box wholly inside returns its own mask without descending, so an inner node's mCells must
// cover the cells below it. A crossing leaf counts as visible in full. The node must not be null,
// unlike in BoxMask.
u64 TRACKINDEX::FrustumMask(const TrackIndexNode* n) const {
  switch (TestBox(n->mMin, n->mMax)) {
    case TrackBoxSide::kOutside:
      return 0;
    case TrackBoxSide::kInside:
      return n->mCells;
    case TrackBoxSide::kCrossing:
      break;
  }
  if (n->IsLeaf()) return n->mCells;
  u64 mask = 0;
  if (n->mChildA) mask |= FrustumMask(n->mChildA);
  if (n->mChildB) mask |= FrustumMask(n->mChildB);
  return mask;
}

// Child A is tried first, so a point on an edge shared by both children goes to A. The choice is
// not revisited: if nothing further down holds the point, the result is null.
const TrackIndexNode* TRACKINDEX::FindLeaf(const TrackIndexNode* n, const f32 p[4]) const {
  while (n) {
    if (n->IsLeaf()) return InRectangle(*n, p) ? n : nullptr;
    if (n->mChildA && InRectangle(*n->mChildA, p))
      n = n->mChildA;
    else if (n->mChildB && InRectangle(*n->mChildB, p))
      n = n->mChildB;
    else
      return nullptr;
  }
  return nullptr;
}

s32 TRACKINDEX::LeafIndex(const TrackIndexNode* leaf) const {
  if (!mUsable || !leaf) return -1;
  const TrackIndexNode* first = mpHeader->mLeaves.Get();
  // Only records of the leaf array have a row in the visible-set table, so any other record gives
  // -1.
  if (leaf < first || leaf >= first + mpHeader->mLeafCount) return -1;
  return static_cast<s32>(leaf - first);
}

u64 TRACKINDEX::GetVisibleCells(const f32 position[4]) const {
  if (!mUsable) return 0;
  // All ones leave the frustum result unchanged when there is no table or the position is in no
  // leaf. Otherwise the two are intersected: 0xF from the frustum and a set of 0x6 give 0x6.
  u64 visible = ~0ull;
  if (mpVisibleSets) {
    const s32 leaf = LeafIndex(FindLeaf(mpHeader->mNodes.Get(), position));
    if (leaf >= 0) visible = mpVisibleSets[leaf];
  }
  return FrustumMask(mpHeader->mNodes.Get()) & visible;
}

void TRACKINDEX::DebugLine(const f32 position[4], char* out, u32 size) const {
  if (!mUsable) {
    std::snprintf(out, size, "No index");
    return;
  }
  const TrackIndexNode& root = *mpHeader->mNodes.Get();
  // A position outside the leaves prints viscell=-1.
  std::snprintf(out, size, "Index %d cells (%.0f, %.0f, %.0f) viscell=%d", static_cast<s32>(mpHeader->mLeafCount),
                static_cast<f64>(root.mMax[0] - root.mMin[0]), static_cast<f64>(root.mMax[1] - root.mMin[1]),
                static_cast<f64>(root.mMax[2] - root.mMin[2]), LeafIndex(FindLeaf(&root, position)));
}

u32 TRACKINDEX::DebugLeafColour(u64 cells) {
  u32 colour = 0x20000000u;
  // Cell i flips one bit, i % 3 choosing the colour byte and i / 3 the bit. Cell 3 flips bit 8 - 2
  // = 6 and gives 0x20000040; cell 15 flips the same bit, so both together cancel. The last mask
  // clears each colour byte's top bit.
  for (u32 i = 0; i < 64; ++i)
    if ((cells >> i) & 1) colour ^= 1u << (((i % 3 + 1) * 8 - ((i / 3 + 1) % 4)) % 32);
  return colour & 0x207F7F7Fu;
}

u64 SceneVisibleCells(const ScreenPass* pass) {
  if (!pass) return 0;
  // Loading the matrix directly before the query ensures the cells are tested against this pass's
  // view.
  TRACKINDEX::LoadFrustum(pass->mWorldToClip);
  return TheTrackIndex().GetVisibleCells(pass->mView.mPosition);
}

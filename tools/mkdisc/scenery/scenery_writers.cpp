/*
 * Turns a circuit's scenery layout into the binary files of its pack, and writes the shared models
 * and textures to the disc. Each WriteSample function converts layout entries into records, and
 * most then hand them to a container writer that lays out header, offset tables, names and
 * records. Addresses are byte offsets from the start of the file, so tables are reserved first and
 * filled in once their targets have been placed, and the container headers are stored last.
 * SampleSceneryFiles keeps the finished files per pit side, and AddSceneryToPack copies them from
 * there.
 */
#include "tools/mkdisc/scenery/scenery_writers.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "render/scene/track_index.h"
#include "tools/mkdisc/render/cpm_writer.h"
#include "tools/mkdisc/scenery/scenery_textures.h"
#include "tools/mkdisc/scenery/track_model.h"

namespace mkdisc {
namespace {

constexpr f32 kLabelDistance = 50.0f;

// Splits the cell grid into a binary tree. Child links are kept as (is leaf, index) pairs beside
// the nodes, because a leaf's file offset depends on the final node count, known only when the
// recursion has ended.
struct IndexBuilder {
  const SceneryCellGrid& grid;
  std::vector<TrackIndexNode> nodes;
  // Child references: node i's children as (is leaf, index).
  std::vector<std::pair<s32, s32>> childA, childB;

  // Returns (is leaf, index) of the record for the cells [x0, x1) x [z0, z1).
  std::pair<s32, s32> Build(u32 x0, u32 x1, u32 z0, u32 z1) {
    // A single cell gets no inner node: it refers straight to the leaf record, whose index is the
    // cell number, row by row along x.
    if (x1 - x0 == 1 && z1 - z0 == 1) return {1, static_cast<s32>(z0 * kSceneryCellsX + x0)};
    // The slot is claimed before the children are built, which puts the root at index 0 and
    // parents ahead of their children. Later code goes through the index, since the recursion
    // grows the vectors and would invalidate a reference.
    const s32 index = static_cast<s32>(nodes.size());
    nodes.emplace_back();
    childA.emplace_back();
    childB.emplace_back();
    TrackIndexNode n{};
    f32 lo[4], hi[4], lo2[4], hi2[4];
    grid.CellBox(z0 * kSceneryCellsX + x0, lo, hi);
    grid.CellBox((z1 - 1) * kSceneryCellsX + (x1 - 1), lo2, hi2);
    // The block's box runs from the low corner of its first cell to the high corner of its last,
    // which relies on cells being numbered in rising x and z.
    std::memcpy(n.mMin, lo, 16);
    std::memcpy(n.mMax, hi2, 16);
    u64 cells = 0;
    // One bit per cell, so the grid can have at most 64 cells. An inner node holds the union of
    // its children's bits.
    for (u32 z = z0; z < z1; ++z)
      for (u32 x = x0; x < x1; ++x) cells |= 1ull << (z * kSceneryCellsX + x);
    n.mCells = cells;
    nodes[index] = n;
    std::pair<s32, s32> a, b;
    // The longer side is at least 2 here, since the single cell has already returned, so both
    // halves are non-empty and the recursion ends. A side of 5 splits into 2 and 3.
    if (x1 - x0 >= z1 - z0) {
      const u32 mid = (x0 + x1) / 2;
      a = Build(x0, mid, z0, z1);
      b = Build(mid, x1, z0, z1);
    } else {
      const u32 mid = (z0 + z1) / 2;
      a = Build(x0, x1, z0, mid);
      b = Build(x0, x1, mid, z1);
    }
    childA[index] = a;
    childB[index] = b;
    return {0, index};
  }
};

template <typename T>
Bytes RecordBytes(const T& record) {
  Bytes b;
  PutRecord(b, record);
  return b;
}

// Names after the tables, each zero-terminated; returns their offsets.
std::vector<u32> PutNames(Bytes& out, const std::vector<std::string>& names) {
  // The offsets are absolute only because out already starts with the file's header; the helpers
  // below depend on this too.
  std::vector<u32> at;
  for (const std::string& n : names) {
    at.push_back(static_cast<u32>(out.size()));
    out.insert(out.end(), n.begin(), n.end());
    out.push_back(0);
  }
  PadTo(out, 16);
  return at;
}

// Starts each record on a 16-byte boundary, provided out is aligned on entry, and returns where
// each one begins.
std::vector<u32> PutRecordList(Bytes& out, const std::vector<Bytes>& records) {
  std::vector<u32> at;
  for (const Bytes& r : records) {
    at.push_back(static_cast<u32>(out.size()));
    out.insert(out.end(), r.begin(), r.end());
    PadTo(out, 16);
  }
  return at;
}

// Fills a table from ReserveTable. There must be no more offsets than slots reserved, or the
// writes run into the data behind it.
void PutTable(Bytes& out, u32 tableAt, const std::vector<u32>& offsets) {
  for (size_t i = 0; i < offsets.size(); ++i) StoreAt(out, tableAt + 4 * i, offsets[i]);
}

// Reserves zeroed 4-byte slots. A count of 0 still returns an offset, one that belongs to whatever
// comes next, so callers store 0 in the header for an empty list.
u32 ReserveTable(Bytes& out, size_t count) {
  const u32 at = static_cast<u32>(out.size());
  out.resize(out.size() + count * 4, 0);
  PadTo(out, 16);
  return at;
}

// Keeps the order of first use, which becomes the file's name table and so fixes the model
// indices.
std::vector<SceneryModelId> UniqueModels(const std::vector<SceneryPlacement>& list) {
  std::vector<SceneryModelId> out;
  for (const SceneryPlacement& p : list)
    if (std::find(out.begin(), out.end(), p.mModel) == out.end()) out.push_back(p.mModel);
  return out;
}

// A model that is absent would give the list's size, one past the end. The callers build the list
// from the same placements, so the search succeeds.
u32 IndexOf(const std::vector<SceneryModelId>& models, SceneryModelId m) {
  return static_cast<u32>(std::find(models.begin(), models.end(), m) - models.begin());
}

std::vector<std::string> Names(const std::vector<SceneryModelId>& models) {
  std::vector<std::string> out;
  for (SceneryModelId m : models) out.push_back(SceneryModelName(m));
  return out;
}

}  // namespace

Bytes WriteTrackIndex(const SceneryCellGrid& grid, const std::vector<u64>* visibleSets) {
  IndexBuilder b{grid, {}, {}, {}};
  b.Build(0, kSceneryCellsX, 0, kSceneryCellsZ);
  const u32 nodesAt = 32;
  // The whole layout follows from the counts, so child addresses can be worked out before anything
  // is written. The records must then go out back to back, without padding between them, to land
  // on these offsets.
  const u32 leavesAt = nodesAt + static_cast<u32>(b.nodes.size()) * sizeof(TrackIndexNode);
  const u32 visibleAt = leavesAt + kSceneryCellCount * sizeof(TrackIndexNode);
  auto offset = [&](std::pair<s32, s32> ref) {
    return (ref.first ? leavesAt : nodesAt) + static_cast<u32>(ref.second) * u32(sizeof(TrackIndexNode));
  };
  TrackIndexHeader h{};
  std::memcpy(h.mMagic, kTrackIndexMagic, 4);
  h.mNodeCount = static_cast<u32>(b.nodes.size());
  h.mLeafCount = kSceneryCellCount;
  h.mNodes = Addr32<TrackIndexNode>::FromRaw(nodesAt);
  h.mLeaves = Addr32<TrackIndexNode>::FromRaw(leavesAt);
  // Address 0 tells a file without visible sets from one whose table follows the leaves.
  h.mVisibleSets = Addr32<u64>::FromRaw(visibleSets ? visibleAt : 0);
  Bytes out;
  PutRecord(out, h);
  PadTo(out, 32);
  for (size_t i = 0; i < b.nodes.size(); ++i) {
    TrackIndexNode n = b.nodes[i];
    n.mChildA = Addr32<TrackIndexNode>::FromRaw(offset(b.childA[i]));
    n.mChildB = Addr32<TrackIndexNode>::FromRaw(offset(b.childB[i]));
    PutRecord(out, n);
  }
  for (u32 c = 0; c < kSceneryCellCount; ++c) {
    TrackIndexNode leaf{};
    grid.CellBox(c, leaf.mMin, leaf.mMax);
    leaf.mCells = 1ull << c;
    PutRecord(out, leaf);
  }
  if (visibleSets)
    for (u64 v : *visibleSets) PutRecord(out, v);
  // The total size is known only now; it goes into the header's second word, after the magic.
  StoreAt(out, 4, static_cast<u32>(out.size()));
  return out;
}

Bytes WritePlacementContainer(const char magic[4], const std::vector<std::string>& names,
                              const std::vector<Bytes>& records, bool withTree) {
  PlacementFileHeader h{};
  std::memcpy(h.mMagic, magic, 4);
  Bytes out;
  // A placeholder that holds the space; the completed header overwrites it at the end.
  PutRecord(out, h);
  PadTo(out, 16);
  const u32 nameTable = ReserveTable(out, names.size());
  const u32 recordTable = ReserveTable(out, records.size());
  const std::vector<u32> nameAt = PutNames(out, names);
  const std::vector<u32> recordAt = PutRecordList(out, records);
  PutTable(out, nameTable, nameAt);
  PutTable(out, recordTable, recordAt);
  h.mNameCount = static_cast<u32>(names.size());
  h.mNames = Addr32<Addr32<char>>::FromRaw(names.empty() ? 0 : nameTable);
  h.mRecordCount = static_cast<u32>(records.size());
  h.mRecords = Addr32<Addr32<u8>>::FromRaw(records.empty() ? 0 : recordTable);
  // The tree is a single node with the plain list 0, 1, 2 and so on as its second array, one entry
  // per record. Without records, the tree fields keep their zeros.
  if (withTree && !records.empty()) {
    PlacementTreeNode root{};
    const u32 nodeAt = static_cast<u32>(out.size());
    PutRecord(out, root);
    PadTo(out, 16);
    const u32 secondAt = static_cast<u32>(out.size());
    for (u32 i = 0; i < records.size(); ++i) PutU32(out, i);
    PadTo(out, 16);
    h.mTreeCount = 1;
    h.mTreeSecondCount = static_cast<u32>(records.size());
    h.mTree = Addr32<PlacementTreeNode>::FromRaw(nodeAt);
    h.mTreeSecond = Addr32<u8>::FromRaw(secondAt);
  }
  h.mSize = static_cast<u32>(out.size());
  StoreAt(out, 0, h);
  return out;
}

Bytes WriteBarrierContainer(const std::vector<std::string>& models, const std::vector<BarrierRecord>& barriers,
                            const std::vector<std::string>& textures) {
  BarrierFileHeader h{};
  std::memcpy(h.mMagic, kBarrierMagic, 4);
  Bytes out;
  PutRecord(out, h);
  PadTo(out, 16);
  const u32 modelTable = ReserveTable(out, models.size());
  const u32 barrierTable = ReserveTable(out, barriers.size());
  const u32 textureTable = ReserveTable(out, textures.size());
  // The names are appended first, as the argument is evaluated before the call, and only then is
  // the table filled. Table positions are offsets, so they survive out being reallocated as it
  // grows.
  PutTable(out, modelTable, PutNames(out, models));
  PutTable(out, textureTable, PutNames(out, textures));
  std::vector<Bytes> records;
  for (const BarrierRecord& b : barriers) records.push_back(RecordBytes(b));
  PutTable(out, barrierTable, PutRecordList(out, records));
  h.mModelCount = static_cast<u32>(models.size());
  h.mModels = Addr32<Addr32<char>>::FromRaw(models.empty() ? 0 : modelTable);
  h.mBarrierCount = static_cast<u32>(barriers.size());
  h.mBarriers = Addr32<Addr32<u8>>::FromRaw(barriers.empty() ? 0 : barrierTable);
  h.mTextureCount = static_cast<u32>(textures.size());
  h.mTextures = Addr32<Addr32<char>>::FromRaw(textures.empty() ? 0 : textureTable);
  h.mSize = static_cast<u32>(out.size());
  StoreAt(out, 0, h);
  return out;
}

// The class is a flag combined with the index, so indices must stay below the flag bits. A plain
// object carries no flag.
u32 PlacementModelWord(const SceneryPlacement& p, u32 modelIndex) {
  switch (p.mClass) {
    case PlacementClass::kBarrier:
      return modelIndex | kPlacementBarrier;
    case PlacementClass::kMarker:
      return modelIndex | kPlacementMarker;
    case PlacementClass::kObject:
      break;
  }
  return modelIndex;
}

// The bounds stay in model space, while mPosition is the centre of the box in world space: the
// local centre times the matrix rows, plus the translation in row 3. For an upright model centred
// on its origin and 6 m tall, that is 3 m above the placement.
PlacementRecord MakePlacementRecord(const SceneryPlacement& p, u32 modelIndex) {
  PlacementRecord r{};
  SceneryMatrix(p.mPosition, p.mHeading, 1.0f, r.mMatrix);
  SceneryModelBounds(p.mModel, r.mMin, r.mMax);
  for (int k = 0; k < 3; ++k) {
    const f32 c[3] = {(r.mMin[0] + r.mMax[0]) / 2, (r.mMin[1] + r.mMax[1]) / 2, (r.mMin[2] + r.mMax[2]) / 2};
    r.mPosition[k] = c[0] * r.mMatrix[0][k] + c[1] * r.mMatrix[1][k] + c[2] * r.mMatrix[2][k] + r.mMatrix[3][k];
  }
  r.mPosition[3] = 1.0f;
  r.mLabelDistance = kLabelDistance;
  r.mLodDistance = p.mLodDistance;
  r.mModel = modelIndex;
  return r;
}

// WriteSampleObjects takes its indices from this same list, so a caller can use it to turn a
// record's index back into a model.
std::vector<SceneryModelId> SampleObjectModels(const SceneryLayout& l) { return UniqueModels(l.mObjects); }
std::vector<SceneryModelId> SampleTreeModels(const SceneryLayout& l) { return UniqueModels(l.mTrees); }

Bytes WriteSampleObjects(const SceneryLayout& l) {
  const std::vector<SceneryModelId> models = SampleObjectModels(l);
  std::vector<Bytes> records;
  for (const SceneryPlacement& p : l.mObjects) {
    // The index passed here is a placeholder: objects need the class bits as well, which the next
    // statement sets. Trees store the plain index.
    PlacementRecord r = MakePlacementRecord(p, 0);
    r.mModel = PlacementModelWord(p, IndexOf(models, p.mModel));
    records.push_back(RecordBytes(r));
  }
  return WritePlacementContainer(kPlacementMagic, Names(models), records, true);
}

Bytes WriteSampleTrees(const SceneryLayout& l) {
  const std::vector<SceneryModelId> models = SampleTreeModels(l);
  std::vector<Bytes> records;
  for (const SceneryPlacement& p : l.mTrees)
    records.push_back(RecordBytes(MakePlacementRecord(p, IndexOf(models, p.mModel))));
  return WritePlacementContainer(kPlacementMagic, Names(models), records, true);
}

Bytes WriteSampleBarriers(const SceneryLayout& l) {
  std::vector<BarrierRecord> barriers;
  f32 min[4], max[4];
  SceneryModelBounds(SceneryModelId::kBarrierWall, min, max);
  for (const SceneryBarrier& w : l.mBarriers) {
    BarrierRecord r{};
    // The model is stretched to the segment's length: a 6 m segment of the 4 m wall gives 1.5.
    const f32 scale = w.mLength / kBarrierWallLength;
    SceneryMatrix(w.mPosition, w.mHeading, scale, r.mMatrix);
    for (int k = 0; k < 3; ++k) r.mPosition[k] = r.mMatrix[3][k];
    // The translation puts the origin at the wall's foot, so the height is replaced by the middle
    // of the model's bounds. This takes the wall to stand on y = 0.
    r.mPosition[1] = (min[1] + max[1]) / 2;
    r.mPosition[3] = 1.0f;
    r.mLabelDistance = kLabelDistance;
    r.mLodDistance = 6.0f;
    // An index into the advert names passed to the container below, so it must be less than
    // kBarrierAdvertCount.
    r.mTexture = w.mAdvert;
    // The advertising repeats once per segment across (B) and once up the wall (A).
    r.mTextureA = 1.0f;
    r.mTextureB = 1.0f;
    barriers.push_back(r);
  }
  std::vector<std::string> adverts(kBarrierAdvertNames, kBarrierAdvertNames + kBarrierAdvertCount);
  return WriteBarrierContainer({SceneryModelName(SceneryModelId::kBarrierWall)}, barriers, adverts);
}

// A fixed-size file without tables: each lamp is four corners, stored as points with w = 1.
Bytes WriteSampleStartLights(const SceneryLayout& l) {
  StartLightFile f{};
  std::memcpy(f.mMagic, kStartLightMagic, 4);
  f.mSize = sizeof(StartLightFile);
  for (u32 i = 0; i < kStartLamps; ++i)
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 3; ++k) f.mLamps[i][c][k] = l.mLamps[i][c][k];
      f.mLamps[i][c][3] = 1.0f;
    }
  return RecordBytes(f);
}

Bytes WriteSampleShadows(const SceneryLayout& l) {
  std::vector<Bytes> records;
  for (const SceneryShadow& s : l.mShadows) {
    ShadowRecord r{};
    std::memcpy(r.mProjection, s.mProjection, sizeof r.mProjection);
    std::memcpy(r.mMin, s.mMin, 16);
    std::memcpy(r.mMax, s.mMax, 16);
    // The cell mask comes from the layout's own grid, the one the track index is written from, so
    // both files number the cells alike.
    r.mCells = l.mGrid.BoxCells(s.mMin, s.mMax);
    r.mTexture = s.mTexture;
    records.push_back(RecordBytes(r));
  }
  std::vector<std::string> textures(kShadowTextureNames, kShadowTextureNames + kShadowTextureCount);
  // Shadows use the same container as placements, with texture names in place of model names;
  // mTexture is an index into them.
  return WritePlacementContainer(kShadowMagic, textures, records, true);
}

const std::vector<std::pair<const char*, Bytes>>& SampleSceneryFiles(bool pitsOnLeft) {
  // Every round of a variant shares its files: they are made once.
  static std::vector<std::pair<const char*, Bytes>> made[2];
  // An empty list means not made yet, which works because a filled one has seven entries. The
  // returned reference stays valid until the program ends.
  auto& files = made[pitsOnLeft ? 1 : 0];
  if (files.empty()) {
    const CircuitGeometry& circuit = SampleCircuit(pitsOnLeft);
    const SceneryLayout& layout = SampleScenery(pitsOnLeft);
    files = {{kTrackIndexPath, WriteTrackIndex(layout.mGrid, &layout.mVisibleSets)},
             {kTrackModelPath, WriteCpm(MakeTrackModel(circuit, layout.mGrid))},
             {kObjectsPath, WriteSampleObjects(layout)},
             {kTreesPath, WriteSampleTrees(layout)},
             {kBarriersPath, WriteSampleBarriers(layout)},
             {kStartLightsPath, WriteSampleStartLights(layout)},
             {kShadowsPath, WriteSampleShadows(layout)}};
  }
  return files;
}

void AddSceneryToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  for (const auto& [path, bytes] : SampleSceneryFiles(pitsOnLeft)) pack.AddFile(path, bytes);
}

// Models and textures do not depend on the pit side, so they go straight onto the disc instead of
// into the packs. The path adds the folder and extension that the placement files' name tables
// leave out.
void WriteSampleScenery(DiscTree& tree) {
  for (u32 m = 0; m < kSceneryModelCount; ++m) {
    const SceneryModelId id = static_cast<SceneryModelId>(m);
    tree.AddFile(std::string("gfx/objects/") + SceneryModelName(id) + ".cpm", WriteCpm(SceneryModel(id)));
  }
  WriteSceneryTextures(tree);
}

}  // namespace mkdisc

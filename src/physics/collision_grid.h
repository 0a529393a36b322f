// The two grid files of a circuit: ground triangles ("physics/CollDet.rch") and barrier edges
// ("physics/CollEdj.edj"), and the ground query over the triangles.
//
// Both files share one layout: a 48-byte header with the covered extent, the cell sizes, the
// offsets of a per-cell start table, a per-cell count table (u16 each, row-major), the 16-byte
// records and the 16-byte vertices; docs/formats/collision_grid.md gives every field. A file is
// validated whole before use (every offset, table, cell range and vertex index in bounds), so the
// searches never check again and never read outside the image. The image stays owned by the
// caller and must outlive the CollisionGrid that views it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/vector4.h"
#include "physics/ground_query.h"

struct CollisionGridHeader {
  float mMinX;
  float mMinZ;
  float mMaxX;
  float mMaxZ;
  float mCellX;
  float mCellZ;
  uint32_t mStartOffset;
  uint32_t mCountOffset;
  uint32_t mRecordOffset;
  uint16_t mCellsX;
  uint16_t mCellsZ;
  uint32_t mVertexOffset;
  float mTrackLength;  // run-time value, 0 on the disc
};
static_assert(sizeof(CollisionGridHeader) == 0x30);
static_assert(offsetof(CollisionGridHeader, mCellsX) == 0x24);
static_assert(offsetof(CollisionGridHeader, mVertexOffset) == 0x28);

// A ground triangle (three vertices) or a barrier edge (vertices 0 and 1; vertex 2 repeats 1).
struct CollisionGridRecord {
  uint16_t mVertex[3];
  uint8_t mSurface;   // ground: the surface kind; edge: the barrier edge kind
  uint8_t mSpare[7];  // 0
  uint16_t mClass;    // ground: 1 track and pit lane, 2 run-off and beyond; edge: 1
};
static_assert(sizeof(CollisionGridRecord) == 16);
static_assert(offsetof(CollisionGridRecord, mSurface) == 6);
static_assert(offsetof(CollisionGridRecord, mClass) == 14);

struct CollisionGridVertex {
  float x, y, z, w;
};
static_assert(sizeof(CollisionGridVertex) == 16);

constexpr size_t kCollisionGridMaxCells = 1u << 20;

// A validated view of a grid image.
class CollisionGrid {
 public:
  // Validates the image; on failure returns false with a message and leaves the view empty.
  // recordVertices is 3 for ground triangles and 2 for barrier edges.
  bool Parse(const uint8_t* image, size_t size, int recordVertices, std::string* error);
  // Parse, then relocate the image in place as the program keeps it: the four offsets become
  // absolute 32-bit addresses and the run-time float at 0x2C becomes 0. The image must lie below
  // 4 GB (the arena). A relocated image cannot be parsed again, which is what keeps a file from
  // being relocated twice.
  bool ParseAndRelocate(uint8_t* image, size_t size, int recordVertices, std::string* error);
  bool Valid() const { return mpHeader != nullptr; }

  const CollisionGridHeader& Header() const { return *mpHeader; }
  // The cell of a world position, each index clamped to the grid.
  uint32_t CellOf(float x, float z) const { return RowOf(z) * mpHeader->mCellsX + ColumnOf(x); }
  // The cell's column of an x and its row of a z, clamped to the grid (never decreasing with x or z).
  uint32_t ColumnOf(float x) const;
  uint32_t RowOf(float z) const;
  uint32_t CellStart(uint32_t cell) const { return mpStart[cell]; }
  uint32_t CellCount(uint32_t cell) const { return mpCount[cell]; }
  uint32_t RecordCount() const { return mRecordCount; }
  uint32_t VertexCount() const { return mVertexCount; }
  const CollisionGridRecord& Record(uint32_t i) const { return mpRecords[i]; }
  Vec4 Vertex(uint32_t i) const;
  const CollisionGridVertex* VertexTable() const { return mpVertices; }
  // Changes with every successful Parse, so views built on a grid can tell a new image at the same
  // address from the one they were built on.
  uint64_t Generation() const { return mGeneration; }

 private:
  const CollisionGridHeader* mpHeader = nullptr;
  const uint16_t* mpStart = nullptr;
  const uint16_t* mpCount = nullptr;
  const CollisionGridRecord* mpRecords = nullptr;
  const CollisionGridVertex* mpVertices = nullptr;
  uint32_t mRecordCount = 0;
  uint32_t mVertexCount = 0;
  uint64_t mGeneration = 0;
};

// A table the ground search derives from one grid image. Its memory is the host's (malloc),
// outside the game's heaps, because the console program has no such table; it is rebuilt on first
// use after every Parse (the grid's generation tells), and a copy starts empty and builds its own.
class GroundDerivedTable {
 public:
  GroundDerivedTable() = default;
  ~GroundDerivedTable() { Release(); }
  GroundDerivedTable(const GroundDerivedTable&) {}
  GroundDerivedTable& operator=(const GroundDerivedTable& other);

 protected:
  bool Current(const CollisionGrid& grid) const { return mpBlock != nullptr && mGeneration == grid.Generation(); }
  // Frees the table and forgets the grid it was built for.
  void Release();
  void* mpBlock = nullptr;
  uint64_t mGeneration = 0;
};

// The ground search's copy of a grid's triangles, four at a time: for each record, for each of its
// three edges, the edge's end vertex and its direction in x and z, laid out by component so four
// consecutive records load as one vector each. Built from the grid with the same float operations
// the single test uses, so a vector test gives the same values.
class GroundTriangleLanes : public GroundDerivedTable {
 public:
  // The table for this grid; null when out of host memory.
  const float* For(const CollisionGrid& grid);
  size_t Stride() const { return mStride; }
  static constexpr int kComponents = 12;

 private:
  size_t mStride = 0;
};

// The ground search's finer index: a cell holding many triangles is split into k x k sub-cells,
// each listing, in the cell's own order, the triangles whose x-z box (grown by a margin far wider
// than the rounding of the edge tests) reaches it. A point is tested against its sub-cell's list
// only, and since every triangle that could accept it is in that list, in the same order, the
// first one accepted is the one the whole cell's search accepts. Needle-thin triangles, whose
// rounded edge tests could reach past any margin, are listed in every sub-cell of their cell.
class GroundCellIndex : public GroundDerivedTable {
 public:
  // The records of the point's sub-cell of `cell` (the point's CellOf), as record indices: true
  // with *list and *count set; false when the cell is not split (or out of host memory), and the
  // whole cell is to be searched.
  bool Candidates(const CollisionGrid& grid, uint32_t cell, float x, float z, const uint32_t** list, uint32_t* count);
  // The highest ground the search can find for a point whose x and z lie in the box (a vertical
  // triangle's answer aside, which is the point's own height): the greatest height any record its
  // cells and sub-cells list reaches with the plane the query uses, over the triangle grown by
  // what the rounded edge tests may accept beyond it and with the rounding of the query's height.
  // Infinity when no bound is known (out of host memory, a triangle too sharp to bound listed
  // there, a box of more than kBoundCells cells or not a number); minus infinity when no record is
  // listed under the box.
  float HeightBound(const CollisionGrid& grid, float minX, float minZ, float maxX, float maxZ);
  // Cells holding at most this many records are searched whole.
  static constexpr uint32_t kSplitAbove = 8;
  static constexpr uint32_t kBoundCells = 16;

 private:
  // The table, built on first use after every Parse; null when out of host memory.
  const uint32_t* Data(const CollisionGrid& grid);
  void Build(const CollisionGrid& grid);
};

// Each ground triangle's first vertex and upward unit normal, worked out once by the operations the
// ground query would use on every call, so the query reads the same bits.
class GroundTrianglePlanes : public GroundDerivedTable {
 public:
  // Two vectors a record (vertex 0, normal); null when out of host memory.
  const Vec4* For(const CollisionGrid& grid) { return Current(grid) ? static_cast<const Vec4*>(mpBlock) : Build(grid); }

 private:
  const Vec4* Build(const CollisionGrid& grid);
};

// The ground triangles as the physics' ground query.
class CollisionGround : public GroundQuery {
 public:
  // An empty ground answers every query with the flat result (the point itself, +y, surface 0).
  CollisionGround() = default;
  explicit CollisionGround(const CollisionGrid* grid) : mpGrid(grid) {}
  void SetGrid(const CollisionGrid* grid) { mpGrid = grid; }

  // The triangle under (x, z) in the point's cell: 1 and its record index and the weights of its
  // vertices 0, 1 and 2 when found (weights 0 and 2 are the search's own, weight 1 what remains). skipClass 0 tests
  // every record, -1 skips class 2, any other value skips class 1. A point strictly inside a triangle
  // is found in it; a point exactly on an edge or a vertex is found in the one triangle that owns
  // it: the edge it lies on runs towards +z (towards +x along x) in that triangle. The hinted path
  // of QueryGround keeps the strict test (a point on the hinted triangle's edge is not inside).
  int FindTriangle(const Vec4& point, int32_t* triangle, float weights[3], int skipClass = 0) const;
  // w0 x vertex 0 + w1 x vertex 1 + w2 x vertex 2 of a triangle.
  Vec4 PointOnTriangle(int32_t triangle, const float weights[3]) const;
  // Height of the ground triangle under the position, 0 when none is found.
  float GetGroundHeight(const Vec4& point) const;

  // The ground query: the hinted triangle first, then the cell search; when both fail the hinted
  // triangle's plane is used all the same. Without a grid: the point itself, +y, surface 0. With a
  // grid, no triangle and no hint: false, *out left as it was (the caller keeps its contact).
  bool QueryGround(const Vec4& point, GroundHit* out, int skipClass = 0, int32_t* hint = nullptr) const override;
  // The cell index's bound; infinity without a grid.
  float HeightBound(float minX, float minZ, float maxX, float maxZ) const override;

  // The point on the triangle's plane vertically above or below p, and the upward unit normal.
  void OnPlane(int32_t triangle, const Vec4& p, Vec4* onPlane, Vec4* normal) const;

 private:
  // Strict: all three cross products negative; with ties also the owned zero ones.
  bool Inside(int32_t triangle, const Vec4& p, float weights[3], bool ties = false) const;
  const CollisionGrid* mpGrid = nullptr;
  mutable GroundTriangleLanes mLanes;
  mutable GroundCellIndex mIndex;
  mutable GroundTrianglePlanes mPlanes;
};

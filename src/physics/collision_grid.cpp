#include "physics/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ee/addr32.h"

namespace {

bool Fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// A table of count x size bytes at offset lies inside the image and is 2-byte aligned at least.
bool TableFits(uint32_t offset, uint64_t count, uint64_t size, size_t imageSize, uint32_t align) {
  if (offset % align != 0) return false;
  const uint64_t end = static_cast<uint64_t>(offset) + count * size;
  return offset >= sizeof(CollisionGridHeader) && end <= imageSize;
}

bool Finite(float f) { return f == f && f - f == 0.0f; }

// Beyond this a coordinate is damage, not a circuit: the physics would lose all precision there.
constexpr float kCoordinateLimit = 1.0e6f;
bool InRange(float f) { return Finite(f) && f >= -kCoordinateLimit && f <= kCoordinateLimit; }

}  // namespace

bool CollisionGrid::Parse(const uint8_t* image, size_t size, int recordVertices, std::string* error) {
  *this = CollisionGrid{};
  if (image == nullptr || size < sizeof(CollisionGridHeader)) return Fail(error, "collision grid: file too short");
  if (reinterpret_cast<uintptr_t>(image) % 4 != 0) return Fail(error, "collision grid: image not aligned");
  const auto* h = reinterpret_cast<const CollisionGridHeader*>(image);
  if (!InRange(h->mMinX) || !InRange(h->mMinZ) || !InRange(h->mMaxX) || !InRange(h->mMaxZ) || !(h->mMaxX >= h->mMinX) ||
      !(h->mMaxZ >= h->mMinZ) || !(h->mCellX > 0.0f) || !(h->mCellZ > 0.0f) || !InRange(h->mCellX) ||
      !InRange(h->mCellZ))
    return Fail(error, "collision grid: bad extent or cell size");
  const uint64_t cells = static_cast<uint64_t>(h->mCellsX) * h->mCellsZ;
  if (cells == 0 || cells > kCollisionGridMaxCells) return Fail(error, "collision grid: bad cell counts");
  if (!TableFits(h->mStartOffset, cells, 2, size, 2) || !TableFits(h->mCountOffset, cells, 2, size, 2))
    return Fail(error, "collision grid: cell tables outside the file");
  const auto* start = reinterpret_cast<const uint16_t*>(image + h->mStartOffset);
  const auto* count = reinterpret_cast<const uint16_t*>(image + h->mCountOffset);
  // The record table holds as many records as the cells reach (the last cell's start + count).
  uint64_t records = 0;
  for (uint64_t c = 0; c < cells; ++c) records = std::max<uint64_t>(records, uint64_t{start[c]} + count[c]);
  if (!TableFits(h->mRecordOffset, records, sizeof(CollisionGridRecord), size, 4))
    return Fail(error, "collision grid: records outside the file");
  if (h->mVertexOffset % 4 != 0 || h->mVertexOffset < sizeof(CollisionGridHeader) || h->mVertexOffset > size)
    return Fail(error, "collision grid: vertices outside the file");
  const uint64_t vertices = (size - h->mVertexOffset) / sizeof(CollisionGridVertex);
  const auto* recs = reinterpret_cast<const CollisionGridRecord*>(image + h->mRecordOffset);
  for (uint64_t r = 0; r < records; ++r)
    for (int v = 0; v < recordVertices; ++v)
      if (recs[r].mVertex[v] >= vertices) return Fail(error, "collision grid: vertex index out of range");
  const auto* verts = reinterpret_cast<const CollisionGridVertex*>(image + h->mVertexOffset);
  for (uint64_t v = 0; v < vertices; ++v)
    if (!Finite(verts[v].x) || !Finite(verts[v].y) || !Finite(verts[v].z))
      return Fail(error, "collision grid: vertex not a number");
    else if (!InRange(verts[v].x) || !InRange(verts[v].y) || !InRange(verts[v].z))
      return Fail(error, "collision grid: vertex out of range");
  mpHeader = h;
  mpStart = start;
  mpCount = count;
  mpRecords = recs;
  mpVertices = verts;
  mRecordCount = static_cast<uint32_t>(records);
  mVertexCount = static_cast<uint32_t>(vertices);
  static uint64_t sGenerations = 0;
  mGeneration = ++sGenerations;
  return true;
}

bool CollisionGrid::ParseAndRelocate(uint8_t* image, size_t size, int recordVertices, std::string* error) {
  if (!Parse(image, size, recordVertices, error)) return false;
  if (reinterpret_cast<uintptr_t>(image) + size > 0xFFFFFFFFu) {
    *this = CollisionGrid{};
    return Fail(error, "collision grid: image above 4 GB cannot be relocated");
  }
  auto* h = reinterpret_cast<CollisionGridHeader*>(image);
  for (uint32_t* field : {&h->mStartOffset, &h->mCountOffset, &h->mRecordOffset, &h->mVertexOffset})
    *field = Addr32<uint8_t>(image + *field).mValue;
  h->mTrackLength = 0.0f;
  return true;
}

namespace {

uint32_t ClampedIndex(float v, float origin, float cell, uint16_t n) {
  const float f = (v - origin) / cell;
  // Compare as floats first so positions far outside the grid cannot overflow the conversion.
  if (!(f > 0.0f)) return 0u;
  if (f >= static_cast<float>(n)) return static_cast<uint32_t>(n - 1);
  return std::min(static_cast<uint32_t>(f), static_cast<uint32_t>(n - 1));
}

}  // namespace

uint32_t CollisionGrid::ColumnOf(float x) const {
  return ClampedIndex(x, mpHeader->mMinX, mpHeader->mCellX, mpHeader->mCellsX);
}

uint32_t CollisionGrid::RowOf(float z) const {
  return ClampedIndex(z, mpHeader->mMinZ, mpHeader->mCellZ, mpHeader->mCellsZ);
}

Vec4 CollisionGrid::Vertex(uint32_t i) const {
  const CollisionGridVertex& v = mpVertices[i];
  return V4(v.x, v.y, v.z, 0.0f);
}

bool CollisionGround::Inside(int32_t triangle, const Vec4& p, float weights[3], bool ties) const {
  // The y components of Cross(q2 - q1, p - q2) and its two turns, written out (the same float
  // operations, so the same bits) and tested one by one: most triangles of a cell fail on the
  // first edge, and the search is the physics' hottest loop.
  const CollisionGridRecord& r = mpGrid->Record(static_cast<uint32_t>(triangle));
  const CollisionGridVertex* vertices = mpGrid->VertexTable();
  const CollisionGridVertex& q1 = vertices[r.mVertex[0]];
  const CollisionGridVertex& q2 = vertices[r.mVertex[1]];
  const CollisionGridVertex& q3 = vertices[r.mVertex[2]];
  // The tie rule: a point on an edge (a zero cross product) belongs to the triangle whose edge runs
  // towards +z (or, along x, towards +x). A shared edge runs the other way in its neighbour, so
  // exactly one of the two owns it, and the same holds round a shared vertex.
  const auto side = [ties, &p](const CollisionGridVertex& from, const CollisionGridVertex& to, float& cross) {
    const float ex = to.x - from.x, ez = to.z - from.z;
    cross = ez * (p.x - to.x) - ex * (p.z - to.z);
    return cross < 0.0f || (ties && cross == 0.0f && (ez > 0.0f || (ez == 0.0f && ex > 0.0f)));
  };
  float a, b, c;
  if (!side(q1, q2, a) || !side(q2, q3, b) || !side(q3, q1, c)) return false;
  const float n = (q2.z - q1.z) * (q3.x - q2.x) - (q2.x - q1.x) * (q3.z - q2.z);
  if (!(n != 0.0f)) return false;  // a degenerate triangle owns nothing
  weights[0] = b / n;
  weights[2] = a / n;
  weights[1] = 1.0f - weights[0] - weights[2];
  return true;
}

GroundDerivedTable& GroundDerivedTable::operator=(const GroundDerivedTable& other) {
  if (this != &other) Release();
  return *this;
}

void GroundDerivedTable::Release() {
  std::free(mpBlock);
  mpBlock = nullptr;
  mGeneration = 0;
}

const float* GroundTriangleLanes::For(const CollisionGrid& grid) {
  if (Current(grid)) return static_cast<const float*>(mpBlock);
  Release();
  // Whole vectors past the last record read padding: NaN, which no test accepts.
  const size_t stride = (static_cast<size_t>(grid.RecordCount()) + 3) & ~size_t{3};
  auto* data = static_cast<float*>(std::malloc(stride * kComponents * sizeof(float)));
  if (data == nullptr) return nullptr;
  const float nan = __builtin_nanf("");
  for (size_t i = 0; i < stride * kComponents; ++i) data[i] = nan;
  const CollisionGridVertex* v = grid.VertexTable();
  for (uint32_t i = 0; i < grid.RecordCount(); ++i) {
    const CollisionGridRecord& r = grid.Record(i);
    for (int e = 0; e < 3; ++e) {
      const CollisionGridVertex& from = v[r.mVertex[e]];
      const CollisionGridVertex& to = v[r.mVertex[(e + 1) % 3]];
      data[(e * 4 + 0) * stride + i] = to.x;
      data[(e * 4 + 1) * stride + i] = to.z;
      data[(e * 4 + 2) * stride + i] = to.x - from.x;
      data[(e * 4 + 3) * stride + i] = to.z - from.z;
    }
  }
  mpBlock = data;
  mStride = stride;
  mGeneration = grid.Generation();
  return data;
}

namespace {

// The sub-cell a coordinate falls in, clamped to the cell's k sub-cells. Monotonic in v, and used
// both for the points searched and for the bounds of the triangles listed, so a point inside a
// triangle's grown box always lands in a sub-cell that lists the triangle, whatever the rounding.
// A product by the sub-cell size's inverse is as monotonic as the quotient and cheaper.
inline uint32_t SubIndex(float v, float origin, float inverse, uint32_t k) {
  const float f = (v - origin) * inverse;
  if (!(f > 0.0f)) return 0;
  if (f >= static_cast<float>(k)) return k - 1;
  return std::min(static_cast<uint32_t>(f), k - 1);
}

// A split cell's block: k, the cell's origin and inverse sub-cell size in x and z, then k x k + 1
// starts.
constexpr uint32_t kBlockHeader = 5;
constexpr uint32_t kMaxSplit = 16;
// A split cell has about this many sub-cells for each of its records.
constexpr uint32_t kSubCellsPerRecord = 2;
// An angle whose sine is below this makes a needle (listed everywhere in its cell).
constexpr double kThinSine = 0.05;
// A triangle's box grows by this much, plus its size and its distance from the origin times the
// factors: the edge tests round by a few parts in 10^7 of those, a thousand times less.
constexpr double kMarginAbsolute = 1e-3;
constexpr double kMarginOfSize = 1e-3;
constexpr double kMarginOfPosition = 1e-5;

uint32_t SplitOf(uint32_t count) {
  uint32_t k = 1;
  while (k < kMaxSplit && count * kSubCellsPerRecord > k * k) k *= 2;
  return k;
}

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

struct SubCellGeometry {
  uint32_t k;
  float ox, oz, ix, iz;  // origin, inverse sub-cell size
};

struct SubRange {
  uint32_t x0, x1, z0, z1;
  uint64_t Cells() const { return uint64_t{x1 - x0 + 1} * (z1 - z0 + 1); }
};

// A record's corners in x and z, their box and the margin round it.
struct Footprint {
  double x[3], z[3];
  double minX, maxX, minZ, maxZ;
  double margin;
  bool needle;
};

Footprint FootprintOf(const CollisionGrid& grid, const CollisionGridRecord& r) {
  const CollisionGridVertex* v = grid.VertexTable();
  Footprint f;
  for (int i = 0; i < 3; ++i) {
    f.x[i] = v[r.mVertex[i]].x;
    f.z[i] = v[r.mVertex[i]].z;
  }
  double length[3];
  for (int e = 0; e < 3; ++e) length[e] = std::hypot(f.x[(e + 1) % 3] - f.x[e], f.z[(e + 1) % 3] - f.z[e]);
  const double twiceArea = std::fabs((f.x[1] - f.x[0]) * (f.z[2] - f.z[1]) - (f.z[1] - f.z[0]) * (f.x[2] - f.x[1]));
  f.needle = false;
  for (int e = 0; e < 3; ++e) {
    // The angle between edge e and the edge before it.
    const double lengths = length[e] * length[(e + 2) % 3];
    if (!(lengths > 0.0) || !(twiceArea / lengths >= kThinSine)) f.needle = true;
  }
  f.minX = std::min({f.x[0], f.x[1], f.x[2]});
  f.maxX = std::max({f.x[0], f.x[1], f.x[2]});
  f.minZ = std::min({f.z[0], f.z[1], f.z[2]});
  f.maxZ = std::max({f.z[0], f.z[1], f.z[2]});
  const double far = std::max({std::fabs(f.minX), std::fabs(f.maxX), std::fabs(f.minZ), std::fabs(f.maxZ)});
  f.margin = kMarginAbsolute + kMarginOfSize * std::max(f.maxX - f.minX, f.maxZ - f.minZ) + kMarginOfPosition * far;
  return f;
}

SubRange RangeOf(const CollisionGrid& grid, const CollisionGridRecord& r, const SubCellGeometry& g) {
  const Footprint f = FootprintOf(grid, r);
  if (f.needle) return {0, g.k - 1, 0, g.k - 1};
  const double m = f.margin;
  return {SubIndex(static_cast<float>(f.minX - m), g.ox, g.ix, g.k),
          SubIndex(static_cast<float>(f.maxX + m), g.ox, g.ix, g.k),
          SubIndex(static_cast<float>(f.minZ - m), g.oz, g.iz, g.k),
          SubIndex(static_cast<float>(f.maxZ + m), g.oz, g.iz, g.k)};
}

// The upward unit normal of a triangle with first vertex q1.
Vec4 UpwardNormal(const CollisionGrid& grid, const CollisionGridRecord& r, const Vec4& q1) {
  const Vec4 n = Normalised(Cross(grid.Vertex(r.mVertex[2]) - q1, grid.Vertex(r.mVertex[1]) - q1));
  return n.y < 0.0f ? -n : n;
}

// The highest ground point OnPlane can give for a point the search accepts in this record.
// Rounded, an edge test accepts points outside its edge by at most 4 ulps of their distance from
// the edge's end (about 3.6e-7 of it), so the accepted points lie within the triangle grown by
// that much at each edge, which reaches out by that over the sine of half the sharpest corner's
// angle: the reach below allows some thirty times that, and at least the sub-cell margin. The
// plane's height is linear, so over the grown triangle it is greatest at a corner plus the slope
// times the reach. OnPlane's four roundings add a few parts in 10^7 of the terms it sums: the
// allowance is a hundred times that. A vertical triangle answers with the point's own height
// (minus infinity); a corner too sharp to bound gives infinity.
double HeightTop(const CollisionGrid& grid, const CollisionGridRecord& r) {
  const Vec4 q1 = grid.Vertex(r.mVertex[0]);
  const Vec4 n = UpwardNormal(grid, r, q1);
  if (!(n.y > 1e-6f)) return -std::numeric_limits<double>::infinity();
  const Footprint f = FootprintOf(grid, r);
  double sharpest = 1.0, size = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    const double ax = f.x[a] - f.x[i], az = f.z[a] - f.z[i], bx = f.x[b] - f.x[i], bz = f.z[b] - f.z[i];
    const double angle = std::atan2(std::fabs(ax * bz - az * bx), ax * bx + az * bz);
    sharpest = std::min(sharpest, std::sin(0.5 * angle));
    size = std::max(size, std::hypot(ax, az));
  }
  if (!(sharpest > 1e-4)) return std::numeric_limits<double>::infinity();
  const double reach = f.margin + 1e-5 * size / sharpest;
  const double nx = n.x, ny = n.y, nz = n.z;
  double top = -std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) top = std::max(top, q1.y - (nx * (f.x[i] - q1.x) + nz * (f.z[i] - q1.z)) / ny);
  const double slope = std::hypot(nx, nz) / ny;
  const double span = (f.maxX - f.minX) + (f.maxZ - f.minZ) + 2.0 * reach;
  return top + slope * reach + 1e-5 * (std::fabs(q1.y) + (std::fabs(nx) + std::fabs(nz)) / ny * span) + 1e-6;
}

SubCellGeometry GeometryOf(const CollisionGrid& grid, uint32_t cell) {
  const CollisionGridHeader& h = grid.Header();
  const uint32_t k = SplitOf(grid.CellCount(cell));
  const float cx = static_cast<float>(cell % h.mCellsX), cz = static_cast<float>(cell / h.mCellsX);
  const float kf = static_cast<float>(k);
  return {k, h.mMinX + h.mCellX * cx, h.mMinZ + h.mCellZ * cz, kf / h.mCellX, kf / h.mCellZ};
}

}  // namespace

void GroundCellIndex::Build(const CollisionGrid& grid) {
  const uint32_t cells = static_cast<uint32_t>(grid.Header().mCellsX) * grid.Header().mCellsZ;
  // First the size: the cell table and the cells' height bounds, each split cell's block, every
  // listing of a record.
  uint64_t size = uint64_t{cells} * 2;
  for (uint32_t c = 0; c < cells; ++c) {
    if (grid.CellCount(c) <= kSplitAbove) continue;
    const SubCellGeometry g = GeometryOf(grid, c);
    size += kBlockHeader + 2 * g.k * g.k + 1;
    for (uint32_t i = grid.CellStart(c); i < grid.CellStart(c) + grid.CellCount(c); ++i)
      size += RangeOf(grid, grid.Record(i), g).Cells();
  }
  if (size > UINT32_MAX) return;
  auto* data = static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t)));
  auto* tops = static_cast<float*>(std::malloc((size_t{grid.RecordCount()} + 1) * sizeof(float)));
  if (data == nullptr || tops == nullptr) {
    std::free(data);
    std::free(tops);
    return;
  }
  for (uint32_t i = 0; i < grid.RecordCount(); ++i) tops[i] = UpperBoundFloat(HeightTop(grid, grid.Record(i)));
  const auto highest = [tops](float top, uint32_t record) { return std::max(top, tops[record]); };
  for (uint32_t c = 0; c < cells; ++c) {
    float top = -std::numeric_limits<float>::infinity();
    for (uint32_t i = grid.CellStart(c); i < grid.CellStart(c) + grid.CellCount(c); ++i) top = highest(top, i);
    data[cells + c] = Bits(top);
  }
  uint32_t next = cells * 2;
  for (uint32_t c = 0; c < cells; ++c) {
    if (grid.CellCount(c) <= kSplitAbove) continue;
    const SubCellGeometry g = GeometryOf(grid, c);
    const uint32_t subCells = g.k * g.k;
    uint32_t* block = data + next;
    data[c] = next;
    block[0] = g.k;
    block[1] = Bits(g.ox);
    block[2] = Bits(g.oz);
    block[3] = Bits(g.ix);
    block[4] = Bits(g.iz);
    uint32_t* starts = block + kBlockHeader;
    uint32_t* bounds = starts + subCells + 1;
    const uint32_t first = grid.CellStart(c), end = first + grid.CellCount(c);
    // Count per sub-cell, turn the counts into starts, then fill in the cell's order.
    for (uint32_t i = first; i < end; ++i) {
      const SubRange r = RangeOf(grid, grid.Record(i), g);
      for (uint32_t sz = r.z0; sz <= r.z1; ++sz)
        for (uint32_t sx = r.x0; sx <= r.x1; ++sx) ++starts[sz * g.k + sx + 1];
    }
    starts[0] = next + kBlockHeader + 2 * subCells + 1;
    for (uint32_t j = 1; j <= subCells; ++j) starts[j] += starts[j - 1];
    uint32_t* fill = static_cast<uint32_t*>(std::malloc(subCells * sizeof(uint32_t)));
    if (fill == nullptr) {
      std::free(data);
      std::free(tops);
      return;
    }
    std::memcpy(fill, starts, subCells * sizeof(uint32_t));
    for (uint32_t i = first; i < end; ++i) {
      const SubRange r = RangeOf(grid, grid.Record(i), g);
      for (uint32_t sz = r.z0; sz <= r.z1; ++sz)
        for (uint32_t sx = r.x0; sx <= r.x1; ++sx) data[fill[sz * g.k + sx]++] = i;
    }
    std::free(fill);
    for (uint32_t j = 0; j < subCells; ++j) {
      float top = -std::numeric_limits<float>::infinity();
      for (uint32_t n = starts[j]; n < starts[j + 1]; ++n) top = highest(top, data[n]);
      bounds[j] = Bits(top);
    }
    next = starts[subCells];
  }
  std::free(tops);
  mpBlock = data;
}

const uint32_t* GroundCellIndex::Data(const CollisionGrid& grid) {
  // Built once a grid: a build that ran out of memory leaves every cell to the whole search.
  if (mGeneration != grid.Generation()) {
    Release();
    mGeneration = grid.Generation();
    Build(grid);
  }
  return static_cast<const uint32_t*>(mpBlock);
}

bool GroundCellIndex::Candidates(const CollisionGrid& grid, uint32_t cell, float x, float z, const uint32_t** list,
                                 uint32_t* count) {
  const uint32_t* data = Data(grid);
  if (data == nullptr || data[cell] == 0) return false;
  const uint32_t* block = data + data[cell];
  const uint32_t k = block[0];
  const uint32_t j = SubIndex(z, FromBits(block[2]), FromBits(block[4]), k) * k +
                     SubIndex(x, FromBits(block[1]), FromBits(block[3]), k);
  const uint32_t* starts = block + kBlockHeader;
  *list = data + starts[j];
  *count = starts[j + 1] - starts[j];
  return true;
}

float GroundCellIndex::HeightBound(const CollisionGrid& grid, float minX, float minZ, float maxX, float maxZ) {
  constexpr float kNone = std::numeric_limits<float>::infinity();
  const uint32_t* data = Data(grid);
  if (data == nullptr || !(minX <= maxX && minZ <= maxZ)) return kNone;
  // The clamped indices never decrease with the coordinate, so every point of the box has its
  // cell, and its sub-cell, between those of the box's corners.
  const uint32_t x0 = grid.ColumnOf(minX), x1 = grid.ColumnOf(maxX);
  const uint32_t z0 = grid.RowOf(minZ), z1 = grid.RowOf(maxZ);
  if (uint64_t{x1 - x0 + 1} * (z1 - z0 + 1) > kBoundCells) return kNone;
  const uint32_t columns = grid.Header().mCellsX, cells = columns * grid.Header().mCellsZ;
  float top = -kNone;
  for (uint32_t cz = z0; cz <= z1; ++cz)
    for (uint32_t cx = x0; cx <= x1; ++cx) {
      const uint32_t cell = cz * columns + cx;
      if (data[cell] == 0) {
        top = std::max(top, FromBits(data[cells + cell]));
        continue;
      }
      const uint32_t* block = data + data[cell];
      const uint32_t k = block[0];
      const float ox = FromBits(block[1]), oz = FromBits(block[2]), ix = FromBits(block[3]), iz = FromBits(block[4]);
      const uint32_t* bounds = block + kBlockHeader + k * k + 1;
      const uint32_t sx0 = SubIndex(minX, ox, ix, k), sx1 = SubIndex(maxX, ox, ix, k);
      const uint32_t sz0 = SubIndex(minZ, oz, iz, k), sz1 = SubIndex(maxZ, oz, iz, k);
      for (uint32_t sz = sz0; sz <= sz1; ++sz)
        for (uint32_t sx = sx0; sx <= sx1; ++sx) top = std::max(top, FromBits(bounds[sz * k + sx]));
    }
  return top;
}

namespace {

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));

inline Lanes LoadLanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Lanes whose three edge crosses at (px, pz) are all <= 0: every record the single test (with
// ties) could accept, by the same operations; the single test then decides.
inline unsigned CandidateLanes(const float* lanes, size_t stride, size_t i, Lanes px, Lanes pz) {
  LaneMask all = {-1, -1, -1, -1};
  for (int e = 0; e < 3; ++e) {
    const Lanes tx = LoadLanes(lanes + (e * 4 + 0) * stride + i);
    const Lanes tz = LoadLanes(lanes + (e * 4 + 1) * stride + i);
    const Lanes ex = LoadLanes(lanes + (e * 4 + 2) * stride + i);
    const Lanes ez = LoadLanes(lanes + (e * 4 + 3) * stride + i);
    const Lanes cross = ez * (px - tx) - ex * (pz - tz);
    all &= cross <= 0.0f;
  }
  return (all[0] ? 1u : 0u) | (all[1] ? 2u : 0u) | (all[2] ? 4u : 0u) | (all[3] ? 8u : 0u);
}

}  // namespace

int CollisionGround::FindTriangle(const Vec4& point, int32_t* triangle, float weights[3], int skipClass) const {
  if (mpGrid == nullptr || !mpGrid->Valid()) return 0;
  const uint32_t cell = mpGrid->CellOf(point.x, point.z);
  const uint32_t first = mpGrid->CellStart(cell);
  const uint32_t count = mpGrid->CellCount(cell);
  const auto tryRecord = [&](uint32_t i) {
    const uint16_t cls = mpGrid->Record(i).mClass;
    if (skipClass == -1 && cls == 2) return false;
    if (skipClass != 0 && skipClass != -1 && cls == 1) return false;
    if (!Inside(static_cast<int32_t>(i), point, weights, true)) return false;
    *triangle = static_cast<int32_t>(i);
    return true;
  };
  // A split cell: only its sub-cell's records, in the cell's order.
  const uint32_t* list;
  uint32_t listed;
  if (mIndex.Candidates(*mpGrid, cell, point.x, point.z, &list, &listed)) {
    for (uint32_t n = 0; n < listed; ++n)
      if (tryRecord(list[n])) return 1;
    return 0;
  }
  // Four records a step rule most of the cell out; the rest go through the single test in order.
  const float* lanes = mLanes.For(*mpGrid);
  if (lanes == nullptr) {
    for (uint32_t i = first; i < first + count; ++i)
      if (tryRecord(i)) return 1;
    return 0;
  }
  const size_t stride = mLanes.Stride();
  const Lanes px = {point.x, point.x, point.x, point.x}, pz = {point.z, point.z, point.z, point.z};
  const uint32_t end = first + count;
  for (uint32_t base = first & ~3u; base < end; base += 4) {
    unsigned lanesSet = CandidateLanes(lanes, stride, base, px, pz);
    for (; lanesSet != 0; lanesSet &= lanesSet - 1) {
      const uint32_t i = base + static_cast<uint32_t>(__builtin_ctz(lanesSet));
      if (i >= first && i < end && tryRecord(i)) return 1;
    }
  }
  return 0;
}

Vec4 CollisionGround::PointOnTriangle(int32_t triangle, const float weights[3]) const {
  const CollisionGridRecord& r = mpGrid->Record(static_cast<uint32_t>(triangle));
  return mpGrid->Vertex(r.mVertex[0]) * weights[0] + mpGrid->Vertex(r.mVertex[1]) * weights[1] +
         mpGrid->Vertex(r.mVertex[2]) * weights[2];
}

const Vec4* GroundTrianglePlanes::Build(const CollisionGrid& grid) {
  Release();
  auto* data = static_cast<Vec4*>(std::malloc((size_t{grid.RecordCount()} * 2 + 1) * sizeof(Vec4)));
  if (data == nullptr) return nullptr;
  for (uint32_t i = 0; i < grid.RecordCount(); ++i) {
    const CollisionGridRecord& r = grid.Record(i);
    data[2 * i] = grid.Vertex(r.mVertex[0]);
    data[2 * i + 1] = UpwardNormal(grid, r, data[2 * i]);
  }
  mpBlock = data;
  mGeneration = grid.Generation();
  return data;
}

void CollisionGround::OnPlane(int32_t triangle, const Vec4& p, Vec4* onPlane, Vec4* normal) const {
  const Vec4* planes = mPlanes.For(*mpGrid);
  Vec4 q1, n;
  if (planes != nullptr) {
    q1 = planes[2 * triangle];
    n = planes[2 * triangle + 1];
  } else {
    const CollisionGridRecord& r = mpGrid->Record(static_cast<uint32_t>(triangle));
    q1 = mpGrid->Vertex(r.mVertex[0]);
    n = UpwardNormal(*mpGrid, r, q1);
  }
  // A vertical triangle has no height to give: keep the point's own height with an upward normal.
  if (!(n.y > 1e-6f)) {
    *onPlane = V4(p.x, p.y, p.z, 1.0f);
    *normal = V4(0, 1, 0);
    return;
  }
  const float y = q1.y - (n.x * (p.x - q1.x) + n.z * (p.z - q1.z)) / n.y;
  *onPlane = V4(p.x, y, p.z, 1.0f);
  *normal = n;
}

float CollisionGround::GetGroundHeight(const Vec4& point) const {
  int32_t tri;
  float w[3];
  if (!FindTriangle(point, &tri, w, 0)) return 0.0f;
  return PointOnTriangle(tri, w).y;
}

bool CollisionGround::QueryGround(const Vec4& point, GroundHit* out, int skipClass, int32_t* hint) const {
  if (mpGrid == nullptr || !mpGrid->Valid()) {
    out->mPoint = V4(point.x, point.y, point.z, 1.0f);
    out->mNormal = V4(0, 1, 0);
    out->mSurface = 0;
    return true;
  }
  float w[3];
  int32_t tri = -1;
  const bool hinted = hint != nullptr && *hint >= 0 && static_cast<uint32_t>(*hint) < mpGrid->RecordCount();
  if (hinted && Inside(*hint, point, w)) {
    tri = *hint;
  } else if (!FindTriangle(point, &tri, w, skipClass)) {
    if (!hinted) return false;  // no ground here: the caller keeps its previous contact
    tri = *hint;
  }
  OnPlane(tri, point, &out->mPoint, &out->mNormal);
  out->mSurface = mpGrid->Record(static_cast<uint32_t>(tri)).mSurface;
  if (hint) *hint = tri;
  return true;
}

float CollisionGround::HeightBound(float minX, float minZ, float maxX, float maxZ) const {
  if (mpGrid == nullptr || !mpGrid->Valid()) return std::numeric_limits<float>::infinity();
  return mIndex.HeightBound(*mpGrid, minX, minZ, maxX, maxZ);
}

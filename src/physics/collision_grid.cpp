#include "physics/collision_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

uint32_t CollisionGrid::CellOf(float x, float z) const {
  const CollisionGridHeader& h = *mpHeader;
  auto index = [](float v, float origin, float cell, uint16_t n) {
    const float f = (v - origin) / cell;
    // Compare as floats first so positions far outside the grid cannot overflow the conversion.
    if (!(f > 0.0f)) return 0u;
    if (f >= static_cast<float>(n)) return static_cast<uint32_t>(n - 1);
    return std::min(static_cast<uint32_t>(f), static_cast<uint32_t>(n - 1));
  };
  return index(z, h.mMinZ, h.mCellZ, h.mCellsZ) * h.mCellsX + index(x, h.mMinX, h.mCellX, h.mCellsX);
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

GroundTriangleLanes::~GroundTriangleLanes() { std::free(mpData); }

GroundTriangleLanes& GroundTriangleLanes::operator=(const GroundTriangleLanes& other) {
  if (this != &other) {
    std::free(mpData);
    mpData = nullptr;
    mStride = 0;
    mGeneration = 0;
  }
  return *this;
}

const float* GroundTriangleLanes::For(const CollisionGrid& grid) {
  if (mpData != nullptr && mGeneration == grid.Generation()) return mpData;
  std::free(mpData);
  mpData = nullptr;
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
  mpData = data;
  mStride = stride;
  mGeneration = grid.Generation();
  return mpData;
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

void CollisionGround::OnPlane(int32_t triangle, const Vec4& p, Vec4* onPlane, Vec4* normal) const {
  const CollisionGridRecord& r = mpGrid->Record(static_cast<uint32_t>(triangle));
  const Vec4 q1 = mpGrid->Vertex(r.mVertex[0]);
  Vec4 n = Normalised(Cross(mpGrid->Vertex(r.mVertex[2]) - q1, mpGrid->Vertex(r.mVertex[1]) - q1));
  if (n.y < 0.0f) n = -n;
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

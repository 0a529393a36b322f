#include "tools/mkdisc/collision_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "physics/collision_grid.h"

namespace mkdisc {

namespace {

constexpr float kGroundStep = 2.0f;
// On a lap longer than kLongLap, cross-sections lie this far apart where the track runs straight
// away from the pits: the grid's record tables would not hold such a lap cut every 2 m.
constexpr float kStraightGroundStep = 8.0f;
constexpr float kLongLap = 3000.0f;
constexpr float kBeyondBarrier = 2.0f;  // ground behind a barrier, for parts thrown over it

// The y component of (b - a) x (c - b): negative for the winding the ground search wants.
float Winding(const float a[3], const float b[3], const float c[3]) {
  const float ux = b[0] - a[0], uz = b[2] - a[2], vx = c[0] - b[0], vz = c[2] - b[2];
  return uz * vx - ux * vz;
}

void AddQuad(std::vector<CollisionPrimitive>& out, const float a[2], const float b[2], const float c[2],
             const float d[2], uint8_t surface, uint16_t cls) {
  // a, b on one cross-section, c, d on the next (same lateral order).
  const float* tris[2][3] = {{a, b, c}, {b, d, c}};
  for (auto& t : tris) {
    CollisionPrimitive p;
    for (int v = 0; v < 3; ++v) {
      p.mVertex[v][0] = t[v][0];
      p.mVertex[v][1] = 0.0f;
      p.mVertex[v][2] = t[v][1];
    }
    p.mSurface = surface;
    p.mClass = cls;
    out.push_back(p);
  }
}

void AddEdge(std::vector<CollisionPrimitive>& out, float x0, float z0, float x1, float z1, uint8_t kind) {
  CollisionPrimitive p;
  const float v[3][3] = {{x0, 0.0f, z0}, {x1, 0.0f, z1}, {x1, 0.0f, z1}};
  std::memcpy(p.mVertex, v, sizeof v);
  p.mSurface = kind;
  p.mClass = 1;
  out.push_back(p);
}

// A barrier edge from (x0, z0) to (x1, z1) that faces (fx, fz): an edge stops only what comes from
// the side its normal points to (the physics takes the normal as (dz, -dx) of the edge).
void AddEdgeFacing(std::vector<CollisionPrimitive>& out, float x0, float z0, float x1, float z1, float fx, float fz) {
  if ((z1 - z0) * fx - (x1 - x0) * fz >= 0.0f)
    AddEdge(out, x0, z0, x1, z1, kSampleBarrierKind);
  else
    AddEdge(out, x1, z1, x0, z0, kSampleBarrierKind);
}

// Lateral stations of a cross-section of the main track, kept in order and clear of the bend's
// centre on the inside of tight corners.
std::vector<float> Stations(const CircuitSample& s) {
  const float e = kCircuitTrackHalfWidth + kCircuitKerbWidth;
  std::vector<float> st = {-(e + s.mRunOffLeft + kBeyondBarrier),
                           -(e + s.mRunOffLeft),
                           -e,
                           -kCircuitTrackHalfWidth,
                           kCircuitTrackHalfWidth,
                           e,
                           e + s.mRunOffRight,
                           e + s.mRunOffRight + kBeyondBarrier};
  if (std::fabs(s.mCurvature) > 1e-6f) {
    const float limit = 1.0f / std::fabs(s.mCurvature) - 0.5f;
    for (float& l : st) {
      if (s.mCurvature > 0.0f)
        l = std::min(l, limit);
      else
        l = std::max(l, -limit);
    }
  }
  for (size_t i = 1; i < st.size(); ++i) st[i] = std::max(st[i], st[i - 1] + 0.05f);
  return st;
}

bool InRange(float d, float from, float to) { return d >= from && d <= to; }

// The pit lane centre's distance from the main straight's centre line at a z of the straight
// (the lane runs beside the straight, entry to exit); 0 beyond its ends.
float PitLaneOffsetAt(const CircuitGeometry& g, float z) {
  float best = 1e30f, offset = 0.0f;
  for (const CircuitSample& p : g.mPitLane)
    if (std::fabs(p.mZ - z) < best) {
      best = std::fabs(p.mZ - z);
      offset = std::fabs(p.mX);
    }
  return best <= kGroundStep ? offset : 0.0f;
}

// The distances of the main track's cross-sections, from 0 to the lap length: every 2 m, and on a
// long lap further apart along straights outside the pit straight.
std::vector<float> TrackSections(const CircuitGeometry& g) {
  std::vector<float> out;
  const float pitFrom = g.mPitEntryDistance - 20.0f, pitTo = g.mPitExitDistance + 20.0f;
  float d = 0.0f;
  while (d < g.mLength) {
    out.push_back(d);
    const float next = d + kStraightGroundStep;
    bool straight = g.mLength > kLongLap && next < g.mLength && d > pitTo && next < pitFrom;
    for (float x = d; straight && x <= next; x += 1.0f)
      if (std::fabs(g.At(x).mCurvature) > 1e-6f) straight = false;
    d = straight ? next : d + kGroundStep;
  }
  out.push_back(g.mLength);
  return out;
}

// Whether a step of the pit lane runs beside the garages (the parallel part).
bool PitApron(const CircuitSample& a, const CircuitSample& b) { return b.mZ > -200.0f && a.mZ < 200.0f; }

}  // namespace

Bytes WriteCollisionGrid(const std::vector<CollisionPrimitive>& primitives, bool edges, float cellSize, float margin) {
  // Vertices: three per triangle (two per edge), in primitive order.
  struct Rec {
    CollisionGridRecord record;  // as the file holds it
    float minX, minZ, maxX, maxZ;
  };
  std::vector<std::array<float, 3>> verts;
  std::map<std::array<float, 3>, uint16_t> shared;
  std::vector<Rec> recs;
  float minX = 1e30f, minZ = 1e30f, maxX = -1e30f, maxZ = -1e30f;
  for (const CollisionPrimitive& p : primitives) {
    int order[3] = {0, 1, 2};
    if (!edges) {
      const float w = Winding(p.mVertex[0], p.mVertex[1], p.mVertex[2]);
      if (std::fabs(w) < 1e-6f) continue;
      if (w > 0.0f) std::swap(order[1], order[2]);
    }
    Rec r{};
    const int count = edges ? 2 : 3;
    r.minX = r.minZ = 1e30f;
    r.maxX = r.maxZ = -1e30f;
    for (int v = 0; v < count; ++v) {
      const float* q = p.mVertex[order[v]];
      // Primitives that meet share their vertices (the strips repeat every inner vertex).
      const std::array<float, 3> key = {q[0], q[1], q[2]};
      auto found = shared.find(key);
      if (found == shared.end()) {
        if (verts.size() >= 0xFFFF) {
          std::fprintf(stderr, "mkdisc: collision grid has too many vertices\n");
          std::abort();
        }
        found = shared.emplace(key, static_cast<uint16_t>(verts.size())).first;
        verts.push_back(key);
      }
      r.record.mVertex[v] = found->second;
      r.minX = std::min(r.minX, q[0]);
      r.maxX = std::max(r.maxX, q[0]);
      r.minZ = std::min(r.minZ, q[2]);
      r.maxZ = std::max(r.maxZ, q[2]);
    }
    if (edges) r.record.mVertex[2] = r.record.mVertex[1];
    r.record.mSurface = p.mSurface;
    r.record.mClass = p.mClass;
    minX = std::min(minX, r.minX - margin);
    minZ = std::min(minZ, r.minZ - margin);
    maxX = std::max(maxX, r.maxX + margin);
    maxZ = std::max(maxZ, r.maxZ + margin);
    recs.push_back(r);
  }
  if (recs.empty()) minX = minZ = 0.0f, maxX = maxZ = cellSize;
  minX = std::floor(minX) - 1.0f;
  minZ = std::floor(minZ) - 1.0f;
  const uint32_t nx = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil((maxX + 1.0f - minX) / cellSize)));
  const uint32_t nz = std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil((maxZ + 1.0f - minZ) / cellSize)));
  if (nx > 0xFFFF || nz > 0xFFFF) {
    std::fprintf(stderr, "mkdisc: collision grid of %u x %u cells does not fit its header\n", nx, nz);
    std::abort();
  }
  std::vector<std::vector<uint32_t>> cells(static_cast<size_t>(nx) * nz);
  auto cellIndex = [&](float v, float origin, uint32_t n) {
    const float f = (v - origin) / cellSize;
    return f <= 0.0f ? 0u : std::min(static_cast<uint32_t>(f), n - 1);
  };
  for (uint32_t i = 0; i < recs.size(); ++i) {
    const Rec& r = recs[i];
    for (uint32_t cz = cellIndex(r.minZ - margin, minZ, nz); cz <= cellIndex(r.maxZ + margin, minZ, nz); ++cz)
      for (uint32_t cx = cellIndex(r.minX - margin, minX, nx); cx <= cellIndex(r.maxX + margin, minX, nx); ++cx)
        cells[cz * nx + cx].push_back(i);
  }
  size_t total = 0;
  for (const auto& c : cells) total += c.size();
  if (total > 0xFFFF) {
    std::fprintf(stderr, "mkdisc: collision grid needs %zu records, more than its tables hold\n", total);
    std::abort();
  }

  CollisionGridHeader header{};
  header.mMinX = minX;
  header.mMinZ = minZ;
  header.mMaxX = minX + cellSize * static_cast<float>(nx);
  header.mMaxZ = minZ + cellSize * static_cast<float>(nz);
  header.mCellX = cellSize;
  header.mCellZ = cellSize;
  const size_t cellBytes = cells.size() * sizeof(uint16_t);
  header.mStartOffset = sizeof(CollisionGridHeader);
  header.mCountOffset = static_cast<uint32_t>(AlignUp(header.mStartOffset + cellBytes, 16));
  header.mRecordOffset = static_cast<uint32_t>(AlignUp(header.mCountOffset + cellBytes, 16));
  header.mCellsX = static_cast<uint16_t>(nx);
  header.mCellsZ = static_cast<uint16_t>(nz);
  header.mVertexOffset = static_cast<uint32_t>(header.mRecordOffset + total * sizeof(CollisionGridRecord));
  header.mTrackLength = 0.0f;

  Bytes out;
  PutRecord(out, header);
  uint32_t next = 0;
  for (const auto& c : cells) {
    PutU16(out, static_cast<uint16_t>(next));
    next += static_cast<uint32_t>(c.size());
  }
  PadTo(out, 16);
  for (const auto& c : cells) PutU16(out, static_cast<uint16_t>(c.size()));
  PadTo(out, 16);
  for (const auto& c : cells)
    for (uint32_t i : c) PutRecord(out, recs[i].record);
  for (const auto& v : verts) PutRecord(out, CollisionGridVertex{v[0], v[1], v[2], 1.0f});
  return out;
}

std::vector<CollisionPrimitive> SampleGroundTriangles(const CircuitGeometry& g) {
  std::vector<CollisionPrimitive> out;
  // The pit lane and the garage apron on its far side first.
  const float side = g.mPitsOnLeft ? -1.0f : 1.0f;
  const float pitLength = g.mPitLane.back().mDistance;
  for (float d = 0.0f; d < pitLength; d += kGroundStep) {
    const CircuitSample a = g.PitLaneAt(d), b = g.PitLaneAt(std::min(d + kGroundStep, pitLength));
    // Beside the garages the apron; along the entry and exit ramps a grass margin up to the
    // barrier at the same offset, and ground behind either as behind every barrier.
    const bool apron = PitApron(a, b);
    const float lat[4] = {-kPitLaneHalfWidth, kPitLaneHalfWidth, kPitOuterBarrier, kPitOuterBarrier + kBeyondBarrier};
    const uint8_t surf[3] = {static_cast<uint8_t>(CircuitSurface::kTrack),
                             static_cast<uint8_t>(apron ? CircuitSurface::kTrack : CircuitSurface::kGrass),
                             static_cast<uint8_t>(CircuitSurface::kGrass)};
    for (int k = 0; k + 1 < 4; ++k) {
      // Lateral to the driver's right of the pit lane; the apron lies on the side away from the track.
      const float l0 = lat[k] * side, l1 = lat[k + 1] * side;
      const float p0[2] = {a.mX + a.RightX() * l0, a.mZ + a.RightZ() * l0};
      const float p1[2] = {a.mX + a.RightX() * l1, a.mZ + a.RightZ() * l1};
      const float q0[2] = {b.mX + b.RightX() * l0, b.mZ + b.RightZ() * l0};
      const float q1[2] = {b.mX + b.RightX() * l1, b.mZ + b.RightZ() * l1};
      AddQuad(out, p0, p1, q0, q1, surf[k], surf[k] == static_cast<uint8_t>(CircuitSurface::kTrack) ? 1 : 2);
    }
  }
  // The main track.
  const std::vector<float> sections = TrackSections(g);
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    const float d0 = sections[i];
    const float d1 = sections[i + 1];
    const CircuitSample a = g.At(d0);
    const CircuitSample b = g.At(d1 >= g.mLength ? 0.0f : d1);
    const std::vector<float> la = Stations(a), lb = Stations(b);
    const uint8_t surf[7] = {static_cast<uint8_t>(a.mRunOffSurfaceLeft),  static_cast<uint8_t>(a.mRunOffSurfaceLeft),
                             static_cast<uint8_t>(CircuitSurface::kKerb), static_cast<uint8_t>(CircuitSurface::kTrack),
                             static_cast<uint8_t>(CircuitSurface::kKerb), static_cast<uint8_t>(a.mRunOffSurfaceRight),
                             static_cast<uint8_t>(a.mRunOffSurfaceRight)};
    const uint16_t cls[7] = {2, 2, 1, 1, 1, 2, 2};
    for (int k = 0; k < 7; ++k) {
      const float p0[2] = {a.mX + a.RightX() * la[k], a.mZ + a.RightZ() * la[k]};
      const float p1[2] = {a.mX + a.RightX() * la[k + 1], a.mZ + a.RightZ() * la[k + 1]};
      const float q0[2] = {b.mX + b.RightX() * lb[k], b.mZ + b.RightZ() * lb[k]};
      const float q1[2] = {b.mX + b.RightX() * lb[k + 1], b.mZ + b.RightZ() * lb[k + 1]};
      AddQuad(out, p0, p1, q0, q1, surf[k], cls[k]);
    }
  }
  return out;
}

std::vector<CollisionPrimitive> SampleBarrierEdges(const CircuitGeometry& g) {
  std::vector<CollisionPrimitive> out;
  // The pit lane's entry and exit ramps cross the run-off on the pit side: no barrier there
  // where the lane's outer edge comes within a metre of it (the lane's own outer barrier takes
  // over); nearer the track, where the lane still runs inside it, the barrier stays.
  const float rampOut = g.mLength - 200.0f, rampIn = 200.0f;
  const std::vector<float> sections = TrackSections(g);
  for (size_t i = 0; i + 1 < sections.size(); ++i) {
    const float d0 = sections[i];
    const float d1 = sections[i + 1];
    const CircuitSample a = g.At(d0);
    const CircuitSample b = g.At(d1 >= g.mLength ? 0.0f : d1);
    const std::vector<float> la = Stations(a), lb = Stations(b);
    // Stations 1 and 6 are the barriers; each edge is laid so that the track is on its right.
    auto at = [](const CircuitSample& s, float l, float* x, float* z) {
      *x = s.mX + s.RightX() * l;
      *z = s.mZ + s.RightZ() * l;
    };
    float ax, az, bx, bz;
    const bool pitSideIsRight = !g.mPitsOnLeft;
    const bool inRamp = InRange(d0, g.mPitEntryDistance, rampOut) || InRange(d1, g.mPitEntryDistance, rampOut) ||
                        InRange(d0, rampIn, g.mPitExitDistance) || InRange(d1, rampIn, g.mPitExitDistance);
    const float pitSideBarrier = pitSideIsRight ? la[6] : -la[1];
    const bool ramp =
        inRamp && std::max(PitLaneOffsetAt(g, a.mZ), PitLaneOffsetAt(g, b.mZ)) + kPitLaneHalfWidth + 1.0f >
                      std::min(pitSideBarrier, pitSideIsRight ? lb[6] : -lb[1]);
    if (!(ramp && !pitSideIsRight)) {
      at(a, la[1], &ax, &az);
      at(b, lb[1], &bx, &bz);
      AddEdge(out, ax, az, bx, bz, kSampleBarrierKind);
    }
    if (!(ramp && pitSideIsRight)) {
      at(a, la[6], &ax, &az);
      at(b, lb[6], &bx, &bz);
      AddEdge(out, bx, bz, ax, az, kSampleBarrierKind);
    }
  }
  // The pit lane's outer barrier, the whole length of the lane: behind the garage apron along
  // its parallel part, and along the ramps where the lane leaves and rejoins the track (the main
  // track's barrier on that side stops there), so that no car leaves the ground beside the pits.
  const float side = g.mPitsOnLeft ? -1.0f : 1.0f;
  const float pitLength = g.mPitLane.back().mDistance;
  for (float d = 0.0f; d < pitLength; d += kGroundStep) {
    const CircuitSample a = g.PitLaneAt(d), b = g.PitLaneAt(std::min(d + kGroundStep, pitLength));
    const float l = kPitOuterBarrier * side;
    const float ax = a.mX + a.RightX() * l, az = a.mZ + a.RightZ() * l;
    const float bx = b.mX + b.RightX() * l, bz = b.mZ + b.RightZ() * l;
    if (side > 0)
      AddEdge(out, bx, bz, ax, az, kSampleBarrierKind);
    else
      AddEdge(out, ax, az, bx, bz, kSampleBarrierKind);
  }
  // The pit wall's lane face, along the lane's inner edge beside the garages, and its two ends: the
  // track's barrier faces the track only, so without it a car in the lane would pass through the
  // wall onto the track without crossing the pit-exit line.
  bool inWall = false;
  for (float d = 0.0f; d < pitLength; d += kGroundStep) {
    const CircuitSample a = g.PitLaneAt(d), b = g.PitLaneAt(std::min(d + kGroundStep, pitLength));
    const bool wall = PitApron(a, b);
    // From the lane's centre towards the track: the lane face, and the track's barrier behind it.
    const float face = -kPitLaneHalfWidth * side, back = face - kPitWallThickness * side;
    if (wall != inWall) {
      // An end across the wall where it starts or stops, facing along the lane away from it.
      const float dir = wall ? -1.0f : 1.0f;
      AddEdgeFacing(out, a.mX + a.RightX() * back, a.mZ + a.RightZ() * back, a.mX + a.RightX() * face,
                    a.mZ + a.RightZ() * face, a.DirX() * dir, a.DirZ() * dir);
      inWall = wall;
    }
    if (!wall) continue;
    AddEdgeFacing(out, a.mX + a.RightX() * face, a.mZ + a.RightZ() * face, b.mX + b.RightX() * face,
                  b.mZ + b.RightZ() * face, a.RightX() * side, a.RightZ() * side);
  }
  return out;
}

Bytes WriteSampleCollisionGround(const CircuitGeometry& circuit) {
  return WriteCollisionGrid(SampleGroundTriangles(circuit), false, kCollisionCellSize, 0.0f);
}

Bytes WriteSampleCollisionEdges(const CircuitGeometry& circuit) {
  return WriteCollisionGrid(SampleBarrierEdges(circuit), true, kCollisionCellSize, kCollisionEdgeMargin);
}

void AddCollisionFilesToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  const CircuitGeometry& circuit = SampleCircuit(pitsOnLeft);
  pack.AddFile(kCollisionGroundFile, WriteSampleCollisionGround(circuit));
  pack.AddFile(kCollisionEdgeFile, WriteSampleCollisionEdges(circuit));
}

}  // namespace mkdisc

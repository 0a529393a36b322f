#include "tools/mkdisc/scenery/track_model.h"

#include <cmath>

#include "tools/mkdisc/collision_writer.h"

namespace mkdisc {

const char* const kTrackTextureNames[static_cast<u32>(TrackMaterial::kCount)] = {
    "track_asphalt", "track_kerb", "track_grass", "track_gravel", "track_line", "track_far_grass"};

namespace {

constexpr f32 kUp[3] = {0, 1, 0};
// Metres of ground one texture repeat covers, per material.
constexpr f32 kPeriod[static_cast<u32>(TrackMaterial::kCount)] = {4.0f, 4.0f, 8.0f, 6.0f, 1.0f, 32.0f};
constexpr f32 kKerbStripe = 4.0f;  // one red and one white stripe along the kerb
constexpr f32 kStartLineDepth = 1.0f, kGridMarkWidth = 2.4f, kGridMarkDepth = 0.3f;

TrackMaterial SurfaceMaterial(u8 surface) {
  switch (static_cast<CircuitSurface>(surface)) {
    case CircuitSurface::kTrack:
      return TrackMaterial::kAsphalt;
    case CircuitSurface::kKerb:
      return TrackMaterial::kKerb;
    case CircuitSurface::kGrass:
      return TrackMaterial::kGrass;
    default:
      return TrackMaterial::kGravel;
  }
}

CpmVertex Ground(f32 x, f32 y, f32 z, f32 u, f32 v) {
  CpmVertex out;
  out.position[0] = x;
  out.position[1] = y;
  out.position[2] = z;
  for (int k = 0; k < 3; ++k) out.normal[k] = kUp[k];
  out.uv[0] = u;
  out.uv[1] = v;
  return out;
}

// One part per cell plus the far ground; each part one level of one strip per material used.
struct Parts {
  std::vector<CpmStripContent> strips[kSceneryCellCount + 1][static_cast<u32>(TrackMaterial::kCount)];
  CpmStripContent& Strip(u32 part, TrackMaterial m) {
    auto& list = strips[part][static_cast<u32>(m)];
    if (list.empty() || list.back().vertices.size() > 60000) {
      list.emplace_back();
      list.back().material = static_cast<u32>(m);
    }
    return list.back();
  }
};

// A triangle facing up, its texture coordinates from world x and z (or, on a kerb, along and
// across the track), moved by whole repeats so they stay small.
void AddGroundTriangle(Parts& parts, const SceneryCellGrid& grid, const CircuitGeometry& g, const f32 (*p)[3],
                       TrackMaterial m, f32 y) {
  const f32 cx = (p[0][0] + p[1][0] + p[2][0]) / 3, cz = (p[0][2] + p[1][2] + p[2][2]) / 3;
  const u32 part = grid.CellOf(cx, cz);
  f32 uv[3][2];
  const f32 period = kPeriod[static_cast<u32>(m)];
  if (m == TrackMaterial::kKerb) {
    const f32 base = g.Nearest(cx, cz);
    for (int i = 0; i < 3; ++i) {
      f32 lateral = 0.0f;
      f32 d = g.Nearest(p[i][0], p[i][2], &lateral);
      if (d - base > g.mLength / 2) d -= g.mLength;
      if (base - d > g.mLength / 2) d += g.mLength;
      uv[i][0] = std::fabs(lateral) - kCircuitTrackHalfWidth;
      uv[i][1] = d / kKerbStripe;
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      uv[i][0] = p[i][0] / period;
      uv[i][1] = p[i][2] / period;
    }
  }
  for (int k = 0; k < 2; ++k) {
    const f32 shift = std::floor(std::fmin(uv[0][k], std::fmin(uv[1][k], uv[2][k])));
    for (auto& t : uv) t[k] -= shift;
  }
  // Counter-clockwise seen from above: the normal (b - a) x (c - a) points up.
  const f32 up = (p[1][2] - p[0][2]) * (p[2][0] - p[0][0]) - (p[1][0] - p[0][0]) * (p[2][2] - p[0][2]);
  const int order[3] = {0, up >= 0 ? 1 : 2, up >= 0 ? 2 : 1};
  CpmVertex v[3];
  for (int i = 0; i < 3; ++i) v[i] = Ground(p[order[i]][0], y, p[order[i]][2], uv[order[i]][0], uv[order[i]][1]);
  parts.Strip(part, m).AddTriangle(v[0], v[1], v[2]);
}

// A flat rectangle (x0, z0)-(x1, z1) of the line material, split into its two triangles.
void AddLine(Parts& parts, const SceneryCellGrid& grid, const CircuitGeometry& g, f32 x0, f32 z0, f32 x1, f32 z1) {
  const f32 a[3][3] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}}, b[3][3] = {{x0, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
  AddGroundTriangle(parts, grid, g, a, TrackMaterial::kLine, kTrackLineHeight);
  AddGroundTriangle(parts, grid, g, b, TrackMaterial::kLine, kTrackLineHeight);
}

}  // namespace

CpmContent MakeTrackModel(const CircuitGeometry& g, const SceneryCellGrid& grid) {
  Parts parts;
  for (const CollisionPrimitive& t : SampleGroundTriangles(g))
    AddGroundTriangle(parts, grid, g, t.mVertex, SurfaceMaterial(t.mSurface), 0.0f);
  // The start line across the track at distance 0, and a mark before each grid slot.
  AddLine(parts, grid, g, -kCircuitTrackHalfWidth, 0.0f, kCircuitTrackHalfWidth, kStartLineDepth);
  for (const CircuitPlacement& slot : g.mGrid) {
    const f32 x = slot.mPosition[0], z = slot.mPosition[2] + 2.6f;
    AddLine(parts, grid, g, x - kGridMarkWidth / 2, z, x + kGridMarkWidth / 2, z + kGridMarkDepth);
  }
  // The far ground: tiles over the cells and beyond, under everything.
  const u32 far = kSceneryCellCount;
  const f32 x0 = grid.mMinX - kFarGroundReach, x1 = grid.mMaxX + kFarGroundReach;
  const f32 z0 = grid.mMinZ - kFarGroundReach, z1 = grid.mMaxZ + kFarGroundReach;
  const f32 period = kPeriod[static_cast<u32>(TrackMaterial::kFarGround)];
  for (f32 z = z0; z < z1; z += kFarGroundTile)
    for (f32 x = x0; x < x1; x += kFarGroundTile) {
      const f32 xe = std::fmin(x + kFarGroundTile, x1), ze = std::fmin(z + kFarGroundTile, z1);
      const f32 u = (xe - x) / period, v = (ze - z) / period;
      const f32 y = -kFarGroundDepth;
      parts.Strip(far, TrackMaterial::kFarGround)
          .AddQuad(Ground(x, y, z, 0, 0), Ground(x, y, ze, 0, v), Ground(xe, y, ze, u, v), Ground(xe, y, z, u, 0));
    }
  CpmContent model;
  for (const char* name : kTrackTextureNames) {
    CpmMaterialContent m;
    m.texture = name;
    m.blendMode = 0;
    model.materials.push_back(m);
  }
  // The far ground comes after the rest of the circuit's layer: where the track covers it, its
  // pixels fail the depth test instead of being drawn twice.
  model.materials[static_cast<u32>(TrackMaterial::kFarGround)].layerOffset = kFarGroundLayerOffset;
  for (u32 p = 0; p <= kSceneryCellCount; ++p) {
    CpmLevelContent level;
    for (auto& list : parts.strips[p])
      for (CpmStripContent& s : list)
        if (!s.vertices.empty()) level.strips.push_back(s);
    if (level.strips.empty()) continue;
    CpmPartContent part;
    part.levels.push_back(level);
    model.parts.push_back(part);
  }
  return model;
}

}  // namespace mkdisc

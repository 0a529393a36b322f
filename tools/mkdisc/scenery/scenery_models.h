// The circuit's scenery models ("gfx/objects/*.cpm"): the pit building, grandstands, the
// start-light gantry, the control tower, hoardings, tyre stacks, marker boards, trees and the
// barrier wall, each one part with its levels of detail, generated in code.
//
// Model space: metres, y up, the model standing on y = 0. A model that faces the track has its
// front towards local +z; a placement's heading turns local +z onto the world direction
// (sin h, 0, cos h), as the circuit's headings do.
#pragma once

#include "tools/mkdisc/render/cpm_writer.h"

namespace mkdisc {

// The scenery models, in the order of their names below.
enum class SceneryModelId : u32 {
  kPitBuilding,
  kGrandstand,
  kStartGantry,
  kControlTower,
  kHoarding,
  kTyreStack,
  kMarker100,
  kMarker200,
  kMarker300,
  kTreePine,
  kTreeBroad,
  kBarrierWall,
  kCount
};
constexpr u32 kSceneryModelCount = static_cast<u32>(SceneryModelId::kCount);

// The model's file name (without folder or ".cpm").
const char* SceneryModelName(SceneryModelId model);
// The model's content (one part).
const CpmContent& SceneryModel(SceneryModelId model);
// Part 0's bounds.
void SceneryModelBounds(SceneryModelId model, f32 min[4], f32 max[4]);

// The barrier wall: kBarrierWallLength long along local x (centred), kCircuitBarrierHeight tall,
// its front face (the first strip of each level, the advertising) at z = 0 facing +z.
constexpr f32 kBarrierWallLength = 4.0f;
constexpr f32 kBarrierWallThickness = 0.3f;

// Geometry helpers shared by the scenery writers. A quad's corners go round its edge,
// counter-clockwise seen from its front; uv gives (u0, v0, u1, v1) over the quad.
void AddSceneryQuad(CpmStripContent& strip, const f32 a[3], const f32 b[3], const f32 c[3], const f32 d[3],
                    const f32 normal[3], const f32 uv[4]);

}  // namespace mkdisc

// Where the circuit's scenery stands: the visibility cells over the ground plane, the placed
// objects (buildings, grandstands, the start-light gantry, hoardings, tyre stacks, marker
// boards), the trees, the barrier wall segments along the physics' barrier edges, the start
// lamps over the grid and the static track shadows, all derived from the sample circuit.
//
// The mirrored variant (pits on the left) comes from the same code: the objects and trees are
// mirrored (x := -x, heading := -heading), the barriers follow the mirrored circuit's edges and
// the shadows are cast again from the mirrored objects under the same sun.
// Lifetime: SampleScenery builds each variant once; the layout is plain data.
#pragma once

#include <vector>

#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/scenery/scenery_models.h"

namespace mkdisc {

// The visibility cells: an 8 x 8 grid of equal rectangles over the circuit and its scenery, cell
// index iz * kSceneryCellsX + ix, cell bit 1 << index.
constexpr u32 kSceneryCellsX = 8, kSceneryCellsZ = 8;
constexpr u32 kSceneryCellCount = kSceneryCellsX * kSceneryCellsZ;
constexpr f32 kSceneryCellMinY = -2.0f, kSceneryCellMaxY = 40.0f;
// A leaf's visible set: the cells within this distance of it (rectangle to rectangle).
constexpr f32 kScenerySightRange = 600.0f;

struct SceneryCellGrid {
  f32 mMinX = 0, mMinZ = 0, mMaxX = 0, mMaxZ = 0;
  f32 CellWidth() const { return (mMaxX - mMinX) / kSceneryCellsX; }
  f32 CellDepth() const { return (mMaxZ - mMinZ) / kSceneryCellsZ; }
  // The cell's rectangle, y from kSceneryCellMinY to kSceneryCellMaxY.
  void CellBox(u32 cell, f32 min[4], f32 max[4]) const;
  // The cell holding (x, z), clamped to the grid.
  u32 CellOf(f32 x, f32 z) const;
  // The cells a box touches on the ground plane (closed intervals; 0 when it lies outside).
  u64 BoxCells(const f32 min[3], const f32 max[3]) const;
};

// The three classes of objects.loc, in file order.
enum class PlacementClass : u32 { kObject, kBarrier, kMarker };

struct SceneryPlacement {
  SceneryModelId mModel = SceneryModelId::kPitBuilding;
  f32 mPosition[3] = {};
  f32 mHeading = 0.0f;  // local +z onto (sin h, 0, cos h)
  PlacementClass mClass = PlacementClass::kObject;
  f32 mLodDistance = 0.0f;
};

// One barrier wall segment: its centre on the ground, heading (the wall's front, towards the
// track) and length.
struct SceneryBarrier {
  f32 mPosition[3] = {};
  f32 mHeading = 0.0f;
  f32 mLength = kBarrierWallLength;
  u32 mAdvert = 0;
};

struct SceneryShadow {
  f32 mMin[4] = {};  // world bounds
  f32 mMax[4] = {};
  f32 mProjection[4][4] = {};  // world into the shadow texture
  u32 mTexture = 0;            // kShadowTextureNames
};

struct SceneryLayout {
  SceneryCellGrid mGrid;
  std::vector<u64> mVisibleSets;           // per cell
  std::vector<SceneryPlacement> mObjects;  // objects, then barrier-class objects, then markers
  std::vector<SceneryPlacement> mTrees;
  std::vector<SceneryBarrier> mBarriers;
  std::vector<SceneryShadow> mShadows;
  f32 mLamps[5][4][3] = {};  // the start lamps' corners, round each quad's edge, facing the grid
  f32 mSun[3] = {};          // the direction towards the sun the shadows are cast from
};

// The placement's world matrix (rows x axis, y axis, z axis, translation); scaleX stretches the
// local x axis (the barrier segments' length).
void SceneryMatrix(const f32 position[3], f32 heading, f32 scaleX, f32 out[4][4]);

const SceneryLayout& SampleScenery(bool pitsOnLeft);
SceneryLayout BuildSampleScenery(const CircuitGeometry& circuit);

}  // namespace mkdisc

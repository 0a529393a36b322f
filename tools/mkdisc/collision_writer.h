// Writers of the circuit's collision files: the ground triangles ("physics/CollDet.rch") and the
// barrier edges ("physics/CollEdj.edj"), both in the grid layout of physics/collision_grid.h
// (docs/formats/collision_grid.md).
//
// The sample content comes from the sample circuit: ground strips across the centre line every
// 2 m (run-off beyond the barrier, run-off, kerb, track, kerb, run-off, beyond) and over the pit
// lane and its garage apron; barrier edges along the outer edge of the run-off on both sides and
// along the back of the garage apron. The pit lane's triangles come first in every cell, so the
// search finds the pit lane's surface where it crosses the run-off.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

// A ground triangle or a barrier edge (vertex 2 unused for an edge).
struct CollisionPrimitive {
  float mVertex[3][3];   // x, y, z
  uint8_t mSurface = 0;  // surface kind, or barrier edge kind
  uint16_t mClass = 1;   // ground: 1 track and pit lane, 2 run-off; edges: 1
};

constexpr const char* kCollisionGroundFile = "physics/CollDet.rch";
constexpr const char* kCollisionEdgeFile = "physics/CollEdj.edj";
constexpr float kCollisionCellSize = 16.0f;
// Barrier edges are entered in every cell within this distance, so a car's box whose centre is
// in a neighbouring cell still finds the barrier it touches.
constexpr float kCollisionEdgeMargin = 4.0f;
// The sample barriers' edge kind (restitution 0.3, friction 0.05 for loose parts).
constexpr uint8_t kSampleBarrierKind = 0;

// The grid image: each primitive is entered in every cell its x-z bounding box (grown by margin)
// touches; ground triangles are wound as the search expects (degenerate ones are dropped);
// identical vertices are stored once.
// Aborts with a message when the records do not fit the file's 16-bit cell tables.
Bytes WriteCollisionGrid(const std::vector<CollisionPrimitive>& primitives, bool edges, float cellSize, float margin);

std::vector<CollisionPrimitive> SampleGroundTriangles(const CircuitGeometry& circuit);
std::vector<CollisionPrimitive> SampleBarrierEdges(const CircuitGeometry& circuit);

Bytes WriteSampleCollisionGround(const CircuitGeometry& circuit);
Bytes WriteSampleCollisionEdges(const CircuitGeometry& circuit);

// Adds both files to a circuit pack (the call the sample disc makes per round).
void AddCollisionFilesToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc

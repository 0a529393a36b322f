// The circuit model ("gfx/track/track.cpm"): the collision ground's own triangles (track, pit
// lane, kerbs, grass and gravel run-off) textured by surface, the start line and the grid marks,
// and the far ground beyond the barriers, cut into one part per visibility cell (each cell's
// triangles by their centre) and one part for the far ground, which every cell shares.
#pragma once

#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/render/cpm_writer.h"
#include "tools/mkdisc/scenery/scenery_layout.h"

namespace mkdisc {

// The track model's materials, in table order.
enum class TrackMaterial : u32 { kAsphalt, kKerb, kGrass, kGravel, kLine, kFarGround, kCount };
extern const char* const kTrackTextureNames[];

// The far ground lies this far below the run-off (it is drawn under everything else) and
// reaches this far beyond the cells.
constexpr f32 kFarGroundDepth = 0.15f, kFarGroundReach = 900.0f, kFarGroundTile = 128.0f;
constexpr f32 kTrackLineHeight = 0.02f;
constexpr u16 kFarGroundLayerOffset = 9;  // the track's layer 5 + 9: drawn after the ground it lies under

CpmContent MakeTrackModel(const CircuitGeometry& circuit, const SceneryCellGrid& grid);

}  // namespace mkdisc

// Writer of "game/GridAndPits.grd": the grid slots, garages and pit boxes of a circuit, through the
// mode manager's own records (game/grid_and_pits_records.h).
//
// Layout: the header with the counts G, A and B, then G, A and B placements, each a position
// (x, y, z, w = 1) and a direction (x, y, z, 0). Grid slots run from pole position backwards.
// docs/formats/grid_and_pits.md describes the format and the sample content.
#pragma once

#include <vector>

#include "game/grid_and_pits_records.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct GridAndPitsContent {
  std::vector<GridPlacement> mGrid;
  std::vector<GridPlacement> mGarages;
  std::vector<GridPlacement> mPitBoxes;
};

// The path of the file inside a circuit pack.
constexpr const char* kGridAndPitsFile = kGridAndPitsPath;

// The sample circuit's grid and pits, taken from SampleCircuit: 22 slots two abreast and staggered 8 m apart behind the
// start line on the main straight, facing the lap direction; 11 garages beside the pit lane that
// runs parallel to the main straight, and 22 pit boxes (two per garage) in front of them. With
// pitsOnLeft the whole layout is mirrored (x := -x), as the circuit is for those rounds.
GridAndPitsContent SampleGridAndPits(bool pitsOnLeft);

// The file's bytes.
Bytes WriteGridAndPits(const GridAndPitsContent& content);

// Adds the sample file to a circuit pack image (the one call the sample disc makes per round).
void AddGridAndPitsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc

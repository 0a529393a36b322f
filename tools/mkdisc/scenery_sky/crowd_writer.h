// The crowd file "gfx/objects/crowds.crd" of the sample circuit, on the crowd renderer's own
// records (render/scene/crowd_file.h): a row of stands beyond the barrier along the main straight,
// on the side away from the pit lane, and two stands outside turn 1, all placed from the circuit's
// centre line and run-off, so the mirrored variant follows from the mirrored circuit.
#pragma once

#include <vector>

#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

// A stand as the tool plans it: the top of its seating (front left, front right, back right, back
// left, world metres) and its columns and rows of people.
struct CrowdStand {
  f32 corners[4][3];
  u32 columns = 0;
  u32 rows = 0;
};

// The stands of a circuit variant.
std::vector<CrowdStand> SampleCrowdStands(const CircuitGeometry& circuit);
// The file: the header, then the blocks with their corners in the file's order (back left, back
// right, front right, front left), lowered by the renderer's lift so the people stand on the
// planned seating; the fields written at load are 0.
Bytes WriteCrowdFile(const std::vector<CrowdStand>& stands);

void AddCrowdsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc

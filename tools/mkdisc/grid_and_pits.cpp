#include "tools/mkdisc/grid_and_pits.h"

#include <cstring>

#include "tools/mkdisc/circuit.h"

namespace mkdisc {

namespace {

std::vector<GridPlacement> Copy(const std::vector<CircuitPlacement>& from) {
  std::vector<GridPlacement> out;
  for (const CircuitPlacement& p : from) {
    GridPlacement q;
    std::memcpy(q.mPosition, p.mPosition, sizeof q.mPosition);
    std::memcpy(q.mDirection, p.mDirection, sizeof q.mDirection);
    out.push_back(q);
  }
  return out;
}

}  // namespace

GridAndPitsContent SampleGridAndPits(bool pitsOnLeft) {
  // The placements are the sample circuit's own, so the grid and the pits agree with every other
  // track file (mirrored with the circuit for the rounds whose pit lane is on the left).
  const CircuitGeometry& circuit = SampleCircuit(pitsOnLeft);
  GridAndPitsContent c;
  c.mGrid = Copy(circuit.mGrid);
  c.mGarages = Copy(circuit.mGarages);
  c.mPitBoxes = Copy(circuit.mPitBoxes);
  return c;
}

Bytes WriteGridAndPits(const GridAndPitsContent& content) {
  Bytes out;
  const GridAndPitsHeader header{static_cast<uint32_t>(content.mGrid.size()),
                                 static_cast<uint32_t>(content.mGarages.size()),
                                 static_cast<uint32_t>(content.mPitBoxes.size()), 0};
  PutRecord(out, header);
  for (const auto* table : {&content.mGrid, &content.mGarages, &content.mPitBoxes})
    PutRecords(out, table->data(), table->size());
  return out;
}

void AddGridAndPitsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile(kGridAndPitsFile, WriteGridAndPits(SampleGridAndPits(pitsOnLeft)));
}

}  // namespace mkdisc

#include "tools/mkdisc/grid_and_pits.h"

#include <cstring>

#include "tools/mkdisc/circuit.h"

namespace mkdisc {

namespace {

void PutU32(Bytes& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void PutF32(Bytes& out, float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

std::vector<GridAndPitsPlacement> Copy(const std::vector<CircuitPlacement>& from) {
  std::vector<GridAndPitsPlacement> out;
  for (const CircuitPlacement& p : from) {
    GridAndPitsPlacement q;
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
  PutU32(out, static_cast<u32>(content.mGrid.size()));
  PutU32(out, static_cast<u32>(content.mGarages.size()));
  PutU32(out, static_cast<u32>(content.mPitBoxes.size()));
  PutU32(out, 0);
  for (const auto* table : {&content.mGrid, &content.mGarages, &content.mPitBoxes})
    for (const GridAndPitsPlacement& p : *table) {
      for (float v : p.mPosition) PutF32(out, v);
      for (float v : p.mDirection) PutF32(out, v);
    }
  return out;
}

void AddGridAndPitsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile(kGridAndPitsFile, WriteGridAndPits(SampleGridAndPits(pitsOnLeft)));
}

}  // namespace mkdisc

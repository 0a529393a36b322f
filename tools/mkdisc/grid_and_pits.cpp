#include "tools/mkdisc/grid_and_pits.h"

#include <cstring>

namespace mkdisc {

namespace {

// The sample circuit's frame: the start line crosses the main straight at the origin, the lap
// runs towards +z, the track is 12 m wide, and the pit lane lies parallel on the +x side.
constexpr float kGridFirstRow = 10.0f;  // pole slot, metres behind the line
constexpr float kGridStagger = 8.0f;    // each slot 8 m behind the previous one
constexpr float kGridHalfSpacing = 3.0f;
constexpr float kPitBoxX = 26.0f;
constexpr float kGarageX = 34.0f;
constexpr float kGarageSpacing = 20.0f;
constexpr float kGarageFirstZ = -100.0f;
constexpr float kPitBoxHalfSpacing = 4.0f;

void PutU32(Bytes& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void PutF32(Bytes& out, float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

GridAndPitsPlacement Place(float x, float z, float dx, float dz, float mirror) {
  return GridAndPitsPlacement{{x * mirror, 0.0f, z, 1.0f}, {dx * mirror, 0.0f, dz, 0.0f}};
}

}  // namespace

GridAndPitsContent SampleGridAndPits(bool pitsOnLeft) {
  const float mirror = pitsOnLeft ? -1.0f : 1.0f;
  GridAndPitsContent c;
  for (int i = 0; i < 22; ++i) {
    const float x = (i % 2 == 0) ? -kGridHalfSpacing : kGridHalfSpacing;
    c.mGrid.push_back(Place(x, -(kGridFirstRow + kGridStagger * static_cast<float>(i)), 0.0f, 1.0f, mirror));
  }
  for (int g = 0; g < 11; ++g) {
    const float z = kGarageFirstZ + kGarageSpacing * static_cast<float>(g);
    c.mGarages.push_back(Place(kGarageX, z, -1.0f, 0.0f, mirror));  // nose out towards the pit lane
    for (int seat = 0; seat < 2; ++seat)
      c.mPitBoxes.push_back(
          Place(kPitBoxX, z + (seat == 0 ? kPitBoxHalfSpacing : -kPitBoxHalfSpacing), 0.0f, 1.0f, mirror));
  }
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

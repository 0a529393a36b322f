// The records of "game/GridAndPits.grd" (docs/formats/grid_and_pits.md), shared by the mode
// manager that reads the file and the tool that writes it.
#pragma once

#include <cstdint>

constexpr const char* kGridAndPitsPath = "game/GridAndPits.grd";

// Header of "game/GridAndPits.grd".
struct GridAndPitsHeader {
  uint32_t mGridCount;
  uint32_t mGarageCount;
  uint32_t mPitBoxCount;
  uint32_t mReserved;
};
static_assert(sizeof(GridAndPitsHeader) == 16);

// One placement of the grid-and-pits file: position (x, y, z, w) and direction.
struct GridPlacement {
  float mPosition[4];
  float mDirection[4];
};
static_assert(sizeof(GridPlacement) == 32);

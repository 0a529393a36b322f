// Pictures painted in code: an RGBA colour (alpha 0-255) and a 32-bit image whose every pixel is
// a function of its centre in 0-1 coordinates.
#pragma once

#include <functional>

#include "tools/mkdisc/render/shape_writer.h"

namespace mkdisc {

struct Rgba {
  u8 r, g, b, a;
};

ShapeImage Paint(u32 w, u32 h, const std::function<Rgba(float, float)>& ink);

}  // namespace mkdisc

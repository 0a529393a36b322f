/*
 * Fills an RGBA buffer row by row from ink, then makes it a 32-bit image; at width 4 the columns
 * sample 0.125, 0.375, 0.625 and 0.875.
 */
#include "tools/mkdisc/render/paint.h"

namespace mkdisc {

ShapeImage Paint(u32 w, u32 h, const std::function<Rgba(float, float)>& ink) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      const Rgba c = ink((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                         (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
      u8* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  return MakeImage32(w, h, px);
}

}  // namespace mkdisc

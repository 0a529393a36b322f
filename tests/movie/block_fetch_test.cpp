// The prediction's block fetch against the averaging rules written out one sample at a time, for
// blocks inside the plane and blocks reaching past its edges.
#include <gtest/gtest.h>

#include <vector>

#include "movie/mpeg2_predict.h"

namespace {

// The half-pel rules sample by sample: (a + b + 1) / 2 between two samples, (a + b + c + d + 2) / 4
// between four, and a second prediction averaged with the first as (p + q + 1) / 2.
u8 Plain(const mpeg2::PlaneView& view, s32 x2, s32 y2, s32 i, s32 j, u8 before, bool average) {
  const s32 x = (x2 >> 1) + i, y = (y2 >> 1) + j;
  const bool hx = x2 & 1, hy = y2 & 1;
  s32 v = view.At(x, y);
  if (hx && hy)
    v = (v + view.At(x + 1, y) + view.At(x, y + 1) + view.At(x + 1, y + 1) + 2) >> 2;
  else if (hx)
    v = (v + view.At(x + 1, y) + 1) >> 1;
  else if (hy)
    v = (v + view.At(x, y + 1) + 1) >> 1;
  return static_cast<u8>(average ? (before + v + 1) >> 1 : v);
}

TEST(BlockFetch, EveryHalfPelCaseInsideAndPastTheEdgesFollowsTheRules) {
  constexpr s32 kWidth = 40, kHeight = 36;
  std::vector<u8> plane(kWidth * kHeight);
  u32 seed = 5;
  for (u8& p : plane) {
    seed = seed * 1664525u + 1013904223u;
    p = static_cast<u8>(seed >> 24);
  }
  struct Shape {
    s32 w, h, step, parity;
  };
  // Frame blocks of luma and chroma, and the 16 x 8 and 8 x 4 blocks of one field of each parity.
  for (const Shape shape :
       {Shape{16, 16, 1, 0}, Shape{8, 8, 1, 0}, Shape{16, 8, 2, 0}, Shape{16, 8, 2, 1}, Shape{8, 4, 2, 1}}) {
    const mpeg2::PlaneView view{plane.data(), kWidth, kWidth, kHeight / shape.step, shape.step, shape.parity};
    for (s32 y2 = -2 * shape.h - 3; y2 <= 2 * view.lines + 3; y2 += 3)
      for (s32 x2 = -2 * shape.w - 3; x2 <= 2 * kWidth + 3; x2 += 5)
        for (const bool average : {false, true}) {
          u8 out[16 * 24], expected[16 * 24];
          for (s32 k = 0; k < 16 * 24; ++k) out[k] = expected[k] = static_cast<u8>(k * 7);
          constexpr s32 kStride = 24;  // wider than the block: what lies beside it stays
          mpeg2::FetchBlock(view, x2, y2, shape.w, shape.h, out, kStride, average);
          for (s32 j = 0; j < shape.h; ++j)
            for (s32 i = 0; i < shape.w; ++i)
              expected[j * kStride + i] = Plain(view, x2, y2, i, j, expected[j * kStride + i], average);
          for (s32 k = 0; k < 16 * 24; ++k)
            ASSERT_EQ(out[k], expected[k]) << shape.w << "x" << shape.h << " parity " << shape.parity << " at (" << x2
                                           << ", " << y2 << ") average " << average << " sample " << k;
        }
  }
}

}  // namespace

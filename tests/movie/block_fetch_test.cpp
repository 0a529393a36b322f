// The prediction's block fetch against the averaging rules written out one sample at a time, for
// blocks inside the plane and blocks reaching past its edges.
#include <gtest/gtest.h>

#include <algorithm>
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

// A whole macroblock's prediction against the rules sample by sample: frame and field motion, one
// reference or both averaged, with and without a residual, every half-pel case of luma and of
// chroma (whose vector is the luma's halved towards zero), inside the planes and past each edge,
// into the frame's own rows and into a macroblock buffer.
class MacroblockPrediction : public ::testing::Test {
 protected:
  static constexpr s32 kWidth = 64, kHeight = 48;  // 4 x 3 macroblocks
  struct Frame {
    std::vector<u8> plane[3];
    const u8* Planes(u32 p) const { return plane[p].data(); }
  };
  static Frame MakeFrame(u32 seed) {
    Frame f;
    for (u32 p = 0; p < 3; ++p) {
      f.plane[p].resize(p == 0 ? kWidth * kHeight : kWidth * kHeight / 4);
      for (u8& v : f.plane[p]) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<u8>(seed >> 24);
      }
    }
    return f;
  }
  // Sample (i, j) of plane p of the macroblock, as the rules form it.
  static s32 Expected(const mpeg2::MacroblockMotion& m, const Frame* refs[2], u32 p, s32 mbx, s32 mby, s32 i, s32 j) {
    const s32 size = p == 0 ? 16 : 8, w = p == 0 ? kWidth : kWidth / 2, h = p == 0 ? kHeight : kHeight / 2;
    const s32 r = m.field ? j & 1 : 0, line = m.field ? j >> 1 : j, fields = m.field ? 2 : 1;
    s32 sum = 0, count = 0;
    for (s32 s = 0; s < 2; ++s) {
      if (!m.reference[s][0]) continue;
      const s32 vx = m.vector[r][s][0], vy = m.vector[r][s][1];
      const s32 x2 = mbx * size * 2 + (p == 0 ? vx : vx / 2), y2 = mby * size * 2 / fields + (p == 0 ? vy : vy / 2);
      const mpeg2::PlaneView view{refs[s]->Planes(p), w,      w,
                                  h / fields,         fields, m.field ? static_cast<s32>(m.fieldSelect[r][s]) : 0};
      const s32 v = Plain(view, x2, y2, i, line, 0, false);
      sum = count == 0 ? v : (sum + v + 1) >> 1;
      ++count;
    }
    return count == 0 ? 128 : sum;
  }
};

TEST_F(MacroblockPrediction, EveryMotionFormFollowsTheRulesInsideAndPastTheEdges) {
  const Frame forward = MakeFrame(11), backward = MakeFrame(23);
  const Frame* refs[2] = {&forward, &backward};
  struct Case {
    const char* name;
    bool field, useForward, useBackward, residual, buffer;
  };
  const Case cases[] = {
      {"forward frame", false, true, false, false, false},
      {"backward frame with residual", false, false, true, true, false},
      {"both frame", false, true, true, false, false},
      {"both frame with residual into a buffer", false, true, true, true, true},
      {"forward field with residual", true, true, false, true, false},
      {"both field", true, true, true, false, true},
      {"both field with residual", true, true, true, true, false},
      {"no reference with residual", false, false, false, true, false},
  };
  // Vectors of every parity for luma and for the halved chroma vector, small and reaching past the
  // planes' edges from the corner macroblocks.
  const s32 components[] = {-37, -6, -3, -2, -1, 0, 1, 2, 3, 5, 34};
  std::vector<s16> residual(384);
  u32 seed = 7;
  for (s16& v : residual) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<s16>(static_cast<s32>(seed >> 23) - 256);  // -256..255: clamps at both ends
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const s32 mbx : {0, 1, 3})
      for (const s32 mby : {0, 2})
        for (const s32 a : components)
          for (const s32 b : components) {
            mpeg2::MacroblockMotion m{};
            m.field = c.field;
            for (s32 s = 0; s < 2; ++s)
              if (s == 0 ? c.useForward : c.useBackward)
                for (u32 p = 0; p < 3; ++p) m.reference[s][p] = refs[s]->Planes(p);
            // Each field and direction its own vector and reference field.
            m.vector[0][0][0] = a, m.vector[0][0][1] = b;
            m.vector[0][1][0] = b, m.vector[0][1][1] = -a;
            m.vector[1][0][0] = b + 1, m.vector[1][0][1] = a;
            m.vector[1][1][0] = -a, m.vector[1][1][1] = b - 1;
            m.fieldSelect[0][0] = 0, m.fieldSelect[0][1] = 1, m.fieldSelect[1][0] = 1, m.fieldSelect[1][1] = (a & 1);
            // The frame's rows, or a macroblock buffer (16 bytes a luma row, 8 a chroma row).
            Frame out = MakeFrame(99);
            std::vector<u8> buffer(384 + 16, 0xA5);
            const s32 lumaAt = mby * 16 * kWidth + mbx * 16, chromaAt = mby * 8 * (kWidth / 2) + mbx * 8;
            const mpeg2::MacroblockTarget to =
                c.buffer ? mpeg2::MacroblockTarget{{buffer.data(), buffer.data() + 256, buffer.data() + 320}, 16, 8}
                         : mpeg2::MacroblockTarget{{out.plane[0].data() + lumaAt, out.plane[1].data() + chromaAt,
                                                    out.plane[2].data() + chromaAt},
                                                   kWidth,
                                                   kWidth / 2};
            const Frame before = out;
            mpeg2::PredictMacroblock(m, kWidth, kHeight, mbx, mby, to, c.residual ? residual.data() : nullptr);
            for (u32 p = 0; p < 3; ++p) {
              const s32 size = p == 0 ? 16 : 8, stride = p == 0 ? kWidth : kWidth / 2;
              for (s32 j = 0; j < size; ++j)
                for (s32 i = 0; i < size; ++i) {
                  s32 v = Expected(m, refs, p, mbx, mby, i, j);
                  if (c.residual) v = std::clamp(v + residual[(p == 0 ? 0 : 192 + 64 * p) + j * size + i], 0, 255);
                  const u8 got = c.buffer ? buffer[(p == 0 ? 0 : 192 + 64 * p) + j * size + i]
                                          : out.plane[p][(p == 0 ? lumaAt : chromaAt) + j * stride + i];
                  ASSERT_EQ(got, v) << "plane " << p << " (" << i << ", " << j << ") macroblock (" << mbx << ", " << mby
                                    << ") vector (" << a << ", " << b << ")";
                }
            }
            // Nothing outside the macroblock is written.
            if (c.buffer) {
              for (s32 k = 384; k < 400; ++k) ASSERT_EQ(buffer[k], 0xA5);
              for (u32 p = 0; p < 3; ++p) ASSERT_EQ(out.plane[p], before.plane[p]);
            } else {
              for (u32 p = 0; p < 3; ++p) {
                const s32 size = p == 0 ? 16 : 8, stride = p == 0 ? kWidth : kWidth / 2;
                const s32 x0 = mbx * size, y0 = mby * size;
                for (s32 k = 0; k < static_cast<s32>(out.plane[p].size()); ++k) {
                  const s32 x = k % stride, y = k / stride;
                  if (x >= x0 && x < x0 + size && y >= y0 && y < y0 + size) continue;
                  ASSERT_EQ(out.plane[p][k], before.plane[p][k]) << "plane " << p << " sample " << k;
                }
              }
            }
          }
  }
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/ipu/idct.h"

namespace {

// The IEEE 1180 test: random pixel blocks in a range, transformed forward in double precision,
// rounded and clipped to the coefficient range; the inverse transform under test must stay within
// the standard's error limits of the double-precision inverse, rounded and clipped.
class Ieee1180Random {
 public:
  // A uniform integer in [-low, high], as the standard's generator draws it.
  long Next(long low, long high) {
    mState = mState * 1103515245u + 12345u;
    const long i = static_cast<long>(mState & 0x7FFFFFFEu);
    const double x = static_cast<double>(i) / static_cast<double>(0x7FFFFFFF) * static_cast<double>(low + high + 1);
    return static_cast<long>(x) - low;
  }

 private:
  u32 mState = 1;
};

double Basis(int k, int n) { return (k == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * n + 1) * k * M_PI / 16.0); }

void ForwardDouble(const double in[64], double out[64]) {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s += Basis(u, x) * Basis(v, y) * in[y * 8 + x];
      out[v * 8 + u] = s;
    }
}

void InverseDouble(const s16 in[64], s16 out[64]) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) s += Basis(u, x) * Basis(v, y) * in[v * 8 + u];
      out[y * 8 + x] = static_cast<s16>(std::clamp(std::floor(s + 0.5), -256.0, 255.0));
    }
}

struct RangeCase {
  long low, high;
  int sign;
};

class Ieee1180Test : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Ieee1180Test, ErrorsWithinTheStandardsLimits) {
  const RangeCase c = GetParam();
  constexpr int kBlocks = 10000;
  Ieee1180Random random;
  double errorSum[64] = {}, squareSum[64] = {};
  int peak = 0;
  for (int b = 0; b < kBlocks; ++b) {
    double pixels[64], f[64];
    for (double& p : pixels) p = static_cast<double>(random.Next(c.low, c.high) * c.sign);
    ForwardDouble(pixels, f);
    s16 coefficients[64];
    for (int i = 0; i < 64; ++i)
      coefficients[i] = static_cast<s16>(std::clamp(std::floor(f[i] + 0.5), -2048.0, 2047.0));
    s16 reference[64], tested[64];
    InverseDouble(coefficients, reference);
    ipu::InverseDct(coefficients, tested);
    for (int i = 0; i < 64; ++i) {
      const int e = tested[i] - reference[i];
      peak = std::max(peak, std::abs(e));
      errorSum[i] += e;
      squareSum[i] += e * e;
    }
  }
  double overallMean = 0, overallSquare = 0, worstMean = 0, worstSquare = 0;
  for (int i = 0; i < 64; ++i) {
    worstMean = std::max(worstMean, std::fabs(errorSum[i]) / kBlocks);
    worstSquare = std::max(worstSquare, squareSum[i] / kBlocks);
    overallMean += errorSum[i];
    overallSquare += squareSum[i];
  }
  overallMean = std::fabs(overallMean) / (64.0 * kBlocks);
  overallSquare /= 64.0 * kBlocks;
  EXPECT_LE(peak, 1);
  EXPECT_LE(worstSquare, 0.06);
  EXPECT_LE(overallSquare, 0.02);
  EXPECT_LE(worstMean, 0.015);
  EXPECT_LE(overallMean, 0.0015);
}

INSTANTIATE_TEST_SUITE_P(Ranges, Ieee1180Test,
                         ::testing::Values(RangeCase{256, 255, 1}, RangeCase{5, 5, 1}, RangeCase{300, 300, 1},
                                           RangeCase{256, 255, -1}, RangeCase{5, 5, -1}, RangeCase{300, 300, -1}));

TEST(IdctTest, ZeroInZeroOutAndDcAlone) {
  s16 in[64] = {}, out[64];
  ipu::InverseDct(in, out);
  for (s16 v : out) EXPECT_EQ(v, 0);
  // A DC of 8 x value gives the value everywhere: the intra DC of a flat block.
  for (int value : {-256, -1, 1, 128, 255}) {
    in[0] = static_cast<s16>(value * 8);
    ipu::InverseDct(in, out);
    for (s16 v : out) EXPECT_EQ(v, value);
  }
  // Results outside -256..255 are clipped.
  in[0] = 2047;
  ipu::InverseDct(in, out);
  EXPECT_EQ(out[0], 255);
  in[0] = -2048;
  ipu::InverseDct(in, out);
  EXPECT_EQ(out[0], -256);
}

TEST(IdctTest, SingleCoefficientsMatchTheDefinition) {
  for (int position : {1, 8, 9, 27, 63}) {
    s16 in[64] = {}, reference[64], tested[64];
    in[position] = 600;
    InverseDouble(in, reference);
    ipu::InverseDct(in, tested);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(tested[i], reference[i], 1) << position << " " << i;
  }
}

// The transform's arithmetic written out plainly: cosines scaled by 2^15 and rounded, each row's sums
// rounded to 8 fraction bits, each column's sums in 64 bits rounded to integers and clipped. The
// vector code must give exactly these integers for every coefficient the IPU can hand it,
// extremes included (its column sums are split to stay within 32 bits).
void InversePlain(const s16 in[64], s16 out[64]) {
  s64 cosines[8][8];
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n < 8; ++n) cosines[k][n] = std::lround(32768.0 * Basis(k, n));
  s64 middle[64];
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      s64 sum = 0;
      for (int u = 0; u < 8; ++u) sum += cosines[u][x] * in[v * 8 + u];
      middle[v * 8 + x] = (sum + 64) >> 7;
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      s64 sum = 0;
      for (int v = 0; v < 8; ++v) sum += cosines[v][y] * middle[v * 8 + x];
      out[y * 8 + x] = static_cast<s16>(std::clamp<s64>((sum + (s64{1} << 22)) >> 23, -256, 255));
    }
}

// The vertical pass eight columns a step (where the processor has AVX2) or four, while it lives.
struct WideColumns {
  explicit WideColumns(bool on) : was(ipu::SetWideInverseDct(on)) {}
  ~WideColumns() { ipu::SetWideInverseDct(was); }
  WideColumns(const WideColumns&) = delete;
  WideColumns& operator=(const WideColumns&) = delete;
  bool was;
};

// Every DC alone (the short way) and every DC beside one other coefficient (the full sums).
TEST(IdctTest, EveryDcAloneOrBesideOneCoefficientGivesThePlainSums) {
  for (const bool wide : {true, false}) {
    const WideColumns columns(wide);
    for (int dc = -2048; dc <= 2047; ++dc) {
      for (int other : {-1, 1, 8, 63}) {
        s16 in[64] = {}, expected[64], tested[64];
        in[0] = static_cast<s16>(dc);
        if (other > 0) in[other] = static_cast<s16>(dc % 7 + 1);
        InversePlain(in, expected);
        ipu::InverseDct(in, tested);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(tested[i], expected[i]) << "DC " << dc << " other " << other << " " << i;
      }
    }
  }
}

TEST(IdctTest, GivesThePlainIntegerSumsForEveryKindOfBlock) {
  for (const bool wide : {true, false}) {
    const WideColumns columns(wide);
    u32 seed = 99;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int b = 0; b < 30000; ++b) {
      s16 in[64];
      // Some blocks keep their coefficients in the top rows only, as most coded blocks do: the
      // first row alone, the first four rows, or a random set of rows.
      const u32 rowSets[4] = {0xFF, 0x01, 0x0F, next() & 0xFF};
      const u32 rows = rowSets[(b / 5) % 4];
      for (int i = 0; i < 64; ++i) {
        s16& c = in[i];
        if (!(rows >> (i / 8) & 1)) {
          c = 0;
          continue;
        }
        switch (b % 5) {
          case 0:  // anything in the range
            c = static_cast<s16>(static_cast<int>(next() % 4096) - 2048);
            break;
          case 1:  // sparse
            c = next() % 8 == 0 ? static_cast<s16>(static_cast<int>(next() % 4096) - 2048) : 0;
            break;
          case 2:  // the extremes
            c = next() % 2 ? (next() % 2 ? 2047 : -2048) : 0;
            break;
          case 3:  // small, as most blocks are
            c = static_cast<s16>(static_cast<int>(next() % 61) - 30);
            break;
          default:  // a large DC, and at times others of the first row, over small ones: intra blocks
            if (i == 0 || (i < 8 && next() % 4 == 0))
              c = static_cast<s16>(static_cast<int>(next() % 4096) - 2048);
            else
              c = static_cast<s16>(static_cast<int>(next() % 41) - 20);
            break;
        }
      }
      s16 expected[64], tested[64];
      InversePlain(in, expected);
      ipu::InverseDct(in, tested);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(tested[i], expected[i]) << "block " << b << " pixel " << i;
      // Into a wider buffer (a macroblock's rows or a field's), clipped at 0 as intra samples are:
      // the same values, and nothing between the rows touched.
      for (const u32 stride : {16u, 32u}) {
        s16 wide[8 * 32];
        std::fill(std::begin(wide), std::end(wide), s16{0x5A5A});
        ipu::InverseDct(in, wide + 8, stride, 0);
        for (u32 i = 0; i < 8 * 32; ++i) {
          const u32 row = (i - 8) / stride, column = (i - 8) % stride;
          if (i >= 8 && column < 8 && row < 8)
            ASSERT_EQ(wide[i], std::max<s16>(expected[row * 8 + column], 0)) << "block " << b << " stride " << stride;
          else
            ASSERT_EQ(wide[i], 0x5A5A) << "block " << b << " stride " << stride << " at " << i;
        }
      }
    }
  }
}

// The transform into a macroblock-wide buffer clipped at `lowest`, and its clearing form (which must
// leave the coefficients all zero), against the plain sums.
void ExpectPlainSums(const s16 in[64], s16 lowest, const char* what, int label) {
  s16 expected[64];
  InversePlain(in, expected);
  s16 copy[64];
  std::copy(in, in + 64, copy);
  s16 tested[16 * 8], cleared[16 * 8];
  ipu::InverseDct(in, tested, 16, lowest);
  ipu::InverseDctAndClear(copy, cleared, 16, lowest);
  for (int i = 0; i < 64; ++i) {
    const s16 want = std::max(expected[i], lowest);
    ASSERT_EQ(tested[(i / 8) * 16 + i % 8], want) << what << " " << label << " pixel " << i;
    ASSERT_EQ(cleared[(i / 8) * 16 + i % 8], want) << what << " " << label << " pixel " << i << " (clearing)";
    ASSERT_EQ(copy[i], 0) << what << " " << label << " coefficient " << i << " left";
  }
}

// Mismatch control leaves a lone +-1 in the last coefficient of about half the blocks; the
// transform takes it apart from the rest. Every DC beside it, and every kind of block whose other
// coefficients lie in the top-left quarter, the top rows or anywhere, must give the plain sums,
// as must a last coefficient that is not such a lone +-1.
TEST(IdctTest, MismatchControlsLastCoefficientGivesThePlainSums) {
  for (const bool wide : {true, false}) {
    const WideColumns columns(wide);
    for (const s16 lowest : {s16{-256}, s16{0}})
      for (int last : {-1, 0, 1, 2, -7})
        for (int dc = -2048; dc <= 2047; ++dc) {
          s16 in[64] = {};
          in[0] = static_cast<s16>(dc);
          in[63] = static_cast<s16>(last);
          ExpectPlainSums(in, lowest, "DC", dc * 8 + last);
          // From the DC and the last coefficient alone, as the block decode gives a DC-only block.
          s16 expected[64], tested[16 * 8];
          InversePlain(in, expected);
          ipu::InverseDctOfDc(in[0], in[63], tested, 16, lowest);
          for (int i = 0; i < 64; ++i)
            ASSERT_EQ(tested[(i / 8) * 16 + i % 8], std::max(expected[i], lowest)) << "DC " << dc << " last " << last;
        }
    u32 seed = 5;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int b = 0; b < 40000; ++b) {
      s16 in[64] = {};
      const int shape = b % 4;       // top-left 4 x 4, rows 0-3, rows 0-6, the first row
      const int kind = (b / 4) % 3;  // small, an intra-like large DC over small, anything
      for (int i = 0; i < 63; ++i) {
        const int row = i / 8, column = i % 8;
        const bool inside = shape == 0 ? row < 4 && column < 4 : shape == 1 ? row < 4 : shape == 2 ? row < 7 : row == 0;
        if (!inside || next() % 3 == 0) continue;
        const bool large = kind == 2 || (kind == 1 && i == 0);
        in[i] = static_cast<s16>(large ? static_cast<int>(next() % 4096) - 2048 : static_cast<int>(next() % 41) - 20);
      }
      // The last coefficient: a lone +-1 mostly, at times beside another of row 7 or larger.
      const u32 pick = next() % 8;
      in[63] = static_cast<s16>(pick < 3 ? 1 : pick < 6 ? -1 : pick == 6 ? 2 : -3);
      if (next() % 16 == 0) in[56 + next() % 7] = static_cast<s16>(next() % 2 ? 1 : -1);
      ExpectPlainSums(in, b % 2 ? s16{0} : s16{-256}, "block", b);
    }
  }
}

}  // namespace

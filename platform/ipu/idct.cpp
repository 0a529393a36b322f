#include "platform/ipu/idct.h"

#include <emmintrin.h>
#include <immintrin.h>

namespace ipu {
namespace {

// kCos[k][n] = 2^15 x C(k) / 2 x cos((2n + 1) k pi / 16), C(0) = 1 / sqrt(2), C(k) = 1.
constexpr s32 kCos[8][8] = {
    {11585, 11585, 11585, 11585, 11585, 11585, 11585, 11585},
    {16069, 13623, 9102, 3196, -3196, -9102, -13623, -16069},
    {15137, 6270, -6270, -15137, -15137, -6270, 6270, 15137},
    {13623, -3196, -16069, -9102, 9102, 16069, 3196, -13623},
    {11585, -11585, -11585, 11585, 11585, -11585, -11585, 11585},
    {9102, -16069, 3196, 13623, -13623, -3196, 16069, -9102},
    {6270, -15137, 15137, -6270, -6270, 15137, -15137, 6270},
    {3196, -9102, 13623, -16069, 16069, -13623, 9102, -3196},
};
constexpr int kCosBits = 15;
constexpr int kMiddleBits = 8;

// The constants of the two passes, as pairs of 16-bit factors for madd: row[p][h] holds, for the
// four outputs x = 4h..4h+3, (kCos[2p][x], kCos[2p + 1][x]); column[k][y] holds the pairs of the
// even (k 0, 1: v = 0 and 2, 4 and 6) and odd (k 2, 3: v = 1 and 3, 5 and 7) rows for output y.
//
// The lone last coefficient of +-1 that mismatch control leaves in about half the blocks of a
// stream (the rest of its row zero) is taken apart: its row's middle values are fixed, `lastRow[s]`
// for the sign s (0 -1, 1 none, 2 +1; the values for -1 are exactly those for +1 negated), and its
// share of the column sum for output y (0..3) is `lastColumn[s][y]` in x 0-3 and 4-7. Row 7 being
// odd, output 7 - y takes the same share negated, as the odd sums are subtracted there.
struct Pairs {
  __m128i row[4][2];
  __m128i column[4][4];
  __m128i lastRow[3][2];
  alignas(32) __m128i lastColumn[3][4][2];
  Pairs() {
    for (int p = 0; p < 4; ++p)
      for (int h = 0; h < 2; ++h) {
        alignas(16) s16 v[8];
        for (int j = 0; j < 4; ++j) {
          v[2 * j] = static_cast<s16>(kCos[2 * p][4 * h + j]);
          v[2 * j + 1] = static_cast<s16>(kCos[2 * p + 1][4 * h + j]);
        }
        row[p][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(v));
      }
    constexpr int kRows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
    for (int k = 0; k < 4; ++k)
      for (int y = 0; y < 4; ++y) {
        const u32 a = static_cast<u16>(kCos[kRows[k][0]][y]), b = static_cast<u16>(kCos[kRows[k][1]][y]);
        column[k][y] = _mm_set1_epi32(static_cast<s32>(a | b << 16));
      }
    for (int sign = -1; sign <= 1; ++sign) {
      alignas(16) s32 m[8];
      for (int x = 0; x < 8; ++x)
        m[x] = (sign * kCos[7][x] + (1 << (kCosBits - kMiddleBits - 1))) >> (kCosBits - kMiddleBits);
      for (int h = 0; h < 2; ++h) {
        lastRow[sign + 1][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(m + 4 * h));
        for (int y = 0; y < 4; ++y) {
          alignas(16) s32 t[4];
          for (int j = 0; j < 4; ++j) t[j] = m[4 * h + j] * kCos[7][y];
          lastColumn[sign + 1][y][h] = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
        }
      }
    }
  }
};

const Pairs& Constants() {
  static const Pairs pairs;
  return pairs;
}

// A row's horizontal sums, rounded to the middle precision, in two halves of four; with `kPairs`
// 2 the row's coefficients u = 4..7 are all zero and their products are left out.
template <int kPairs>
inline void RowSums(const Pairs& k, __m128i row, __m128i halves[2]) {
  constexpr int kRound = 1 << (kCosBits - kMiddleBits - 1);
  // Each pair of coefficients (u = 2p, 2p + 1) in every 32-bit lane.
  const __m128i pairs[4] = {_mm_shuffle_epi32(row, 0x00), _mm_shuffle_epi32(row, 0x55), _mm_shuffle_epi32(row, 0xAA),
                            _mm_shuffle_epi32(row, 0xFF)};
  for (int h = 0; h < 2; ++h) {
    __m128i sum = _mm_set1_epi32(kRound);
    for (int p = 0; p < kPairs; ++p) sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs[p], k.row[p][h]));
    halves[h] = _mm_srai_epi32(sum, kCosBits - kMiddleBits);
  }
}

// The vertical pass of small sums (every middle value within -2^14..2^14 - 1): a column's sum fits
// 32 bits whole (8 x 16069 x 2^14 < 2^31), so it needs no split. Rows 4-7 all zero (`kUpper`, as
// most coded blocks of a low-rate stream are) leave out the products of theirs, which are zero.
// With `kFirstLarge` only rows 1-7 are small and the first row is any: it enters as m = hi x 2^14 +
// lo (0 <= lo < 2^14), its lo in `whole[0]` and its hi in `firstHi`; every output row weighs the
// first row by the same C(0) / 2, so hi x C(0) / 2 is one product a column, added in as the split
// sums below add theirs (lo x 11585 and the seven small products still fit 32 bits together).
// `last` adds the share of a lone last coefficient to the odd sums (Pairs::lastColumn; zeros for none).
template <bool kUpper, bool kFirstLarge>
void ColumnsSmall(const Pairs& k, const __m128i whole[8], __m128i firstHi, const __m128i (*last)[2], s16* out,
                  u32 stride, __m128i low, __m128i high) {
  constexpr int kRows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
  __m128i pairs[4][2] __attribute__((uninitialized));  // those of rows 4-7 unread with kUpper
  for (int q = 0; q < 4; ++q) {
    if (kUpper && (q & 1)) continue;
    pairs[q][0] = _mm_unpacklo_epi16(whole[kRows[q][0]], whole[kRows[q][1]]);
    pairs[q][1] = _mm_unpackhi_epi16(whole[kRows[q][0]], whole[kRows[q][1]]);
  }
  __m128i firstHiSum[2] = {};
  if constexpr (kFirstLarge) {
    const __m128i c0 = _mm_set1_epi32(kCos[0][0]), zero = _mm_setzero_si128();
    firstHiSum[0] = _mm_madd_epi16(_mm_unpacklo_epi16(firstHi, zero), c0);
    firstHiSum[1] = _mm_madd_epi16(_mm_unpackhi_epi16(firstHi, zero), c0);
  }
  const __m128i round = _mm_set1_epi32(1 << (kCosBits + kMiddleBits - 1));
  const auto pixel = [&](__m128i sum, int h) {
    if constexpr (kFirstLarge)
      return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(firstHiSum[h], _mm_srai_epi32(sum, 14)), _mm_set1_epi32(256)),
                            9);
    else
      return _mm_srai_epi32(_mm_add_epi32(sum, round), kCosBits + kMiddleBits);
  };
  for (int y = 0; y < 4; ++y) {
    __m128i results[2][2] __attribute__((uninitialized));
    for (int h = 0; h < 2; ++h) {
      __m128i even = _mm_madd_epi16(pairs[0][h], k.column[0][y]);
      __m128i odd = _mm_madd_epi16(pairs[2][h], k.column[2][y]);
      if constexpr (!kUpper) {
        even = _mm_add_epi32(even, _mm_madd_epi16(pairs[1][h], k.column[1][y]));
        odd = _mm_add_epi32(odd, _mm_madd_epi16(pairs[3][h], k.column[3][y]));
      }
      odd = _mm_add_epi32(odd, last[y][h]);
      results[0][h] = pixel(_mm_add_epi32(even, odd), h);
      results[1][h] = pixel(_mm_sub_epi32(even, odd), h);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * stride),
                     _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(results[0][0], results[0][1]), low), high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (7 - y) * stride),
                     _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(results[1][0], results[1][1]), low), high));
  }
}

// With AVX2 both passes take the eight columns a step (BlockWide below).
#define QZ_AVX2 __attribute__((target("avx2"), always_inline)) inline

const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // static initialisers may run before the library's own
  return __builtin_cpu_supports("avx2") != 0;
}();
bool gWide = kHasAvx2;

// 16-bit pairs of two rows' middle values, x 0-3 in the low lane and 4-7 in the high one.
QZ_AVX2 __m256i RowPairs(__m256i a, __m256i b) {
  return _mm256_unpacklo_epi16(_mm256_packs_epi32(a, a), _mm256_packs_epi32(b, b));
}

// Both passes with AVX2: each row's eight middle values in one vector (the products of u = 4..7
// left out with `kNarrow`, rows 4-7 zero with `kUpper`, rows without coefficients skipped), and the
// vertical pass of ColumnsSmall with a column's two halves (x 0-3, 4-7) in the two 128-bit lanes,
// so each product and sum is one instruction for the eight columns, and rows y and 7 - y packed
// together. False (nothing written) where a middle value of rows 1-7 is not small; row 0's may be
// any, split as kFirstLarge splits it.
template <bool kNarrow, bool kUpper>
__attribute__((target("avx2"))) bool BlockWide(const Pairs& k, const __m128i rows[8], u32 coded,
                                               const __m128i (*last)[2], s16* out, u32 stride, __m128i low,
                                               __m128i high) {
  constexpr int kRowsUsed = kUpper ? 4 : 8;
  __m256i factors[4] __attribute__((uninitialized));
  for (int p = 0; p < (kNarrow ? 2 : 4); ++p)
    factors[p] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(k.row[p]));
  const __m256i rowRound = _mm256_set1_epi32(1 << (kCosBits - kMiddleBits - 1));
  // Small: within -2^14..2^14 - 1, so adding 2^14 leaves nothing above bit 14.
  const __m256i quarter = _mm256_set1_epi32(1 << 14), beyondSmall = _mm256_set1_epi32(~0x7FFF);
  __m256i middle[8] __attribute__((uninitialized));
  __m256i restBeyond = _mm256_setzero_si256();
  for (int v = 0; v < kRowsUsed; ++v) {
    if (!(coded >> v & 1)) {
      middle[v] = _mm256_setzero_si256();
      continue;
    }
    __m128i pairs = rows[v];
    __m256i sum = _mm256_madd_epi16(_mm256_broadcastd_epi32(pairs), factors[0]);
    for (int p = 1; p < (kNarrow ? 2 : 4); ++p) {
      pairs = _mm_srli_si128(pairs, 4);
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_broadcastd_epi32(pairs), factors[p]));
    }
    middle[v] = _mm256_srai_epi32(_mm256_add_epi32(sum, rowRound), kCosBits - kMiddleBits);
    if (v) restBeyond = _mm256_or_si256(restBeyond, _mm256_add_epi32(middle[v], quarter));
  }
  if (!_mm256_testz_si256(restBeyond, beyondSmall)) return false;
  const bool firstLarge = !_mm256_testz_si256(_mm256_add_epi32(middle[0], quarter), beyondSmall);
  // Row 0 as hi x 2^14 + lo where it is large, lo in the pairs and hi x C(0) / 2 a column.
  const __m256i firstLow = firstLarge ? _mm256_and_si256(middle[0], _mm256_set1_epi32(0x3FFF)) : middle[0];
  const __m256i firstHiSum = _mm256_mullo_epi32(_mm256_srai_epi32(middle[0], 14), _mm256_set1_epi32(kCos[0][0]));
  const __m256i even02 = RowPairs(firstLow, middle[2]), odd13 = RowPairs(middle[1], middle[3]);
  __m256i even46 = _mm256_setzero_si256(), odd57 = _mm256_setzero_si256();
  if constexpr (!kUpper) {
    even46 = RowPairs(middle[4], middle[6]);
    odd57 = RowPairs(middle[5], middle[7]);
  }
  const __m256i low2 = _mm256_broadcastsi128_si256(low), high2 = _mm256_broadcastsi128_si256(high);
  const __m256i largeRound = _mm256_set1_epi32(256), round = _mm256_set1_epi32(1 << (kCosBits + kMiddleBits - 1));
  for (int y = 0; y < 4; ++y) {
    __m256i even = _mm256_madd_epi16(even02, _mm256_broadcastsi128_si256(k.column[0][y]));
    __m256i odd = _mm256_add_epi32(_mm256_madd_epi16(odd13, _mm256_broadcastsi128_si256(k.column[2][y])),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(last[y])));
    if constexpr (!kUpper) {
      even = _mm256_add_epi32(even, _mm256_madd_epi16(even46, _mm256_broadcastsi128_si256(k.column[1][y])));
      odd = _mm256_add_epi32(odd, _mm256_madd_epi16(odd57, _mm256_broadcastsi128_si256(k.column[3][y])));
    }
    __m256i top = _mm256_add_epi32(even, odd), bottom = _mm256_sub_epi32(even, odd);
    if (firstLarge) {
      top =
          _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(firstHiSum, _mm256_srai_epi32(top, 14)), largeRound), 9);
      bottom = _mm256_srai_epi32(
          _mm256_add_epi32(_mm256_add_epi32(firstHiSum, _mm256_srai_epi32(bottom, 14)), largeRound), 9);
    } else {
      top = _mm256_srai_epi32(_mm256_add_epi32(top, round), kCosBits + kMiddleBits);
      bottom = _mm256_srai_epi32(_mm256_add_epi32(bottom, round), kCosBits + kMiddleBits);
    }
    const __m256i both = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_permute4x64_epi64(_mm256_packs_epi32(top, bottom), 0xD8), low2), high2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * stride), _mm256_castsi256_si128(both));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (7 - y) * stride), _mm256_extracti128_si256(both, 1));
  }
  return true;
}

#undef QZ_AVX2

}  // namespace

bool SetWideInverseDct(bool on) {
  const bool was = gWide;
  gWide = on && kHasAvx2;
  return was;
}

namespace {

// The DC alone, as most blocks of a low-rate stream are (beside mismatch control's last
// coefficient, `last` indexing Pairs' tables, in half of them): each sum has one term, or two with
// the last coefficient.
void DcBlock(const Pairs& k, s32 dc, int last, s16* out, u32 stride, s16 lowest) {
  constexpr int kRound = 1 << (kCosBits - kMiddleBits - 1);
  const s32 middle = (dc * kCos[0][0] + kRound) >> (kCosBits - kMiddleBits);
  const s64 sum = s64{middle} * kCos[0][0] + (s64{1} << (kCosBits + kMiddleBits - 1));
  const auto store = [&](int y, __m128i row) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * stride), row); };
  if (last == 1) {
    const s64 pixel = sum >> (kCosBits + kMiddleBits);
    const s64 clipped = pixel < lowest ? lowest : (pixel > 255 ? 255 : pixel);
    const __m128i row = _mm_set1_epi16(static_cast<s16>(clipped));
    for (int y = 0; y < 8; ++y) store(y, row);
    return;
  }
  // sum = whole x 2^23 + part (0 <= part < 2^23): the pixel is whole plus (part + t) >> 23, t the
  // last coefficient's share (|t| < 2^21), which 32 bits hold.
  const s64 whole = sum >> (kCosBits + kMiddleBits);
  const __m128i part = _mm_set1_epi32(static_cast<s32>(sum - (whole << (kCosBits + kMiddleBits))));
  const __m128i base = _mm_set1_epi16(static_cast<s16>(whole));
  const __m128i low = _mm_set1_epi16(lowest), high = _mm_set1_epi16(255);
  const auto row = [&](const __m128i(&share)[2]) {
    const __m128i left = _mm_srai_epi32(_mm_add_epi32(part, share[0]), kCosBits + kMiddleBits);
    const __m128i right = _mm_srai_epi32(_mm_add_epi32(part, share[1]), kCosBits + kMiddleBits);
    return _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(base, _mm_packs_epi32(left, right)), low), high);
  };
  for (int y = 0; y < 4; ++y) {
    store(y, row(k.lastColumn[last][y]));
    store(7 - y, row(k.lastColumn[2 - last][y]));
  }
}

// Both passes in 16-bit lanes through madd, whose 32-bit sums are exact, so the pixels are the
// integers the straightforward sums give: the horizontal pass's sums (32 bits hold them:
// 8 x 2048 x 16069 < 2^31) rounded to 8 fraction bits; the vertical pass splits each of those
// (|m| < 2^22) into m = hi x 2^14 + lo with 0 <= lo < 2^14, sums hi and lo apart (8 x 16069 x
// 16383 < 2^31), and rounds (S_hi x 2^14 + S_lo + 2^22) >> 23 as (S_hi + (S_lo >> 14) + 256) >> 9,
// the same integer without 64-bit sums. A row of zero coefficients has zero sums (the rounding
// constant, 64, is below the 128 the shift divides by), so its pass is left out.
// Every array of vectors here is written whole before it is read, so none takes the pattern fill
// of uninitialised locals (a tenth of the transform's time in the builds that have it).
void Transform(const s16* coefficients, s16* clear, s16* out, u32 stride, s16 lowest) {
  const Pairs& k = Constants();
  const __m128i* in = reinterpret_cast<const __m128i*>(coefficients);
  const __m128i zero = _mm_setzero_si128();
  __m128i rows[8] __attribute__((uninitialized));
  for (int v = 0; v < 8; ++v) rows[v] = _mm_loadu_si128(in + v);
  if (clear) {
    // Eight vector stores: hidden from the compiler as zeros, they do not become a string store,
    // whose start-up costs more than the stores.
    __m128i cleared = zero;
    asm("" : "+x"(cleared));
    for (int v = 0; v < 8; ++v) _mm_storeu_si128(reinterpret_cast<__m128i*>(clear) + v, cleared);
  }
  const auto allZero = [&](__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)) == 0xFFFF; };
  // A lone last coefficient of +-1 (mismatch control's) leaves row 7 to the fixed tables.
  const s32 lastCoefficient = static_cast<s16>(_mm_extract_epi16(rows[7], 7));
  int last = 1;  // index into Pairs' tables: 0 for -1, 1 for none, 2 for +1
  if ((lastCoefficient == 1 || lastCoefficient == -1) && allZero(_mm_slli_si128(rows[7], 2))) {
    last = 1 + lastCoefficient;
    rows[7] = zero;
  }
  // Bit v: row v holds a coefficient (row 7's lone last one apart). Signed saturation keeps a
  // nonzero lane nonzero, so three rounds of packing leave one 16-bit lane a row.
  const __m128i rowPairs =
      _mm_packs_epi16(_mm_packs_epi16(_mm_packs_epi16(rows[0], rows[1]), _mm_packs_epi16(rows[2], rows[3])),
                      _mm_packs_epi16(_mm_packs_epi16(rows[4], rows[5]), _mm_packs_epi16(rows[6], rows[7])));
  const __m128i emptyRows = _mm_cmpeq_epi16(rowPairs, zero);
  const u32 coded = ~static_cast<u32>(_mm_movemask_epi8(_mm_packs_epi16(emptyRows, emptyRows))) & 0xFF;
  __m128i any = zero;
  for (int v = 0; v < 8; ++v) any = _mm_or_si128(any, rows[v]);
  // Every coefficient of the right half (u = 4..7) zero, as in most coded blocks.
  const bool narrow = (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) & 0xFF00) == 0xFF00;
  const __m128i low = _mm_set1_epi16(lowest), high = _mm_set1_epi16(255);
  const auto clip = [&](__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, low), high); };
  const auto store = [&](int y, __m128i row) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * stride), row); };
  if (coded <= 1 && allZero(_mm_slli_si128(_mm_srli_si128(rows[0], 2), 2))) {
    DcBlock(k, static_cast<s16>(_mm_cvtsi128_si32(rows[0])), last, out, stride, lowest);
    return;
  }
  if (gWide) {
    const __m128i(*share)[2] = k.lastColumn[last];
    const bool upper = !(coded & 0xF0);
    const bool done = narrow ? (upper ? BlockWide<true, true>(k, rows, coded, share, out, stride, low, high)
                                      : BlockWide<true, false>(k, rows, coded, share, out, stride, low, high))
                             : (upper ? BlockWide<false, true>(k, rows, coded, share, out, stride, low, high)
                                      : BlockWide<false, false>(k, rows, coded, share, out, stride, low, high));
    if (done) return;
  }
  // Each row's middle values m in 32-bit lanes (x 0-3, 4-7), and saturated to 16 bits, which is
  // exact for the small ones. A value within -2^14..2^14 - 1 is small: adding 2^14 leaves its 16-bit
  // sign clear, and the same for every saturated value outside. The last coefficient's middle
  // values are small.
  __m128i middle[8][2] __attribute__((uninitialized)), whole[8] __attribute__((uninitialized));
  __m128i restBeyond = zero, firstBeyond = zero;  // sign bits: a value of rows 1-7, of row 0, not small
  const __m128i quarter = _mm_set1_epi16(1 << 14);
  for (int v = 0; v < 8; ++v) {
    if (!(coded >> v & 1)) {
      middle[v][0] = middle[v][1] = whole[v] = zero;
      continue;
    }
    if (narrow)
      RowSums<2>(k, rows[v], middle[v]);
    else
      RowSums<4>(k, rows[v], middle[v]);
    whole[v] = _mm_packs_epi32(middle[v][0], middle[v][1]);
    __m128i& beyond = v == 0 ? firstBeyond : restBeyond;
    beyond = _mm_or_si128(beyond, _mm_add_epi16(whole[v], quarter));
  }
  // m = hi x 2^14 + lo, both in 16-bit lanes (0 <= lo < 2^14, |hi| < 2^8).
  const auto lowPart = [&](int v) {
    const __m128i mask = _mm_set1_epi32(0x3FFF);
    return _mm_packs_epi32(_mm_and_si128(middle[v][0], mask), _mm_and_si128(middle[v][1], mask));
  };
  const auto highPart = [&](int v) {
    return _mm_packs_epi32(_mm_srai_epi32(middle[v][0], 14), _mm_srai_epi32(middle[v][1], 14));
  };
  constexpr int kSigns = 0xAAAA;  // movemask's bits of the 16-bit lanes' signs
  constexpr int kRows[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
  const bool restSmall = (_mm_movemask_epi8(restBeyond) & kSigns) == 0;
  const __m128i(*lastShare)[2] = k.lastColumn[last];
  if (restSmall && (_mm_movemask_epi8(firstBeyond) & kSigns) != 0) {
    // A large first row over small ones, as in most intra blocks (their DC).
    whole[0] = lowPart(0);
    if (!(coded & 0xF0))
      ColumnsSmall<true, true>(k, whole, highPart(0), lastShare, out, stride, low, high);
    else
      ColumnsSmall<false, true>(k, whole, highPart(0), lastShare, out, stride, low, high);
    return;
  }
  if (restSmall) {
    if (coded == 1 && last == 1) {
      // The first row alone: every output row is that row's middle values times C(0) / 2.
      const __m128i c0 = _mm_set1_epi32(kCos[0][0]);
      const __m128i round = _mm_set1_epi32(1 << (kCosBits + kMiddleBits - 1));
      const auto column = [&](__m128i m) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(m, c0), round), kCosBits + kMiddleBits);
      };
      const __m128i r =
          clip(_mm_packs_epi32(column(_mm_unpacklo_epi16(whole[0], zero)), column(_mm_unpackhi_epi16(whole[0], zero))));
      for (int y = 0; y < 8; ++y) store(y, r);
    } else if (!(coded & 0xF0)) {
      ColumnsSmall<true, false>(k, whole, zero, lastShare, out, stride, low, high);
    } else {
      ColumnsSmall<false, false>(k, whole, zero, lastShare, out, stride, low, high);
    }
    return;
  }
  middle[7][0] = _mm_add_epi32(middle[7][0], k.lastRow[last][0]);
  middle[7][1] = _mm_add_epi32(middle[7][1], k.lastRow[last][1]);
  // Rows interleaved in pairs for madd: even pairs (0, 2), (4, 6), odd pairs (1, 3), (5, 7); each
  // in its low and high four lanes.
  __m128i lo[8] __attribute__((uninitialized)), hi[8] __attribute__((uninitialized));
  for (int v = 0; v < 8; ++v) {
    lo[v] = lowPart(v);
    hi[v] = highPart(v);
  }
  __m128i loPairs[4][2] __attribute__((uninitialized)), hiPairs[4][2] __attribute__((uninitialized));
  for (int q = 0; q < 4; ++q) {
    const int a = kRows[q][0], b = kRows[q][1];
    loPairs[q][0] = _mm_unpacklo_epi16(lo[a], lo[b]);
    loPairs[q][1] = _mm_unpackhi_epi16(lo[a], lo[b]);
    hiPairs[q][0] = _mm_unpacklo_epi16(hi[a], hi[b]);
    hiPairs[q][1] = _mm_unpackhi_epi16(hi[a], hi[b]);
  }
  for (int y = 0; y < 4; ++y) {
    __m128i results[2][2] __attribute__((uninitialized));  // [y or 7 - y][half]
    for (int h = 0; h < 2; ++h) {
      const auto sum = [&](__m128i(&pairs)[4][2], int first) {
        return _mm_add_epi32(_mm_madd_epi16(pairs[first][h], k.column[first][y]),
                             _mm_madd_epi16(pairs[first + 1][h], k.column[first + 1][y]));
      };
      const __m128i evenLo = sum(loPairs, 0), oddLo = sum(loPairs, 2);
      const __m128i evenHi = sum(hiPairs, 0), oddHi = sum(hiPairs, 2);
      const auto pixel = [](__m128i sHi, __m128i sLo) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(sHi, _mm_srai_epi32(sLo, 14)), _mm_set1_epi32(256)), 9);
      };
      results[0][h] = pixel(_mm_add_epi32(evenHi, oddHi), _mm_add_epi32(evenLo, oddLo));
      results[1][h] = pixel(_mm_sub_epi32(evenHi, oddHi), _mm_sub_epi32(evenLo, oddLo));
    }
    store(y, clip(_mm_packs_epi32(results[0][0], results[0][1])));
    store(7 - y, clip(_mm_packs_epi32(results[1][0], results[1][1])));
  }
}

}  // namespace

void InverseDct(const s16 coefficients[64], s16 out[64]) { InverseDct(coefficients, out, 8, -256); }

void InverseDct(const s16 coefficients[64], s16* out, u32 stride, s16 lowest) {
  Transform(coefficients, nullptr, out, stride, lowest);
}

void InverseDctAndClear(s16 coefficients[64], s16* out, u32 stride, s16 lowest) {
  Transform(coefficients, coefficients, out, stride, lowest);
}

void InverseDctOfDc(s16 dc, s16 last, s16* out, u32 stride, s16 lowest) {
  if (last >= -1 && last <= 1) {
    DcBlock(Constants(), dc, 1 + last, out, stride, lowest);
    return;
  }
  s16 coefficients[64] = {};
  coefficients[0] = dc;
  coefficients[63] = last;
  Transform(coefficients, nullptr, out, stride, lowest);
}

}  // namespace ipu

#include "platform/ipu/colour.h"

#include <emmintrin.h>
#include <immintrin.h>

namespace ipu {
namespace {

constexpr s32 kY = 76309;       // 255 / 219
constexpr s32 kCrToR = 104597;  // 1.596027
constexpr s32 kCbToG = 25675;   // 0.391762
constexpr s32 kCrToG = 53279;   // 0.812968
constexpr s32 kCbToB = 132201;  // 2.017232
constexpr s32 kHalf = 1 << 15;

constexpr int kDither[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

u32 Clamp8(s32 v) { return v < 0 ? 0u : v > 255 ? 255u : static_cast<u32>(v); }

u32 Pack5(u32 c, int dither) {
  const u32 v = Clamp8(static_cast<s32>(c) + dither);
  return v >> 3;
}

u16 ToRgb16(u32 r, u32 g, u32 b, bool alphaBit, int dither) {
  return static_cast<u16>(Pack5(r, dither) | Pack5(g, dither) << 5 | Pack5(b, dither) << 10 | (alphaBit ? 0x8000 : 0));
}

}  // namespace

int DitherOffset(u32 x, u32 y) { return kDither[y & 3][x & 3]; }

u32 YcbcrToRgb(int y, int cb, int cr) {
  const s32 l = (y - 16) * kY + kHalf;
  const s32 u = cb - 128, v = cr - 128;
  const u32 r = Clamp8((l + kCrToR * v) >> 16);
  const u32 g = Clamp8((l - kCbToG * u - kCrToG * v) >> 16);
  const u32 b = Clamp8((l + kCbToB * u) >> 16);
  return r | g << 8 | b << 16;
}

namespace {

// The constants split so each part is a 16-bit factor or a multiple of 2^16; the sums are the
// same integers.
static_assert(kY == (1 << 16) + 10773 && kCrToR == (1 << 17) - 26475 && kCrToG == (1 << 16) - 12257 &&
              kCbToB == (1 << 17) + 1129 && kCbToG < 32768);

// Eight pixels' components (0..255 in 16-bit lanes) from their luma and the chroma each covers
// (all less 16 or 128), and their alpha classes (all bits set in a lane where the class holds).
struct Eight {
  __m128i r, g, b, transparent, translucent;
};

// (s + 2^15) >> 16 of the 32-bit sums madd gives for the pairs of `a` and `b` (each in 16-bit
// lanes, interleaved) times the factor pairs (ka, kb), back in eight 16-bit lanes.
inline __m128i Fraction(__m128i pairsLow, __m128i pairsHigh, __m128i factors) {
  const __m128i half = _mm_set1_epi32(kHalf);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairsLow, factors), half), 16),
                         _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairsHigh, factors), half), 16));
}

inline __m128i Factors(s16 a, s16 b) {
  return _mm_set1_epi32(static_cast<s32>(static_cast<u16>(a) | static_cast<u32>(static_cast<u16>(b)) << 16));
}

// Each component is (y x kY + chroma terms + 2^15) >> 16 with every factor split as above: the
// parts that are multiples of 2^16 leave the shift whole ((s + n x 2^16) >> 16 = (s >> 16) + n), so
// one madd of the 16-bit factors and a 16-bit add of the whole parts give the same integer.
// `kCompare` false: thresholds every component passes or none does (0, or 256 and above), whose
// classes `th0` and `th1` already hold for every pixel (all bits set where the class holds).
template <bool kCompare>
Eight EightPixels(__m128i ys, __m128i u, __m128i v, __m128i th0, __m128i th1) {
  const __m128i yuLow = _mm_unpacklo_epi16(ys, u), yuHigh = _mm_unpackhi_epi16(ys, u);
  const __m128i yvLow = _mm_unpacklo_epi16(ys, v), yvHigh = _mm_unpackhi_epi16(ys, v);
  const __m128i uvLow = _mm_unpacklo_epi16(u, v), uvHigh = _mm_unpackhi_epi16(u, v);
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  const auto clamp = [&](__m128i c) { return _mm_min_epi16(_mm_max_epi16(c, zero), top); };
  Eight e;
  // r = y + 2v + (10773 y - 26475 v + 2^15) >> 16
  e.r = clamp(_mm_add_epi16(Fraction(yvLow, yvHigh, Factors(10773, -26475)), _mm_add_epi16(ys, _mm_add_epi16(v, v))));
  // g = y - v + (10773 y - 25675 u + 12257 v + 2^15) >> 16: the y term and the chroma terms are
  // summed in 32 bits before the shift, so u and v go through one madd and y through another.
  {
    const __m128i half = _mm_set1_epi32(kHalf);
    const __m128i yk = Factors(10773, 0), uv = Factors(static_cast<s16>(-kCbToG), 12257);
    const auto part = [&](__m128i ysHalf, __m128i uvPairs) {
      const __m128i sum = _mm_add_epi32(_mm_madd_epi16(ysHalf, yk), _mm_madd_epi16(uvPairs, uv));
      return _mm_srai_epi32(_mm_add_epi32(sum, half), 16);
    };
    const __m128i f =
        _mm_packs_epi32(part(_mm_unpacklo_epi16(ys, zero), uvLow), part(_mm_unpackhi_epi16(ys, zero), uvHigh));
    e.g = clamp(_mm_add_epi16(f, _mm_sub_epi16(ys, v)));
  }
  // b = y + 2u + (10773 y + 1129 u + 2^15) >> 16
  e.b = clamp(_mm_add_epi16(Fraction(yuLow, yuHigh, Factors(10773, 1129)), _mm_add_epi16(ys, _mm_add_epi16(u, u))));
  if constexpr (kCompare) {
    e.transparent =
        _mm_and_si128(_mm_and_si128(_mm_cmplt_epi16(e.r, th0), _mm_cmplt_epi16(e.g, th0)), _mm_cmplt_epi16(e.b, th0));
    e.translucent =
        _mm_and_si128(_mm_and_si128(_mm_cmplt_epi16(e.r, th1), _mm_cmplt_epi16(e.g, th1)), _mm_cmplt_epi16(e.b, th1));
  } else {
    e.transparent = th0;
    e.translucent = th1;
  }
  return e;
}

// Eight pixels of 16-bit output.
__m128i EightRgb16(const Eight& e, __m128i flip, __m128i dither) {
  const auto five = [&](__m128i c) {
    const __m128i level = _mm_add_epi16(_mm_xor_si128(c, flip), dither);
    return _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(level, _mm_setzero_si128()), _mm_set1_epi16(255)), 3);
  };
  const __m128i pixel =
      _mm_or_si128(_mm_or_si128(five(e.r), _mm_slli_epi16(five(e.g), 5)),
                   _mm_or_si128(_mm_slli_epi16(five(e.b), 10), _mm_and_si128(e.translucent, _mm_set1_epi16(-0x8000))));
  return _mm_andnot_si128(e.transparent, pixel);
}

// Eight pixels of 32-bit output (0xAABBGGRR) into out[0..7].
void EightRgb32(const Eight& e, __m128i flip, u32* out) {
  const __m128i alpha = _mm_or_si128(_mm_and_si128(e.translucent, _mm_set1_epi16(0x4000)),
                                     _mm_andnot_si128(e.translucent, _mm_set1_epi16(-0x8000)));
  const __m128i rg = _mm_or_si128(_mm_xor_si128(e.r, flip), _mm_slli_epi16(_mm_xor_si128(e.g, flip), 8));
  const __m128i ba = _mm_andnot_si128(e.transparent, _mm_or_si128(_mm_xor_si128(e.b, flip), alpha));
  const __m128i low = _mm_andnot_si128(e.transparent, rg);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(low, ba));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(low, ba));
}

// Runs `put(row, left, right)` for each of the 16 rows with the rows' two halves of eight pixels.
template <bool kCompare, typename Put>
void EightsOfRowsWith(const YcbcrMacroblock& in, __m128i th0, __m128i th1, Put put) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sixteen = _mm_set1_epi16(16), half = _mm_set1_epi16(128);
  for (u32 row = 0; row < 16; ++row) {
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.y + row * 16));
    const __m128i yLeft = _mm_sub_epi16(_mm_unpacklo_epi8(y, zero), sixteen);
    const __m128i yRight = _mm_sub_epi16(_mm_unpackhi_epi8(y, zero), sixteen);
    const __m128i cb = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cb + (row >> 1) * 8)), zero), half);
    const __m128i cr = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cr + (row >> 1) * 8)), zero), half);
    put(row, EightPixels<kCompare>(yLeft, _mm_unpacklo_epi16(cb, cb), _mm_unpacklo_epi16(cr, cr), th0, th1),
        EightPixels<kCompare>(yRight, _mm_unpackhi_epi16(cb, cb), _mm_unpackhi_epi16(cr, cr), th0, th1));
  }
}

template <typename Put>
void EightsOfRows(const YcbcrMacroblock& in, const Thresholds& th, Put put) {
  // A threshold of 0 no component is under, one of 256 or more every component is.
  const auto uniform = [](u32 t) { return t == 0 || t >= 256; };
  if (uniform(th.th0) && uniform(th.th1)) {
    const __m128i all = _mm_set1_epi16(-1), none = _mm_setzero_si128();
    EightsOfRowsWith<false>(in, th.th0 ? all : none, th.th1 ? all : none, put);
  } else {
    EightsOfRowsWith<true>(in, _mm_set1_epi16(static_cast<s16>(th.th0)), _mm_set1_epi16(static_cast<s16>(th.th1)), put);
  }
}

// ---- sixteen pixels a step where the processor has AVX2 --------------------------------------

#define QZ_AVX2 __attribute__((target("avx2"), always_inline)) inline

const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // static initialisers may run before the library's own
  return __builtin_cpu_supports("avx2") != 0;
}();
bool gWide = kHasAvx2;

// A whole row of a macroblock: the same sums as EightPixels, pixel 0-7 in the low 128-bit lane and
// 8-15 in the high one (unpacking and packing keep to their lanes, so each lane is EightPixels).
struct Sixteen {
  __m256i r, g, b, transparent, translucent;
};

QZ_AVX2 __m256i Factors16(s16 a, s16 b) {
  return _mm256_set1_epi32(static_cast<s32>(static_cast<u16>(a) | static_cast<u32>(static_cast<u16>(b)) << 16));
}

QZ_AVX2 __m256i Fraction16(__m256i pairsLow, __m256i pairsHigh, __m256i factors) {
  const __m256i half = _mm256_set1_epi32(kHalf);
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairsLow, factors), half), 16),
                            _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairsHigh, factors), half), 16));
}

QZ_AVX2 __m256i Clamp16(__m256i c) {
  return _mm256_min_epi16(_mm256_max_epi16(c, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

QZ_AVX2 __m256i GreenPart16(__m256i ysHalf, __m256i uvPairs) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(ysHalf, Factors16(10773, 0)),
                                       _mm256_madd_epi16(uvPairs, Factors16(static_cast<s16>(-kCbToG), 12257)));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kHalf)), 16);
}

template <bool kCompare>
QZ_AVX2 Sixteen SixteenPixels(__m256i ys, __m256i u, __m256i v, __m256i th0, __m256i th1) {
  const __m256i zero = _mm256_setzero_si256();
  Sixteen e;
  e.r = Clamp16(
      _mm256_add_epi16(Fraction16(_mm256_unpacklo_epi16(ys, v), _mm256_unpackhi_epi16(ys, v), Factors16(10773, -26475)),
                       _mm256_add_epi16(ys, _mm256_add_epi16(v, v))));
  const __m256i f = _mm256_packs_epi32(GreenPart16(_mm256_unpacklo_epi16(ys, zero), _mm256_unpacklo_epi16(u, v)),
                                       GreenPart16(_mm256_unpackhi_epi16(ys, zero), _mm256_unpackhi_epi16(u, v)));
  e.g = Clamp16(_mm256_add_epi16(f, _mm256_sub_epi16(ys, v)));
  e.b = Clamp16(
      _mm256_add_epi16(Fraction16(_mm256_unpacklo_epi16(ys, u), _mm256_unpackhi_epi16(ys, u), Factors16(10773, 1129)),
                       _mm256_add_epi16(ys, _mm256_add_epi16(u, u))));
  if constexpr (kCompare) {
    e.transparent = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi16(th0, e.r), _mm256_cmpgt_epi16(th0, e.g)),
                                     _mm256_cmpgt_epi16(th0, e.b));
    e.translucent = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi16(th1, e.r), _mm256_cmpgt_epi16(th1, e.g)),
                                     _mm256_cmpgt_epi16(th1, e.b));
  } else {
    e.transparent = th0;
    e.translucent = th1;
  }
  return e;
}

// Row `row` of the macroblock: luma less 16, and each chroma sample less 128 for the two pixels
// it covers.
// The same from 16-bit samples: no widening.
template <bool kCompare>
QZ_AVX2 Sixteen SixteenOfRow(const YcbcrSamples& in, u32 row, __m256i th0, __m256i th1) {
  const __m128i half = _mm_set1_epi16(128);
  const __m256i ys =
      _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.y + row * 16)), _mm256_set1_epi16(16));
  const __m128i cb = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.cb + (row >> 1) * 8)), half);
  const __m128i cr = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.cr + (row >> 1) * 8)), half);
  const __m256i u = _mm256_set_m128i(_mm_unpackhi_epi16(cb, cb), _mm_unpacklo_epi16(cb, cb));
  const __m256i v = _mm256_set_m128i(_mm_unpackhi_epi16(cr, cr), _mm_unpacklo_epi16(cr, cr));
  return SixteenPixels<kCompare>(ys, u, v, th0, th1);
}

template <bool kCompare>
QZ_AVX2 Sixteen SixteenOfRow(const YcbcrMacroblock& in, u32 row, __m256i th0, __m256i th1) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  const __m256i ys = _mm256_sub_epi16(
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.y + row * 16))), _mm256_set1_epi16(16));
  const auto* cbRow = reinterpret_cast<const __m128i*>(in.cb + (row >> 1) * 8);
  const auto* crRow = reinterpret_cast<const __m128i*>(in.cr + (row >> 1) * 8);
  const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(cbRow), zero), half);
  const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(crRow), zero), half);
  const __m256i u = _mm256_set_m128i(_mm_unpackhi_epi16(cb, cb), _mm_unpacklo_epi16(cb, cb));
  const __m256i v = _mm256_set_m128i(_mm_unpackhi_epi16(cr, cr), _mm_unpacklo_epi16(cr, cr));
  return SixteenPixels<kCompare>(ys, u, v, th0, th1);
}

template <bool kCompare, typename Source>
__attribute__((target("avx2"))) void Rgb32Wide(const Source& in, __m256i th0, __m256i th1, __m256i flip, u32* out) {
  for (u32 row = 0; row < 16; ++row) {
    const Sixteen e = SixteenOfRow<kCompare>(in, row, th0, th1);
    const __m256i alpha = _mm256_or_si256(_mm256_and_si256(e.translucent, _mm256_set1_epi16(0x4000)),
                                          _mm256_andnot_si256(e.translucent, _mm256_set1_epi16(-0x8000)));
    const __m256i rg = _mm256_or_si256(_mm256_xor_si256(e.r, flip), _mm256_slli_epi16(_mm256_xor_si256(e.g, flip), 8));
    const __m256i ba = _mm256_andnot_si256(e.transparent, _mm256_or_si256(_mm256_xor_si256(e.b, flip), alpha));
    const __m256i low = _mm256_andnot_si256(e.transparent, rg);
    // Pixels 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i first = _mm256_unpacklo_epi16(low, ba), second = _mm256_unpackhi_epi16(low, ba);
    __m256i* o = reinterpret_cast<__m256i*>(out + row * 16);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(first, second, 0x31));
  }
}

QZ_AVX2 __m256i Five16(__m256i c, __m256i flip, __m256i dither) {
  const __m256i level = _mm256_add_epi16(_mm256_xor_si256(c, flip), dither);
  return _mm256_srli_epi16(Clamp16(level), 3);
}

template <bool kCompare, typename Source>
__attribute__((target("avx2"))) void Rgb16Wide(const Source& in, __m256i th0, __m256i th1, __m256i flip, bool dither,
                                               u16* out) {
  for (u32 row = 0; row < 16; ++row) {
    const Sixteen e = SixteenOfRow<kCompare>(in, row, th0, th1);
    const int* d = kDither[row & 3];
    const __m256i dithers =
        dither ? _mm256_set1_epi64x(static_cast<s64>(
                     static_cast<u16>(d[0]) | static_cast<u64>(static_cast<u16>(d[1])) << 16 |
                     static_cast<u64>(static_cast<u16>(d[2])) << 32 | static_cast<u64>(static_cast<u16>(d[3])) << 48))
               : _mm256_setzero_si256();
    const __m256i pixel =
        _mm256_or_si256(_mm256_or_si256(Five16(e.r, flip, dithers), _mm256_slli_epi16(Five16(e.g, flip, dithers), 5)),
                        _mm256_or_si256(_mm256_slli_epi16(Five16(e.b, flip, dithers), 10),
                                        _mm256_and_si256(e.translucent, _mm256_set1_epi16(-0x8000))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + row * 16), _mm256_andnot_si256(e.transparent, pixel));
  }
}

// The thresholds as the wide loops take them: classes every pixel has (`uniform`) or the values.
struct WideThresholds {
  bool uniform;
  __m256i th0, th1;
};
__attribute__((target("avx2"))) WideThresholds Wide(const Thresholds& th) {
  const auto uniform = [](u32 t) { return t == 0 || t >= 256; };
  if (uniform(th.th0) && uniform(th.th1)) {
    const __m256i all = _mm256_set1_epi16(-1), none = _mm256_setzero_si256();
    return {true, th.th0 ? all : none, th.th1 ? all : none};
  }
  return {false, _mm256_set1_epi16(static_cast<s16>(th.th0)), _mm256_set1_epi16(static_cast<s16>(th.th1))};
}

template <typename Source>
__attribute__((target("avx2"))) void ConvertToRgb32Wide(const Source& in, const Thresholds& th, bool sign,
                                                        u32 out[256]) {
  const WideThresholds w = Wide(th);
  const __m256i flip = _mm256_set1_epi16(sign ? 0x80 : 0);
  if (w.uniform)
    Rgb32Wide<false>(in, w.th0, w.th1, flip, out);
  else
    Rgb32Wide<true>(in, w.th0, w.th1, flip, out);
}

template <typename Source>
__attribute__((target("avx2"))) void ConvertToRgb16Wide(const Source& in, const Thresholds& th, bool sign, bool dither,
                                                        u16 out[256]) {
  const WideThresholds w = Wide(th);
  const __m256i flip = _mm256_set1_epi16(sign ? 0x80 : 0);
  if (w.uniform)
    Rgb16Wide<false>(in, w.th0, w.th1, flip, dither, out);
  else
    Rgb16Wide<true>(in, w.th0, w.th1, flip, dither, out);
}

#undef QZ_AVX2

}  // namespace

bool SetWideColourConversion(bool on) {
  const bool was = gWide;
  gWide = on && kHasAvx2;
  return was;
}

// The conversions of YcbcrToRgb, the thresholds and the 16-bit packing, eight pixels at a time
// (sixteen with AVX2: the same integers).
void ConvertToRgb16(const YcbcrMacroblock& in, const Thresholds& th, bool sign, bool dither, u16 out[256]) {
  if (gWide) {
    ConvertToRgb16Wide(in, th, sign, dither, out);
    return;
  }
  const __m128i flip = _mm_set1_epi16(sign ? 0x80 : 0);  // a transparent pixel is 0 whatever the sign option
  EightsOfRows(in, th, [&](u32 row, const Eight& left, const Eight& right) {
    const int* d = kDither[row & 3];
    const __m128i dithers = dither
                                ? _mm_setr_epi16(static_cast<s16>(d[0]), static_cast<s16>(d[1]), static_cast<s16>(d[2]),
                                                 static_cast<s16>(d[3]), static_cast<s16>(d[0]), static_cast<s16>(d[1]),
                                                 static_cast<s16>(d[2]), static_cast<s16>(d[3]))
                                : _mm_setzero_si128();
    __m128i* o = reinterpret_cast<__m128i*>(out + row * 16);
    _mm_storeu_si128(o, EightRgb16(left, flip, dithers));
    _mm_storeu_si128(o + 1, EightRgb16(right, flip, dithers));
  });
}

void ConvertToRgb32(const YcbcrMacroblock& in, const Thresholds& th, bool sign, u32 out[256]) {
  if (gWide) {
    ConvertToRgb32Wide(in, th, sign, out);
    return;
  }
  const __m128i flip = _mm_set1_epi16(sign ? 0x80 : 0);
  EightsOfRows(in, th, [&](u32 row, const Eight& left, const Eight& right) {
    EightRgb32(left, flip, out + row * 16);
    EightRgb32(right, flip, out + row * 16 + 8);
  });
}

namespace {
YcbcrMacroblock Narrowed(const YcbcrSamples& in) {
  YcbcrMacroblock mb;
  const auto pack = [](const s16* from, u8* to, u32 count) {
    for (u32 i = 0; i < count; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8))));
  };
  pack(in.y, mb.y, 256);
  pack(in.cb, mb.cb, 64);
  pack(in.cr, mb.cr, 64);
  return mb;
}
}  // namespace

void ConvertToRgb32(const YcbcrSamples& in, const Thresholds& th, bool sign, u32 out[256]) {
  if (gWide)
    ConvertToRgb32Wide(in, th, sign, out);
  else
    ConvertToRgb32(Narrowed(in), th, sign, out);
}

void ConvertToRgb16(const YcbcrSamples& in, const Thresholds& th, bool sign, bool dither, u16 out[256]) {
  if (gWide)
    ConvertToRgb16Wide(in, th, sign, dither, out);
  else
    ConvertToRgb16(Narrowed(in), th, sign, dither, out);
}

void PackRgb16(const u32 in[256], bool dither, u16 out[256]) {
  for (u32 i = 0; i < kMacroblockPixels; ++i) {
    const u32 p = in[i];
    const u32 a = p >> 24;
    const int d = dither ? DitherOffset(i & 15, i >> 4) : 0;
    out[i] = ToRgb16(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, a > 0 && a < 0x80, d);
  }
}

void PackIndex4(const u32 in[256], const u16 clut[16], bool dither, u8 out[128]) {
  for (u32 i = 0; i < kMacroblockPixels; ++i) {
    const u32 p = in[i];
    const int d = dither ? DitherOffset(i & 15, i >> 4) : 0;
    const s32 r = static_cast<s32>(Pack5(p & 0xFF, d)), g = static_cast<s32>(Pack5((p >> 8) & 0xFF, d)),
              b = static_cast<s32>(Pack5((p >> 16) & 0xFF, d));
    u32 best = 0;
    s32 bestDistance = 0x7FFFFFFF;
    for (u32 k = 0; k < 16; ++k) {
      const s32 dr = r - (clut[k] & 31), dg = g - ((clut[k] >> 5) & 31), db = b - ((clut[k] >> 10) & 31);
      const s32 distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    }
    if (i & 1)
      out[i >> 1] = static_cast<u8>(out[i >> 1] | best << 4);
    else
      out[i >> 1] = static_cast<u8>(best);
  }
}

}  // namespace ipu

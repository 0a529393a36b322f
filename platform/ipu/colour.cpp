#include "platform/ipu/colour.h"

#include <emmintrin.h>

#include <initializer_list>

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

enum class Alpha { kTransparent, kTranslucent, kOpaque };

Alpha Classify(u32 r, u32 g, u32 b, const Thresholds& th) {
  if (r < th.th0 && g < th.th0 && b < th.th0) return Alpha::kTransparent;
  if (r < th.th1 && g < th.th1 && b < th.th1) return Alpha::kTranslucent;
  return Alpha::kOpaque;
}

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

// The conversion and the thresholds over a macroblock: `put` receives each pixel's index, its
// colour (after SGN) and its alpha class. The chroma terms are worked out once for the 2 x 2
// pixels that share them.
template <typename Put>
void ConvertPixels(const YcbcrMacroblock& in, const Thresholds& th, bool sign, Put put) {
  for (u32 c = 0; c < 64; ++c) {
    const s32 u = in.cb[c] - 128, v = in.cr[c] - 128;
    const s32 dr = kCrToR * v, dg = -kCbToG * u - kCrToG * v, db = kCbToB * u;
    const u32 first = (c >> 3) * 32 + (c & 7) * 2;
    for (const u32 i : {first, first + 1, first + 16, first + 17}) {
      const s32 l = (in.y[i] - 16) * kY + kHalf;
      const u32 r = Clamp8((l + dr) >> 16), g = Clamp8((l + dg) >> 16), b = Clamp8((l + db) >> 16);
      const Alpha a = Classify(r, g, b, th);
      u32 rgb = r | g << 8 | b << 16;
      if (sign && a != Alpha::kTransparent) rgb ^= 0x808080;  // minus 128 in each byte, wrapping
      put(i, rgb, a);
    }
  }
}

}  // namespace

void ConvertToRgb32(const YcbcrMacroblock& in, const Thresholds& th, bool sign, u32 out[256]) {
  ConvertPixels(in, th, sign, [out](u32 i, u32 rgb, Alpha a) {
    out[i] = a == Alpha::kTransparent ? 0u : rgb | (a == Alpha::kTranslucent ? 0x40000000u : 0x80000000u);
  });
}

namespace {

// Signed 16-bit lanes times a 16-bit constant, as the two halves' 32-bit products.
struct Wide {
  __m128i lo, hi;
};

Wide Multiply(__m128i a, s16 k) {
  const __m128i kk = _mm_set1_epi16(k);
  const __m128i low = _mm_mullo_epi16(a, kk), high = _mm_mulhi_epi16(a, kk);
  return {_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)};
}

// The lanes times 2^shift, as 32-bit halves.
Wide Shifted(__m128i a, int shift) {
  const __m128i sign = _mm_srai_epi16(a, 15);
  return {_mm_sll_epi32(_mm_unpacklo_epi16(a, sign), _mm_cvtsi32_si128(shift)),
          _mm_sll_epi32(_mm_unpackhi_epi16(a, sign), _mm_cvtsi32_si128(shift))};
}

Wide Add(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
Wide Sub(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

// (value >> 16) clamped to 0..255, in 16-bit lanes.
__m128i Component(Wide v) {
  const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(v.lo, 16), _mm_srai_epi32(v.hi, 16));
  return _mm_min_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// The constants split so each part is a 16-bit factor or a shift; the sums are the same integers.
static_assert(kY == (1 << 16) + 10773 && kCrToR == (1 << 17) - 26475 && kCrToG == (1 << 16) - 12257 &&
              kCbToB == (1 << 17) + 1129 && kCbToG < 32768);

// Eight pixels of 16-bit output from their luma and the chroma each covers (all less 16 or 128).
__m128i EightRgb16(__m128i ys, __m128i u, __m128i v, __m128i th0, __m128i th1, __m128i flip, __m128i dither) {
  const Wide l = Add(Add(Shifted(ys, 16), Multiply(ys, 10773)), Wide{_mm_set1_epi32(kHalf), _mm_set1_epi32(kHalf)});
  const __m128i r = Component(Sub(Add(l, Shifted(v, 17)), Multiply(v, 26475)));
  const __m128i g = Component(Add(Sub(Sub(l, Multiply(u, kCbToG)), Shifted(v, 16)), Multiply(v, 12257)));
  const __m128i b = Component(Add(Add(l, Shifted(u, 17)), Multiply(u, 1129)));
  const __m128i transparent =
      _mm_and_si128(_mm_and_si128(_mm_cmplt_epi16(r, th0), _mm_cmplt_epi16(g, th0)), _mm_cmplt_epi16(b, th0));
  const __m128i translucent =
      _mm_and_si128(_mm_and_si128(_mm_cmplt_epi16(r, th1), _mm_cmplt_epi16(g, th1)), _mm_cmplt_epi16(b, th1));
  const auto five = [&](__m128i c) {
    const __m128i level = _mm_add_epi16(_mm_xor_si128(c, flip), dither);
    return _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(level, _mm_setzero_si128()), _mm_set1_epi16(255)), 3);
  };
  const __m128i pixel =
      _mm_or_si128(_mm_or_si128(five(r), _mm_slli_epi16(five(g), 5)),
                   _mm_or_si128(_mm_slli_epi16(five(b), 10), _mm_and_si128(translucent, _mm_set1_epi16(-0x8000))));
  return _mm_andnot_si128(transparent, pixel);
}

}  // namespace

// The same conversion as ConvertPixels and ToRgb16, eight pixels at a time.
void ConvertToRgb16(const YcbcrMacroblock& in, const Thresholds& th, bool sign, bool dither, u16 out[256]) {
  const __m128i th0 = _mm_set1_epi16(static_cast<s16>(th.th0)), th1 = _mm_set1_epi16(static_cast<s16>(th.th1));
  const __m128i flip = _mm_set1_epi16(sign ? 0x80 : 0);  // a transparent pixel is 0 whatever the sign option
  const __m128i zero = _mm_setzero_si128();
  for (u32 row = 0; row < 16; ++row) {
    const int* d = kDither[row & 3];
    const __m128i dithers = dither
                                ? _mm_setr_epi16(static_cast<s16>(d[0]), static_cast<s16>(d[1]), static_cast<s16>(d[2]),
                                                 static_cast<s16>(d[3]), static_cast<s16>(d[0]), static_cast<s16>(d[1]),
                                                 static_cast<s16>(d[2]), static_cast<s16>(d[3]))
                                : zero;
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.y + row * 16));
    const __m128i sixteen = _mm_set1_epi16(16), half = _mm_set1_epi16(128);
    const __m128i yLeft = _mm_sub_epi16(_mm_unpacklo_epi8(y, zero), sixteen);
    const __m128i yRight = _mm_sub_epi16(_mm_unpackhi_epi8(y, zero), sixteen);
    const __m128i cb = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cb + (row >> 1) * 8)), zero), half);
    const __m128i cr = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.cr + (row >> 1) * 8)), zero), half);
    __m128i* o = reinterpret_cast<__m128i*>(out + row * 16);
    _mm_storeu_si128(
        o, EightRgb16(yLeft, _mm_unpacklo_epi16(cb, cb), _mm_unpacklo_epi16(cr, cr), th0, th1, flip, dithers));
    _mm_storeu_si128(
        o + 1, EightRgb16(yRight, _mm_unpackhi_epi16(cb, cb), _mm_unpackhi_epi16(cr, cr), th0, th1, flip, dithers));
  }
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

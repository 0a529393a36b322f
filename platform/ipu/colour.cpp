#include "platform/ipu/colour.h"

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

void ConvertToRgb16(const YcbcrMacroblock& in, const Thresholds& th, bool sign, bool dither, u16 out[256]) {
  ConvertPixels(in, th, sign, [out, dither](u32 i, u32 rgb, Alpha a) {
    const int d = dither ? DitherOffset(i & 15, i >> 4) : 0;
    out[i] = a == Alpha::kTransparent
                 ? u16{0}
                 : ToRgb16(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF, a == Alpha::kTranslucent, d);
  });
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

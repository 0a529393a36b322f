#include "platform/ipu/idct.h"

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

}  // namespace

void InverseDct(const s16 coefficients[64], s16 out[64]) {
  s32 middle[64];
  u32 rowsUsed = 0;
  // Horizontal pass: each row of coefficients becomes a row of partial sums.
  for (int v = 0; v < 8; ++v) {
    const s16* row = coefficients + v * 8;
    s32* m = middle + v * 8;
    int last = -1;
    for (int u = 0; u < 8; ++u)
      if (row[u]) last = u;
    if (last < 0) continue;
    rowsUsed |= 1u << v;
    for (int x = 0; x < 8; ++x) {
      s64 sum = 0;
      for (int u = 0; u <= last; ++u) sum += static_cast<s64>(kCos[u][x]) * row[u];
      m[x] = static_cast<s32>((sum + (1 << (kCosBits - kMiddleBits - 1))) >> (kCosBits - kMiddleBits));
    }
  }
  // Vertical pass over the rows that hold anything.
  constexpr int kShift = kCosBits + kMiddleBits;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      s64 sum = 0;
      for (int v = 0; v < 8; ++v)
        if (rowsUsed & (1u << v)) sum += static_cast<s64>(kCos[v][y]) * middle[v * 8 + x];
      s64 value = (sum + (s64{1} << (kShift - 1))) >> kShift;
      if (value < -256) value = -256;
      if (value > 255) value = 255;
      out[y * 8 + x] = static_cast<s16>(value);
    }
}

}  // namespace ipu

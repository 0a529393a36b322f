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

// One 8-point transform: the even and odd frequencies' sums give out[n] and out[7 - n] together,
// since kCos[k][7 - n] is kCos[k][n] with the sign of (-1)^k. The products are the same integers
// either way, so the result does not depend on the order.
template <typename Acc, typename In>
void Transform8(const In* in, int stride, u32 used, Acc out[8]) {
  for (int n = 0; n < 4; ++n) {
    Acc even = 0, odd = 0;
    for (int k = 0; k < 8; k += 2)
      if (used & (1u << k)) even += static_cast<Acc>(kCos[k][n]) * in[k * stride];
    for (int k = 1; k < 8; k += 2)
      if (used & (1u << k)) odd += static_cast<Acc>(kCos[k][n]) * in[k * stride];
    out[n] = even + odd;
    out[7 - n] = even - odd;
  }
}

}  // namespace

void InverseDct(const s16 coefficients[64], s16 out[64]) {
  s32 middle[64];
  u32 rowsUsed = 0;
  // Horizontal pass: each row of coefficients becomes a row of partial sums (32 bits hold them:
  // 8 x 2048 x 16069 < 2^31).
  for (int v = 0; v < 8; ++v) {
    const s16* row = coefficients + v * 8;
    u32 used = 0;
    for (int u = 0; u < 8; ++u)
      if (row[u]) used |= 1u << u;
    if (!used) continue;
    rowsUsed |= 1u << v;
    s32 sums[8];
    Transform8<s32>(row, 1, used, sums);
    for (int x = 0; x < 8; ++x)
      middle[v * 8 + x] = (sums[x] + (1 << (kCosBits - kMiddleBits - 1))) >> (kCosBits - kMiddleBits);
  }
  if (!rowsUsed) {
    for (int i = 0; i < 64; ++i) out[i] = 0;
    return;
  }
  // Vertical pass over the rows that hold anything.
  constexpr int kShift = kCosBits + kMiddleBits;
  for (int x = 0; x < 8; ++x) {
    s64 sums[8];
    Transform8<s64>(middle + x, 8, rowsUsed, sums);
    for (int y = 0; y < 8; ++y) {
      s64 value = (sums[y] + (s64{1} << (kShift - 1))) >> kShift;
      if (value < -256) value = -256;
      if (value > 255) value = 255;
      out[y * 8 + x] = static_cast<s16>(value);
    }
  }
}

}  // namespace ipu

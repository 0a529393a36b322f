/*
 * Turns clip-space vertices into GIF quadwords and does the shared work around a draw. The
 * register list that UseTag takes from a GIF tag decides what EmitVertex writes, so it is loaded
 * before the first vertex. SendStatePacket goes ahead of the draw and clears the pending mark in
 * VU memory. BoxTest's constructor folds matrix and screen constants into plane forms, so a box
 * can be judged without transforming its vertices.
 */
#include "platform/vu/vu1_output.h"

#include <cmath>
#include <cstring>

#include "platform/gif/gif.h"

namespace vu::vu1 {

u32 Bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}

u32 Clamp255(f32 v) {
  // Written negated so that NaN also gives 0 and never reaches the integer cast.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<u32>(v);
}

void Emitter::UseTag(u64 tagLo, u64 tagHi) {
  const gif::Tag tag = gif::DecodeTag(tagLo, tagHi);
  nreg = tag.nreg > 8 ? 8 : tag.nreg;
  for (u32 d = 0; d < nreg; ++d) desc[d] = static_cast<u8>((tagHi >> (4 * d)) & 0xF);
}

void EmitVertex(Emitter& e, const VectorUnit::ScreenParams& s, const ClipVertex& v, bool adc) {
  f32 sx, sy, q;
  Project(s, v, sx, sy, q);
  // The VU adds the bias in float so that the 12.4 value lands in the low mantissa bits.
  const f32 fx = s.biasX + s.scaleX * (v.p[0] * q);
  const f32 fy = s.biasY + s.scaleY * (v.p[1] * q);
  // Between 2^19 and 2^20 a float steps by 1/16, so 2^19 + 100.5 has 1608 (100.5 * 16) in its low
  // bits.
  const u32 x = std::isfinite(fx) ? (Bits(fx) & 0xFFFF) : 0;
  const u32 y = std::isfinite(fy) ? (Bits(fy) & 0xFFFF) : 0;
  f32 depth = s.depthBase + v.p[2] * q;
  // Floats in [2, 4) share one exponent, so the mantissa alone orders depth: 2.0 gives 0, 3.0
  // gives 0x400000. NaN becomes 2.0.
  if (!(depth >= 2.0f)) depth = 2.0f;
  if (depth > 3.99999976f) depth = 3.99999976f;
  const u32 z = Bits(depth) & 0x7FFFFF;
  for (u32 d = 0; d < e.nreg; ++d) {
    switch (e.desc[d]) {
      case gif::desc::kSt:
        e.Put(u64(Bits(v.t[0] * q)) | u64(Bits(v.t[1] * q)) << 32, Bits(q));
        break;
      case gif::desc::kRgbaq:
        e.Put(u64(Clamp255(v.c[0])) | u64(Clamp255(v.c[1])) << 32, u64(Clamp255(v.c[2])) | u64(Clamp255(v.c[3])) << 32);
        break;
      case gif::desc::kXyz2:
      case gif::desc::kXyz3:
        e.Put(u64(x) | u64(y) << 32, u64(z) | u64(adc) << 47);
        break;
      case gif::desc::kXyzf2:
      case gif::desc::kXyzf3:
        e.Put(u64(x) | u64(y) << 32, u64(z >> 0 & 0xFFFFFF) << 4 | u64(adc) << 47);
        break;
      default:
        // An unhandled register still takes its quadword, keeping the later ones in step with the
        // tag.
        e.Put(0, 0);
        break;
    }
  }
  ++e.vertices;
}

BoxTest::BoxTest(const VectorUnit::ScreenParams& s, const f32 m[4][4]) {
  // Each plane as alpha * (clip word i) + beta * w + constant, with the float constants the step uses.
  const f32 bx = s.biasX - kFixedBias, by = s.biasY - kFixedBias;
  struct Plane {
    int word;
    f32 alpha, beta, constant;
  };
  const Plane planes[kPlaneCount] = {
      {2, 0.0f, 1.0f, -kMinW},
      {2, -1.0f, 1.0f, 0.0f},
      {0, s.scaleX, bx - kGuardLo, 0.0f},
      {0, -s.scaleX, kGuardHi - bx, 0.0f},
      {1, s.scaleY, by - kGuardLo, 0.0f},
      {1, -s.scaleY, kGuardHi - by, 0.0f},
  };
  for (int j = 0; j < kPlaneCount; ++j) {
    const Plane& p = planes[j];
    const double alpha = p.alpha, beta = p.beta;
    // Row a of the matrix scales position word a (the fourth is 1).
    for (int a = 0; a < 4; ++a) {
      mForm[j][a] = alpha * m[a][p.word] + beta * m[a][3];
      // Magnitudes are summed because terms that cancel in mForm still contribute rounding error.
      mTerms[j][a] = std::fabs(alpha) * std::fabs(double(m[a][p.word])) + std::fabs(beta) * std::fabs(double(m[a][3]));
    }
    mForm[j][3] += p.constant;
    mTerms[j][3] += std::fabs(double(p.constant));
  }
}

void LoadTag(VectorUnit& vu, u32 top, Emitter& e, u64& tagLo, u64& tagHi) {
  const Qword& t = vu.Data(top + kTagSlot);
  tagLo = u64(t.u[0]) | u64(t.u[1]) << 32;
  // The third word's 32 bits hold eight 4-bit descriptors, as many as UseTag keeps.
  tagHi = u64(t.u[2]);
  e.UseTag(tagLo, tagHi);
}

void SendStatePacket(VectorUnit& vu, u32 top) {
  Qword& head = vu.Data(top + kStateSlot);
  if (!(head.u[0] & 0x8000)) return;
  const u32 count = head.u[0] & 0x7FFF;
  static u64 out[(kMaxBatch * 3 + 1) * 2];
  Emitter e(out, kMaxBatch * 3 + 1);
  // Inclusive, since entry 0 is the tag itself and count quadwords follow it.
  for (u32 i = 0; i <= count && i < kMaxBatch * 3; ++i) {
    const Qword& q = vu.Data(top + kStateSlot + i);
    e.Put(u64(q.u[0]) | u64(q.u[1]) << 32, u64(q.u[2]));
  }
  vu.Kick(e.q, e.qwords);
  // Clears the 0x8000 mark, so another run on this buffer does not resend the packet.
  head.u[0] = 0;
}

}  // namespace vu::vu1

// Helpers for driving a Gs directly by register writes in tests.
#pragma once

#include <vector>

#include "platform/gs/gs.h"

namespace gs_test {

using namespace gs;

// 12.4 fixed point of a pixel coordinate (with the usual 2048 origin left to XYOFFSET).
constexpr u32 Fx(double pixels) { return u32(s32(pixels * 16.0)); }

// A 64x64 32-bit frame at page 0 with a 32-bit Z buffer at page 16, no offset, full scissor,
// Z test "always", no blending.
inline void SetupFrame(Gs& g, u32 width = 64, u32 height = 64, u32 fpsm = psm::kCt32) {
  g.WriteRegister(reg::kFrame1, MakeFrame(0, width / 64, fpsm, 0));
  g.WriteRegister(reg::kZbuf1, MakeZbuf(64, psm::kZ32, false));
  g.WriteRegister(reg::kXyoffset1, MakeXyoffset(0, 0));
  g.WriteRegister(reg::kScissor1, MakeScissor(0, width - 1, 0, height - 1));
  g.WriteRegister(reg::kTest1,
                  MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways));
  g.WriteRegister(reg::kAlpha1,
                  MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0));
  g.WriteRegister(reg::kColclamp, 1);
  g.WriteRegister(reg::kPrmodecont, 1);
}

inline u32 Frame32(const Gs& g, u32 x, u32 y, u32 fbw = 1) { return g.Memory().ReadPixel(psm::kCt32, 0, fbw, x, y); }
inline u32 Z32(const Gs& g, u32 x, u32 y, u32 fbw = 1) { return g.Memory().ReadPixel(psm::kZ32, 64 * 32, fbw, x, y); }

constexpr u32 Rgba(u32 r, u32 g, u32 b, u32 a) { return r | g << 8 | b << 16 | a << 24; }

// Host-to-local transfer of a raw pixel stream (already packed at the format's bit depth).
inline void Upload(Gs& g, u32 dbp, u32 dbw, u32 dpsm, u32 x, u32 y, u32 w, u32 h, const std::vector<u8>& bytes) {
  g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(0, 0, 0, dbp, dbw, dpsm));
  g.WriteRegister(reg::kTrxpos, MakeTrxpos(0, 0, x, y));
  g.WriteRegister(reg::kTrxreg, MakeTrxreg(w, h));
  g.WriteRegister(reg::kTrxdir, 0);
  std::vector<u8> padded = bytes;
  padded.resize((padded.size() + 15) / 16 * 16, 0);
  for (size_t i = 0; i < padded.size(); i += 8) {
    u64 v = 0;
    for (int b = 0; b < 8; ++b) v |= u64(padded[i + b]) << (8 * b);
    g.WriteRegister(reg::kHwreg, v);
  }
}

inline void Upload32(Gs& g, u32 dbp, u32 dbw, u32 x, u32 y, u32 w, u32 h, const std::vector<u32>& pixels,
                     u32 dpsm = psm::kCt32) {
  std::vector<u8> bytes(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = u8(pixels[i] >> (8 * b));
  Upload(g, dbp, dbw, dpsm, x, y, w, h, bytes);
}

// Local-to-host transfer: returns the raw stream bytes.
inline std::vector<u8> Download(Gs& g, u32 sbp, u32 sbw, u32 spsm, u32 x, u32 y, u32 w, u32 h) {
  g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(sbp, sbw, spsm, 0, 0, 0));
  g.WriteRegister(reg::kTrxpos, MakeTrxpos(x, y, 0, 0));
  g.WriteRegister(reg::kTrxreg, MakeTrxreg(w, h));
  g.WriteRegister(reg::kTrxdir, 1);
  std::vector<u64> q(g.PendingReadQwords() * 2);
  size_t got = g.ReadTransferData(q.data(), q.size() / 2);
  std::vector<u8> out(got * 16);
  for (size_t i = 0; i < got * 2; ++i)
    for (int b = 0; b < 8; ++b) out[i * 8 + b] = u8(q[i] >> (8 * b));
  return out;
}

// Draws a primitive from vertices given as (x, y, z, rgba) in pixels.
struct V {
  double x, y;
  u32 z;
  u32 rgba;
  u32 u = 0, v = 0;  // 10.4 texel coordinates (FST)
  float s = 0, t = 0, q = 1.0f;
};

inline void Draw(Gs& g, u64 prim, std::initializer_list<V> vertices) {
  g.WriteRegister(reg::kPrim, prim);
  for (const V& v : vertices) {
    g.WriteRegister(reg::kRgbaq,
                    MakeRgbaq(v.rgba & 0xFF, (v.rgba >> 8) & 0xFF, (v.rgba >> 16) & 0xFF, v.rgba >> 24, v.q));
    g.WriteRegister(reg::kSt, MakeSt(v.s, v.t));
    g.WriteRegister(reg::kUv, MakeUv(v.u, v.v));
    g.WriteRegister(reg::kXyz2, MakeXyz(Fx(v.x), Fx(v.y), v.z));
  }
}

inline void FillFrame(Gs& g, u32 rgba, u32 w = 64, u32 h = 64) {
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) g.Memory().WritePixel(psm::kCt32, 0, w / 64, x, y, rgba);
}

}  // namespace gs_test

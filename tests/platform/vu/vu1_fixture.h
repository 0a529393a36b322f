// The VU1 test fixture: VU1 reset with the frame header's screen parameters, a 2D state block of a
// 512 x 512 pass (pixels to screen space), the default GIF tag in the buffer at kTop, and every
// kick captured.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vu/vu.h"

namespace gs {
// The vertex queue, which no register shows.
class GsTestAccess {
 public:
  static u32 Queued(const Gs& g) { return g.mQueued; }
  static const Vertex& Queued(const Gs& g, u32 i) { return g.mQueue[i]; }
};
}  // namespace gs

namespace vutest {

struct KickCapture {
  std::vector<u64> q;  // two words per quadword
  static void Observe(const u64* qwords, size_t count, void* user) {
    auto* c = static_cast<KickCapture*>(user);
    c->q.insert(c->q.end(), qwords, qwords + count * 2);
  }
  size_t Qwords() const { return q.size() / 2; }
};

class Vu1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    vu().Reset();
    gs::GsInstance().Reset();
    gif::GifReset();
    vu().SetKickObserver(KickCapture::Observe, &cap);
    // Screen parameters and the 2D state block of a 512 x 512 pass (pixels to screen space).
    SetQ(18, 512.0f, -512.0f, -1.0f, 1.0f);
    SetQ(19, 526335.5f, 526335.5f, 3.0f, 0.0f);
    vu().Start(vu::entry::kInit, 0, 0);
    const f32 s = 1.0f / 512.0f;
    SetQ(0, s, 0, 0, 0);
    SetQ(1, 0, -s, 0, 0);
    SetQ(2, 0, 0, 1, 0);
    SetQ(3, -s * 256.0f, s * 256.0f, 0, 1);
    // Default GIF tag at 242: EOP, PRE, triangle strip, packed, ST RGBAQ XYZ2.
    u64 lo, hi;
    gif::EncodeTag(
        gif::MakeTag(0, true, gif::Format::kPacked, {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2}, true, 4), lo,
        hi);
    vu().Data(kTop + 242).u[0] = static_cast<u32>(lo);
    vu().Data(kTop + 242).u[1] = static_cast<u32>(lo >> 32);
    vu().Data(kTop + 242).u[2] = static_cast<u32>(hi);
  }
  void TearDown() override { vu().SetKickObserver(nullptr, nullptr); }
  static vu::VectorUnit& vu() { return vu::Vu1Instance(); }
  void SetQ(u32 a, f32 x, f32 y, f32 z, f32 w) {
    vu::Qword& q = vu().Data(a);
    q.f[0] = x;
    q.f[1] = y;
    q.f[2] = z;
    q.f[3] = w;
  }
  // Puts vertex i of the batch at buffer kTop: pixel position, flags in w, colour.
  void Vertex(u32 i, f32 x, f32 y, f32 z, u32 flags, u32 colour = 0x80402010) {
    SetQ(kTop + 1 + i, x, y, z, 1.0f);
    vu().Data(kTop + 1 + i).u[3] |= flags;
    for (int c = 0; c < 4; ++c) vu().Data(kTop + 73 + i).u[c] = (colour >> (8 * c)) & 0xFF;
  }
  void Count(u32 n) { vu().Data(kTop).u[0] = n | 0x8000; }
  // XYZ2 quadword of output vertex v (after the tag).
  u64 Xyz(u32 v) const { return cap.q[(1 + v * 3 + 2) * 2]; }
  bool Adc(u32 v) const { return (cap.q[(1 + v * 3 + 2) * 2 + 1] >> 47) & 1; }
  u32 Nloop() const { return static_cast<u32>(cap.q[0] & 0x7FFF); }

  static constexpr u32 kTop = 96;
  KickCapture cap;
};

}  // namespace vutest

// What the VU1 programs share: a vertex in clip space, the GIF output writer that turns it into
// the registers of the buffer's GIF tag (ST, RGBAQ, XYZ2 ...), the clip-plane tests and the
// pending state packet of a buffer. docs/formats/vu1.md gives the rules these follow.
#pragma once

#include "platform/ee/types.h"
#include "platform/gif/gif.h"
#include "platform/vu/vu.h"

namespace vu::vu1 {

constexpr u32 kMaxBatch = 72;
constexpr u32 kStateBlockAddress = 0;  // absolute: the submit's 4 x 4 matrix
constexpr u32 kStateSlot = 218, kTagSlot = 242;
// Homogeneous w below this is treated as behind the eye.
constexpr f32 kMinW = 1.0f / 1048576.0f;
// Guard band in GS window units (the GS coordinate range is 0..4095.9375; this keeps a margin so
// that rounding never wraps a vertex to the other side).
constexpr f32 kGuardLo = 64.0f, kGuardHi = 4032.0f;
constexpr f32 kFixedBias = 524288.0f;  // 2^19: the part of the screen bias that places the 12.4 bits
constexpr int kPlaneCount = 6;

struct ClipVertex {
  f32 p[4];  // clip-space x, y, z, w
  f32 c[4];  // colour channels, 0..255 (0x80 full)
  f32 t[2];  // texture coordinates
};

// Quadwords of GIF output in a caller's buffer (writes past its capacity are dropped).
struct Emitter {
  Emitter(u64* buffer, size_t capacity) : q(buffer), capacity(capacity) {}
  u64* q;
  size_t capacity;
  size_t qwords = 0;
  u32 vertices = 0;
  u32 nreg = 3;
  u8 desc[16] = {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2};

  void Put(u64 lo, u64 hi) {
    if (qwords >= capacity) return;
    q[qwords * 2] = lo;
    q[qwords * 2 + 1] = hi;
    ++qwords;
  }
  // Takes the registers (count and descriptors) of a GIF tag.
  void UseTag(u64 tagLo, u64 tagHi);
};

u32 Bits(f32 f);
u32 Clamp255(f32 v);
// Screen position of a clip-space vertex (float, before the fixed-point step).
void Project(const VectorUnit::ScreenParams& s, const ClipVertex& v, f32& sx, f32& sy, f32& q);
// One output vertex: one quadword per register of the emitter's tag.
void EmitVertex(Emitter& e, const VectorUnit::ScreenParams& s, const ClipVertex& v, bool adc);
// Clip plane `plane` (0..5) as a distance, inside when >= 0. Inline: the clipper and the vertex
// test call it with constant planes in their hottest loops.
inline f32 PlaneDistance(const VectorUnit::ScreenParams& s, int plane, const f32* p) {
  const f32 bx = s.biasX - kFixedBias, by = s.biasY - kFixedBias;
  switch (plane) {
    case 0:
      return p[3] - kMinW;
    case 1:
      return p[3] - p[2];  // near plane: z / w <= 1
    case 2:
      return s.scaleX * p[0] + (bx - kGuardLo) * p[3];
    case 3:
      return (kGuardHi - bx) * p[3] - s.scaleX * p[0];
    case 4:
      return s.scaleY * p[1] + (by - kGuardLo) * p[3];
    default:
      return (kGuardHi - by) * p[3] - s.scaleY * p[1];
  }
}
inline bool Inside(const VectorUnit::ScreenParams& s, const ClipVertex& v) {
  for (int plane = 0; plane < kPlaneCount; ++plane)
    if (PlaneDistance(s, plane, v.p) < 0) return false;
  return true;
}
// The buffer's GIF tag at TOP + 242 into the emitter, and its two halves.
void LoadTag(VectorUnit& vu, u32 top, Emitter& e, u64& tagLo, u64& tagHi);
// The GS state packet a state block left at 218 of this buffer, sent once ahead of the draw.
void SendStatePacket(VectorUnit& vu, u32 top);

// The crowd programs (vu1_crowd_programs.cpp): the block set-up at 0x1B0, the people grid at
// 0x1E0 and the row bands at 0x4D0.
void RunCrowdBlock(VectorUnit& vu, u32 top);
void RunCrowdGrid(VectorUnit& vu, u32 top);
void RunCrowdBands(VectorUnit& vu, u32 top);

}  // namespace vu::vu1

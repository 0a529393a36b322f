/*
 * Packs colour and texture-coordinate register values; float fields are copied as raw bits by
 * memcpy, so 1.0f becomes 0x3F800000, not 1.
 */
#include "platform/gs/gs_registers.h"

#include <cstring>

namespace gs {

namespace {
u32 FloatBits(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}
}  // namespace

u64 MakeRgbaq(u32 r, u32 g, u32 b, u32 a, float q) {
  return u64(r & 0xFF) | u64(g & 0xFF) << 8 | u64(b & 0xFF) << 16 | u64(a & 0xFF) << 24 | u64(FloatBits(q)) << 32;
}

u64 MakeSt(float s, float t) { return u64(FloatBits(s)) | u64(FloatBits(t)) << 32; }

}  // namespace gs

#include "tools/mkdisc/splits_writer.h"

#include <cstring>

#include "tools/mkdisc/circuit.h"

namespace mkdisc {

namespace {

void PutU32(Bytes& out, u32 v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void PutF32(Bytes& out, float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

SplitLineSpec Across(const CircuitSample& s, float halfWidth, int32_t kind) {
  SplitLineSpec l;
  l.mAX = s.mX - s.RightX() * halfWidth;
  l.mAZ = s.mZ - s.RightZ() * halfWidth;
  l.mBX = s.mX + s.RightX() * halfWidth;
  l.mBZ = s.mZ + s.RightZ() * halfWidth;
  l.mNX = s.DirX();
  l.mNZ = s.DirZ();
  l.mKind = kind;
  return l;
}

}  // namespace

std::vector<SplitLineSpec> SampleSplits(bool pitsOnLeft) {
  const CircuitGeometry& c = SampleCircuit(pitsOnLeft);
  // Main lines span the track and both kerbs; the pit lines span the pit lane only.
  const float mainHalf = kCircuitTrackHalfWidth + kCircuitKerbWidth;
  return {
      Across(c.At(0.0f), mainHalf, 0),
      Across(c.At(c.mSplitDistance[0]), mainHalf, 1),
      Across(c.At(c.mSplitDistance[1]), mainHalf, 2),
      Across(c.PitLaneAt(c.mPitLimitStart), kPitLaneHalfWidth, 4),
      Across(c.PitLaneAt(c.mPitLimitEnd), kPitLaneHalfWidth, 5),
  };
}

Bytes WriteSplits(const std::vector<SplitLineSpec>& lines) {
  Bytes out;
  PutU32(out, static_cast<u32>(lines.size()));
  for (int i = 0; i < 3; ++i) PutU32(out, 0);
  for (const SplitLineSpec& l : lines) {
    for (float v : {l.mAX, l.mAZ, l.mBX, l.mBZ, l.mNX, l.mNZ}) PutF32(out, v);
    PutU32(out, static_cast<u32>(l.mKind));
    PutU32(out, 0);
  }
  return out;
}

bool ReadSplits(const Bytes& bytes, std::vector<SplitLineSpec>* lines) {
  lines->clear();
  if (bytes.size() < 16) return false;
  int32_t n;
  std::memcpy(&n, bytes.data(), 4);
  if (n < 0 || bytes.size() < 16 + 32 * static_cast<size_t>(n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const u8* r = bytes.data() + 16 + 32 * i;
    SplitLineSpec l;
    float* fields[] = {&l.mAX, &l.mAZ, &l.mBX, &l.mBZ, &l.mNX, &l.mNZ};
    for (int k = 0; k < 6; ++k) std::memcpy(fields[k], r + 4 * k, 4);
    std::memcpy(&l.mKind, r + 24, 4);
    lines->push_back(l);
  }
  return true;
}

void AddSplitsToPack(PackImageBuilder& pack, bool pitsOnLeft) {
  pack.AddFile(kSplitsFile, WriteSplits(SampleSplits(pitsOnLeft)));
}

}  // namespace mkdisc

// Writer of "game/Splits.slt": the timing lines of a circuit (docs/formats/splits.md).
//
// Layout (little-endian): int32 line count N, 12 bytes of zero, then N records of 32 bytes:
// end points A (x, z) and B (x, z) on the ground plane, the normal (x, z), int32 kind, int32 0.
// The sample lines come from the sample circuit: the start/finish line (kind 0) at distance 0,
// the two sector splits (kinds 1 and 2), the pit-lane entry (4) and exit (5) lines across the pit
// lane at the ends of its speed-limit zone. Every normal points along the lap direction, so a car
// driving the right way ends on the normal's side.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct SplitLineSpec {
  float mAX = 0, mAZ = 0, mBX = 0, mBZ = 0;
  float mNX = 0, mNZ = 1;
  int32_t mKind = 0;
};

constexpr const char* kSplitsFile = "game/Splits.slt";

// The sample circuit's lines; pitsOnLeft gives the mirrored variant.
std::vector<SplitLineSpec> SampleSplits(bool pitsOnLeft);

Bytes WriteSplits(const std::vector<SplitLineSpec>& lines);
// Decodes a file; false when it is shorter than its count says.
bool ReadSplits(const Bytes& bytes, std::vector<SplitLineSpec>* lines);

// Adds the sample file to a circuit pack image.
void AddSplitsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc

// Writer of "game/Splits.slt": the timing lines of a circuit (docs/formats/splits.md), through the
// split lines module's own records (game/rules/split_records.h).
//
// The sample lines come from the sample circuit: the start/finish line (kind 0) at distance 0,
// the two sector splits (kinds 1 and 2), the pit-lane entry (4) and exit (5) lines across the pit
// lane at the ends of its speed-limit zone. Every normal points against the lap direction, so a car
// driving the right way ends on the side away from the normal (direction 0, forwards).
#pragma once

#include <vector>

#include "game/rules/split_records.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

constexpr const char* kSplitsFile = kSplitFilePath;

// The sample circuit's lines; pitsOnLeft gives the mirrored variant.
std::vector<SplitRecord> SampleSplits(bool pitsOnLeft);

// The header (the line count) and the records as given.
Bytes WriteSplits(const std::vector<SplitRecord>& lines);
// Decodes a file; false when it is shorter than its count says.
bool ReadSplits(const Bytes& bytes, std::vector<SplitRecord>* lines);

// Adds the sample file to a circuit pack image.
void AddSplitsToPack(PackImageBuilder& pack, bool pitsOnLeft);

}  // namespace mkdisc

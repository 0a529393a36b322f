// Figures of the MPEG audio standards that the Layer II decoder uses: the synthesis window,
// the bit-rate and sampling-rate lists, the quantisation classes and the bit-allocation tables
// (ISO/IEC 11172-3 tables B.2a-B.2d, ISO/IEC 13818-3 table B.1).
#pragma once

#include "platform/ee/types.h"

namespace mpeg {

// The synthesis window D[0..511].
const f32* SynthesisWindow();

extern const u32 kSampleRates[9];
// [low-sampling-frequency][layer - 1][index]
extern const u16 kBitRates[2][3][16];

struct QuantClass {
  u32 levels;
  u32 grouped;  // 1: three samples in one code
  u32 bits;     // bits of one code
};
extern const QuantClass kQuantClasses[17];

struct AllocationTable {
  u32 sbLimit;
  u8 nbal[32];         // bits of the allocation field per sub-band
  s8 classes[32][16];  // quantisation class of each allocation value (-1: none)
};

// 0-3: B.2a-B.2d, 4: the low-sampling-frequency table.
const AllocationTable& Allocation(u32 which);
// Which table a frame uses.
u32 ChooseAllocation(u32 lowRate, u32 rate, u32 bitRate, u32 channels);

}  // namespace mpeg

// The image-processing unit: MPEG macroblock decoding and colour conversion.
//
// The game drives it as the console does: commands are written to IPU_CMD, state is read from
// IPU_CTRL, IPU_BP and IPU_TOP, and the bit stream arrives through the input FIFO, which DMA
// channel 4 (to IPU) fills; decoded data leaves through the output FIFO, which DMA channel 3 (from
// IPU) drains. Registers are reached by console address. IPU_CMD reads as 64 bits (data in the
// low word, BUSY in bit 63); the others as 32 bits.
#pragma once

#include "platform/ee/types.h"

namespace ipu {

namespace addr {
constexpr u32 kCmd = 0x10002000, kCtrl = 0x10002010, kBp = 0x10002020, kTop = 0x10002030;
constexpr u32 kOutFifo = 0x10007000, kInFifo = 0x10007010;
}  // namespace addr

// The command code in bits 28-31 of an IPU_CMD write.
enum class Command : u32 {
  kBclr = 0,   // clear the input FIFO, set the bit pointer
  kIdec = 1,   // intra-picture decode with colour conversion
  kBdec = 2,   // one macroblock's blocks
  kVdec = 3,   // one variable-length code
  kFdec = 4,   // fixed-length bits
  kSetiq = 5,  // intra or non-intra quantiser matrix
  kSetvq = 6,  // colour table for vector quantisation
  kCsc = 7,    // colour conversion of raw macroblocks
  kPack = 8,   // packing of 32-bit into 16-bit or indexed pixels
  kSetth = 9,  // transparency thresholds
};

void WriteRegister(u32 address, u64 value);
u64 ReadRegister(u32 address);

// Back to the power-on state (FIFOs empty, idle, tables cleared).
void Reset();

}  // namespace ipu

// The image-processing unit: MPEG macroblock decoding and colour conversion.
//
// The game drives it as the console does: commands are written to IPU_CMD, state is read from
// IPU_CTRL, IPU_BP and IPU_TOP, and the bit stream arrives through the input FIFO, which DMA
// channel 4 (to IPU) fills; decoded data leaves through the output FIFO, which DMA channel 3 (from
// IPU) drains. Registers are reached by console address. IPU_CMD reads as 64 bits (data in the
// low word, BUSY in bit 63); IPU_TOP too (the next 32 bits, bit 63 while fewer are held); IPU_CTRL
// and IPU_BP as 32 bits. The FIFOs are reached a quadword at a time through WriteInFifo and
// ReadOutFifo.
//
// The unit is one ipu::IpuCore (ipu_core.h) connected to the DMA controller's IPU hooks; every
// register access (and Reset) connects it again, so a DMA reset in a test does not leave it cut
// off. A command's end raises the IPU interrupt (INTC cause 8). Safe to call from any thread.
#pragma once

#include "platform/dma/dmac.h"
#include "platform/ee/types.h"
#include "platform/ipu/ipu_core.h"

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
// One quadword (low half first) into the input FIFO; false when it is full.
bool WriteInFifo(const u64 qword[2]);
// One quadword from the output FIFO; false when it is empty.
bool ReadOutFifo(u64 qword[2]);

// What `commands` FDEC and VDEC commands written one after another, each waited for, would have
// done to the unit, once their fields have been read from the held bits (IpuCore::PeekAt and
// VdecAt): the bits consumed, IPU_CMD and IPU_CTRL as the last left them, one interrupt for each,
// and the DMA pumped. False (nothing done) when the unit runs a command or holds fewer bits.
bool ConsumeAsCommands(u32 bits, u32 commands, u32 lastResult);
// ConsumeAsCommands (none when `commands` is 0), then `command` written to IPU_CMD, then the
// from-IPU channel started in normal mode into `physical` for `qwords` quadwords: the channel's
// start pumps the DMA once for the command's input and its output both, which leaves the unit and
// the channels as a pump after the command and another after the start do. False (no command
// written, no channel started) where ConsumeAsCommands would be.
// A BDEC's macroblock is made straight in the transfer's memory where the channel is idle and
// takes it whole (see IpuCore::SetOutputTarget).
bool ConsumeThenCommandInto(u32 bits, u32 commands, u32 lastResult, u32 command, u32 physical, u32 qwords);
// Off: that macroblock is made in the unit's output side and drained from it (tests compare).
void SetDirectOutput(bool on);

// A command word from its parts.
constexpr u32 MakeCommand(Command command, u32 options = 0) {
  return static_cast<u32>(command) << 28 | (options & 0x0FFFFFFF);
}

// Holds the unit and the DMA controller (dma::ControllerHold) for a run of register accesses,
// commands and transfers from one thread: the decode of one macroblock takes the locks once instead of
// at every access. The same rules as the controller's hold: short bursts, no waits for others.
class UnitHold {
 public:
  UnitHold();
  ~UnitHold();
  UnitHold(const UnitHold&) = delete;
  UnitHold& operator=(const UnitHold&) = delete;

 private:
  dma::ControllerHold mController;
};

// Back to the power-on state (FIFOs empty, idle, the default quantiser matrices), connected to
// the DMA controller.
void Reset();

// The engine behind the registers (tests and statistics).
IpuCore& Unit();

}  // namespace ipu

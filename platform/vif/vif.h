// VIF0 and VIF1: the interfaces in front of the vector units.
//
// A Vif takes the 32-bit word stream a DMA channel delivers (with tag transfer the upper two words
// of every tag, then the data) and executes VIF codes: NOP, STCYCL, OFFSET, BASE, ITOP, STMOD,
// MSKPATH3, MARK, FLUSHE, FLUSH, FLUSHA, MSCAL, MSCALF, MSCNT, STMASK, STROW, STCOL, MPG, DIRECT,
// DIRECTHL and every UNPACK format (masks, offset and difference modes, the double-buffer flag).
// Programs run to completion when they are started and the GS draws at once, so the flushes never
// wait; they only order things, which the synchronous model gives for free.
//
// A code with the interrupt bit stalls the VIF after it has executed and latches an interrupt
// (STAT.INT, STAT.VIS); Feed then stops consuming. The DMA controller raises the console interrupt
// when Feed returns, and the stall lasts until CancelStall (FBRST.STC), which asks the registered
// resume hook to continue the transfer. VIF0 is the same model without BASE, OFFSET and DIRECT.
//
// Lifetime: Vif1Instance() feeds vu::Vu1Instance(), Vif0Instance() vu::Vu0Instance().
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

namespace vu {
class VectorUnit;
}

namespace vif {

// VIF code command numbers (bits 24-30 of a code; bit 31 is the interrupt bit).
namespace cmd {
constexpr u8 kNop = 0x00, kStcycl = 0x01, kOffset = 0x02, kBase = 0x03, kItop = 0x04, kStmod = 0x05, kMskpath3 = 0x06,
             kMark = 0x07, kFlushe = 0x10, kFlush = 0x11, kFlusha = 0x13, kMscal = 0x14, kMscalf = 0x15, kMscnt = 0x17,
             kStmask = 0x20, kStrow = 0x30, kStcol = 0x31, kMpg = 0x4A, kDirect = 0x50, kDirecthl = 0x51,
             kUnpack = 0x60;
}
constexpr u32 kInterruptBit = 0x80000000u;

// UNPACK formats (the low four bits of the command: vn << 2 | vl).
enum class UnpackFormat : u8 {
  kS32 = 0x0,
  kS16 = 0x1,
  kS8 = 0x2,
  kV2_32 = 0x4,
  kV2_16 = 0x5,
  kV2_8 = 0x6,
  kV3_32 = 0x8,
  kV3_16 = 0x9,
  kV3_8 = 0xA,
  kV4_32 = 0xC,
  kV4_16 = 0xD,
  kV4_8 = 0xE,
  kV4_5 = 0xF
};

// Code builders for list writers and tests.
constexpr u32 MakeCode(u8 command, u32 num = 0, u32 immediate = 0, bool interrupt = false) {
  return (interrupt ? kInterruptBit : 0u) | u32(command & 0x7F) << 24 | (num & 0xFF) << 16 | (immediate & 0xFFFF);
}
constexpr u32 MakeUnpack(UnpackFormat format, u32 count, u32 address, bool doubleBuffer, bool isUnsigned = false,
                         bool masked = false) {
  return u32(cmd::kUnpack | (masked ? 0x10 : 0) | u8(format)) << 24 | (count & 0xFF) << 16 |
         (doubleBuffer ? 0x8000u : 0u) | (isUnsigned ? 0x4000u : 0u) | (address & 0x3FF);
}

// Words of data that follow a code (its own word not counted), by the code's size rules;
// -1 for an unknown code.
s64 CodeDataWords(u32 code, bool vif1 = true);

// STAT bits.
namespace stat {
constexpr u32 kVps = 0x3, kVew = 1u << 2, kMrk = 1u << 6, kDbf = 1u << 7, kVss = 1u << 8, kVfs = 1u << 9,
              kVis = 1u << 10, kInt = 1u << 11, kEr0 = 1u << 12, kEr1 = 1u << 13;
}

struct Registers {
  u32 stat = 0, err = 0, mark = 0, cycle = 0, mode = 0, num = 0, mask = 0, code = 0;
  u32 itops = 0, base = 0, ofst = 0, tops = 0, itop = 0, top = 0;
  u32 r[4] = {}, c[4] = {};
};

class Vif {
 public:
  Vif(int index, vu::VectorUnit& unit);

  int Index() const { return mIndex; }
  Registers& Regs() { return mRegs; }
  const Registers& Regs() const { return mRegs; }
  vu::VectorUnit& Unit() { return mUnit; }

  // Consumes words until they run out or the VIF stalls; returns the count consumed.
  size_t Feed(const u32* words, size_t count);
  bool Stalled() const { return mStalled; }
  // The interrupt latched by the last code with the interrupt bit; true once per interrupt.
  bool TakeInterrupt() {
    const bool was = mInterruptLatched;
    mInterruptLatched = false;
    return was;
  }
  // FBRST.STC: ends the stall, clears STAT.INT/VIS and asks the DMA side to resume.
  void CancelStall();
  // FBRST.RST: drops the code in progress and every register but the memories.
  void Reset();
  // No code is waiting for more data.
  bool Idle() const { return mState == State::kCode && !mStalled; }

  using ResumeHook = void (*)(int vifIndex);
  void SetResumeHook(ResumeHook hook) { mResume = hook; }

  // Statistics (tests).
  u64 CodesExecuted() const { return mCodes; }
  u64 UnknownCodes() const { return mUnknown; }

 private:
  enum class State : u8 { kCode, kData };
  void Execute(u32 code);
  void DataWord(u32 word);
  void UnpackElementWord(u32 word);
  // The bulk paths: words of data taken from `words` (0 when the word path must take the next one).
  size_t UnpackWholeElements(const u32* words, size_t count);
  size_t WholeDataWords(const u32* words, size_t count);
  void WriteUnpackElement();
  void StartProgram(u32 address);

  int mIndex;
  vu::VectorUnit& mUnit;
  Registers mRegs;
  ResumeHook mResume = nullptr;
  bool mStalled = false;
  bool mInterruptLatched = false;
  State mState = State::kCode;
  u32 mCode = 0;       // code whose data is being received
  u64 mWordsLeft = 0;  // data words still expected
  u32 mBuffer[4] = {};
  u32 mBufferCount = 0;
  // UNPACK progress.
  u32 mUnpackAddress = 0;
  u32 mUnpackIndex = 0;              // element number (for write cycles and masks)
  u32 mElementWords = 0;             // 32-bit words per element (rounded by the packing)
  u32 mElementBits = 0;              // bits per element in the stream
  unsigned __int128 mBitBuffer = 0;  // holds up to one V4-32 element
  u32 mBitCount = 0;
  u32 mElementsLeft = 0;
  // The unpack's loop from the packet (format | 0x10 when unsigned), kNoWholeLoop when the word path
  // takes every element (masks, addition, filling writes), and its element size in bytes.
  static constexpr u8 kNoWholeLoop = 0xFF;
  u8 mWholeLoop = kNoWholeLoop;
  u8 mWholeElementBytes = 0;
  // MPG and DIRECT progress.
  u32 mMpgAddress = 0;
  u64 mCodes = 0, mUnknown = 0;
};

Vif& Vif1Instance();
Vif& Vif0Instance();

}  // namespace vif

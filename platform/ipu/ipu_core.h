// The IPU's decoding engine: the input FIFO and bit pointer, the command state machine and the
// output FIFO, with no ties to registers or DMA (platform/ipu/ipu.h wraps one engine as the
// console's unit; tests, the fuzz target and the benchmark drive engines of their own).
//
// The bit stream arrives in quadwords (Feed) into the input side, which holds as much as the
// console's does: the 8-quadword FIFO and the 2-quadword bit buffer before it. A command runs as far
// as the data it has allows and then waits, busy, for more; results leave through the output side
// (Drain), and a command that produces a macroblock goes on only once the previous one has been
// taken. Every step of a command reads one syntax element whole (a code with its sign or escape,
// a DC size with its differential), so a command can stop between any two elements and resume
// with the next quadword. Nothing a bit stream holds can make the engine read or write outside
// its buffers: a code that is not in its table, or a run past the 64th coefficient, ends the
// command with the error flag (ECD).
//
// What each command does, and the data formats, are listed in docs/ipu.md.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/ee/types.h"
#include "platform/ipu/colour.h"
#include "platform/ipu/vlc.h"

namespace ipu {

constexpr u32 kInFifoQwords = 8;
constexpr u32 kBitBufferQwords = 2;
constexpr u32 kInputQwords = kInFifoQwords + kBitBufferQwords;
constexpr u32 kOutFifoQwords = 8;

// IPU_CTRL fields.
namespace ctrl {
constexpr u32 kIfcMask = 0xF, kOfcShift = 4, kCbpShift = 8;
constexpr u32 kEcd = 1u << 14, kScd = 1u << 15;
constexpr u32 kIdpShift = 16, kAs = 1u << 20, kIvf = 1u << 21, kQst = 1u << 22, kMp1 = 1u << 23, kPctShift = 24;
constexpr u32 kRst = 1u << 30, kBusy = 1u << 31;
constexpr u32 kWritable = 3u << kIdpShift | kAs | kIvf | kQst | kMp1 | 7u << kPctShift;
}  // namespace ctrl

// Picture coding types (IPU_CTRL PCT): which macroblock-type table VDEC uses.
enum class PictureType : u32 { kI = 1, kP = 2, kB = 3, kD = 4 };

// Fields of a command word (bits 28-31 the command, ipu.h's Command).
namespace cmd {
constexpr u32 Code(u32 word) { return word >> 28; }
constexpr u32 Fb(u32 word) { return word & 0x3F; }
constexpr u32 Qsc(u32 word) { return (word >> 16) & 0x1F; }
constexpr u32 Mbc(u32 word) { return word & 0x7FF; }
constexpr u32 Tbl(u32 word) { return (word >> 26) & 3; }
constexpr u32 kIdecDtd = 1u << 24, kIdecSgn = 1u << 25;
constexpr u32 kDte = 1u << 26, kOfm = 1u << 27;  // IDEC, CSC, PACK
constexpr u32 kBdecDt = 1u << 25, kBdecDcr = 1u << 26, kBdecMbi = 1u << 27;
constexpr u32 kSetiqNonIntra = 1u << 27;
constexpr u32 Th0(u32 word) { return word & 0x1FF; }
constexpr u32 Th1(u32 word) { return (word >> 16) & 0x1FF; }
constexpr u32 kBclrBpMask = 0x7F;
}  // namespace cmd

// VDEC's tables (TBL).
enum class VdecTable : u32 { kAddressIncrement = 0, kMacroblockType = 1, kMotionCode = 2, kDmVector = 3 };

// Output sizes in quadwords of one macroblock.
constexpr u32 kRgb32Qwords = 64, kRgb16Qwords = 32, kRaw16Qwords = 48, kIndex4Qwords = 8, kRaw8Qwords = 24;

class IpuCore {
 public:
  IpuCore();
  // The output side may lie outside the engine (SetOutputTarget): a copy would share it.
  IpuCore(const IpuCore&) = delete;
  IpuCore& operator=(const IpuCore&) = delete;

  // Power-on state: FIFOs empty, idle, control and results 0, default quantiser matrices (the
  // standard's intra matrix and the flat non-intra one), colour table and thresholds 0.
  void Reset();

  // IPU_CTRL: the writable fields; RST resets the engine first.
  void WriteControl(u32 value);
  u32 Control() const;
  // IPU_BP: BP, IFC and FP.
  u32 BitPointer() const;
  // IPU_TOP: the next 32 bits at the bit pointer, bit 63 while fewer than 32 are held.
  u64 Top() const;
  // IPU_CMD as read: the last FDEC or VDEC result, bit 63 while a command runs.
  u64 CommandResult() const;

  // Starts a command; a command written while another runs is ignored (false).
  bool Command(u32 word);
  bool Busy() const { return mCommand != Running::kNone; }

  // Input side: takes as many of `count` quadwords as there is room for (running the command as
  // the room frees up), returns how many it took. Output side: gives up to `count` quadwords.
  size_t Feed(const u64* qwords, size_t count);
  size_t Drain(u64* qwords, size_t count);
  u32 InputQwords() const { return mInQwords; }
  u32 OutputQwords() const { return (mOutBytes - mOutRead) / 16; }
  // Where the output side lives while it is empty: `target` (16-byte aligned, room for the next
  // macroblock the running or next command makes) for a reader that will drain that macroblock
  // whole into that memory, so the drain there moves nothing (once drained, the side is the
  // engine's own buffer again); nullptr for the engine's own buffer, where output still held
  // moves back.
  void SetOutputTarget(u8* target) {
    if (target && OutputEmpty()) {
      // The reader's memory holds what the reader left there, not the zeros of a last output.
      if (target != mOut) mOutZeros = 0;
      mOut = target;
      mOutRead = mOutBytes = 0;
    } else if (!target && mOut != mOutBuffer) {
      OutputBackToBuffer();
    }
  }

  // Reads ahead of the bit pointer without a command, for a caller that parses a run of fixed- and
  // variable-length fields straight from the held bits and then consumes them as the commands
  // would have. Valid while `offset + 32 <= HeldBits()`, where a FDEC or VDEC would end at once.
  u32 HeldBits() const { return Available(); }
  u32 PeekAt(u32 offset) const {
    // Past the held bits the reads stay inside the buffer's spare zero bytes and give zeros.
    return WindowAt(std::min(mBp + offset, kInputQwords * 128));
  }
  // The held bits' bytes from the first held quadword, and the bit pointer into them: a caller that
  // reads many fields from the held bits loads its windows itself (bits from HeldStart() up to
  // HeldStart() + HeldBits(); the bytes stay put until the bit pointer moves or input arrives).
  const u8* HeldBytes() const { return mIn; }
  u32 HeldStart() const { return mBp; }
  // The table VDEC's `table` decodes with (the macroblock types as IPU_CTRL's PCT picks them).
  const VlcTable& VdecTableFor(VdecTable table) const;
  // The code of VDEC's table `table` (as IPU_CTRL's PCT picks it) at `offset`; false where VDEC
  // would find none (the caller then issues the command itself).
  bool VdecAt(VdecTable table, u32 offset, s16& value, u32& length) const {
    if (offset + 32 > Available()) return false;
    const VlcResult r = VdecTableFor(table).Decode(PeekAt(offset));
    if (r.length == 0) return false;
    value = r.value;
    length = r.length;
    return true;
  }
  // The state `commands` idle-to-idle FDEC and VDEC commands that consumed `bits` in all leave: the
  // bit pointer moved, ECD and SCD clear, `lastResult` in IPU_CMD, the commands counted and their
  // interrupt due. False (nothing changed) while a command runs or fewer bits are held.
  bool ConsumeAsCommands(u32 bits, u32 commands, u32 lastResult);

  // True once after each command that went busy has ended (the IPU interrupt).
  bool TakeInterrupt();
  u64 CommandsDone() const { return mCommandsDone; }
  u64 MacroblocksOut() const { return mMacroblocksOut; }

  const u8* IntraMatrix() const { return mIntraMatrix; }
  const u8* NonIntraMatrix() const { return mNonIntraMatrix; }
  const u16* ColourTable() const { return mClut; }
  Thresholds GetThresholds() const { return mThresholds; }

 private:
  enum class Running : u8 { kNone, kIdec, kBdec, kVdec, kFdec, kSetiq, kSetvq, kCsc, kPack };
  enum class Stage : u8 {
    kSkip,
    kBody,  // VDEC, FDEC, SETIQ, SETVQ; CSC and PACK gathering input
    kMacroblockStart,
    kAddress,
    kType,
    kQuantiser,
    kDctType,
    kCodedBlockPattern,
    kBlock,
    kOutput,
  };
  enum class Got : u8 { kWait, kOk, kError };

  bool Run();
  bool Step();
  bool StepIdec();
  bool StepBdec();
  bool StepVdec();
  bool StepFdec();
  bool StepTable();
  bool StepConvert();
  // The macroblock's coded blocks as far as the held bits go; false when waiting at once.
  bool StepBlock();
  // The end of block's `length` bits consumed: mismatch control, then the next coded block.
  void EndOfBlock(u32 length, bool mpeg1);
  void StartBlocks();
  void NextBlock();
  void FinishBlock();
  // Block `b`'s inverse DCT into `out` (rows `stride` apart, clipped at `lowest`), its coefficients
  // left 0.
  void TransformBlock(u32 b, s16* out, u32 stride, s16 lowest);
  // IDCT, conversion and output of the decoded macroblock.
  void EmitIdecMacroblock();
  void EmitBdecMacroblock();
  // A macroblock's output, which the output side gives out before the next is made.
  void Output(const void* data, u32 bytes);
  // The same for a macroblock already written into the output side.
  void Produced(u32 bytes);
  // The colour stage's output of a macroblock, as the command's OFM and DTE ask.
  // `mb` a YcbcrMacroblock or YcbcrSamples.
  template <typename Source>
  void EmitColour(const Source& mb, bool sign);
  void End(bool error);

  u32 Available() const {
    const u32 held = mInQwords * 128;
    return held > mBp ? held - mBp : 0;
  }
  // The 32 bits from bit `position` of the input (at most its end, where the 16 spare zero bytes
  // keep the 8 bytes read inside it).
  u32 WindowAt(u32 position) const {
    u64 bytes = 0;
    std::memcpy(&bytes, mIn + (position >> 3), sizeof bytes);
    return static_cast<u32>((__builtin_bswap64(bytes) << (position & 7)) >> 32);
  }
  u32 Peek32() const { return WindowAt(mBp); }
  // The 64 bits from bit `position` (as WindowAt reads them), of which 64 - position % 8 are the
  // input's.
  u64 Window64At(u32 position) const {
    u64 bytes = 0;
    std::memcpy(&bytes, mIn + (position >> 3), sizeof bytes);
    return __builtin_bswap64(bytes) << (position & 7);
  }
  void Advance(u32 bits) {
    mBp += bits;
    if (mBp > 127) DropPassed();
  }
  // The quadwords the bit pointer has wholly passed leave the input.
  void DropPassed();
  Got Decode(const VlcTable& table, s16& value, u32& length) const;
  s32 QuantiserScale() const;
  void ResetDcPredictors();
  bool OutputEmpty() const { return mOutRead == mOutBytes; }
  void OutputBackToBuffer();

  // Input: up to kInputQwords quadwords in memory order, zeros after them.
  alignas(16) u8 mIn[kInputQwords * 16 + 16] = {};
  u32 mInQwords = 0;
  u32 mBp = 0;  // bit position in the first quadword (0..127)

  alignas(16) u8 mOutBuffer[kRgb32Qwords * 16] = {};
  u8* mOut = mOutBuffer;  // the output side: the buffer or a reader's memory
  u32 mOutBytes = 0, mOutRead = 0;
  // The blocks whose zeros the last output, a block decode's, left in the output side (luma in
  // the field DCT layout or not as `mOutZerosField`): a block not coded again is not rewritten.
  u32 mOutZeros = 0;
  bool mOutZerosField = false;

  u32 mControl = 0;  // writable fields and CBP, ECD, SCD
  u32 mResult = 0;
  Running mCommand = Running::kNone;
  Stage mStage = Stage::kSkip;
  u32 mWord = 0;  // the running command's word
  u32 mSkip = 0;

  // Macroblock decoding.
  bool mFirstMacroblock = true;
  bool mIntra = true;
  bool mFieldDct = false;
  u32 mQsc = 0;
  u32 mCbp = 0;
  u32 mBlock = 0;
  u32 mIndex = 0;   // next scan position in the block
  u32 mParity = 0;  // the lowest bit of the block's coefficient sum (each position is written once)
  bool mNeedDc = false;
  bool mFirstCoefficient = false;
  s32 mDcPredictor[3] = {};
  alignas(16) s16 mCoefficients[6][64] = {};
  // The macroblock's weights (in raster order) times its quantiser scale.
  alignas(16) u16 mWeightScale[64] = {};
  // The blocks whose coefficients may not all be 0: a macroblock's transforms leave its blocks
  // cleared, and only a command that ended before them leaves any set.
  u32 mUncleared = 0;
  // Each block's scan positions read (up to its end of block): 1 for the DC alone.
  u8 mScanEnd[6] = {};

  // CSC and PACK: the macroblocks still to convert and the input gathered for the next one.
  u32 mMacroblocksLeft = 0;
  u32 mGathered = 0;
  // Filled byte by byte in stream order; CSC reads it as a macroblock, PACK as its pixels.
  union Gather {
    YcbcrMacroblock ycbcr;
    u32 rgba[kMacroblockPixels];
  };
  alignas(16) Gather mGather = {};
  u8* GatherBytes() { return reinterpret_cast<u8*>(&mGather); }
  // Bytes CSC or PACK still needs for its next macroblock (0 outside their gathering).
  u32 GatherNeed() const;

  u8 mIntraMatrix[64] = {};
  u8 mNonIntraMatrix[64] = {};
  u16 mClut[16] = {};
  Thresholds mThresholds;

  bool mInterrupt = false;
  u64 mCommandsDone = 0;
  u64 mMacroblocksOut = 0;
};

inline const VlcTable& IpuCore::VdecTableFor(VdecTable table) const {
  const VlcTables& t = Tables();
  switch (table) {
    case VdecTable::kAddressIncrement:
      break;
    case VdecTable::kMacroblockType:
      switch (static_cast<PictureType>((mControl >> ctrl::kPctShift) & 7)) {
        case PictureType::kP:
          return t.typeP;
        case PictureType::kB:
          return t.typeB;
        case PictureType::kD:
          return t.typeD;
        default:
          return t.typeI;
      }
    case VdecTable::kMotionCode:
      return t.motionCode;
    case VdecTable::kDmVector:
      return t.dmVector;
  }
  return t.addressIncrement;
}

}  // namespace ipu

#include "platform/ipu/ipu_core.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/ipu/idct.h"
#include "platform/ipu/mpeg_tables.h"
#include "platform/ipu/vlc.h"

namespace ipu {
namespace {

// The command codes (ipu.h's Command, repeated here so the engine stands alone).
constexpr u32 kBclr = 0, kIdec = 1, kBdec = 2, kVdec = 3, kFdec = 4, kSetiq = 5, kSetvq = 6, kCsc = 7, kPack = 8,
              kSetth = 9;

constexpr u32 kStartCodePrefixBits = 23;
constexpr u32 kAllCodedBlocks = 0x3F;
constexpr s32 kCoefficientMin = -2048, kCoefficientMax = 2047;

s32 Sign(s32 v) { return (v > 0) - (v < 0); }
s32 Saturate(s32 v) { return std::clamp(v, kCoefficientMin, kCoefficientMax); }

// A coefficient's level times `weightScale`, its weight times the quantiser scale.
inline s32 Dequantise(s32 level, s32 weightScale, bool intra, bool mpeg1) {
  if (mpeg1) {
    s32 v = intra ? (2 * level * weightScale) / 16 : ((2 * level + Sign(level)) * weightScale) / 16;
    if ((v & 1) == 0) v -= Sign(v);  // MPEG-1 keeps reconstructed coefficients odd
    return Saturate(v);
  }
  return Saturate(((2 * level + (intra ? 0 : Sign(level))) * weightScale) / 32);
}

}  // namespace

IpuCore::IpuCore() { Reset(); }

void IpuCore::Reset() {
  std::memset(mIn, 0, sizeof mIn);
  mInQwords = 0;
  mBp = 0;
  mOut = mOutBuffer;
  mOutBytes = mOutRead = 0;
  mOutZeros = 0;
  mControl = 0;
  mResult = 0;
  mCommand = Running::kNone;
  mStage = Stage::kSkip;
  mWord = 0;
  mSkip = 0;
  mMacroblocksLeft = 0;
  mGathered = 0;
  for (u32 i = 0; i < 64; ++i) {
    mIntraMatrix[i] = mpeg::kDefaultIntraMatrix[i];
    mNonIntraMatrix[i] = mpeg::kDefaultNonIntraWeight;
  }
  std::memset(mClut, 0, sizeof mClut);
  mThresholds = {};
  mInterrupt = false;
  mUncleared = kAllCodedBlocks;
  ResetDcPredictors();
}

void IpuCore::WriteControl(u32 value) {
  if (value & ctrl::kRst) Reset();
  mControl = (mControl & ~ctrl::kWritable) | (value & ctrl::kWritable);
}

u32 IpuCore::Control() const {
  const u32 fp = std::min(mInQwords, kBitBufferQwords);
  const u32 ifc = mInQwords - fp;
  const u32 ofc = std::min(OutputQwords(), kOutFifoQwords);
  return (mControl & ~(ctrl::kIfcMask | 0xFu << ctrl::kOfcShift | ctrl::kBusy)) | ifc | ofc << ctrl::kOfcShift |
         (Busy() ? ctrl::kBusy : 0);
}

u32 IpuCore::BitPointer() const {
  const u32 fp = std::min(mInQwords, kBitBufferQwords);
  return mBp | (mInQwords - fp) << 8 | fp << 16;
}

u64 IpuCore::Top() const { return Peek32() | (Available() < 32 ? u64{1} << 63 : 0); }

u64 IpuCore::CommandResult() const { return mResult | (Busy() ? u64{1} << 63 : 0); }

bool IpuCore::TakeInterrupt() {
  const bool was = mInterrupt;
  mInterrupt = false;
  return was;
}

// ---- bit stream -------------------------------------------------------------------------------

void IpuCore::DropPassed() {
  // The quadwords wholly passed leave the input together.
  const u32 drop = std::min(mBp / 128, mInQwords);
  if (drop) {
    std::memmove(mIn, mIn + drop * 16, (mInQwords - drop) * 16);
    std::memset(mIn + (mInQwords - drop) * 16, 0, drop * 16);
    mInQwords -= drop;
    mBp -= drop * 128;
  }
  if (mBp > 127) mBp = 127;  // only reached by a caller's bug; keeps the reads in bounds
}

inline IpuCore::Got IpuCore::Decode(const VlcTable& table, s16& value, u32& length) const {
  const u32 available = Available();
  if (available == 0) return Got::kWait;
  const VlcResult r = table.Decode(Peek32());
  if (r.length == 0) return available >= table.MaxLength() ? Got::kError : Got::kWait;
  if (r.length > available) return Got::kWait;
  value = r.value;
  length = r.length;
  return Got::kOk;
}

u32 IpuCore::GatherNeed() const {
  if ((mCommand != Running::kCsc && mCommand != Running::kPack) || mStage != Stage::kBody) return 0;
  const u32 need = (mCommand == Running::kCsc ? kRaw8Qwords : kRgb32Qwords) * 16;
  return mGathered < need ? need - mGathered : 0;
}

size_t IpuCore::Feed(const u64* qwords, size_t count) {
  size_t taken = 0;
  for (;;) {
    if (mInQwords == 0 && mBp == 0 && taken < count) {
      // CSC and PACK gathering with the FIFO empty: the quadwords they would take out of it at
      // once go straight into the gather.
      const size_t direct = std::min<size_t>(GatherNeed() / 16, count - taken);
      if (direct) {
        std::memcpy(GatherBytes() + mGathered, qwords + taken * 2, direct * 16);
        mGathered += static_cast<u32>(direct * 16);
        taken += direct;
        Run();
        continue;
      }
    }
    const size_t now = std::min<size_t>(kInputQwords - mInQwords, count - taken);
    if (now) {
      std::memcpy(mIn + mInQwords * 16, qwords + taken * 2, now * 16);
      mInQwords += static_cast<u32>(now);
      taken += now;
    }
    const bool ran = Run();
    // A full input whose command made no progress stays full: the next round would take nothing.
    if (taken == count || (!ran && (!now || mInQwords == kInputQwords))) break;
  }
  return taken;
}

size_t IpuCore::Drain(u64* qwords, size_t count) {
  size_t given = 0;
  for (;;) {
    const size_t now = std::min<size_t>(OutputQwords(), count - given);
    if (now) {
      // Output made in the reader's memory (SetOutputTarget) is already where it goes.
      u8* to = reinterpret_cast<u8*>(qwords + given * 2);
      if (to != mOut + mOutRead) std::memcpy(to, mOut + mOutRead, now * 16);
      mOutRead += static_cast<u32>(now * 16);
      given += now;
    }
    if (OutputEmpty()) {
      mOutRead = mOutBytes = 0;
      // A reader's memory holds one macroblock: the next goes inside, where the last output's
      // zeros are not.
      if (now && mOut != mOutBuffer) {
        mOut = mOutBuffer;
        mOutZeros = 0;
      }
    }
    const bool ran = Run();
    if (given == count || (!now && !ran)) break;
  }
  return given;
}

void IpuCore::OutputBackToBuffer() {
  if (!OutputEmpty()) std::memmove(mOutBuffer, mOut, mOutBytes);
  mOut = mOutBuffer;
  mOutZeros = 0;
}

// ---- commands ---------------------------------------------------------------------------------

bool IpuCore::Command(u32 word) {
  if (Busy()) return false;
  const u32 code = cmd::Code(word);
  mControl &= ~(ctrl::kEcd | ctrl::kScd);
  mWord = word;
  mSkip = cmd::Fb(word);
  mStage = Stage::kSkip;
  switch (code) {
    case kBclr:
      std::memset(mIn, 0, sizeof mIn);
      mInQwords = 0;
      mBp = word & cmd::kBclrBpMask;
      return true;
    case kSetth:
      mThresholds = {cmd::Th0(word), cmd::Th1(word)};
      return true;
    case kIdec:
      mCommand = Running::kIdec;
      mQsc = cmd::Qsc(word);
      mFirstMacroblock = true;
      ResetDcPredictors();
      break;
    case kBdec:
      mCommand = Running::kBdec;
      mQsc = cmd::Qsc(word);
      break;
    case kVdec:
      mCommand = Running::kVdec;
      break;
    case kFdec:
      mCommand = Running::kFdec;
      break;
    case kSetiq:
      mCommand = Running::kSetiq;
      break;
    case kSetvq:
      mCommand = Running::kSetvq;
      mSkip = 0;
      break;
    case kCsc:
    case kPack:
      mCommand = code == kCsc ? Running::kCsc : Running::kPack;
      mSkip = 0;
      mMacroblocksLeft = cmd::Mbc(word);
      mGathered = 0;
      if (!mMacroblocksLeft) {
        End(false);
        return true;
      }
      break;
    default:
      return true;  // codes 10-15 do nothing
  }
  Run();
  return true;
}

void IpuCore::End(bool error) {
  if (error) mControl |= ctrl::kEcd;
  mCommand = Running::kNone;
  mInterrupt = true;
  ++mCommandsDone;
}

bool IpuCore::Run() {
  bool progress = false;
  while (Busy()) {
    // A block decode past its skip goes to its stages without the command's dispatch.
    const bool stepped = mCommand == Running::kBdec && mStage != Stage::kSkip ? StepBdec() : Step();
    if (!stepped) break;
    progress = true;
  }
  return progress;
}

bool IpuCore::Step() {
  if (mStage == Stage::kSkip) {
    if (mSkip) {
      if (Available() < mSkip) return false;
      Advance(mSkip);
      mSkip = 0;
    }
    mStage = mCommand == Running::kIdec   ? Stage::kMacroblockStart
             : mCommand == Running::kBdec ? Stage::kCodedBlockPattern
                                          : Stage::kBody;
    return true;
  }
  switch (mCommand) {
    case Running::kIdec:
      return StepIdec();
    case Running::kBdec:
      return StepBdec();
    case Running::kVdec:
      return StepVdec();
    case Running::kFdec:
      return StepFdec();
    case Running::kSetiq:
    case Running::kSetvq:
      return StepTable();
    case Running::kCsc:
    case Running::kPack:
      return StepConvert();
    case Running::kNone:
      break;
  }
  return false;
}

s32 IpuCore::QuantiserScale() const {
  if (mControl & ctrl::kMp1) return static_cast<s32>(mQsc);
  return (mControl & ctrl::kQst) ? mpeg::kNonLinearQuantiserScale[mQsc] : static_cast<s32>(mQsc * 2);
}

void IpuCore::ResetDcPredictors() {
  const u32 precision = (mControl & ctrl::kMp1) ? 0 : (mControl >> ctrl::kIdpShift) & 3;
  for (auto& p : mDcPredictor) p = 1 << (7 + precision);
}

// ---- macroblock layer -------------------------------------------------------------------------

bool IpuCore::StepIdec() {
  s16 value = 0;
  u32 length = 0;
  switch (mStage) {
    case Stage::kMacroblockStart:
      if (!mFirstMacroblock) {
        // The slice ends where a start code begins: 23 zero bits.
        if (Available() < kStartCodePrefixBits) return false;
        if ((Peek32() >> (32 - kStartCodePrefixBits)) == 0) {
          mControl |= ctrl::kScd;
          End(false);
          return true;
        }
      }
      mStage = Stage::kAddress;
      return true;
    case Stage::kAddress: {
      const Got got = Decode(Tables().addressIncrement, value, length);
      if (got == Got::kWait) return false;
      if (got == Got::kError || (value == mpeg::kMbaStuffing && !(mControl & ctrl::kMp1))) {
        End(true);
        return true;
      }
      Advance(length);
      if (value == mpeg::kMbaStuffing || value == mpeg::kMbaEscape) return true;
      // Skipped macroblocks (an increment above 1) reset the DC predictors, as the standard says.
      if (!mFirstMacroblock && value > 1) ResetDcPredictors();
      mStage = Stage::kType;
      return true;
    }
    case Stage::kType: {
      const Got got = Decode(Tables().typeI, value, length);
      if (got == Got::kWait) return false;
      if (got == Got::kError) {
        End(true);
        return true;
      }
      Advance(length);
      mIntra = true;
      mStage = (value & mpeg::mb::kQuant) ? Stage::kQuantiser : Stage::kDctType;
      return true;
    }
    case Stage::kQuantiser:
      if (Available() < 5) return false;
      mQsc = Peek32() >> 27;
      Advance(5);
      mStage = Stage::kDctType;
      return true;
    case Stage::kDctType:
      mFieldDct = false;
      if (mWord & cmd::kIdecDtd) {
        if (Available() < 1) return false;
        mFieldDct = Peek32() >> 31;
        Advance(1);
      }
      mCbp = kAllCodedBlocks;
      StartBlocks();
      return true;
    case Stage::kBlock:
      return StepBlock();
    case Stage::kOutput:
      if (!OutputEmpty()) return false;
      mFirstMacroblock = false;
      mStage = Stage::kMacroblockStart;
      return true;
    default:
      End(true);
      return true;
  }
}

bool IpuCore::StepBdec() {
  switch (mStage) {
    case Stage::kCodedBlockPattern:
      if (mWord & cmd::kBdecDcr) ResetDcPredictors();
      mIntra = mWord & cmd::kBdecMbi;
      mFieldDct = mWord & cmd::kBdecDt;
      if (mIntra) {
        mCbp = kAllCodedBlocks;
      } else {
        s16 value = 0;
        u32 length = 0;
        const Got got = Decode(Tables().codedBlockPattern, value, length);
        if (got == Got::kWait) return false;
        if (got == Got::kError) {
          End(true);
          return true;
        }
        Advance(length);
        mCbp = static_cast<u32>(value);
      }
      mControl = (mControl & ~(0x3Fu << ctrl::kCbpShift)) | mCbp << ctrl::kCbpShift;
      StartBlocks();
      return true;
    case Stage::kBlock:
      return StepBlock();
    case Stage::kOutput:
      if (!OutputEmpty()) return false;
      if (Available() >= kStartCodePrefixBits && (Peek32() >> (32 - kStartCodePrefixBits)) == 0) mControl |= ctrl::kScd;
      End(false);
      return true;
    default:
      End(true);
      return true;
  }
}

void IpuCore::StartBlocks() {
  for (u32 b = 0; b < 6; ++b)
    if (mUncleared & mCbp & (0x20u >> b)) std::memset(mCoefficients[b], 0, sizeof mCoefficients[b]);
  mUncleared |= mCbp;
  if (mCbp) {
    // Every weight times the scale, for the macroblock's blocks (255 x 112 fits 16 bits).
    const u8* weights = mIntra ? mIntraMatrix : mNonIntraMatrix;
    const __m128i scale = _mm_set1_epi16(static_cast<s16>(QuantiserScale()));
    for (u32 i = 0; i < 64; i += 16) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
      _mm_store_si128(reinterpret_cast<__m128i*>(mWeightScale + i),
                      _mm_mullo_epi16(_mm_unpacklo_epi8(w, _mm_setzero_si128()), scale));
      _mm_store_si128(reinterpret_cast<__m128i*>(mWeightScale + i + 8),
                      _mm_mullo_epi16(_mm_unpackhi_epi8(w, _mm_setzero_si128()), scale));
    }
  }
  mBlock = 0;
  mStage = Stage::kBlock;
  // Find the first coded block (all of them for intra macroblocks).
  while (mBlock < 6 && !(mCbp & (0x20u >> mBlock))) ++mBlock;
  if (mBlock == 6) {
    FinishBlock();
    return;
  }
  mIndex = 0;
  mParity = 0;
  mNeedDc = mIntra;
  mFirstCoefficient = !mIntra;
}

void IpuCore::NextBlock() {
  ++mBlock;
  while (mBlock < 6 && !(mCbp & (0x20u >> mBlock))) ++mBlock;
  mIndex = 0;
  mParity = 0;
  mNeedDc = mIntra;
  mFirstCoefficient = !mIntra;
  if (mBlock == 6) FinishBlock();
}

// Called once every coded block of the macroblock has been read.
void IpuCore::FinishBlock() {
  if (mCommand == Running::kIdec)
    EmitIdecMacroblock();
  else
    EmitBdecMacroblock();
  mStage = Stage::kOutput;
}

void IpuCore::EndOfBlock(u32 length, bool mpeg1) {
  Advance(length);
  mScanEnd[mBlock] = static_cast<u8>(mIndex);
  // Mismatch control: an even sum of the coefficients toggles the last one's lowest bit.
  if (!mpeg1 && mParity == 0) mCoefficients[mBlock][63] = static_cast<s16>(mCoefficients[mBlock][63] ^ 1);
  NextBlock();
}

bool IpuCore::StepBlock() {
  const bool mpeg1 = mControl & ctrl::kMp1;
  // Coefficients one after another, and block after block, while the held bits allow, without going
  // back through the command's dispatch for each; every wait and every end is where the
  // one-at-a-time steps had it.
  const bool tableOne = mIntra && !mpeg1 && (mControl & ctrl::kIvf);
  const VlcTables& tables = Tables();
  const VlcTable& table = tableOne ? tables.dctOne : tables.dctZero;
  const DctRunLevelTable& signedTable = tableOne ? tables.dctOneSigned : tables.dctZeroSigned;
  const u8* scan = (!mpeg1 && (mControl & ctrl::kAs)) ? mpeg::kAlternateScan : mpeg::kZigzagScan;
  const u16* weightScale = mWeightScale;
  const bool intra = mIntra;
  bool progress = false;
  for (;;) {
    s16* block = mCoefficients[mBlock];
    if (mNeedDc) {
      const VlcTable& dcTable = mBlock < 4 ? tables.dcLuminance : tables.dcChrominance;
      s16 size = 0;
      u32 length = 0;
      const Got got = Decode(dcTable, size, length);
      if (got == Got::kWait) return progress;
      if (got == Got::kError) {
        End(true);
        return true;
      }
      if (Available() < length + static_cast<u32>(size)) return progress;
      s32 differential = 0;
      if (size > 0) {
        const u32 bits = (Peek32() << length) >> (32 - size);
        const u32 half = 1u << (size - 1);
        differential = bits >= half ? static_cast<s32>(bits) : static_cast<s32>(bits) + 1 - (1 << size);
      }
      Advance(length + static_cast<u32>(size));
      s32& predictor = mDcPredictor[mBlock < 4 ? 0 : mBlock - 3];
      predictor += differential;
      const u32 precision = mpeg1 ? 0 : (mControl >> ctrl::kIdpShift) & 3;
      block[0] = static_cast<s16>(Saturate(predictor * (8 >> precision)));
      mParity = static_cast<u32>(block[0]) & 1;
      mNeedDc = false;
      mIndex = 1;
      progress = true;
    }
    // The block's state in registers while its coefficients are read: the bit position counts
    // from the input's start (the passed quadwords leave it when the state goes back), and the bits
    // at it are held in a register, shifted as they are consumed and read again once fewer than 32
    // of them are the input's.
    if (Available() == 0) return progress;
    const u32 heldEnd = mInQwords * 128;
    u32 bp = mBp;
    u32 index = mIndex;
    u32 parity = mParity;
    bool first = mFirstCoefficient;
    const auto writeBack = [&] {
      mIndex = index;
      mParity = parity;
      mFirstCoefficient = first;
      mBp = bp;
      if (mBp > 127) DropPassed();
    };
    u64 held = Window64At(bp);
    u32 fresh = 64 - (bp & 7);
    for (;;) {
      const u32 available = heldEnd - bp;
      if (available == 0) {
        writeBack();
        return progress;
      }
      if (fresh < 32) {
        held = Window64At(bp);
        fresh = 64 - (bp & 7);
      }
      const u32 window = static_cast<u32>(held >> 32);
      s32 run = 0, level = 0;
      u32 bits = 0;
      const DctRunLevelTable::Entry code = signedTable.Decode(window);
      if (first && (window >> 31)) {
        // "1s": run 0, level 1 as the first coefficient of a non-intra block.
        if (available < 2) {
          writeBack();
          return progress;
        }
        level = ((window >> 30) & 1) ? -1 : 1;
        bits = 2;
      } else if (code.length && code.length <= available) {
        // The short codes with their sign (and the end of block) in one lookup; a first
        // coefficient here starts with a 0, which no end of block does.
        if (code.run == DctRunLevelTable::kEndOfBlock) {
          writeBack();
          EndOfBlock(code.length, mpeg1);
          if (mStage != Stage::kBlock) return true;
          progress = true;
          break;
        }
        run = code.run;
        level = code.level;
        bits = code.length;
      } else {
        const VlcResult r = table.Decode(window);
        if (r.length == 0 || r.length > available) {
          writeBack();
          if (r.length == 0 && available >= table.MaxLength()) {
            End(true);
            return true;
          }
          return progress;
        }
        const u32 length = r.length;
        if (r.value == mpeg::kDctEndOfBlock) {
          writeBack();
          if (first) {  // a coded non-intra block holds at least one coefficient
            End(true);
            return true;
          }
          EndOfBlock(length, mpeg1);
          if (mStage != Stage::kBlock) return true;
          progress = true;
          break;
        }
        if (r.value == mpeg::kDctEscape) {
          const u32 rest = window << 6;
          run = static_cast<s32>(rest >> 26);
          if (mpeg1) {
            if (available < 20) {
              writeBack();
              return progress;
            }
            const u32 firstByte = (rest << 6) >> 24;
            if (firstByte == 0 || firstByte == 0x80) {
              if (available < 28) {
                writeBack();
                return progress;
              }
              const s32 second = static_cast<s32>((rest << 14) >> 24);
              level = firstByte == 0 ? second : second - 256;
              bits = 28;
            } else {
              level = static_cast<s8>(firstByte);
              bits = 20;
            }
          } else {
            if (available < 24) {
              writeBack();
              return progress;
            }
            level = static_cast<s32>(rest << 6) >> 20;  // 12-bit two's complement
            bits = 24;
          }
          if (level == 0) {
            writeBack();
            End(true);
            return true;
          }
        } else {
          if (available < length + 1) {
            writeBack();
            return progress;
          }
          run = mpeg::RunOf(r.value);
          level = mpeg::LevelOf(r.value);
          if ((window << length) >> 31) level = -level;
          bits = length + 1;
        }
      }
      const u32 at = index + static_cast<u32>(run);
      if (at > 63) {
        writeBack();
        End(true);
        return true;
      }
      bp += bits;
      held <<= bits;
      fresh -= bits;
      const u32 position = scan[at];
      block[position] = static_cast<s16>(Dequantise(level, weightScale[position], intra, mpeg1));
      parity ^= static_cast<u32>(block[position]) & 1;
      index = at + 1;
      first = false;
      progress = true;
    }
  }
}

// Where block `b`'s top row goes in a macroblock's 16 x 16 luma samples, and the samples from one
// of its rows to the next: frame DCT blocks are the four quarters, field DCT blocks the quarters of
// the two fields (alternate lines).
namespace {
u32 LumaBlockAt(u32 b, bool field) { return field ? (b >> 1) * 16 + (b & 1) * 8 : (b >> 1) * 128 + (b & 1) * 8; }
u32 LumaBlockStride(bool field) { return field ? 32 : 16; }
}  // namespace

void IpuCore::TransformBlock(u32 b, s16* out, u32 stride, s16 lowest) {
  s16* block = mCoefficients[b];
  if (mScanEnd[b] <= 1) {
    // Only the DC was read: the DC and mismatch control's last coefficient are all there is.
    InverseDctOfDc(block[0], block[63], out, stride, lowest);
    block[0] = block[63] = 0;
  } else {
    InverseDctAndClear(block, out, stride, lowest);
  }
}

void IpuCore::EmitIdecMacroblock() {
  alignas(16) s16 luma[256], chroma[2][64];
  for (u32 b = 0; b < 4; ++b) TransformBlock(b, luma + LumaBlockAt(b, mFieldDct), LumaBlockStride(mFieldDct), 0);
  for (u32 c = 0; c < 2; ++c) TransformBlock(4 + c, chroma[c], 8, 0);
  mUncleared = 0;
  // Every sample is within 0..255 already, as the conversion takes them.
  EmitColour(YcbcrSamples{luma, chroma[0], chroma[1]}, mWord & cmd::kIdecSgn);
}

void IpuCore::Output(const void* data, u32 bytes) {
  std::memcpy(mOut, data, bytes);
  Produced(bytes);
}

void IpuCore::Produced(u32 bytes) {
  mOutZeros = 0;
  mOutBytes = bytes;
  mOutRead = 0;
  ++mMacroblocksOut;
}

// The conversions store through vector stores only, so they write the output side in place.
template <typename Source>
void IpuCore::EmitColour(const Source& mb, bool sign) {
  if (mWord & cmd::kOfm) {
    ConvertToRgb16(mb, mThresholds, sign, mWord & cmd::kDte, reinterpret_cast<u16*>(mOut));
    Produced(kRgb16Qwords * 16);
  } else {
    ConvertToRgb32(mb, mThresholds, sign, reinterpret_cast<u32*>(mOut));
    Produced(kRgb32Qwords * 16);
  }
}

void IpuCore::EmitBdecMacroblock() {
  // The six blocks go straight into the output side in its layout: 16 x 16 luma, then Cb and Cr.
  s16* out = reinterpret_cast<s16*>(mOut);
  const s16 lowest = mIntra ? 0 : -256;
  constexpr u32 kLuma = 0x3C;
  u32 zeros = mOutZeros;
  // In the other luma layout the luma zeros count only where they are all four blocks.
  if (mFieldDct != mOutZerosField && (zeros & kLuma) != kLuma) zeros &= ~kLuma;
  for (u32 b = 0; b < 6; ++b) {
    s16* at = b < 4 ? out + LumaBlockAt(b, mFieldDct) : out + 256 + (b - 4) * 64;
    const u32 stride = b < 4 ? LumaBlockStride(mFieldDct) : 8;
    if (mCbp & (0x20u >> b)) {
      TransformBlock(b, at, stride, lowest);
    } else if (!(zeros & (0x20u >> b))) {
      for (u32 r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + r * stride), _mm_setzero_si128());
    }
  }
  mUncleared &= ~mCbp;
  Produced(kRaw16Qwords * 16);
  mOutZeros = ~mCbp & kAllCodedBlocks;
  mOutZerosField = mFieldDct;
}

// ---- VDEC, FDEC, SETIQ, SETVQ -----------------------------------------------------------------

bool IpuCore::ConsumeAsCommands(u32 bits, u32 commands, u32 lastResult) {
  if (Busy() || bits > Available()) return false;
  if (commands == 0) return bits == 0;
  Advance(bits);
  mControl &= ~(ctrl::kEcd | ctrl::kScd);
  mResult = lastResult;
  mInterrupt = true;
  mCommandsDone += commands;
  return true;
}

bool IpuCore::StepVdec() {
  s16 value = 0;
  u32 length = 0;
  const Got got = Decode(VdecTableFor(static_cast<VdecTable>(cmd::Tbl(mWord))), value, length);
  if (got == Got::kWait) return false;
  if (got == Got::kError) {
    // No code here: a start code is reported as such rather than as an error.
    if (Available() >= kStartCodePrefixBits && (Peek32() >> (32 - kStartCodePrefixBits)) == 0) {
      mControl |= ctrl::kScd;
      mResult = 0;
      End(false);
    } else {
      mResult = 0;
      End(true);
    }
    return true;
  }
  Advance(length);
  mResult = length << 16 | static_cast<u16>(value);
  End(false);
  return true;
}

bool IpuCore::StepFdec() {
  if (Available() < 32) return false;
  mResult = Peek32();
  End(false);
  return true;
}

bool IpuCore::StepTable() {
  const u32 bytes = mCommand == Running::kSetiq ? 64 : 32;
  if (Available() < bytes * 8) return false;
  u8 data[64];
  for (u32 i = 0; i < bytes; i += 4) {
    const u32 w = Peek32();
    data[i] = static_cast<u8>(w >> 24);
    data[i + 1] = static_cast<u8>(w >> 16);
    data[i + 2] = static_cast<u8>(w >> 8);
    data[i + 3] = static_cast<u8>(w);
    Advance(32);
  }
  if (mCommand == Running::kSetiq) {
    // The matrix comes in the default zigzag order, as a sequence header carries it.
    u8* matrix = (mWord & cmd::kSetiqNonIntra) ? mNonIntraMatrix : mIntraMatrix;
    for (u32 i = 0; i < 64; ++i) matrix[mpeg::kZigzagScan[i]] = data[i];
  } else {
    // Sixteen 16-bit entries, each as its two bytes arrive in memory (low byte first).
    for (u32 i = 0; i < 16; ++i) mClut[i] = static_cast<u16>(data[i * 2] | data[i * 2 + 1] << 8);
  }
  End(false);
  return true;
}

// ---- CSC and PACK -----------------------------------------------------------------------------

bool IpuCore::StepConvert() {
  if (mStage == Stage::kOutput) {
    if (!OutputEmpty()) return false;
    End(false);
    return true;
  }
  const bool csc = mCommand == Running::kCsc;
  const u32 need = (csc ? kRaw8Qwords : kRgb32Qwords) * 16;
  u8* gather = GatherBytes();
  if (mGathered < need) {
    const u32 available = Available();
    if ((mBp & 7) == 0 && available >= 8) {
      // On a byte boundary, as the commands' input always is: every whole byte held at once.
      const u32 bytes = std::min(need - mGathered, available / 8);
      std::memcpy(gather + mGathered, mIn + mBp / 8, bytes);
      mGathered += bytes;
      Advance(bytes * 8);
      return true;
    }
    // Bytes in stream order, four at a time while there are four.
    if (available >= 32 && need - mGathered >= 4) {
      const u32 w = Peek32();
      gather[mGathered] = static_cast<u8>(w >> 24);
      gather[mGathered + 1] = static_cast<u8>(w >> 16);
      gather[mGathered + 2] = static_cast<u8>(w >> 8);
      gather[mGathered + 3] = static_cast<u8>(w);
      mGathered += 4;
      Advance(32);
      return true;
    }
    if (available >= 8) {
      gather[mGathered++] = static_cast<u8>(Peek32() >> 24);
      Advance(8);
      return true;
    }
    return false;
  }
  if (!OutputEmpty()) return false;
  const bool dither = mWord & cmd::kDte;
  if (csc) {
    EmitColour(mGather.ycbcr, false);
  } else {
    if (mWord & cmd::kOfm) {
      u16 out[256];
      PackRgb16(mGather.rgba, dither, out);
      Output(out, sizeof out);
    } else {
      u8 out[128];
      PackIndex4(mGather.rgba, mClut, dither, out);
      Output(out, sizeof out);
    }
  }
  mGathered = 0;
  if (--mMacroblocksLeft == 0) mStage = Stage::kOutput;
  return true;
}

}  // namespace ipu

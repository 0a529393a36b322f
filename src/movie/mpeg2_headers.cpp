/*
 * Parses MPEG-2 sequence, group, picture and slice headers into a HeaderState, taking every bit
 * from the IPU through BitReader. After Start has set the DMA going, ReadHeaders moves from start
 * code to start code until a picture header is in; ReadSliceHeader serves the slices after it.
 * While a batch is open, reads come from bits the unit already holds and are only counted as
 * pending; otherwise each consuming read is a unit command. Running out of data sets one sticky
 * flag: peeks then give 0, so field readers run on unchecked and the loops and callers test it.
 */
#include "movie/mpeg2_headers.h"

#include <algorithm>

#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ipu/ipu.h"

namespace mpeg2 {
namespace {

constexpr u32 kMaxDmaQwords = 0x7FFF;
// Register reads and pumps before a unit that waits for data counts as having none coming.
constexpr int kStarveTries = 64;
constexpr u32 kMatrixBits = 64 * 8;

u32 ChannelRegister(dma::Channel channel, u32 offset) {
  return dma::addr::kChannelBase[static_cast<int>(channel)] + offset;
}

void Halt(dma::Channel channel) { dma::WriteRegister(ChannelRegister(channel, dma::addr::kChcr), 0); }

// Sign-extends a `bits`-wide field; the bits above it must be 0. With 15 bits, 0x7FFF ^ 0x4000 =
// 0x3FFF, and less 0x4000 that is -1.
s32 Signed(u32 value, u32 bits) {
  const u32 sign = 1u << (bits - 1);
  return static_cast<s32>((value ^ sign) - sign);
}

void SkipBits(BitReader& r, u32 bits) {
  while (bits >= 32 && !r.Exhausted()) {
    r.Flush(32);
    bits -= 32;
  }
  // When the loop stopped on exhaustion, `bits` may still be 32 or more; Flush ignores it then.
  if (bits) r.Flush(bits);
}

void ReadSequenceExtension(BitReader& r, HeaderState& h) {
  h.mMpeg2 = 1;
  h.mScalableMode = 0;
  h.mProfileLevel = r.Get(8);
  h.mProgressiveSequence = r.Get(1);
  h.mChromaFormat = r.Get(2);
  // Separate declarators are evaluated left to right, so the three reads keep the stream's order.
  const u32 hExt = r.Get(2), vExt = r.Get(2), rateExt = r.Get(12);
  r.Marker();
  const u32 vbvExt = r.Get(8);
  h.mLowDelay = r.Get(1);
  h.mFrameRateExtN = r.Get(2);
  h.mFrameRateExtD = r.Get(5);
  // The sequence header gave the low bits and the extension gives the high ones. Masking first
  // lets a repeated extension replace them instead of mixing with the old: 720 with hExt 1 becomes
  // 0x12D0, 4816.
  h.mHorizontalSize = (h.mHorizontalSize & 0xFFF) | hExt << 12;
  h.mVerticalSize = (h.mVerticalSize & 0xFFF) | vExt << 12;
  h.mBitRate = (h.mBitRate & 0x3FFFF) | rateExt << 18;
  h.mVbvBufferSize = (h.mVbvBufferSize & 0x3FF) | vbvExt << 10;
}

void ReadSequenceDisplayExtension(BitReader& r, HeaderState& h) {
  h.mVideoFormat = r.Get(3);
  h.mColourDescription = r.Get(1);
  // Without a colour description the three fields keep their earlier values.
  if (h.mColourDescription) {
    h.mColourPrimaries = r.Get(8);
    h.mTransferCharacteristics = r.Get(8);
    h.mMatrixCoefficients = r.Get(8);
  }
  h.mDisplayHorizontalSize = r.Get(14);
  r.Marker();
  h.mDisplayVerticalSize = r.Get(14);
}

void ReadQuantMatrixExtension(BitReader& r, HeaderState& h) {
  u32* flags[4] = {&h.mLoadIntraMatrix, &h.mLoadNonIntraMatrix, &h.mLoadChromaIntraMatrix,
                   &h.mLoadChromaNonIntraMatrix};
  for (u32* flag : flags) {
    *flag = r.Get(1);
    // The matrix lies between this flag and the next, so its 512 bits must go before the loop
    // reads on.
    if (*flag) SkipBits(r, kMatrixBits);
  }
}

void ReadPictureCodingExtension(BitReader& r, HeaderState& h) {
  for (auto& direction : h.mFCode)
    for (u32& code : direction) code = r.Get(4);
  h.mIntraDcPrecision = r.Get(2);
  h.mPictureStructure = r.Get(2);
  h.mTopFieldFirst = r.Get(1);
  h.mFramePredFrameDct = r.Get(1);
  h.mConcealmentMotionVectors = r.Get(1);
  h.mQScaleType = r.Get(1);
  h.mIntraVlcFormat = r.Get(1);
  h.mAlternateScan = r.Get(1);
  h.mRepeatFirstField = r.Get(1);
  h.mChroma420Type = r.Get(1);
  h.mProgressiveFrame = r.Get(1);
  h.mCompositeDisplay = r.Get(1);
  if (h.mCompositeDisplay) {
    h.mVAxis = r.Get(1);
    h.mFieldSequence = r.Get(3);
    h.mSubCarrier = r.Get(1);
    h.mBurstAmplitude = r.Get(7);
    h.mSubCarrierPhase = r.Get(8);
  }
}

// Takes one offset pair; anything after it in the extension is passed over by the next start code
// search.
void ReadPictureDisplayExtension(BitReader& r, HeaderState& h) {
  h.mFrameCentreHorizontal = Signed(r.Get(16), 16);
  r.Marker();
  h.mFrameCentreVertical = Signed(r.Get(16), 16);
  r.Marker();
}

void ReadSpatialScalableExtension(BitReader& r, HeaderState& h) {
  h.mLowerLayerTemporalReference = r.Get(10);
  r.Marker();
  h.mLowerLayerHorizontalOffset = Signed(r.Get(15), 15);
  r.Marker();
  h.mLowerLayerVerticalOffset = Signed(r.Get(15), 15);
  h.mSpatialTemporalWeightIndex = r.Get(2);
  h.mLowerLayerProgressiveFrame = r.Get(1);
  h.mLowerLayerDeinterlacedField = r.Get(1);
}

// Extensions and user data that follow a header, each up to the next start code.
void ReadExtensionsAndUserData(BitReader& r, HeaderState& h) {
  for (;;) {
    if (!NextStartCode(r)) return;
    // Only peeked: a code that is neither extension nor user data stays in the stream for the
    // caller, which needs it to find the next header or slice.
    const u32 code = r.Peek(32);
    if (code != kExtensionStartCode && code != kUserDataStartCode) return;
    r.Flush(32);
    if (code == kUserDataStartCode) {
      ++h.mUserData;
      continue;  // its bytes are skipped by the next search
    }
    ++h.mExtensions;
    switch (static_cast<ExtensionId>(r.Get(4))) {
      case ExtensionId::kSequence:
        ReadSequenceExtension(r, h);
        break;
      case ExtensionId::kSequenceDisplay:
        ReadSequenceDisplayExtension(r, h);
        break;
      case ExtensionId::kQuantMatrix:
        ReadQuantMatrixExtension(r, h);
        break;
      // Just the mode is read; the next search skips the rest of the extension.
      case ExtensionId::kSequenceScalable:
        h.mScalableMode = r.Get(2);
        break;
      case ExtensionId::kPictureDisplay:
        ReadPictureDisplayExtension(r, h);
        break;
      case ExtensionId::kPictureCoding:
        ReadPictureCodingExtension(r, h);
        break;
      case ExtensionId::kPictureSpatialScalable:
        ReadSpatialScalableExtension(r, h);
        break;
      case ExtensionId::kCopyright:
      case ExtensionId::kPictureTemporalScalable:
        break;  // nothing the decoder uses
      default:
        ++h.mIgnoredExtensions;
        break;
    }
  }
}

// Overwrites the sizes and rates with their low parts, so a sequence extension has to be read
// after these fields, as the closing call does.
void ReadSequenceHeader(BitReader& r, HeaderState& h) {
  ++h.mSequenceHeaders;
  h.mHorizontalSize = r.Get(12);
  h.mVerticalSize = r.Get(12);
  h.mAspectRatio = r.Get(4);
  h.mFrameRateCode = r.Get(4);
  h.mBitRate = r.Get(18);
  r.Marker();
  h.mVbvBufferSize = r.Get(10);
  h.mConstrained = r.Get(1);
  h.mLoadIntraMatrix = r.Get(1);
  if (h.mLoadIntraMatrix) SkipBits(r, kMatrixBits);
  h.mLoadNonIntraMatrix = r.Get(1);
  if (h.mLoadNonIntraMatrix) SkipBits(r, kMatrixBits);
  ReadExtensionsAndUserData(r, h);
}

void ReadGroupHeader(BitReader& r, HeaderState& h) {
  h.mDropFrame = r.Get(1);
  h.mHours = r.Get(5);
  h.mMinutes = r.Get(6);
  r.Marker();
  h.mSeconds = r.Get(6);
  h.mPictures = r.Get(6);
  h.mClosedGop = r.Get(1);
  h.mBrokenLink = r.Get(1);
  ReadExtensionsAndUserData(r, h);
}

void ReadPictureHeader(BitReader& r, HeaderState& h) {
  h.mTemporalReference = r.Get(10);
  h.mPictureCodingType = r.Get(3);
  h.mVbvDelay = r.Get(16);
  // MPEG-2 carries the MPEG-1 vector fields as full-pel 0 and f code 7: the 0 bit ends the extra
  // information, and the search for the next start code skips the rest.
  while (r.Get(1) && !r.Exhausted()) r.Flush(8);
  ReadExtensionsAndUserData(r, h);
}

}  // namespace

// Also zeroes the counters of headers seen.
void ResetHeaders(HeaderState& h) { h = HeaderState{}; }

// ---- Bit reader ---------------------------------------------------------------------------------

void BitReader::Start(const void* data, u32 limitBytes) {
  // Order matters: the old batch and transfers end first, then the unit is reset and its input
  // cleared, and only then does the new transfer start, so no earlier bits mix with the new data.
  Stop();
  ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);
  ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kBclr, 0));
  mStart = ee::ToPhysical(data);
  // The limit bounds what may be read, not what is transferred: the channel can feed beyond it.
  // `limitBytes` must be below 2^29 for the product to fit.
  mLimitBits = limitBytes * 8;
  mExhausted = false;
  // The count is the unit's maximum, cut where main memory ends so the transfer names only memory.
  u32 qwords = kMaxDmaQwords;
  const u32 memoryEnd = ee::kArenaSize;
  // A buffer starting 4096 bytes before the end of memory gets 256 quadwords.
  if (mStart < memoryEnd && (memoryEnd - mStart) / 16 < qwords) qwords = (memoryEnd - mStart) / 16;
  dma::WriteTransfer(dma::Channel::kToIpu, mStart, qwords, dma::chcr::kStr | dma::chcr::kDirFromMemory);
}

void BitReader::Stop() {
  EndBatch();
  Halt(dma::Channel::kToIpu);
  Halt(dma::Channel::kFromIpu);
}

void BitReader::BeginBatch() {
  // Calling this with a batch already open changes nothing, so the slice decoder can call it for
  // each macroblock.
  if (!mBatching || mInBatch || mExhausted) return;
  ipu::IpuCore& core = ipu::Unit();
  // A busy unit's held bits are no fixed snapshot; without a batch the reads go out as commands.
  if (core.Busy()) return;
  mpCore = &core;
  mInBatch = true;
  mPending = mCommands = 0;
  mHeld = core.HeldBits();
  mBatchPosition = UnitPosition(core.BitPointer());  // IPU_BP, the unit held
  SetInline();
}

void BitReader::SetInline() {
  // Cleared first, so each early return below leaves inline reads off.
  mInlineBound = 0;
  if (!mInBatch) return;
  mpHeldBytes = mpCore->HeldBytes();
  mHeldStart = mpCore->HeldStart();
  LoadWindow();
  if (mExhausted || mHeld < 32 || mBatchPosition > mLimitBits) return;
  // The macroblock types' table follows IPU_CTRL's picture type; the others are fixed.
  if (!mpTables[0])
    for (u32 t = 0; t < 4; ++t) mpTables[t] = &mpCore->VdecTableFor(static_cast<ipu::VdecTable>(t));
  mpTables[static_cast<u32>(ipu::VdecTable::kMacroblockType)] = &mpCore->VdecTableFor(ipu::VdecTable::kMacroblockType);
  // The bound is exclusive, hence the + 1. With 256 bits held, position 1000 and limit 1100, it is
  // min(224, 100) + 1 = 101: a read may end at most 100 bits past the batch's position. The 32
  // kept back are those a command waits for.
  mInlineBound = std::min(mHeld - 32, mLimitBits - mBatchPosition) + 1;
}

void BitReader::EndBatch() {
  // Repeated calls do nothing, which the slice decoder relies on: its guard and its caller both
  // end the batch.
  if (!mInBatch) return;
  // The batch's commands consumed; the held bits and position a going batch takes again are not
  // needed at its end.
  if (mCommands && !ipu::ConsumeAsCommands(mPending, mCommands, LastResult())) Exhaust();
  mPending = mCommands = 0;
  mInBatch = false;
  mInlineBound = 0;
}

bool BitReader::EndBatchWithCommand(u32 command, u32 outPhysical, u32 outQwords) {
  // With nothing pending, zero counts are passed and only the new command is left to carry out.
  const bool batched = mInBatch && mCommands;
  const bool consumed = ipu::ConsumeThenCommandInto(batched ? mPending : 0, batched ? mCommands : 0,
                                                    batched ? LastResult() : 0, command, outPhysical, outQwords);
  mPending = mCommands = 0;
  mInBatch = false;
  mInlineBound = 0;
  if (!consumed) Exhaust();
  return consumed;
}

// Hands the pending reads to the unit but keeps the batch open, taking a new snapshot of what the
// unit holds.
void BitReader::Commit() {
  if (!mInBatch) return;
  if (mCommands && !ipu::ConsumeAsCommands(mPending, mCommands, LastResult())) {
    // The unit changed under the batch: nothing read from here on can be trusted.
    Exhaust();
    mInBatch = false;
  }
  // Must be zero before SetInline, which loads the window at the held start plus the pending bits.
  mPending = mCommands = 0;
  if (!mInBatch) return;
  mHeld = mpCore->HeldBits();
  mBatchPosition = UnitPosition(mpCore->BitPointer());
  SetInline();
}

bool BitReader::Refill(u32 bits) {
  if (!mInBatch) return false;
  Commit();  // the pump after it refills the FIFO
  // Commit may have closed the batch, so that is tested again. Nothing is pending now, so the 32
  // spare bits are measured from the new snapshot. On false the batch is closed and the caller can
  // write its own command.
  if (mInBatch && bits + 32 <= mHeld) return true;
  EndBatch();  // near the data's end the commands themselves wait for it
  return false;
}

u32 BitReader::Position() {
  // The unit's registers know nothing of pending reads until they are consumed.
  Commit();
  return UnitPosition();
}

u32 BitReader::UnitPosition() { return UnitPosition(static_cast<u32>(ipu::ReadRegister(ipu::addr::kBp))); }

u32 BitReader::UnitPosition(u32 bp) {
  // Quadwords the channel has delivered, less those the unit still holds, are the ones finished
  // with; the bit pointer adds the part used of the current one. Fed 10, held 9 and pointer 5 give
  // 1 * 128 + 5 = 133. The comparison keeps the unsigned difference from wrapping.
  const u32 fed = (dma::Regs(dma::Channel::kToIpu).madr - mStart) / 16;
  const u32 held = ((bp >> 8) & 0xF) + ((bp >> 16) & 3);
  return (fed > held ? fed - held : 0) * 128 + (bp & 0x7F);
}

bool BitReader::CheckLimit() {
  // Ending exactly on the limit is allowed; one bit beyond exhausts the reader.
  if (!mExhausted && UnitPosition() > mLimitBits) Exhaust();
  return !mExhausted;
}

bool BitReader::WaitIdle() {
  for (int i = 0; i < kStarveTries; ++i) {
    // Kept so that callers can test the error bit of the finished command without another register
    // read.
    mIdleControl = static_cast<u32>(ipu::ReadRegister(ipu::addr::kCtrl));
    if (!(mIdleControl & ipu::ctrl::kBusy)) return true;
    // The command may be waiting for input or output that only a pump moves.
    dma::Pump();
  }
  // Nothing more is coming: the reset ends the command.
  ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);
  Exhaust();
  return false;
}

u32 BitReader::PeekSlow(u32 bits) {
  // A zero width must stop here, since the shift by 32 - bits would be undefined.
  if (mExhausted || bits == 0) return 0;
  if (Local(0)) return mpCore->PeekAt(mPending) >> (32 - bits);
  u64 top = ipu::ReadRegister(ipu::addr::kTop);
  // Bit 63 set means the window is not ready yet. Once it is, the low 32 bits hold the data:
  // 0x000001B3 peeked for 24 bits gives 0x000001.
  for (int i = 0; top >> 63; ++i) {
    if (i == kStarveTries) {
      Exhaust();
      return 0;
    }
    dma::Pump();
    top = ipu::ReadRegister(ipu::addr::kTop);
  }
  return static_cast<u32>(top) >> (32 - bits);
}

void BitReader::FlushSlow(u32 bits) {
  if (mExhausted || bits == 0) return;
  // Reached in a batch when the inline bound refuses the read: either the held bits ran short and
  // were refilled, or the read crosses the limit, which Pend then turns into exhaustion.
  if (Local(bits)) {
    Pend(bits);
    return;
  }
  // Local has closed any batch by now, so no pending bits lie ahead of this command.
  ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kFdec, bits));
  if (WaitIdle()) CheckLimit();
}

u32 BitReader::BitPointer() {
  // Inside a batch the unit has not moved yet: the pending bits are added to its pointer as their
  // consumption would (a whole passed quadword leaves the input, 128 bits).
  const u32 pending = mInBatch ? mPending : 0;
  // A pointer of 120 with 20 bits pending gives 140 & 0x7F = 12. Adding them here avoids a commit
  // on each alignment check.
  return (static_cast<u32>(ipu::ReadRegister(ipu::addr::kBp)) + pending) & 0x7F;
}

bool BitReader::VdecSlow(ipu::VdecTable table, s32& value) {
  value = -1;
  if (mExhausted) return false;
  if (Local(0)) {
    s16 code = 0;
    u32 length = 0;
    if (mpCore->VdecAt(table, mPending, code, length)) {
      value = code;
      PendVdec({code, static_cast<u8>(length)});
      return !mExhausted;
    }
    EndBatch();  // no code here: the command reports what it finds (an error or a start code)
  }
  ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kVdec, static_cast<u32>(table) << 26));
  if (!WaitIdle()) return false;
  const u32 control = IdleControl();
  const u32 result = static_cast<u32>(ipu::ReadRegister(ipu::addr::kCmd));
  // The result's upper half is the code's length, so 0 means that none was found. The lower half
  // is the signed value: 0xFFFF becomes -1.
  if ((control & ipu::ctrl::kEcd) || (result >> 16) == 0) return false;
  value = static_cast<s16>(result & 0xFFFF);
  return CheckLimit();
}

// ---- Headers ------------------------------------------------------------------------------------

bool NextStartCode(BitReader& r) {
  const u32 misaligned = r.BitPointer() % 8;
  // Start codes begin on byte boundaries. At bit 27 the remainder is 3, so 5 bits are dropped.
  if (misaligned) r.Flush(8 - misaligned);
  while (!r.Exhausted() && r.Peek(24) != kStartCodePrefix) r.Flush(8);
  return !r.Exhausted();
}

bool ReadHeaders(BitReader& r, HeaderState& h) {
  while (NextStartCode(r)) {
    const u32 code = r.Get(32);
    // The prefix can be the last data there is, leaving no complete code to act on.
    if (r.Exhausted()) break;
    switch (code) {
      case kPictureStartCode:
        ReadPictureHeader(r, h);
        // A picture header cut short by the end of the data does not count as read.
        return !r.Exhausted();
      case kSequenceHeaderCode:
        ReadSequenceHeader(r, h);
        break;
      case kGroupStartCode:
        ReadGroupHeader(r, h);
        break;
      // Other codes are already consumed, so the search resumes behind them.
      default:
        break;
    }
  }
  return false;
}

void ReadSliceHeader(BitReader& r, HeaderState& h) {
  h.mQuantiserScaleCode = r.Get(5);
  // Cleared for each slice, because the flag is optional and the state outlives the slice.
  h.mIntraSlice = 0;
  // A 0 here is left unread: it is the bit that ends the extra information loop below. A 1 brings
  // nine bits in all before that loop.
  if (r.Peek(1)) {
    r.Flush(1);  // intra_slice_flag
    h.mIntraSlice = r.Get(1);
    r.Flush(7);  // reserved
  }
  // extra_bit_slice: each 1 is followed by a byte of extra information; the 0 ends them.
  while (r.Get(1) && !r.Exhausted()) r.Flush(8);
}

}  // namespace mpeg2

// MPEG-2 video stream headers, read through the image-processing unit's bit reader.
//
// The movie's pictures are an MPEG-2 video elementary stream cut into one chunk per picture. The
// parser never reads the picture data itself: the IPU is fed the chunk by DMA (to-IPU channel) and
// every bit is taken from the unit's window (IPU_TOP) and consumed with its fixed-length decode
// command, so the header reader and the macroblock decoder (mpeg2_picture.h) share one position.
//
// What is kept is what the picture decoder and the player use; quantiser matrices carried in the
// stream are skipped (the unit decodes with the matrices it holds). MPEG-1 streams are not
// supported: without a sequence extension the MPEG-2 flag stays clear and the decoder refuses the
// pictures. Decode thread only (the IPU is one unit).
#pragma once

#include <cstring>

#include "platform/ee/types.h"
#include "platform/ipu/ipu_core.h"

namespace mpeg2 {

// Start codes acted on (the 32-bit words).
constexpr u32 kPictureStartCode = 0x00000100, kSliceFirst = 0x00000101, kSliceLast = 0x000001AF;
constexpr u32 kUserDataStartCode = 0x000001B2, kSequenceHeaderCode = 0x000001B3, kExtensionStartCode = 0x000001B5;
constexpr u32 kSequenceEndCode = 0x000001B7, kGroupStartCode = 0x000001B8;
constexpr u32 kStartCodePrefix = 0x000001;  // the 24 bits every start code begins with

enum class ExtensionId : u32 {
  kSequence = 1,
  kSequenceDisplay = 2,
  kQuantMatrix = 3,
  kCopyright = 4,
  kSequenceScalable = 5,
  kPictureDisplay = 7,
  kPictureCoding = 8,
  kPictureSpatialScalable = 9,
  kPictureTemporalScalable = 10,
};

enum class PictureCoding : u32 { kI = 1, kP = 2, kB = 3 };
enum class PictureStructure : u32 { kTopField = 1, kBottomField = 2, kFrame = 3 };
constexpr u32 kChroma420 = 1;

// The decoder's header state: what the headers and extensions set.
struct HeaderState {
  // Sequence header and extension.
  u32 mHorizontalSize = 0, mVerticalSize = 0;
  u32 mAspectRatio = 0, mFrameRateCode = 0;
  u32 mBitRate = 0, mVbvBufferSize = 0;
  u32 mConstrained = 0;
  u32 mLoadIntraMatrix = 0, mLoadNonIntraMatrix = 0, mLoadChromaIntraMatrix = 0, mLoadChromaNonIntraMatrix = 0;
  u32 mProfileLevel = 0, mProgressiveSequence = 0, mChromaFormat = 0, mLowDelay = 0;
  u32 mFrameRateExtN = 0, mFrameRateExtD = 0;
  u32 mMpeg2 = 0;
  u32 mScalableMode = 0;
  // Group of pictures.
  u32 mDropFrame = 0, mHours = 0, mMinutes = 0, mSeconds = 0, mPictures = 0, mClosedGop = 0, mBrokenLink = 0;
  // Picture header.
  u32 mTemporalReference = 0, mPictureCodingType = 0, mVbvDelay = 0;
  // Picture coding extension.
  u32 mFCode[2][2] = {{15, 15}, {15, 15}};  // [forward/backward][horizontal/vertical]
  u32 mIntraDcPrecision = 0;
  u32 mPictureStructure = static_cast<u32>(PictureStructure::kFrame);
  u32 mTopFieldFirst = 0, mFramePredFrameDct = 1, mConcealmentMotionVectors = 0, mQScaleType = 0;
  u32 mIntraVlcFormat = 0, mAlternateScan = 0, mRepeatFirstField = 0, mChroma420Type = 0;
  u32 mProgressiveFrame = 1, mCompositeDisplay = 0;
  u32 mVAxis = 0, mFieldSequence = 0, mSubCarrier = 0, mBurstAmplitude = 0, mSubCarrierPhase = 0;
  // Sequence display extension.
  u32 mVideoFormat = 0, mColourDescription = 0, mColourPrimaries = 0, mTransferCharacteristics = 0;
  u32 mMatrixCoefficients = 5;
  u32 mDisplayHorizontalSize = 0, mDisplayVerticalSize = 0;
  // Picture display extension: one frame centre offset pair.
  s32 mFrameCentreHorizontal = 0, mFrameCentreVertical = 0;
  // Picture spatial scalable extension.
  u32 mLowerLayerTemporalReference = 0;
  s32 mLowerLayerHorizontalOffset = 0, mLowerLayerVerticalOffset = 0;
  u32 mSpatialTemporalWeightIndex = 0, mLowerLayerProgressiveFrame = 0, mLowerLayerDeinterlacedField = 0;
  // Slice header.
  u32 mQuantiserScaleCode = 0;
  u32 mIntraSlice = 0;
  // Headers seen (diagnostics and tests).
  u32 mSequenceHeaders = 0, mExtensions = 0, mIgnoredExtensions = 0, mUserData = 0;
};

// Back to the sequence defaults (no sequence extension seen: frame structure, progressive frame,
// frame prediction and frame DCT, matrix coefficients 5).
void ResetHeaders(HeaderState& h);

// The bit reader over the IPU. Start hands the unit a picture buffer; every read after that
// comes from the unit's window. A reader that finds no more data (the DMA ran dry, or reading went
// past `limitBytes` of the buffer) is exhausted: peeks give 0 from then on and the loops that
// look for a start code end, so no input can keep it reading.
class BitReader {
 public:
  // Resets the unit, clears its bit stream and starts the to-IPU channel on `data` (16-byte
  // aligned, in the arena) with the maximum count in normal mode.
  void Start(const void* data, u32 limitBytes);
  // Halts both IPU DMA channels.
  void Stop();

  u32 Peek(u32 bits) {  // 1..32
    if (bits && Inline(0)) return static_cast<u32>(Window() >> (64 - bits));
    return PeekSlow(bits);
  }
  void Flush(u32 bits) {
    if (bits && Inline(bits)) {
      TakeFields(bits, 1);
      return;
    }
    FlushSlow(bits);
  }
  u32 Get(u32 bits) {
    if (bits && Inline(bits)) {
      const u32 value = static_cast<u32>(Window() >> (64 - bits));
      TakeFields(bits, 1);
      return value;
    }
    const u32 value = Peek(bits);
    Flush(bits);
    return value;
  }
  void Marker() { Get(1); }
  // IPU_BP's bit position (0..127) in the first held quadword.
  u32 BitPointer();
  // Bits the unit has consumed since Start (from the channel's address and the unit's counts).
  u32 Position();
  bool Exhausted() const { return mExhausted; }
  // One variable-length code of a table through the unit's VDEC; -1 and false when the unit
  // found none there.
  bool Vdec(ipu::VdecTable table, s32& value) {
    if (Inline(0)) {
      const ipu::VlcResult r = mpTables[static_cast<u32>(table)]->Decode(static_cast<u32>(Window() >> 32));
      if (r.length && Inline(r.length)) {
        value = r.value;
        TakeVdec(r);
        return true;
      }
    }
    return VdecSlow(table, value);
  }
  // A motion code (VDEC) and, when it is not 0 and `residualBits` is, its residual (FDEC) after it:
  // the two commands the fields stand for, read from one window while the bits are held.
  bool MotionCode(u32 residualBits, s32& code, u32& residual) {
    residual = 0;
    if (Inline(0)) {
      const u64 window = Window();
      const ipu::VlcResult r =
          mpTables[static_cast<u32>(ipu::VdecTable::kMotionCode)]->Decode(static_cast<u32>(window >> 32));
      // Without branches on the code's value, which varies from one code to the next.
      const u32 more = r.value ? residualBits : 0;
      if (r.length && Inline(r.length + more)) {
        code = r.value;
        residual = static_cast<u32>(((window << r.length) >> 1) >> (63 - more));  // 0 when more is 0
        TakeVdec(r);
        PassBits(more);
        mCommands += more != 0;
        mLastFdec = more != 0;
        return true;
      }
    }
    if (!Vdec(ipu::VdecTable::kMotionCode, code)) return false;
    if (code && residualBits) residual = Get(residualBits);
    return true;
  }
  // Waits until the unit has ended its command (bounded); false when it never did.
  bool WaitIdle();
  // IPU_CTRL as the last successful WaitIdle read it (an idle unit's ECD and SCD stay as they are).
  u32 IdleControl() const { return mIdleControl; }
  // Marks the reader exhausted (a decoder that found the data unusable).
  void GiveUp() { Exhaust(); }

  // A batch of reads, only inside an ipu::UnitHold: Peek, Flush, Get, Vdec and MotionCode read their fields
  // from the bits the unit already holds, and the commands they stand for are consumed at once
  // (ipu::ConsumeAsCommands) when the batch ends, when it needs the FIFO refilled, or before the
  // reader itself writes a command. The unit, the DMA channel and the values read are as the
  // commands written one at a time leave them. A caller that writes the unit's registers itself
  // ends the batch first.
  class Batch {
   public:
    explicit Batch(BitReader& reader) : mReader(reader) { reader.BeginBatch(); }
    ~Batch() { mReader.EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    BitReader& mReader;
  };
  void BeginBatch();
  void EndBatch();
  // Ends the batch and writes `command` to IPU_CMD, then starts the from-IPU channel into
  // `outPhysical` for `outQwords`: the batch's commands consumed, the command written and the
  // output's transfer started in one step (one DMA pump for all). False (the reader exhausted,
  // nothing written) when the unit changed under the batch.
  bool EndBatchWithCommand(u32 command, u32 outPhysical, u32 outQwords);
  // Off: every read is its own command even inside a batch (tests compare the two).
  void SetBatching(bool on) { mBatching = on; }

 private:
  bool CheckLimit();
  void Exhaust() {
    mExhausted = true;
    mInlineBound = 0;
  }
  // The reads' ways while the batch holds the bits they need (inline), and every other way.
  bool InHeld(u32 bits) const { return mInBatch && mPending + bits + 32 <= mHeld; }
  // True when a read ending `bits` past the pending ones is inside the held bits with the 32 a
  // FDEC or VDEC waits for, and inside the limit: the batch's one test for its inline reads.
  bool Inline(u32 bits) const { return mPending + bits < mInlineBound; }
  // The held bits from the pending ones on, left-aligned (32 or more of them), while Inline(0).
  u64 Window() const { return mWindow; }
  // Fields that Inline(bits) found held and inside the limit, pending as `commands` FDECs (IPU_CMD's
  // last result is then the 32 bits after them, read when the batch is consumed) or as one VDEC.
  void TakeFields(u32 bits, u32 commands) {
    PassBits(bits);
    mCommands += commands;
    mLastFdec = true;
  }
  void TakeVdec(ipu::VlcResult r) {
    PassBits(r.length);
    ++mCommands;
    mLastFdec = false;
    mLastResult = static_cast<u32>(r.length) << 16 | static_cast<u16>(r.value);
  }
  // The pending bits and the window moved on by `bits` (at most 32); the window reloaded from the
  // held bytes once fewer than 32 of its bits are left.
  void PassBits(u32 bits) {
    mPending += bits;
    mWindow <<= bits;
    mWindowBits -= bits;
    if (mWindowBits < 32) LoadWindow();
  }
  void LoadWindow() {
    const u32 at = mHeldStart + mPending;
    u64 bytes = 0;
    std::memcpy(&bytes, mpHeldBytes + (at >> 3), sizeof bytes);
    mWindow = __builtin_bswap64(bytes) << (at & 7);
    mWindowBits = 64 - (at & 7);
  }
  // Pending as a FDEC or VDEC found held by InHeld; the limit checked.
  void Pend(u32 bits) {
    TakeFields(bits, 1);
    if (PastLimit()) Exhaust();
  }
  void PendVdec(ipu::VlcResult r) {
    TakeVdec(r);
    if (PastLimit()) Exhaust();
  }
  // IPU_CMD's result the pending commands leave.
  u32 LastResult() const { return mLastFdec ? mpCore->PeekAt(mPending) : mLastResult; }
  // The inline reads' state from the batch's held bits (no inline reads outside a batch, once
  // exhausted or past the limit).
  void SetInline();
  u32 PeekSlow(u32 bits);
  void FlushSlow(u32 bits);
  bool VdecSlow(ipu::VdecTable table, s32& value);
  u32 UnitPosition();
  u32 UnitPosition(u32 bp);  // from an IPU_BP value
  // True when a read ending `bits` past the pending ones (and the 32 bits a FDEC or VDEC waits
  // for) is inside the held bits; consumes the pending ones to make room first.
  bool Local(u32 bits) { return InHeld(bits) || Refill(bits); }
  // Local's way when the held bits run short: the pending commands consumed to make room.
  bool Refill(u32 bits);
  void Commit();
  bool PastLimit() const { return mBatchPosition + mPending > mLimitBits; }
  u32 mStart = 0;  // physical address of the data
  u32 mLimitBits = 0;
  bool mExhausted = true;
  u32 mIdleControl = 0;
  bool mBatching = true;
  bool mInBatch = false;
  ipu::IpuCore* mpCore = nullptr;
  u32 mHeld = 0;           // bits the unit held when the batch (or its last commit) began
  u32 mBatchPosition = 0;  // Position() then
  u32 mPending = 0, mCommands = 0, mLastResult = 0;
  bool mLastFdec = false;
  // The inline reads': the unit's held bytes and bit pointer as the batch (or its last commit) took
  // them, the pending bits an inline read must end below (0: no inline reads), VDEC's tables.
  const u8* mpHeldBytes = nullptr;
  u32 mHeldStart = 0;
  u64 mWindow = 0;  // the held bits from the pending ones on, left-aligned
  u32 mWindowBits = 0;
  u32 mInlineBound = 0;
  const ipu::VlcTable* mpTables[4] = {};
};

// Moves to the next start code: aligns to a byte, then skips a byte at a time until the next 24
// bits are 0x000001. False when the data ran out first.
bool NextStartCode(BitReader& r);
// Reads headers up to and including the next picture header (with its extensions); true when a
// picture header was read.
bool ReadHeaders(BitReader& r, HeaderState& h);
// The slice header after its start code: the quantiser scale code, the intra-slice flag and the
// extra information.
void ReadSliceHeader(BitReader& r, HeaderState& h);

// Sizes in macroblocks of the coded picture.
inline u32 MacroblockWidth(const HeaderState& h) { return (h.mHorizontalSize + 15) / 16; }
inline u32 MacroblockHeight(const HeaderState& h) { return (h.mVerticalSize + 15) / 16; }

}  // namespace mpeg2

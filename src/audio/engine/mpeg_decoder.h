// The MPEG audio Layer II decoder (ISO/IEC 11172-3, with the lower sampling frequencies of
// ISO/IEC 13818-3): frame headers, bit allocation, scale factors, requantisation, degrouping
// and the polyphase synthesis, into 16-bit PCM, one frame per block (1152 samples per channel).
//
// CMpegFilePlayer reads whole frames through a QvFile from a base offset; GetBlock hands out as
// many decoded bytes as asked for, decoding straight into the caller's buffer when a whole block
// fits. A frame that cannot be read ends GetBlock early and is tried again by the next call.
//
// How this decoder departs from the stored engine and from the standard (each on purpose):
//   - a protected frame's 16-bit check word is skipped (the stored engine read it as data);
//   - joint-stereo frames use the mode extension: sub-bands from the bound on carry one allocation
//     and one set of samples for both channels, each channel with its own scale factors;
//   - Layer III frames are consumed and give a block of silence (the stored engine gave nothing,
//     which let the output fall out of step with the stream);
//   - a frame whose header fails mid-stream ends the block instead of being decoded with the old
//     header's tables.
// The synthesis runs in single-precision floating point with the standard's window (a fast DCT
// for the matrixing, see mpeg_synthesis.h); results are rounded to 16 bits.
#pragma once

#include <cstring>

#include "audio/engine/qv_file.h"
#include "platform/ee/types.h"

constexpr u32 kMpegSamplesPerFrame = 1152;
constexpr u32 kMpegMaxFrameBytes = 2049;

struct MpegHeaderInfo {
  u32 mLayer = 0;      // 1-3 (4 minus the two layer bits)
  u32 mRateIndex = 0;  // 0-8
  u32 mLowRate = 0;    // 1 for the 13818-3 rates
  u32 mBitRateIndex = 0;
  u32 mPadding = 0;
  u32 mMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  u32 mModeExtension = 0;
  u32 mProtected = 0;  // a 16-bit check word follows the header
  u32 mRate = 0;       // Hz
  u32 mBitRate = 0;    // kbit/s
  u32 mPayload = 0;    // frame bytes less the 4-byte header
  u32 mChannels = 0;
};

// Parses a frame header word (the four header bytes in stream order, most significant first).
// 0, or -1 with the reason in `error` (null: the messages of the decoder).
s32 ParseMpegHeader(u32 word, MpegHeaderInfo& out, const char** error);

class CMpegBase {
 public:
  CMpegBase();
  virtual ~CMpegBase() = default;
  virtual s32 Open(u32 headerWord, u32 length) = 0;
  virtual void Reset();
  virtual s32 DecodeHeader() = 0;
  virtual s32 GetHeader() = 0;

  s32 ProcessHeader(u32 header);
  // 0, or -1 when no frame could be read. Output null: decode without storing.
  s32 DecodeFrame(s16* output);
  u32 GetBlock(void* destination, u32 bytes);
  void Close();
  s32 Decode_Layer2(s16* output);
  void ComputeTiming(u32 length);
  void ClearHistory();

  f32 mHistory[2][2][512];  // per channel: the synthesis's 1024-value V vector in two halves
  s16 mFrameBuffer[2 * kMpegSamplesPerFrame];
  MpegHeaderInfo mHeader;
  u32 mRateCopy = 0;
  u32 mFrameSize = 0;
  u32 mBlockSize = 0;
  u32 mBlockSizeCopy = 0;
  u32 mChannels = 0;
  u32 mChannels32 = 0;
  u32 mTimingInteger = 0;
  u32 mTimingRemainder = 0;
  u32 mTimingRate = 0;
  u32 mTimingMultiplier = 1;
  u32 mFrames = 0;
  u32 mTotalBytes = 0;
  u8* mpData = nullptr;
  u32 mBitPosition = 0;
  u32 mNextBitPosition = 0;
  u32 mHandedOut = 0;
  u32 mFramesDecoded = 0;
  u32 mProduced = 0;
  u32 mRing = 0;
  u8 mOpen = 0;
  u32 mGivenHeader = 0;
  u32 mDataBytes = 0;  // bytes of the current frame in mpData

 protected:
  // n (0-48) bits at a bit position, most significant first; bits past the frame's bytes read
  // as zero.
  u64 PeekBits(u32 position, u32 n) const {
    const u32 byte = position >> 3;
    if (n == 0 || !mpData || byte + 8 > mDataBytes) return PeekBitsNearEnd(position, n);
    u64 word = 0;
    std::memcpy(&word, mpData + byte, 8);
    return (__builtin_bswap64(word) << (position & 7)) >> (64 - n);
  }
  u64 PeekBitsNearEnd(u32 position, u32 n) const;
  u32 ReadBits(u32 n) {
    const u32 value = static_cast<u32>(PeekBits(mBitPosition, n));
    mBitPosition += n;
    return value;
  }
};

class CMpegFilePlayer : public CMpegBase {
 public:
  CMpegFilePlayer(const QvFile& file, u32 baseOffset) : mFile(file), mBaseOffset(baseOffset) {}
  ~CMpegFilePlayer() override { mFile.Close(); }
  s32 Open(u32 headerWord, u32 length) override;
  void Reset() override;
  s32 DecodeHeader() override;
  s32 GetHeader() override;
  s32 OpenMemory(const u8* data, u32 length);

  QvFile mFile;
  u32 mBaseOffset;
  s32 mHeaderPending = 0;
  alignas(16) u8 mFrameBytes[kMpegMaxFrameBytes + 7] = {};  // the audio heap aligns to 16 bytes
};

// Decoded bytes since start (all decoders).
extern u32 gMpegDecodedBytes;

/*
 * Turns a stream of MPEG Layer II frames into 16-bit PCM of any requested length. GetBlock asks
 * DecodeFrame for whole blocks; that calls DecodeHeader to load the next frame's payload from the
 * file, then Decode_Layer2 to unpack it and run the synthesis filter. Open must succeed first,
 * since it fixes the block size from the first header, clears the filter history and positions the
 * file. The parsed header, the bit position and the history are shared between these steps, and
 * the history carries over from one frame to the next.
 */
#include "audio/engine/mpeg_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/engine/audio_lock.h"
#include "audio/engine/mpeg_synthesis.h"
#include "audio/engine/mpeg_tables.h"

namespace {

constexpr char kQvSource[] = "Shared/Engine/Dev/WqMpeg_Layer2";
constexpr u32 kGranules = 12;
constexpr u32 kSubBands = 32;

u32 Reverse(u32 v) { return __builtin_bswap32(v); }

// 2^(1 - s/3): the scale factors of table B.1 (index 63 is not a scale factor).
struct ScaleFactors {
  // Three steps halve the factor: index 0 gives 2, index 3 gives 1, index 6 gives 0.5. Index 63 is
  // 0, so a stream that uses it gets silence for that part.
  f32 s[64];
  ScaleFactors() {
    for (int i = 0; i < 63; ++i) s[i] = static_cast<f32>(2.0 * std::pow(2.0, -i / 3.0));
    s[63] = 0.0f;
  }
};

const ScaleFactors& Scales() {
  static const ScaleFactors factors;
  return factors;
}

// The digits of a grouped code (least significant first), each as 2d - (levels - 1): the
// numerator of its sample value over the level count.
struct Degroup {
  // Indexed by the code as read. With 3 levels, code 5 has the digits 2, 1, 0 and is stored as 2,
  // 0, -2.
  s8 three[27][3];
  s8 five[125][3];
  s16 nine[729][3];
  template <typename T, size_t N>
  static void Fill(T (&table)[N][3], u32 levels) {
    for (u32 g = 0; g < N; ++g) {
      u32 v = g;
      for (u32 i = 0; i < 3; ++i) {
        table[g][i] = static_cast<T>(2 * static_cast<s32>(v % levels) - static_cast<s32>(levels - 1));
        v /= levels;
      }
    }
  }
  Degroup() {
    Fill(three, 3);
    Fill(five, 5);
    Fill(nine, 9);
  }
};

const Degroup& Degrouping() {
  static const Degroup table;
  return table;
}

}  // namespace

u32 gMpegDecodedBytes = 0;

// Takes the word with the first stream byte in its top bits. It writes out on success alone, so a
// failed parse leaves the caller's header as it was, and error is optional.
s32 ParseMpegHeader(u32 h, MpegHeaderInfo& out, const char** error) {
  auto fail = [&](const char* message) {
    if (error) *error = message;
    return -1;
  };
  if ((h & 0xFFF00000u) != 0xFFF00000u) return fail("CMpegBase::ProcessHeader() : invalid hdr - returning fail");
  MpegHeaderInfo m;
  // The two layer bits count downwards: 3 is Layer I, 2 is Layer II, 1 is Layer III. The reserved
  // value 0 becomes 4 and is refused below.
  m.mLayer = 4 - ((h >> 17) & 3);
  m.mBitRateIndex = (h >> 12) & 15;
  m.mPadding = (h >> 9) & 1;
  m.mMode = (h >> 6) & 3;
  m.mModeExtension = (h >> 4) & 3;
  m.mProtected = ((h >> 16) & 1) ? 0 : 1;
  m.mLowRate = 1 - ((h >> 19) & 1);
  const u32 rateBits = (h >> 10) & 3;
  if (rateBits == 3) return fail("CMpegBase::ProcessHeader() : invalid hdr - returning fail");
  // The low sampling frequencies follow the three normal ones in the rate table.
  m.mRateIndex = rateBits + 3 * m.mLowRate;
  m.mRate = mpeg::kSampleRates[m.mRateIndex];
  m.mChannels = m.mMode == 3 ? 1 : 2;
  if (m.mLayer == 4) return fail("CMpegBase::ProcessHeader() : invalid hdr - returning fail");
  if (m.mBitRateIndex == 0) return fail("CMpegBase::ProcessHeader() : bad bit rate, returning fail");
  m.mBitRate = mpeg::kBitRates[m.mLowRate][m.mLayer - 1][m.mBitRateIndex];
  if (m.mBitRate == 0) return fail("CMpegBase::ProcessHeader() : bad bit rate, returning fail");
  if (m.mLayer == 1) return fail("CMpegBase::ProcessHeader() : can't play layer one, returning fail");
  // Layer III frames of the low sampling frequencies hold half as many samples.
  const u32 perFrame = (m.mLayer == 3 && m.mLowRate) ? 72000 : 144000;
  // Layer II at 192 kbit/s and 44100 Hz gives 27648000 / 44100 = 626 bytes, or 627 with padding.
  // mPayload leaves out the 4 header bytes but still counts the checksum, which Decode_Layer2
  // reads past.
  const u32 frame = m.mBitRate * perFrame / m.mRate + m.mPadding;
  if (frame < 4) return fail("CMpegBase::ProcessHeader() : invalid hdr - returning fail");
  m.mPayload = frame - 4;
  out = m;
  return 0;
}

CMpegBase::CMpegBase() { std::memset(mHistory, 0, sizeof mHistory); }

s32 CMpegBase::ProcessHeader(u32 header) {
  const char* error = nullptr;
  MpegHeaderInfo info;
  if (ParseMpegHeader(header, info, &error) != 0) {
    gQvPrint("%s\n", error);
    return -1;
  }
  mHeader = info;
  mRateCopy = info.mRate;
  mFrameSize = info.mPayload;
  mChannels = info.mChannels;
  mChannels32 = info.mChannels * 32;
  return 0;
}

// The ring position belongs to the history's contents, so the two are reset together.
void CMpegBase::ClearHistory() {
  std::memset(mHistory, 0, sizeof mHistory);
  mRing = 0;
}

// Estimates the frame count from the mean frame size, held as an integer part plus a remainder
// over the rate, both in hundredths. At 192 kbit/s and 44100 Hz that is 626 + 414/441 bytes.
void CMpegBase::ComputeTiming(u32 length) {
  mBlockSize = mBlockSizeCopy = mChannels * kMpegSamplesPerFrame * 2;
  const u32 rate = mHeader.mRate ? mHeader.mRate : 1;
  const u64 product = static_cast<u64>(mHeader.mBitRate) * 144000u;
  mTimingInteger = static_cast<u32>(product / rate);
  mTimingRemainder = static_cast<u32>((product % rate) / 100);
  mTimingRate = rate / 100;
  mTimingMultiplier = 1;
  const u64 denominator = static_cast<u64>(mTimingInteger) * mTimingRate + mTimingRemainder;
  // The added byte makes up for the fraction lost in a whole byte count: 1000 such frames occupy
  // 626938 bytes, which would otherwise come out as 999.
  mFrames = denominator ? static_cast<u32>((static_cast<u64>(length) + 1) * mTimingRate / denominator) : 0;
  mTotalBytes = mFrames * mBlockSize;
}

void CMpegBase::Reset() {
  // A fully handed-out block means the buffer is empty, so GetBlock decodes afresh. mBlockSize
  // must therefore be set before this runs, which is why Open calls ComputeTiming first.
  mHandedOut = mBlockSize;
  mProduced = 0;
  mBitPosition = 0;
  mNextBitPosition = 0;
  mFramesDecoded = 0;
}

void CMpegBase::Close() {
  mGivenHeader = 0;
  mOpen = 0;
}

// Reads one bit at a time, most significant first, checking each byte index against the payload.
// Position 10 is bit 5 of byte 1.
u64 CMpegBase::PeekBitsNearEnd(u32 position, u32 n) const {
  // Bits past the frame's bytes read as zero.
  u64 value = 0;
  for (u32 i = 0; i < n; ++i) {
    const u32 bit = position + i;
    const u32 at = bit >> 3;
    const u32 b = at < mDataBytes && mpData ? (mpData[at] >> (7 - (bit & 7))) & 1u : 0u;
    value = (value << 1) | b;
  }
  return value;
}

s32 CMpegBase::DecodeFrame(s16* output) {
  if (DecodeHeader() != 0) return -1;
  // The output block was sized by the stream's first header: a frame that changes the channel
  // count would not fit it, so the stream ends there.
  if (mHeader.mChannels * kMpegSamplesPerFrame * 2 != mBlockSize) {
    gQvPrint("CMpegBase::DecodeFrame : ERROR! the channel count changed within the stream\n");
    return -1;
  }
  if (mHeader.mLayer == 2) return Decode_Layer2(output);
  // Another layer's frame is consumed; its block is silence so the output keeps in step.
  if (output) std::memset(output, 0, mBlockSize);
  return 0;
}

// Unpacks one frame in stream order: allocation, scale factor selection, scale factors, samples.
// The width and presence of each field depend on those before it, so none of the reads can be
// skipped or reordered.
s32 CMpegBase::Decode_Layer2(s16* output) {
  if (!mpData) {
    gQvPrint("CMpegBase::Decode_Layer2 : ERROR! MBufPtr = NULL!\n");
    QV_ASSERT(false, "");
    return 0;
  }
  const u32 channels = mHeader.mChannels == 1 ? 1u : 2u;
  const mpeg::AllocationTable& table =
      mpeg::Allocation(mpeg::ChooseAllocation(mHeader.mLowRate, mHeader.mRate, mHeader.mBitRate, channels));
  const u32 limit = table.sbLimit;
  // In joint stereo, mode extensions 0 to 3 put the bound at sub-band 4, 8, 12 or 16, capped by
  // the table's limit. In other modes the bound equals the limit, so nothing is shared.
  const u32 bound = mHeader.mMode == 1 ? std::min(4 * (mHeader.mModeExtension + 1), limit) : limit;
  mBitPosition = 0;
  // The 16-bit checksum is read to step over it; its value is not compared.
  if (mHeader.mProtected) ReadBits(16);

  // -1 marks a sub-band without samples. It has neither selection bits nor scale factors in the
  // stream, and the loops below must skip it to stay aligned.
  s8 classOf[2][kSubBands];
  for (auto& c : classOf)
    for (auto& v : c) v = -1;
  for (u32 sb = 0; sb < limit; ++sb) {
    const u32 nch = sb < bound ? channels : 1;
    for (u32 ch = 0; ch < nch; ++ch) {
      const u32 a = ReadBits(table.nbal[sb]);
      classOf[ch][sb] = a ? table.classes[sb][a] : -1;
    }
    // Above the bound one allocation serves both channels, but each still reads its own scale
    // factors, so the class is copied.
    if (sb >= bound && channels == 2) classOf[1][sb] = classOf[0][sb];
  }
  u32 scfsi[2][kSubBands] = {};
  for (u32 sb = 0; sb < limit; ++sb)
    for (u32 ch = 0; ch < channels; ++ch)
      if (classOf[ch][sb] >= 0) scfsi[ch][sb] = ReadBits(2);
  u32 scale[2][kSubBands][3] = {};
  for (u32 sb = 0; sb < limit; ++sb) {
    for (u32 ch = 0; ch < channels; ++ch) {
      if (classOf[ch][sb] < 0) continue;
      u32* s = scale[ch][sb];
      // The selection says which of the frame's three parts share a factor: 0 none, 1 the first
      // two, 2 all three, 3 the last two.
      switch (scfsi[ch][sb]) {
        case 0:
          s[0] = ReadBits(6);
          s[1] = ReadBits(6);
          s[2] = ReadBits(6);
          break;
        case 1:
          s[0] = s[1] = ReadBits(6);
          s[2] = ReadBits(6);
          break;
        case 2:
          s[0] = s[1] = s[2] = ReadBits(6);
          break;
        default:
          s[0] = ReadBits(6);
          s[1] = s[2] = ReadBits(6);
          break;
      }
    }
  }

  // Per channel, sub-band and part of the frame: the scale factor over the level count, so that a
  // sample is its numerator 2c - (levels - 1) times it.
  const f32* factors = Scales().s;
  // With 3 levels and factor 1.0 the step is 1/3, so code 2, whose numerator is 2 * 2 - 2 = 2,
  // becomes 0.667.
  f32 step[2][kSubBands][3] = {};
  for (u32 sb = 0; sb < limit; ++sb)
    for (u32 ch = 0; ch < channels; ++ch) {
      const s8 c = classOf[ch][sb];
      if (c < 0) continue;
      const f32 levels = static_cast<f32>(mpeg::kQuantClasses[c].levels);
      for (u32 part = 0; part < 3; ++part) step[ch][sb][part] = factors[scale[ch][sb][part]] / levels;
    }
  // The coded sub-bands of each granule in stream order: above the bound in joint stereo one
  // code serves both channels, each with its own scale factor.
  struct Coded {
    u32 channel;
    u32 subBand;
    // Width of one code. A grouped code carries three samples; an ungrouped one carries a single
    // sample, so a granule holds three of them.
    u32 bits;
    u32 levels;  // grouped codes: 3, 5 or 9; 0: three codes
    s32 offset;
    u32 both;
  };
  Coded coded[2 * kSubBands];
  u32 count = 0;
  for (u32 sb = 0; sb < limit; ++sb) {
    const u32 nch = sb < bound ? channels : 1;
    for (u32 ch = 0; ch < nch; ++ch) {
      const s8 c = classOf[ch][sb];
      if (c < 0) continue;
      const mpeg::QuantClass& q = mpeg::kQuantClasses[c];
      coded[count++] = {ch,
                        sb,
                        q.bits,
                        q.grouped ? q.levels : 0u,
                        static_cast<s32>(q.levels - 1),
                        sb >= bound && channels == 2 ? 1u : 0u};
    }
  }
  // Every granule codes the same sub-bands with the same widths, so each code's bit position is
  // known up front and the samples are read a sub-band at a time across the granules.
  u32 offsets[2 * kSubBands];
  // A 5-bit grouped code followed by an ungrouped 4-bit class gives offsets 0 and 5 and 5 + 12 =
  // 17 bits a granule. The second entry of granule 2 then starts 39 bits after first.
  u32 granuleBits = 0;
  for (u32 e = 0; e < count; ++e) {
    offsets[e] = granuleBits;
    granuleBits += coded[e].levels ? coded[e].bits : 3 * coded[e].bits;
  }
  const u32 first = mBitPosition;
  const Degroup& degroup = Degrouping();
  mpeg::FrameSamples samples;
  std::memset(&samples, 0, sizeof samples);
  for (u32 e = 0; e < count; ++e) {
    const Coded& c = coded[e];
    s32 numerators[kGranules][3];
    const u32 mask = (1u << c.bits) - 1;
    for (u32 gr = 0; gr < kGranules; ++gr) {
      const u32 at = first + gr * granuleBits + offsets[e];
      s32* n = numerators[gr];
      if (c.levels == 0) {
        // Fetches the three codes in one read. At 16 bits each they need 48 bits, hence the 64-bit
        // value. With 4 bits and offset 14, codes 0, 7 and 14 become -14, 0 and 14.
        const u64 v = PeekBits(at, 3 * c.bits);
        n[0] = static_cast<s32>((v >> (2 * c.bits)) & mask) * 2 - c.offset;
        n[1] = static_cast<s32>((v >> c.bits) & mask) * 2 - c.offset;
        n[2] = static_cast<s32>(v & mask) * 2 - c.offset;
        continue;
      }
      // A code past the last group wraps, as the digits of g mod levels^3.
      const u32 g = static_cast<u32>(PeekBits(at, c.bits));
      if (c.levels == 3) {
        // Five bits reach 31 at most, so one subtraction is enough to bring the index back into
        // the 27 entries. The 7-bit and 10-bit codes work the same way.
        for (u32 i = 0; i < 3; ++i) n[i] = degroup.three[g < 27 ? g : g - 27][i];
      } else if (c.levels == 5) {
        for (u32 i = 0; i < 3; ++i) n[i] = degroup.five[g < 125 ? g : g - 125][i];
      } else {
        for (u32 i = 0; i < 3; ++i) n[i] = degroup.nine[g < 729 ? g : g - 729][i];
      }
    }
    // A shared code is written to both channels, each scaled by its own step.
    for (u32 ch = c.channel; ch <= (c.both ? 1u : c.channel); ++ch) {
      const f32* m = step[ch][c.subBand];
      // Four granules make one part of the frame, so granules 0 to 3 use the first step, 4 to 7
      // the second and 8 to 11 the third.
      for (u32 gr = 0; gr < kGranules; ++gr)
        for (u32 i = 0; i < 3; ++i)
          samples.At(ch, 3 * gr + i, c.subBand) = static_cast<f32>(numerators[gr][i]) * m[gr / 4];
    }
  }
  // The samples were read by absolute position, so the bit position is moved past them here in one
  // go.
  mBitPosition = first + kGranules * granuleBits;
  f32* const history[2] = {&mHistory[0][0][0], &mHistory[1][0][0]};
  mpeg::SynthesiseFrame(samples, channels, history, mRing, output);
  return 0;
}

// Returns the bytes actually decoded, fewer than asked when a frame cannot be had. With 4608-byte
// blocks a request for 10000 decodes two frames straight into the destination and a third into
// mFrameBuffer, copies 784 bytes of it and keeps 3824 for the next call. The direct path writes
// s16 samples, so the destination must be aligned for them.
u32 CMpegBase::GetBlock(void* destination, u32 bytes) {
  u8* out = static_cast<u8*>(destination);
  u32 delivered = 0;
  u32 good = 0;
  while (delivered < bytes && mBlockSize > 0) {
    if (mHandedOut >= mBlockSize && bytes - delivered >= mBlockSize) {
      if (DecodeFrame(reinterpret_cast<s16*>(out + delivered)) != 0) break;
      good += mBlockSize;
      ++mFramesDecoded;
      delivered += mBlockSize;
      continue;
    }
    if (mHandedOut >= mBlockSize) {
      if (DecodeFrame(mFrameBuffer) != 0) break;
      // Set after a successful decode; on failure the buffer still counts as empty and the next
      // call tries again.
      mHandedOut = 0;
      ++mFramesDecoded;
    }
    const u32 n = std::min(bytes - delivered, mBlockSize - mHandedOut);
    std::memcpy(out + delivered, reinterpret_cast<u8*>(mFrameBuffer) + mHandedOut, n);
    mHandedOut += n;
    delivered += n;
    good += n;
  }
  // Direct decodes leave mHandedOut at a full block, so the last frame counts whole. In the
  // 10000-byte case this is 2 * 4608 + 784.
  mProduced = (mFramesDecoded ? mFramesDecoded - 1 : 0) * mBlockSize + mHandedOut;
  gMpegDecodedBytes += good;
  return good;
}

// ---------------------------------------------------------------------------------------------

s32 CMpegFilePlayer::Open(u32 headerWord, u32 length) {
  if (mOpen) Close();
  mOpen = 1;
  mpData = mFrameBytes;
  if (headerWord) {
    if (ProcessHeader(Reverse(headerWord)) != 0) {
      gQvPrint("CMpegFilePlayer::Open() : GetHeader() failed 1");
      return -1;
    }
  } else if (GetHeader() != 0) {
    gQvPrint("CMpegFilePlayer::Open() : GetHeader() failed 2");
    return -1;
  }
  // These three go in this order: Reset relies on the block size that ComputeTiming derives from
  // the header just parsed.
  ClearHistory();
  ComputeTiming(length);
  Reset();
  mFile.Seek(static_cast<s32>(mBaseOffset), kSeekSet);
  mHeaderPending = 1;
  return 0;
}

s32 CMpegFilePlayer::OpenMemory(const u8* data, u32 length) {
  if (mOpen) Close();
  mOpen = 1;
  if (!data) {
    gQvPrint("CMpegBase::Open(%p, %d) : ERROR! invalid mpeg header\n", static_cast<const void*>(data), length);
    return -1;
  }
  // A memory image is read through a memory file, frame by frame like any other.
  mFile.Close();
  mFile.OpenMemory(data, length);
  mBaseOffset = 0;
  return Open(0, length);
}

void CMpegFilePlayer::Reset() {
  CMpegBase::Reset();
  if (mFile.IsOpen()) mFile.Seek(static_cast<s32>(mBaseOffset), kSeekSet);
  // DecodeHeader may have stopped between a header and its payload. Back at the start of the data,
  // a header comes next again.
  mHeaderPending = 1;
}

// Leaves the file 4 bytes past the base, so Open seeks back before decoding starts.
s32 CMpegFilePlayer::GetHeader() {
  if (!mFile.IsOpen()) return -1;
  mFile.Seek(static_cast<s32>(mBaseOffset), kSeekSet);
  u32 word = 0;
  if (mFile.Read(&word, 4, 0) != 4) return -1;
  return ProcessHeader(Reverse(word));
}

// Loads the next frame in two steps, header then payload. mHeaderPending records which one the
// file is positioned at, so a call that ran short of payload can be repeated without parsing the
// header twice.
s32 CMpegFilePlayer::DecodeHeader() {
  if (!mFile.IsOpen()) return -1;
  u32 word = 0;
  bool read = false;
  if (mHeaderPending) {
    if (mFile.Read(&word, 4, 0) < 4) {
      gQvPrint("waiting for cd access\n");
      return -1;
    }
    read = true;
    if (ProcessHeader(Reverse(word)) != 0) return -1;
  }
  if (mFrameSize < 4) {
    gQvPrint("CMpegFilePlayer::DecodeHeader : returned a corrupted mpeg header : header = %08X cFrameSize %d\n",
             read ? word : 0u, mFrameSize);
    mDataBytes = 0;
  } else {
    const u32 n = std::min(mFrameSize, kMpegMaxFrameBytes);
    const s32 got = mFile.Read(mFrameBytes, n, 0);
    if (got < static_cast<s32>(n)) {
      // The next call reads this payload again with the same header.
      if (got > 0) mFile.Seek(mFile.Tell() - got, kSeekSet);
      mHeaderPending = 0;
      return -1;
    }
    mDataBytes = n;
    // Clears what a longer earlier frame left behind, so reads beyond this payload find zeros.
    std::memset(mFrameBytes + n, 0, sizeof mFrameBytes - n);
  }
  mBitPosition = 0;
  mHeaderPending = 1;
  return 0;
}

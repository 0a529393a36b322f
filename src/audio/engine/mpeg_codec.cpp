/*
 * Plays MPEG samples by pulling PCM from a CMpegFilePlayer and presenting it as a codec in the
 * sample chain. SetInfo opens the decoder through the virtual OpenMpegFile and lengthens the
 * output by the synthesis delay; Read then discards that delay, delivers PCM up to mOutputLength
 * and starts the end timer. mPosition counts decoded bytes, the discarded ones included. The
 * streamed class replaces the source of the data and shares the rest of the reading path.
 */
#include "audio/engine/mpeg_codec.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/mem_alloc.h"
#include "audio/spu2/output_spu2.h"
#include "platform/ee/arena.h"

namespace {

constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundSampleMPEG2";
constexpr u32 kDelaySamples = kMpegDelaySkipLayer2 / 2;  // 481: the synthesis filter's delay
constexpr u32 kSkipChunk = 1152;

u32 Reverse(u32 v) { return __builtin_bswap32(v); }

}  // namespace

// Without the decoded-length flag the output length stays 0 until OpenMpegFile takes it from the
// decoder's frame estimate.
_QvSoundSampleMPEG2::_QvSoundSampleMPEG2(const SampleHeader& header, QvBank* bank)
    : QvSoundSPCodec(header, bank),
      mLengthFlag((header.mFlags & SampleFlag::kDecodedLength) ? 1 : 0),
      mOutputLength(mLengthFlag ? header.mParam1 : 0),
      mFirstHeader(header.mParam2),
      mDataAddress(header.mLocation) {}

_QvSoundSampleMPEG2::~_QvSoundSampleMPEG2() { CloseMpegFile(); }

// The skip in bytes: the delay in samples of every channel. The stored engine dropped 962 bytes
// whatever the channel count, which swaps left and right in a stereo stream; a whole number of
// frames is dropped here.
static u32 DelaySkip(const CMpegFilePlayer* decoder) {
  // Two bytes a sample for every channel: 962 bytes in mono, 1924 in stereo. Without a decoder one
  // channel is assumed.
  return kDelaySamples * 2 * (decoder && decoder->mChannels ? decoder->mChannels : 1);
}

s32 _QvSoundSampleMPEG2::SetInfo(SampleInfo& info) {
  // Moving the position to the end leaves an already open sample nothing to deliver, so its next
  // Read goes straight to the end handling.
  if (info.mControlFlags & ControlBit::kFinish) mPosition = mOutputLength;
  if (mpDecoder) return 0;
  if (!OpenMpegFile()) return 0;
  // Reached when this call opened the decoder; an open one returned above, so repeated calls do
  // not add the delay again.
  mOutputLength += DelaySkip(mpDecoder);
  return 1;
}

s32 _QvSoundSampleMPEG2::OpenMpegFile() {
  if (mpDecoder) return 1;
  QvFile file;
  u32 base = 0;
  // The main-memory path needs the main bit set and the I/O-processor bit clear. A memory file
  // begins at the sample itself, so base stays 0 there.
  if ((mDataAddress & kMemoryKindMain) && !(mDataAddress & kMemoryKindIop)) {
    // A sample the static bank placed in main memory (I/O-processor memory was full).
    const u8* data = static_cast<const u8*>(ee::PhysicalToHost(mDataAddress & 0x0FFFFFFFu, mLength));
    if (!data || !file.OpenMemory(data, mLength)) {
      QV_ASSERT(false, "_QvSoundSampleMPEG2 :: OpenMpegFile failed");
      return 0;
    }
  } else {
    base = mDataAddress & kIopAddressMask;
    if (!file.OpenIOP(base, mLength)) {
      QV_ASSERT(false, "_QvSoundSampleMPEG2 :: OpenMpegFile failed");
      return 0;
    }
  }
  mpDecoder = AudioNew<CMpegFilePlayer>("CMpegFilePlayer", file, base);
  file.Close();
  if (!mpDecoder) return 0;
  mpDecoder->mOpen = 0;
  mpDecoder->mGivenHeader = 0;
  // Open swaps the word once more, so the parser sees the value the sample header held: 0xFFFD9400
  // goes in as 0x0094FDFF and comes back. The streamed class passes its word unswapped, so there
  // it must be stored in the swapped order.
  mFirstHeader = Reverse(mFirstHeader);
  // A header word of 0 reads the first header from the data, as the streamed codec does.
  if (mpDecoder->Open(mFirstHeader, mLength) != 0) {
    QV_ASSERT(false, "_QvSoundSampleMPEG2 :: OpenMpegFile failed");
    CloseMpegFile();
    return 0;
  }
  if (!mLengthFlag) mOutputLength = mpDecoder->mTotalBytes;
  // The delay is added here because SetInfo has not yet put it into mOutputLength. A mono sample
  // of 10000 bytes accepts positions below 10962.
  if (mPosition >= mOutputLength + DelaySkip(mpDecoder)) {
    QV_ASSERT(false, "_QvSoundSampleMPEG2 :: OpenMpegFile failed");
    CloseMpegFile();
    return 0;
  }
  return 1;
}

// AudioDestroy frees through AudioFree, so the caller must hold the engine lock.
void _QvSoundSampleMPEG2::CloseMpegFile() {
  if (!mpDecoder) return;
  mpDecoder->Close();
  AudioDestroy(mpDecoder);
  mpDecoder = nullptr;
}

u32 _QvSoundSampleMPEG2::GetMpegBlock(void* destination, u32 bytes) {
  return mpDecoder ? mpDecoder->GetBlock(destination, bytes) : 0;
}

// Returns 1 when the sample has ended and 0 while it goes on. Once the end timer runs, it delivers
// nothing until the deadline has passed.
s32 _QvSoundSampleMPEG2::Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) {
  if (mEndDeadline) {
    got = 0;
    return DeadlinePassed() ? 1 : 0;
  }
  const u32 skip = DelaySkip(mpDecoder);
  while (mPosition < skip) {
    const u32 want = skip - mPosition;
    QV_ASSERT(want <= kSkipChunk * 4, "");
    u8 scratch[kSkipChunk * 4];
    const u32 n = GetMpegBlock(scratch, std::min<u32>(want, sizeof scratch));
    mPosition += n;
    if (n == 0) break;
  }
  // The decoder ran dry inside the delay. Silence keeps the output going, and the next Read drops
  // what remains of the delay.
  if (mPosition < skip) {
    std::memset(destination, 0, bytes);
    got = bytes;
    return 0;
  }
  // The inner min stops the unsigned subtraction from wrapping when the position is already past
  // the end.
  got = std::min(bytes, mOutputLength - std::min(mPosition, mOutputLength));
  const u32 n = got ? GetMpegBlock(destination, got) : 0;
  mPosition += n;
  if (mPosition >= mOutputLength) {
    // Reaching the length means all of got was decoded, so this early return leaves no gap to
    // fill.
    if (!StartEndTimer(immediateEnd, got + 512)) return 1;
  }
  // On a shortage the caller still gets got bytes, padded with silence. mPosition advanced by the
  // n real ones alone, so the missing data is delivered later instead of being lost.
  if (n < got) std::memset(static_cast<u8*>(destination) + n, 0, got - n);
  return 0;
}

// Going back to position 0 makes the next Read drop the delay again.
void _QvSoundSampleMPEG2::Rewind() {
  mPosition = 0;
  if (mpDecoder) mpDecoder->Reset();
}

s32 _QvSoundSampleMPEG2::SetData(u32 address) {
  mDataStart = address;
  mPosition = 0;
  return 1;
}

void _QvSoundSampleMPEG2::DestroyChain() {
  CloseMpegFile();
  QvSoundSPCodec::DestroyChain();
}

// ---------------------------------------------------------------------------------------------

QvSoundStreamableMPEG2::QvSoundStreamableMPEG2(const SampleHeader& header, QvBank* bank, const QvFile& file,
                                               u32 dataOffset)
    : _QvSoundSampleMPEG2(header, bank), mFile(file), mDataOffset(dataOffset) {
  DebugPrinter(6)("QvSoundStreamableMPEG2 :: QvSoundStreamableMPEG2 : new MPEG %x\n",
                  static_cast<u32>(reinterpret_cast<std::uintptr_t>(this)));
}

QvSoundStreamableMPEG2::~QvSoundStreamableMPEG2() {
  DebugPrinter(6)("QvSoundStreamableMPEG2 :: ~QvSoundStreamableMPEG2 : close %x\n",
                  static_cast<u32>(reinterpret_cast<std::uintptr_t>(this)));
  // The decoder was built on mFile, so it is closed before the file is.
  CloseMpegFile();
  mFile.Close();
}

// Same steps as the base class, but the data comes from the bank file at mDataOffset. A header
// word of 0 makes Open read the first header from there.
s32 QvSoundStreamableMPEG2::OpenMpegFile() {
  if (mpDecoder) return 1;
  mpDecoder = AudioNew<CMpegFilePlayer>("CMpegFilePlayer", mFile, mDataOffset);
  if (!mpDecoder) {
    QV_ASSERT(false, "QvSoundStreamableMPEG2::OpenMpegFile() : failed!");
    return 0;
  }
  mpDecoder->mOpen = 0;
  mpDecoder->mGivenHeader = 0;
  if (mpDecoder->Open(mFirstHeader, mLength) != 0) {
    QV_ASSERT(false, "QvSoundStreamableMPEG2::OpenMpegFile() : failed to open mpeg file!");
    QV_ASSERT(false, "QvSoundStreamableMPEG2::OpenMpegFile() : failed!");
    CloseMpegFile();
    return 0;
  }
  if (!mLengthFlag) mOutputLength = mpDecoder->mTotalBytes;
  if (mPosition >= mOutputLength + DelaySkip(mpDecoder)) {
    QV_ASSERT(false, "QvSoundStreamableMPEG2::OpenMpegFile() : data position advaced passed data");
    QV_ASSERT(false, "QvSoundStreamableMPEG2::OpenMpegFile() : failed!");
    CloseMpegFile();
    return 0;
  }
  return 1;
}

u32 QvSoundStreamableMPEG2::GetMpegBlock(void* destination, u32 bytes) {
  DebugPrinter(6)("QvSoundStreamableMPEG2 :: GetMpegBlock : %x\n",
                  static_cast<u32>(reinterpret_cast<std::uintptr_t>(this)));
  return _QvSoundSampleMPEG2::GetMpegBlock(destination, bytes);
}

void QvSoundStreamableMPEG2::Rewind() {
  _QvSoundSampleMPEG2::Rewind();
  // Puts the codec's own file back at the sample data even when no decoder is open.
  if (mFile.IsOpen()) mFile.Seek(static_cast<s32>(mDataOffset), kSeekSet);
}

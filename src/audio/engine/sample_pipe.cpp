/*
 * Builds, reads and tears down the stage chains that deliver a playing sample's PCM. CreateCodec
 * picks a codec from the sample's header flags and its kind of bank, stacks loop and sample-end
 * stages on it as requested, and tags the top stage with a new channel handle. Reads then pull
 * data through the chain: the loop stage rewinds its source at the end, while the sample-end stage
 * reports the end and lets the listener hang the next sample in its place. The PCM codecs, when
 * read with immediateEnd 0, report their end only after a timer has run out.
 */
#include "audio/engine/sample_pipe.h"

#include <algorithm>
#include <cstring>

#include "audio/engine/mem_alloc.h"
#include "audio/engine/mpeg_codec.h"
#include "audio/engine/sound_core.h"
#include "audio/mixer/sound_object.h"
#include "platform/ee/arena.h"

namespace {
constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundSamplePipe";
// Counted on top of the last data by the in-memory PCM codec and by OnEnd when they arm an end
// timer; at 11025 Hz in 8-bit mono it adds 512 * 1000 / 11025 = 46 ms.
constexpr u32 kEndTailBytes = 512;
constexpr u32 kEndMarginMs = 200;
}  // namespace

u32 SampleRateOf(u16 format) {
  if (format & SampleFlag::k22050) return 22050;
  if (format & SampleFlag::k44100) return 44100;
  return 11025;
}

// ---------------------------------------------------------------------------------------------
// Pipe base

QvSoundSamplePipe* QvSoundSamplePipe::SetSource(QvSoundSamplePipe* source) {
  if (!source) return nullptr;
  // A former source has to be detached first: overwriting the link would leave its chain with
  // nobody to destroy it.
  QV_ASSERT(!mpSource, "");
  mpSource = source;
  source->mpSink = this;
  return source;
}

// Both links are cut before the recursion, so no stage is left pointing at a destroyed neighbour.
// The link from this stage's own sink is not touched; whoever calls this on a chain that is still
// attached must clear it first, as QvSoundChannel::Release does.
void QvSoundSamplePipe::DestroyChain() {
  if (mpSource) {
    QvSoundSamplePipe* source = mpSource;
    mpSource = nullptr;
    source->mpSink = nullptr;
    source->DestroyChain();
  }
  AudioDestroy(this);
}

void QvSoundSamplePipe::Remove() {
  // With a sink, sink and source are joined: channel, callback, timer becomes channel, timer. At
  // the top of a chain the source just loses its sink and is not destroyed, so the caller must
  // still hold a pointer to it.
  if (mpSink) {
    mpSink->mpSource = mpSource;
    if (mpSource) mpSource->mpSink = mpSink;
  } else if (mpSource) {
    mpSource->mpSink = nullptr;
  }
  mpSource = nullptr;
  mpSink = nullptr;
  AudioDestroy(this);
}

QvSoundSamplePipe* QvSoundSamplePipe::Find(u32 tag) {
  // Untagged stages carry tag 0, so a search for 0 would match the first of them; the channel
  // rejects handle 0 before it gets here.
  if (mTag == tag) return this;
  return mpSource ? mpSource->Find(tag) : nullptr;
}

s32 QvSoundSamplePipe::GetInfo(SampleInfo& info) { return mpSource ? mpSource->GetInfo(info) : 0; }
s32 QvSoundSamplePipe::GetFrequency() { return mpSource ? mpSource->GetFrequency() : 0; }
// Unlike the other forwarded calls this gives 1 at the end of the chain, because CreateCodec takes
// 0 as a failure.
s32 QvSoundSamplePipe::SetInfo(SampleInfo& info) { return mpSource ? mpSource->SetInfo(info) : 1; }
s32 QvSoundSamplePipe::Stop(u32 reason) { return mpSource ? mpSource->Stop(reason) : 0; }
s32 QvSoundSamplePipe::SetData(u32 address) { return mpSource ? mpSource->SetData(address) : 0; }

void QvSoundSamplePipe::SetTag(u32 value) {
  QV_ASSERT(value != 0, "");
  mTag = value;
}

// ---------------------------------------------------------------------------------------------
// Codec base

QvSoundSPCodec::QvSoundSPCodec(const SampleHeader& header, QvBank* bank)
    : mpBankObject(bank), mLength(header.mSize), mDataStart(header.mLocation), mFormat(header.mFlags) {
  // The reference keeps the bank object alive for as long as a codec may read its data. The bank
  // may be null, as it is for the timer that OnEnd creates.
  if (mpBankObject) mpBankObject->AddRef();
}

QvSoundSPCodec::~QvSoundSPCodec() {
  if (mpBankObject) mpBankObject->Release();
}

QvSoundSamplePipe* QvSoundSPCodec::Source() {
  constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundSPCodec";
  QV_ASSERT(mpSource, "");
  return mpSource;
}

// Turns bytes into playing time by way of sample frames. For 16-bit stereo at 22050 Hz, 88200
// bytes are 22050 frames, so the deadline lies 1000 + 200 ms ahead. The product is formed in 64
// bits because frames * 1000 would overflow 32 bits above about 4.29 million frames.
s32 QvSoundSPCodec::StartEndTimer(s32 immediateEnd, u32 bytes) {
  if (immediateEnd) return 0;
  u32 frames = bytes;
  if (mFormat & SampleFlag::kStereo) frames /= 2;
  if (mFormat & SampleFlag::kSixteenBit) frames /= 2;
  mEndDeadline =
      EngineTimeMs() + static_cast<u32>(static_cast<u64>(frames) * 1000 / SampleRateOf(mFormat)) + kEndMarginMs;
  return 1;
}

bool QvSoundSPCodec::DeadlinePassed() const { return EngineTimeMs() >= mEndDeadline; }

s32 QvSoundSPCodec::SetInfo(SampleInfo& info) {
  const s32 result = QvSoundSamplePipe::SetInfo(info);
  // Moving the position to the end makes the in-memory PCM codec deliver nothing on its next Read
  // and enter its normal end path.
  if (info.mControlFlags & ControlBit::kFinish) mPosition = mLength;
  return result;
}

void QvSoundSPCodec::Rewind() {
  if (QvSoundSamplePipe* source = Source()) source->Rewind();
}

// ---------------------------------------------------------------------------------------------
// PCM codecs

s32 _QvSoundSampleWAV::Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) {
  // A non-zero deadline means the data is used up. From then on each Read gives 0 bytes, which the
  // channel pads with silence, until the deadline passes and the end is reported.
  if (mEndDeadline) {
    got = 0;
    return DeadlinePassed() ? 1 : 0;
  }
  // The inner min keeps the unsigned subtraction from wrapping when the position lies beyond the
  // length. With 1000 bytes in all, position 900 and a request for 256, got is 100.
  got = std::min(bytes, mLength - std::min(mPosition, mLength));
  if (got) {
    // The data start is the sample's main-memory (physical) address once the output set it.
    const void* source = ee::PhysicalToHost((mDataStart & 0x0FFFFFFFu) + mPosition, got);
    if (source && CMemoryCopy::gpCopy) {
      CMemoryCopy::gpCopy->Copy(destination, source, got);
    } else {
      std::memset(destination, 0, got);
    }
  }
  // The position advances even when silence replaced the data, so the sample keeps its length and
  // still reaches its end. When the loop or callback stage reads, no timer is armed and the end is
  // returned at once; that is why Rewind need not clear the deadline for them.
  mPosition += got;
  if (mPosition >= mLength && !StartEndTimer(immediateEnd, got + kEndTailBytes)) return 1;
  return 0;
}

s32 _QvSoundSampleWAV::SetData(u32 address) {
  mDataStart = address;
  mPosition = 0;
  return 1;
}

_QvSoundSampleWAVFile::_QvSoundSampleWAVFile(const SampleHeader& header, QvBank* bank, const QvFile& file,
                                             u32 dataOffset)
    : QvSoundSPCodec(header, bank), mFile(file), mDataOffset(dataOffset) {
  // The position belongs to this QvFile, not to the shared access object, so it has to be set to
  // the start of the PCM before the first Read.
  if (mFile.IsOpen()) mFile.Seek(static_cast<s32>(mDataOffset), kSeekSet);
}

s32 _QvSoundSampleWAVFile::Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) {
  if (mEndDeadline) {
    got = 0;
    return DeadlinePassed() ? 1 : 0;
  }
  // The place in the sample comes from the file's own position rather than from mPosition. A file
  // that is not open counts as fully read, so the codec goes straight to its end.
  const u32 at = mFile.IsOpen() ? static_cast<u32>(mFile.Tell()) - mDataOffset : mLength;
  got = std::min(bytes, mLength - std::min(at, mLength));
  if (got) {
    const s32 n = mFile.IsOpen() ? mFile.Read(destination, got, 0) : 0;
    // A short or failed read silences the whole block instead of keeping a partial one.
    if (n != static_cast<s32>(got)) std::memset(destination, 0, got);
  }
  mPosition = at + got;
  if (mPosition >= mLength && !StartEndTimer(immediateEnd, got)) return 1;
  return 0;
}

void _QvSoundSampleWAVFile::Rewind() {
  mPosition = 0;
  if (mFile.IsOpen()) mFile.Seek(static_cast<s32>(mDataOffset), kSeekSet);
}

s32 _QvSoundSampleWAVFile::SetData(u32 address) {
  // The address is only recorded. Read goes on from the file's position, so this does not restart
  // the sample; Rewind does.
  mDataStart = address;
  mPosition = 0;
  return 1;
}

s32 _QvSoundSampleEmpty::Read(void* destination, u32 bytes, u32& got, s32) {
  // The position does not advance here, so each Read can hand out up to mLength bytes of silence
  // without running dry. As no end is reported, the store finds out from the output module when
  // such a channel is done.
  got = std::min(bytes, mLength - std::min(mPosition, mLength));
  std::memset(destination, 0, got);
  return 0;
}

s32 QvTimerCodec::Read(void* destination, u32 bytes, u32& got, s32) {
  // Filling the whole request lets the callback stage's read loop finish in one pass. A timer that
  // was never armed has deadline 0 and therefore ends on its first Read.
  std::memset(destination, 0, bytes);
  got = bytes;
  return DeadlinePassed() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Loop and callback stages

s32 _QvSoundCodecLoop::Read(void* destination, u32 bytes, u32& got, s32) {
  constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundCodecLoop";
  got = 0;
  int emptyReads = 0;
  while (got < bytes) {
    QV_ASSERT(mpSource, "");
    if (!mpSource) break;
    QV_ASSERT(mpSource->mpSink == this, "");
    u32 n = 0;
    // Passing 1 makes the source end exactly with its data, so the rewound start follows without a
    // gap. A 300-byte source and a 1024-byte request give reads of 300, 300, 300 and 124, and the
    // next call goes on at byte 124. A single empty read is tolerated, since the source may have
    // stood at its end and is rewound by then.
    const s32 ended = mpSource->Read(static_cast<u8*>(destination) + got, bytes - got, n, 1);
    if (ended) mpSource->Rewind();
    got += n;
    // A source that gives nothing (an empty sample) would loop for ever.
    if (n == 0 && ++emptyReads > 1) break;
  }
  if (got < bytes) std::memset(static_cast<u8*>(destination) + got, 0, bytes - got);
  got = bytes;
  // The loop stage reports no end, so it repeats until the chain is destroyed, and a callback
  // stage below it gets no end from it either.
  return 0;
}

void _QvSoundCodecLoop::Rewind() {
  if (mpSource) mpSource->Rewind();
}

s32 _QvSoundSampleCallback::Read(void* destination, u32 bytes, u32& got, s32) {
  constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundSampleCallback";
  if (!mpSource) {
    QV_ASSERT(false, "");
    got = 0;
    return 1;
  }
  got = 0;
  bool ended = false;
  int emptyReads = 0;
  while (got < bytes && mpSource) {
    u32 n = 0;
    // After an end, mpSource is whatever OnEnd left there, and the loop goes on filling the same
    // buffer from it. If the first sample gives 300 of 1024 bytes, the follower's data starts at
    // offset 300.
    const s32 end = mpSource->Read(static_cast<u8*>(destination) + got, bytes - got, n, 1);
    if (end) {
      ended = true;
      OnEnd(got + n);
    }
    got += n;
    if (n == 0 && ++emptyReads > 2) break;
  }
  // This stage has done its work once an end was reported; splicing it out leaves its sink reading
  // the follower or the timer directly. Remove destroys this object, so no member may be used
  // afterwards. The result stays 0 because the replacement decides when playing ends.
  if (ended) Remove();
  return 0;
}

void _QvSoundSampleCallback::OnEnd(u32 position) {
  constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundSampleCallback";
  QV_ASSERT(mpCallback, "");
  QvSoundSamplePipe* old = mpSource;
  u16 format = 0;
  // The codec's format is fetched before the old chain goes, because the timer needs it to turn
  // bytes into time.
  for (QvSoundSamplePipe* s = old; s; s = s->mpSource) {
    if (auto* codec = dynamic_cast<QvSoundSPCodec*>(s)) {
      format = codec->mFormat;
      break;
    }
  }
  // The source is detached before the listener runs, so that the listener can create the next
  // sample on this stage, using mTag as its handle. The old chain is destroyed only afterwards and
  // keeps its reference on the bank object until then.
  mpSource = nullptr;
  if (old) old->mpSink = nullptr;
  if (mpCallback) mpCallback->OnSampleEnd(mTag, mUserData, position);
  if (old) old->DestroyChain();
  if (!mpSource) {
    SampleHeader header{};
    header.mFlags = format;
    auto* timer = AudioNew<QvTimerCodec>("QvTimerCodec", header, nullptr);
    if (timer) {
      // Without a follower, the timer keeps the channel alive while the last data plays out. With
      // an end at byte 300 it covers 300 + 512 bytes plus the fixed margin.
      timer->StartEndTimer(0, position + kEndTailBytes);
      SetSource(timer);
    }
  }
}

s32 _QvSoundSampleCallback::SetInfo(SampleInfo& info) {
  const s32 result = QvSoundSamplePipe::SetInfo(info);
  if (info.mSetMask & InfoBit::kUserData) mUserData = info.mUserData;
  if (info.mSetMask & InfoBit::kSampleEnd) mpCallback = info.mpSampleEnd;
  return result;
}

s32 _QvSoundSampleCallback::GetInfo(SampleInfo& info) {
  const s32 result = QvSoundSamplePipe::GetInfo(info);
  if (info.mQueryMask & InfoBit::kUserData) info.mUserData = mUserData;
  if (info.mQueryMask & InfoBit::kSampleEnd) info.mpSampleEnd = mpCallback;
  return result;
}

s32 QvSoundSampleCompletedCallback::Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) {
  if (!mpSource) return 0;
  return mpSource->Read(destination, bytes, got, immediateEnd);
}

// Destroys the stages above but not this one: it is an element of the factory's array and must not
// be freed by itself.
void QvSoundSampleCompletedCallback::DestroyChain() {
  if (mpSource) {
    QvSoundSamplePipe* source = mpSource;
    mpSource = nullptr;
    source->mpSink = nullptr;
    source->DestroyChain();
  }
}

s32 QvSoundSampleCompletedCallback::SetInfo(SampleInfo& info) {
  const s32 result = QvSoundSamplePipe::SetInfo(info);
  if (info.mSetMask & InfoBit::kUserData) mUserData = info.mUserData;
  if (info.mSetMask & InfoBit::kCompletion) mpCompletion = info.mpCompletion;
  return result;
}

s32 QvSoundSampleCompletedCallback::GetInfo(SampleInfo& info) {
  const s32 result = QvSoundSamplePipe::GetInfo(info);
  if (info.mQueryMask & InfoBit::kUserData) info.mUserData = mUserData;
  return result;
}

s32 QvSoundSampleCompletedCallback::Stop(u32 reason) {
  constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundSampleCompletedCallback";
  QV_ASSERT(mpCompletion, "");
  CCompletedCallback* completion = mpCompletion;
  // Cleared before the call, so that a completion is reported once even if the listener causes
  // another Stop.
  mpCompletion = nullptr;
  if (completion) completion->OnCompleted(mTag, mUserData, reason);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The factory

namespace CCdcFctry {

QvSoundSampleCompletedCallback* mpCompletedCallbacks = nullptr;
u32 mCompletedCallbackCount = 0;

s32 InitFactory(u32 channelCount) {
  // A repeated call keeps the existing array and its size, whatever count it is given.
  if (mpCompletedCallbacks) return 1;
  mpCompletedCallbacks =
      AudioNewArray<QvSoundSampleCompletedCallback>(channelCount, "CCdcFctry::mpCompletedCallbacks", AudioAlloc);
  mCompletedCallbackCount = mpCompletedCallbacks ? channelCount : 0;
  return mpCompletedCallbacks ? 1 : 0;
}

void FreeFactory() {
  AudioDeleteArray(mpCompletedCallbacks, AudioFree);
  mpCompletedCallbacks = nullptr;
  mCompletedCallbackCount = 0;
}

s32 GetNextSampleFromBank(SampleInfo& info, SampleHeader*& header) {
  constexpr char kQvSource[] = "Shared/Engine/Codecs/Factory/CodecFactory";
  QV_ASSERT(info.mSetMask & InfoBit::kSample, "");
  QV_ASSERT(info.mSetMask & InfoBit::kBank, "");
  if (!(info.mSetMask & InfoBit::kSample) || !(info.mSetMask & InfoBit::kBank) || !info.mpBank) return 0;
  return info.mpBank->RetrieveSample(header, info.mSample);
}

QvSoundSampleCompletedCallback* TakeCompletedCallback(SampleInfo& info, u32 channelIndex) {
  if (!(info.mSetMask & InfoBit::kCompletion) || !mpCompletedCallbacks || channelIndex >= mCompletedCallbackCount)
    return nullptr;
  // The bit is removed because the listener is now stored in the stage. The stage is reused for
  // each completion on its channel, so links, tag and listener are all set anew.
  info.mSetMask &= ~InfoBit::kCompletion;
  QvSoundSampleCompletedCallback& stage = mpCompletedCallbacks[channelIndex];
  stage.mpSource = nullptr;
  stage.mpSink = nullptr;
  stage.mTag = 0;
  stage.mUserData = info.mUserData;
  stage.mpCompletion = info.mpCompletion;
  return &stage;
}

QvSoundSamplePipe* CreateCodecModifier(SampleInfo& info, QvSoundSamplePipe* codec) {
  // A loop count of 0 or 1 plays the codec as it is; from 2 on the loop stage is added.
  if (!(info.mSetMask & InfoBit::kLoopCount) || info.mLoopCount < 2) return codec;
  auto* loop = AudioNew<_QvSoundCodecLoop>("_QvSoundCodecLoop");
  if (!loop) return nullptr;
  loop->SetSource(codec);
  return loop;
}

QvSoundSamplePipe* CreateCodec(QvSoundChannel* channel, SampleInfo& info, s32 releaseChannel) {
  constexpr char kQvSource[] = "Shared/Engine/Codecs/Factory/CodecFactory";
  QvSoundSamplePipe* head = nullptr;
  // A list's next element is built from inside the ending stage's sample-end callback: releasing
  // the channel there would destroy that stage under its own feet. It is left to end by itself.
  auto fail = [&](const char* text) -> QvSoundSamplePipe* {
    QV_ASSERT(false, text);
    if (head) head->DestroyChain();
    if (channel && releaseChannel) channel->Release(kReasonEnded);
    return nullptr;
  };
  SampleHeader buffer{};
  SampleHeader* header = &buffer;
  if (!GetNextSampleFromBank(info, header) || !header) return fail("GetNextSampleFromBank failed");
  if (header->mSize == 0) return fail("header length is 0");
  if (!channel) return fail("");
  // The store reads the flags of this copy later, in Allocate, to recognise channels that play
  // from sound memory.
  channel->mHeader = *header;
  if (info.mSetMask & InfoBit::kExtraValue) channel->mExtraValue = info.mExtraValue;
  Bank::CBank* bank = info.mpBank;
  QvBank* bankObject = bank->GetBank();
  const bool streamed = bank->IsFileBank() != 0;
  QvSoundSamplePipe* codec = nullptr;
  if (header->mFlags & SampleFlag::kMpeg) {
    if (streamed) {
      codec = AudioNew<QvSoundStreamableMPEG2>("QvSoundStreamableMPEG2", *header, bankObject, bank->GetFile(),
                                               bank->GetSampleOffset(info.mSample) + kSampleFileHeaderSize);
    } else {
      codec = AudioNew<_QvSoundSampleMPEG2>("_QvSoundSampleMPEG2", *header, bankObject);
    }
  } else if (header->mFlags & SampleFlag::kSoundMemory) {
    codec = AudioNew<_QvSoundSampleEmpty>("_QvSoundSampleEmpty", *header, bankObject);
  } else if (streamed) {
    codec = AudioNew<_QvSoundSampleWAVFile>("_QvSoundSampleWAVFile", *header, bankObject, bank->GetFile(),
                                            bank->GetSampleOffset(info.mSample) + kSampleFileHeaderSize);
  } else {
    // An in-memory sample's header lies in main memory.
    if (!ee::InArena(header)) return fail("");
    DebugPrinter(5)("new %dbit %dbyte WAV Sample  \n", (header->mFlags & SampleFlag::kSixteenBit) ? 16 : 8,
                    header->mSize);
    codec = AudioNew<_QvSoundSampleWAV>("_QvSoundSampleWAV", *header, bankObject);
  }
  if (!codec) return fail("sample is 0");
  // From here on the failure path has a chain to destroy. The codec is recorded before the
  // modifier is tried, because a failed loop stage returns null and leaves the codec with this
  // function.
  head = codec;
  QvSoundSamplePipe* modified = CreateCodecModifier(info, codec);
  if (!modified) return fail("CreateCodecModifier failed");
  head = modified;
  if (info.mSetMask & InfoBit::kSampleEnd) {
    auto* callback = AudioNew<_QvSoundSampleCallback>("_QvSoundSampleCallback");
    if (!callback) return fail("");
    callback->mpCallback = info.mpSampleEnd;
    callback->SetSource(head);
    head = callback;
    info.mSetMask &= ~InfoBit::kSampleEnd;
  }
  // Each chain gets a fresh handle, so a handle kept from an earlier sample does not match the new
  // top stage.
  channel->mHandle += 1;
  head->SetTag(channel->mHandle);
  if (!head->SetInfo(info)) return fail("sample->SetInfo failed");
  channel->mStreamed = streamed ? 1 : 0;
  return head;
}

}  // namespace CCdcFctry

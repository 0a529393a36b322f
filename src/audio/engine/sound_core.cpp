/*
 * Runs the fixed array of sound channels and carries requests from the engine to the output
 * module. The store finds a channel by handle or allocates one by priority, has the codec factory
 * build a chain and hangs it on the channel, which the output then drains through Fill. Changes
 * arrive as command objects that look up the handle, update the channel and pass the rest on to
 * the output. Channels are touched only under the audio lock: some entry points take it
 * themselves, while many others just require that it is held. To stop a channel, the output is
 * halted before the chain is destroyed.
 */
#include "audio/engine/sound_core.h"

#include <cmath>
#include <cstring>

#include "audio/engine/mem_alloc.h"

namespace {
constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundCore";
}

u32 gPlayingSampleCount = 0;

namespace CMemoryCopy {
CStandardCopy* gpCopy = nullptr;
void CStandardCopy::Copy(void* destination, const void* source, u32 bytes) { std::memcpy(destination, source, bytes); }
}  // namespace CMemoryCopy

// ---------------------------------------------------------------------------------------------
// Components

CAudioComponent::~CAudioComponent() {
  // Each component holds a reference on its successor, so destroying the first one lets go of the
  // rest of the list in turn.
  if (mpNext) mpNext->Release();
  mpNext = nullptr;
}

s32 CAudioComponent::Init(const SystemConfig& config) {
  // This version has nothing to set up itself and passes the call down the list, so the end of the
  // list gives 0.
  if (!mpNext) return 0;
  if (!mpNext->Init(config)) {
    // The component that failed is dropped; the caller learns of it and must not use it again.
    Unlink(mpNext);
    mDroppedComponent = 1;
    return 0;
  }
  return 1;
}

s32 CAudioComponent::Insert(CAudioComponent* component) {
  if (!component) return 0;
  component->AddRef();
  CAudioComponent* former = mpNext;
  if (former) {
    // The inner Insert takes the new component's reference on the former successor before this one
    // is dropped, so its count goes 1, 2, 1 and does not touch 0.
    component->Insert(former);
    former->Release();
  }
  mpNext = component;
  component->mpPrev = this;
  return 1;
}

s32 CAudioComponent::Unlink(CAudioComponent* component) {
  CAudioComponent* prev = component->mpPrev;
  CAudioComponent* next = component->mpNext;
  if (prev) prev->mpNext = next;
  if (next) next->mpPrev = prev;
  // The links are cleared before the destroy because the destructor releases mpNext, which by now
  // belongs to prev.
  component->mpNext = nullptr;
  component->mpPrev = nullptr;
  AudioDestroy(component);
  return 0;
}

CAudioComponent* CreateAudioComponent() { return AudioNew<CAudioComponent>("CAudioComponent"); }

// ---------------------------------------------------------------------------------------------
// Channels

QvSoundChannel::~QvSoundChannel() = default;

QvSoundSamplePipe* QvSoundChannel::SetSource(QvSoundSamplePipe* source) { return QvSoundSamplePipe::SetSource(source); }

QvSoundSamplePipe* QvSoundChannel::Match(u32 handle) {
  // Stages without a tag carry 0, so handle 0 must not reach the search.
  if (handle == 0) return nullptr;
  if (mTag == handle) return this;
  return mpSource ? mpSource->Find(handle) : nullptr;
}

u32 QvSoundChannel::Setup(SampleInfo& info, u32& index) {
  // The bit with value 2 stays set until Release. A sample that follows another on the same
  // channel therefore keeps the group mask and creation flags of the first one.
  if (!(mState & 2)) {
    mGroupMask = 0;
    mState = 2;
    mCreationFlags = info.mControlFlags;
  }
  if (info.mSetMask & InfoBit::kPriority) {
    mPriority = info.mPriority;
    info.mSetMask &= ~InfoBit::kPriority;
  }
  // The volume bit stays set, unlike the priority bit, because the SetSampleInfo command run after
  // creation still has to send the volume, scaled by the groups, to the output.
  if (info.mSetMask & InfoBit::kVolume) mVolume = info.mVolume;
  if (info.mSetMask & InfoBit::kVolumeGroups) {
    constexpr char kQvSource[] = "Shared/Engine/Dev/QvSoundChannel";
    QV_ASSERT(info.mpVolumeGroups, "");
    if (info.mpVolumeGroups) mGroups = *info.mpVolumeGroups;
    mGroupMask = info.mGroupMask;
  }
  index = Index();
  return mHandle;
}

s32 QvSoundChannel::Release(u32 reason) {
  s32 result = 0;
  if (mpSource) {
    // Stop must come while the chain is still attached, since it is how a completed-callback stage
    // learns the reason. The chain is then detached before it is destroyed.
    Stop(reason);
    QvSoundSamplePipe* source = mpSource;
    source->mpSink = nullptr;
    mpSource = nullptr;
    source->DestroyChain();
    result = 1;
  }
  // mAllocated is cleared below, so releasing a channel twice lowers the playing count only once.
  if (mAllocated && gPlayingSampleCount > 0) --gPlayingSampleCount;
  mState &= ~2u;
  mAllocated = 0;
  mPriority = 0;
  return result;
}

f32 QvSoundChannel::EffectiveVolume(f32 volume) const {
  // Multiplies in the volume of each group whose bit is set. With volume 0.8, mask binary 101 and
  // group volumes 0.5, 1.0, 0.5 the result is 0.8 * 0.5 * 0.5 = 0.2. The shift requires at most 32
  // groups.
  if (mGroupMask == 0) return volume;
  f32 product = 1.0f;
  for (u32 i = 0; i < mGroups.mCount && mGroups.mpVolumes; ++i)
    if (mGroupMask & (1u << i)) product *= mGroups.mpVolumes[i];
  return volume * product;
}

s32 QvSoundChannel::Read(void* destination, u32 bytes, u32& got, s32) {
  got = 0;
  if (!mpSource) {
    std::memset(destination, 0, bytes);
    return 0;
  }
  // The 0 asks the codec for a delayed end, so the chain is not released while data already handed
  // over may still be playing. The rest of the buffer is zeroed, so the caller gets a full block
  // in any case.
  const s32 ended = mpSource->Read(destination, bytes, got, 0);
  if (got < bytes) std::memset(static_cast<u8*>(destination) + got, 0, bytes - got);
  if (ended == 1) {
    Release(kReasonEnded);
    return 1;
  }
  return 0;
}

s32 QvSoundChannel::SetInfo(SampleInfo& info) {
  if (mpSource) mpSource->SetInfo(info);
  if (info.mSetMask & InfoBit::kPriority) mPriority = info.mPriority;
  return 1;
}

s32 QvSoundChannel::Fill(void* destination, u32 bytes, void* argument) {
  QV_ASSERT(bytes != 0, "");
  auto* channel = static_cast<QvSoundChannel*>(argument);
  if (!channel || bytes == 0) return 0;
  u32 got = 0;
  // The result is turned round: 1 while the channel goes on, 0 once it has ended and its chain is
  // gone.
  return channel->Read(destination, bytes, got, 0) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The store

QvSoundSampleStore::QvSoundSampleStore(QvSoundCore* core, u32 capacity) : mpCore(core), mCapacity(capacity) {
  mpChannels = AudioNewArray<QvSoundChannel>(capacity, "QvSoundSampleStore::mChannel", AudioAlloc);
}

QvSoundSampleStore::~QvSoundSampleStore() {
  AudioDeleteArray(mpChannels, AudioFree);
  mpChannels = nullptr;
}

void QvSoundSampleStore::Configure(u32 count) {
  mActiveCount = count < mCapacity ? count : mCapacity;
  // The factory is sized by the capacity, not by the active count, so raising the active count
  // later still finds a stage for each channel.
  CCdcFctry::InitFactory(mCapacity);
  // The channel index is put into the handle here, and Find takes it out again to go straight to
  // the channel.
  for (u32 i = 0; i < mCapacity; ++i) mpChannels[i].mHandle = SetHandleIndex(0, i);
}

QvSoundChannel* QvSoundSampleStore::Find(u32 handle, QvSoundSamplePipe** stage) {
  if (handle == 0 || !mpChannels) return nullptr;
  const u32 index = HandleIndex(handle);
  // Checked against the capacity because a fixed channel may lie beyond the active count. The
  // index alone proves nothing: Match must still find a stage with exactly this tag, which fails
  // for a sample that is gone.
  if (index >= mCapacity) return nullptr;
  QvSoundSamplePipe* match = mpChannels[index].Match(handle);
  if (!match) return nullptr;
  if (stage) *stage = match;
  return &mpChannels[index];
}

void QvSoundSampleStore::StopAll(u32 reason) {
  RequireAudioLock();
  for (u32 i = 0; i < mActiveCount; ++i) mpCore->StopChannel(&mpChannels[i], reason);
}

void QvSoundSampleStore::SetActiveCount(const SystemConfig& config) {
  // The channels are stopped under the old count; after lowering it, those above the new one would
  // no longer be reached by the loops over active channels.
  for (u32 i = 0; i < mActiveCount; ++i) mpCore->StopChannel(&mpChannels[i], kReasonTaken);
  mActiveCount = config.mActiveChannels < mCapacity ? config.mActiveChannels : mCapacity;
}

QvSoundChannel* QvSoundSampleStore::Allocate(SampleInfo& info) {
  RequireAudioLock();
  QvOutputModule* output = mpCore->GetOutput();
  QvSoundChannel* taken = nullptr;
  if (info.mSetMask & InfoBit::kFixedChannel) {
    // A fixed channel is taken whatever its priority, and the sample playing on it is stopped.
    if (info.mFixedChannel < mCapacity) {
      taken = &mpChannels[info.mFixedChannel];
      mpCore->StopChannel(taken, kReasonEnded);
    }
  } else {
    QvSoundChannel* best = nullptr;
    u32 lowest = 0xFFFFFFFFu;
    for (u32 i = 0; i < mActiveCount && !taken; ++i) {
      QvSoundChannel& c = mpChannels[i];
      bool candidate = false;
      // Such a chain never reports an end, so the output is asked instead. Release leaves mHeader
      // as it was, so an idle channel that last played from sound memory also comes this way and
      // is taken here.
      if (c.mHeader.mFlags & SampleFlag::kSoundMemory) {
        if (!output || !output->IsChannelPlaying(i)) {
          mpCore->StopChannel(&c, kReasonEnded);
          taken = &c;
        } else {
          candidate = true;
        }
      } else if (!c.mAllocated && !c.mpSource) {
        taken = &c;
      } else {
        candidate = true;
      }
      // The strict comparison keeps the first of several channels with equal priority.
      if (candidate && c.mPriority < lowest) {
        lowest = c.mPriority;
        best = &c;
      }
    }
    // Only a lower priority is displaced. With channels at 5, 3 and 3, a request of priority 4
    // takes the second channel, while one of priority 3 gets none.
    if (!taken && best && lowest < info.mPriority) {
      const u32 stolen = best->mHandle;
      mpCore->StopChannel(best, kReasonTaken);
      info.mStolenHandle = stolen;
      taken = best;
    }
  }
  if (taken) taken->mAllocated = 1;
  return taken;
}

QvSoundSamplePipe* QvSoundSampleStore::Acquire(u32 handle, QvSoundChannel*& channel, SampleInfo& info) {
  RequireAudioLock();
  channel = nullptr;
  // With a handle the request attaches to an existing stage and allocates nothing. With 0 a new
  // channel is allocated, and the channel itself is the stage to attach to.
  if (handle) {
    QvSoundSamplePipe* stage = nullptr;
    channel = Find(handle, &stage);
    return channel ? stage : nullptr;
  }
  channel = Allocate(info);
  if (!channel) return nullptr;
  channel->mPriority = info.mPriority;
  // Balanced by QvSoundChannel::Release, which lowers the count for an allocated channel.
  ++gPlayingSampleCount;
  return channel;
}

u32 QvSoundSampleStore::CreateSample(u32 handle, SampleInfo& info, u32& index) {
  if ((info.mSetMask & (InfoBit::kSample | InfoBit::kBank)) != (InfoBit::kSample | InfoBit::kBank)) return 0;
  QvSoundChannel* channel = nullptr;
  QvSoundSamplePipe* stage = Acquire(handle, channel, info);
  if (!stage) return 0;
  // A sample that follows another on a sample-end stage is built from inside that stage.
  const s32 following = dynamic_cast<_QvSoundSampleCallback*>(stage) != nullptr ? 1 : 0;
  // On failure the factory may already have released the channel and with it the stage, so neither
  // is touched after a null chain.
  QvSoundSamplePipe* chain = CCdcFctry::CreateCodec(channel, info, following ? 0 : 1);
  if (!chain || !stage->SetSource(chain)) return 0;
  return channel->Setup(info, index);
}

u32 QvSoundSampleStore::AddCompletedCallback(u32 handle, SampleInfo& info) {
  RequireAudioLock();
  if (!(info.mSetMask & InfoBit::kCompletion)) return 0;
  QvSoundChannel* channel = nullptr;
  QvSoundSamplePipe* stage = Acquire(handle, channel, info);
  if (!stage) return 0;
  QvSoundSampleCompletedCallback* callback = CCdcFctry::TakeCompletedCallback(info, channel->Index());
  if (!callback || !stage->SetSource(callback)) return 0;
  // The stage gets a handle of its own. Passing that handle to CreateSample hangs the sample above
  // this stage, and the sample's chain then takes the next handle on the same channel.
  channel->mHandle += 1;
  callback->SetTag(channel->mHandle);
  return channel->mHandle;
}

u32 QvSoundSampleStore::ReleaseAll() {
  RequireAudioLock();
  u32 count = 0;
  // The chains go before the factory's array, because they may contain completed-callback stages
  // that live in it.
  for (u32 i = 0; i < mActiveCount; ++i) count += static_cast<u32>(mpChannels[i].Release(kReasonEnded));
  CCdcFctry::FreeFactory();
  return count;
}

// ---------------------------------------------------------------------------------------------
// The core

QvSoundCore::QvSoundCore() {
  if (!CMemoryCopy::gpCopy) CMemoryCopy::gpCopy = AudioNew<CMemoryCopy::CStandardCopy>("CMemoryCopy::CStandardCopy");
}

QvSoundCore::~QvSoundCore() {
  // The channels are released before the copy object goes, since the in-memory codec copies its
  // data through it.
  Shutdown();
  if (CMemoryCopy::gpCopy) {
    AudioDestroy(CMemoryCopy::gpCopy);
    CMemoryCopy::gpCopy = nullptr;
  }
}

s32 QvSoundCore::Init(const SystemConfig& config) {
  RequireAudioLock();
  // Works on a copy so that the caller's configuration stays unchanged. The capacity is set to the
  // requested active count, which makes this count the upper limit for later SetSystemInfo
  // commands.
  SystemConfig copy = config;
  copy.mCapacity = copy.mActiveChannels;
  copy.mSetMask |= SysBit::kCapacity;
  QV_ASSERT(!mpSampleStore, "");
  if (mpSampleStore) AudioDestroy(mpSampleStore);
  mpSampleStore = AudioNew<QvSoundSampleStore>("QvSoundCore::mpSampleStore", this, copy.mCapacity);
  if (!mpSampleStore || !mpSampleStore->Valid()) return 0;
  // The store must be configured before the output module is created and the command runs, as the
  // command already stops and counts its channels.
  mpSampleStore->Configure(copy.mActiveChannels);
  if (!CreateSoftwareModule(this, &mpOutput, copy)) return 0;
  CoreCommand::SetSystemInfo command(&copy);
  return ExecuteCommandUnguarded(command);
}

s32 QvSoundCore::GetSystemInfo(SystemConfig& config) {
  AUDIO_GUARD();
  if (mpSampleStore && (config.mQueryMask & SysBit::kCapacity)) {
    // Each value is written only if asked for and available, and its set bit tells the caller that
    // it was filled in.
    config.mCapacity = mpSampleStore->mCapacity;
    config.mSetMask |= SysBit::kCapacity;
  }
  if (mpSampleStore && (config.mQueryMask & SysBit::kActiveChannels)) {
    config.mActiveChannels = mpSampleStore->mActiveCount;
    config.mSetMask |= SysBit::kActiveChannels;
  }
  if (config.mQueryMask & SysBit::kPlayingCount) {
    config.mPlayingCount = gPlayingSampleCount;
    config.mSetMask |= SysBit::kPlayingCount;
  }
  return 1;
}

s32 QvSoundCore::GetSampleInfo(u32 handle, SampleInfo& info) {
  AUDIO_GUARD();
  QvSoundChannel* channel = mpSampleStore ? mpSampleStore->Find(handle) : nullptr;
  if (!channel) return 0;
  // An alive query is answered by the successful lookup alone and fills in nothing.
  if (info.mControlFlags & ControlBit::kAliveQuery) return 1;
  QV_ASSERT(!(info.mQueryMask & 0x02), "");
  if (info.mQueryMask & InfoBit::kPriority) {
    info.mPriority = channel->mPriority;
    info.mSetMask |= InfoBit::kPriority;
  }
  return 1;
}

u32 QvSoundCore::CreateSample(u32 handle, SampleInfo& info) {
  RequireAudioLock();
  if (!mpSampleStore) return 0;
  u32 index = 0;
  const u32 created = mpSampleStore->CreateSample(handle, info, index);
  if (!created) return 0;
  // CreateCodec and Setup have cleared the bits they used up; the command applies what is left,
  // such as the volume.
  CoreCommand::SetSampleInfo command(created, &info);
  return ExecuteCommandUnguarded(command) == 1 ? created : 0;
}

u32 QvSoundCore::AddCompletedCallback(u32 handle, SampleInfo& info) {
  RequireAudioLock();
  return mpSampleStore ? mpSampleStore->AddCompletedCallback(handle, info) : 0;
}

s32 QvSoundCore::ExecuteCommand(QvCoreCommand& command) {
  AUDIO_GUARD();
  // For callers that do not hold the lock; code already under it uses the unguarded form below.
  return command.Execute(*this);
}

s32 QvSoundCore::ExecuteCommandUnguarded(QvCoreCommand& command) {
  RequireAudioLock();
  return command.Execute(*this);
}

s32 QvSoundCore::StopChannel(QvSoundChannel* channel, u32 reason) {
  RequireAudioLock();
  if (!channel || !mpOutput) return 0;
  // The chain may go only once the output has let go of the channel, because the output pulls data
  // from it. If the output refuses, the channel keeps its chain and the result is 0.
  if (!mpOutput->StopChannel(channel->Index())) return 0;
  channel->Release(reason);
  return 1;
}

void QvSoundCore::Shutdown() {
  // The output is silenced first, then the channels are released, and the module itself is
  // destroyed last. The destructor runs this as well, so the pointer to the store is cleared after
  // use.
  if (mpOutput) mpOutput->StopAll();
  if (mpSampleStore) {
    mpSampleStore->ReleaseAll();
    AudioDestroy(mpSampleStore);
    mpSampleStore = nullptr;
  }
  DestroySoftwareModule(&mpOutput);
}

s32 QvSoundCore::ApplySampleInfo(QvSoundChannel& channel, SampleInfo& info) {
  const u32 index = channel.Index();
  if (info.mControlFlags && (info.mControlFlags & ControlBit::kToOutputControl) && mpOutput)
    mpOutput->Control(index, info.mControlFlags);
  // Passed up the chain so that the codec can move to its end; the channel is not released here.
  if (info.mControlFlags & ControlBit::kFinish) channel.SetInfo(info);
  if (info.mSetMask) {
    if (info.mSetMask & InfoBit::kPriority) {
      constexpr char kQvSource[] = "Shared/Engine/Dev/SystemCommand/SetSampleInfo";
      QV_ASSERT(info.mPriority != 0, "");
      channel.mPriority = info.mPriority;
      // Priority concerns the channel alone. With its bit removed, a request that changed nothing
      // else does not reach the output.
      info.mSetMask &= ~InfoBit::kPriority;
    }
    if (info.mSetMask & InfoBit::kVolume) {
      // The channel keeps the plain volume and only info carries the scaled one. With volume 0.8
      // and a group at 0.5 the output gets 0.4; storing 0.4 would make the next RefreshVolumes
      // send 0.2. As info is overwritten, a caller must set its volume again before reusing it.
      channel.mVolume = info.mVolume;
      info.mVolume = channel.EffectiveVolume(info.mVolume);
    }
    if (info.mSetMask && mpOutput) return mpOutput->SetChannelInfo(index, channel, info);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Commands

namespace CoreCommand {

s32 UpdateOutput::Execute(QvSoundCore& core) {
  if (core.mpOutput) core.mpOutput->Update();
  return 1;
}

s32 SetSystemInfo::Execute(QvSoundCore& core) {
  const SystemConfig& c = *mpConfig;
  QvOutputModule* out = core.mpOutput;
  if (!out) return 1;
  if (c.mFlags) out->Configure(c.mFlags);
  if (!c.mSetMask) return 1;
  // This stops the channels that are active so far, even when the count stays the same.
  if ((c.mSetMask & SysBit::kActiveChannels) && core.mpSampleStore) core.mpSampleStore->SetActiveCount(c);
  if ((c.mSetMask & SysBit::kListenerPosition) && c.mpListenerPosition) out->SetListenerPosition(*c.mpListenerPosition);
  if ((c.mSetMask & SysBit::kListenerPositions) && c.mpListenerPosition)
    out->SetListenerPositions(c.mListenerCount, c.mpListenerPosition);
  if ((c.mSetMask & SysBit::kListenerOrientation) && c.mpListenerFront && c.mpListenerUp) {
    QvVector front = *c.mpListenerFront;
    // The front vector is scaled to length 1, for example (0, 3, 4) to (0, 0.6, 0.8), so it must
    // not be zero. The up vector is passed on as given.
    const f32 length = std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z);
    QvVec::Scale(front, 1.0f / length);
    out->SetListenerOrientation(front, *c.mpListenerUp);
  }
  if ((c.mSetMask & SysBit::kListenerOrientations) && c.mpListenerFront && c.mpListenerUp)
    out->SetListenerOrientations(c.mListenerCount, c.mpListenerFront, c.mpListenerUp);
  if ((c.mSetMask & SysBit::kListenerVelocity) && c.mpListenerVelocity) out->SetListenerVelocity(*c.mpListenerVelocity);
  if ((c.mSetMask & SysBit::kListenerVelocities) && c.mpListenerVelocity)
    out->SetListenerVelocities(c.mListenerCount, c.mpListenerVelocity);
  if ((c.mSetMask & SysBit::kSpeaker) && c.mpSpeaker) out->SetSpeakerConfig(*c.mpSpeaker);
  return 1;
}

s32 RefreshVolumes::Execute(QvSoundCore& core) {
  QvSoundSampleStore* store = core.mpSampleStore;
  if (!store) return 1;
  // Sends each channel's stored volume through the normal command, which multiplies in the current
  // group volumes. An idle channel has no stage with its handle, so its command returns 0 and is
  // ignored.
  for (u32 i = 0; i < store->mActiveCount; ++i) {
    QvSoundChannel& channel = store->mpChannels[i];
    SampleInfo info;
    info.Clear();
    info.SetVolume(channel.mVolume);
    SetSampleInfo command(channel.mHandle, &info);
    core.ExecuteCommandUnguarded(command);
  }
  return 1;
}

QvSoundChannel* HandleCommand::Channel(QvSoundCore& core) const {
  return mHandle && core.mpSampleStore ? core.mpSampleStore->Find(mHandle) : nullptr;
}

s32 SetSampleInfo::Execute(QvSoundCore& core) {
  QvSoundChannel* channel = Channel(core);
  if (!channel) return 0;
  // The lookup comes first, so an empty request still tells whether the handle is alive.
  if (!mpInfo->mControlFlags && !mpInfo->mSetMask) return 1;
  return core.ApplySampleInfo(*channel, *mpInfo);
}

s32 StopSample::Execute(QvSoundCore& core) {
  QvSoundChannel* channel = Channel(core);
  // A sample that is already gone counts as stopped, whereas playing, pausing or resuming it gives
  // 0.
  if (!channel) return 1;
  return core.StopChannel(channel, kReasonEnded);
}

s32 StopAllSamples::Execute(QvSoundCore& core) {
  if (core.mpSampleStore) core.mpSampleStore->StopAll(kReasonEnded);
  return 1;
}

s32 PlaySample::Execute(QvSoundCore& core) {
  QvSoundChannel* channel = Channel(core);
  if (!channel) return 0;
  if (core.mpOutput && core.mpOutput->PlayChannel(*channel)) return 1;
  // If the output cannot start the channel, it is released at once; otherwise it would stay
  // allocated with a chain that nobody reads.
  channel->Release(kReasonEnded);
  return 0;
}

s32 PauseSample::Execute(QvSoundCore& core) {
  QvSoundChannel* channel = Channel(core);
  return channel && core.mpOutput ? core.mpOutput->PauseChannel(channel->Index()) : 0;
}

s32 ResumeSample::Execute(QvSoundCore& core) {
  QvSoundChannel* channel = Channel(core);
  return channel && core.mpOutput ? core.mpOutput->ResumeChannel(channel->Index()) : 0;
}

s32 PauseAllSamples::Execute(QvSoundCore& core) { return core.mpOutput ? core.mpOutput->PauseAll() : 0; }
s32 ResumeAllSamples::Execute(QvSoundCore& core) { return core.mpOutput ? core.mpOutput->ResumeAll() : 0; }

}  // namespace CoreCommand

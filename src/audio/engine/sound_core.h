// The sound core: the engine component that turns sample requests into playing sounds.
//
// It owns the output module (QvSoftware) and the sample store, a fixed pool of sound channels.
// A channel (QvSoundChannel) is the sink of a sample's pipe chain; the output module pulls its
// PCM through the channel's fill callback. A playing sample is known by its sample handle (the
// channel index in bits 26-31, a serial that changes with every new chain head). The core also
// runs the engine's internal commands (SetSampleInfo, StopSample, ...).
//
// The core sits in a chain of components (CAudioComponent); the body keeps a root component with
// its sound manager (a QvSoundCore) after it, and the root forwards every operation down.
#pragma once

#include "audio/engine/bank.h"
#include "audio/engine/output_module.h"
#include "audio/engine/ref_count.h"
#include "audio/engine/sample_pipe.h"
#include "audio/engine/system_config.h"

class QvSoundCore;
class QvSoundSampleStore;

class QvCoreCommand {
 public:
  virtual s32 Execute(QvSoundCore& core) = 0;

 protected:
  ~QvCoreCommand() = default;
};

class CAudioComponent : public CRefCount {
 public:
  ~CAudioComponent() override;
  virtual s32 Init(const SystemConfig& config);
  virtual s32 GetSystemInfo(SystemConfig& config) { return mpNext ? mpNext->GetSystemInfo(config) : 0; }
  virtual s32 GetSampleInfo(u32 handle, SampleInfo& info) { return mpNext ? mpNext->GetSampleInfo(handle, info) : 0; }
  virtual u32 CreateSample(u32 handle, SampleInfo& info) { return mpNext ? mpNext->CreateSample(handle, info) : 0; }
  virtual u32 AddCompletedCallback(u32 handle, SampleInfo& info) {
    return mpNext ? mpNext->AddCompletedCallback(handle, info) : 0;
  }
  virtual QvOutputModule* GetOutput() { return mpNext ? mpNext->GetOutput() : nullptr; }
  virtual QvSoundSampleStore* GetSampleStore() { return mpNext ? mpNext->GetSampleStore() : nullptr; }
  virtual s32 ExecuteCommand(QvCoreCommand& command) { return mpNext ? mpNext->ExecuteCommand(command) : 0; }
  virtual s32 ExecuteCommandUnguarded(QvCoreCommand& command) {
    return mpNext ? mpNext->ExecuteCommandUnguarded(command) : 0;
  }

  s32 Insert(CAudioComponent* component);
  static s32 Unlink(CAudioComponent* component);
  // 1 once Init dropped a component that failed (the chain no longer ends in a core).
  s32 mDroppedComponent = 0;

  CAudioComponent* mpNext = nullptr;
  CAudioComponent* mpPrev = nullptr;
};

// Allocates a plain component (the body's root); null when the allocation fails.
CAudioComponent* CreateAudioComponent();

class QvSoundChannel : public QvSoundSamplePipe {
 public:
  ~QvSoundChannel() override;
  QvSoundSamplePipe* SetSource(QvSoundSamplePipe* source) override;
  s32 Read(void* destination, u32 bytes, u32& got, s32 immediateEnd) override;
  s32 SetInfo(SampleInfo& info) override;
  virtual QvSoundSamplePipe* Match(u32 handle);

  u32 Setup(SampleInfo& info, u32& index);
  s32 Release(u32 reason);
  f32 EffectiveVolume(f32 volume) const;
  u32 Index() const { return HandleIndex(mHandle); }
  static s32 Fill(void* destination, u32 bytes, void* channel);

  s32 mAllocated = 0;
  s32 mStreamed = 0;
  f32 mVolume = 0.0f;
  u32 mCreationFlags = 0;
  u32 mState = 0;
  u32 mExtraValue = 0;
  u32 mGroupMask = 0;
  u32 mHandle = 0;
  VolumeGroupTable mGroups;
  u32 mPriority = 0;
  SampleHeader mHeader{};
};

class QvSoundSampleStore {
 public:
  QvSoundSampleStore(QvSoundCore* core, u32 capacity);
  ~QvSoundSampleStore();
  bool Valid() const { return mpChannels != nullptr; }
  void Configure(u32 count);
  QvSoundChannel* Find(u32 handle, QvSoundSamplePipe** stage = nullptr);
  void StopAll(u32 reason);
  void SetActiveCount(const SystemConfig& config);
  QvSoundChannel* Allocate(SampleInfo& info);
  QvSoundSamplePipe* Acquire(u32 handle, QvSoundChannel*& channel, SampleInfo& info);
  u32 CreateSample(u32 handle, SampleInfo& info, u32& index);
  u32 AddCompletedCallback(u32 handle, SampleInfo& info);
  u32 ReleaseAll();

  QvSoundCore* mpCore;
  u32 mCapacity;
  u32 mActiveCount = 0;
  QvSoundChannel* mpChannels = nullptr;
};

// Channels that hold a chain (engine-wide).
extern u32 gPlayingSampleCount;

class QvSoundCore : public CAudioComponent {
 public:
  QvSoundCore();
  ~QvSoundCore() override;
  s32 Init(const SystemConfig& config) override;
  s32 GetSystemInfo(SystemConfig& config) override;
  s32 GetSampleInfo(u32 handle, SampleInfo& info) override;
  u32 CreateSample(u32 handle, SampleInfo& info) override;
  u32 AddCompletedCallback(u32 handle, SampleInfo& info) override;
  QvOutputModule* GetOutput() override { return mpOutput; }
  QvSoundSampleStore* GetSampleStore() override { return mpSampleStore; }
  s32 ExecuteCommand(QvCoreCommand& command) override;
  s32 ExecuteCommandUnguarded(QvCoreCommand& command) override;
  s32 StopChannel(QvSoundChannel* channel, u32 reason);
  void Shutdown();
  // SetSampleInfo's work on a found channel.
  s32 ApplySampleInfo(QvSoundChannel& channel, SampleInfo& info);

  QvOutputModule* mpOutput = nullptr;
  QvSoundSampleStore* mpSampleStore = nullptr;
};

// The core's commands.
namespace CoreCommand {

class UpdateOutput : public QvCoreCommand {
 public:
  s32 Execute(QvSoundCore& core) override;
};
class SetSystemInfo : public QvCoreCommand {
 public:
  explicit SetSystemInfo(const SystemConfig* config) : mpConfig(config) {}
  s32 Execute(QvSoundCore& core) override;
  const SystemConfig* mpConfig;
};
class RefreshVolumes : public QvCoreCommand {
 public:
  s32 Execute(QvSoundCore& core) override;
};
// A command on one sample, named by its handle.
class HandleCommand : public QvCoreCommand {
 public:
  explicit HandleCommand(u32 handle) : mHandle(handle) {}
  u32 mHandle;

 protected:
  ~HandleCommand() = default;
  // The sample's channel, or null (handle 0, no store, or no such sample).
  QvSoundChannel* Channel(QvSoundCore& core) const;
};
class SetSampleInfo : public HandleCommand {
 public:
  SetSampleInfo(u32 handle, SampleInfo* info) : HandleCommand(handle), mpInfo(info) {}
  s32 Execute(QvSoundCore& core) override;
  SampleInfo* mpInfo;
};
class StopSample : public HandleCommand {
 public:
  using HandleCommand::HandleCommand;
  s32 Execute(QvSoundCore& core) override;
};
class StopAllSamples : public QvCoreCommand {
 public:
  s32 Execute(QvSoundCore& core) override;
};
class PlaySample : public HandleCommand {
 public:
  using HandleCommand::HandleCommand;
  s32 Execute(QvSoundCore& core) override;
};
class PauseSample : public HandleCommand {
 public:
  using HandleCommand::HandleCommand;
  s32 Execute(QvSoundCore& core) override;
};
class ResumeSample : public HandleCommand {
 public:
  using HandleCommand::HandleCommand;
  s32 Execute(QvSoundCore& core) override;
};
class PauseAllSamples : public QvCoreCommand {
 public:
  s32 Execute(QvSoundCore& core) override;
};
class ResumeAllSamples : public QvCoreCommand {
 public:
  s32 Execute(QvSoundCore& core) override;
};

}  // namespace CoreCommand

// The output module factory.
s32 CreateSoftwareModule(QvSoundCore* core, QvOutputModule** out, const SystemConfig& config);
void DestroySoftwareModule(QvOutputModule** module);

// The engine's one memory-copy strategy (in-memory PCM is copied through it).
namespace CMemoryCopy {
class CStandardCopy {
 public:
  virtual ~CStandardCopy() = default;
  virtual void Copy(void* destination, const void* source, u32 bytes);
};
extern CStandardCopy* gpCopy;
}  // namespace CMemoryCopy

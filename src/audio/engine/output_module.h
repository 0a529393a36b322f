// The output module interface (QvOutputModule): the sound core's only way to make sound. The one
// implementation is the software output module (QvSoftware, audio/software). Every call is made
// with the engine lock held.
#pragma once

#include "audio/engine/system_config.h"
#include "platform/ee/types.h"

// Gives the sound core a set of virtual calls for playing, pausing and placing channels, with
// defaults that do nothing, so an implementation overrides just what it supports. Shutdown,
// PlayChannel, StopChannel and SetChannelVolume have no default and must be written by a concrete
// module. Init sets the channel count and so belongs before the calls that work on channels. A 0
// from a default is the same whatever the arguments were.
class QvSoundChannel;
class CTimerI;
using OutputTimerCallback = void (*)(CTimerI* timer, void* argument);

class QvOutputModule {
 public:
  virtual ~QvOutputModule() = default;
  virtual void Update() {}
  // Kind 2: the software sound object; other kinds 0.
  virtual void* GetInterface(u32 kind) { return nullptr; }
  virtual s32 Configure(u32 word) { return 0; }
  // The capacity counts only when its bit is set in mSetMask: with mCapacity 48 and
  // mActiveChannels 32, the count is 48 with the bit and 32 without it. An override that does not
  // call this version must set mChannelCount itself.
  virtual s32 Init(const SystemConfig& config) {
    mChannelCount = (config.mSetMask & SysBit::kCapacity) ? config.mCapacity : config.mActiveChannels;
    return 1;
  }
  virtual void Shutdown() = 0;
  virtual s32 Start() { return 0; }
  virtual s32 PlayChannel(QvSoundChannel& channel) = 0;
  virtual s32 StopChannel(u32 index) = 0;
  virtual s32 StopAll() { return 0; }
  virtual s32 PauseChannel(u32 index) { return 0; }
  virtual s32 ResumeChannel(u32 index) { return 0; }
  virtual s32 PauseAll() { return 0; }
  virtual s32 ResumeAll() { return 0; }
  virtual s32 IsChannelPlaying(u32 index) { return 0; }
  virtual s32 Unused1() { return 0; }
  virtual s32 Unused2() { return 0; }
  virtual s32 SetChannelDistances(u32 index, f32 minimum, f32 maximum, f32 rollOff) { return 0; }
  virtual s32 SetSpeakerConfig(const QvSpeaker::Config& config) { return 0; }
  // The core's control operation.
  virtual s32 Control(u32 index, u32 flags) { return 0; }
  virtual s32 Unused3() { return 0; }
  virtual s32 Unused4() { return 0; }
  virtual s32 SetListenerVelocities(u32 count, const QvVector* velocities) { return 0; }
  virtual s32 SetListenerPositions(u32 count, const QvVector* positions) { return 0; }
  virtual s32 SetListenerOrientations(u32 count, const QvVector* front, const QvVector* up) { return 0; }
  virtual s32 SetListenerDopplerFactor(u32 listener, f32 factor) { return 0; }
  virtual s32 Unused5() { return 0; }
  virtual s32 GetChannelPosition(u32 index, QvVector* out) { return 0; }
  virtual s32 SetChannelVelocity(u32 index, const QvVector& velocity) { return 0; }
  virtual s32 Unused6() { return 0; }
  virtual s32 SetListenerVelocity(const QvVector& velocity) { return 0; }
  virtual s32 SetListenerPosition(const QvVector& position) { return 0; }
  virtual s32 SetListenerOrientation(const QvVector& front, const QvVector& up) { return 0; }
  // The base rate comes before the index here, but after it in SetChannelPitchRatio. Both are u32,
  // so swapped arguments compile without a warning.
  virtual s32 SetChannelPitchSteps(u32 baseRate, u32 index, s32 steps) { return 0; }
  virtual s32 SetChannelPitchRatio(u32 index, u32 baseRate, f32 ratio) { return 0; }
  virtual s32 SetChannelInfo(u32 index, QvSoundChannel& channel, SampleInfo& info) { return 0; }
  virtual s32 SetChannelVolume(u32 index, const SampleInfo& info) = 0;
  virtual s32 Unused7() { return 0; }
  virtual s32 SetReverb(s32 type, f32 volume, f32 minimum, f32 rollOff) { return 0; }
  virtual s32 SetReverbPosition(const QvVector& position) { return 0; }
  // The default makes no timer, so callers must be ready for null. A module that overrides this
  // needs its own DestroyTimer as well, since the default one leaves the timer untouched.
  virtual CTimerI* CreateTimer(OutputTimerCallback callback, f32 periodMs, void* argument) { return nullptr; }
  virtual s32 DestroyTimer(CTimerI* timer) { return 0; }

  u32 mChannelCount = 0;
};

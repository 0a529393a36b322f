// The software output module (QvSoftware): maps the core's channels onto the voices of the
// software sound object (CSoundI) and owns the SPU2 output driver it mixes into; keeps up to four
// listeners and the speaker object through which speaker settings reach the mixer.
#pragma once

#include "audio/engine/output_module.h"
#include "audio/mixer/sound_object.h"

class COutput_SPU2;
class QvSoundChannel;

class CSoundSpeaker : public QvSpeaker::Speaker {
 public:
  s32 SetStereo() override;
  s32 SetHeadphones() override;
  s32 SetMono() override;
  s32 SetOther() override;
};

// 1/96 octave per step, the magnitude counted from one: 2^((n+1)/96) above 0, 1/2^((1-n)/96) below.
f32 PitchStepRatio(s32 steps);

class QvSoftware : public QvOutputModule {
 public:
  QvSoftware();
  ~QvSoftware() override;
  void Update() override;
  void* GetInterface(u32 kind) override { return kind == 2 ? mpSound : nullptr; }
  s32 Configure(u32) override { return 0; }
  s32 Init(const SystemConfig& config) override;
  void Shutdown() override;
  s32 Start() override;
  s32 PlayChannel(QvSoundChannel& channel) override;
  s32 StopChannel(u32 index) override;
  s32 StopAll() override;
  s32 PauseChannel(u32 index) override;
  s32 ResumeChannel(u32 index) override;
  s32 PauseAll() override;
  s32 ResumeAll() override;
  s32 IsChannelPlaying(u32 index) override;
  s32 SetChannelDistances(u32 index, f32 minimum, f32 maximum, f32 rollOff) override;
  s32 SetSpeakerConfig(const QvSpeaker::Config& config) override;
  s32 SetListenerVelocities(u32 count, const QvVector* velocities) override;
  s32 SetListenerPositions(u32 count, const QvVector* positions) override;
  s32 SetListenerOrientations(u32 count, const QvVector* front, const QvVector* up) override;
  s32 SetListenerDopplerFactor(u32 listener, f32 factor) override;
  s32 GetChannelPosition(u32 index, QvVector* out) override;
  s32 SetChannelVelocity(u32 index, const QvVector& velocity) override;
  s32 SetListenerVelocity(const QvVector& velocity) override;
  s32 SetListenerPosition(const QvVector& position) override;
  s32 SetListenerOrientation(const QvVector& front, const QvVector& up) override;
  s32 SetChannelPitchSteps(u32 baseRate, u32 index, s32 steps) override;
  s32 SetChannelPitchRatio(u32 index, u32 baseRate, f32 ratio) override;
  s32 SetChannelInfo(u32 index, QvSoundChannel& channel, SampleInfo& info) override;
  s32 SetChannelVolume(u32 index, const SampleInfo& info) override;
  s32 SetReverb(s32 type, f32 volume, f32 minimum, f32 rollOff) override;
  s32 SetReverbPosition(const QvVector& position) override;
  CTimerI* CreateTimer(OutputTimerCallback callback, f32 periodMs, void* argument) override;
  s32 DestroyTimer(CTimerI* timer) override;

  CChannel* Voice(u32 index) { return mpSound ? mpSound->GetChannel(static_cast<s32>(index)) : nullptr; }

  CSoundI* mpSound = nullptr;
  COutput_SPU2* mpOutput = nullptr;
  CListener3D mListeners[4];
  u32 mListenerCount = 0;
  CSoundSpeaker* mpSpeaker = nullptr;

 private:
  bool CheckIndex(u32 index);
};

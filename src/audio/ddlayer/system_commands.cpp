/*
 * Carries out audio commands by passing each one's stored values to the sound manager, its output
 * module, the body's place holder list or the debug switches. SetHandleVolume,
 * SetHandleVolumeScale and SetHandleVolumePitch resolve their handle to a place holder, change its
 * settings and then push them out with ApplyVolumePitch. The stop, pause, resume and configuration
 * commands build a core command on the stack and return what the sound manager's ExecuteCommand
 * gives. Commands that use body.mpSoundManager need it to be set already.
 */
#include "audio/ddlayer/system_commands.h"

#include <algorithm>
#include <cstring>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/qv_debug.h"

namespace QvSysCommand {

// Handle 0 and a body without a place holder list both give null without a lookup, so callers need
// just one null test.
CAudioPlaceHolder* ResolveHandle(QvAudioBody& body, u32 handle) {
  return handle && body.mpPlaceHolderList ? body.mpPlaceHolderList->Resolve(handle) : nullptr;
}

s32 AddPreloadedBank::Execute(QvAudioBody& body) {
  // A null info pointer adds nothing, yet the command still returns 1.
  if (mValue) body.mpSoundManager->AddPreloadedBank(mValue->mpName, mValue->mpAddress, mValue->mSize);
  return 1;
}

s32 ClearPreloadedBanks::Execute(QvAudioBody& body) {
  body.mpSoundManager->ClearPreloadedBanks();
  return 1;
}

s32 SetAssertMode::Execute(QvAudioBody&) {
  QvDebug::SetHaltOnAssert(static_cast<s32>(mValue));
  return 1;
}

s32 EnableDebugChannel::Execute(QvAudioBody&) {
  gpDebugChannels->SetChannel(mValue, 1);
  return 1;
}

// The place holders update before the core's UpdateOutput runs, and throwaways are processed after
// it. The result is 1 whatever the core command returns.
s32 UpdateSounds::Execute(QvAudioBody& body) {
  body.PreUpdate();
  body.mpPlaceHolderList->Update();
  CoreCommand::UpdateOutput update;
  body.mpSoundManager->ExecuteCommand(update);
  body.mpPlaceHolderList->ProcessThrowaways();
  return 1;
}

s32 StopAllSounds::Execute(QvAudioBody& body) {
  body.mpPlaceHolderList->StopAll();
  CoreCommand::StopAllSamples stop;
  return body.mpSoundManager->ExecuteCommand(stop);
}

s32 PauseAllSounds::Execute(QvAudioBody& body) {
  CoreCommand::PauseAllSamples pause;
  return body.mpSoundManager->ExecuteCommand(pause);
}

s32 ResumeAllSounds::Execute(QvAudioBody& body) {
  CoreCommand::ResumeAllSamples resume;
  return body.mpSoundManager->ExecuteCommand(resume);
}

s32 SetDistanceScale::Execute(QvAudioBody& body) {
  body.mpSoundManager->mDistanceScale = mValue;
  return 1;
}

s32 SetChannelCount::Execute(QvAudioBody& body) {
  if (mValue == body.mpPlaceHolderList->mChannelCount) return 0;
  // The core is configured with the count the list returns, not with mValue, so both sides work
  // with the same number.
  const u32 count = body.mpPlaceHolderList->SetChannelCount(mValue);
  SystemConfig config;
  std::memset(&config, 0, sizeof config);
  config.Init();
  config.SetActiveChannels(count);
  CoreCommand::SetSystemInfo command(&config);
  return body.mpSoundManager->ExecuteCommand(command);
}

s32 SetSpeakerConfig::Execute(QvAudioBody& body) {
  SystemConfig config;
  std::memset(&config, 0, sizeof config);
  config.InitSpeaker(mValue);
  CoreCommand::SetSystemInfo command(&config);
  return body.mpSoundManager->ExecuteCommand(command);
}

s32 ReleaseCategory::Execute(QvAudioBody& body) { return body.UnloadCategory(mValue); }

s32 StopSound::Execute(QvAudioBody& body) { return mHandle ? body.StopHandle(mHandle) : 0; }

s32 SetHandleVolume::Execute(QvAudioBody& body) {
  CAudioPlaceHolder* p = ResolveHandle(body, mHandle);
  if (!p) return 0;
  p->SetVolume127(mValue);
  return p->ApplyVolumePitch();
}

s32 SetHandleVolumeScale::Execute(QvAudioBody& body) {
  CAudioPlaceHolder* p = ResolveHandle(body, mHandle);
  if (!p) return 0;
  p->SetVolumeScale(mValue);
  return p->ApplyVolumePitch();
}

s32 SetHandleVolumePitch::Execute(QvAudioBody& body) {
  CAudioPlaceHolder* p = ResolveHandle(body, mHandle);
  if (!p) return 0;
  p->SetVolume127(mVolume);
  p->SetPitch(mPitch);
  return p->ApplyVolumePitch();
}

namespace {
s32 SetGroup(QvAudioBody& body, u32 group, f32 volume) { return body.mpSoundManager->SetGroupVolume(group, volume); }
// Turns a percentage into a factor: 50 gives 0.5 and 150 gives 1.5.
f32 Percent(u32 value) { return static_cast<f32>(value) / 100.0f; }
}  // namespace

s32 SetGroupVolume0::Execute(QvAudioBody& body) { return SetGroup(body, 0, Percent(mValue)); }
// Group 1 alone is limited here: 150 becomes 1.0, while the other groups pass 1.5 on to
// SetGroupVolume.
s32 SetGroupVolume1::Execute(QvAudioBody& body) { return SetGroup(body, 1, std::clamp(Percent(mValue), 0.0f, 1.0f)); }
s32 SetGroupVolume2::Execute(QvAudioBody& body) { return SetGroup(body, 2, Percent(mValue)); }
s32 SetGroupVolume3::Execute(QvAudioBody& body) { return SetGroup(body, 3, Percent(mValue)); }

s32 StartOutput::Execute(QvAudioBody& body) {
  if (QvOutputModule* output = body.mpSoundManager->GetOutput()) output->Start();
  return 1;
}

s32 GetOutputInterface::Execute(QvAudioBody& body) {
  QvOutputModule* output = body.mpSoundManager->GetOutput();
  void* interface = output ? output->GetInterface(2) : nullptr;
  // The caller's pointer is written on failure too, so without an output module it becomes null.
  if (mValue) *mValue = interface;
  return interface ? 1 : 0;
}

s32 SetHandleVolumeScaleClamped::Execute(QvAudioBody& body) {
  CAudioPlaceHolder* p = ResolveHandle(body, mHandle);
  if (!p) return 0;
  // Stored as whole percent with the fraction cut off: 0.755 becomes 75, and 1.7 is clamped and
  // becomes 100. The value is just stored; ApplyVolumePitch is not called here.
  p->mVolumeScale = static_cast<u8>(std::clamp(mValue, 0.0f, 1.0f) * 100.0f);
  return 1;
}

s32 SetReverb::Execute(QvAudioBody& body) {
  // The first value travels as a float and is cut to an integer, so 3.7 is passed as 3; the other
  // three go through unchanged.
  if (QvOutputModule* output = body.mpSoundManager->GetOutput())
    output->SetReverb(static_cast<s32>(mValue.mValues[0]), mValue.mValues[1], mValue.mValues[2], mValue.mValues[3]);
  return 1;
}

}  // namespace QvSysCommand

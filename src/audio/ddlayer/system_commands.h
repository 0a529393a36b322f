// The command objects the audio body executes (QvSysCommand): volumes of the four volume groups,
// per-sound volume and pitch, stopping, pausing and resuming everything, the per-tick update, the
// channel count, the speaker configuration, preloaded banks and debug switches. A command is
// built on the caller's stack, executed once with QvAudioBody::ExecuteCommand and dropped.
#pragma once

#include "audio/engine/system_config.h"
#include "platform/ee/types.h"

class QvAudioBody;
class CAudioPlaceHolder;

namespace QvSysCommand {

class Command {
 public:
  // Commands that resolve a handle return 0 when it has no place holder. Others return 1 or hand
  // back the result of the call they forward to.
  virtual s32 Execute(QvAudioBody& body) = 0;

 protected:
  // Protected and not virtual, so a command cannot be deleted through a Command pointer; this fits
  // objects that live on the caller's stack.
  ~Command() = default;
};

// AddPreloadedBank carries a pointer to this struct, so the struct must stay alive until the
// command has been executed.
struct TPreloadedBankInfo {
  const char* mpName = nullptr;
  const void* mpAddress = nullptr;
  u32 mSize = 0;
};

// The fields are declared in the order 3, 2, 0, 1, so a braced list such as {a, b, c, d} puts c
// into mTarget0 and d into mTarget1.
struct TFilterInfo {
  f32 mTarget3 = 1.0f;
  f32 mTarget2 = 0.0f;
  f32 mTarget0 = 0.0f;
  f32 mTarget1 = 0.0f;
};

struct TReverbAttributes {
  f32 mValues[4] = {};
};

// Holds a single argument by value. When T is a pointer just the pointer is kept, and what it
// points at must outlive Execute.
template <typename T>
class SetValueX : public Command {
 public:
  explicit SetValueX(T value) : mValue(value) {}
  T mValue;
};

class SetHandle : public Command {
 public:
  explicit SetHandle(u32 handle) : mHandle(handle) {}
  u32 mHandle;
};

template <typename T>
class SetHandleValue : public Command {
 public:
  // The value comes first and the handle second, the reverse of SetHandleVolumePitch. With integer
  // types, swapped arguments would still compile through implicit conversion.
  SetHandleValue(T value, u32 handle) : mValue(value), mHandle(handle) {}
  T mValue;
  u32 mHandle;
};

// Each use declares a separate class that inherits the base's constructor, so a command is built
// directly from its value. The macro ends with its own semicolon, so uses need none. Execute is
// only declared and needs a definition elsewhere.
#define QV_VALUE_COMMAND(Name, Type)         \
  class Name : public SetValueX<Type> {      \
   public:                                   \
    using SetValueX<Type>::SetValueX;        \
    s32 Execute(QvAudioBody& body) override; \
  };
#define QV_PLAIN_COMMAND(Name)               \
  class Name : public Command {              \
   public:                                   \
    s32 Execute(QvAudioBody& body) override; \
  };
#define QV_HANDLE_VALUE_COMMAND(Name, Type)     \
  class Name : public SetHandleValue<Type> {    \
   public:                                      \
    using SetHandleValue<Type>::SetHandleValue; \
    s32 Execute(QvAudioBody& body) override;    \
  };

QV_VALUE_COMMAND(AddPreloadedBank, const TPreloadedBankInfo*)
QV_PLAIN_COMMAND(ClearPreloadedBanks)
QV_VALUE_COMMAND(SetAssertMode, u32)
QV_VALUE_COMMAND(EnableDebugChannel, u32)
QV_PLAIN_COMMAND(UpdateSounds)
QV_PLAIN_COMMAND(StopAllSounds)
QV_PLAIN_COMMAND(PauseAllSounds)
QV_PLAIN_COMMAND(ResumeAllSounds)
QV_VALUE_COMMAND(SetDistanceScale, f32)
QV_VALUE_COMMAND(SetChannelCount, u32)
QV_VALUE_COMMAND(SetSpeakerConfig, const QvSpeaker::Config*)
QV_VALUE_COMMAND(ReleaseCategory, u32)
QV_VALUE_COMMAND(SetGroupVolume0, u32)
QV_VALUE_COMMAND(SetGroupVolume1, u32)
QV_VALUE_COMMAND(SetGroupVolume2, u32)
QV_VALUE_COMMAND(SetGroupVolume3, u32)
QV_PLAIN_COMMAND(StartOutput)
QV_VALUE_COMMAND(GetOutputInterface, void**)
QV_HANDLE_VALUE_COMMAND(SetHandleVolume, s32)
QV_HANDLE_VALUE_COMMAND(SetHandleVolumeScale, f32)

class StopSound : public SetHandle {
 public:
  using SetHandle::SetHandle;
  s32 Execute(QvAudioBody& body) override;
};

// Sets volume and pitch together so that Execute applies both with one ApplyVolumePitch call.
class SetHandleVolumePitch : public Command {
 public:
  SetHandleVolumePitch(u32 handle, s32 volume, s32 pitch) : mHandle(handle), mVolume(volume), mPitch(pitch) {}
  s32 Execute(QvAudioBody& body) override;
  u32 mHandle;
  s32 mVolume;
  s32 mPitch;
};

// The product layer's commands.
QV_VALUE_COMMAND(SetEngineFilterSwitch, u32)
QV_HANDLE_VALUE_COMMAND(SetEngineCurves, u32)
QV_HANDLE_VALUE_COMMAND(SetEngineFilterFlagB, u32)
QV_HANDLE_VALUE_COMMAND(SetEngineFilter, const TFilterInfo*)
QV_HANDLE_VALUE_COMMAND(SetEngineVolume, f32)
QV_HANDLE_VALUE_COMMAND(SetHandleVolumeScaleClamped, f32)
QV_VALUE_COMMAND(SetReverb, TReverbAttributes)

#undef QV_VALUE_COMMAND
#undef QV_PLAIN_COMMAND
#undef QV_HANDLE_VALUE_COMMAND

// The place holder behind a handle, or null.
CAudioPlaceHolder* ResolveHandle(QvAudioBody& body, u32 handle);

}  // namespace QvSysCommand

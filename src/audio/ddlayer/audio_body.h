// The audio body (QvAudioBody): the engine's one public object.
//
// The game audio hands the engine its file callbacks (SetFileCallbacks), creates the body on a
// memory block that becomes the engine's whole heap (CreateAudioBody, audio/qzlayer/qv_audio.h),
// and from then on talks to the engine only through the body's virtual operations and command
// objects it executes (QvSysCommand). Categories and banks, place holders, the sound core and the
// output hang below it. All entries run on the game audio's thread.
#pragma once

#include "audio/ddlayer/audio_event.h"
#include "audio/engine/qv_file.h"
#include "audio/engine/system_config.h"

class CAudioPlaceHolderList;
class QvSoundManager;
class CAudioComponent;
class CCategoryContainer;

namespace QvSysCommand {
class Command;
}

struct QvAudioConfig {
  u32 mUseSoftware = 1;
  u32 mOption1 = 0;
  u32 mReserved = 0;
  u32 mOption2 = 0;
  u32 mOption3 = 0;
  f32 mDistanceRatio = 64.0f;
  u32 mOption4 = 0;
  u32 mOption5 = 0;
  s32 mMemorySize = 0;
  void* mpMemory = nullptr;
};

constexpr u32 kBodyChannelCount = 32;
constexpr u32 kListenerSlots = 4;
// A body handle or category with this bit is a car engine's (the product layer's).
extern u32 gEngineHandleBit;

// Puts the sound manager's prefix in front of a folder unless it is absolute (a drive letter, a
// colon and a slash or backslash, or two slashes or backslashes).
void ApplyPrefix(const char* folder, char* out, u32 room);

class QvAudioBody {
 public:
  QvAudioBody();
  QvAudioBody(const QvAudioBody&) = delete;
  QvAudioBody& operator=(const QvAudioBody&) = delete;

  static void SetFileCallbacks(QvFileHandle (*open)(const char*, s32), void (*close)(QvFileHandle),
                               s32 (*read)(QvFileHandle, void*, s32, s32), s32 (*seek)(QvFileHandle, s32, s32),
                               s32 (*size)(QvFileHandle), s32 (*tell)(QvFileHandle), s32 option,
                               s32 (*reset)(QvFileHandle));

  virtual s32 Init(const char* prefix, const QvAudioConfig& config);
  virtual s32 Release();
  virtual s32 RegisterCategory(const char* folder, const char* name, u32* out);
  virtual u32 PlayEvent(u32 handle, const QvAudioEvent& event);
  virtual s32 SetListener(const QvVector* position, const QvVector* orientation1, const QvVector* orientation2,
                          const QvVector* velocity);
  virtual s32 SetListenerAt(u32 index, u32 count, const QvVector* position, const QvVector* orientation1,
                            const QvVector* orientation2, const QvVector* velocity);
  virtual u32 UpdateHandle(u32 handle, const QvVector* position, const QvVector* velocity);
  virtual u32 UpdateParameter(u32 handle, u32 parameter, u32 value);
  virtual s32 ExecuteCommand(QvSysCommand::Command& command);
  virtual ~QvAudioBody();
  virtual void PreUpdate() {}
  virtual s32 StopHandle(u32 handle);
  virtual s32 UnloadCategory(u32 category);
  virtual void CreateSoundManager(const QvAudioConfig& config);

  QvVector mListenerOrientation1[kListenerSlots];
  QvVector mListenerOrientation2[kListenerSlots];
  QvVector mListenerVelocity[kListenerSlots];
  QvVector mListenerPosition[kListenerSlots];
  CAudioPlaceHolderList* mpPlaceHolderList = nullptr;
  QvSoundManager* mpSoundManager = nullptr;
  CAudioComponent* mpRoot = nullptr;

 protected:
  s32 StoreListener(u32 index, const QvVector* position, const QvVector* orientation1, const QvVector* orientation2,
                    const QvVector* velocity);
};

// The body singleton (null while no body exists).
extern QvAudioBody* gpAudioBody;

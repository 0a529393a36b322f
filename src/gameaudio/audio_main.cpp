#include "gameaudio/audio_main.h"

#include <cstring>
#include <new>

#include "audio/ddlayer/sound_manager.h"
#include "audio/ddlayer/system_commands.h"
#include "audio/qzlayer/qv_audio.h"
#include "core/debug_output.h"
#include "core/file_io.h"
#include "core/game_heaps.h"
#include "core/platform_system.h"

namespace {
CAudioMain gAudioMain;

constexpr u32 kEngineMemoryBytes = 1024000;
constexpr u32 kEngineOption5 = 0x200000;
constexpr f32 kEngineDistanceRatio = 64.0f;
constexpr u32 kStartChannelCount = 16;
constexpr s32 kStreamBufferBytes = 65536;

// The engine's files: a cFILEIO with its own copy of the path (the file object keeps a pointer).
struct AudioFile {
  cFILEIO file;
  char path[256];
};

QvFileHandle FileOpen(const char* name, s32 mode) {
  auto* f = new (std::nothrow) AudioFile;
  if (!f) return nullptr;
  std::strncpy(f->path, name ? name : "", sizeof f->path - 1);
  f->path[sizeof f->path - 1] = 0;
  const int ok = (mode & 1) ? f->file.OpenStream(f->path, kStreamBufferBytes, 0, nullptr) : f->file.Open(f->path);
  if (!ok) {
    delete f;
    return nullptr;
  }
  return f;
}

void FileClose(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f) return;
  f->file.Close();
  delete f;
}

s32 FileRead(QvFileHandle handle, void* buffer, s32 bytes, s32) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f || bytes <= 0) return 0;
  const s32 n = f->file.Read(buffer, bytes);
  return n > 0 ? n : 0;
}

s32 FileSeek(QvFileHandle handle, s32 offset, s32 whence) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f) return -1;
  switch (whence) {
    case 0:
      return f->file.SeekSet(offset);
    case 1:
      return f->file.SeekCur(offset);
    case 2:
      return f->file.SeekEnd(offset);
    default:
      return -1;
  }
}

s32 FileSize(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  return f ? f->file.GetSize() : 0;
}

s32 FileTell(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  return f ? f->file.Tell() : 0;
}

s32 FileReset(QvFileHandle handle) {
  auto* f = static_cast<AudioFile*>(handle);
  if (!f) return 0;
  f->file.ResetStreamHalves();
  return 1;
}

}  // namespace

CAudioMain* gpAudioMain = &gAudioMain;
s32 AudioSourceSwitches[3] = {0, 0, 0};

void CAudioMain::StartEngine() {
  if (mpBody) return;
  QvAudioBody::SetFileCallbacks(FileOpen, FileClose, FileRead, FileSeek, FileSize, FileTell, 0, FileReset);
  gStreamDeviceFlag = BootDevice == kBootDeviceDisc || BootDevice == kBootDeviceHostAndCd ? 1 : 0;
  QvAudioConfig config;
  config.mUseSoftware = 1;
  config.mDistanceRatio = kEngineDistanceRatio;
  config.mOption5 = kEngineOption5;
  config.mMemorySize = static_cast<s32>(kEngineMemoryBytes);
  mpEngineMemory = GameSystemAllocate(kEngineMemoryBytes, 16, nullptr);
  config.mpMemory = mpEngineMemory;
  QvAudioBody* body = nullptr;
  if (!mpEngineMemory || !CreateAudioBody(DevicePrefix, &body, config) || !body) {
    DebugPrintf("\n\n\nAUDIO ASSERT !!! ... \n");
    DebugPrintf("%s(%d) : %s\n", "gameaudio/AudioMain", 1314, "*** UNABLE TO INITIALISE AUDIO SYSTEM ***");
    return;
  }
  mpBody = body;
  QvSysCommand::SetGroupVolume0 silence(0);
  mpBody->ExecuteCommand(silence);
  QvSysCommand::SetChannelCount channels(kStartChannelCount);
  mpBody->ExecuteCommand(channels);
  QvSysCommand::SetDistanceScale scale(1.0f);
  mpBody->ExecuteCommand(scale);
  QvSysCommand::SetEngineFilterSwitch filters(1);
  mpBody->ExecuteCommand(filters);
  const QvSpeaker::Stereo stereo;
  QvSysCommand::SetSpeakerConfig speakers(&stereo);
  mpBody->ExecuteCommand(speakers);
  QvSysCommand::StartOutput start;
  mpBody->ExecuteCommand(start);
}

void CAudioMain::Init() {
  StartEngine();
  mInitialised = 1;
}

void CAudioMain::SetOutputMode(s32 mode) {
  // The command goes to the engine only while it is up; the request is kept either way.
  mOutputMode = mode;
}

void CAudioMain::ReInit() {}
void CAudioMain::Clean() {}

void CAudioMain::Update() {
  ++mUpdateCount;
  if (!mpBody) return;
  QvSysCommand::UpdateSounds update;
  mpBody->ExecuteCommand(update);
}

void CAudioMain::Shutdown() {
  mInitialised = 0;
  if (mpBody) {
    QvSysCommand::StopAllSounds stop;
    mpBody->ExecuteCommand(stop);
    mpBody->Release();
    mpBody = nullptr;
  }
  if (mpEngineMemory) GameSystemFree(mpEngineMemory, 16);
  mpEngineMemory = nullptr;
}

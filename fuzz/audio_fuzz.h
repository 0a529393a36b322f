// A running audio engine for the audio loaders' fuzz targets: the sound modules loaded, the
// engine on an arena block, and files served from memory by the game's callbacks. Built once per
// process; each input is offered as a file and taken away again.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/ddlayer/system_commands.h"
#include "audio/engine/mem_alloc.h"
#include "audio/engine/qv_debug.h"
#include "audio/qzlayer/qv_audio.h"
#include "platform/ee/arena.h"
#include "platform/iop/iop.h"

namespace fuzzaudio {

inline std::map<std::string, std::vector<unsigned char>>& Files() {
  static std::map<std::string, std::vector<unsigned char>> files;
  return files;
}

struct OpenFile {
  const std::vector<unsigned char>* bytes;
  s32 position;
};

inline QvFileHandle Open(const char* name, s32) {
  auto it = Files().find(name);
  return it == Files().end() ? nullptr : new OpenFile{&it->second, 0};
}
inline void Close(QvFileHandle f) { delete static_cast<OpenFile*>(f); }
inline s32 Read(QvFileHandle h, void* buffer, s32 bytes, s32) {
  auto* f = static_cast<OpenFile*>(h);
  const s32 size = static_cast<s32>(f->bytes->size());
  const s32 n = bytes < size - f->position ? bytes : size - f->position;
  if (n > 0) std::memcpy(buffer, f->bytes->data() + f->position, static_cast<size_t>(n));
  f->position += n > 0 ? n : 0;
  return n > 0 ? n : 0;
}
inline s32 Seek(QvFileHandle h, s32 offset, s32 whence) {
  auto* f = static_cast<OpenFile*>(h);
  const s32 size = static_cast<s32>(f->bytes->size());
  const s32 target = whence == 0 ? offset : whence == 1 ? f->position + offset : size + offset;
  if (target < 0 || target > size) return -1;
  f->position = target;
  return target;
}
inline s32 Size(QvFileHandle h) { return static_cast<s32>(static_cast<OpenFile*>(h)->bytes->size()); }
inline s32 Tell(QvFileHandle h) { return static_cast<OpenFile*>(h)->position; }
inline s32 Reset(QvFileHandle) { return 1; }

inline int Silent(const char*, ...) { return 0; }

// The engine body, started on first use.
inline QvAudioBody* Body() {
  static QvAudioBody* body = [] {
    gQvPrint = Silent;
    QvDebug::SetHaltOnAssert(0);
    iop::ResetForTest();
    for (const char* m : {"LIBSD.IRX", "SDRDRV.IRX", "SPU_IOP.IRX"}) sceSifLoadModule(m, 0, nullptr);
    QvAudioBody::SetFileCallbacks(Open, Close, Read, Seek, Size, Tell, 0, Reset);
    QvAudioConfig config;
    config.mMemorySize = 1024000;
    config.mpMemory = ee::ArenaAlloc(1024000, 64);
    QvAudioBody* b = nullptr;
    CreateAudioBody("fuzz:", &b, config);
    return b;
  }();
  return body;
}

// One update of the sounds started, then every sound stopped and the category unloaded.
inline void UpdateStopAndUnload(QvAudioBody* body, u32 category) {
  QvSysCommand::UpdateSounds update;
  body->ExecuteCommand(update);
  QvSysCommand::StopAllSounds stop;
  body->ExecuteCommand(stop);
  body->UnloadCategory(category);
}

}  // namespace fuzzaudio

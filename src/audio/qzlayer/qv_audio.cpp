/*
 * Puts the engine heap on the caller's memory block, then creates and initialises the audio body
 * while holding the global audio lock.
 */
#include "audio/qzlayer/qv_audio.h"

#include "audio/engine/mem_alloc.h"

s32 CreateAudioBody(const char* prefix, QvAudioBody** out, const QvAudioConfig& config) {
  if (out) *out = nullptr;
  gQvPrint("Assigning %dKb to the Audio Sub-System\n", config.mMemorySize / 1024);
  if (config.mMemorySize <= 0 || !MemAllocInit(config.mpMemory, static_cast<u32>(config.mMemorySize))) {
    gQvPrint("SOUND - Unable to allocate system ram : size (%d)\n", config.mMemorySize);
    return 0;
  }
  const s32 taken = gAudioLock.Enter();
  QvDerivedAudioBody* body = AudioNew<QvDerivedAudioBody>("QvDerivedAudioBody");
  if (!body) {
    if (taken) gAudioLock.Leave();
    return 0;
  }
  if (out) *out = body;
  if (body->Init(prefix, config)) {
    if (taken) gAudioLock.Leave();
    return 1;
  }
  // The caller's pointer was set before Init ran, so a failed body is released and the pointer
  // cleared again.
  body->Release();
  if (taken) gAudioLock.Leave();
  if (out) *out = nullptr;
  return 0;
}

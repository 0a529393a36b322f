/*
 * Builds the emitter object for a described kind and wraps the audio engine body in small
 * handle-based helpers. A caller starts a sound with PlaySample or PlayAt, keeps the handle, and
 * passes it back to move, tune or stop the sound; handle 0 stands for no sound. MoveSound and
 * SetParameter return the handle to keep from then on, so their result must be stored.
 */
#include "gameaudio/emitter.h"

#include <cstring>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "gameaudio/audio_main.h"
#include "gameaudio/car_emitters.h"
#include "gameaudio/commentary_playback.h"
#include "gameaudio/world_emitters.h"

namespace GameAudio {

void* CEmitter::operator new(std::size_t size) { return AudioHeap.Alloc(static_cast<u32>(size)); }
void CEmitter::operator delete(void* block) {
  if (block) AudioHeap.Free(block);
}

const char* EmitterKindText(s32 kind) {
  // Indexed by EmitterKind: the two empty texts fill the unnamed kinds 11 and 12 so that the
  // reverb text lands on 13.
  static constexpr const char* kTexts[kEmitterKindCount] = {
      "(focus car)\n", "(near car)\n", "(frontend)\n", "(commentary)\n", "(crash)\n", "(pits)\n", "(crowd)\n",
      "(swish)\n",     "(birds)\n",    "(traffic)\n",  "(waves)\n",      "",          "",         "(reverb)\n"};
  return kind >= 0 && kind < kEmitterKindCount ? kTexts[kind] : "";
}

CEmitter* ConstructEmitter(const EmitterDesc& d, s32 language) {
  switch (d.mEmitterKind) {
    case EMITTER_FOCUS_CAR:
      return new CFocusCar(d.mCarIndex);
    case EMITTER_NEAR_CAR:
      return new CNearCar(d.mCarIndex);
    case EMITTER_FRONTEND:
      return new CFrontend2(language);
    case EMITTER_COMMENTARY:
      return new CCommentary;
    case EMITTER_CRASH:
      return new CCrunch;
    case EMITTER_PITS:
      return new CPitEmit;
    case EMITTER_CROWD:
      return new CCrowd(d);
    case EMITTER_SWISH:
      return new CSwish(d);
    case EMITTER_REVERB:
      return new CReverbPoint(d);
    // Birds, traffic and waves have a log text but no class, so they end here too and the caller
    // must expect null.
    default:
      return nullptr;
  }
}

void StopSound(u32& handle) {
  if (!handle) return;
  if (SystemActive() && Body()) {
    QvSysCommand::StopSound stop(handle);
    Body()->ExecuteCommand(stop);
  }
  // Cleared even when no command could be sent, so that PlaySample can start a new sound on this
  // handle later.
  handle = 0;
}

void PlaySample(u32& handle, u32 category, u32 sample) {
  // A handle still set blocks the start, so calling this every tick does not restart the sound.
  if (handle || !SystemActive() || !Body()) return;
  const QvAudioEvent event(category, sample);
  handle = Body()->PlayEvent(0, event);
}

u32 PlayAt(u32 handle, u32 category, u32 sample, const f32* position) {
  QvAudioBody* body = Body();
  if (!body) return handle;
  const QvAudioEvent event(category, sample, QvVector{position[0], position[1], position[2]});
  return body->PlayEvent(handle, event);
}

u32 MoveSound(u32 handle, const f32* position, const f32* velocity) {
  QvAudioBody* body = Body();
  if (!body || !handle) return 0;
  const QvVector p{position[0], position[1], position[2]};
  const QvVector v{velocity[0], velocity[1], velocity[2]};
  return body->UpdateHandle(handle, &p, &v);
}

void SetHandleVolume(u32 handle, s32 volume) {
  QvAudioBody* body = Body();
  if (!body || !handle) return;
  QvSysCommand::SetHandleVolume c(volume, handle);
  body->ExecuteCommand(c);
}

void SetHandleVolumeScale(u32 handle, f32 scale) {
  QvAudioBody* body = Body();
  if (!body || !handle) return;
  QvSysCommand::SetHandleVolumeScale c(scale, handle);
  body->ExecuteCommand(c);
}

u32 SetParameter(u32 handle, u32 parameter, u32 value) {
  QvAudioBody* body = Body();
  // Unlike MoveSound, which gives 0 without a body, this returns the caller's handle unchanged.
  if (!body) return handle;
  return body->UpdateParameter(handle, parameter, value);
}

void AudioAssert(const char* source, s32 line, const char* text) {
  DebugPrintf("\n\n\nAUDIO ASSERT !!! ... \n");
  DebugPrintf("%s(%d) : %s\n", source, line, text);
}

}  // namespace GameAudio

/*
 * Turns the frontend's sound requests into messages for the game audio; without message chains,
 * starting, stopping and playing do nothing.
 */
#include "frontend/fe_sound.h"

#include "core/message_kernel.h"
#include "gameaudio/emitter.h"

FESoundObject gFESound;

void PlayFESound(int32_t sound) { gFESound.Play(sound); }

namespace {
void SendEmitter(int message) {
  if (!gpMessageChains) return;
  GameAudio::EmitterDesc desc;
  desc.mEmitterKind = GameAudio::EMITTER_FRONTEND;
  gpMessageChains->ExecuteChain(message, &desc);
}
}  // namespace

void FESoundObject::Start() { SendEmitter(CREATE_SOUND_EMITTER); }
void FESoundObject::Stop() { SendEmitter(DESTROY_SOUND_EMITTER); }
void FESoundObject::Play(int32_t sound) {
  if (!gpMessageChains) return;
  // The number goes in the first word; the other three are zero.
  int32_t record[4] = {sound, 0, 0, 0};
  gpMessageChains->ExecuteChain(FRONTEND_SOUND, record);
}

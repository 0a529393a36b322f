// The frontend sound object: it asks the game audio for the frontend emitter and plays the
// frontend's sound numbers on it, all by message.
#pragma once

#include <cstdint>

struct FESoundObject {
  uint16_t mWords[2] = {};
  void Start();              // CREATE_SOUND_EMITTER, frontend kind
  void Stop();               // DESTROY_SOUND_EMITTER, frontend kind
  void Play(int32_t sound);  // FRONTEND_SOUND with the number as the first word
};
extern FESoundObject gFESound;
// Plays a frontend sound number on gFESound.
void PlayFESound(int32_t sound);

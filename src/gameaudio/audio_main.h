// The game audio module: the kernel's audio module and the game-side sound manager.
//
// The kernel runs CAudioMain (only while AudioEnabled): Init after "AudioHeap" is open, then
// SetOutputMode; ReInit, Clean, and Update at most once per displayed frame (every frame while
// paused); main calls Shutdown at demo exit. GameAudioUpdate::CAudioUpdate is the game module's
// sound manager, run with the game singleton's other managers.
//
// This least form keeps the entry points and their order: Init starts the audio engine on a block
// of GameSystemHeap (the file callbacks, the body, the six start commands), Update runs the
// engine's per-tick update, Shutdown stops everything and releases the engine. Nothing the game
// plays is heard yet: no category is registered and group 0 stays silent.
//
// Lifetime: one CAudioMain in static storage, reached through gpAudioMain. Main thread only.
#pragma once

#include "core/message_kernel.h"
#include "platform/ee/types.h"

class QvAudioBody;

class CAudioMain {
 public:
  void Init();
  // Sends the output-mode command when the engine is up: 0 disc or debugger file server, else 1.
  void SetOutputMode(s32 mode);
  void ReInit();
  void Clean();
  void Update();
  // Silences the output, cleans up and releases the engine (demo exit).
  void Shutdown();
  // Starts the engine once (Init calls it); the body stays null when it cannot start.
  void StartEngine();
  // The audio engine body; null while the engine is not up.
  QvAudioBody* GetAudioBody() { return mpBody; }

  QvAudioBody* mpBody = nullptr;
  void* mpEngineMemory = nullptr;
  s32 mInitialised = 0;
  s32 mOutputMode = -1;  // last mode asked for
  s32 mUpdateCount = 0;
};

extern CAudioMain* gpAudioMain;

// The three data-source switches (set by the kernel's module init by boot device): the game audio
// and the bank loader choose their file sources by them.
extern s32 AudioSourceSwitches[3];

namespace GameAudioUpdate {
// The game module's sound manager (cars, pits, crowd, weather, music, commentary playback).
class CAudioUpdate {
 public:
  void Init() {}
  void Reinit() {}
  void Update() {}
  void Clean() {}
};
}  // namespace GameAudioUpdate

namespace GameAudio {
// A flag as a handler: Handle sets the one data word; the owner clears it after acting on it.
class CHandler_Quit : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mData = 1; }
  s32 mData = 0;
};
}  // namespace GameAudio

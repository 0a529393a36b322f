// The game module's side of game audio: which car engines are heard (the focus cars and the two
// computer cars nearest to them), the pit crew's emitter while the player's car is in the pit
// lane, and the circuit's ambience (the ambient manager: "sound/enviro.dat" grouped into swish,
// crowd and reverb emitters, and the rain and thunder of the weather). It runs on the 24 Hz game
// tick while a race runs unpaused and no replay plays, and never touches the audio engine: it
// only sends emitter requests and LIMITER_SOUND.
#pragma once

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "gameaudio/ambience_file.h"
#include "gameaudio/audio_handlers.h"

namespace GameAudioUpdate {

class CHandler_DynamicWeather : public GameAudio::CHandler_DynamicWeather {};

class CAmbientManager {
 public:
  virtual ~CAmbientManager() = default;
  void Load();
  void ReInit() {}
  void Clean();
  void Update();
  // Groups the records in place (SWSH, CRWD, WAVE) and requests one emitter per group.
  static void GroupAndRequest(AmbienceRecord* records, u32 count);

  cRESOURCE mFile;
  u32 mRecordCount = 0;
  u32 mRain = 0;
  u32 mThunder = 0;
  CHandler_DynamicWeather mWeather;
};

// GAME_STATE_CAR_TYPE records {car, type}, at most 48 between two ticks.
class CHandler_GameStateCarType : public MESSAGE_HANDLER {
 public:
  static constexpr s32 kListSize = 48;
  void Handle(void* record) override;
  struct Entry {
    s32 mCar;
    s32 mType;
  } mList[kListSize] = {};
  s32 mCount = 0;
};
class CHandler_PlayerCarEnteredPitlane : public GameAudio::CHandler_Flag {};
class CHandler_PlayerCarLeftPitlane : public GameAudio::CHandler_Flag {};
// SOUND_TOGGLE with the word 3 switches the near cars' engines.
class CHandler_SOUND_TOGGLE : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mFlag = 0;
};

class CAudioUpdate {
 public:
  void Init();
  void Reinit();
  void Update();
  void Clean();

  // The engine emitter kind of a car's type (-1: none).
  static s32 KindOf(s32 type);

  CAmbientManager mAmbient;
  CHandler_GameStateCarType mTypes;
  CHandler_PlayerCarEnteredPitlane mEntered;
  CHandler_PlayerCarLeftPitlane mLeft;
  s32 mCarTypes[kCarCount] = {};
  s32 mHasEmitter[kCarCount] = {};
  CHandler_SOUND_TOGGLE mToggle;
  s32 mEngineSoundsOn = 1;

 private:
  void SendEngine(int message, s32 car, s32 type);
  void DestroyEngines();
  void TypeChanges();
  void SelectEngines();
  void PitLaneSounds();
};

}  // namespace GameAudioUpdate

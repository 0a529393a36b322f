// The game audio module: the kernel's audio module and the game-side sound driver.
//
// CAudioMain starts the audio engine once (its first Init) and hands it the game's file access,
// registers the sample banks (categories) that the current GameState needs at Init and unloads
// them at Clean, keeps the registry of sound emitters, the four listeners, the output buses, the
// in-game music and the commentary switch, and turns a set of game messages into sound. The
// kernel calls Init after "AudioHeap" is open, then SetAssertHalt; ReInit, Clean, and Update once
// per audio tick (0.02 s, also while paused); main calls Shutdown at demo exit. Everything else
// reaches the engine through this module (gpAudioMain).
//
// GameAudioUpdate::CAudioUpdate (audio_update.h) is the game module's side: it decides which car
// engines are heard and owns the circuit's ambience.
//
// Lifetime: one CAudioMain in static storage, reached through gpAudioMain. Main thread only.
#pragma once

#include "gameaudio/audio_handlers.h"
#include "gameaudio/emitter.h"
#include "gameaudio/listeners.h"
#include "gameaudio/sequences.h"
#include "platform/ee/types.h"

class QvAudioBody;

// Category slots of the module's table.
namespace GameAudio {
enum CategorySlot : s32 {
  kSlotBackfire = 0,
  kSlotEngineExterior = 1,  // the team row's second name
  kSlotEngineInterior = 2,  // the team row's first name
  kSlotEngineOther = 3,     // the team row's third name: the computer cars
  kSlotCrash = 4,
  kSlotCrowd = 5,
  kSlotEnvironment = 6,
  kSlotInterface = 7,
  kSlotFrontendMusic = 9,
  kSlotLanguageNames = 10,
  kSlotPits = 12,
  kSlotGrid = 13,
  kSlotTyresDry = 14,
  kSlotTyresWet = 15,
  kSlotRain = 16,
  kSlotFailure = 17,
  kSlotQrnMain = 18,
  kSlotQrnStitch = 19,
  kSlotKedoMain = 20,
  kSlotKedoStitch = 21,
  kSlotInstructorMain = 22,
  kSlotInstructorStitch = 23,
  kSlotMusic = 24,
  kSlotGameBreaker = 25,
  kSlotGrandPrixIntro = 26,
};
constexpr s32 kCategorySlotCount = 27;
constexpr s32 kEmitterCapacity = 144;
constexpr s32 kListenerCount = 4;
// The effects bus gets this share of the effects volume.
constexpr f32 kEffectsScale = 0.5f;

// Output buses: 0 master, 1 music, 2 commentary, 3 effects.
void SetBus(s32 bus, u32 percent);
}  // namespace GameAudio

class GAMEAUDIO_CLASS {
 public:
  virtual ~GAMEAUDIO_CLASS() = default;
  virtual void DebugDraw() = 0;
  virtual void Init() = 0;
  virtual void ReInit() = 0;
  virtual void Clean() = 0;
  virtual void Shutdown() = 0;
  virtual void Update() = 0;
  virtual s32 IsUnderCover() = 0;
  virtual u32 PlayAt(u32 handle, u32 category, u32 sample, f32 x, f32 y, f32 z) = 0;
  virtual s32 PitInteractionSeen() = 0;
  virtual s32 IsPaused() = 0;
  virtual s32 IsAudioActive() = 0;
  virtual QvAudioBody* GetAudioBody() = 0;
  virtual u32 GetCategory(s32 slot) = 0;
  virtual u32 GetPlayerCount() = 0;
  virtual void CreateEmitter(const GameAudio::EmitterDesc& desc) = 0;
  virtual void DestroyEmitter(const GameAudio::EmitterDesc& desc) = 0;
  virtual void ActivateMixer() = 0;
  virtual void SetAssertHalt(s32 halt) = 0;
  virtual s32& GetStartSequenceFlag() = 0;
};

namespace GameAudio {
class CHandler_CreateSoundEmitter : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};
class CHandler_DestroySoundEmitter : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};
class CHandler_PlayerCarEnteredPitlane : public CHandler_Flag {};
}  // namespace GameAudio

class CAudioMain : public GAMEAUDIO_CLASS {
 public:
  CAudioMain();
  ~CAudioMain() override;

  void DebugDraw() override;
  void Init() override;
  void ReInit() override;
  void Clean() override;
  void Shutdown() override;
  void Update() override;
  s32 IsUnderCover() override;
  u32 PlayAt(u32 handle, u32 category, u32 sample, f32 x, f32 y, f32 z) override;
  s32 PitInteractionSeen() override { return mPitLane.mFlag; }
  s32 IsPaused() override { return mPaused; }
  s32 IsAudioActive() override { return 1; }
  QvAudioBody* GetAudioBody() override { return mpBody; }
  u32 GetCategory(s32 slot) override;
  u32 GetPlayerCount() override { return mListenerCount; }
  void CreateEmitter(const GameAudio::EmitterDesc& desc) override;
  void DestroyEmitter(const GameAudio::EmitterDesc& desc) override;
  void ActivateMixer() override;
  void SetAssertHalt(s32 halt) override;
  s32& GetStartSequenceFlag() override { return mStartSequence; }

  // Engine start (once) and the banks of a game state (audio_banks.cpp).
  void StartEngine();
  void RegisterCategories(s32 gameState);
  void AllocMusicMem();
  void UnloadBanks();
  // The audio system's active flag (module flag bit 0).
  bool SystemActive() const { return (mFlags & kFlagSystemActive) != 0; }
  // Destroys every registered emitter (deactivating them while the system is active).
  void DestroyAllEmitters();
  // The in-game music (forced or not) and its stop.
  void PlayInGameMusic(bool forced);
  void StopMusic();
  s32 EmitterCount() const { return mEmitterCount; }
  GameAudio::CEmitter* Emitter(s32 i) const { return mpEmitters[i]; }

  static constexpr u32 kFlagSystemActive = 0x1;
  static constexpr u32 kFlagMixerActive = 0x2;

  GameAudio::CListener mListeners[GameAudio::kListenerCount];
  GameAudio::CEmitter* mpEmitters[GameAudio::kEmitterCapacity] = {};
  QvAudioBody* mpBody = nullptr;
  u32 mCategories[GameAudio::kCategorySlotCount] = {};

  GameAudio::CHandler_CreateSoundEmitter mCreate;
  GameAudio::CHandler_DestroySoundEmitter mDestroy;
  GameAudio::CHandler_ActivateAudioSystem mAudioSystem;
  GameAudio::CHandler_ActivateMixer mMixer;
  GameAudio::CHandler_Failure mFailure;
  GameAudio::CHandler_Damages mDamages;
  GameAudio::CHandler_SessionStart mSessionStart;
  GameAudio::CHandler_SessionEnd mSessionEnd;
  GameAudio::CHandler_SessionAdvance mSessionAdvance;
  GameAudio::CHandler_SessionRestart mSessionRestart;
  GameAudio::CHandler_Pause mPause;
  GameAudio::CHandler_Unpause mUnpause;
  GameAudio::CHandler_Quit mQuit;
  GameAudio::CHandler_PitLaneHandler mPitLane;
  GameAudio::CHandler_ReplayState mReplayState;
  GameAudio::CHandler_PlayerCarEnteredPitlane mEnteredPitLane;
  GameAudio::CHandler_SET_STEREO mStereo;
  GameAudio::CHandler_SET_HEADPHONES mHeadphones;
  GameAudio::CHandler_SET_SFX_VOL mEffectsVolume;
  GameAudio::CHandler_SET_COMMENTARY_VOL mCommentaryVolume;
  GameAudio::CHandler_SET_MUSIC_VOL mMusicVolume;
  GameAudio::CHandler_AudioTraceOn mAudioTrace;
  GameAudio::CHandler_StartMusic mStartMusic;

  u32 mMusicHandle = 0;
  s32 mDamageFlags[GameAudio::kListenerCount][2] = {};
  s32 mLastReplayState = 0;
  s32 mEmitterCount = 0;
  u32 mListenerCount = 0;
  u32 mFlags = 0;
  s32 mPaused = 0, mQuitting = 0, mPausedByMessage = 0;
  s32 mStartSequence = 0;
  void* mpMusicBlock = nullptr;
  u32 mMusicBlockSize = 0;
  s32 mCategoriesRegistered = 0, mCommentaryRegistered = 0;
  u32 mLanguage = 0;
  f32 mProgressTotal = 0.0f, mProgressStep = 0.0f;
  GameAudio::RaceStartAudio mRaceStart;
  GameAudio::HeroShotAudio mHeroShot;
  GameAudio::CGPIntroAudio mGPIntro;
  GameAudio::CTopSixAudio mTopSix;
  GameAudio::CGameBreakerCrashAudio mGameBreaker;
  s32 mMusicPlaying = 0;
  s32 mSessionStarted = 0;
  s32 mLastMusicTrack = -1;
  u32 mLastCommentaryMusic = 0;

  // The engine's memory block (GameSystemHeap).
  void* mpEngineMemory = nullptr;
  // Volume words taken from the settings until the frontend sends its first word (see Init).
  s32 mVolumesSeeded = 0;

 private:
  void ChainAll();
  void UnchainAll();
  void FailureAndDamageSounds();
  void PauseHandling();
  void Pause();
  void Unpause();
  void MusicStep();
  void SendEffectsBus();
};

extern GAMEAUDIO_CLASS* gpAudioMain;
// The module object itself (tests and the wiring reach its state through it).
CAudioMain& TheAudioMain();

// The three data-source switches (set by the kernel's module init by boot device); the second
// is the commentary switch's start value.
extern s32 AudioSourceSwitches[3];

namespace GameAudio {
// The module's engine body (null while the engine is not up).
QvAudioBody* Body();
// The module's category number of a slot.
u32 Category(s32 slot);
bool Paused();
bool SystemActive();
u32 PlayerCount();
// The commentary folder of a language value ("Sound/COMM_ENG/" for any value without its own).
const char* CommentaryFolder(u32 language);
// The engine banks of slots 2, 1 and 3: the first human player's team row in a single-player
// mode, else the default row.
void EngineRowNames(const char** first, const char** second, const char** third);
// Hands the engine the module's file functions (streamed files share the buffers of two groups).
void InstallFileCallbacks();
}  // namespace GameAudio

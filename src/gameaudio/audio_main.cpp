/*
 * Runs game audio from a single static CAudioMain: it owns the emitters, drives the listeners and
 * turns stored messages into engine commands. Init starts the engine, chains the handlers,
 * registers the sound categories and then calls ReInit, which requests the emitters that suit the
 * game state. From then on Update does the work of one tick: system switches, pause state, one-off
 * sounds, listeners, emitters, the engine's own update, and last volumes and music. Clean undoes
 * Init's chains and emitters, and Shutdown also releases the engine. Most engine calls are skipped
 * while mpBody is null, so the bookkeeping goes on without an engine.
 */
#include "gameaudio/audio_main.h"

#include <cstring>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "commentary/commentary_world.h"
#include "core/debug_output.h"
#include "core/game_heaps.h"
#include "core/game_states.h"
#include "core/launcher_args.h"
#include "core/messages.h"
#include "core/settings.h"
#include "gameaudio/audio_links.h"

namespace {
CAudioMain gAudioMain;

// Far away on every axis: positioned sounds fall silent while the game is paused.
constexpr f32 kFarAway = 9999999.0f;
constexpr s32 kStartDelayTicks = 20;
constexpr s32 kGameTypeTeamDual = 4;
constexpr s32 kVolumeDefault = 100;
constexpr s32 kMusicLogChannel = 1;

enum CommentaryMusicChoice : s32 { kChoiceNeither = 0, kChoiceMusic = 1, kChoiceCommentary = 2 };

s32 ReadGameState(s32 fallback) { return SettingExists("GameState") ? SettingS32("GameState", fallback) : fallback; }

// The request travels through the message chain instead of calling CreateEmitter directly, so it
// has an effect only while mCreate is chained.
void SendEmitterRequest(s32 kind) {
  GameAudio::EmitterDesc d = GameAudio::MakeDesc(kind);
  gpMessageChains->ExecuteChain(CREATE_SOUND_EMITTER, &d);
}

}  // namespace

GAMEAUDIO_CLASS* gpAudioMain = &gAudioMain;
s32 AudioSourceSwitches[3] = {0, 0, 0};

CAudioMain& TheAudioMain() { return gAudioMain; }

namespace GameAudio {

QvAudioBody* Body() { return gAudioMain.mpBody; }
u32 Category(s32 slot) { return gAudioMain.GetCategory(slot); }
bool Paused() { return gAudioMain.mPaused != 0; }
bool SystemActive() { return gAudioMain.SystemActive(); }
u32 PlayerCount() { return gAudioMain.mListenerCount; }

// Each bus has a command type of its own, hence the switch. Any number other than 0, 1 or 2 lands
// on group 3, and without an engine the volume is dropped, not remembered.
void SetBus(s32 bus, u32 percent) {
  QvAudioBody* body = Body();
  if (!body) return;
  switch (bus) {
    case 0: {
      QvSysCommand::SetGroupVolume0 c(percent);
      body->ExecuteCommand(c);
      break;
    }
    case 1: {
      QvSysCommand::SetGroupVolume1 c(percent);
      body->ExecuteCommand(c);
      break;
    }
    case 2: {
      QvSysCommand::SetGroupVolume2 c(percent);
      body->ExecuteCommand(c);
      break;
    }
    default: {
      QvSysCommand::SetGroupVolume3 c(percent);
      body->ExecuteCommand(c);
      break;
    }
  }
}

void CHandler_CreateSoundEmitter::Handle(void* record) {
  if (record) gAudioMain.CreateEmitter(*static_cast<const EmitterDesc*>(record));
}
void CHandler_DestroySoundEmitter::Handle(void* record) {
  if (record) gAudioMain.DestroyEmitter(*static_cast<const EmitterDesc*>(record));
}

}  // namespace GameAudio

using namespace GameAudio;

CAudioMain::CAudioMain() {
  for (s32 i = 0; i < kListenerCount; ++i) mListeners[i].SetNumber(i);
}

CAudioMain::~CAudioMain() = default;

void CAudioMain::DebugDraw() {
  for (s32 i = 0; i < mEmitterCount; ++i) mpEmitters[i]->DebugDraw();
}

u32 CAudioMain::GetCategory(s32 slot) {
  // A slot outside the table gives category 0 instead of reading past the array.
  if (slot < 0 || slot >= kCategorySlotCount) return 0;
  return mCategories[slot];
}

s32 CAudioMain::IsUnderCover() { return AudioUnderCover; }

u32 CAudioMain::PlayAt(u32 handle, u32 category, u32 sample, f32 x, f32 y, f32 z) {
  // Without an engine the caller gets its own handle back, so a stored handle is left as it was.
  if (!mpBody) return handle;
  const QvAudioEvent event(category, sample, QvVector{x, y, z});
  return mpBody->PlayEvent(handle, event);
}

void CAudioMain::ActivateMixer() {
  if (mpBody) {
    QvSysCommand::StartOutput start;
    mpBody->ExecuteCommand(start);
  }
  mFlags |= kFlagMixerActive;
}

void CAudioMain::SetAssertHalt(s32 halt) {
  if (!SystemActive() || !mpBody) return;
  QvSysCommand::SetAssertMode mode(static_cast<u32>(halt));
  mpBody->ExecuteCommand(mode);
}

// --- Emitter registry ------------------------------------------------------------------------

void CAudioMain::CreateEmitter(const EmitterDesc& request) {
  // A local copy keeps the search and the construction independent of the sender's record.
  const EmitterDesc desc = request;
  for (s32 i = 0; i < mEmitterCount; ++i) {
    // One emitter may exist per kind as IsKind judges it. A repeated request leaves the running
    // emitter untouched.
    if (mpEmitters[i]->IsKind(desc)) {
      DebugPrintf("*** Emitter requested more than once %s", EmitterKindText(desc.mEmitterKind));
      return;
    }
  }
  CEmitter* e = ConstructEmitter(desc, static_cast<s32>(mLanguage));
  if (!e) {
    DebugPrintf("*** Emitter allocation failed\n");
    return;
  }
  // A request made while the system is inactive is discarded, not queued: the new emitter is
  // deleted and must be requested again later.
  if (!SystemActive()) {
    delete e;
    return;
  }
  if (!e->Activate()) {
    DebugPrintf("*** Emitter activation failed\n");
    delete e;
    return;
  }
  // The emitter is already active at this point, so Deactivate has to undo that before the delete
  // when the registry is full.
  if (mEmitterCount >= kEmitterCapacity) {
    e->Deactivate();
    delete e;
    return;
  }
  mpEmitters[mEmitterCount++] = e;
}

void CAudioMain::DestroyEmitter(const EmitterDesc& request) {
  const EmitterDesc desc = request;
  for (s32 i = 0; i < mEmitterCount; ++i) {
    CEmitter* e = mpEmitters[i];
    if (!e->IsKind(desc)) continue;
    if (SystemActive()) e->Deactivate();
    delete e;
    // The last emitter fills the gap, so the array stays dense but its order changes. With five
    // emitters, removing index 1 moves index 4 there, clears entry 4 and leaves a count of 4.
    --mEmitterCount;
    mpEmitters[i] = mpEmitters[mEmitterCount];
    mpEmitters[mEmitterCount] = nullptr;
    return;
  }
}

void CAudioMain::DestroyAllEmitters() {
  for (s32 i = 0; i < mEmitterCount; ++i) {
    if (SystemActive()) mpEmitters[i]->Deactivate();
    delete mpEmitters[i];
    mpEmitters[i] = nullptr;
  }
  mEmitterCount = 0;
}

// --- Life cycle --------------------------------------------------------------------------------

void CAudioMain::ChainAll() {
  // Every handler chained here has its counterpart in UnchainAll, and an addition must go into
  // both. Init does not unchain first, so Clean has to run between two calls of Init.
  Chain(CREATE_SOUND_EMITTER, &mCreate);
  Chain(DESTROY_SOUND_EMITTER, &mDestroy);
  Chain(ACTIVATE_AUDIO_SYSTEM, &mAudioSystem);
  Chain(ACTIVATE_MIXER, &mMixer);
  Chain(CAR_FAILURE, &mFailure);
  Chain(CAR_DAMAGE_UPDATED, &mDamages);
  Chain(START_OF_SESSION, &mSessionStart);
  Chain(ADVANCE_TO_NEXT_SESSION, &mSessionAdvance);
  Chain(RESTART_CURRENT_SESSION, &mSessionRestart);
  Chain(PLAYER_CAR_ENTERED_PITLANE, &mEnteredPitLane);
  Chain(GAME_PAUSED, &mPause);
  Chain(GAME_UNPAUSED, &mUnpause);
  Chain(QUIT_GAME, &mQuit);
  Chain(REPLAY_STATE_CHANGE, &mReplayState);
  Chain(PIT_LANE_INTERACTION, &mPitLane);
  Chain(START_AUDIO_DEGUG0, &mAudioTrace);
  Chain(START_AUDIO_DEGUG7, &mStereo);
  Chain(START_AUDIO_DEGUG5, &mEffectsVolume);
  Chain(START_AUDIO_DEGUG6, &mCommentaryVolume);
  Chain(START_AUDIO_DEGUG9, &mMusicVolume);
  Chain(START_INGAME_MUSIC, &mStartMusic);
  mRaceStart.Chain();
  mHeroShot.Chain();
  mGPIntro.Chain();
  mTopSix.Chain();
  mGameBreaker.Chain();
}

// The session-end handler is never chained (see the header's note in docs/sound.md), so it is
// not unchained either: the kernel would report the unknown handler.
void CAudioMain::UnchainAll() {
  Unchain(CREATE_SOUND_EMITTER, &mCreate);
  Unchain(DESTROY_SOUND_EMITTER, &mDestroy);
  Unchain(ACTIVATE_AUDIO_SYSTEM, &mAudioSystem);
  Unchain(ACTIVATE_MIXER, &mMixer);
  Unchain(CAR_FAILURE, &mFailure);
  Unchain(CAR_DAMAGE_UPDATED, &mDamages);
  Unchain(START_OF_SESSION, &mSessionStart);
  Unchain(ADVANCE_TO_NEXT_SESSION, &mSessionAdvance);
  Unchain(RESTART_CURRENT_SESSION, &mSessionRestart);
  Unchain(PLAYER_CAR_ENTERED_PITLANE, &mEnteredPitLane);
  Unchain(GAME_PAUSED, &mPause);
  Unchain(GAME_UNPAUSED, &mUnpause);
  Unchain(QUIT_GAME, &mQuit);
  Unchain(REPLAY_STATE_CHANGE, &mReplayState);
  Unchain(PIT_LANE_INTERACTION, &mPitLane);
  Unchain(START_AUDIO_DEGUG0, &mAudioTrace);
  Unchain(START_AUDIO_DEGUG7, &mStereo);
  Unchain(START_AUDIO_DEGUG5, &mEffectsVolume);
  Unchain(START_AUDIO_DEGUG6, &mCommentaryVolume);
  Unchain(START_AUDIO_DEGUG9, &mMusicVolume);
  Unchain(START_INGAME_MUSIC, &mStartMusic);
  mRaceStart.Unchain();
  mHeroShot.Unchain();
  mGPIntro.Unchain();
  mTopSix.Unchain();
  mGameBreaker.Unchain();
}

void CAudioMain::Init() {
  // The engine comes first because the volume and emitter steps below send commands to it.
  StartEngine();
  DestroyAllEmitters();
  mListenerCount = 0;
  mQuitting = 0;
  mStartSequence = 0;
  mLastReplayState = 0;
  // The frontend sends each volume option when it changes; until its first word arrives the
  // stored words are the options' values in the settings store (the console's frontend sends
  // them in its first tick, which a race started without the menus never sees).
  if (!mVolumesSeeded) {
    // Seeding happens once for the object's lifetime; a later Init keeps the volumes that messages
    // have stored since. Only the commentary bus is sent here, as ReInit sends the effects and
    // music buses itself.
    mVolumesSeeded = 1;
    mEffectsVolume.mValue = static_cast<u32>(SettingU8("EffectVolume", kVolumeDefault));
    mMusicVolume.mValue = static_cast<u32>(SettingU8("MusicVolume", kVolumeDefault));
    mCommentaryVolume.mValue = static_cast<u32>(SettingU8("CommentaryVolume", kVolumeDefault));
    SetBus(2, mCommentaryVolume.mValue);
  }
  // The handlers must be chained before ReInit, whose emitter requests arrive through
  // CREATE_SOUND_EMITTER, and the categories are registered before any of those emitters is built.
  ChainAll();
  RegisterCategories(ReadGameState(static_cast<s32>(GameState::kFrontend)));
  ReInit();
  // Shutdown turns bus 0 down to 0, so a new start has to open it again.
  SetBus(0, 100);
}

void CAudioMain::SendEffectsBus() {
  // The cast drops the fraction of the scaled volume, so the bus receives a whole percentage.
  SetBus(3, static_cast<u32>(kEffectsScale * static_cast<f32>(mEffectsVolume.mValue)));
}

void CAudioMain::ReInit() {
  // The fallback state below equals the frontend's, so this separate test is what keeps a missing
  // setting from creating the frontend emitter.
  const bool haveState = SettingExists("GameState");
  const s32 state = SettingS32("GameState", static_cast<s32>(GameState::kFrontend));
  const s32 gameType = SettingU8("GameType", 0);
  const s32 players = SettingU8("PlayerCount", 1);
  if (haveState && state == static_cast<s32>(GameState::kRace)) {
    SendEmitterRequest(EMITTER_CRASH);
    SendEmitterRequest(EMITTER_COMMENTARY);
    SendEmitterRequest(EMITTER_FRONTEND);
    // Game type 0 with one player leaves the delay word as it was. Any other race, such as type 0
    // with two players, sets it to 20.
    if (!(gameType == 0 && players == 1)) FocusCarStartDelay = kStartDelayTicks;
  } else if (haveState && state == static_cast<s32>(GameState::kFrontend)) {
    SendEmitterRequest(EMITTER_FRONTEND);
  }
  mPaused = 0;
  mPausedByMessage = 0;
  // Game type 4 gets one listener whatever the player count; other types get one per player,
  // capped at kListenerCount.
  mListenerCount = gameType == kGameTypeTeamDual ? 1u : static_cast<u32>(players);
  if (mListenerCount > kListenerCount) mListenerCount = kListenerCount;
  for (u32 i = 0; i < mListenerCount; ++i) mListeners[i].Activate(static_cast<s32>(i));
  mRaceStart.ReInit();
  mHeroShot.ReInit();
  mTopSix.ReInit();
  mGPIntro.ReInit();
  SendEffectsBus();
  // Taking the current choice as the last one keeps MusicStep from seeing a change in the first
  // tick. The track is set to -1, which equals no stored track number, so the first
  // PlayInGameMusic always counts as a track change.
  mLastCommentaryMusic = static_cast<u32>(SettingU8("CommentaryMusic", 0));
  mLastMusicTrack = -1;
  mMusicPlaying = 0;
  mSessionStarted = 0;
  CommentarySwitch = 0;
  gpMessageChains->ExecuteChain(STOP_COMMENTARY, nullptr);
  // Outside the frontend the music bus stays at 0 until Update sees the session start.
  SetBus(1, haveState && state == static_cast<s32>(GameState::kFrontend) ? mMusicVolume.mValue : 0);
}

void CAudioMain::Clean() {
  DestroyAllEmitters();
  mListenerCount = 0;
  UnchainAll();
  // Sounds are stopped before the banks are unloaded, so that none is still playing from sample
  // data that is about to go.
  if (mpBody) {
    QvSysCommand::StopAllSounds stop;
    mpBody->ExecuteCommand(stop);
  }
  UnloadBanks();
}

void CAudioMain::Shutdown() {
  // The engine is taken down only when DemoMode is set; otherwise the call prints a message and
  // changes nothing.
  if (!DemoMode) {
    DebugPrintf("*** UM, WHY AM I HERE?  TELL Tobrin! ***\n");
    return;
  }
  SetBus(0, 0);
  // Clean must run while the system flag is still set, because emitters are deactivated before
  // deletion only then, and while mpBody still exists to take the stop command. The engine memory
  // is freed last, after the body's release.
  Clean();
  if (mpBody) {
    mpBody->Release();
    mpBody = nullptr;
  }
  mFlags &= ~kFlagSystemActive;
  if (mpEngineMemory) GameSystemFree(mpEngineMemory, 16);
  mpEngineMemory = nullptr;
}

// --- One audio tick ----------------------------------------------------------------------------

void CAudioMain::Pause() {
  mPaused = 1;
  mPausedByMessage = 1;
  if (mpBody) {
    QvSysCommand::PauseAllSounds pause;
    mpBody->ExecuteCommand(pause);
    const QvVector far{kFarAway, kFarAway, kFarAway};
    const QvVector zero{};
    mpBody->SetListener(&far, &zero, &zero, &zero);
  }
  if (mMusicPlaying) SendEffectsBus();
}

void CAudioMain::Unpause() {
  // This message goes out even when the game is quitting. The return below then leaves mPaused set
  // and the sounds unresumed; ReInit clears the pause state.
  if (Links::ReplayDucksAtUnpause()) {
    s32 word = 0;
    gpMessageChains->ExecuteChain(VOL_SET_DURING_BREAKAWAY_CAM, &word);
  }
  if (mQuitting) return;
  mPaused = 0;
  mPausedByMessage = 0;
  if (mpBody) {
    QvSysCommand::ResumeAllSounds resume;
    mpBody->ExecuteCommand(resume);
  }
  if (mMusicPlaying) SendEffectsBus();
}

void CAudioMain::PauseHandling() {
  // Quit is handled before the pause flags, so an unpause arriving in the same tick already finds
  // mQuitting set and does not resume the sounds just stopped.
  if (mQuit.mData) {
    mQuit.mData = 0;
    mQuitting = 1;
    if (mpBody) {
      QvSysCommand::StopAllSounds stop;
      mpBody->ExecuteCommand(stop);
    }
  }
  // Only one flag is taken per tick and pause goes first. If both are raised, the sounds pause now
  // and the untouched unpause flag is acted on in the next tick.
  if (mPause.Take()) {
    Pause();
  } else if (mUnpause.Take()) {
    Unpause();
  }
}

void CAudioMain::FailureAndDamageSounds() {
  // There is one failure record, so at most one failure sounds per tick. Kinds without a case of
  // their own use sample 218.
  if (mFailure.mFlag) {
    mFailure.mFlag = 0;
    u32 sample = 218;
    switch (mFailure.mRecord.mKind) {
      case ENGINE_FAILURE:
        sample = 216;
        break;
      case GEARBOX_FAILURE:
        sample = 197;
        break;
      case BRAKEDISC_FAILURE:
        sample = 198;
        break;
      default:
        break;
    }
    CarState car;
    Links::GetCarState(mFailure.mRecord.mCar, &car);
    PlayAt(0, Category(kSlotFailure), sample, car.mPosition[0], car.mPosition[1], car.mPosition[2]);
  }
  for (s32 i = 0; i < mDamages.mCount; ++i) {
    const CarDamageUpdateRecord& r = mDamages.mRecords[i];
    // A record is heard only if at least one of its three values has reached 1.0.
    if (r.mValues[0] < 1.0f && r.mValues[1] < 1.0f && r.mValues[2] < 1.0f) continue;
    s32 p = -1;
    // The search looks for a listener following the damaged car. If none does, p stays -1 and the
    // once-only flags below are bypassed, so every qualifying record of that car plays.
    for (u32 l = 0; l < mListenerCount; ++l) {
      if (mListeners[l].mFollowedCar == r.mCar) {
        p = mListeners[l].mCameraPlayer;
        break;
      }
    }
    if (p >= 0 && p < kListenerCount) {
      // Each camera player has two flags, the second for records whose third value reached 1.0.
      // Values of 0.2, 1.0 and 0.0 use flag 0 and 0.2, 0.0 and 1.0 use flag 1, so each sort sounds
      // once until a pit lane entry clears them.
      s32& flag = mDamageFlags[p][r.mValues[2] >= 1.0f ? 1 : 0];
      if (flag) continue;
      flag = 1;
    }
    CarState car;
    Links::GetCarState(r.mCar, &car);
    PlayAt(0, Category(kSlotFailure), 203, car.mPosition[0], car.mPosition[1], car.mPosition[2]);
  }
  // Going back to 0 makes the handler fill the ring from its first entry again for the next tick.
  mDamages.mCount = 0;
}

void CAudioMain::StopMusic() {
  if (!mMusicPlaying) return;
  StopSound(mMusicHandle);
  mMusicPlaying = 0;
}

void CAudioMain::PlayInGameMusic(bool forced) {
  const s32 track = SettingU8("MusicTrack", 0);
  bool changed = false;
  if (track != mLastMusicTrack) {
    mLastMusicTrack = track;
    changed = true;
  }
  // MusicStep calls this every tick while music is chosen, so a track that is already playing must
  // be left alone unless the track setting changed or the caller forces a restart.
  if (!forced && !changed && mMusicPlaying) return;
  DebugChannelPrintf(kMusicLogChannel, "*************************\n");
  DebugChannelPrintf(kMusicLogChannel, "PLAYING IN-GAME MUSIC : Track %d\n", track);
  DebugChannelPrintf(kMusicLogChannel, "*************************\n");
  u32 sample = DemoMode ? 253 : 254;
  // Tracks 1 to 4 map to samples 255 to 258, so track 3 plays 257. Any other number keeps the
  // default chosen above, 253 in demo mode and 254 otherwise.
  if (track >= 1 && track <= 4) sample = 254 + static_cast<u32>(track);
  // The old sound has to stop first, as its handle is overwritten on the next line.
  StopMusic();
  mMusicHandle = PlayAt(0, Category(kSlotMusic), sample, 0.0f, 0.0f, 0.0f);
  mMusicPlaying = 1;
  SendEffectsBus();
}

void CAudioMain::MusicStep() {
  const u32 choice = static_cast<u32>(SettingU8("CommentaryMusic", 0));
  // A changed choice first silences both sides, commentary and music; the switch below then starts
  // whichever is now chosen in the same tick.
  if (choice != mLastCommentaryMusic) {
    mLastCommentaryMusic = choice;
    gpMessageChains->ExecuteChain(STOP_COMMENTARY, nullptr);
    CommentarySwitch = 0;
    gpMessageChains->ExecuteChain(STOP_COMMENTARY, nullptr);
    StopMusic();
  }
  switch (choice) {
    case kChoiceMusic:
      PlayInGameMusic(false);
      break;
    case kChoiceNeither:
      // This repeats every tick while neither is chosen, so commentary cannot stay switched on
      // from elsewhere.
      CommentarySwitch = 0;
      gpMessageChains->ExecuteChain(STOP_COMMENTARY, nullptr);
      break;
    case kChoiceCommentary:
      CommentarySwitch = 1;
      break;
    default:
      break;
  }
}

void CAudioMain::Update() {
  CrowdStartToken = 0;
  if (mAudioTrace.Take() && mpBody) {
    QvSysCommand::EnableDebugChannel channel(mAudioTrace.mValue);
    mpBody->ExecuteCommand(channel);
  }
  // The mixer flag is looked at only while the mixer is inactive, so later messages neither
  // restart the output nor get consumed.
  if (!(mFlags & kFlagMixerActive) && mMixer.Take()) ActivateMixer();
  // The same message switches the system on and off in turn. Emitters stay registered while it is
  // off, which is why they can be activated again here without new requests.
  if (mAudioSystem.Take()) {
    if (!SystemActive()) {
      for (s32 i = 0; i < mEmitterCount; ++i) mpEmitters[i]->Activate();
      mFlags |= kFlagSystemActive;
    } else {
      for (s32 i = 0; i < mEmitterCount; ++i) mpEmitters[i]->Deactivate();
      mFlags &= ~kFlagSystemActive;
    }
  }
  // Replay changes are turned into pause flags before PauseHandling so that they act in this tick:
  // going from 2 to 3 pauses, and leaving 3 for 1 or 2 unpauses.
  const s32 replay = mReplayState.mValue;
  if (replay != mLastReplayState) {
    if (replay == 3 && mLastReplayState == 2) mPause.mFlag = 1;
    if ((replay == 1 || replay == 2) && mLastReplayState == 3) mUnpause.mFlag = 1;
    mLastReplayState = replay;
  }
  PauseHandling();
  FailureAndDamageSounds();
  mRaceStart.Update();
  mHeroShot.Update();
  mGPIntro.Update(mPaused);
  mTopSix.Update();
  mGameBreaker.Update();
  // Clearing comes after FailureAndDamageSounds, so damage received in the tick of the pit entry
  // is still judged against the old flags.
  if (mEnteredPitLane.Take()) std::memset(mDamageFlags, 0, sizeof mDamageFlags);
  for (u32 i = 0; i < mListenerCount; ++i) mListeners[i].Update();
  for (s32 i = 0; i < mEmitterCount; ++i) mpEmitters[i]->Update();
  // The engine's update follows the listeners and emitters, so it works with what they set in this
  // tick.
  if (mpBody) {
    QvSysCommand::UpdateSounds tick;
    mpBody->ExecuteCommand(tick);
  }
  // The flag is dropped without being tested, after the emitters have run, so it stays visible
  // during their update and never lasts into the next tick.
  mPitLane.mFlag = 0;
  if (mStereo.Take() && mpBody) {
    // The configurations are static because the command is given only a pointer to one of them. A
    // stored word of 0 selects mono, any other value stereo.
    static const QvSpeaker::Stereo stereo;
    static const QvSpeaker::Mono mono;
    QvSysCommand::SetSpeakerConfig speakers(mStereo.mValue == 0 ? static_cast<const QvSpeaker::Config*>(&mono)
                                                                : static_cast<const QvSpeaker::Config*>(&stereo));
    mpBody->ExecuteCommand(speakers);
  }
  if (mEffectsVolume.Take()) SendEffectsBus();
  if (mCommentaryVolume.Take()) SetBus(2, mCommentaryVolume.mValue);
  const bool frontend = SettingS32("GameState", 0) == static_cast<s32>(GameState::kFrontend);
  if (mSessionStart.Take()) {
    mSessionStarted = 1;
    SetBus(1, mMusicVolume.mValue);
    // MusicStep may have started the track already while the music bus was at 0, so the restart is
    // forced and the music begins afresh now that it can be heard.
    if (SettingU8("CommentaryMusic", 0) == kChoiceMusic) PlayInGameMusic(true);
  }
  // A volume change outside the frontend and before the session start is stored but sent as 0; the
  // session start above then sends the stored word.
  if (mMusicVolume.Take()) SetBus(1, mSessionStarted || frontend ? mMusicVolume.mValue : 0);
  // All three flags are taken before they are combined. Calling Take inside the condition would
  // stop at the first true one and leave the others raised for the next tick.
  const bool advance = mSessionAdvance.Take();
  const bool restart = mSessionRestart.Take();
  const bool ended = mSessionEnd.Take();
  if (advance || restart || ended) {
    mSessionStarted = 0;
    StopMusic();
  }
  // The request is consumed even when it arrives outside a pause. During one, stopping the track
  // lets MusicStep start it again at once if music is chosen, and clearing mPausedByMessage limits
  // this to one restart per pause.
  if (mStartMusic.Take() && mPausedByMessage) {
    StopMusic();
    mPausedByMessage = 0;
  }
  MusicStep();
}

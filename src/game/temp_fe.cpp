/*
 * Switches the program between game states and publishes the settings that other code looks up by
 * name in the data log. A REINIT_GAMESTATE request is recorded by its handler, TempFE::Update
 * turns it into STATUS_CLEAN_AND_INIT, and the ready-to-clean handler then installs the new state.
 * In the start-up state Update also runs the opening movie and, when it is over, requests the
 * frontend or a demo race. InGameFrontend registers the option fields and forwards its life-cycle
 * calls to the hooks in gFrontendLinks.
 */
#include "game/temp_fe.h"

#include <cstring>

#include "core/debug_output.h"
#include "core/game_messages.h"
#include "core/kernel.h"
#include "core/loading_screen.h"
#include "core/platform_system.h"
#include "game/game_data.h"
#include "game/gameplay_modes.h"
#include "game/progress_block.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "movie/in_game_movie.h"
#include "render/engine/scene.h"

// Counted in updates, not milliseconds: skip presses in the first 25 start-up updates after Reinit
// are dropped.
int32_t MovieSkipLockout = 25;
// The hooks may be null; the callers here test each one before using it.
GameFrontendLinks gFrontendLinks;

void PrintSessionBanner(int32_t sessionType) {
  switch (FromStateWord<SessionType>(sessionType)) {
    case SessionType::CIRCUIT_PREVIEW:
      DebugPrintf("----------- CIRCUIT PRESENTATION ----------\n");
      break;
    case SessionType::FREE_PRACTISE:
      DebugPrintf("----------- PRACTISE SESSION ----------\n");
      break;
    case SessionType::QUALIFY:
      DebugPrintf("----------- QUALIFY SESSION ----------\n");
      break;
    case SessionType::WARMUP:
      DebugPrintf("----------- WARM-UP SESSION ----------\n");
      break;
    case SessionType::RACE:
      DebugPrintf("----------- RACE SESSION ----------\n");
      break;
    case SessionType::CHALLENGE:
      DebugPrintf("----------- CHALLENGE MODE ---------\n");
      break;
    default:
      break;
  }
}

// A language outside 2 to 6 gets the English file, so the result is not null. The names share the
// prefix that Update checks before it lets a movie be skipped.
const char* StartupMovieForLanguage(int32_t language) {
  switch (language) {
    case 2:
      return "movies\\Vyr_fre.mpc";
    case 3:
      return "movies\\Vyr_spa.mpc";
    case 4:
      return "movies\\Vyr_ger.mpc";
    case 5:
      return "movies\\Vyr_ita.mpc";
    case 6:
      return "movies\\Vyr_dut.mpc";
    default:
      return "movies\\Vyr_eng.mpc";
  }
}

// Sets the flag without clearing it, so a press stays recorded until TempFE::Update has looked at
// it, even if later records hold no press.
void TempFE::TempFEGameInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& r = *static_cast<const LocalInputRecord*>(record);
  if (r.mMenuPress30 || r.mMenuPress28) mSkip = 1;
}

// If several requests arrive before the next update, the last one wins.
void TempFE::TempFEReInitHandler::Handle(void* record) {
  if (!record) return;
  mRequestedState = ReadRecord<GameStateRequestRecord>(record).mGameState;
  mRequest = 1;
}

// Saves the outgoing state before replacing it. A track argument overrides the pending state with
// the race, but its flag is cleared here, so later switches go to the requested state.
void TempFE::TempFEReadyToClean::Handle(void*) {
  mpOwner->mPreviousGameState = mpOwner->mGameState;
  if (TrackArgumentGiven) {
    mpOwner->mGameState = StateWord(GameState::kRace);
    TrackArgumentGiven = 0;
    // No frontend hand-over ran, so the race length is the record's default; the lap display
    // reads it, so it is made the laps this race runs.
    if (auto* raceLength = static_cast<uint8_t*>(gpDataLog->Get("RaceLength")))
      *raceLength = static_cast<uint8_t>(GameplayModeRaceLaps());
  } else {
    mpOwner->mGameState = mPendingState;
  }
}

TempFE::TempFE() {
  // Must be set before the handler is chained, since Handle writes the game state through this
  // pointer.
  mReadyToClean.mpOwner = this;
  gpDataLog->Register("GameState", &mGameState, DataLogType::State);
  gpDataLog->Register("PreviousGameState", &mPreviousGameState, DataLogType::State);
  gpDataLog->Register("SessionType", &mSessionType, DataLogType::State);
}

void TempFE::Init() {
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  gpMessageChains->ChainHandler(REINIT_GAMESTATE, &mReInit);
  // Clean leaves this handler chained, because it has to stay reachable across state switches;
  // mFirstInit keeps later calls from chaining it again or setting the start-up playlist a second
  // time.
  if (mFirstInit) {
    gpMessageChains->ChainHandler(STATUS_READY_TO_CLEAN, &mReadyToClean);
    mFirstInit = 0;
    // Static, so the array handed to the movie code remains valid after Init returns.
    static const char* playlist[1];
    playlist[0] = StartupMovieForLanguage(gpPlatformSystem ? gpPlatformSystem->mLanguage : kLanguageEnglish);
    SetInGameMoviePlaylist(2, playlist, 1);
  }
  // Picks the first session of the new state. GameType 0 gives a challenge or a race depending on
  // the gameplay mode, and values other than 0, 4 and 6 start with the circuit presentation.
  // Without the key the previous session type stays.
  if (const auto* gameType = static_cast<const uint8_t*>(gpDataLog->Get("GameType"))) {
    switch (*gameType) {
      case 4:
        mSessionType = StateWord(SessionType::TIMETRIALS);
        break;
      case 6:
        mSessionType = StateWord(SessionType::DEMOLOOP);
        break;
      case 0:
        mSessionType =
            StateWord(GetGameplayMode() == GAMEPLAYMODE_CHALLENGE ? SessionType::CHALLENGE : SessionType::RACE);
        break;
      default:
        mSessionType = StateWord(SessionType::CIRCUIT_PREVIEW);
        break;
    }
  }
  PrintSessionBanner(mSessionType);
  mInput.mSkip = 0;
  // Drops a request left from before this Init, so it cannot trigger another switch.
  mReInit.mRequest = 0;
  mReInit.mRequestedState = 0;
  Reinit();
}

void TempFE::Reinit() {
  mInput.mSkip = 0;
  MovieSkipLockout = 25;
}

void TempFE::Clean() {
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
  gpMessageChains->UnchainHandler(REINIT_GAMESTATE, &mReInit);
}

void TempFE::Update() {
  if (mReInit.mRequest) {
    // Cleared before the chain runs, so a request raised by one of its handlers is kept for the
    // next update.
    mReInit.mRequest = 0;
    mInput.mSkip = 0;
    // Has to be stored before the chain below, as the ready-to-clean handler copies it into
    // mGameState.
    mReadyToClean.mPendingState = mReInit.mRequestedState;
    gpMessageChains->ExecuteChain(STATUS_CLEAN_AND_INIT, nullptr);
    return;
  }
  // The movie handling below belongs to the start-up state; in other states Update does no more
  // than serve requests.
  if (mGameState != StateWord(GameState::kStartUp)) return;
  if (!IsInGameMoviePlaying()) {
    // The scene is brought to idle before the loading screen is faded out.
    Scene::WaitIdle();
    FadeOutLoadingScreen();
  } else if (mInput.mSkip && MovieSkipLockout <= 0) {
    const char* name = CurrentInGameMovie();
    // The ten characters compared are the start-up movies' common prefix, so those play to the end
    // while others can be skipped. A null name counts as skippable.
    if (!name || std::strncmp(name, "movies\\Vyr", 10) != 0) {
      StopInGameMovie();
      FadeOutLoadingScreen();
    }
  }
  // With no movie left to update, the next state is requested through the same message other code
  // uses: mReInit records it and the next Update carries it out.
  if (!UpdateInGameMovie()) {
    GameStateRequestRecord state{StateWord(GameState::kFrontend)};
    if (AttractDemoActive) {
      // The demo set-up runs before the race is requested, so its settings are in place when the
      // switch happens.
      if (gFrontendLinks.mDemoModeSetUp) gFrontendLinks.mDemoModeSetUp();
      state.mGameState = StateWord(GameState::kRace);
    }
    SendRecord(REINIT_GAMESTATE, state);
  }
  if (MovieSkipLockout > 0) --MovieSkipLockout;
  // Dropped even when the press had no effect, so one made during the lockout does not skip the
  // movie later.
  mInput.mSkip = 0;
}

// Binds setting names to their storage: plain members, fields of the game data, or bytes inside
// the progress block. Names that live in the block are registered only if the block exists, so
// readers must be ready for those keys to be missing.
InGameFrontend::InGameFrontend() {
  // Has to come first, because the next lines take the game data and its progress block.
  InitGameData();
  mpGameData = GetGameData();
  mpProgressBlock = mpGameData->mpProgressBlock.Get();
  uint8_t* block = mpProgressBlock;
  // Music volume and stereo mode both 0 is taken as a block that was not filled in yet, so
  // defaults are written before its fields are published.
  if (block && block[kOptMusicVolume] == 0 && block[kOptStereoMode] == 0) SetProgressBlockDefaults();
  // The save area lies inside the progress block at a fixed offset, so it is null when the block
  // is.
  uint8_t* save = block ? block + kZethSaveGameOffset : nullptr;
  DataLog& log = *gpDataLog;
  using T = DataLogType;
  log.Register("TeamDualStartPos", &mTeamDualStartPos, T::UInt8);
  log.Register("TeamDualTeam", &mTeamDualTeam, T::UInt8);
  log.Register("RoundNumber", &mRoundNumber, T::Int32);
  // Registered as the array itself: readers index it by player, and time trials rotate its entries
  // in place.
  log.Register("PlayerDriverNums", mPlayerDriverNums, T::Int32);
  log.Register("Language", &mLanguage, T::UInt8);
  log.Register("GameType", &mpGameData->mGameType, T::UInt8);
  log.Register("ChampionshipRound", &mChampionshipRound, T::UInt8);
  log.Register("PlayerCount", &mpGameData->mPlayerCount, T::UInt8);
  if (block) log.Register("ControllerConfigs", block + kOptControllerConfigs, T::UInt8);
  log.Register("ControlConfigs", mControlConfigs, T::UInt8);
  if (block) {
    log.Register("MusicVolume", block + kOptMusicVolume, T::UInt8);
    log.Register("EffectVolume", block + kOptEffectVolume, T::UInt8);
    log.Register("CommentaryVolume", block + kOptCommentaryVolume, T::UInt8);
    log.Register("CommentaryMusic", block + kOptCommentaryMusic, T::UInt8);
  }
  log.Register("PitVolume", &mPitVolume, T::UInt8);
  if (block) {
    log.Register("OSDLevel", block + kOptOSDLevel, T::UInt8);
    log.Register("FIAPanels", block + kOptFIAPanels, T::UInt8);
    log.Register("AspectRatio", block + kOptAspectRatio, T::UInt8);
    log.Register("SpeakerSetup", block + kOptSpeakerSetup, T::UInt8);
    log.Register("StereoMode", block + kOptStereoMode, T::UInt8);
  }
  log.Register("TyreWear", &mTyreWear, T::UInt8);
  log.Register("FuelDepletion", &mFuelDepletion, T::UInt8);
  log.Register("Damage", &mDamage, T::UInt8);
  log.Register("Failures", &mFailures, T::UInt8);
  log.Register("Flags", &mFlags, T::UInt8);
  log.Register("Arrows", &mArrows, T::UInt8);
  log.Register("Difficulty", &mDifficulty, T::UInt8);
  log.Register("RaceLength", &mRaceLength, T::UInt8);
  log.Register("Weather", &mWeather, T::UInt8);
  log.Register("Penalties", &mPenalties, T::UInt8);
  log.Register("SetupLevel", &mSetupLevel, T::UInt8);
  log.Register("Assists", &mAssists, T::UInt8);
  if (save) {
    // Both names refer to the same memory, so a write through one is seen through the other.
    log.Register("ZethSaveGame", save, T::Record);
    log.Register("QUICKRACE_DATA", save, T::Record);
  }
  log.Register("AutoGears", &mAutoGears, T::UInt8);
  if (block) {
    log.Register("SpeedDisplay", block + kOptSpeedDisplay, T::UInt8);
    log.Register("MapDisplay", block + kOptMapDisplay, T::UInt8);
    log.Register("MusicTrack", block + kOptMusicTrack, T::UInt8);
  }
  log.Register("WeatherState", &mWeatherState, T::Int32);
  log.Register("WeatherCondition", &mWeatherCondition, T::Int32);
  log.Register("TimeOfDay", &mTimeOfDay, T::UInt8);
  log.Register("GameBreakers", &mGameBreakers, T::UInt8);
  log.Register("2001Grid", &m2001Grid, T::UInt8);
  log.Register("ThemedFE", &mThemedFE, T::Int8);
  log.Register("SlipStream", &mSlipStream, T::Int8);
  log.Register("IPS", &mIPS, T::Int32);
  log.Register("ABS", &mABS, T::Int32);
  log.Register("Traction", &mTraction, T::Int32);
  log.Register("ClassSpeed", &mClassSpeed, T::Int32);
}

void InGameFrontend::Init() {
  if (gFrontendLinks.mInit) gFrontendLinks.mInit();
}
void InGameFrontend::Reinit() {
  if (gFrontendLinks.mReinit) gFrontendLinks.mReinit();
}
void InGameFrontend::Clean() {
  if (gFrontendLinks.mClean) gFrontendLinks.mClean();
}

// Compares five frontend variables with the values last sent and sends a message for each that
// changed. If one goes from 3 to 5, a single message carries 5, and nothing more is sent until it
// changes again.
void InGameFrontend::Update() {
  const int32_t* table = gFrontendLinks.mVariableTable ? gFrontendLinks.mVariableTable() : nullptr;
  if (table) {
    // Paired by position with kMessages and mAudioValues. The numbers are not in ascending order,
    // so sorting one list alone would send values under the wrong message.
    static constexpr int32_t kNumbers[5] = {1280, 1283, 1282, 1281, 1293};
    static constexpr int kMessages[5] = {START_AUDIO_DEGUG7, START_AUDIO_DEGUG6, START_AUDIO_DEGUG5, START_AUDIO_DEGUG9,
                                         START_AUDIO_DEGUG8};
    for (int i = 0; i < 5; ++i) {
      const int32_t value = table[kNumbers[i]];
      if (value != mAudioValues[i]) {
        mAudioValues[i] = value;
        // The message points at the stored copy, which is updated first, so handlers read the new
        // value.
        gpMessageChains->ExecuteChain(kMessages[i], &mAudioValues[i]);
      }
    }
  }
  // Runs after the comparison, so variables changed by this hook are picked up in the next update.
  if (gFrontendLinks.mUpdate) gFrontendLinks.mUpdate();
}

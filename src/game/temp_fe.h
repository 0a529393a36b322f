// The game-state keeper and the in-game frontend glue.
//
// TempFE owns GameState, PreviousGameState and SessionType, answers the kernel's clean-and-init
// cycle by switching GameState, chooses the first session of an event from GameType, prints the
// session banner and, in the start-up state, plays the start-up movie and hands over to the
// frontend. InGameFrontend registers the race and option settings the frontend fills and runs the
// frontend's own life cycle while GameState is 1.
//
// A state change is recorded by a handler and acted on in the next update, so a REINIT_GAMESTATE
// sent from inside another module's update never tears the modules down mid-update.
//
// The frontend sits above the game (its screens use the game's roster, circuits and modes), so
// the game reaches the frontend's entry points through gFrontendLinks, which the program's main
// fills; an empty entry does nothing and an empty table query reads as no table.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/game_states.h"
#include "core/link_table.h"
#include "core/message_kernel.h"

struct GameDataRecord;

struct GameFrontendLinks {
  // The frontend's own life cycle while GameState is 1.
  void (*mInit)() = nullptr;
  void (*mReinit)() = nullptr;
  void (*mUpdate)() = nullptr;
  void (*mClean)() = nullptr;
  // Its table of variables (null until the frontend has built it).
  int32_t* (*mVariableTable)() = nullptr;
  // The attract demo's race set-up, run when the start-up movies end during an attract demo.
  void (*mDemoModeSetUp)() = nullptr;
  QZ_LINK_ENTRIES(mInit, mReinit, mUpdate, mClean, mVariableTable, mDemoModeSetUp)
};
extern GameFrontendLinks gFrontendLinks;

// Prints the banner of a session kind (kinds without one print nothing).
void PrintSessionBanner(int32_t sessionType);

// The maker's start-up movie of a console language code.
const char* StartupMovieForLanguage(int32_t language);

class TempFE {
 public:
  // Registers the three state words (type 7, all 2).
  TempFE();
  void Init();
  void Reinit();
  void Update();
  // Unchains the input and re-init handlers; the ready-to-clean handler stays chained.
  void Clean();

  class TempFEGameInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mSkip = 0;
  };
  class TempFEReInitHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mRequestedState = 0;
    int32_t mRequest = 0;
  };
  class TempFEReadyToClean : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    TempFE* mpOwner = nullptr;
    int32_t mPendingState = 0;
  };

  TempFEGameInputHandler mInput;
  TempFEReInitHandler mReInit;
  TempFEReadyToClean mReadyToClean;
  // The state keys' words (GameState and SessionType values).
  int32_t mGameState = StateWord(GameState::kStartUp);
  int32_t mPreviousGameState = StateWord(GameState::kStartUp);
  int32_t mSessionType = StateWord(SessionType::FREE_PRACTISE);
  int32_t mFirstInit = 1;  // also the start-up word the platform poll reads
};

// Ticks before a skippable movie may be skipped (25 after every reinit).
extern int32_t MovieSkipLockout;

class InGameFrontend {
 public:
  // Creates the game data record, registers the 49 keys and sets their initial values.
  InGameFrontend();
  void Init();
  void Reinit();
  void Update();
  void Clean();

  GameDataRecord* mpGameData = nullptr;
  uint8_t* mpProgressBlock = nullptr;
  // Values kept in the object itself.
  uint8_t mTeamDualStartPos = 0;
  uint8_t mTeamDualTeam = 0;
  int32_t mRoundNumber = 0;
  int32_t mPlayerDriverNums[kCarCount] = {};
  uint8_t mLanguage = 0;
  uint8_t mChampionshipRound = 0;
  uint8_t mControlConfigs[kPlayerCount] = {};
  uint8_t mPitVolume = 127;
  uint8_t mTyreWear = 0, mFuelDepletion = 0, mDamage = 0, mFailures = 0, mFlags = 1, mArrows = 0;
  uint8_t mDifficulty = 0, mRaceLength = 4, mWeather = 0, mPenalties = 0, mSetupLevel = 0, mAssists = 0;
  uint8_t mAutoGears = 0;
  int32_t mWeatherState = 0, mWeatherCondition = 0;
  uint8_t mTimeOfDay = 0, mGameBreakers = 0, m2001Grid = 0;
  int8_t mThemedFE = 0, mSlipStream = 0;
  int32_t mIPS = 0, mABS = 0, mTraction = 0, mClassSpeed = 0;
  // Last seen values of the forwarded frontend audio variables.
  int32_t mAudioValues[5] = {};
};

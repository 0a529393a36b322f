// The race session (SessionType 5, and the racing core of the demo loop).
//
// The race runs the pre-race menus (driving model, pit strategy, tyre choice), the grid intro, the
// start lights, decides when the chequered flag is out and in which order cars finish, classifies
// the field, keeps the championship tables and the player's season statistics, shows the
// post-race pages and asks the mode manager to move on. It also carries the demo builds'
// time-outs: play ends 120 s (or the launcher's gameplay time-out) after lights-out, and in play
// mode 0 after the launcher's inactivity time-out without input.
#pragma once

#include <array>
#include <cstdint>

#include "core/game_limits.h"
#include "game/sessions/onslaught.h"
#include "game/sessions/pit_strategy.h"
#include "game/sessions/qualify.h"
#include "game/sessions/race_classification.h"
#include "game/sessions/session_common.h"
#include "game/settings_access.h"

// The chequered-flag-out flag of the race (the session clock's race-finished query).
extern int32_t RaceFinishedFlag;
// Program-wide words of the race: the leave request (phases 9, 10, 14) and the leave-ready answer
// (the replay controls may grant it), the render system's pre-race flag (phase 0 to the end of the
// grid intro), the cameras' hero-shot word (the leader crossed the line in a single-player race),
// the pause-enable delay (ticks) and the driving-model choice time (ms).
extern int32_t RaceLeaveRequest;
extern int32_t RaceLeaveReady;
extern int32_t RacePreRaceFlag;
extern int32_t RaceHeroShot;
extern int32_t RacePauseEnableDelay;
extern int32_t RaceDrivingModelChoiceTime;
// The end-of-session replay's two flags: the request (raised by SELECT on the results page of a
// single-player race once the player's car has finished and the whole-session recording has
// stopped; the replay's idle mode clears it and plays that replay) and the leave flag (the replay
// controls raise it when the player leaves the replay while the request is still raised).
extern int32_t SessionReplayRequest;
extern int32_t SessionReplayLeave;

enum RacePhase : int32_t {
  RACE_PHASE_DRIVING_MODEL = 0,
  RACE_PHASE_PIT_STRATEGY = 1,
  RACE_PHASE_TYRE_CHOICE = 2,
  RACE_PHASE_GRID_INTRO = 3,
  RACE_PHASE_RACING = 4,
  RACE_PHASE_RESULTS = 5,
  RACE_PHASE_RESULTS_MENU = 6,
  RACE_PHASE_TEAM_STANDINGS = 7,
  RACE_PHASE_DRIVER_STANDINGS = 8,
  RACE_PHASE_LEAVE = 9,
  RACE_PHASE_LEAVE_AFTER_MENU = 10,
  RACE_PHASE_ADVANCE = 11,
  RACE_PHASE_CARD_AWARDS = 12,
  RACE_PHASE_CARD_COLLECTION = 13,
  RACE_PHASE_RESTART = 14,
};

// Lights-out comes 8 s after racing begins; the first light shows 5 s before it.
constexpr int32_t kLightsOutDelay = 8000;
constexpr int32_t kLightsShownBefore = 5000;
constexpr int32_t kEarlyLightsShift = 6000;
// The lights mask for a time r (ms) before lights-out: 1, 3, 7, 15, 31 lights, 0 when none are lit.
int32_t StartLightsMask(int32_t untilLightsOut);

// The race's attract mode: the demo race of the attract demo.
bool RaceAttractMode();

class Race {
 public:
  // Registers "TIME_RACE" (120).
  Race();
  void Init();
  void Reinit();
  void Start();
  void Update();
  void LateUpdate();
  void UpdateReplay();
  bool SessionReplayOffered() const;
  // "Stopped profiling" once after "Started Profiling", with the sampler stopped when it ran.
  void StopProfiling();
  void Clean();

  // Writes input.mCarCount results in finishing order (race_classification.h has the rules). Uses
  // rand() to split cars closer than 500 ms. Ends the program through ee::FatalStop when a
  // position gap cannot be filled.
  static void Classify(const RaceClassifyInput& input, RaceResultEntry* results);
  // The classification of this race from its lap state, finishing positions, retired flags and
  // grid copy, into mResults.
  void ClassifyRace();

  // Eight press flags: select, up, down, left, right, back, second select, pause.
  struct RaceInput {
    int32_t mSelect, mUp, mDown, mLeft, mRight, mBack, mSecondSelect, mPause;
  };
  class RaceInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    RaceInput mFlags{};
    int32_t mActivity = 0;  // player 0 pressed a control or moved an axis (the idle time-out)
  };
  class RacePlayerHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mLowest = -1;
  };
  class RaceFocusHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mFocus[kPlayerCount] = {};
  };
  class RaceDisqualifiedCarsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mFlags[kCarCount] = {};
  };
  class RaceQualifyClassificationHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    QualifyGridRecord mGrid{};
  };
  class RaceLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mLaps[kCarCount] = {};
    int32_t mLastLapTime[kCarCount] = {};  // the session time at the car's last counted lap
    uint32_t mMask = 0;
  };
  class RaceAIHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    float mFraction[kCarCount] = {};
  };
  class RaceTypeHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mTypes[kCarCount] = {};
  };
  class RaceCarFlagHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mFlags[kCarCount] = {};
  };
  class RaceLineupDetailsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override { mpLineup = record; }
    const void* mpLineup = nullptr;
  };
  class CRACEFASTESTLAPHANDLER : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mCar = -1;
    int32_t mTime = 0x7FFFFFFF;
  };
  class CRACEQUITTEDHANDLER : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mQuit = 1; }
    int32_t mQuit = 0;
  };

  // The demo builds' time-outs at a platform time (seconds).
  void DemoTimeOuts(float now);

  bool Running(int32_t car) const;
  int32_t PlayerCar() const { return PlayerDriverNum(0, 0); }

  RaceInputHandler mInputHandler;
  SessionClockHandler mClock;
  SessionReadyHandler mReady;
  RaceDisqualifiedCarsHandler mDisqualified;
  RaceQualifyClassificationHandler mGrid;
  RaceLapHandler mLap;
  RaceAIHandler mAI;
  RaceTypeHandler mTypes;
  RaceCarFlagHandler mRetired;
  RaceLineupDetailsHandler mLineup;
  SessionPittedCarsHandler mPitted;
  SessionCommentaryReadyHandler mCommentaryReady;
  RacePlayerHandler mNoController;
  RacePlayerHandler mUnsupportedController;
  RaceFocusHandler mFocus;
  ChampionshipTable& mChampionship;
  RaceResultEntry mResults[kCarCount] = {};
  InfoPanelData mPanel{};
  float mFade = 0.0f;
  PitStrategy mPitStrategy;
  CRACEQUITTEDHANDLER mQuit;
  OnslaughtController mOnslaught;
  GameAudio::CHandler_Quit mQuitToCards;
  GameAudio::CHandler_Quit mRestartToCards;
  CRACEFASTESTLAPHANDLER mFastestLap;
  InGameMenu mMenu;
  int32_t mRaceLaps = 1;
  int32_t mPhaseStart = 0;
  int32_t mPhase = RACE_PHASE_DRIVING_MODEL;  // RacePhase
  int32_t mReinitPhase = RACE_PHASE_DRIVING_MODEL;
  int32_t mLeaveFadeStart = -1;
  int32_t mGridIntroStart = -1;
  int32_t mFinished = 0;
  int32_t mPitStrategyEnabled = 0;
  int32_t mEndOfRace = 0;  // 0 none, 1 done, else the time the end fade began
  int32_t mGridPageFrames = 0;
  int32_t mEarlyLights = 0;
  int32_t mPitMenuRequest = 0;
  int32_t mTyreChoice = 0;
  int32_t mTyreMenuState = 0;
  int32_t mGridIntroSound = 1;
  int32_t mChampionshipPoints = 0;
  void* mpQuickRaceData = nullptr;
  int32_t mLength = 120;
  // Finishing positions (1-based, 0 none) and the number of finishers.
  int32_t mPositions[kCarCount] = {};
  int32_t mFinishers = 0;
  int32_t mFlagTime = -1;      // session time of the chequered flag in a party race
  int32_t mPrintedPhase = -1;  // the phase last written on the debug output
  int32_t mDeferredExit = 0;   // 0 none, 1 quit, 2 restart (for the card pages)
  int32_t mClassified = 0;
  int32_t mQuitSent = 0;
  int32_t mAdvanceSent = 0;
  // Demo time-outs: platform seconds at lights-out and at player 0's last input, -1 unset.
  float mPlayStamp = -1.0f;
  float mIdleStamp = -1.0f;
  // The development sampler: the session time the start lights last showed a light (-1 none), and
  // 1 once "Started Profiling" was printed, 2 once the sampler stopped after the race.
  int32_t mLightsOnStamp = -1;
  int32_t mProfiling = 0;
  int32_t mQuitRequested = 0;

 private:
  // The handlers with their messages, in chaining order.
  std::array<ChainedHandler, 19> Handlers();
  void StartLights(int32_t previous, int32_t now);
  void FinishRules(int32_t now, int32_t modeCar);
  void EndFade(int32_t now);
  // One tick of the current phase: each phase's step below, the phase start following the clock
  // until the grid intro ends.
  void PhaseStep(int32_t now);
  void DrivingModelPhase(int32_t now, bool attract);
  void GridIntroPhase(int32_t now, bool attract);
  void PitStrategyPhase(bool attract);
  // After the grid or the pit-strategy menu: the tyre choice when the race offers one, else the
  // start with the tyres as they are.
  void ChooseTyresOrStart(bool attract);
  void TyreChoicePhase(int32_t now);
  void RacingPhase(int32_t now, bool attract);
  // The player's car in the pits: a stop releases the delayed tyre change; an entry without a
  // strategy offers the pit panel and, on pause, the pit menu.
  void PlayerPitStep(int32_t player);
  // The session's ready flag seen while racing: the results, with every running car retired when
  // the second select ends the race.
  void EndOfDriving(int32_t player);
  void ResultsPhase(bool attract);
  void ResultsMenuPhase(int32_t now);
  // The leave phases: with leave-ready the fade to the results page, then the advance.
  void LeavePhase(int32_t now);
  void SendPhasePanel(int32_t now);
  void SendResultsPage();
  void SendStandings(int32_t type);
  void SendGridPanel(int32_t type, int32_t now);
  void ResultsSelect();
  void CardPagesExit();
  void Advance();
  bool Multiplayer() const;
  bool SinglePlayer() const { return !Multiplayer(); }
  void ClearInput() { mInputHandler.mFlags = RaceInput{}; }
  bool AnySelect() const { return mInputHandler.mFlags.mSelect || mInputHandler.mFlags.mSecondSelect; }
  SessionInput MenuInput() const;
};

// The qualifying session (SessionType 3) and the qualifying records the other kinds use.
//
// The player's car runs a timed session from its garage while the computer cars wait in their pit
// boxes. Qualifying keeps the classification of all 22 cars from their personal fastest laps
// (registered as QUALIFY_POSITIONS), enforces the lap limit and the lap-deletion rule, fills in
// times for the computer cars, and builds and broadcasts the starting grid (QUALIFY_GRID). The
// mode manager also calls it to complete the grid when a weekend reaches the warm-up, the race or
// the demo loop without a qualifying session.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"
#include "core/game_messages.h"
#include "core/qualify_positions.h"
#include "game/sessions/session_common.h"

// Cars disqualified in this weekend (shared with the race, the penalties and the panels).
extern int32_t DisqualifiedCars[kCarCount];
// The classification, for the timing panels.
extern QualifyPositionEntry* gpQualifyPositions;

// The 2001 grid: one row per round 1-17 of car indexes, pole first.
constexpr int kGrid2001Rows = 17;
extern const int32_t kGrid2001[kGrid2001Rows][kCarCount];

// The lap after which the player's car goes back to its garage, and the first lap beyond the limit.
constexpr int32_t kQualifyGarageLap = 11;
constexpr int32_t kQualifyLapLimit = 13;
// EVENT_OCCURED codes that disqualify a car.
constexpr int32_t kEventDisqualified = 1024;
constexpr int32_t kEventDisqualifiedToo = 0x4000;

enum QualifyState : int32_t {
  kQualifyIntro = 0,
  kQualifyPreSessionMenu = 1,
  kQualifyRunning = 2,
  kQualifyResults = 3,
  kQualifyCardAwards = 4,
  kQualifyCardCollection = 5,
  kQualifyFadeOut = 6,
  kQualifyEndMenu = 7,
  kQualifyLeave = 8,
};

class Qualify {
 public:
  // Registers "TIME_QUALIFY" (60) and "QUALIFY_POSITIONS".
  Qualify();
  void Init();
  void Reset();
  void Start();
  void Update();
  void Clean();
  // Computer-car times: the AI's simulated laps, else the line-up's reference times and the seed.
  void CompleteTimes();
  // Builds and sends QUALIFY_GRID; with save, also stores it as the weekend's grid.
  void BuildGrid(int32_t save);
  void CompleteGrid();
  void CompleteGridAndSave();
  // Positions 1..22 by best time (the lower car index on a tie); cars without a time keep 0.
  void Classify();
  // One step of the random seed.
  static uint32_t NextSeed(uint32_t seed);

  class QualifyLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    Qualify* mpOwner = nullptr;
  };
  class QualifyFastestLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    Qualify* mpOwner = nullptr;
  };
  class QualifyDisqualifiedCarsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    Qualify* mpOwner = nullptr;
  };
  class QualifyLineupDetailsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override { mpLineup = record; }
    const void* mpLineup = nullptr;
  };

  float mPanelClock = 0.0f;
  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  SessionReadyHandler mReady;
  SessionPittedCarsHandler mPitted;
  QualifyLapHandler mLapHandler;
  int32_t mLaps[kCarCount] = {};
  int32_t mLap11[kCarCount] = {};
  QualifyFastestLapHandler mClassificationHandler;
  QualifyPositionEntry mPositions[kCarCount] = {};
  int32_t mDirty = 1;
  int32_t mClosed = 0;
  QualifyDisqualifiedCarsHandler mDisqualifiedHandler;
  int32_t mDisqualified[kCarCount] = {};
  QualifyLineupDetailsHandler mLineup;
  SessionCommentaryReadyHandler mCommentaryReady;
  GameAudio::CHandler_Quit mQuit;
  InfoPanelData mResultsPanel{};
  InGameMenu mPreSessionMenu;
  InGameMenu mEndMenu;
  int32_t mLength = 60;
  int32_t mStartMark = 0;
  int32_t mState = kQualifyIntro;  // QualifyState
  int32_t mHuman[kCarCount] = {};
  uint32_t mSeed = 0;
  QualifyGridRecord mGrid{};
  SessionClosing mClosing;

 private:
  // The handlers with their messages, in chaining order.
  std::array<ChainedHandler, 10> Handlers();
  void StateStep(int32_t now);
  void Display(int32_t now);
  void PrepareMenus();
};

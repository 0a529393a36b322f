// The mode manager: runs a race weekend as a sequence of sessions.
//
// It owns one object per session kind, loads the circuit's grid and pit positions
// ("game/GridAndPits.grd"), starts the session named by SessionType on the first tick after a
// (re)initialisation, runs its update every tick and handles the four ways a session ends:
// advancing (STATUS_REINIT, or REINIT_GAMESTATE {1} after the race and the challenge), restarting,
// quitting to the frontend, and the end of the session clock, after which it retires the cars as
// they reach the line or the pit lane and, 3000 ms of session time after the last one, announces
// that the session may advance. Its twelve handlers only record; Update acts on them.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/game_states.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "game/grid_and_pits_records.h"
#include "game/session_input.h"
#include "game/sessions/challenge.h"
#include "game/sessions/circuit_preview.h"
#include "game/sessions/demo_loop.h"
#include "game/sessions/practice_sessions.h"
#include "game/sessions/qualify.h"
#include "game/sessions/race.h"
#include "game/sessions/training_sessions.h"

// Loads a grid-and-pits image in place: checks it fits the loaded size, recomputes the grid slot
// directions and pads the tables to kGridSlotCount grid slots, kGarageCount garages and
// kPitBoxCount pit boxes (padded tables come from GameSystemHeap; *padded receives the three new
// tables or null). Returns false for an image too short for its own counts.
struct GridAndPitsTables {
  GridAndPitsHeader* mpHeader = nullptr;
  GridPlacement* mpGrid = nullptr;
  GridPlacement* mpGarages = nullptr;
  GridPlacement* mpPitBoxes = nullptr;
  GridPlacement* mpOwnedGrid = nullptr;  // padded tables to free, or null
  GridPlacement* mpOwnedGarages = nullptr;
  GridPlacement* mpOwnedPitBoxes = nullptr;
};
bool PrepareGridAndPits(void* image, int32_t size, GridAndPitsTables* out);
void FreeGridAndPits(GridAndPitsTables* tables);

// What the mode manager asks of the physics when it parks the cars: mark every part of the car
// fitted (null until the physics installs it).
extern void (*gpMarkCarPartsFitted)(int32_t car);

class ModeManager {
 public:
  ModeManager();
  ~ModeManager();
  void Init();
  void Reset();
  void Update();
  void LateUpdate();
  void UpdateReplay();
  void Clean();

  class ModeManagerInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    SessionInput mInput;
  };
  class ModeManagerLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mEvents[kCarCount] = {};  // 0 none, 1 start/finish line, 2 pit entry
  };
  class ModeManagerTypeHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mTypes[kCarCount] = {};  // -1 out, 0 unused slot, else running
  };
  class ModeManagerOverHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mOver = 1; }
    int32_t mOver = 0;
  };
  // An advance or a restart of the session: asked for by its message, taken up by the next
  // Update, then in progress until the re-init.
  enum class ChangeState : int32_t { kNone = 0, kRequested = 1, kInProgress = 2 };
  class ModeManagerAdvanceHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    ChangeState mState = ChangeState::kNone;
    int32_t mRequested = 0;  // the SessionType word asked for; 0: the next of the order
  };
  class ModeManagerQualifyHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mReceived = 1; }
    int32_t mReceived = 0;
  };
  class ModeManagerTypeChangeHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mTargets[kCarCount] = {};
  };
  class ModeManagerQuitHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mQuit = 1; }
    int32_t mQuit = 0;
  };
  class ModeManagerRestartHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override {
      if (mState == ChangeState::kNone) mState = ChangeState::kRequested;
    }
    ChangeState mState = ChangeState::kNone;
  };
  class ModeManagerPittedCarsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    uint32_t mMask = 0;
  };
  class ModeManagerReadyToAdvanceHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mReady = 1; }
    int32_t mReady = 0;
  };
  class ModeManagerStartHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override { mStarted = 1; }
    int32_t mStarted = 0;
  };

  ModeManagerInputHandler mInput;
  ModeManagerLapHandler mLap;
  ModeManagerTypeHandler mType;
  ModeManagerOverHandler mOver;
  ModeManagerAdvanceHandler mAdvance;
  ModeManagerQualifyHandler mQualify;
  ModeManagerTypeChangeHandler mTypeChange;
  ModeManagerQuitHandler mQuit;
  ModeManagerRestartHandler mRestart;
  ModeManagerPittedCarsHandler mPitted;
  ModeManagerReadyToAdvanceHandler mReady;
  ModeManagerStartHandler mStart;

  CircuitPreview mCircuitPreview;
  FreePractise mFreePractise;
  Qualify mQualifySession;
  Race mRace;
  Warmup mWarmup;
  TrainingSession mTraining;
  TimeTrials mTimeTrials;
  DemoLoop mDemoLoop;
  Challenge mChallenge;

  SessionType mSessionType = SessionType::FREE_PRACTISE;
  int32_t mStartPending = 0;
  int32_t mEndCount = 0;
  int32_t mEndStamp = 0;
  int32_t mEndStampSet = 0;
  cRESOURCE mGridFile;
  GridAndPitsTables mTables;
  int32_t mInitialised = 0;  // Init got past the grid file and chained the handlers

 private:
  void StartKind(SessionType kind);
  void UpdateKind(SessionType kind);
  void BackToFrontend();
};

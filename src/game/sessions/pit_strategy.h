// The human player's pit-stop planner, a member of the race session and of the challenge.
//
// It splits the race into at most three stints, lets the player move the planned stop laps in a
// menu before the start and while the car is in the pit lane, tells the pit crew when a stop is
// due or the fuel runs low, sets the stationary time of a stop and feeds the physics the fuel left
// during a stint. It serves one car, the first player's. The race's tyre-choice step lives here too.
#pragma once

#include <array>
#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"
#include "game/session_input.h"
#include "game/sessions/qualify.h"
#include "render/osd/in_game_menu.h"

constexpr int32_t kPitLongestStint = 40;
constexpr int32_t kPitShortestStint = 1;
constexpr float kPitFuelPerLap = 2.5f;

// PIT_CREW_PIT_REQUEST kinds the planner sends.
enum PitRequestKind : int32_t { kPitRequestWithdrawn = 0, kPitRequestFuelLow = 1, kPitRequestStopDue = 4 };

// The kind-7 PIT_LANE_INTERACTION record is core's PitPlanMenuRecord, of which the on-screen
// display keeps the first kPitLaneRecordBytes.
static_assert(sizeof(PitPlanMenuRecord) >= kPitLaneRecordBytes);

class PitStrategy {
 public:
  PitStrategy();
  void Init();
  void Reset();
  void Clean();
  // The plan from the race length: two stops above 40 laps, one from 3 to 40, none below 3.
  void BuildPlan();
  void SetPlayerCar(int32_t car) { mCar = car; }
  // Race phase 1: an edit step (and the menu record while the menu state is 1).
  void MenuStep();
  // While the game is paused for the pit menu: an edit step, select or start confirms.
  void MenuStepInPits();
  // Every racing tick of a single-player race: the car and its completed laps + 1.
  void Update(int32_t car, int32_t lap);
  void Reevaluate(int32_t lap);
  // One edit step from the input flags.
  void EditStep();
  void SendMenu();

  class PitStrategyInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    SessionInput mInput;
  };
  class PitStrategyClockHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mCurrent = 0, mPrevious = 0;
  };
  // A per-car word set from the payload's first word (the car).
  class PitStrategyCarHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mWords[kCarCount] = {};
    int32_t mSecondWord = 0;  // 1: store the payload's second word instead of 1
  };
  // CAR_STOPPED_IN_PIT: the car stopped, in its box or its garage.
  class PitStrategyStoppedHandler : public PitStrategyCarHandler {
   public:
    void Handle(void* record) override;
  };
  class PitStrategyLineupDetailsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    QualifyGridRecord mGrid{};
    int32_t mReferenceLap = 0;
  };

  PitStrategyInputHandler mInputHandler;
  PitStrategyClockHandler mClock;
  PitStrategyCarHandler mEntered;  // PLAYER_CAR_ENTERED_PITLANE
  PitStrategyCarHandler mLeave;    // DRIVER_TO_LEAVE_PITS
  PitStrategyStoppedHandler mStopped;
  PitStrategyCarHandler mRequests;  // PIT_CREW_PIT_REQUEST: the kind
  PitStrategyLineupDetailsHandler mGrid;
  PitStrategyCarHandler mStopGo;  // ADMINISTER_STOP_GO_PENALTY
  PitPlanMenuRecord mRecord{};
  PitStint mPlan[kPitStintEntries] = {};
  int32_t mStintCount = 0;
  int32_t mEditIndex = 0;
  int32_t mRaceLength = 45;
  int32_t mLongestStint = kPitLongestStint;
  int32_t mStep = kPitShortestStint;
  int32_t mCar = -1;
  int32_t mStintStart = 0;
  int32_t mReevaluated = 0;
  int32_t mMenuState = 0;  // 0 none, 1 plan menu, 2 edit only
  int32_t mPitMenu = 0;    // 0 closed, 1 open, 2 confirmed
  int32_t mRequestOut = 0;
  int32_t mFuel = 0;

 private:
  // The handlers with their messages, in chaining order.
  std::array<ChainedHandler, 8> Handlers();
  void Unused(int32_t entry);
  void DropFirst();
  void FuelStep(int32_t car);
};

// The race's tyre choice: the tyre page on the given menu, one step with the input, and the
// highlighted set sent every step (DELAY_TYRE_CHANGE {0, 0} dry or {3, 0} wet).
void TyreChoiceStep(InGameMenu& menu, const SessionInput& input, int32_t now);
// DELAY_TYRE_CHANGE {tyre set, release flag}.
void SendDelayTyreChange(int32_t tyreSet, uint8_t release);

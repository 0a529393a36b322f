// Pit stops and penalties: laps left before the player's planned stop, an overdue stop, the pit
// crew's call, stop times, other cars coming in and changing tyres, stop-go and 25-second
// penalties and their serving, and the player's pit-lane exits and entries.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"
#include "commentary/commentary_request.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CPits {
 public:
  static constexpr int32_t kNoStop = 255;

  virtual ~CPits() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean();
  void Update();

  CHandler_PIT_LANE_INTERACTION mPitLaneInteraction;
  CHandler_PLAYER_CAR_ENTERED_PITLANE mEnteredPitLane;
  CHandler_PLAYER_CAR_LEFT_PITLANE mLeftPitLane;
  CHandler_PIT_SCHEDULE_UPDATE mSchedule;
  CHandler_LAP_COMPLETED mLapCompleted;
  CHandler_SPLIT_CROSSED mSplitCrossed;
  CHandler_START_FLYING_LAP mFlyingLap;
  CHandler_TELEPORT_TO_GARAGE mTeleport;
  CHandler_CAR_ABOUT_TO_REACH_PIT mAboutToReachPit;
  CHandler_ADMINISTER_STOP_GO_PENALTY mStopGo;
  CHandler_ADMINISTERED_STOP_GO_PENALTY mStopGoServed;
  CHandler_ADMINISTER_25SEC_PENALTY mTimePenalty;
  CHandler_CAR_IN_THE_PIT_LANE mCarInPitLane;
  CHandler_CAR_TYPE_TRANSITION mTypeTransition;
  CHandler_PIT_STOP_TIME mStopTime;
  CHandler_PIT_CREW_PIT_REQUEST mCrewRequest;
  CHandler_CAR_UPDATED mCarUpdated;
  CHandler_CAR_STOPPED_IN_PIT mStoppedInPit;
  CCommentaryUpdate* mpDirector = nullptr;
  int32_t raceLaps = kNoStop;
  int32_t playerLap = 1;
  int32_t lapsDone[kCarCount] = {};
  int32_t plannedStop = kNoStop;
  int32_t plannedStops[kCarCount] = {};
  int32_t fuelRemarks = 0;
  int32_t stopOverdue = 0;
  int32_t penaltyPending[kCarCount] = {};
  int32_t playerPenalty = 0;
  int32_t playerOnLap = 0;
  int32_t lastPitCar = -1;
  int32_t carMoving[kCarCount] = {};
  int32_t dryTyres[kCarCount] = {};

 private:
  HandlerSet<18> Bindings();
  void ClearHandlers();
  int32_t PlayerFuelNumber() const;
  CommentaryRequest Named(int32_t phrase, int32_t car) const;
  void CrewCall();
  void LapsAndSchedule();
  void LapsToGo(int32_t laps);
  void PitActivity();
  void PlayerPitLane();
  void StopTime();
  void Penalties();
};

}  // namespace GameUpdateCommentary

// The running order of a race and the remarks about it.
//
// Once per race tick CFormationMonitor builds two orders of the field from CAR_TRACK_DISTANCES:
// the race order (laps, then distance) and the road order (where the cars are on the lap,
// starting with the race leader). The difference to the previous tick's orders gives overtakes,
// lead changes, lapped cars, cars nose to tail, places gained or lost over a pit stop, and the
// player's splits and laps; the remark rules pick at most one remark a tick by priority. It also
// tells the breakaway manager when the player attacks for the top three and when he reaches the
// final straight of the last lap.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"
#include "commentary/commentary_request.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

// The priority of the running-order remark pending in this tick (0 none).
extern int32_t tickPriority;
// The player's offence remark was made (set by the damage remarks); no lap remark follows it.
extern int32_t playerOffenceSaid;

constexpr float kFinalStraightDistance = 500.0f;

struct OrderEntry {
  float mDistance = 0.0f;
  int32_t mLaps = 0;
  int32_t mCar = 0;
  int32_t mPlace = 0;
  int32_t mClose = 0;
  float mGap = 0.0f;  // road order: road distance back to the next car behind
};

// Breakaway message codes.
enum BreakawayCode : int32_t {
  kAttackBegins = 1,
  kAttackNewTarget = 2,
  kAttackCompleted = 3,
  kAttackOver = 4,
  kOnFinalStraight = 5,
  kFinalStraightSessionEnd = 6,
  kFinalStraightDropped = 7,
  kBreakawayUpdate = 14,
};

class CFormationMonitor {
 public:
  virtual ~CFormationMonitor() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean();
  void Update();
  // The car one place behind the player on the road at the end of the last tick; -1 without a
  // player car.
  int32_t CarBehindPlayer() const;

  // Sorts entries [0, count) as the monitor does: a later entry replaces the best so far only
  // when strictly better; places 1..count are given.
  static void SortOrder(OrderEntry* entries, int count, bool byLaps);

  int32_t projectedPoints[kCarCount] = {};
  int32_t teamProjected[kTeamCount] = {};
  int32_t teamPointsBefore[kTeamCount] = {};
  int32_t driverThreat[kCarCount] = {};
  int32_t teamThreat[kTeamCount] = {};
  CHandler_CAR_TRACK_DISTANCES mDistances;
  CHandler_LAP_COMPLETED mLapCompleted;
  CHandler_SPLIT_DIFFERENCE_INFO mSplit;
  CHandler_LAP_RECORD mFastestLap;  // chained to SESSION_FASTEST_LAP
  CHandler_PLAYER_CAR_ENTERED_PITLANE mEnteredPitLane;
  CHandler_PLAYER_CAR_LEFT_PITLANE mLeftPitLane;
  CHandler_CAR_STOPPED_IN_PIT mStoppedInPit;
  OrderEntry previousRaceOrder[kCarCount];
  OrderEntry raceOrder[kCarCount];
  OrderEntry previousRoadOrder[kCarCount];
  OrderEntry roadOrder[kCarCount];
  int32_t raceIndex[kCarCount] = {};
  int32_t roadIndex[kCarCount] = {};
  int32_t previousRaceIndex[kCarCount] = {};
  int32_t previousRoadIndex[kCarCount] = {};
  float battleTimer[kCarCount] = {};
  CCommentaryUpdate* mpDirector = nullptr;
  float gapAhead = 0.0f, gapBehind = 0.0f, mateGapAhead = 0.0f;
  int32_t carAhead = -1, carBehind = -1, mateCarAhead = -1;
  int32_t startFlags = 0;  // bit 0 the leader had a lap count, bit 1 two ticks in a row
  int32_t raceRunning = 0;
  uint8_t raceLength = 255;
  int32_t sessionFastestLap = 0;
  int32_t pitEntryIndex = 0;
  int32_t inPitLane = 0;
  int32_t raceFinished = 0;
  int32_t lastLapPlace = -1;
  int32_t top3Open = 0;
  int32_t top3Car = -1;
  int32_t finalStraight = 0;
  int32_t overtakeRecord[3] = {};
  int32_t finalStraightRecord[3] = {};
  int32_t breakawayRecord[3] = {};
  int32_t raceCommentary = 0;

 private:
  HandlerSet<7> Bindings();
  // Orders (formation_monitor.cpp).
  void BuildOrders();
  void WithdrawOpen();
  void SendFinalStraight(int32_t code);
  void SendOvertake(int32_t code, int32_t second, int32_t third);
  void SendBreakawayUpdate();
  void FinalStraightRules();
  void AttackRules();
  int32_t PlayerCar() const;
  bool Running(int32_t car) const;

  // Remark rules (formation_remarks.cpp).
  bool IsPlayer(int32_t car) const;
  bool IsMate(int32_t car) const;
  bool IsRival(int32_t car) const;
  void Name(int32_t car);
  int32_t Seat(int32_t car) const;
  void PitExitRemark();
  void RemarkSteps();
  void OrderChangeStep();
  void LeadRule(int32_t a, int32_t b);
  void OvertakeRule(int32_t a, int32_t b, int32_t place);
  void ProjectPoints(int32_t index);
  void LappingRule(int32_t a, int32_t b);
  void NoseToTailStep();
  void BattleRule(int32_t a, int32_t b);
  void SplitStep();
  void ClosingRule(int32_t playerRoad, int32_t aheadRoad);
  void LapStep();
  void ThreatRule();
  void PlayerLapRemark(const LapCompletedRecord& lap);
  void TeamMateReport(const LapCompletedRecord& lap);
  void EndOfTick();
  // Championship points of a seat before the race (the last drivers' standings panel).
  int32_t PointsBefore(int32_t seat) const;

  CommentaryRequest mRequest;
  bool mDriverNamed = false;  // a rule of this tick wrote mDriver
};

}  // namespace GameUpdateCommentary

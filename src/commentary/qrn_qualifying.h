// The second commentator over a qualifying session as it runs: split times of the player and of
// his two championship rivals, new fastest laps and the changes they make to the order, cars
// leaving the pits, the traffic while the player waits in the pit lane, and one weather outlook;
// and one free-practice remark on a lap close to the expected pole time.
//
// The rules of a tick compete by priority; the winner is sent once at the end of the tick.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"
#include "commentary/commentary_request.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CQrnQualifying {
 public:
  static constexpr int32_t kNone = 22;  // no car / no position in `order`

  virtual ~CQrnQualifying() = default;
  // Chains the ten handlers, stores the director, Reset.
  void Open(CCommentaryUpdate* director);
  void Init(CCommentaryUpdate* director) { Open(director); }
  void Reset();
  void Close();
  void Clean() { Close(); }
  void Update();

  CHandler_PERSONAL_FASTEST_LAP mPersonalFastest;
  CHandler_PLAYER_CAR_LEFT_PITLANE mLeftPitLane;
  CHandler_START_FLYING_LAP mFlyingLap;
  CHandler_LAP_RECORD mLapRecord;
  CHandler_SPLIT_DIFFERENCE_INFO mSplitDifference;
  CHandler_PERSONAL_FASTEST_SPLIT_SET mFastestSplit;
  CHandler_SPLIT_CROSSED mSplitCrossed;
  CHandler_ANTICIPATED_QUALIFYING_POLE_TIME mPoleTime;
  CHandler_LAP_COMPLETED mLapCompleted;
  CHandler_PANEL_UPDATED mPanel;
  CHandler_PIT_CREW_PIT_REQUEST mCrewRequest;  // never chained
  CCommentaryUpdate* mpDirector = nullptr;
  int32_t order[kCarCount] = {};
  int32_t outMask = -1;
  int32_t trafficSaid = 0, mateMentioned = 0, outLap = 0;
  int32_t playerIndex = kNone, mateIndex = kNone;
  int32_t weatherDone = 0;
  float weatherDelay = 1.0f;
  int32_t lapTwoOrLater = 0;
  // Best split times (ms) at splits 0..2 of the player, the rival ahead and the rival behind.
  int32_t playerSplits[3] = {}, aheadSplits[3] = {}, behindSplits[3] = {};

 private:
  HandlerSet<10> Bindings();
  void ClearHandlers();
  bool Claim(int32_t level) const { return mPriority < level; }
  void Pend(const CommentaryRequest& r, int32_t priority);
  void Name(CommentaryRequest& r, int32_t car) const;
  void BuildOrder(int32_t* out) const;
  void Qualifying();
  void FreePractice();
  void SplitRemark();
  void FastestLapRemark();
  void PositionChange(int32_t car, int32_t position);
  void PitLaneWatch();
  void WeatherOutlook();

  CommentaryRequest mRequest;
  int32_t mPriority = 0;
};

}  // namespace GameUpdateCommentary

// The milestones of a race: a quarter and three quarters of the distance, the last lap, fastest
// laps, the finishes of the winner, of the player's team-mate and of the player.
//
// The remarks of one tick compete by priority: a rule replaces the pending remark only when its
// priority is higher; the winner is sent at the end of the tick, say-once.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"
#include "commentary/commentary_request.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CMilestones {
 public:
  // distanceFlags
  static constexpr int32_t kHalfPassed = 1, kQuarterSaid = 2, kThreeQuartersSaid = 4;
  // finishFlags
  static constexpr int32_t kPlayerBeforeMate = 1, kMateBeforePlayer = 2, kMateFinished = 4;
  static constexpr int32_t kPlayerFinished = 8, kPlayerWonDomination = 16;
  // finishState
  static constexpr int32_t kRacing = 0, kFinishing = 1, kSilent = 2;

  virtual ~CMilestones() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean();
  void Update();
  // Reads and clears finishFlags; answers for the team-mate challenge whether the player beat
  // his team-mate, for domination whether he won; 0 in other modes.
  int32_t TakeFinishFlag();

  CHandler_PERSONAL_FASTEST_LAP mPersonalFastest;
  CHandler_SESSION_FASTEST_LAP mSessionFastest;
  CHandler_LAP_RECORD mLapRecord;
  CHandler_LAP_COMPLETED mLapCompleted;
  CHandler_END_OF_SESSION mEndOfSession;  // never chained
  CCommentaryUpdate* mpDirector = nullptr;
  int32_t bestLap[kCarCount] = {};
  int32_t raceLaps = 4;
  int32_t distanceFlags = 0;
  int32_t finishFlags = 0;
  int32_t playerPastLapOne = 0;
  int32_t leaderFinished = 0;
  int32_t finishState = kRacing;

 private:
  HandlerSet<4> Bindings();
  void ClearHandlers();
  bool Claim(int32_t level);
  void PlayerLap(int32_t lap, int32_t time);
  void FinishRemark(int32_t position);
  void OtherCarLap(int32_t car, int32_t lap, int32_t time);
  void FastestLap(int32_t car, bool record, int32_t lap);

  CommentaryRequest mRequest;
  int32_t mPriority = 0;
};

}  // namespace GameUpdateCommentary

/*
 * Waits with the race results panel on screen until the commentators have been ready for enough
 * ticks, then requests one closing phrase and marks the talk as open. When the panel goes, an open
 * talk is stopped and closed.
 */
#include "commentary/end_race_remarks.h"

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

int32_t EndRaceWaitTicks = 0;

namespace {
enum EndRacePhrase : int32_t { kDominationWon = 344, kRaceOver = 405 };
}

void CEndRace::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  Reset();
}

void CEndRace::Reset() {
  endRaceTalk = 0;
  EndRaceWaitTicks = 0;
}

void CEndRace::Update() {
  CCommentaryUpdate& d = *mpDirector;
  const bool results = d.mSessionType == kSessionRace && d.PanelFresh() && d.PanelType() == kPanelRaceResults &&
                       d.mGameplayMode >= kModeSingleGp && d.mGameplayMode <= kModeDomination;
  if (!results) {
    if (!endRaceTalk) return;
    d.StopCommentary();
    endRaceTalk = 0;
    DebugPrintf("STOPPING COM EndRace\n");
    return;
  }
  if (d.CommentaryReady() == 0) return;
  ++EndRaceWaitTicks;
  // The count advances only on ticks with the panel up and the commentary ready, so busy ticks
  // delay the remark. It goes out on the 21st such tick, and endRaceTalk then holds back a repeat.
  if (endRaceTalk || EndRaceWaitTicks < kWaitTicks) return;
  endRaceTalk = 1;
  DebugPrintf("STARTING COM EndRace\n");
  const bool won = d.mGameplayMode == kModeDomination && d.mMilestones.TakeFinishFlag() == 1;
  CommentaryRequest r = MakeRequest(won ? kDominationWon : kRaceOver);
  r.mCircuit = d.mRoundNumber;
  d.RequestPhrase(&r, 0);
}

}  // namespace GameUpdateCommentary

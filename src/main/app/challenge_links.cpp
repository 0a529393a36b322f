#include "main/app/challenge_links.h"

#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "game/rules/game_breakers.h"
#include "game/rules/interactive_pits.h"
#include "game/sessions/challenge.h"
#include "game/sessions/onslaught.h"
#include "main/app/link_check.h"
#include "physics/player_control.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_queries.h"
#include "replay/replay_manager.h"

namespace {

// The session object, or null before the game is built.
const Challenge* RunningChallenge() {
  const Game* g = PeekGame();
  return g && g->mpModeManager ? &g->mpModeManager->mChallenge : nullptr;
}

}  // namespace

void InstallChallengeLinks() {
  gGameBreakerQueries.mChallengeAllows = [] {
    const Challenge* c = RunningChallenge();
    return c && c->AllowsGameBreakers();
  };
  gGameBreakerQueries.mChallengeCar = [] {
    const Challenge* c = RunningChallenge();
    return c ? static_cast<int>(c->WatchedCar()) : -1;
  };
  gReplayLinks.mChallengeAllowsTransitions = [] {
    const Challenge* c = RunningChallenge();
    return !c || c->AllowsReplayTransitions();
  };
  gReplayLinks.mChallengeCar = [] {
    const Challenge* c = RunningChallenge();
    return c ? c->WatchedCar() : -1;
  };
  // While the demonstration drives the player's car, the interactive pit stop drives its stop too,
  // and the info panel shows the demonstration's caption over it, blinking on the session's clock.
  gInteractivePitsQueries.mChallengePitControl = [] { return ChallengeDemonstration != 0; };
  gInfoPanelLinks.mChallengeReplay = [] { return ChallengeDemonstration; };
  gInfoPanelLinks.mChallengeClock = [] { return ChallengeStateTimer; };
  // Launch control stays off while the task runs: a car handed to the player at speed has no
  // standing start to help.
  gProgramCarControlQueries.mChallengeFlyingStart = [] { return static_cast<s32>(gChallengeSetup.mSessionWord); };
  gOSDQueries.mChallenge = [](OSDChallengeState* out) {
    *out = OSDChallengeState{};
    out->mOvertakingCountdown = OnslaughtCountdownMs;
    const Challenge* c = RunningChallenge();
    if (!c) return;
    out->mCar = c->WatchedCar();
    out->mLapCount = c->mTask.mSetup.mLapCount;
    out->mAddedLap = c->AddedLap();
    out->mCarCount = c->mTask.mCarCount;
    for (int i = 0; i < 3; ++i) out->mTargets[i] = ChallengeReferenceTimes[i];
    out->mResult = ChallengeDisplayedTime;
    out->mNoticeTimer = ChallengeGoDisplay;
    out->mCountdown = ChallengeCountdown;
  };
}

// What the challenge session tells the other modules, seen frame by frame in the running program:
// the game breakers' permission and car, the car control's launch, the on-screen display's record,
// the info panel's demonstration flag and clock, its challenge pages, and the replay's car.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "frontend/screens/challenge_screens.h"
#include "game/game.h"
#include "game/mode_manager.h"
#include "game/rules/game_breakers.h"
#include "game/rules/interactive_pits.h"
#include "game/sessions/challenge.h"
#include "physics/player_control.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_queries.h"
#include "replay/replay_manager.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

// What the links answered over the run, and what the modules behind them did.
struct Watch {
  int32_t mPlayerCar = -1;
  bool mCarsAgree = true;    // the game breakers', the replay's and the display's car are the player's
  bool mClockAgrees = true;  // the info panel's clock is the session's state timer
  bool mDemonstration = false, mTransitionsInDemonstration = true;
  // The demonstration flag: raised, answered alike to the info panel and the interactive pit
  // stop, and down while the player drives.
  bool mReplayFlag = false, mPitControlAgrees = true, mReplayFlagWhileDriving = false;
  bool mAllowedInCountdown = false, mAllowedDriving = false, mAllowedOutsideTask = false;
  bool mLaunchWordInTask = true;
  bool mLaunchHeld = false;       // the launch control held the car before the lights went out
  bool mThrottleAtStart = false;  // the throttle was held as they went out
  float mLaunchSlip = 0.0f, mGrip = 1.0f;
  int32_t mCountdown = 0;  // the longest countdown the display was given
  bool mGoShown = false, mGoGone = false;
  bool mRecordIsChallenge = false, mRecordTargetsAgree = false, mRecordTimeShown = false;
  int32_t mTargets[3] = {};
  int32_t mCarCount = -1;
  int32_t mLastState = -1;
  // The info panel's challenge pages as the display last drew them: the types seen, and whether
  // every one named the session's challenge and level and the description and result pages its
  // gold, silver and bronze times.
  bool mTitlePage = false, mTargetsPage = false, mResultPage = false, mPagesAgree = true;
  int32_t mPageChallenge = -1;
};

// The display's current challenge page, read as its pages read it, against the session.
void SamplePages(Watch& w, const Challenge& c) {
  const INFOPANELRENDER& panel = TheInfoPanelRender();
  const int32_t type = panel.Current().mType;
  if (type != kIpChallengeTitle && type != kIpChallengeResult && type != kIpChallengeSummary) return;
  const auto body = panel.PanelBody<PanelChallengeRecord>();
  w.mPageChallenge = body.mChallenge;
  w.mPagesAgree = w.mPagesAgree && body.mChallenge == c.mIndex && body.mLevel == c.mLevel;
  if (type == kIpChallengeTitle) {
    w.mTitlePage = true;
    return;
  }
  (type == kIpChallengeResult ? w.mTargetsPage : w.mResultPage) = true;
  for (int i = 0; i < 3; ++i) w.mPagesAgree = w.mPagesAgree && body.mTargets[i] == c.mTask.mTimes[i];
  if (type == kIpChallengeSummary)
    w.mPagesAgree =
        w.mPagesAgree && body.mTime == c.mElapsed && body.mOutcome == c.mSuccess && body.mResultCode == c.mResult;
}

void Sample(Watch& w) {
  Game* g = PeekGame();
  if (!g || !g->mpModeManager || g->mpModeManager->mSessionType != SessionType::CHALLENGE || !gpCarPosition) return;
  const Challenge& c = g->mpModeManager->mChallenge;
  const int32_t car = c.mPlayerCar;
  w.mPlayerCar = car;
  w.mLastState = c.mState;
  SamplePages(w, c);
  OSDChallengeState ch{};
  gOSDQueries.mChallenge(&ch);
  if (c.mState != kChallengeModelChoice)
    w.mCarsAgree = w.mCarsAgree && gGameBreakerQueries.mChallengeCar() == car && gReplayLinks.mChallengeCar() == car &&
                   ch.mCar == car;
  w.mClockAgrees = w.mClockAgrees && gInfoPanelLinks.mChallengeClock() == c.mStateTimer;
  if (c.mState == kChallengeDemonstration) {
    w.mDemonstration = true;
    w.mTransitionsInDemonstration = w.mTransitionsInDemonstration && gReplayLinks.mChallengeAllowsTransitions();
  }
  const bool flag = gInfoPanelLinks.mChallengeReplay() != 0;
  w.mReplayFlag = w.mReplayFlag || flag;
  w.mPitControlAgrees = w.mPitControlAgrees && gInteractivePitsQueries.mChallengePitControl() == flag;
  const bool allowed = gGameBreakerQueries.mChallengeAllows();
  const bool task = c.mState == kChallengeTask;
  if (task && c.mCountdown > 0) w.mAllowedInCountdown = w.mAllowedInCountdown || allowed;
  if (task && c.mCountdown == 0 && c.mFailure == 0 && c.mGrade == 0) w.mAllowedDriving = w.mAllowedDriving || allowed;
  if (!task) w.mAllowedOutsideTask = w.mAllowedOutsideTask || allowed;

  const CarPosition& p = *gpCarPosition;
  if (task) {
    w.mLaunchWordInTask = w.mLaunchWordInTask && p.mQueries.mChallengeFlyingStart() != 0;
    if (!p.mSessionStarted) w.mLaunchHeld = w.mLaunchHeld || p.mLaunch[car] != 0;
    if (p.mSessionStarted && c.mFailure == 0 && c.mGrade == 0) {
      w.mReplayFlagWhileDriving = w.mReplayFlagWhileDriving || flag;
      if (c.mTaskTimer < 500) w.mThrottleAtStart = w.mThrottleAtStart || p.mInputs[0].mThrottle > 0.5f;
      w.mLaunchSlip = std::max(w.mLaunchSlip, p.mLaunchSlip[car]);
      w.mGrip = std::min(w.mGrip, p.mGripFactor[car]);
    }
    w.mCountdown = std::max(w.mCountdown, ch.mCountdown);
    if (ch.mNoticeTimer > 0) w.mGoShown = true;
    if (w.mGoShown && ch.mNoticeTimer == 0) w.mGoGone = true;
    w.mCarCount = ch.mCarCount;
    std::copy(ch.mTargets, ch.mTargets + 3, w.mTargets);
    // The display's own record of the view, as the panel draws it.
    OSDPanelData record{};
    if (gpBridgeMain && gpBridgeMain->mpOSDPanel) gpBridgeMain->mpOSDPanel->GetPanel(&record, 0);
    const int32_t* f = record.mFields;
    if (f[kOSDChallenge] == 1) {
      w.mRecordIsChallenge = true;
      w.mRecordTargetsAgree = f[kOSDTargets] == ch.mTargets[0] && f[kOSDTargets + 1] == ch.mTargets[1] &&
                              f[kOSDTargets + 2] == ch.mTargets[2];
      if (f[kOSDChallengeValue] > 1000) w.mRecordTimeShown = true;
    }
  }
}

// Plays a challenge script until the judge's result has been shown for a while, watching every frame.
int PlayChallenge(const std::string& script, const std::string& card, const std::function<void(const Watch&)>& check) {
  return weekend::InChild([&] {
    Watch watch;
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath(script);
    setup.mCard = card;
    setup.mFrames = 5000;
    setup.mEachFrame = [&watch](const std::vector<Event>&) { Sample(watch); };
    setup.mDone = [](const std::vector<Event>& events) {
      const Event* ready = Find(events, "ready");
      return ready && events.back().mTick > ready->mTick;
    };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    SCOPED_TRACE(weekend::Describe(run.mEvents));
    EXPECT_NE(Find(run.mEvents, "ready"), nullptr) << "the judge never ended the task";
    EXPECT_GE(watch.mLastState, kChallengeResult);
    // The links every challenge answers through.
    EXPECT_GE(watch.mPlayerCar, 0);
    EXPECT_TRUE(watch.mCarsAgree);
    EXPECT_TRUE(watch.mClockAgrees);
    EXPECT_TRUE(watch.mDemonstration);
    EXPECT_TRUE(watch.mReplayFlag);
    EXPECT_TRUE(watch.mPitControlAgrees);
    EXPECT_FALSE(watch.mReplayFlagWhileDriving);
    EXPECT_FALSE(watch.mTransitionsInDemonstration) << "the demonstration replay would be thrown away";
    EXPECT_FALSE(watch.mAllowedOutsideTask);
    EXPECT_TRUE(watch.mLaunchWordInTask);
    EXPECT_EQ(watch.mCarCount, 3);
    EXPECT_GT(watch.mTargets[0], 0);
    EXPECT_LT(watch.mTargets[0], watch.mTargets[1]);
    EXPECT_LT(watch.mTargets[1], watch.mTargets[2]);
    EXPECT_TRUE(watch.mRecordIsChallenge);
    EXPECT_TRUE(watch.mRecordTargetsAgree);
    EXPECT_TRUE(watch.mTitlePage);
    EXPECT_TRUE(watch.mTargetsPage);
    EXPECT_TRUE(watch.mResultPage);
    EXPECT_TRUE(watch.mPagesAgree) << "a challenge page named another challenge or other times";
    check(watch);
    return !::testing::Test::HasFailure();
  });
}

// A standing start: the lights count down on the display, the launch control holds the car until
// they go out and then lets it go with no launch slip even with the throttle held, "go" fades out,
// and a game breaker may start once the player drives.
TEST(ChallengeLinks, AStandingStartCountsDownLaunchesWithoutSlipAndAllowsGameBreakersOnceDriving) {
  const int status = PlayChallenge(
      "scripts/challenge_standing_start.txt", weekend::ScratchFolder("challenge_standing"), [](const Watch& w) {
        EXPECT_EQ(w.mPageChallenge, FEChallengeDisciplineOfRow(1)) << "the second row's challenge";
        EXPECT_GT(w.mCountdown, 1000);
        EXPECT_TRUE(w.mLaunchHeld);
        EXPECT_TRUE(w.mThrottleAtStart);
        EXPECT_EQ(w.mLaunchSlip, 0.0f);
        EXPECT_EQ(w.mGrip, 1.0f);
        EXPECT_TRUE(w.mGoShown);
        EXPECT_TRUE(w.mGoGone) << "the go notice never faded";
        EXPECT_FALSE(w.mAllowedInCountdown);
        EXPECT_TRUE(w.mAllowedDriving);
        EXPECT_TRUE(w.mRecordTimeShown) << "the task's time never reached the display";
      });
  ASSERT_EQ(status, 0) << "the standing-start challenge failed (its messages are above)";
}

// A flying start among computer cars that must not be touched: the task's rules keep game breakers
// off the whole run.
TEST(ChallengeLinks, AFlyingStartWithTheNoContactRuleNeverAllowsAGameBreaker) {
  const int status = PlayChallenge(
      "scripts/challenge_no_contact.txt", weekend::ScratchFolder("challenge_no_contact"), [](const Watch& w) {
        EXPECT_EQ(w.mPageChallenge, FEChallengeDisciplineOfRow(4)) << "the fifth row's challenge";
        EXPECT_EQ(w.mCountdown, 0);
        EXPECT_FALSE(w.mAllowedDriving);
      });
  ASSERT_EQ(status, 0) << "the no-contact challenge failed (its messages are above)";
}

}  // namespace

// What the challenge session answers the game breakers and the replay, by the task's rules and the
// session's state.
#include <gtest/gtest.h>

#include <memory>

#include "game/sessions/challenge.h"

namespace {

struct Rules {
  const char* mName;
  int32_t mNoContact, mPitTask, mPitLaneTask;
  bool mAllowsWhileDriving;
};

// A task being driven: past the countdown, no verdict yet.
std::unique_ptr<Challenge> Driving(const Rules& r) {
  auto c = std::make_unique<Challenge>();
  c->mTask = ChallengeTask{};
  c->mTask.mSetup.mNoContact = r.mNoContact;
  c->mTask.mFlags.mPitTask = r.mPitTask;
  c->mTask.mFlags.mPitLaneTask = r.mPitLaneTask;
  c->mState = kChallengeTask;
  return c;
}

TEST(ChallengeAnswers, GameBreakersStartOnlyWhileThePlayerDrivesATaskWhoseRulesAllowThem) {
  const Rules kRules[] = {
      {"plain task", 0, 0, 0, true},
      {"no-contact rule", 1, 0, 0, false},
      {"pit stop judged after the entry", 0, 1, 0, false},
      {"pit stop judged in the zone", 0, 2, 0, false},
      {"pit-lane test", 0, 0, 1, false},
  };
  for (const Rules& r : kRules) {
    SCOPED_TRACE(r.mName);
    auto c = Driving(r);
    EXPECT_EQ(c->AllowsGameBreakers(), r.mAllowsWhileDriving);
    // Not before the lights go out, nor once the judge has decided, nor outside the task.
    c->mCountdown = 1200;
    EXPECT_FALSE(c->AllowsGameBreakers());
    c->mCountdown = 0;
    c->mFailure = kChallengeOvershot;
    EXPECT_FALSE(c->AllowsGameBreakers());
    c->mFailure = 0;
    c->mGrade = 2;
    EXPECT_FALSE(c->AllowsGameBreakers());
    c->mGrade = 0;
    for (const int32_t state :
         {kChallengeModelChoice, kChallengeDescription, kChallengeDemonstration, kChallengeResult, kChallengeEndMenu}) {
      c->mState = state;
      EXPECT_FALSE(c->AllowsGameBreakers()) << "state " << state;
      // One already recording or replaying is let run to its end, whatever the state or rules.
      c->mGameBreakerStage = 1;
      EXPECT_TRUE(c->AllowsGameBreakers()) << "state " << state;
      c->mGameBreakerStage = 0;
    }
  }
}

TEST(ChallengeAnswers, TheReplayKeepsItsRecordingWhileTheDemonstrationReplayPlays) {
  auto c = Driving({"plain task", 0, 0, 0, true});
  for (const int32_t state : {kChallengeModelChoice, kChallengeDescription, kChallengeTask, kChallengeResult}) {
    c->mState = state;
    EXPECT_TRUE(c->AllowsReplayTransitions()) << "state " << state;
  }
  c->mState = kChallengeDemonstration;
  EXPECT_FALSE(c->AllowsReplayTransitions());
  // A pit task's demonstration is driven live, with no replay to keep.
  c->mTask.mFlags.mPitTask = 1;
  EXPECT_TRUE(c->AllowsReplayTransitions());
}

TEST(ChallengeAnswers, TheDisplayAddsTheRunInLapOnlyWhenTheTaskCountsLaps) {
  auto c = Driving({"plain task", 0, 0, 0, true});
  c->mTask.mSetup.mLapCount = 2;
  c->mLapTargetB = 3;  // a rolling start: the run-in lap before the counted ones
  EXPECT_EQ(c->AddedLap(), 1);
  c->mLapTargetB = 2;  // a standing start
  EXPECT_EQ(c->AddedLap(), 0);
  c->mTask.mSetup.mLapCount = 0;
  c->mLapTargetB = 0;  // the zone counts at once
  EXPECT_EQ(c->AddedLap(), 0);
}

}  // namespace

// The session kinds beside the weekend, each from its menu through the real frontend.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/message_kernel.h"
#include "game/settings_access.h"
#include "platform/pad/host_input.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

// A time trial with one player, chosen from the multiplayer menu: the driving-model page, the run
// with the car left standing until the session length (5 minutes) runs out, the results page, the
// fade, and the next run of the same kind, which starts without the model choice.
TEST(SessionKinds, ATimeTrialRunsToTheEndOfItsLengthShowsItsResultsAndStartsTheNextRun) {
  const std::string card = weekend::ScratchFolder("time_trial");
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/time_trial.txt");
    setup.mCard = card;
    setup.mFrames = 25000;
    setup.mDone = [](const std::vector<Event>& events) {
      const Event* advance = Find(events, "advance", 1000);
      return advance && Find(events, "start of session", advance->mTick);
    };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    EXPECT_NE(run.mLog.find("Gametype : Multiplayer Time Challenge\n"), std::string::npos);
    const Event* trial = Find(ev, "session 6");
    EXPECT_NE(trial, nullptr);
    if (!trial) return false;
    EXPECT_NE(Find(ev,
                   "rules Damage=0 Failures=0 Penalties=0 IPS=0 TyreWear=0 FuelDepletion=0 Flags=1 "
                   "GameBreakers=1 RaceLength=4 GameType=4",
                   trial->mTick),
              nullptr);
    // The driving-model page, then the run once the model is taken.
    const Event* model = Find(ev, "info panel 8", trial->mTick);
    const Event* start = Find(ev, "start of session", trial->mTick);
    EXPECT_TRUE(model && start);
    if (!model || !start) return false;
    EXPECT_LT(model->mTick, start->mTick);
    // The run ends when the length has run out: 5 minutes of session time, and a few seconds more
    // from the start message (the session clock's own start lies after it).
    const Event* over = Find(ev, "end for player", start->mTick);
    EXPECT_NE(over, nullptr);
    if (!over) return false;
    const uint64_t runTicks = over->mTick - start->mTick;
    EXPECT_GE(runTicks, 5u * 60 * 24);
    EXPECT_LE(runTicks, 5u * 60 * 24 + 10 * 24);
    // The results page, the way to the next run (no end menu), and the next run's start, with no
    // model page between.
    const Event* results = Find(ev, "info panel 19", over->mTick);
    const Event* advance = Find(ev, "advance", over->mTick);
    EXPECT_TRUE(results && advance);
    if (!results || !advance) return false;
    EXPECT_LT(results->mTick, advance->mTick);
    const Event* next = Find(ev, "start of session", advance->mTick);
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(Find(ev, "info panel 8", advance->mTick), nullptr);
    EXPECT_EQ(Find(ev, "reinit gamestate 1", trial->mTick), nullptr) << "a time trial never leaves to the frontend";
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

// Counts the ticks in which a message is sent while the session is of one kind.
class TicksSent : public MESSAGE_HANDLER {
 public:
  TicksSent(int id, int32_t session) : mId(id), mSession(session) { gpMessageChains->ChainHandler(mId, this); }
  ~TicksSent() override { gpMessageChains->UnchainHandler(mId, this); }
  void Handle(void*) override {
    const uint64_t tick = padhost::HostInputTick();
    if (SettingS32("SessionType", -1) != mSession || tick == mLastTick) return;
    mLastTick = tick;
    ++mTicks;
  }
  int mTicks = 0;

 private:
  int mId;
  int32_t mSession;
  uint64_t mLastTick = ~uint64_t{0};
};

// Training: no menu offers it, and nothing in the sessions asks for it, so the run asks the mode
// manager for it (as a debugging front end would) once a time trial has started. The kind places
// car 0 in its garage, repeats its start every tick and, with its length of 0, is over at once;
// it stays until it is asked for the next session, which is the circuit presentation.
TEST(SessionKinds, TrainingStartsWhenAskedForAndItsNextSessionIsTheCircuitPresentation) {
  const std::string card = weekend::ScratchFolder("training");
  const int status = weekend::InChild([&] {
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/time_trial.txt");
    setup.mCard = card;
    setup.mFrames = 8000;
    int32_t asked = 0;
    std::unique_ptr<TicksSent> starts;
    uint64_t askedAt = 0, nextAt = 0;
    setup.mEachFrame = [&](const std::vector<Event>& events) {
      const Event* trial = Find(events, "session 6");
      if (asked == 0 && trial && Find(events, "start of session", trial->mTick)) {
        starts = std::make_unique<TicksSent>(START_OF_SESSION, 1);
        askedAt = padhost::HostInputTick();
        int32_t training = 1;
        gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, &training);
        asked = 1;
      }
      // Once training has run two seconds, the next session.
      const Event* training = Find(events, "session 1");
      if (asked == 1 && training && padhost::HostInputTick() > training->mTick + 48) {
        nextAt = padhost::HostInputTick();
        int32_t next = 0;
        gpMessageChains->ExecuteChain(ADVANCE_TO_NEXT_SESSION, &next);
        asked = 2;
      }
    };
    setup.mDone = [](const std::vector<Event>& events) {
      const Event* training = Find(events, "session 1");
      return training && Find(events, "session 0", training->mTick);
    };
    const weekend::RunRecord run = weekend::RunWeekend(setup);
    const std::vector<Event>& ev = run.mEvents;
    SCOPED_TRACE(weekend::Describe(ev));
    EXPECT_EQ(asked, 2);
    const Event* training = Find(ev, "session 1");
    EXPECT_NE(training, nullptr);
    if (!training) return false;
    const Event* preview = Find(ev, "session 0", training->mTick);
    EXPECT_NE(preview, nullptr);
    if (!preview) return false;
    EXPECT_GT(training->mTick, askedAt);
    EXPECT_GT(preview->mTick, nextAt);
    // Its start, sent on every tick from its first to the next session, and its end (a length of
    // 0) one tick after the first start.
    EXPECT_NE(starts, nullptr);
    if (!starts) return false;
    EXPECT_GE(starts->mTicks, static_cast<int>(nextAt - training->mTick));
    const Event* over = Find(ev, "end of session", training->mTick);
    EXPECT_TRUE(over && over->mTick < preview->mTick);
    EXPECT_TRUE(over && over->mTick <= training->mTick + 3);
    EXPECT_EQ(Find(ev, "reinit gamestate 1", training->mTick), nullptr);
    return !::testing::Test::HasFailure();
  });
  EXPECT_EQ(status, 0);
}

}  // namespace

// A scripted grand-prix race fed to the director as the game's subsystems would send it: the
// grid, the start, laps, an overtake, a pit stop, a yellow flag, the finish and the results.
// A small stand-in for the commentary playback queues the requests (at most ten, one spoken at a
// time for a second each) and answers READY_FOR_COMMENTARY as the real one does.
#include <algorithm>
#include <deque>
#include <memory>

#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

class PlaybackStandIn : public MESSAGE_HANDLER {
 public:
  static constexpr int kQueueSize = 10;
  static constexpr int kTicksPerPhrase = 24;

  PlaybackStandIn() : mStop(this) {
    gpMessageChains->ChainHandler(COMMENTARY_SOUND, this);
    gpMessageChains->ChainHandler(STOP_COMMENTARY, &mStop);
  }
  ~PlaybackStandIn() override {
    gpMessageChains->UnchainHandler(COMMENTARY_SOUND, this);
    gpMessageChains->UnchainHandler(STOP_COMMENTARY, &mStop);
  }
  void Handle(void* record) override {
    const auto& r = *static_cast<const CommentaryRequest*>(record);
    if (static_cast<int>(mQueue.size()) >= kQueueSize) {
      ++mDropped;
      return;
    }
    mQueue.push_back(r.mPhraseId);
  }
  // One playback update: finish or start a phrase and report idle or busy.
  void Update() {
    if (mPlayingTicks > 0 && --mPlayingTicks > 0) return;
    CommentaryReadyRecord ready{1};
    if (!mQueue.empty()) {
      mSpoken.push_back(mQueue.front());
      mQueue.pop_front();
      mPlayingTicks = kTicksPerPhrase;
      ready.mReady = 0;
    }
    ::SendRecord(READY_FOR_COMMENTARY, ready);
  }

  // Cuts the phrase off and empties the queue.
  class StopHandler : public MESSAGE_HANDLER {
   public:
    explicit StopHandler(PlaybackStandIn* owner) : mpOwner(owner) {}
    void Handle(void*) override {
      mpOwner->mQueue.clear();
      mpOwner->mPlayingTicks = 0;
    }
    PlaybackStandIn* mpOwner;
  };
  StopHandler mStop;
  std::deque<int32_t> mQueue;
  std::vector<int32_t> mSpoken;
  int mPlayingTicks = 0;
  int mDropped = 0;
};

class RaceHarness : public DirectorTest {
 protected:
  static constexpr int32_t kPlayer = 0;
  static constexpr float kLap = 3000.0f;

  void SetUp() override {
    DirectorTest::SetUp();
    mSettings.mRaceLength = 5;
    mSettings.mRoundNumber = 4;
    mWorld.mTrackLength = kLap;
    mpPlayback = std::make_unique<PlaybackStandIn>();
    Init();
    SendLineup();
    SetPlayer(kPlayer);
    for (int car = 0; car < kCarCount; ++car) {
      mDistance[car] = 2900.0f - 40.0f * static_cast<float>(car) - (car == kPlayer ? 100.0f : 0.0f);
      mLaps[car] = 0;
      mSpeed[car] = 60.0f - static_cast<float>(car) * 0.5f;
    }
    mSpeed[kPlayer] = 62.0f;  // the player is quickest and works his way up
  }
  void TearDown() override {
    mpPlayback.reset();
    DirectorTest::TearDown();
  }
  // One game tick of the race: the cars move, laps and splits are timed, the director and the
  // playback update.
  void RaceTick() {
    CarTrackDistancesRecord r{};
    const float step = 1.0f / 24.0f;
    for (int car = 0; car < kCarCount; ++car) {
      const float before = mDistance[car];
      mDistance[car] += mSpeed[car] * step;
      if (before < kLap / 2 && mDistance[car] >= kLap / 2)
        SendWords(SPLIT_DIFFERENCE_INFO, {car, 45000, 1, car == kPlayer ? -100 : 50, 10, 0});
      if (mDistance[car] >= kLap) {
        mDistance[car] -= kLap;
        ++mLaps[car];
        mWorld.mRacePosition[car] = Position(car);
        if (mLaps[car] >= 1) SendWords(LAP_COMPLETED, {car, mLaps[car], 50000 + car * 10, 0});
      }
      r.mTrackDistance[car] = mDistance[car];
      r.mLaps[car] = mLaps[car];
      mWorld.mDistance[car] = mDistance[car];
    }
    r.mTrackLength = kLap;
    gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
    Tick();
    mpPlayback->Update();
  }
  int32_t Position(int32_t car) const {
    int32_t p = 1;
    for (int other = 0; other < kCarCount; ++other) {
      const float a = static_cast<float>(mLaps[other]) * kLap + mDistance[other];
      const float b = static_cast<float>(mLaps[car]) * kLap + mDistance[car];
      if (other != car && a > b) ++p;
    }
    return p;
  }
  std::vector<int32_t> Spoken() const { return mpPlayback->mSpoken; }
  bool SaidInOrder(std::initializer_list<int32_t> phrases) const {
    auto it = mpPlayback->mSpoken.begin();
    for (int32_t p : phrases) {
      it = std::find(it, mpPlayback->mSpoken.end(), p);
      if (it == mpPlayback->mSpoken.end()) return false;
      ++it;
    }
    return true;
  }

  std::unique_ptr<PlaybackStandIn> mpPlayback;
  float mDistance[kCarCount];
  int32_t mLaps[kCarCount];
  float mSpeed[kCarCount];
};

TEST_F(RaceHarness, AScriptedGrandPrixIsCommentedInOrder) {
  // The grid: weather and season remarks, then the start procedure hands over to the race.
  for (int i = 0; i < 48; ++i) {
    Panel(kPanelGrid);
    Tick();
    mpPlayback->Update();
  }
  RaceStartFlag = 1;
  Tick();
  mpPlayback->Update();
  EXPECT_EQ(mpStops->Count(), 1);
  Panel(kPanelPracticeInfo);  // the race's panel: nothing the topics talk over

  // Racing until the player has completed the race distance.
  bool pitted = false, flagged = false;
  int ticks = 0;
  while (mLaps[kPlayer] < 5 && ticks < 24 * 60 * 8) {
    RaceTick();
    ++ticks;
    // The pit stop and the flags come while the commentators are silent, so that the remarks
    // that must not wait in the queue are heard.
    const bool silent = mpDirector->CommentaryReady() != 0;
    if (!pitted && silent && mLaps[kPlayer] == 2) {
      pitted = true;
      mWorld.mInPitLane[kPlayer] = true;
      Send(PLAYER_CAR_ENTERED_PITLANE);
      SendWords(PIT_STOP_TIME, {kPlayer, 7600});
      RaceTick();
      mWorld.mInPitLane[kPlayer] = false;
      Send(PLAYER_CAR_LEFT_PITLANE);
    }
    if (!flagged && silent && mLaps[kPlayer] == 3) {
      flagged = true;
      SendWords(WAVE_MARSHALL_FLAG, {1, 0, 0, 0, 0});
      for (int i = 0; i < 2 * PlaybackStandIn::kTicksPerPhrase; ++i) RaceTick();
      SendWords(WAVE_MARSHALL_FLAG, {9, 0, 0, 0, 0});
    }
  }
  ASSERT_EQ(mLaps[kPlayer], 5);
  // The results panel stays on screen; the closing remark follows once the speech has ended.
  for (int i = 0; i < 24 * 12; ++i) {
    Panel(kPanelRaceResults);
    Tick();
    mpPlayback->Update();
  }

  const std::vector<int32_t> spoken = Spoken();
  SCOPED_TRACE(::testing::PrintToString(spoken));
  EXPECT_TRUE(SaidInOrder({544, 523, 437})) << "grid talk and the hand-over";
  EXPECT_TRUE(SaidInOrder({201})) << "the yellow flag";
  EXPECT_TRUE(SaidInOrder({289})) << "the player's stop time";
  EXPECT_TRUE(mpRequests->Has(28)) << "the last lap";
  const bool finish = std::any_of(spoken.begin(), spoken.end(),
                                  [](int32_t p) { return p == 181 || p == 182 || (p >= 307 && p <= 311) || p == 179; });
  EXPECT_TRUE(finish) << "the player's finish";
  EXPECT_EQ(spoken.back(), 405) << "the closing remark comes last";
  EXPECT_EQ(mpPlayback->mDropped, 0);
  // The whole broadcast: the grid weather and season, the hand-over, a quarter of the distance,
  // the player's lap report with his team-mate's gap, his pass into second, the next lap report,
  // his pit entry and stop time, two laps to go in the points, the yellow and the green flag, the
  // last lap, a lapped car ahead, his win at this circuit and the closing remark.
  EXPECT_EQ(spoken, (std::vector<int32_t>{544, 523, 437, 327, 205, 254, 277, 205, 255, 174, 289, 256, 201, 128, 28, 50,
                                          182, 405}));
}

TEST_F(RaceHarness, OvertakesOfThePlayerAreCalledAsTheyHappen) {
  Panel(kPanelPracticeInfo);
  for (int i = 0; i < 24 * 60 * 2 && mLaps[kPlayer] < 2; ++i) RaceTick();
  // The quicker player starts third and passes the two cars ahead: the pass into second is
  // called with the car he passed (277); taking the lead claims the tick and says nothing; a
  // lost lead (20) never comes, since nobody passes him.
  EXPECT_EQ(Position(kPlayer), 1);
  const CommentaryRequest* pass = mpRequests->Find(277);
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->mPosition, 2);
  EXPECT_EQ(pass->mDriver, 2);
  EXPECT_EQ(pass->mKind, kKindUrgent);
  EXPECT_FALSE(mpRequests->Has(20));
}

TEST_F(RaceHarness, WithTheDemoSettingsNothingListensAndNothingBreaks) {
  // The demo builds register no commentary banks: no playback answers, so the director never
  // hears that it may speak and only the queued remarks leave it.
  mpPlayback.reset();
  Panel(kPanelPracticeInfo);
  for (int i = 0; i < 24 * 60; ++i) {
    CarTrackDistancesRecord r{};
    gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
    Tick();
  }
  EXPECT_EQ(mpDirector->CommentaryReady(), 0);
  for (const auto& r : mpRequests->mRequests) EXPECT_TRUE(IsValidPhrase(r.mPhraseId));
}

}  // namespace
}  // namespace commtest

// The hero shot heard in a run of the program on the sample disc (virtual time, a scripted pad): a
// one-lap single grand prix in which the test, 30 s after the lights, gives the player's car the
// leader's lap count and brings it round to the line twice (below), ahead of the field. The car
// takes the flag first, the race flags the hero shot and sends its sound, and the audio module plays
// it over the effects it ducks for five seconds. The same run is made in a child process with the
// audio module's hero-shot sequence taken off its message before the second placement; both runs
// are deterministic, so the difference of their WAV files is that sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_queries.h"
#include "core/car_messages.h"
#include "game/sessions/race.h"
#include "gameaudio/audio_main.h"
#include "tests/main/game_breaker_run.h"
#include "tests/support/temp_file.h"

namespace {

using breakerrun::kPlayerCar;
using breakerrun::TimeOf;

// Where the AI world sends its placements, before the physics runs. The player's car has stood on
// the grid, so it is brought round twice as a driven car would come: put 100 m before the line
// with the leader's lap count and, a tick after the teleport (which leaves it at rest), pushed on at
// 40 m/s; its first crossing starts its lap, and a second later the same again gives its second
// crossing, which completes the race's lap.
class PlayerCarStandIn : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {
    if (mLightsOut.mSeconds < 0.0 || mRun >= 2) return;
    const double now = ee::ClockSeconds();
    if (mPlacedAt < 0.0) {
      if (now - mLightsOut.mSeconds < 30.0 + 5.0 * mRun) return;
      const int32_t leader = AIGetCarAtRacePosition(0);
      if (mRun == 0) mLeader = leader;
      AISetCarLapCount(kPlayerCar, AIGetCarLapCount(leader));
      breakerrun::Place(100.0f, 0.4f, 0.0f, 0.0f);
      mPlacedAt = now;
      if (mRun == 0) mFirstPlacedAt = now;
      if (mSilence && mRun == 1) {
        if (auto* audio = static_cast<CAudioMain*>(gpAudioMain)) audio->mHeroShot.Unchain();
      }
      mTicks = 0;
      return;
    }
    if (mPushedAt < 0.0) {
      if (++mTicks >= 2 && breakerrun::Kick(0.0f, 40.0f)) mPushedAt = now;
      return;
    }
    if (mCrossedAt < 0.0 || now - mCrossedAt < 1.0) return;
    mPlacedAt = mPushedAt = mCrossedAt = -1.0;
    ++mRun;
  }
  // The line crossings of the player's car.
  class Crossings : public MESSAGE_HANDLER {
   public:
    explicit Crossings(PlayerCarStandIn& s) : mStandIn(s) {}
    void Handle(void* record) override {
      if (!record) return;
      SplitCrossedRecord r;
      std::memcpy(&r, record, sizeof r);
      if (r.mCar != kPlayerCar || r.mKind != 0 || mStandIn.mPushedAt < 0.0 || mStandIn.mCrossedAt >= 0.0) return;
      mStandIn.mCrossedAt = ee::ClockSeconds();
      mStandIn.mCrossings.push_back(mStandIn.mCrossedAt);
    }
    PlayerCarStandIn& mStandIn;
  } mCrossingWatch{*this};
  TimeOf mLightsOut;
  double mPlacedAt = -1.0, mPushedAt = -1.0, mCrossedAt = -1.0, mFirstPlacedAt = -1.0;
  std::vector<double> mCrossings;
  int mTicks = 0, mRun = 0;
  int32_t mLeader = -1;
  bool mSilence = false;
};

// The player's laps as the race counts them, and the place it finished in.
class PlayerLaps : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    int32_t w[2];
    if (!record) return;
    std::memcpy(w, record, sizeof w);
    if (w[0] == kPlayerCar) mLaps.push_back({w[1], ee::ClockSeconds()});
  }
  std::vector<std::pair<int32_t, double>> mLaps;
};

struct Watches {
  testsupport::WeekendSettings mSettings;
  PlayerCarStandIn mPlayer;
  TimeOf mHeroShot;
  PlayerLaps mLaps;
  PlayerLaps mFinished;
  int32_t mHeroFlag = 0;
};

void RunTheProgram(const std::string& wav, Watches& w) {
  const std::pair<int, MESSAGE_HANDLER*> handlers[] = {
      {REINIT_GAMESTATE, &w.mSettings},  {START_OF_SESSION, &w.mPlayer.mLightsOut},
      {CAR_TRACK_DISTANCES, &w.mPlayer}, {SPLIT_CROSSED, &w.mPlayer.mCrossingWatch},
      {HEROSHOT_SOUND, &w.mHeroShot},    {LAP_COMPLETED, &w.mLaps},
      {CAR_FINISHED_RACE, &w.mFinished}};
  for (auto [id, h] : handlers) gpMessageChains->ChainHandler(id, h);
  testsupport::RunWeekendProgram(wav.c_str());
  w.mHeroFlag = RaceHeroShot;
  for (auto [id, h] : handlers) gpMessageChains->UnchainHandler(id, h);
}

TEST(HeroShotRun, ThePlayerWinsAndTheHeroShotIsHeardOverTheDuckedEffects) {
  const std::string input = testsupport::TempFile("hero_shot_input.txt");
  ASSERT_TRUE(soundrun::WriteRaceScript(input));
  if (!soundrun::Prepare(input, 3300)) return;
  const std::string heard = testsupport::TempFile("hero_shot_heard.wav");
  const std::string silent = testsupport::TempFile("hero_shot_silent.wav");
  Watches run;
  const bool silentRan = soundrun::RunSideBySide(
      [&] {
        Watches quiet;
        quiet.mPlayer.mSilence = true;
        RunTheProgram(silent, quiet);
        return quiet.mHeroShot.mSeconds > 0.0;
      },
      [&] { RunTheProgram(heard, run); });
  std::printf("lights out at %.2f s, first placed at %.2f s (the leader car %d), the hero shot at %.2f s\n",
              run.mPlayer.mLightsOut.mSeconds, run.mPlayer.mFirstPlacedAt, run.mPlayer.mLeader, run.mHeroShot.mSeconds);
  for (double t : run.mPlayer.mCrossings) std::printf("the player's car crossed the line at %.2f s\n", t);
  for (auto [lap, t] : run.mLaps.mLaps) std::printf("the player's lap %d at %.2f s\n", lap, t);
  for (auto [place, t] : run.mFinished.mLaps) std::printf("the player took the flag in place %d at %.2f s\n", place, t);
  ASSERT_TRUE(silentRan) << "the silent run had no hero shot";

  // The player completes the race's lap first: the race flags the hero shot for the cameras and
  // sends its sound at that crossing.
  ASSERT_EQ(run.mPlayer.mCrossings.size(), 2u);
  ASSERT_FALSE(run.mLaps.mLaps.empty());
  EXPECT_EQ(run.mLaps.mLaps.front().first, 1);
  EXPECT_NEAR(run.mLaps.mLaps.front().second, run.mPlayer.mCrossings[1], 0.1);
  ASSERT_FALSE(run.mFinished.mLaps.empty());
  EXPECT_EQ(run.mFinished.mLaps.front().first, 1) << "the player's place";
  const double hero = run.mHeroShot.mSeconds;
  ASSERT_GT(hero, run.mPlayer.mCrossings[0]);
  EXPECT_NEAR(hero, run.mLaps.mLaps.front().second, 0.1);
  EXPECT_EQ(run.mHeroFlag, 1);

  const std::vector<s16> a = soundrun::WavSamples(heard), b = soundrun::WavSamples(silent);
  ASSERT_GE(a.size(), static_cast<size_t>((hero + 6.0) * 96000.0));
  ASSERT_GE(b.size(), static_cast<size_t>((hero + 6.0) * 96000.0));
  // Until the hero shot the runs sound the same; through its five seconds its sound (and the
  // effects it ducks) make the difference, and the heard run is not silent under it.
  EXPECT_LT(soundrun::LevelDb(a, &b, 0.0, hero - 0.1), -120.0);
  const double sound = soundrun::LevelDb(a, &b, hero + 0.5, hero + 4.5),
               mix = soundrun::LevelDb(a, nullptr, hero + 0.5, hero + 4.5);
  std::printf("the hero shot's sound at %.1f dBFS, the heard mix at %.1f dBFS\n", sound, mix);
  EXPECT_GT(sound, -40.0);
  EXPECT_GT(mix, -45.0);
  std::remove(heard.c_str());
  std::remove(silent.c_str());
  std::remove(input.c_str());
}

}  // namespace

// A game breaker heard in a run of the program (game_breaker_run.h): the player's car thrown up on
// the main straight triggers it; its replay plays the crash sound and its loop from stage 0 to
// the replay's end, wherever the replay's cameras stand. The same run is made in a child process in which the audio
// module's game-breaker sequence is taken off its message before the jump; both runs are deterministic, so the
// difference of their WAV files is that sequence's sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gameaudio/audio_main.h"
#include "tests/main/game_breaker_run.h"
#include "tests/support/temp_file.h"

namespace {

using breakerrun::Watches;

void RunTheProgram(const std::string& wav, Watches& w) {
  breakerrun::WithWatches(w, [&] { testsupport::RunWeekendProgram(wav.c_str()); });
}

void TakeTheSequenceOff() {
  if (auto* audio = static_cast<CAudioMain*>(gpAudioMain)) audio->mGameBreaker.Unchain();
}

TEST(GameBreakerRun, TheJumpIsReplayedWithTheCrashSoundAndItsLoop) {
  const std::string input = testsupport::TempFile("game_breaker_input.txt");
  ASSERT_TRUE(soundrun::WriteRaceScript(input));
  if (!soundrun::Prepare(input, 3300)) return;
  const std::string heard = testsupport::TempFile("game_breaker_heard.wav");
  const std::string silent = testsupport::TempFile("game_breaker_silent.wav");
  Watches run;
  const bool silentRan = soundrun::RunSideBySide(
      [&] {
        Watches quiet;
        quiet.mPlayer.mOnPlaced = TakeTheSequenceOff;
        RunTheProgram(silent, quiet);
        return quiet.mStages.At(1, 0) > 0.0;
      },
      [&] { RunTheProgram(heard, run); });
  for (const breakerrun::Stage& s : run.mStages.mStages)
    std::printf("stage update {%d, %d} at %.2f s\n", s.mActive, s.mStage, s.mSeconds);
  std::printf("lights out at %.2f s, placed at %.2f s, thrown at %.2f s\n", run.mPlayer.mLightsOut.mSeconds,
              run.mPlayer.mPlacedAt, run.mPlayer.mThrownAt);
  ASSERT_TRUE(silentRan) << "the silent run had no game breaker replay";

  // The jump starts a recording at once, and the replay runs its stages in order to its end.
  ASSERT_GT(run.mPlayer.mThrownAt, 0.0);
  const double recording = run.mStages.At(1, -1), stage0 = run.mStages.At(1, 0), stage1 = run.mStages.At(1, 1),
               stage2 = run.mStages.At(1, 2), stage3 = run.mStages.At(1, 3), end = run.mStages.At(0, 3);
  ASSERT_GE(recording, run.mPlayer.mThrownAt);
  EXPECT_LT(recording - run.mPlayer.mThrownAt, 0.5);
  ASSERT_GT(stage0, recording + 1.5) << "a recording of 1.5 s or less is dropped";
  ASSERT_GT(stage1, stage0);
  ASSERT_GT(stage2, stage1);
  ASSERT_GT(stage3, stage2);
  ASSERT_GT(end, stage3);

  const std::vector<s16> a = soundrun::WavSamples(heard), b = soundrun::WavSamples(silent);
  ASSERT_GE(a.size(), static_cast<size_t>((end + 1.0) * 96000.0));
  ASSERT_GE(b.size(), static_cast<size_t>((end + 1.0) * 96000.0));
  // Until the replay the runs sound the same; from stage 0 on the crash and the loop make the
  // difference, until the loop stops at the replay's end.
  EXPECT_LT(soundrun::LevelDb(a, &b, 0.0, stage0 - 0.1), -120.0);
  const double crash = soundrun::LevelDb(a, &b, stage0, stage0 + 1.0),
               loop = soundrun::LevelDb(a, &b, stage2, stage2 + 2.0),
               mix = soundrun::LevelDb(a, nullptr, stage0, stage0 + 1.0);
  std::printf("the crash at %.1f dBFS, the loop at %.1f dBFS, the heard mix at %.1f dBFS\n", crash, loop, mix);
  EXPECT_GT(crash, -40.0);
  EXPECT_GT(loop, -45.0);
  EXPECT_GT(mix, -40.0);
  // The loop follows the listener through the replay's camera cuts and stops with the replay.
  for (double t = stage1; t + 0.5 < end; t += 0.5)
    EXPECT_GT(soundrun::LevelDb(a, &b, t, t + 0.5), -45.0) << "the loop is lost at " << t << " s";
  EXPECT_LT(soundrun::LevelDb(a, &b, end + 0.2, end + 1.0), -120.0);
  std::remove(heard.c_str());
  std::remove(silent.c_str());
  std::remove(input.c_str());
}

}  // namespace

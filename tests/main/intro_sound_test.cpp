// The grand-prix introduction's sound, heard in the program's own main loop and module wiring on
// the sample disc (virtual time, a scripted pad that waits instead of skipping): the circuit
// presentation plays its introduction to the end (stages 1 and 4 to 7 of the sound sequence), the
// driving model and the race are chosen, the race's grid introduction is left for the pit-strategy
// menu, whose starting-grid backdrop plays the grid script (stages 9 to 12), and the race starts.
// The same run is made a second time in a child process with every stage turned, before the audio
// module sees it, into a stage that does nothing; both runs are deterministic, so the difference of
// their WAV files is the introduction's own sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/ee/clock.h"
#include "platform/pad/host_input.h"
#include "tests/main/sound_run.h"
#include "tests/support/temp_file.h"
#include "tools/mkdisc/input_script_writer.h"

namespace {

constexpr int kNoStage = 99;  // a stage number the sequence does nothing for

// The game time of each stage sent, and of the lights going out. In the silent run the stage is
// rewritten before the audio module, chained after this handler, reads it.
struct StageTime {
  int mStage;
  double mSeconds;
};
class StageWatch : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    auto* words = static_cast<int32_t*>(record);
    if (!words) return;
    mStages.push_back({words[0], ee::ClockSeconds()});
    if (mSilence) words[0] = kNoStage;
  }
  class Lights : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override {
      const int32_t bits = record ? *static_cast<const int32_t*>(record) : -1;
      if (mPrevious == 31 && bits == 0 && mOutAt < 0.0) mOutAt = ee::ClockSeconds();
      mPrevious = bits;
    }
    int32_t mPrevious = -1;
    double mOutAt = -1.0;
  } mLights;
  std::vector<StageTime> mStages;
  bool mSilence = false;
  // The time of the first stage of that number, or -1.
  double At(int stage) const {
    for (const StageTime& s : mStages)
      if (s.mStage == stage) return s.mSeconds;
    return -1.0;
  }
  std::string Describe() const {
    std::string out;
    char line[64];
    for (const StageTime& s : mStages) {
      std::snprintf(line, sizeof line, "stage %d at %.2f s\n", s.mStage, s.mSeconds);
      out += line;
    }
    std::snprintf(line, sizeof line, "lights out at %.2f s\n", mLights.mOutAt);
    return out + line;
  }
};

// The player's part, in input ticks (24 a second): nothing during the presentation's introduction
// (about 14 s from tick 90), then the driving model, down to the race and select; select leaves
// the race's grid introduction for the pit-strategy menu, which stays while the grid script plays
// (about 8 s from its start), and select starts the race.
bool WriteScript(const std::string& path) {
  mkdisc::InputScriptWriter script;
  script.Plug(0, 0, 0, padhost::ControllerModel::DualShock2);
  auto tap = [&script](unsigned long long tick, u16 key) {
    script.Press(tick, 0, 0, key);
    script.Release(tick + 2, 0, 0, key);
  };
  tap(480, padhost::kKeyCross);  // driving model 0
  for (unsigned long long t : {500ull, 510ull, 520ull}) tap(t, padhost::kKeyDown);
  tap(540, padhost::kKeyCross);   // the session menu: the race
  tap(640, padhost::kKeyCross);   // the grid introduction: on to the pit strategy
  tap(1000, padhost::kKeyCross);  // the pit strategy: racing
  return script.WriteFile(path);
}

// One run of the program, its WAV written to wav.
void RunTheProgram(const std::string& wav, StageWatch& watch) {
  testsupport::WeekendSettings settings(testsupport::WeekendChoice{.mTyreWear = true});
  gpMessageChains->ChainHandler(REINIT_GAMESTATE, &settings);
  gpMessageChains->ChainHandler(GP_INTRO_PLAY_SEQUENCE, &watch);
  gpMessageChains->ChainHandler(START_LIGHT_UPDATE, &watch.mLights);
  testsupport::RunWeekendProgram(wav.c_str());
  gpMessageChains->UnchainHandler(START_LIGHT_UPDATE, &watch.mLights);
  gpMessageChains->UnchainHandler(GP_INTRO_PLAY_SEQUENCE, &watch);
  gpMessageChains->UnchainHandler(REINIT_GAMESTATE, &settings);
}

double DifferenceDb(const std::vector<s16>& a, const std::vector<s16>& b, double from, double to) {
  return soundrun::LevelDb(a, &b, from, to);
}

TEST(IntroSound, EveryStageOfThePresentationAndTheGridIsHeardUntilTheLightsGoOut) {
  const std::string input = testsupport::TempFile("intro_sound_input.txt");
  ASSERT_TRUE(WriteScript(input));
  if (!soundrun::Prepare(input, 3400)) return;
  const std::string heard = testsupport::TempFile("intro_heard.wav");
  const std::string silent = testsupport::TempFile("intro_silent.wav");
  StageWatch watch;
  const bool silentRan = soundrun::RunSideBySide(
      [&] {
        StageWatch quiet;
        quiet.mSilence = true;
        RunTheProgram(silent, quiet);
        return quiet.At(12) > 0.0;
      },
      [&] { RunTheProgram(heard, watch); });
  ASSERT_TRUE(silentRan) << "the silent run did not reach stage 12";
  SCOPED_TRACE(watch.Describe());

  // The presentation's stages, then the grid's, then the lights.
  const int order[] = {1, 4, 5, 6, 7, -1, 9, 10, 11, 12};
  ASSERT_EQ(watch.mStages.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(watch.mStages[i].mStage, order[i]) << "stage " << i;
  ASSERT_GT(watch.mLights.mOutAt, watch.At(12));

  const std::vector<s16> a = soundrun::WavSamples(heard), b = soundrun::WavSamples(silent);
  ASSERT_GE(a.size(), static_cast<size_t>((watch.mLights.mOutAt + 2.0) * 96000.0));
  ASSERT_GE(b.size(), static_cast<size_t>((watch.mLights.mOutAt + 2.0) * 96000.0));
  // Before the first stage the runs sound the same.
  EXPECT_LT(DifferenceDb(a, b, 0.0, watch.At(1)), -120.0);
  // Each stage's window, from a quarter of a second after it to the next stage: the introduction's
  // crowd, helicopter, wind and bird beds are heard.
  struct Window {
    int mFrom, mTo;
  };
  const Window windows[] = {{4, 5}, {5, 6}, {6, 7}, {7, -1}, {9, 10}, {11, 12}};
  for (const Window& w : windows) {
    const double from = watch.At(w.mFrom) + 0.25, to = watch.At(w.mTo) - 0.05;
    const double level = DifferenceDb(a, b, from, to);
    std::printf("stages %d to %d (%.2f-%.2f s): the introduction's sound at %.1f dBFS\n", w.mFrom, w.mTo, from, to,
                level);
    EXPECT_GT(level, -40.0) << "stages " << w.mFrom << " to " << w.mTo;
  }
  const double last = DifferenceDb(a, b, watch.At(12) + 0.25, watch.mLights.mOutAt - 0.05);
  std::printf("stage 12 to the lights (%.2f-%.2f s): %.1f dBFS\n", watch.At(12), watch.mLights.mOutAt, last);
  EXPECT_GT(last, -40.0);
  // The lights going out stop every held bed: the race start sounds the same in both runs.
  const double after = DifferenceDb(a, b, watch.mLights.mOutAt + 0.5, watch.mLights.mOutAt + 2.0);
  std::printf("after the lights: %.1f dBFS\n", after);
  EXPECT_LT(after, -50.0);
  std::remove(heard.c_str());
  std::remove(silent.c_str());
  std::remove(input.c_str());
}

}  // namespace

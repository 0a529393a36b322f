// The top-six breakaway's sound, heard in the program's own main loop and module wiring on the
// sample disc (virtual time, a scripted pad): a one-lap single grand prix with game breakers on,
// in which the test places the player's car, through the physics' own teleport and the AI's lap
// count, on the final straight of the last lap ahead of the field. The race rules then send the
// breakaway's start, and the audio module plays its tension bed over the effects it ducks. The
// same run is made in a child process with the breakaway's commands turned, before the audio
// module reads them, into a command that does nothing; both runs are deterministic, so the
// difference of their WAV files is the breakaway's sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_queries.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/ee/clock.h"
#include "platform/pad/host_input.h"
#include "tests/main/sound_run.h"
#include "tests/support/temp_file.h"
#include "tools/mkdisc/input_script_writer.h"

namespace {

constexpr int32_t kPlayerCar = 0;

// The game time of the first message of an id.
class TimeOf : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (mSeconds < 0.0) {
      mSeconds = ee::ClockSeconds();
      if (record) std::memcpy(mWords, record, sizeof mWords);
    }
  }
  double mSeconds = -1.0;
  int32_t mWords[2] = {};
};

// Puts the player's car `before` metres before the start line of the sample circuit (the line
// crosses the origin, the lap runs along +z on the main straight), heading along the lap at
// `speed`, through the physics' own teleport: word 0 the car, quadwords 1 to 4 the placement
// (three axis rows and the position), quadword 5 the velocity.
void Place(float before, float speed) {
  f32 teleport[24] = {};
  std::memcpy(&teleport[0], &kPlayerCar, sizeof kPlayerCar);
  teleport[4] = 1.0f;   // x axis
  teleport[9] = 1.0f;   // y axis
  teleport[14] = 1.0f;  // z axis
  teleport[17] = 0.4f;
  teleport[18] = -before;
  teleport[19] = 1.0f;
  teleport[22] = speed;
  gpMessageChains->ExecuteChain(CAR_TELEPORT, teleport);
}

// Inside the game tick, as the session's own senders do: 30 s after the lights, with the AI's lap
// count made that of the leader (the last lap of one), 200 m before the line on the final straight.
class PlayerCarStandIn : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {
    if (mLightsOut.mSeconds < 0.0 || mPlacedAt >= 0.0) return;
    if (ee::ClockSeconds() - mLightsOut.mSeconds < 30.0) return;
    AISetCarLapCount(kPlayerCar, AIGetCarLapCount(AIGetCarAtRacePosition(0)));
    Place(200.0f, 0.0f);
    mPlacedAt = ee::ClockSeconds();
  }
  TimeOf mLightsOut;
  double mPlacedAt = -1.0;
};

// The breakaway's start; in the silent run every command becomes 0, which the audio module does
// nothing for.
class TopSixWatch : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    auto* command = static_cast<int32_t*>(record);
    if (!command) return;
    if (*command == 1 && mStart < 0.0) mStart = ee::ClockSeconds();
    if (mSilence) *command = 0;
  }
  double mStart = -1.0;
  bool mSilence = false;
};

struct Watches {
  TimeOf mFinalStraight;
  TopSixWatch mTopSix;
  PlayerCarStandIn mPlayer;
};

void RunTheProgram(const std::string& wav, Watches& run) {
  testsupport::WeekendSettings settings(testsupport::WeekendChoice{.mGameBreakers = true});
  const std::pair<int, MESSAGE_HANDLER*> handlers[] = {{REINIT_GAMESTATE, &settings},
                                                       {START_OF_SESSION, &run.mPlayer.mLightsOut},
                                                       {CLOCK_SINCE_REINIT, &run.mPlayer},
                                                       {PLAYER_ON_FINAL_STRAIGHT, &run.mFinalStraight},
                                                       {TOPSIX_POSITION_AUDIO, &run.mTopSix}};
  for (auto [id, h] : handlers) gpMessageChains->ChainHandler(id, h);
  testsupport::RunWeekendProgram(wav.c_str());
  for (auto [id, h] : handlers) gpMessageChains->UnchainHandler(id, h);
}

TEST(RaceSoundRun, TheTopSixBreakawaysTensionBedIsHeardOnTheLastLapsFinalStraight) {
  const std::string input = testsupport::TempFile("race_sound_input.txt");
  ASSERT_TRUE(soundrun::WriteRaceScript(input));
  if (!soundrun::Prepare(input, 2700)) return;
  const std::string heard = testsupport::TempFile("breakaway_heard.wav");
  const std::string silent = testsupport::TempFile("breakaway_silent.wav");
  Watches run;
  const bool silentRan = soundrun::RunSideBySide(
      [&] {
        Watches quiet;
        quiet.mTopSix.mSilence = true;
        RunTheProgram(silent, quiet);
        return quiet.mTopSix.mStart > 0.0;
      },
      [&] { RunTheProgram(heard, run); });
  ASSERT_TRUE(silentRan) << "the silent run had no breakaway";
  std::printf("lights out at %.2f s, the car placed at %.2f s, the final straight at %.2f s, the breakaway at %.2f s\n",
              run.mPlayer.mLightsOut.mSeconds, run.mPlayer.mPlacedAt, run.mFinalStraight.mSeconds, run.mTopSix.mStart);

  // On the final straight in the points: the breakaway starts at once.
  ASSERT_GT(run.mPlayer.mPlacedAt, 0.0);
  ASSERT_GE(run.mFinalStraight.mSeconds, run.mPlayer.mPlacedAt);
  EXPECT_EQ(run.mFinalStraight.mWords[0], 5);
  ASSERT_GE(run.mTopSix.mStart, run.mFinalStraight.mSeconds);
  EXPECT_LT(run.mTopSix.mStart - run.mFinalStraight.mSeconds, 0.5);

  const std::vector<s16> a = soundrun::WavSamples(heard), b = soundrun::WavSamples(silent);
  const double start = run.mTopSix.mStart;
  ASSERT_GE(a.size(), static_cast<size_t>((start + 4.0) * 96000.0));
  ASSERT_GE(b.size(), static_cast<size_t>((start + 4.0) * 96000.0));
  // Until the breakaway the runs sound the same; from its first second on the tension bed (and
  // the effects it ducks) make the difference, and the heard run is not silent under it.
  EXPECT_LT(soundrun::LevelDb(a, &b, 0.0, start - 0.1), -120.0);
  const double bed = soundrun::LevelDb(a, &b, start + 1.0, start + 4.0),
               level = soundrun::LevelDb(a, nullptr, start + 1.0, start + 4.0);
  std::printf("the breakaway's sound at %.1f dBFS, the heard mix at %.1f dBFS\n", bed, level);
  EXPECT_GT(bed, -40.0);
  EXPECT_GT(level, -45.0);
  std::remove(heard.c_str());
  std::remove(silent.c_str());
  std::remove(input.c_str());
}

}  // namespace

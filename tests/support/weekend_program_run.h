// A grand-prix weekend in the program's own start, main loop and module wiring, on the sample disc
// in virtual time with a pad script, and with no menus: the frontend runs its game side only, so
// it starts the event its settings hold, and those settings are written at the start-up's
// hand-over as the frontend's own hand-over would write them.
//
// Each run's order: PrepareWeekendProgramRun, chain the test's handlers (a WeekendSettings on
// REINIT_GAMESTATE among them), RunWeekendProgram, unchain them. The program runs once a process
// (program_run.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/message_kernel.h"
#include "core/platform_system.h"
#include "core/settings.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_screen.h"
#include "game/gameplay_modes.h"
#include "main/app/game_main.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "render/engine/render_root.h"
#include "tests/support/launcher_words.h"

namespace testsupport {

// The weekend a run plays: a single grand prix for one player, of round 5 and one lap unless
// said, with the rules a test needs on.
struct WeekendChoice {
  int32_t mRound = 5;
  uint8_t mRaceLength = 1;
  bool mTyreWear = false;  // so the race offers its pit-strategy menu
  bool mGameBreakers = false;
  bool mOneMinuteQualifying = false;  // TIME_QUALIFY 1: qualifying ends by its length
};

// Writes the choice's settings at the first REINIT_GAMESTATE (the start-up's hand-over).
class WeekendSettings : public MESSAGE_HANDLER {
 public:
  explicit WeekendSettings(const WeekendChoice& choice = {}) : mChoice(choice) {}
  void Handle(void*) override {
    if (mDone++) return;
    SetSettingU8("GameType", 2);
    SetSettingU8("PlayerCount", 1);
    SetSettingU8("RaceLength", mChoice.mRaceLength);
    if (mChoice.mTyreWear) SetSettingU8("TyreWear", 1);
    if (mChoice.mGameBreakers) SetSettingU8("GameBreakers", 1);
    SetSettingS32("RoundNumber", mChoice.mRound);
    if (mChoice.mOneMinuteQualifying) SetSettingS32("TIME_QUALIFY", 1);
    SetGameplayMode(GAMEPLAYMODE_SINGLEGP);
  }
  WeekendChoice mChoice;
  int mDone = 0;
};

// The host options of a run of `frames` displayed frames with the pad script `input`, its frames
// drawn only when `draw`. False (with a test failure) when the sample disc is not built.
inline bool PrepareWeekendProgramRun(const std::string& input, s64 frames, bool draw) {
  const std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  if (!std::filesystem::exists(disc)) {
    ADD_FAILURE() << disc << " is made by the build (target sample_disc)";
    return false;
  }
  HostOptions().disc = disc;
  HostOptions().input = input;
  HostOptions().frames = frames;
  static const FEScreenSet kNoScreens{};
  SetFEScreenSet(&kNoScreens);
  if (!draw) gs::GsInstance().SetDrawingEnabled(false);
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(5);
  return true;
}

// The program's start and main loop for the interactive play mode; its mix written to wav when
// one is given.
inline void RunWeekendProgram(const char* wav = nullptr) {
  if (wav) HostOptions().wav = wav;
  testsupport::Args args({"game", "0", "0", "0", "0", "120"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  // The test stands in for the menus and the frontend's start after the race (without the render
  // side the frontend never becomes active, so its hand-over does not run).
  gRenderWorldQueries.mFrontendInit = gRenderWorldQueries.mFrontendReinit = nullptr;
  gRenderWorldQueries.mFrontendClean = gRenderWorldQueries.mFrontendUpdate = nullptr;
  MainLoop(args.argc(), args.argv());
}

}  // namespace testsupport

// The frontend's menus in whole runs of the real program through its probe harness
// (harness/game_probe.cpp, which reports the frontend's screen and choices): the interactive play
// mode lands on the language screen after the start-up, and a pad walks it to the main menu,
// quick race and the driver selection, whose confirm hands the seat on to the circuit selection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frontend/fe_screen.h"
#include "tests/main/program_runner.h"

namespace {

using hosttest::RunProgram;
using hosttest::RunResult;

struct FEReport {
  unsigned long long field, tick;
  int slot, gameType, seat;
};

std::vector<FEReport> FrontendReports(const std::string& out) {
  std::vector<FEReport> reports;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    FEReport r;
    if (in >> tag >> r.field >> r.tick >> r.slot >> r.gameType >> r.seat && tag == "FE") reports.push_back(r);
  }
  return reports;
}

// The screens in the order they became current (repeats folded).
std::vector<int> Screens(const std::vector<FEReport>& reports) {
  std::vector<int> screens;
  for (const FEReport& r : reports)
    if (r.slot >= 0 && (screens.empty() || screens.back() != r.slot)) screens.push_back(r.slot);
  return screens;
}

RunResult RunMenus(const std::string& name, const std::string& script, const char* frames) {
  const hosttest::ScratchFolder scratch(name);
  const std::string path = scratch.Path() + "/input.txt";
  EXPECT_TRUE(hosttest::WriteFile(path, script));
  // An idle time-out of 60 s keeps the demo race away while the pad walks the menus.
  return RunProgram(hosttest::ProgramPath("game_probe"),
                    {"--frames", frames, "--input", path, "0", "0", "0", "60", "120"});
}

TEST(FrontendMenusRun, APadWalksFromTheLanguageScreenToTheDriverSelectionsHandOver) {
  const std::string script =
      "0 plug 0 0 dualshock2\n"
      "250 press 0 0 cross\n252 release 0 0 cross\n"  // language: English
      "300 press 0 0 cross\n302 release 0 0 cross\n"  // main menu: quick race
      "340 press 0 0 up\n342 release 0 0 up\n"        // the driver selection: seat 1
      "350 press 0 0 up\n352 release 0 0 up\n"        // seat 2
      "380 press 0 0 cross\n382 release 0 0 cross\n";
  const RunResult r = RunMenus("fe_menus_walk", script, "1200");
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  const std::vector<FEReport> reports = FrontendReports(r.out);
  const std::vector<int> screens = Screens(reports);
  ASSERT_GE(screens.size(), 3u) << r.out.substr(0, 2000);
  EXPECT_EQ(screens[0], kFEScreenLanguageSelect);
  EXPECT_EQ(screens[1], kFEScreenMain);
  EXPECT_EQ(screens[2], kFEScreenDriverSelect);
  // Quick race wrote game type 0; the confirmed seat is in FE variable 3.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().gameType, 0);
  EXPECT_EQ(reports.back().seat, 2);
  // Where the circuit selection is in the program, it follows; otherwise the selection stays.
  if (screens.size() > 3) {
    EXPECT_EQ(screens[3], kFEScreenTrackSelect);
  }
  EXPECT_NE(r.err.find("Setting up Screens..."), std::string::npos);
  EXPECT_EQ(r.err.find("SetupScreens: Failed!"), std::string::npos);
}

TEST(FrontendMenusRun, WithNoPadTheLanguageScreenWaitsForTheIdleTimeOut) {
  const RunResult r = RunMenus("fe_menus_idle", "", "900");
  ASSERT_EQ(r.status, 0);
  const std::vector<int> screens = Screens(FrontendReports(r.out));
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens.front(), kFEScreenLanguageSelect);
  EXPECT_EQ(screens.size(), 1u);
  EXPECT_EQ(r.out.find("CAR0 "), std::string::npos) << "no race before the time-out";
}

}  // namespace

// A pad walks every screen the demo builds' menus offer in a run of the real program: the language
// screen, the main menu, the options with their audio, display, controller (a USB wheel beside the
// first pad: its set-up, calibration and buttons, the wheel assignment), language and screen-position screens, then the
// quick race's driver and circuit selections into the race. Every picture and movie those screens ask for is on the
// sample disc: the run prints no "FAILED TO LOAD" and closes no resource that never opened; nor
// does the attract demo.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/fe_screen.h"
#include "tests/main/program_runner.h"

namespace {

using hosttest::RunProgram;
using hosttest::RunResult;

// Presses of the first pad, each let go two ticks later; "wN" waits N more ticks. Presses come 30
// ticks apart, so each screen has finished its entry before the next one.
std::string PadScript(const std::string& steps, int start) {
  std::ostringstream out;
  out << "0 plug 0 0 dualshock2\n0 wheel 0 1\n";  // a USB wheel beside the first pad
  std::istringstream in(steps);
  std::string step;
  int tick = start;
  while (in >> step) {
    if (step[0] == 'w') {
      tick += std::stoi(step.substr(1));
      continue;
    }
    out << tick << " press 0 0 " << step << "\n" << tick + 2 << " release 0 0 " << step << "\n";
    tick += 30;
  }
  return out.str();
}

const char* const kWalk =
    "cross w20 "                                           // language: English
    "down down down down cross w20 "                       // main menu: options
    "cross w30 triangle "                                  // audio
    "down cross w30 triangle "                             // display
    "down cross w30 down cross w40 "                       // controllers: the first port's wheel set-up
    "cross w60 triangle w30 down cross w40 triangle w30 "  // its calibration, then its buttons
    "triangle w30 up cross w30 triangle triangle w30 "     // the wheel assignment, back to the options
    "down down cross w40 cross w40 w30 "                   // language, and back to the options
    "down cross w40 right right down w20 triangle w30 "    // the screen position
    "triangle w30 up up up up cross w40 "                  // main menu: quick race
    "cross w40 cross w60 cross w60 cross w60";             // driver, circuit: the race

std::vector<int> Screens(const std::string& out) {
  std::vector<int> screens;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    unsigned long long field = 0, tick = 0;
    int slot = -1;
    if (in >> tag >> field >> tick >> slot && tag == "FE" && slot >= 0 && (screens.empty() || screens.back() != slot))
      screens.push_back(slot);
  }
  return screens;
}

// The lines printed before the race takes over from the menus.
std::string MenuPart(const std::string& err) {
  const size_t handOver = err.find("Gametype : ");
  return err.substr(0, handOver);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FrontendScreenWalk, EveryOfferedScreenFindsItsPicturesAndMovies) {
  const hosttest::ScratchFolder scratch("fe_screen_walk");
  const std::string path = scratch.Path() + "/input.txt";
  ASSERT_TRUE(hosttest::WriteFile(path, PadScript(kWalk, 250)));
  const RunResult r = RunProgram(hosttest::ProgramPath("game_probe"),
                                 {"--frames", "5600", "--input", path, "0", "0", "0", "60", "120"});
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  const std::vector<int> screens = Screens(r.out);
  for (int slot : {kFEScreenLanguageSelect, kFEScreenMain, kFEScreenOptions, kFEScreenAudioOptions,
                   kFEScreenVisualOptions, kFEScreenControllerOptions, kFEScreenControllerButtons,
                   kFEScreenControllerAssignment, kFEScreenControllerConfig, kFEScreenControllerWheel,
                   kFEScreenScreenOptions, kFEScreenDriverSelect, kFEScreenTrackSelect, kFEScreenLoading})
    EXPECT_NE(std::find(screens.begin(), screens.end(), slot), screens.end()) << "screen " << slot << " not shown";
  ASSERT_NE(r.err.find("Gametype : Quickrace"), std::string::npos) << "the walk ends in the quick race";
  const std::string menus = MenuPart(r.err);
  EXPECT_EQ(Count(menus, "FAILED TO LOAD"), 0u) << menus.substr(0, 4000);
  EXPECT_EQ(Count(r.err, "close called on a file already closed"), 0u);
  // The menus' movies: the main menu's, then the circuit selection's.
  EXPECT_NE(menus.find("Starting Movie : 'Movies/Main.mpc'"), std::string::npos);
  EXPECT_NE(menus.find("Starting Movie : 'Movies/Track.mpc'"), std::string::npos);
}

// The attract demo, from the start-up through the race to its closing screens.
TEST(FrontendScreenWalk, TheAttractDemoFindsEveryFileAndClosesOnlyWhatItOpened) {
  const RunResult r = RunProgram(hosttest::ProgramPath("game_probe"), hosttest::kDemoWords);
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  EXPECT_EQ(Count(r.err, "FAILED TO LOAD"), 0u);
  EXPECT_EQ(Count(r.err, "close called on a file already closed"), 0u);
}

}  // namespace

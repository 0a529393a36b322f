// Runs of the real game executable on the sample disc in virtual time: the attract demo from the
// grid to the hand-back to the launcher, a race entered directly with the "track" word and a
// scripted controller, two runs with the same seed giving the same race, and a run that draws
// its frames logging what one that does not draw them logs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_limits.h"
#include "tests/main/program_runner.h"

namespace {

struct ProgramRun {
  int mStatus = -1;
  std::string mLog;  // standard output and error
};

// The program's exit status and everything it wrote, run headless on the sample disc.
ProgramRun RunGame(const std::string& arguments) {
  const std::string disc = hosttest::BinaryDir() + "/sample.iso";
  EXPECT_TRUE(std::filesystem::exists(disc)) << disc << " is made by the build (target sample_disc)";
  std::vector<std::string> words = {"--disc", disc, "--headless"};
  std::istringstream split(arguments);
  for (std::string word; split >> word;) words.push_back(word);
  hosttest::RunOptions options;
  options.watchdogSeconds = 240.0;
  const hosttest::RunResult r = hosttest::RunProgram(hosttest::ProgramPath("game"), words, options);
  EXPECT_FALSE(r.timedOut) << arguments;
  return ProgramRun{r.status, r.out + r.err};
}

bool Has(const ProgramRun& run, const std::string& text) { return run.mLog.find(text) != std::string::npos; }

// The cars that completed at least one timed lap ("Car N lap L: T ms").
std::set<int> CarsWithALap(const ProgramRun& run) {
  std::set<int> cars;
  const std::regex lap(R"(Car (\d+) lap (\d+): (\d+) ms)");
  for (auto it = std::sregex_iterator(run.mLog.begin(), run.mLog.end(), lap); it != std::sregex_iterator(); ++it)
    if (std::stoi((*it)[2]) >= 1) cars.insert(std::stoi((*it)[1]));
  return cars;
}

// The cars that took a finishing place ("Car N Finished Race in P").
std::set<int> Finishers(const ProgramRun& run) {
  std::set<int> cars;
  const std::regex finish(R"(Car (\d+) Finished Race in (\d+))");
  for (auto it = std::sregex_iterator(run.mLog.begin(), run.mLog.end(), finish); it != std::sregex_iterator(); ++it)
    cars.insert(std::stoi((*it)[1]));
  return cars;
}

// The lines that say how the race went: laps, finishers and the classification.
std::string RaceLines(const ProgramRun& run) {
  std::string out;
  std::istringstream lines(run.mLog);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Car ", 0) == 0 || line.rfind("Result ", 0) == 0) out += line + "\n";
  return out;
}

TEST(DemoProgramRuns, TheAttractDemoRunsTheRaceToItsEndAndHandsBackToTheLauncher) {
  const ProgramRun run = RunGame("--seed 7 0 0 1 0 120");
  EXPECT_EQ(run.mStatus, 0) << run.mLog;
  // The race session's phases: the wait at the grid, then racing, results.
  EXPECT_TRUE(Has(run, "Race phase 0\n"));
  EXPECT_TRUE(Has(run, "Race phase 4\n"));
  EXPECT_TRUE(Has(run, "Lights out\n"));
  EXPECT_TRUE(Has(run, "The chequered flag is out, the race is over\n"));
  EXPECT_TRUE(Has(run, "Finished Race in 1\n"));
  EXPECT_TRUE(Has(run, "Race classified\n"));
  EXPECT_TRUE(Has(run, "Race phase 5\n"));
  // Every car that took the flag drove a timed lap first; the session ends three seconds after
  // the leader's flag (no human car to wait for), by which time the front half of the field is in.
  const std::set<int> laps = CarsWithALap(run), finishers = Finishers(run);
  EXPECT_GE(finishers.size(), static_cast<size_t>(kCarCount / 2)) << run.mLog;
  for (int car : finishers) EXPECT_EQ(laps.count(car), 1u) << car;
  EXPECT_TRUE(Has(run, "Result 22:"));
  EXPECT_TRUE(Has(run, "launcher: cdrom0:\\Morl_DD\\Morl_DD.ELF;1 with 6 arguments"));
}

TEST(DemoProgramRuns, ATrackWordEntersTheRaceWithAPlayerAndTheDemoTimeOutEndsIt) {
  // A pad whose CROSS is tapped every two seconds: the first taps skip the start-up movies, a later
  // one leaves the grid intro.
  const hosttest::ScratchFolder scratch("track-word");
  const std::string script = scratch.Path() + "/taps.txt";
  std::string taps = "0 plug 0 0 dualshock2\n";
  for (int tick = 100; tick <= 1500; tick += 50)
    taps += std::to_string(tick) + " press 0 0 CROSS\n" + std::to_string(tick + 1) + " release 0 0 CROSS\n";
  ASSERT_TRUE(hosttest::WriteFile(script, taps));
  const ProgramRun run = RunGame("--seed 3 --input " + script + " 0 0 0 0 120 track Monza");
  EXPECT_EQ(run.mStatus, 0) << run.mLog;
  EXPECT_TRUE(Has(run, "Pad is connected to port 0, slot 0"));
  EXPECT_FALSE(Has(run, "DEMOMODE_SetUpData"));  // no attract demo: the race of the settings
  EXPECT_TRUE(Has(run, "Race phase 3\n"));       // a quick race opens with its grid intro
  EXPECT_TRUE(Has(run, "Race phase 4\n"));
  EXPECT_TRUE(Has(run, "Lights out\n"));
  EXPECT_TRUE(Has(run, "The chequered flag is out, the race is over\n"));
  EXPECT_TRUE(Has(run, "Demo time-out: quitting\n"));
  EXPECT_TRUE(Has(run, "launcher: argv[7] = \"Monza\""));
  // The player's car (car 0) stood on the grid; the other twenty-one drove their laps.
  const std::set<int> cars = CarsWithALap(run);
  EXPECT_EQ(cars.count(0), 0u);
  EXPECT_EQ(cars.size(), static_cast<size_t>(kCarCount - 1));
}

TEST(DemoProgramRuns, TheSameSeedGivesTheSameRace) {
  const ProgramRun a = RunGame("--seed 11 0 0 1 0 120");
  const ProgramRun b = RunGame("--seed 11 0 0 1 0 120");
  ASSERT_EQ(a.mStatus, 0);
  ASSERT_EQ(b.mStatus, 0);
  const std::string lines = RaceLines(a);
  EXPECT_NE(lines.find("Result 22:"), std::string::npos) << lines;
  EXPECT_EQ(lines, RaceLines(b));
}

// A headless run that writes no frames leaves the GS's drawing off; one that writes them draws.
// Nothing the game does may differ: the two logs are the same, line for line, and neither reads
// undrawn memory back.
TEST(DemoProgramRuns, ARunWithoutFramesLogsTheSameAsOneThatDrawsThem) {
  const hosttest::ScratchFolder scratch("no-drawing");
  const ProgramRun drawn = RunGame("--seed 5 --frames 900 --frames-out " + scratch.Path() + " 0 0 1 0 120");
  const ProgramRun undrawn = RunGame("--seed 5 --frames 900 0 0 1 0 120");
  ASSERT_EQ(drawn.mStatus, 0) << drawn.mLog;
  ASSERT_EQ(undrawn.mStatus, 0) << undrawn.mLog;
  EXPECT_TRUE(std::filesystem::exists(scratch.Path() + "/frame_000899.png"));
  EXPECT_TRUE(Has(undrawn, "Lights out\n"));
  EXPECT_FALSE(Has(undrawn, "drawing was off"));
  EXPECT_EQ(drawn.mLog, undrawn.mLog);
}

}  // namespace

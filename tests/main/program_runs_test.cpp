// Whole runs of the real program through its probe harness (harness/game_probe.cpp): a long input
// script read and played outside the game's heaps, forced heap exhaustion ending the run, and the
// window under a virtual X server (Xvfb): the picture on the screen, the same heaps as headless,
// closing it, and a fatal stop shown in it.
#include <gtest/gtest.h>

#include <future>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "tests/main/program_runner.h"

namespace {

using hosttest::RunProgram;
using hosttest::RunResult;

using hosttest::With;
const std::vector<std::string>& kDemo = hosttest::kDemoWords;

struct CarSample {
  unsigned long long field, tick;
  std::string position;
};

std::vector<CarSample> CarSamples(const std::string& out) {
  std::vector<CarSample> samples;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag, x, y, z;
    CarSample s;
    if (in >> tag >> s.field >> s.tick >> x >> y >> z && tag == "CAR0") {
      s.position = x + " " + y + " " + z;
      samples.push_back(s);
    }
  }
  return samples;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

TEST(ProgramRuns, ALongScriptIsPlayedWithoutTouchingTheGameHeap) {
  // A race weekend entered with the "track" word: CROSS taps skip the start-up movies and leave the
  // grid intro, then the accelerator (CROSS in the first controller configuration) is held.
  const std::vector<std::string> kWeekend = {"0", "0", "0", "0", "120", "track", "Monza"};
  const char* kFrames = "3000";
  std::string drive = "0 plug 0 0 dualshock2\n";
  for (int tick = 100; tick <= 1500; tick += 50)
    drive += std::to_string(tick) + " press 0 0 CROSS\n" + std::to_string(tick + 1) + " release 0 0 CROSS\n";
  drive += "1600 press 0 0 CROSS\n";
  const unsigned long long steerTick = 2000;
  const hosttest::ScratchFolder scratch("script");
  const std::string& dir = scratch.Path();
  ASSERT_TRUE(hosttest::WriteFile(dir + "/drive.txt", drive));
  // The same drive in a script of 10,000 lines, one of them a megabyte long, with the stick held
  // at the centre until the steer hard left at steerTick.
  std::string script = drive + "# " + std::string(1 << 20, 'x') + "\n";  // one long line
  const int lines = 10000;
  const int driveLines = static_cast<int>(hosttest::Lines(drive).size()) + 1;
  for (int i = driveLines; i < lines - 1000; ++i)
    script += std::to_string(static_cast<unsigned long long>(i) * steerTick / (lines - 1000)) + " stick 0 0 lx 128\n";
  for (int i = 0; i < 1000; ++i)
    script += std::to_string(steerTick + static_cast<unsigned>(i) / 4) + " stick 0 0 lx 0\n";
  ASSERT_TRUE(hosttest::WriteFile(dir + "/steer.txt", script));
  ASSERT_EQ(hosttest::Lines(script).size(), static_cast<size_t>(lines));

  // The three runs (no script, the reference drive without the steer, the long script) at once.
  hosttest::RunOptions slow;
  slow.watchdogSeconds = 600.0;
  auto run = [&](std::vector<std::string> words) {
    return std::async(std::launch::async,
                      [words, &slow] { return RunProgram(hosttest::ProgramPath("game_probe"), words, slow); });
  };
  auto plainRun = run(With({"--frames", kFrames}, kWeekend));
  auto referenceRun = run(With({"--frames", kFrames, "--input", dir + "/drive.txt"}, kWeekend));
  auto steeredRun = run(With({"--frames", kFrames, "--input", dir + "/steer.txt"}, kWeekend));
  const RunResult plain = plainRun.get(), reference = referenceRun.get(), steered = steeredRun.get();
  ASSERT_EQ(plain.status, 0) << Tail(plain.err);
  ASSERT_EQ(reference.status, 0) << Tail(reference.err);
  const auto before = CarSamples(reference.out);
  ASSERT_GT(before.size(), 10u) << "car 0 never had a body";
  ASSERT_GT(before.back().tick, steerTick) << "the run ended before the steer";
  ASSERT_EQ(steered.status, 0) << Tail(steered.err);
  EXPECT_EQ(steered.err.find("FATAL"), std::string::npos);
  const auto heapPlain = hosttest::GameSystemHeapUse(plain.err);
  ASSERT_FALSE(heapPlain.empty());
  EXPECT_EQ(hosttest::GameSystemHeapUse(steered.err), heapPlain);

  const auto after = CarSamples(steered.out);
  ASSERT_EQ(after.size(), before.size());
  bool moved = false;
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(after[i].field, before[i].field);
    if (before[i].tick < steerTick)
      EXPECT_EQ(after[i].position, before[i].position) << "field " << before[i].field;
    else
      moved |= after[i].position != before[i].position;
  }
  EXPECT_TRUE(moved) << "the steer from tick " << steerTick << " did not move car 0";
}

TEST(ProgramRuns, AForcedHeapExhaustionEndsTheRunWithItsMessageOnce) {
  hosttest::RunOptions exhaust;
  exhaust.env = {{"QZ_PROBE_EXHAUST_FIELD", "300"}};
  exhaust.watchdogSeconds = 30;
  const RunResult r = RunProgram(hosttest::ProgramPath("game_probe"), kDemo, exhaust);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 3) << Tail(r.err);
  EXPECT_NE(r.out.find("QZ_PROBE_EXHAUSTING"), std::string::npos);
  EXPECT_EQ(Count(r.err, "FATAL: ALLOCATION FAILED\n"), 1) << Tail(r.err);
  EXPECT_EQ(Count(r.err, "FATAL"), 1);
}

// ---- The window, under a virtual X server ----

struct Box {
  u32 x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
  bool Empty() const { return x1 < x0; }
  u32 Width() const { return x1 - x0 + 1; }
  u32 Height() const { return y1 - y0 + 1; }
};

// Where the screen is not the white root: the window.
Box WindowBox(const display::Picture& shot) {
  Box b;
  for (u32 y = 0; y < shot.Height(); ++y)
    for (u32 x = 0; x < shot.Width(); ++x)
      if (shot.Pixel(x, y) != 0xFFFFFFu) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

struct Mean {
  double r = 0, g = 0, b = 0;
};

Mean MeanColour(const display::Picture& p, u32 x0, u32 y0, u32 w, u32 h) {
  Mean m;
  for (u32 y = y0; y < y0 + h; ++y)
    for (u32 x = x0; x < x0 + w; ++x) {
      const u32 c = p.Pixel(x, y);
      m.r += c & 0xFF;
      m.g += (c >> 8) & 0xFF;
      m.b += (c >> 16) & 0xFF;
    }
  const double n = double(w) * h;
  return {m.r / n, m.g / n, m.b / n};
}

struct Screen {
  std::string import, display;
  // The whole screen as a PNG file.
  bool Shot(const std::string& path) const {
    return RunProgram(import, {"-display", display, "-window", "root", path}).status == 0;
  }
};

class WindowRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    mImport = hosttest::FindOnPath("import");
    if (!mDisplay.Running() || mImport.empty())
      GTEST_SKIP() << "needs Xvfb and ImageMagick's import (scripts/deps.sh installs both)";
    mScratch =
        std::make_unique<hosttest::ScratchFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    mDir = mScratch->Path();
  }
  Screen TheScreen() const { return {mImport, mDisplay.Name()}; }
  hosttest::RunOptions OnDisplay() const {
    hosttest::RunOptions o;
    o.env = {{"DISPLAY", mDisplay.Name()}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    o.watchdogSeconds = 150;
    return o;
  }
  hosttest::VirtualDisplay mDisplay;
  std::unique_ptr<hosttest::ScratchFolder> mScratch;
  std::string mImport, mDir;
};

struct ShotContext {
  Screen screen;
  std::string shot;
  std::string frames;                     // the frames folder
  std::vector<std::string> recentFrames;  // the newest frames when the shot was taken, newest last
  bool taken = false;
};

TEST_F(WindowRuns, TheWindowShowsTheRaceWithTheHeapsOfAHeadlessRunAndClosingItEndsTheRun) {
  const RunResult headless = RunProgram(hosttest::ProgramPath("game_probe"), With({"--frames", "300"}, kDemo));
  ASSERT_EQ(headless.status, 0) << Tail(headless.err);

  hosttest::RunOptions o = OnDisplay();
  ShotContext shot{TheScreen(), mDir + "/shot.png", mDir + "/frames", {}, false};
  // Once the race runs: a screenshot, then the window is closed (SDL turns SIGTERM into the same
  // quit event as the window's close button).
  o.waitFor = "CAR0_RACING";
  o.user = &shot;
  o.onText = [](pid_t child, void* user) {
    auto* s = static_cast<ShotContext*>(user);
    std::vector<std::string> frames;
    for (const auto& e : std::filesystem::directory_iterator(s->frames)) frames.push_back(e.path().string());
    std::sort(frames.begin(), frames.end());
    // The window shows a frame of the last few written (the display runs late or early by a
    // frame or two when the machine is loaded), so the shot is compared with each of them.
    const size_t keep = std::min<size_t>(frames.size(), 25);
    s->recentFrames.assign(frames.end() - static_cast<std::ptrdiff_t>(keep), frames.end());
    s->taken = s->screen.Shot(s->shot);
    ::kill(child, SIGTERM);
  };
  const RunResult window =
      RunProgram(hosttest::ProgramPath("game_probe"), With({"--window", "--frames-out", mDir + "/frames"}, kDemo), o);
  EXPECT_FALSE(window.timedOut);
  EXPECT_EQ(window.status, 0) << Tail(window.err);
  EXPECT_NE(window.err.find("launcher: argv[0] = \"cdrom:\\Qz2002\\GAME.ELF;1\"\n"), std::string::npos);
  EXPECT_EQ(window.err.find("FATAL"), std::string::npos);

  // The heap tables printed up to the race are those of the headless run.
  const auto heapWindow = hosttest::GameSystemHeapUse(window.err);
  const auto heapHeadless = hosttest::GameSystemHeapUse(headless.err);
  ASSERT_FALSE(heapWindow.empty());
  ASSERT_LE(heapWindow.size(), heapHeadless.size());
  EXPECT_TRUE(std::equal(heapWindow.begin(), heapWindow.end(), heapHeadless.begin()));

  ASSERT_TRUE(shot.taken);
  display::Picture screen, frame;
  ASSERT_TRUE(display::ReadPng(shot.shot.c_str(), screen));
  const Box box = WindowBox(screen);
  ASSERT_FALSE(box.Empty()) << "nothing drawn on the screen";
  EXPECT_EQ(box.Width(), 960u);
  EXPECT_EQ(box.Height(), 720u);
  ASSERT_FALSE(shot.recentFrames.empty());
  const Mean onScreen = MeanColour(screen, box.x0, box.y0, box.Width(), box.Height());
  double best = 1e9;
  for (const std::string& path : shot.recentFrames) {
    if (!display::ReadPng(path.c_str(), frame)) continue;
    const Mean picture = MeanColour(frame, 0, 0, frame.Width(), frame.Height());
    best = std::min(best, std::max({std::fabs(onScreen.r - picture.r), std::fabs(onScreen.g - picture.g),
                                    std::fabs(onScreen.b - picture.b)}));
  }
  EXPECT_LT(best, 24.0) << "the window shows none of the frames written around the shot";
}

struct FlashContext {
  Screen screen;
  std::string dir;
  int shots = 0;
  u32 centre = 0;  // the window's middle pixel on the last screenshot
};

u32 WindowCentre(const std::string& path) {
  display::Picture screen;
  if (!display::ReadPng(path.c_str(), screen)) return 0;
  const Box box = WindowBox(screen);
  return box.Empty() ? 0 : screen.Pixel(box.x0 + box.Width() / 2, box.y0 + box.Height() / 2);
}

TEST_F(WindowRuns, AFatalStopIsShownInTheWindowThenEndsTheRun) {
  hosttest::RunOptions o = OnDisplay();
  o.env["QZ_PROBE_EXHAUST_FIELD"] = "300";
  o.watchdogSeconds = 60;
  FlashContext flash{TheScreen(), mDir, 0};
  // The stop's message comes just before its colours; the first is held for a while.
  o.waitFor = "FATAL: ALLOCATION FAILED";
  o.user = &flash;
  o.onText = [](pid_t, void* user) {
    // A few tries within the time the colour is held: the screen may lag the stop by a moment.
    auto* f = static_cast<FlashContext*>(user);
    for (int attempt = 0; attempt < 4 && f->centre != 0x00FFFFu; ++attempt) {
      if (!f->screen.Shot(f->dir + "/flash.png")) break;
      ++f->shots;
      f->centre = WindowCentre(f->dir + "/flash.png");
    }
  };
  const RunResult r = RunProgram(hosttest::ProgramPath("game_probe"), With({"--window"}, kDemo), o);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 3) << Tail(r.err);
  EXPECT_EQ(Count(r.err, "FATAL: ALLOCATION FAILED\n"), 1) << Tail(r.err);
  EXPECT_EQ(Count(r.err, "FATAL"), 1);
  ASSERT_GE(flash.shots, 1);
  // The heap's stop colour, yellow, fills the window.
  EXPECT_EQ(flash.centre, 0x00FFFFu) << std::hex << flash.centre << " after " << flash.shots << " screenshots";
}

}  // namespace

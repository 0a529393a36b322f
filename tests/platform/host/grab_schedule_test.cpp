// The screen-grab schedule: which input ticks of a script hold L1 and L2 together on some pad, and
// the windows of drawing the host opens around them in a run that draws nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gs/gs.h"
#include "platform/host/entry/grab_schedule.h"
#include "platform/host/host.h"
#include "platform/pad/host_input.h"

namespace {

using hostgrab::kGrabLeadTicks;
using hostgrab::kGrabTrailTicks;
using hostgrab::kNoEnd;
using hostgrab::TickWindow;
using Windows = std::vector<TickWindow>;

padhost::InputScript Parse(const std::string& text) {
  ee::HostString error;
  std::optional<padhost::InputScript> script = padhost::InputScript::Parse(text, error);
  EXPECT_TRUE(script) << error;
  return script ? *script : padhost::InputScript{};
}

Windows Plain(const ee::HostVector<TickWindow>& v) { return Windows(v.begin(), v.end()); }

struct ScheduleCase {
  const char* name;
  std::string script;
  Windows stretches;  // ticks holding L1 + L2
  Windows windows;    // with the lead and the trail, merged
};

TEST(GrabSchedule, StretchesOfHeldL1AndL2AndTheirDrawingWindows) {
  const u64 lead = kGrabLeadTicks, trail = kGrabTrailTicks;
  const ScheduleCase cases[] = {
      {"no grab keys", "0 plug 0 0 dualshock2\n10 press 0 0 L1 R1\n20 press 0 0 L2\n20 release 0 0 L1\n", {}, {}},
      {"one grab",
       "0 plug 0 0 digital\n300 press 0 0 L1 L2\n302 release 0 0 all\n",
       {{300, 302}},
       {{300 - lead, 302 + trail}}},
      {"keys held one after the other",
       "0 plug 0 0 digital\n200 press 0 0 L1\n260 press 0 0 L2\n270 release 0 0 L1\n",
       {{260, 270}},
       {{260 - lead, 270 + trail}}},
      {"a grab near the start draws from tick 0",
       "0 plug 0 0 digital\n10 press 0 0 L2 L1\n12 release 0 0 L2\n",
       {{10, 12}},
       {{0, 12 + trail}}},
      {"two grabs close together merge",
       "0 plug 0 0 digital\n300 press 0 0 L1 L2\n301 release 0 0 all\n"
       "320 press 0 0 L1 L2\n321 release 0 0 all\n",
       {{300, 301}, {320, 321}},
       {{300 - lead, 321 + trail}}},
      {"two grabs far apart",
       "0 plug 0 0 digital\n300 press 0 0 L1 L2\n301 release 0 0 all\n"
       "900 press 0 0 L1 L2\n901 release 0 0 L1\n",
       {{300, 301}, {900, 901}},
       {{300 - lead, 301 + trail}, {900 - lead, 901 + trail}}},
      {"held to the end", "0 plug 0 0 digital\n500 press 0 0 L1 L2\n", {{500, kNoEnd}}, {{500 - lead, kNoEnd}}},
      {"another slot of a multitap counts",
       "0 multitap 1 on\n0 plug 1 2 dualshock2\n400 press 1 2 L1 L2\n"
       "403 release 1 2 L1 L2\n",
       {{400, 403}},
       {{400 - lead, 403 + trail}}},
      {"a pressure byte alone counts as held",
       "0 plug 0 0 dualshock2\n400 pressure 0 0 L1 9\n"
       "400 pressure 0 0 L2 9\n405 pressure 0 0 L1 0\n",
       {{400, 405}},
       {{400 - lead, 405 + trail}}},
      {"events of one tick apply together", "0 plug 0 0 digital\n300 press 0 0 L1 L2\n300 release 0 0 L2\n", {}, {}},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const padhost::InputScript script = Parse(c.script);
    EXPECT_EQ(Plain(hostgrab::GrabStretches(script)), c.stretches);
    EXPECT_EQ(Plain(hostgrab::GrabDrawWindows(script)), c.windows);
  }
}

TEST(GrabSchedule, TicksInWindows) {
  const ee::HostVector<TickWindow> windows = {{10, 20}, {30, 40}};
  const struct {
    u64 tick;
    bool in;
  } cases[] = {{0, false},  {9, false}, {10, true}, {19, true},  {20, false},
               {29, false}, {30, true}, {39, true}, {40, false}, {1000, false}};
  for (const auto& c : cases) EXPECT_EQ(hostgrab::TickInWindows(windows, c.tick), c.in) << c.tick;
  EXPECT_FALSE(hostgrab::TickInWindows({}, 0));
}

// The lead draws the frame a grab reads even at the kernel's accelerated step, and three frames
// before it at the normal largest step.
TEST(GrabSchedule, TheLeadCoversTheFramesBeforeAGrabAtTheLargestSteps) {
  EXPECT_GE(kGrabLeadTicks / hostgrab::kMaxInputTicksPerFrame, 1u);
  EXPECT_GE(kGrabLeadTicks / hostgrab::kMaxInputTicksPerStep, 3u);
}

// Installed, the schedule sets the platform GS's drawing at once and at every displayed frame,
// from the input tick; a run that shows its frames is left alone, and an unannounced read-back
// keeps drawing on.
TEST(GrabSchedule, InstalledItFollowsTheTicksFrameByFrame) {
  padhost::ResetHostInputForTest();
  gs::Gs& gs = gs::GsInstance();
  gs.SetDrawingEnabled(false);
  hostgrab::InstallGrabSchedule(nullptr, false);
  EXPECT_FALSE(gs.DrawingEnabled());
  const padhost::InputScript shown = Parse("0 plug 0 0 digital\n0 press 0 0 L1 L2\n");
  hostgrab::InstallGrabSchedule(&shown, true);
  EXPECT_FALSE(gs.DrawingEnabled());
  EXPECT_TRUE(hostgrab::InstalledGrabWindows().empty());

  const padhost::InputScript script = Parse("0 plug 0 0 digital\n100 press 0 0 L1 L2\n101 release 0 0 all\n");
  gs.SetDrawingEnabled(true);
  hostgrab::InstallGrabSchedule(&script, false);
  EXPECT_FALSE(gs.DrawingEnabled());  // tick 0 is before the lead
  std::vector<bool> drawn;
  for (u64 tick = 0; tick < 200; ++tick) {
    HostNoteFrame();
    drawn.push_back(gs.DrawingEnabled());
    padhost::HostInputNoteTick();
  }
  for (u64 tick = 0; tick < 200; ++tick)
    EXPECT_EQ(drawn[tick], tick >= 100 - kGrabLeadTicks && tick < 101 + kGrabTrailTicks) << tick;

  // A read-back of undrawn memory turns drawing on for good.
  gs.SetDrawingEnabled(false);
  EXPECT_FALSE(gs.PrepareReadBack("a test's read-back"));
  HostNoteFrame();
  EXPECT_TRUE(gs.DrawingEnabled());
  HostSetFrameHook(nullptr);
  padhost::ResetHostInputForTest();
}

}  // namespace

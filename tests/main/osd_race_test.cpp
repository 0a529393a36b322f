// The race head-up display over the real demo race: the program's own main loop and module wiring
// on the sample disc, with a recorder of what the display draws. The demo race is the attract
// loop, whose flag hides the panels; this harness reads that flag's hook as clear so the panels
// draw over the real race, and leaves out the info panel, whose demo bar would hide them. The lap
// text must advance when the followed car's LAP_COMPLETED arrives (and only then), and the speed
// text must be the bridged record's speed as the panel converts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_log.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "render/engine/render_root.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_panel_render_2002.h"
#include "render/osd/osd_queries.h"
#include "tests/support/launcher_words.h"
#include "tests/support/program_run.h"

namespace {

constexpr s64 kFrames = 2600;
constexpr u32 kSeed = 2002;

struct LapShown {
  s64 frame;
  int lap;
};

std::vector<LapShown> gLapsShown;
std::vector<s64> gLapEvents;  // frames at which the followed car completed a lap
int gSpeedChecks = 0, gSpeedMismatches = 0;
std::string gFirstMismatch;

int FocusCar() { return TheOSDPanelRender().mPanel.mFields[kOSDCar]; }

class HudRecorder : public OSDDrawRecorder {
 public:
  void OnText(const FONT*, float x, float y, uint32_t colour, const char* text) override {
    if (colour != 0x80808080u) return;  // the shadows
    const OSDElement& lap = kOSDElements[kElLap];
    const OSDElement& speed = kOSDElements[kElSpeed];
    if (static_cast<int>(y) == lap.mY && x > static_cast<float>(lap.mX) &&
        x < static_cast<float>(lap.mX + lap.mB - lap.mA)) {
      const int shown = std::atoi(text);
      if (gLapsShown.empty() || gLapsShown.back().lap != shown)
        gLapsShown.push_back({static_cast<s64>(ee::ClockFieldCount()), shown});
    }
    if (static_cast<int>(y) == speed.mY && x > static_cast<float>(speed.mX) && text[0] >= '0' && text[0] <= '9') {
      const auto* kmh = static_cast<const uint8_t*>(gpDataLog->Get("SpeedDisplay"));
      const int32_t bridged = TheOSDPanelRender().mPanel.mFields[kOSDSpeed];
      const int32_t expected = kmh && *kmh ? bridged : static_cast<int32_t>(static_cast<float>(bridged) * 0.625f);
      ++gSpeedChecks;
      if (std::atoi(text) != expected) {
        if (gFirstMismatch.empty()) gFirstMismatch = std::string(text) + " vs " + std::to_string(expected);
        ++gSpeedMismatches;
      }
    }
  }
  void OnShape(int16_t, const PrimVertex*, int, uint32_t) override {}
};
HudRecorder gRecorder;

// The info panel's slot without its draw.
class UndrawnInfoPanel final : public RenderModule {
 public:
  const char* ModuleName() const override { return TheInfoPanelRender().ModuleName(); }
  void Init(const char* folder) override { TheInfoPanelRender().Init(folder); }
  void Reinit() override { TheInfoPanelRender().Reinit(); }
  void Clean() override { TheInfoPanelRender().Clean(); }
};
UndrawnInfoPanel gUndrawnInfoPanel;

class LapHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto* r = static_cast<const int32_t*>(record);
    if (r && r[0] == FocusCar()) gLapEvents.push_back(static_cast<s64>(ee::ClockFieldCount()));
  }
};
LapHandler gLapHandler;

TEST(OsdRace, TheLapAndSpeedTextsFollowTheDemoRace) {
  if (!testsupport::ClaimProgramRun()) GTEST_SKIP() << "the program runs once per process";
  const std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  ASSERT_TRUE(std::filesystem::exists(disc));
  const std::string frames = std::string(QZ_BINARY_DIR) + "/osd_race_frames";
  std::filesystem::remove_all(frames);
  HostOptions().disc = disc;
  HostOptions().frames = kFrames;
  HostOptions().framesOut = frames;
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(kSeed);
  testsupport::Args args({"game", "0", "0", "1", "0", "120"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  gOSDQueries.mDemoRace = [] { return 0; };
  // The attract loop's demo bar is an info panel page, under which the panels hide: the harness
  // leaves the info panel out.
  GetRenderWorld()->Register(RenderModuleId::kInfoPanelRender, &gUndrawnInfoPanel);
  gpOSDDrawRecorder = &gRecorder;
  gpMessageChains->ChainHandler(LAP_COMPLETED, &gLapHandler);
  MainLoop(args.argc(), args.argv(), [] {
    gpMessageChains->UnchainHandler(LAP_COMPLETED, &gLapHandler);
    gpOSDDrawRecorder = nullptr;
  });

  ASSERT_FALSE(gLapsShown.empty());
  EXPECT_EQ(gLapsShown.front().lap, 1);
  // The lap shown changes only with the followed car's completed laps (none may fall in the run).
  EXPECT_EQ(gLapsShown.size() - 1, gLapEvents.size());
  // Every change of the shown lap is one lap up and follows a LAP_COMPLETED of the followed car
  // within a game tick and the bridge's frame (a few fields).
  for (size_t i = 1; i < gLapsShown.size(); ++i) {
    EXPECT_EQ(gLapsShown[i].lap, gLapsShown[i - 1].lap + 1);
    bool after = false;
    for (s64 e : gLapEvents) after |= e <= gLapsShown[i].frame && gLapsShown[i].frame - e <= 8;
    EXPECT_TRUE(after) << "lap " << gLapsShown[i].lap << " shown at field " << gLapsShown[i].frame;
  }
  EXPECT_GT(gSpeedChecks, 1000);
  EXPECT_EQ(gSpeedMismatches, 0) << gFirstMismatch;
}

}  // namespace

// The camera scripts' introductions in the program's own main loop and module wiring, on the sample
// disc in virtual time with a scripted controller: a grand-prix weekend's circuit presentation
// plays its introduction under the cloud time lapse, and the race's grid (with tyre wear on, so
// the pit-strategy page follows the grid intro) plays the grid introduction down to its walk along
// the grid, whose camera names each grid slot's driver to the commentary (and holds at its start
// until the commentary playback reports itself idle). Pictures of both are written to the build
// folder, and golden frames of the scripts' screen tint and focus blur kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cameras/game_cameras.h"
#include "cameras/script_player.h"
#include "commentary/commentary_request.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/display/display.h"
#include "platform/pad/host_input.h"
#include "render/scene/screen_effects.h"
#include "tests/support/golden_frame.h"
#include "tests/support/program_run.h"
#include "tests/support/weekend_program_run.h"
#include "tools/mkdisc/input_script_writer.h"

namespace {

// Every script camera record, with the walk's state; two pictures of each introduction.
class ScriptWatch : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto& r = *static_cast<const PlayerCameraData*>(record);
    if (r.ViewFlags != (4u << 1) || !gScriptPlayer.Loaded()) return;
    if (gScriptPlayer.TimeLapseEnd() != -1.0f) {
      ++mLapse;
      if (mLapse == 24 || mLapse == 24 * 9) Keep("lapse");
    }
    // The scripts' screen effects: the circuit introduction's evening tint, the grid's focus blur.
    if (TheScreenTint().mLevel > 0.0f && ++mTinted == 36) Copy(display::DisplayLastPicture(), mTintPicture);
    if (TheBlurRender().mOn && TheBlurRender().mAperture == 2.0f && ++mBlurred == 36)
      Copy(display::DisplayLastPicture(), mBlurPicture);
    if (gScriptPlayer.ShotMode() != ScriptPlayer::kShotGridWalk) return;
    if (mWalk.empty()) mWalkStartTick = padhost::HostInputTick();
    mWalk.push_back(gScriptPlayer.WalkParameter());
    mZ.push_back(r.Position[2]);
    if (mWalk.size() == 30 || mWalk.size() == 24 * 12) Keep("walk");
  }
  static void Copy(const display::Picture& from, display::Picture& to) {
    to.Resize(from.Width(), from.Height());
    for (u32 y = 0; y < from.Height(); ++y)
      for (u32 x = 0; x < from.Width(); ++x) to.SetPixel(x, y, from.Pixel(x, y));
  }
  void Keep(const char* what) {
    const display::Picture& p = display::DisplayLastPicture();
    const std::string path =
        std::string(QZ_BINARY_DIR) + "/grid_walk_run_" + what + "_" + std::to_string(mKept++) + ".png";
    display::WritePng(path.c_str(), p);
    mPictures.push_back(path);
  }
  s32 mLapse = 0, mTinted = 0, mBlurred = 0;
  display::Picture mTintPicture, mBlurPicture;
  std::vector<f32> mWalk, mZ;
  unsigned long long mWalkStartTick = 0;
  s32 mKept = 0;
  std::vector<std::string> mPictures;
};

// What the sessions showed when, in input ticks: race phases and information panels.
class SessionWatch : public MESSAGE_HANDLER {
 public:
  explicit SessionWatch(const char* name) : mName(name) {}
  void Handle(void* record) override {
    const s32 word = record ? *static_cast<const s32*>(record) : -1;
    if (word == mLast) return;
    mLast = word;
    mText += std::to_string(padhost::HostInputTick()) + " " + mName + " " + std::to_string(word) + "\n";
  }
  const char* mName;
  s32 mLast = -2;
  std::string mText;
};

// The camera records of the presentation's backdrop behind the pit-strategy page (information
// panel type 2), with a picture of it.
class BackdropWatch : public MESSAGE_HANDLER {
 public:
  explicit BackdropWatch(const SessionWatch& panels) : mPanels(panels) {}
  void Handle(void* record) override {
    const auto& r = *static_cast<const PlayerCameraData*>(record);
    if (mPanels.mLast != 2 || ((r.ViewFlags >> 1) & 0x1Fu) != 4u) return;
    if (++mRecords == 48) {
      mPicture = std::string(QZ_BINARY_DIR) + "/grid_walk_run_panel2_backdrop.png";
      display::WritePng(mPicture.c_str(), display::DisplayLastPicture());
    }
  }
  const SessionWatch& mPanels;
  s32 mRecords = 0;
  std::string mPicture;
};

class CommentaryWatch : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto& r = *static_cast<const GameUpdateCommentary::CommentaryRequest*>(record);
    if (r.mKind == GameUpdateCommentary::kKindUrgent && r.mPhraseId == 1) ++mCalls;
  }
  s32 mCalls = 0;
};

TEST(GridWalkRun, TheIntroductionsPlayTheirTimeLapseAndTheirWalkDownTheGrid) {
  if (!testsupport::ClaimProgramRun()) GTEST_SKIP() << "the program runs once per process";
  // The circuit introduction plays to its end (14 s); driving model 0; the session menu's fourth
  // row, the race; the race's grid intro is left for the pit-strategy page, which stays.
  mkdisc::InputScriptWriter script;
  script.Plug(0, 0, 0, padhost::ControllerModel::DualShock2);
  auto tap = [&script](unsigned long long tick, u16 key) {
    script.Press(tick, 0, 0, key);
    script.Release(tick + 2, 0, 0, key);
  };
  tap(470, padhost::kKeyCross);
  for (unsigned long long t : {500ull, 520ull, 540ull}) tap(t, padhost::kKeyDown);
  tap(570, padhost::kKeyCross);
  tap(800, padhost::kKeyCross);
  const std::string input = std::string(QZ_BINARY_DIR) + "/grid_walk_run_input.txt";
  ASSERT_TRUE(script.WriteFile(input));
  ASSERT_TRUE(testsupport::PrepareWeekendProgramRun(input, 4800, true));  // its pictures are checked

  testsupport::WeekendSettings settings(testsupport::WeekendChoice{.mTyreWear = true});
  ScriptWatch cameras;
  CommentaryWatch commentary;
  SessionWatch phases("race phase"), panels("panel"), ready("commentary ready");
  BackdropWatch backdrop(panels);
  gpMessageChains->ChainHandler(READY_FOR_COMMENTARY, &ready);
  gpMessageChains->ChainHandler(RACE_SESSION_UPDATE, &phases);
  gpMessageChains->ChainHandler(INFO_PANEL_GENERATED, &panels);
  gpMessageChains->ChainHandler(REINIT_GAMESTATE, &settings);
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &cameras);
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &backdrop);
  gpMessageChains->ChainHandler(COMMENTARY_SOUND, &commentary);
  ScopedDebugCapture capture;
  testsupport::RunWeekendProgram();
  gpMessageChains->UnchainHandler(COMMENTARY_SOUND, &commentary);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &backdrop);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &cameras);
  gpMessageChains->UnchainHandler(REINIT_GAMESTATE, &settings);
  gpMessageChains->UnchainHandler(INFO_PANEL_GENERATED, &panels);
  gpMessageChains->UnchainHandler(RACE_SESSION_UPDATE, &phases);
  gpMessageChains->UnchainHandler(READY_FOR_COMMENTARY, &ready);
  const std::string log = capture.Text();
  SCOPED_TRACE(phases.mText + panels.mText + ready.mText.substr(0, 3000));

  // The circuit introduction ran its 12 s time lapse.
  EXPECT_GT(cameras.mLapse, 24 * 11);
  // The walk: held by its delay, then on down the grid, its camera further down each update.
  ASSERT_GT(cameras.mWalk.size(), 100u) << "the grid walk never played";
  EXPECT_EQ(cameras.mWalk.front(), 0.0f);
  for (size_t i = 1; i < cameras.mWalk.size(); ++i) EXPECT_GE(cameras.mWalk[i], cameras.mWalk[i - 1]);
  // It leaves its start only once the commentary playback has reported itself idle.
  if (ready.mText.empty()) {
    EXPECT_EQ(cameras.mWalk.back(), 0.0f);
  } else {
    EXPECT_GT(cameras.mWalk.back(), 0.0f);
  }
  // Slots announced ahead of the camera, each through the commentary and the log.
  EXPECT_GE(commentary.mCalls, 3);
  EXPECT_NE(log.find("***** Driver ID = "), std::string::npos);
  // The evening tint over the circuit's shots, and the grid filmed with a shallow focus.
  EXPECT_GT(cameras.mTinted, 36);
  EXPECT_GT(cameras.mBlurred, 36);
  EXPECT_EQ(testsupport::CheckGoldenFrame("script_tint", cameras.mTintPicture), "");
  EXPECT_EQ(testsupport::CheckGoldenFrame("script_focus_blur", cameras.mBlurPicture), "");
  // The pit-strategy page (panel type 2) stays over the presentation's backdrop: the introduction
  // script's camera goes on behind it.
  EXPECT_NE(panels.mText.find(" panel 2\n"), std::string::npos);
  EXPECT_GT(backdrop.mRecords, 48);
  if (!backdrop.mPicture.empty()) std::printf("picture: %s\n", backdrop.mPicture.c_str());
  for (const std::string& p : cameras.mPictures) std::printf("picture: %s\n", p.c_str());
}

}  // namespace

// Golden frames of the real program on the sample disc (tests/support/golden_frame.h): one picture
// of each camera class that films the attract demo (the grid shots, the static and travelling
// trackside cameras, the helicopter) and of the player's camera presets, and the race's display
// (the head-up display and car map, and the pause menu) in a player race.
// Each class is taken once its camera has held for a while, so the picture is the camera's and not
// a cut's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bridge/bridge_records.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "cameras/oop_cameras.h"
#include "cameras/tv_cam.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/display/display.h"
#include "tests/main/program_runner.h"
#include "tests/support/demo_race.h"
#include "tests/support/golden_frame.h"

namespace {

constexpr u32 kSeed = 2002;
constexpr int kSteadyPictures = 12;  // pictures a class must have held before it is taken

// The class of view 0's camera as its records name it, and the pictures taken of each class.
class ClassCamera : public display::DisplayBackend, public MESSAGE_HANDLER {
 public:
  explicit ClassCamera(std::string (*classify)(const PlayerCameraData&, s32 kind)) : mClassify(classify) {}
  void Handle(void* record) override {
    const auto& r = *static_cast<const PlayerCameraData*>(record);
    if (r.ViewIndex != 0) return;
    const std::string c = mClassify(r, mKind);
    if (c != mClass) {
      mClass = c;
      mHeld = 0;
    }
  }
  void Present(const display::Picture& picture, u64) override {
    if (mClass.empty() || mTaken.count(mClass) || ++mHeld < kSteadyPictures) return;
    display::Picture& p = mTaken[mClass];
    p.Resize(picture.Width(), picture.Height());
    std::memcpy(p.Rgb(), picture.Rgb(), static_cast<size_t>(picture.Width()) * picture.Height() * 3);
  }
  struct Transitions : MESSAGE_HANDLER {
    void Handle(void* record) override {
      TVCameraTransition t;
      std::memcpy(&t, record, sizeof t);
      mpOwner->mKind = t.mCamera < 0 ? static_cast<s32>(OopCameraKind::kHelicopter) : t.mKind;
    }
    ClassCamera* mpOwner = nullptr;
  } mTransitions;

  std::map<std::string, display::Picture> mTaken;
  s32 mKind = -1;

 private:
  std::string (*mClassify)(const PlayerCameraData&, s32);
  std::string mClass;
  int mHeld = 0;
};

// Runs the demo race with the camera on view 0 and checks each expected class's picture.
void RunAndCheck(ClassCamera& camera, s64 frames, const std::vector<std::string>& expected) {
  camera.mTransitions.mpOwner = &camera;
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &camera);
  gpMessageChains->ChainHandler(TV_CAMERA_TRANSITION, &camera.mTransitions);
  ASSERT_TRUE(display::DisplayAddBackend(&camera));
  const bool ran = testsupport::RunDemoRace(frames, kSeed, nullptr);
  display::DisplayRemoveBackend(&camera);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &camera);
  gpMessageChains->UnchainHandler(TV_CAMERA_TRANSITION, &camera.mTransitions);
  if (!ran) return;
  for (const std::string& name : expected) {
    const auto it = camera.mTaken.find(name);
    if (it == camera.mTaken.end()) {
      ADD_FAILURE() << "no steady picture of " << name;
      continue;
    }
    EXPECT_EQ(testsupport::CheckGoldenFrame(name, it->second), "");
  }
}

std::string TelevisionClass(const PlayerCameraData& r, s32 kind) {
  constexpr s32 kFinishedCar = 1968, kGridFront = 1969, kGridPath = 1970;
  if (r.ShotId == kGridFront) return "grid_front";
  if (r.ShotId == kGridPath) return "grid_path";
  if (r.ShotId == kFinishedCar) return "finished_car";
  const bool television = ((r.ViewFlags >> 1) & 31u) == 1u && r.ShotId >= TVCam::kShotIdBase && r.ShotId < 200;
  if (!television) return "";
  switch (static_cast<OopCameraKind>(kind)) {
    case OopCameraKind::kStatic:
      return "tv_static";
    case OopCameraKind::kTravelling:
      return "tv_travelling";
    case OopCameraKind::kHelicopter:
      return "tv_helicopter";
    default:
      return "";
  }
}

TEST(ProgramGoldenFrames, EachTelevisionCameraClassFilmsTheDemoAsKept) {
  ClassCamera camera(TelevisionClass);
  RunAndCheck(camera, 3000, {"grid_front", "tv_static", "tv_travelling"});
  // Classes the seed may or may not reach within the run (the helicopter, the finished car).
  for (const auto& [name, picture] : camera.mTaken) {
    if (name == "grid_front" || name == "tv_static" || name == "tv_travelling") continue;
    EXPECT_EQ(testsupport::CheckGoldenFrame(name, picture), "");
  }
}

std::string PlayerClass(const PlayerCameraData& r, s32) {
  constexpr u32 kPresentationFlags = (4u << 1) | 1u;
  if (r.ViewFlags == kPresentationFlags) return "";
  if (r.ShotId == kShotChase + 3) return "player_chase";
  if (r.ShotId == kShotAttached + 0) return "player_nose";
  if (r.ShotId == kShotAttached + 1) return "player_cockpit";
  return "";
}

// The change-camera key steps view 0 from the chase camera to the nose and the cockpit cameras.
TEST(ProgramGoldenFrames, EachPlayerCameraPresetShowsTheRaceAsKept) {
  const std::string script = std::string(QZ_BINARY_DIR) + "/golden_player_cameras.txt";
  ASSERT_TRUE(hosttest::WriteFile(script,
                                  "0 plug 0 0 dualshock2\n600 press 0 0 TRIANGLE\n603 release 0 0 all\n"
                                  "900 press 0 0 TRIANGLE\n903 release 0 0 all\n"));
  HostOptions().input = script;
  GameViewKept = 1;
  ClassCamera camera(PlayerClass);
  RunAndCheck(camera, 1300, {"player_chase", "player_nose", "player_cockpit"});
}

// A player race on the sample circuit with every frame written, for the display's frames.
struct PlayerRace {
  explicit PlayerRace(const std::string& name) : mScratch(name) {}
  // Runs `frames` frames in the launcher language `language` with the pad script's extra lines.
  bool Run(const char* language, int frames, const std::string& more) {
    const std::string input = mScratch.Path() + "/input.txt";
    if (!hosttest::WriteFile(input,
                             "0 plug 0 0 dualshock2\n200 press 0 0 cross\n204 release 0 0 cross\n"
                             "300 press 0 0 cross\n304 release 0 0 cross\n400 press 0 0 square\n" +
                                 more))
      return false;
    hosttest::RunOptions options;
    options.watchdogSeconds = 800.0;
    const hosttest::RunResult r = hosttest::RunProgram(
        hosttest::ProgramPath("game"),
        {"--seed", std::to_string(kSeed), "--frames", std::to_string(frames), "--frames-out",
         mScratch.Path() + "/frames", "--input", input, language, "0", "0", "0", "120", "track", "Monza"},
        options);
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    return r.status == 0;
  }
  // The picture written for displayed frame `n`.
  bool Frame(u64 n, display::Picture& out) const {
    char file[32];
    std::snprintf(file, sizeof file, "/frame_%06llu.png", static_cast<unsigned long long>(n));
    return display::ReadPng((mScratch.Path() + "/frames" + file).c_str(), out);
  }
  hosttest::ScratchFolder mScratch;
};

void CheckFrame(const PlayerRace& race, u64 n, const std::string& name) {
  display::Picture p;
  ASSERT_TRUE(race.Frame(n, p)) << "frame " << n << " was not written";
  EXPECT_EQ(testsupport::CheckGoldenFrame(name, p), "");
}

// The head-up display and the car map over the player's race, and, once START is pressed, the
// pause menu over the held race.
TEST(ProgramGoldenFrames, ThePlayerRacesDisplayAndPauseMenuInEnglish) {
  PlayerRace race("golden_english");
  if (!race.Run("0", 1150, "1000 press 0 0 start\n1003 release 0 0 start\n")) return;
  CheckFrame(race, 1000, "hud_english");
  CheckFrame(race, 1400, "pause_menu_english");
}

}  // namespace

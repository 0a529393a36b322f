// Golden frames of the real program on the sample disc (tests/support/golden_frame.h): one picture
// of each camera class that films the attract demo (the grid shots, the static and travelling
// trackside cameras, and the helicopter on a disc whose circuit keeps only its grid camera) and of
// the player's camera presets, the race's display (the head-up display and car map, and the pause
// menu) in a player race, in English and, entered through the frontend's menus, in French, and the
// results page at the end of the demo race.
// Each class is taken once its camera has held for a while, so the picture is the camera's and not
// a cut's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "bridge/bridge_records.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "cameras/oop_cameras.h"
#include "cameras/tv_cam.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/pack.h"
#include "platform/display/display.h"
#include "tests/main/program_runner.h"
#include "tests/support/demo_race.h"
#include "tests/support/golden_frame.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/pack_writer.h"
#include "tools/mkdisc/sample_disc.h"
#include "tools/mkdisc/tvc_writer.h"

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
void RunAndCheck(ClassCamera& camera, s64 frames, const std::vector<std::string>& expected,
                 const std::string& disc = "") {
  camera.mTransitions.mpOwner = &camera;
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &camera);
  gpMessageChains->ChainHandler(TV_CAMERA_TRANSITION, &camera.mTransitions);
  ASSERT_TRUE(display::DisplayAddBackend(&camera));
  const bool ran = testsupport::RunDemoRace(frames, kSeed, nullptr, disc);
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
  // Television shots are the base plus the camera's index in its set; the helicopter's index is -1.
  const bool television = ((r.ViewFlags >> 1) & 31u) == 1u && r.ShotId >= TVCam::kShotIdBase - 1 && r.ShotId < 200;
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

// Readers of an unpacked pack image, whose offsets count from the image start until the loader
// relocates them.
u32 ImageWord(const mkdisc::Bytes& image, u32 offset) {
  u32 v = 0;
  if (offset + 4 <= image.size()) std::memcpy(&v, image.data() + offset, 4);
  return v;
}
std::string ImageName(const mkdisc::Bytes& image, u32 offset) {
  std::string name;
  for (u32 i = offset; i < image.size() && image[i] != 0; ++i) name += static_cast<char>(std::toupper(image[i]));
  return name;
}
// The image offset of the entry of file `name` in folder `folder` below the root, 0 when none.
u32 FindPackFile(const mkdisc::Bytes& image, const std::string& folder, const std::string& name) {
  const u32 root = ImageWord(image, kPackRootEntryOffset + offsetof(PackDirEntry, node));
  const u32 subdirectories = ImageWord(image, root + offsetof(PackNode, subdirectories));
  for (u32 d = 0; d < ImageWord(image, root + offsetof(PackNode, subdirectoryCount)); ++d) {
    const u32 entry = subdirectories + d * sizeof(PackDirEntry);
    if (ImageName(image, ImageWord(image, entry)) != folder) continue;
    const u32 node = ImageWord(image, entry + offsetof(PackDirEntry, node));
    const u32 files = ImageWord(image, node + offsetof(PackNode, files));
    for (u32 f = 0; f < ImageWord(image, node + offsetof(PackNode, fileCount)); ++f)
      if (ImageName(image, ImageWord(image, files + f * sizeof(PackFileEntry))) == name)
        return files + f * sizeof(PackFileEntry);
  }
  return 0;
}

// The sample disc with the demo circuit's television cameras cut down to the default camera over
// the grid: once the cars leave the grid no trackside camera can film them, and the director cuts
// to the helicopter. The camera file is rewritten in place in the circuit pack's unpacked image
// (the new file is shorter than the old one). Empty, with a test failure, when it cannot be made.
std::string DiscWithOnlyTheGridCamera(const hosttest::ScratchFolder& scratch) {
  mkdisc::DiscTree tree;
  mkdisc::BuildSampleDisc(tree);
  constexpr const char* kDemoCircuit = "TRACKS/MONZA";
  bool pitsOnLeft = false;
  for (int i = 0; i < mkdisc::kSampleTrackFolderCount; ++i)
    if (std::string(mkdisc::kSampleTrackFolders[i]) == kDemoCircuit) pitsOnLeft = mkdisc::kSampleTrackPitsOnLeft[i];
  const std::string packPath = tree.Canonical(std::string(kDemoCircuit) + ".ccd");
  const auto it = tree.Files().find(packPath);
  if (it == tree.Files().end()) {
    ADD_FAILURE() << "no " << packPath << " on the sample disc";
    return "";
  }
  const mkdisc::Bytes& pack = it->second;
  const PackStreamResult head = CCDReadStreamHeader(pack.data(), static_cast<u32>(pack.size()));
  mkdisc::Bytes image(head.unpackedSize);
  const PackStreamResult r =
      CCDDecompressMemory(pack.data(), static_cast<u32>(pack.size()), image.data(), static_cast<u32>(image.size()));
  if (r.error != PackStreamError::kNone) {
    ADD_FAILURE() << packPath << ": " << PackStreamErrorText(r.error);
    return "";
  }
  mkdisc::TvcContent cameras = mkdisc::SampleTrackCameras(mkdisc::SampleCircuit(pitsOnLeft));
  std::erase_if(cameras.cameras, [](const TVCameraRecord& c) { return !(c.mFlags & kTvcDefaultCamera); });
  cameras.paths.clear();
  const mkdisc::Bytes tvc = mkdisc::WriteTvc(cameras);
  const u32 entry = FindPackFile(image, "CAMERAS", "MONZA.TVC");
  const u32 data = ImageWord(image, entry + offsetof(PackFileEntry, data));
  if (entry == 0 || tvc.size() > ImageWord(image, entry + offsetof(PackFileEntry, size)) ||
      data + tvc.size() > image.size()) {
    ADD_FAILURE() << "no room for the camera file in " << packPath;
    return "";
  }
  std::memcpy(image.data() + data, tvc.data(), tvc.size());
  const u32 size = static_cast<u32>(tvc.size());
  std::memcpy(image.data() + entry + offsetof(PackFileEntry, size), &size, sizeof size);
  tree.AddFile(packPath, mkdisc::PackImage(image));
  const mkdisc::Bytes iso = tree.BuildIso("QZ2002");
  const std::string disc = scratch.Path() + "/grid_camera_only.iso";
  if (!hosttest::WriteFile(disc, std::string(iso.begin(), iso.end()))) {
    ADD_FAILURE() << "cannot write " << disc;
    return "";
  }
  return disc;
}

std::string HelicopterClass(const PlayerCameraData& r, s32 kind) {
  return TelevisionClass(r, kind) == "tv_helicopter" ? "tv_helicopter_alone" : "";
}

// With no trackside camera that can see the race the television director films it from the
// helicopter.
TEST(ProgramGoldenFrames, TheHelicopterFilmsTheDemoWhereNoTracksideCameraSeesTheCars) {
  const hosttest::ScratchFolder scratch("golden_helicopter");
  const std::string disc = DiscWithOnlyTheGridCamera(scratch);
  if (disc.empty()) return;
  ClassCamera camera(HelicopterClass);
  RunAndCheck(camera, 1500, {"tv_helicopter_alone"}, disc);
}

// The last picture presented while the bridge held a results page: the demo race's classification,
// shown as the demo hands back, just before the screen goes dark. The picture on the screen lags
// the bridge's page by a frame or two, so the first pictures of the page still show the one
// before it.
class ResultsPicture : public display::DisplayBackend {
 public:
  void Present(const display::Picture& picture, u64) override {
    if (!gpBridgeMain || !gpBridgeMain->mpInfoPanel) return;
    InfoPanelData panel;
    gpBridgeMain->mpInfoPanel->GetPanel(&panel);
    constexpr s32 kClassification = 14, kPlayerResults = 15, kQuickRaceResults = 23;
    if (panel.mType != kClassification && panel.mType != kPlayerResults && panel.mType != kQuickRaceResults) return;
    mPicture.Resize(picture.Width(), picture.Height());
    std::memcpy(mPicture.Rgb(), picture.Rgb(), static_cast<size_t>(picture.Width()) * picture.Height() * 3);
    ++mCount;
  }
  display::Picture mPicture;
  int mCount = 0;
};

TEST(ProgramGoldenFrames, TheDemoRacesEndShowsItsResultsPageAsKept) {
  ResultsPicture results;
  ASSERT_TRUE(display::DisplayAddBackend(&results));
  const bool ran = testsupport::RunDemoRace(4000, kSeed, nullptr);
  display::DisplayRemoveBackend(&results);
  if (!ran) return;
  ASSERT_GT(results.mCount, 0) << "no results page";
  EXPECT_EQ(testsupport::CheckGoldenFrame("results_demo", results.mPicture), "");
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
  // Runs `frames` frames of the round entered directly, in the launcher language `language`, with
  // the pad script's extra lines (the grid intro left and the accelerator held first).
  bool Run(const char* language, int frames, const std::string& more) {
    return RunWords(frames,
                    "0 plug 0 0 dualshock2\n200 press 0 0 cross\n204 release 0 0 cross\n"
                    "300 press 0 0 cross\n304 release 0 0 cross\n400 press 0 0 cross\n" +
                        more,
                    {language, "0", "0", "0", "120", "track", "Monza"});
  }
  // Runs `frames` frames with the pad script `script` and the launcher words `words`.
  bool RunWords(int frames, const std::string& script, const std::vector<std::string>& words) {
    const std::string input = mScratch.Path() + "/input.txt";
    if (!hosttest::WriteFile(input, script)) return false;
    hosttest::RunOptions options;
    options.watchdogSeconds = 800.0;
    std::vector<std::string> all = {"--seed",       std::to_string(kSeed),       "--frames", std::to_string(frames),
                                    "--frames-out", mScratch.Path() + "/frames", "--input",  input};
    all.insert(all.end(), words.begin(), words.end());
    const hosttest::RunResult r = hosttest::RunProgram(hosttest::ProgramPath("game"), all, options);
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    mErr = r.err;
    return r.status == 0;
  }
  // The picture written for displayed frame `n`.
  bool Frame(u64 n, display::Picture& out) const {
    char file[32];
    std::snprintf(file, sizeof file, "/frame_%06llu.png", static_cast<unsigned long long>(n));
    return display::ReadPng((mScratch.Path() + "/frames" + file).c_str(), out);
  }
  hosttest::ScratchFolder mScratch;
  std::string mErr;  // the run's standard error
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

// The frontend walked by the pad from the language screen (French, the second language offered)
// through the main menu's quick race, the driver and the circuit selection into the race: the
// race's head-up display speaks the language chosen there.
TEST(ProgramGoldenFrames, TheRaceEnteredFromTheFrontendShowsItsDisplayInTheLanguageChosen) {
  PlayerRace race("golden_french");
  const std::string script =
      "0 plug 0 0 dualshock2\n"
      "240 press 0 0 down\n242 release 0 0 down\n"    // language: the second offered, French
      "250 press 0 0 cross\n252 release 0 0 cross\n"  // confirmed
      "300 press 0 0 cross\n302 release 0 0 cross\n"  // main menu: quick race
      "380 press 0 0 cross\n382 release 0 0 cross\n"  // the driver selection's first seat
      "450 press 0 0 cross\n452 release 0 0 cross\n"  // the circuit selection's first circuit
      "600 press 0 0 cross\n604 release 0 0 cross\n"  // the race's start-up pages
      "700 press 0 0 cross\n704 release 0 0 cross\n"
      "800 press 0 0 cross\n";  // the accelerator held
  // An idle time-out of 60 s keeps the demo race away while the pad walks the menus.
  if (!race.RunWords(1900, script, {"0", "0", "0", "60", "120"})) return;
  EXPECT_NE(race.mErr.find("*** Language 2 ***"), std::string::npos);
  EXPECT_NE(race.mErr.find("Entering the GAME"), std::string::npos);
  CheckFrame(race, 1880, "hud_french");
}

}  // namespace

// The camera files of the sample disc, read from its image through the program's own slots: the
// director finds its rules, its script lists and the game breakers' cameras in every circuit pack.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cameras/camera_director.h"
#include "cameras/game_cameras.h"
#include "cameras/presentation.h"
#include "core/debug_output.h"
#include "core/disc_table.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/resource.h"
#include "platform/cdvd/cdvd.h"
#include "tests/cameras/camera_test_support.h"
#include "tools/mkdisc/sample_disc.h"

namespace {

class CameraDiscTest : public cameratest::CameraTest {
 protected:
  static void SetUpTestSuite() {
    mkdisc::DiscTree tree;
    mkdisc::BuildSampleDisc(tree);
    sIso = new mkdisc::Bytes(tree.BuildIso("QZ2002"));
  }
  static void TearDownTestSuite() {
    delete sIso;
    sIso = nullptr;
  }
  void SetUp() override {
    CameraTest::SetUp();
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
    ForgetDiscTable();
    cdvd::InsertDisc(cdvd::MemoryImage(*sIso));
    ASSERT_EQ(StartDiscLibrary(), 1);
    SetFileDevicePrefix("cdrom0:\\Qz2002\\");
  }
  void TearDown() override {
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
    CameraTest::TearDown();
  }
  static mkdisc::Bytes* sIso;
  std::string mPrefix;
};

mkdisc::Bytes* CameraDiscTest::sIso = nullptr;

TEST_F(CameraDiscTest, EveryCircuitPackHoldsTheDirectorsFilesUnderTheNamesItOpens) {
  for (int i = 0; i < mkdisc::kSampleTrackFolderCount; ++i) {
    const std::string pack = std::string(mkdisc::kSampleTrackFolders[i]) + ".ccd";
    SCOPED_TRACE(pack);
    ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTrack, pack.c_str(), ""), 1);
    // The names as the program spells them; the files as the tool wrote them.
    for (const char* name : {"scripts//gbcams.pc", "Scripts//pitcams.pc", "Scripts//pitcams.txt",
                             "Scripts//CCamRule.txt", "Scripts//CScrList.txt", "Cameras//TCamRule.txt"}) {
      cRESOURCE r;
      EXPECT_GT(r.Open(name), 0) << name;
      r.Close();
    }
    CameraDirector director;
    {
      ScopedDebugCapture capture;
      director.Init();
      EXPECT_EQ(capture.Text().find("FAILED TO LOAD"), std::string::npos) << capture.Text();
    }
    // The game breakers' cameras stand in the replay's frame, round the player's car at its origin.
    const f32 frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 300, 2, -40, 1};
    Vec4 p;
    ASSERT_TRUE(director.GameBreakerCameraPosition("high_front_r", frame, &p));
    const f32 dx = p.x - 300.0f, dy = p.y - 2.0f, dz = p.z + 40.0f;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 20.0f) << "near the car, not across the circuit";
    EXPECT_GE(director.ScriptCount(), 1);
    director.Clean();
    ResetFileSystemHeap();
    ResetFileSystemSlots();
  }
}

// The game's Init runs the presentation's Reinit and then its own, which runs it again: the
// introduction is loaded once and rewound, never opened a second time from the pack.
TEST_F(CameraDiscTest, TheGridIntroductionIsOpenedOnceThoughInitAndReinitBothAskForIt) {
  ASSERT_EQ(
      SetFileSystemSource(FileSystemSlot::kTrack, (std::string(mkdisc::kSampleTrackFolders[0]) + ".ccd").c_str(), ""),
      1);
  Presentation presentation;
  ScopedDebugCapture capture;
  presentation.Init();
  presentation.Reinit();
  EXPECT_EQ(gScriptPlayer.Loaded(), 1);
  EXPECT_EQ(capture.Text().find("opened 2 times"), std::string::npos) << capture.Text();
  presentation.Clean();
  EXPECT_EQ(gScriptPlayer.Loaded(), 0);
}

}  // namespace

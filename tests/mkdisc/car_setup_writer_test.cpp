// The writer of "physics/CarSetup.dat": the record's bytes at the offsets the car code reads, the
// per-team content, and the files mounted through the program's team slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/file_device.h"
#include "core/file_system.h"
#include "core/resource.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/car_setup_writer.h"
#include "tools/mkdisc/sample_disc.h"

namespace {

// Copying the bytes avoids an aliased or misaligned float read. The offset is not checked here, so
// callers assert the file size first.
float F32At(const mkdisc::Bytes& b, size_t offset) {
  float f;
  std::memcpy(&f, b.data() + offset, 4);
  return f;
}

TEST(CarSetupWriter, RecordBytesAtTheirOffsets) {
  const CarBaseSetup s = mkdisc::SampleCarSetup(0);
  const mkdisc::Bytes b = mkdisc::WriteCarSetup(s);
  // This has to stop the test on failure: the last field read below, at 0x230, ends at byte 564.
  ASSERT_EQ(b.size(), 572u);
  // The fields the car reads, each at its offset in the file.
  struct Field {
    size_t offset;
    float value;
  } fields[] = {{0x000, 2.8f},  {0x004, 1.45f}, {0x008, 1.42f},   {0x00C, 600.0f},  {0x054, 0.2875f}, {0x058, -0.05f},
                {0x060, 0.33f}, {0x064, 0.30f}, {0x068, 10.0f},   {0x0B0, 0.33f},   {0x0B4, 0.38f},   {0x0B8, 11.0f},
                {0x100, 35000}, {0x104, 1800},  {0x108, 0.0425f}, {0x10C, 0.10f},   {0x110, -0.02f},  {0x120, 40000},
                {0x124, 2000},  {0x128, 0.06f}, {0x12C, 0.10f},   {0x130, -0.02f},  {0x160, 1800},    {0x170, 1400},
                {0x180, 0.4f},  {0x1A0, 0.5f},  {0x1C0, 0.4f},    {0x1E0, 1.0f},    {0x204, 0.2f},    {0x20C, 10.0f},
                {0x210, -0.1f}, {0x214, 0.0f},  {0x218, 0.1085f}, {0x22C, 0.2890f}, {0x230, 0.2890f}};
  for (const Field& f : fields) EXPECT_EQ(F32At(b, f.offset), f.value) << std::hex << f.offset;
  // Back into the record, unchanged.
  CarBaseSetup back{};
  std::memcpy(static_cast<void*>(&back), b.data(), b.size());
  // Comparing the whole record also covers the fields that the table above leaves out.
  EXPECT_EQ(std::memcmp(&back, &s, sizeof(back)), 0);
}

TEST(CarSetupWriter, TeamsDifferSlightlyAndKeepTheGearing) {
  const CarBaseSetup base = mkdisc::SampleCarSetup(0);
  for (int team = 1; team < mkdisc::kSampleTeamCount; ++team) {
    SCOPED_TRACE(team);
    const CarBaseSetup s = mkdisc::SampleCarSetup(team);
    // One differing byte anywhere in the record is enough here; the checks below bound how far the
    // mass and the front wing may move, and hold the gearing and the clutch equal.
    EXPECT_NE(std::memcmp(&s, &base, sizeof(s)), 0);
    EXPECT_NEAR(s.mMass, base.mMass, 20.0f);
    EXPECT_NEAR(s.mFrontWing.x, base.mFrontWing.x, 0.06f);
    EXPECT_EQ(std::memcmp(s.mGearRatios, base.mGearRatios, sizeof(s.mGearRatios)), 0);
    EXPECT_EQ(s.mClutchStiffness, base.mClutchStiffness);
  }
  // Out of range: team 0's.
  for (int team : {-1, mkdisc::kSampleTeamCount, 1000}) {
    // The team count itself is the first index past the end, so it catches a bound that is one too
    // wide.
    const CarBaseSetup s = mkdisc::SampleCarSetup(team);
    EXPECT_EQ(std::memcmp(&s, &base, sizeof(s)), 0) << team;
  }
}

// The file system's heap, its slots and the device prefix are global state, so each test starts
// with cleared slots and the teardown puts back the prefix it found.
class CarSetupOnTheDisc : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    // The prefix is kept as a string of its own, so the test's later change of prefix cannot alter
    // the saved text.
    mPrefix = GetFileDevicePrefix();
  }
  void TearDown() override {
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  std::string mPrefix;
};

// The disc tree is built in memory, written to a host folder and then read back through the game's
// own file system, one team pack at a time.
TEST_F(CarSetupOnTheDisc, EveryTeamPackHoldsItsTeamsFile) {
  mkdisc::DiscTree tree;
  mkdisc::WriteStartupPacks(tree);
  // The setups are added after the start-up packs, and each team pack must then hold both its
  // setup and the placeholder text it had before.
  mkdisc::WriteSampleCarSetups(tree);
  EXPECT_TRUE(tree.Has(mkdisc::kCarSetupFile));
  testsupport::HostFolder host;
  std::string error;
  ASSERT_TRUE(tree.WriteFolder(host.Path(), error)) << error;
  SetFileDevicePrefix("host0:");
  for (int team = 0; team < mkdisc::kSampleTeamCount; ++team) {
    SCOPED_TRACE(mkdisc::kSampleTeamNames[team]);
    const std::string pack = std::string("teams\\") + mkdisc::kSampleTeamNames[team] + ".ccd";
    ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTeam, pack.c_str(), ""), 1);
    cRESOURCE r;
    // Open returns the file's size in bytes, the same 572 that the writer lays down.
    ASSERT_EQ(r.Open(mkdisc::kCarSetupFile), 572);
    EXPECT_EQ(r.mSource, 6);  // from the team pack, not the loose copy
    // The expected bytes are built for this same team. Since every other team's setup differs from
    // team 0's, a pack filled with team 0's file throughout would fail here.
    const mkdisc::Bytes expect = mkdisc::WriteCarSetup(mkdisc::SampleCarSetup(team));
    EXPECT_EQ(std::memcmp(r.mpData, expect.data(), expect.size()), 0);
    r.Close();
    cRESOURCE text;
    EXPECT_GT(text.Open("pack.txt"), 0);  // the placeholder is kept
    text.Close();
    // The pack is unmounted before the next team's turn. After the last turn no team pack is left,
    // which the loose file's check below depends on.
    ResetFileSystemHeap();
    ResetFileSystemSlots();
  }
  // With no team pack mounted the file on the disc itself is found.
  cRESOURCE loose;
  ASSERT_EQ(loose.Open(mkdisc::kCarSetupFile), 572);
  // The same file name now resolves to source 1 instead of the team pack's 6, so a mounted team
  // pack takes precedence over the loose copy.
  EXPECT_EQ(loose.mSource, 1);
  loose.Close();
}

}  // namespace

// The placement files of the chequered flag and the marshals: the sample writer's output read back
// with the loader's check, and the refusals.
#include "anim/anim_placement_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/file_test_support.h"
#include "tools/mkdisc/anim/anim_placements.h"

namespace {

// Both circuit directions and both record kinds go through writer, check and reader. The check is
// an ASSERT, so the records are read only from a file that passed it.
TEST(PlacementFile, SampleFilesRoundTrip) {
  for (bool left : {false, true}) {
    for (const auto& records : {mkdisc::SampleCheqFlagPlacements(left), mkdisc::SampleMarshalPlacements(left)}) {
      const mkdisc::Bytes bytes = mkdisc::WritePlacementFile(records);
      testsupport::ArenaCopy copy(bytes);
      const char* why = nullptr;
      ASSERT_TRUE(CheckAnimPlacementFile(copy.Data(), copy.Size(), &why)) << why;
      u32 count = 0;
      const AnimPlacementRecord* read = AnimPlacementRecords(copy.Data(), copy.Size(), &count);
      ASSERT_NE(read, nullptr);
      ASSERT_EQ(count, records.size());
      // The comparison covers the raw bytes, so the file must hold the records exactly as they lie
      // in memory.
      EXPECT_EQ(std::memcmp(read, records.data(), count * sizeof(AnimPlacementRecord)), 0);
    }
  }
  EXPECT_EQ(mkdisc::SampleCheqFlagPlacements(false).size(), 18u) << "one waver record per round";
  EXPECT_GT(mkdisc::SampleMarshalPlacements(false).size(), 4u);
}

TEST(PlacementFile, MirroredCircuitMirrorsThePosts) {
  const auto right = mkdisc::SampleMarshalPlacements(false);
  const auto left = mkdisc::SampleMarshalPlacements(true);
  ASSERT_EQ(right.size(), left.size());
  // Posts are paired by index, so both circuits must list them in the same order. Only x changes
  // sign.
  for (size_t i = 0; i < right.size(); ++i) {
    EXPECT_NEAR(left[i].mPosition[0], -right[i].mPosition[0], 1e-3f);
    EXPECT_NEAR(left[i].mPosition[2], right[i].mPosition[2], 1e-3f);
  }
}

TEST(PlacementFile, BadFilesAreRefused) {
  const mkdisc::Bytes good = mkdisc::WritePlacementFile(mkdisc::SampleCheqFlagPlacements(false));
  struct Case {
    const char* what;
    // The good file is a 16-byte header and 18 records of 48 bytes, 880 in all. Nineteen records
    // would need 928, and the last cut leaves 879.
    size_t offset;  // a u32 field to overwrite, or the size to cut to
    u32 value;
    bool cut;
  } cases[] = {
      {"magic", 0, 0x5352414Du /* "MARS" */, false},
      {"version 1", 4, 1, false},
      {"more records than bytes", 8, 19, false},
      {"huge count", 8, 0xFFFFFFFFu, false},
      {"records past the end", 12, static_cast<u32>(good.size()), false},
      {"records inside the header", 12, 8, false},
      {"misaligned records", 12, 20, false},
      {"short header", 15, 0, true},
      {"one record cut", 16 + 17 * 48 + 47, 0, true},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so a refusal comes from that one change.
    mkdisc::Bytes b = good;
    if (c.cut)
      b.resize(c.offset);
    else
      std::memcpy(b.data() + c.offset, &c.value, 4);
    testsupport::ArenaCopy copy(b);
    const char* why = nullptr;
    EXPECT_FALSE(CheckAnimPlacementFile(copy.Data(), copy.Size(), &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
    // Starting from 7 shows that a refusal writes the zero itself.
    u32 count = 7;
    EXPECT_EQ(AnimPlacementRecords(copy.Data(), copy.Size(), &count), nullptr) << c.what;
    EXPECT_EQ(count, 0u);
  }
  // A missing file is refused even when the caller passes no place for the reason.
  EXPECT_FALSE(CheckAnimPlacementFile(nullptr, 0));
}

TEST(PitBoardFile, SampleBoardsStandOnThePitWallFacingTheTrack) {
  const PitBoardPlacements boards = mkdisc::SamplePitBoards(false);
  const mkdisc::Bytes bytes = mkdisc::WritePitBoards(boards);
  ASSERT_EQ(bytes.size(), 704u);
  // The file is the bare struct with no header, so its first byte is the first byte of the struct.
  EXPECT_EQ(std::memcmp(bytes.data(), &boards, bytes.size()), 0);
  // Row 3 of each matrix is the position and row 2 the forward direction, here towards negative x.
  for (const auto& m : boards.mTeams) {
    EXPECT_NEAR(m[3][0], 12.0f, 0.5f) << "one metre inside the pit wall, right of the main straight";
    EXPECT_LT(m[2][0], -0.9f) << "forward points across the track";
    EXPECT_EQ(m[3][3], 1.0f);
  }
}

}  // namespace

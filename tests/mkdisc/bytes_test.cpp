// The tool's byte helpers: the path splitter, the number and record appends, in-place stores and
// the bounded loads of the tool's decoders.
#include "tools/mkdisc/bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mkdisc::Bytes;

// Runs of separators, mixed ones included, count as one, and a leading or trailing separator adds
// no empty part: the path \\a//b\/c/ gives a, b, c.
TEST(ToolBytes, SplitPathTakesEitherSeparatorAndSkipsEmptyComponents) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"", {}},
      {"/", {}},
      {"file.dat", {"file.dat"}},
      {"game/Splits.slt", {"game", "Splits.slt"}},
      {"tracks\\common.ccd", {"tracks", "common.ccd"}},
      {"\\\\a//b\\/c/", {"a", "b", "c"}},
      {"weather//Dry/Dry_01.qzw", {"weather", "Dry", "Dry_01.qzw"}},
  };
  for (const Case& c : cases) EXPECT_EQ(mkdisc::SplitPath(c.path), c.parts) << c.path;
}

// The characters @ [ ` { sit right beside the letter ranges in ASCII, so an off-by-one range check
// would change them. The byte 0xE9 lies outside ASCII and must pass through as it is, whatever the
// locale.
TEST(ToolBytes, UpperCaseChangesOnlyAsciiLetters) {
  EXPECT_EQ(mkdisc::UpperCase("tracks/s_stone.ccd;1"), "TRACKS/S_STONE.CCD;1");
  EXPECT_EQ(mkdisc::UpperCase("Az@[`{09"), "AZ@[`{09");
  EXPECT_EQ(mkdisc::UpperCase(std::string("\xE9t\xE9")), std::string("\xE9T\xE9"));
}

TEST(ToolBytes, NumbersAreLittleEndianAndTheBigFormMostSignificantFirst) {
  Bytes b;
  mkdisc::PutU8(b, 0x01);
  mkdisc::PutU16(b, 0x0302);
  mkdisc::PutU32(b, 0x07060504);
  mkdisc::PutF32(b, 1.0f);  // 0x3F800000
  mkdisc::PutBigU32(b, 0x0A0B0C0D);
  const Bytes expected = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x00, 0x80, 0x3F, 0x0A, 0x0B, 0x0C, 0x0D};
  EXPECT_EQ(b, expected);
}

TEST(ToolBytes, RecordsPaddingStoresAndLoads) {
  struct Record {
    uint16_t a;
    uint8_t b[2];
    uint32_t c;
  };
  static_assert(sizeof(Record) == 8);
  Bytes out = {0xEE};
  mkdisc::PadTo(out, 4);
  EXPECT_EQ(out, (Bytes{0xEE, 0, 0, 0}));
  mkdisc::PadTo(out, 4);  // already aligned: unchanged
  EXPECT_EQ(out.size(), 4u);
  // The values are chosen so that the two records, copied as they lie in little-endian memory,
  // read as the bytes 1 to 16 in order.
  const Record records[2] = {{0x0201, {3, 4}, 0x08070605}, {0x0A09, {11, 12}, 0x100F0E0D}};
  mkdisc::PutRecords(out, records, 2);
  ASSERT_EQ(out.size(), 20u);
  // The records start after the four padded bytes, so value 1 is at out[4] and value 16 at
  // out[19].
  for (u8 i = 1; i <= 16; ++i) EXPECT_EQ(out[3 + i], i);
  mkdisc::PutRecords(out, records, 0);
  EXPECT_EQ(out.size(), 20u);

  // Offset 12 is the second record; the load at 4 further down shows that the first one kept its
  // bytes.
  mkdisc::StoreAt(out, 12, Record{0xBBAA, {0xCC, 0xDD}, 0x11223344});
  Record back{};
  ASSERT_TRUE(mkdisc::LoadAt(out, 12, &back));
  EXPECT_EQ(back.a, 0xBBAA);
  EXPECT_EQ(back.c, 0x11223344u);
  ASSERT_TRUE(mkdisc::LoadAt(out, 4, &back));
  EXPECT_EQ(back.c, 0x08070605u);
  // A record that does not fit is not loaded, whatever the offset.
  EXPECT_FALSE(mkdisc::LoadAt(out, 13, &back));
  EXPECT_FALSE(mkdisc::LoadAt(out, 21, &back));
  // Offset plus record size wraps round to 7 here, so a bounds check that simply adds the two
  // would let this load through.
  EXPECT_FALSE(mkdisc::LoadAt(out, static_cast<size_t>(-1), &back));
  EXPECT_EQ(mkdisc::AlignUp(17, 16), 32u);
  EXPECT_EQ(mkdisc::AlignUp(32, 16), 32u);
}

TEST(ToolBytesDeathTest, AStorePastTheLaidOutBytesStopsTheTool) {
  // Four bytes at offset 5 would end at 9, one past the eight laid out; the offset -2 wraps to an
  // end of 2.
  Bytes out(8, 0);
  EXPECT_DEATH(mkdisc::StoreAt(out, 5, uint32_t{1}), "past the end");
  EXPECT_DEATH(mkdisc::StoreAt(out, static_cast<size_t>(-2), uint32_t{1}), "past the end");
}

}  // namespace

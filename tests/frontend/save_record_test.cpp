// The save record and the icon file: CRC-32 from 0 without inversion, the record's round trip
// through the live tables, which bytes are checked, and the icon file's title and names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_variables.h"
#include "frontend/save/memory_card.h"
#include "frontend/save/save_record.h"
#include "tests/support/file_test_support.h"

namespace {

// With a start value of 0 and no final inversion, a run of zero bytes of whatever length leaves
// the remainder at 0. The form with both inversions would not, so this separates the two at once.
TEST(SaveCrc, StartsFromZeroWithoutTheFinalInversion) {
  const std::vector<uint8_t> zeros(17100, 0);
  EXPECT_EQ(SaveCrc32(zeros.data(), zeros.size()), 0u);
  // The common form of "123456789" is 0xCBF43926; without its start and end inversions the same
  // polynomial gives this.
  EXPECT_EQ(SaveCrc32("123456789", 9), 0x2DFD2D88u);
  EXPECT_EQ(SaveCrc32("", 0), 0u);
}

TEST(SaveTitle, BecomesFullWidthShiftJis) {
  uint8_t out[24] = {};
  // Twelve characters at two bytes each come to exactly 24, so the buffer is filled to its last
  // byte with no room for a terminator. The lower-case z must come out as 0x82 0x79, the
  // full-width capital Z.
  ASSERT_EQ(SaveTitleToShiftJis("Qz 2002 SAVE", out, sizeof out), 24u);
  const uint8_t expected[24] = {0x82, 0x70, 0x82, 0x79, 0x81, 0x40, 0x82, 0x51, 0x82, 0x4F, 0x82, 0x4F,
                                0x82, 0x51, 0x81, 0x40, 0x82, 0x72, 0x82, 0x60, 0x82, 0x75, 0x82, 0x64};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
  uint8_t dash[4] = {};
  // Two characters give four bytes: 0x81 0x7C for the dash, then 0x82 0x60 for the letter, so
  // index 3 is the second byte of the A.
  SaveTitleToShiftJis("-a", dash, sizeof dash);
  EXPECT_EQ(dash[0], 0x81);
  EXPECT_EQ(dash[1], 0x7C);
  EXPECT_EQ(dash[3], 0x60);  // either case becomes the full-width capital
  // Three bytes hold one double-byte character. The second would need bytes 2 and 3, so it is
  // dropped whole rather than cut in half, and the length returned is 2.
  uint8_t small[3] = {};
  EXPECT_EQ(SaveTitleToShiftJis("AB", small, sizeof small), 2u);  // never past the room
}

TEST(SaveIconSysFile, HoldsTheTitleLightsAndTheIconsLastNames) {
  SaveIconSys icon;
  // One path uses a forward slash and the other a backslash, as both must be stripped down to the
  // file name. Two names are passed for an icon file that has three name fields.
  const char* names[] = {"gfx/SLIME1.ICO", "a\\SLIME2.ICO"};
  FillSaveIconSys(&icon, 2, names);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&icon);
  EXPECT_EQ(std::memcmp(bytes, "PS2D", 4), 0);
  EXPECT_EQ(icon.mTitleLineBreak, 32);
  EXPECT_EQ(icon.mBackgroundAlpha, 96u);
  EXPECT_EQ(icon.mBackgroundColours[2][2], 151);
  EXPECT_FLOAT_EQ(icon.mLightDirections[1][1], -0.4f);
  EXPECT_FLOAT_EQ(icon.mLightColours[0][2], 0.57f);
  EXPECT_FLOAT_EQ(icon.mAmbient[0], 0.5f);
  EXPECT_EQ(bytes[192], 0x82);
  // The title starts at byte 192 and takes 24 bytes, so the byte at 216 has to be the zero that
  // ends it.
  EXPECT_EQ(bytes[192 + 24], 0);
  EXPECT_STREQ(icon.mListIcon, "SLIME1.ICO");
  EXPECT_STREQ(icon.mCopyIcon, "SLIME2.ICO");
  EXPECT_STREQ(icon.mDeleteIcon, "SLIME1.ICO");  // a missing third name is the first
  // The tail after the names must be zero up to the end of the struct. ASSERT ends the test at the
  // first stray byte instead of reporting each one.
  for (size_t i = 452; i < kSaveIconSysSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(SaveRegions, DirectoryFileSizeAndRoomByRegion) {
  EXPECT_STREQ(RegionProfileTable[0].mSaveDirectory, "BESLES-93117");
  EXPECT_STREQ(RegionProfileTable[3].mSaveDirectory, "BISLPS-93120");
  EXPECT_EQ(SaveDataFileSize(0), 22528u);
  EXPECT_EQ(SaveDataFileSize(3), 27648u);
  EXPECT_EQ(SaveCreateBytes(2), 22u);
  EXPECT_EQ(SaveFreeClusterThreshold(1), 299);
  EXPECT_EQ(SaveFreeClusterThreshold(3), 306);
}

// The live tables the record is made of and parsed into.
class SaveRecordTables : public ::testing::Test {
 protected:
  // Swaps the program's data log and variable table for the fixture's own and keeps the old
  // pointers for TearDown. The log is given mZeth's raw data pointer, so the vector must not be
  // resized after this; tests overwrite its bytes in place.
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    mSavedLog = gpDataLog;
    gpDataLog = &mLog;
    mZeth.assign(kZethSaveGameSize, 0);
    mLog.Register("ZethSaveGame", mZeth.data(), DataLogType::Record);
    mSavedTable = gpFEVariables;
    gpFEVariables = &mTable;
    ASSERT_EQ(CreateFEVariableTable(&mTable, kFEVariableCount), 1);
    SetMemoryCardRegion(0);
    gFELanguageChanged = 0;
  }
  // Clearing the hook matters because one test installs a lambda that writes to its own locals,
  // which are gone by now.
  void TearDown() override {
    FreeFEVariableTable(&mTable);
    gpFEVariables = mSavedTable;
    gpDataLog = mSavedLog;
    SetFEDisplayOffsetHook(nullptr);
  }
  // Builds a record and returns a copy of its bytes. The record sits on a 128-byte boundary inside
  // a larger allocation, so it is the block that has to be freed, not the record pointer, and the
  // copy must be made first.
  std::vector<uint8_t> Build() {
    int32_t size = 0;
    void* block = nullptr;
    void* record = BuildSaveRecord(&size, &block);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 128, 0u);
    EXPECT_EQ(size, 22528);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(record), static_cast<const uint8_t*>(record) + size);
    FEFree(block);
    return bytes;
  }
  DataLog mLog;
  DataLog* mSavedLog = nullptr;
  std::vector<uint8_t> mZeth;
  FEVariableTable mTable;
  FEVariableTable* mSavedTable = nullptr;
};

TEST_F(SaveRecordTables, ARecordRestoresTheTablesThenResetsSixVariables) {
  // Each variable gets a different value, negative for the low indices (variable 0 is -3000), so
  // swapped entries or a lost sign would show up in the comparison.
  for (int i = 0; i < kFEVariableCount; ++i) SetFEVariable(i, i * 7 - 3000);
  SetFEVariable(kFEVarLanguage, 2);
  for (size_t i = 0; i < mZeth.size(); ++i) mZeth[i] = static_cast<uint8_t>(i * 13);
  const std::vector<uint8_t> saved = Build();
  uint32_t word;
  std::memcpy(&word, saved.data() + 4, 4);
  EXPECT_EQ(word, kSaveRecordSize);
  // The file is longer than the record; the rest is padding and must be zero.
  for (size_t i = kSaveRecordSize; i < saved.size(); ++i) ASSERT_EQ(saved[i], 0) << i;

  const std::vector<int32_t> before(mTable.mpValues, mTable.mpValues + kFEVariableCount);
  const std::vector<uint8_t> zethBefore = mZeth;
  // Wipes the live tables so that the values found after parsing can only have come from the
  // record.
  for (int i = 0; i < kFEVariableCount; ++i) SetFEVariable(i, 0);
  std::fill(mZeth.begin(), mZeth.end(), 0);
  int32_t offsetX = 0, offsetY = 0;
  static int32_t* sx;
  static int32_t* sy;
  // The lambda captures nothing, so it reaches this run's locals through the static pointers,
  // which are set again here each time.
  sx = &offsetX;
  sy = &offsetY;
  SetFEDisplayOffsetHook([](int32_t x, int32_t y) {
    *sx = x;
    *sy = y;
  });
  ASSERT_EQ(ParseSaveRecord(saved.data(), static_cast<int32_t>(saved.size())), 1);
  EXPECT_EQ(mZeth, zethBefore);
  // Pairs of variable index and the value it has after a load, whatever was saved. Variable 465
  // goes into the record as 465 * 7 - 3000 = 255 and must come back as 1.
  constexpr int kResets[][2] = {{465, 1}, {466, 3}, {467, 2}, {468, 2}, {477, 2}, {478, 2}};
  for (int i = 0; i < kFEVariableCount; ++i) {
    int expected = before[i];
    for (const auto& r : kResets)
      if (r[0] == i) expected = r[1];
    ASSERT_EQ(GetFEVariable(i), expected) << i;
  }
  EXPECT_EQ(offsetX, before[kFEVarDisplayOffsetX]);
  EXPECT_EQ(offsetY, before[kFEVarDisplayOffsetY]);
  EXPECT_EQ(gFELanguageChanged, 1);  // 0 before the load, 2 after it
}

TEST_F(SaveRecordTables, AnyPayloadByteFlippedIsRefusedButTheImageCrcIsNotChecked) {
  SetFEVariable(100, 55);
  const std::vector<uint8_t> good = Build();
  // A spread of payload offsets (every byte is covered by the CRC), each flipped alone.
  for (size_t at : {size_t{12}, size_t{13}, size_t{5339}, size_t{5340}, size_t{9000}, size_t{17111}}) {
    // A fresh copy each time keeps the flips from adding up. A CRC changes for every single-bit
    // error, so none of these can slip through.
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;
    SetFEVariable(100, 55);
    EXPECT_EQ(ParseSaveRecord(bad.data(), static_cast<int32_t>(bad.size())), 0) << at;
    EXPECT_EQ(GetFEVariable(100), 55) << "a refused record changes nothing";
  }
  std::vector<uint8_t> image = good;
  // Byte 8 lies in the header, just past the size word at bytes 4 to 7. Inverting it must not stop
  // the record from loading.
  image[8] ^= 0xFF;
  EXPECT_EQ(ParseSaveRecord(image.data(), static_cast<int32_t>(image.size())), 1);
}

TEST_F(SaveRecordTables, ShortOrForeignRecordsAreRefused) {
  const std::vector<uint8_t> good = Build();
  EXPECT_EQ(CheckSaveRecord(good.data(), kSaveRecordSize - 1), SaveRecordCheck::kTooShort);
  EXPECT_EQ(CheckSaveRecord(nullptr, 0), SaveRecordCheck::kTooShort);
  // The size is signed here. Converted to size_t unchecked, -5 would become a huge length and pass
  // the test for records that are too short.
  EXPECT_EQ(ParseSaveRecord(good.data(), -5), 0);
  // Exactly the record's size is enough; the padding up to the file size is not required.
  EXPECT_EQ(CheckSaveRecord(good.data(), kSaveRecordSize), SaveRecordCheck::kAccepted);
  // A record whose size word is wrong but whose CRC matches its payload.
  std::vector<uint8_t> sized = good;
  const uint32_t other = 17000;
  // The size word is outside the bytes the CRC covers, so the checksum still matches and the size
  // test alone has to refuse the record.
  std::memcpy(sized.data() + 4, &other, 4);
  EXPECT_EQ(CheckSaveRecord(sized.data(), sized.size()), SaveRecordCheck::kWrongSize);
  // Bytes of another kind of file, refused with a message.
  std::vector<uint8_t> foreign(good.size(), 0x5A);
  // The size word is wrong here as well (0x5A5A5A5A), yet the answer is the checksum error, so the
  // checksum is judged before the size.
  EXPECT_EQ(CheckSaveRecord(foreign.data(), foreign.size()), SaveRecordCheck::kBadCrc);
  ScopedDebugCapture capture;
  EXPECT_EQ(ParseSaveRecord(foreign.data(), static_cast<int32_t>(foreign.size())), 0);
  EXPECT_EQ(capture.Text(), "Save record refused: checksum does not match\n");
}

}  // namespace

#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test points the published store at a store of its own and puts the program's back after.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSaved = gpDataLog;
    gpDataLog = &mStore;
    mStore.Register("Laps", &mLaps, DataLogType::UInt8);
    mStore.Register("Offset", &mOffset, DataLogType::Int8);
    mStore.Register("Wetness", &mWetness, DataLogType::Float);
    mStore.Register("Round", &mRound, DataLogType::Int32);
    mStore.Register("Session", &mSession, DataLogType::State);
    // A word key two bytes into a record: read by copy, it needs no alignment.
    mStore.Register("Unaligned", mRecord + 2, DataLogType::Int32);
  }
  void TearDown() override { gpDataLog = mSaved; }

  DataLog* mSaved = nullptr;
  DataLog mStore;
  uint8_t mLaps = 200;
  int8_t mOffset = -3;
  float mWetness = 2.75f;
  int32_t mRound = 0x12345678;
  int32_t mSession = 4;
  alignas(4) uint8_t mRecord[8] = {};
};

TEST_F(SettingsTest, AMissingKeyOrNoStoreGivesTheReadersDefault) {
  EXPECT_FALSE(SettingExists("Nothing"));
  EXPECT_EQ(SettingU8("Nothing", 7), 7);
  EXPECT_EQ(SettingS8("Nothing", -7), -7);
  EXPECT_EQ(SettingS32("Nothing", -70000), -70000);
  EXPECT_EQ(SettingAsWord("Nothing", -1), -1);
  EXPECT_EQ(SettingPointer<int32_t>("Nothing"), nullptr);
  EXPECT_FALSE(SetSettingU8("Nothing", 1));
  EXPECT_FALSE(SetSettingS32("Nothing", 1));
  EXPECT_FALSE(SetSettingAsWord("Nothing", 1));

  gpDataLog = nullptr;
  EXPECT_FALSE(SettingExists("Laps"));
  EXPECT_EQ(SettingU8("Laps", 9), 9);
  EXPECT_EQ(SettingS32("Round", 9), 9);
  EXPECT_EQ(SettingAsWord("Round", 9), 9);
  EXPECT_FALSE(SetSettingS32("Round", 1));
  EXPECT_FALSE(SetSettingAsWord("Round", 1));
  EXPECT_EQ(mRound, 0x12345678);
}

TEST_F(SettingsTest, ByteAndWordKeysReadByTheirWidth) {
  EXPECT_TRUE(SettingExists("Laps"));
  EXPECT_EQ(SettingU8("Laps", 0), 200);
  EXPECT_EQ(SettingS8("Offset", 0), -3);
  EXPECT_EQ(SettingS32("Round", 0), 0x12345678);
  // A byte read of a word key takes its first byte.
  EXPECT_EQ(SettingU8("Round", 0), 0x78);
  EXPECT_EQ(SettingPointer<int32_t>("Round"), &mRound);

  const int32_t v = -123456;
  std::memcpy(mRecord + 2, &v, sizeof v);
  EXPECT_EQ(SettingS32("Unaligned", 0), v);
}

TEST_F(SettingsTest, AnyKeyReadsAsAWordByItsRegisteredType) {
  struct Case {
    const char* mName;
    int32_t mWord;
    DataLogType mType;
  };
  const Case cases[] = {
      {"Laps", 200, DataLogType::UInt8},          // unsigned byte
      {"Offset", -3, DataLogType::Int8},          // signed byte
      {"Wetness", 2, DataLogType::Float},         // float, truncated
      {"Round", 0x12345678, DataLogType::Int32},  // word
      {"Session", 4, DataLogType::State},         // state word
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingAsWord(c.mName, -1), c.mWord) << c.mName;
    DataLogType type = DataLogType::Record;
    EXPECT_TRUE(SettingTypeOf(c.mName, &type)) << c.mName;
    EXPECT_EQ(type, c.mType) << c.mName;
  }
  DataLogType type = DataLogType::Float;
  EXPECT_FALSE(SettingTypeOf("Nothing", &type));
  EXPECT_EQ(type, DataLogType::Float) << "left as it was";
  gpDataLog = nullptr;
  EXPECT_FALSE(SettingTypeOf("Laps", &type));
}

TEST_F(SettingsTest, WritesKeepToTheKeysWidth) {
  EXPECT_TRUE(SetSettingU8("Laps", 12));
  EXPECT_EQ(mLaps, 12);
  EXPECT_TRUE(SetSettingS32("Unaligned", 0x01020304));
  EXPECT_EQ(SettingS32("Unaligned", 0), 0x01020304);
  EXPECT_EQ(mRecord[0], 0);
  EXPECT_EQ(mRecord[6], 0);

  // By type: a word or state key takes the whole value, a byte key only its low byte.
  EXPECT_TRUE(SetSettingAsWord("Round", 0x00ABCDEF));
  EXPECT_EQ(mRound, 0x00ABCDEF);
  EXPECT_TRUE(SetSettingAsWord("Session", 2));
  EXPECT_EQ(mSession, 2);
  EXPECT_TRUE(SetSettingAsWord("Laps", 0x1FF));
  EXPECT_EQ(mLaps, 0xFF);
  EXPECT_EQ(mOffset, -3);
}

}  // namespace

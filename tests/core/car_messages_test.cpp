#include "core/car_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/messages.h"

namespace {

// Keeps a copy of the transition record it is handed, as a real handler must.
class TransitionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    mGot = ReadRecord<CarTypeTransitionRecord>(record);
    ++mCount;
  }
  CarTypeTransitionRecord mGot{};
  int mCount = 0;
};

TEST(CarMessages, ARecordIsReadByCopyFromAnyAddressAndANullOneIsEmpty) {
  const SplitCrossedRecord sent{7, 1, 0.25f, 3.5f, 9, 1};
  alignas(8) unsigned char bytes[sizeof sent + 1] = {};
  std::memcpy(bytes + 1, &sent, sizeof sent);
  const SplitCrossedRecord got = ReadRecord<SplitCrossedRecord>(bytes + 1);
  EXPECT_EQ(got.mCar, 7);
  EXPECT_EQ(got.mDirection, 1);
  EXPECT_EQ(got.mFraction, 0.25f);
  EXPECT_EQ(got.mDistance, 3.5f);
  EXPECT_EQ(got.mKind, 9);
  EXPECT_EQ(got.mAdditionalPitExit, 1);

  const FlyingLapRecord none = ReadRecord<FlyingLapRecord>(nullptr);
  EXPECT_EQ(none.mCar, 0);
  EXPECT_EQ(none.mDistance, 0.0f);
  EXPECT_EQ(none.mDelay, 0.0f);
}

TEST(CarMessages, ARecordSentReachesTheChainedHandlersWordForWord) {
  MESSAGE_CHAINS* saved = gpMessageChains;
  MESSAGE_CHAINS chains;
  gpMessageChains = &chains;
  TransitionHandler h;
  chains.ChainHandler(CAR_TYPE_TRANSITION, &h);
  CarTypeTransitionRecord t{12, 1, -1, 4};
  SendRecord(CAR_TYPE_TRANSITION, t);
  // The words as the four-word senders write them: car, before, after, transition.
  const int32_t words[4] = {12, 1, -1, 4};
  EXPECT_EQ(std::memcmp(&t, words, sizeof words), 0);
  EXPECT_EQ(h.mCount, 1);
  EXPECT_EQ(h.mGot.mCar, 12);
  EXPECT_EQ(h.mGot.mBefore, 1);
  EXPECT_EQ(h.mGot.mAfter, -1);
  EXPECT_EQ(h.mGot.mTransition, 4);
  chains.UnchainHandler(CAR_TYPE_TRANSITION, &h);
  gpMessageChains = saved;
}

TEST(CarMessages, TheLineUpIsReadEntryByEntryUpToItsEndRecord) {
  // The table as the roster sends it, one byte off alignment as a packed buffer may hold it.
  std::vector<uint8_t> bytes(1 + 3 * sizeof(LineupRecord));
  LineupRecord entries[3] = {};
  const auto entry = [](LineupRecord& r, int32_t car, const char* code, int32_t seat) {
    r.mDriverNumber = car;
    r.mTeam = car < 0 ? -1 : car / 2;
    std::strncpy(r.mCarCode, code, sizeof r.mCarCode);
    r.mSeat = seat;
    r.mGarage = car < 0 ? 11 : car / 2;
    r.mPitBox = car < 0 ? -1 : car;
  };
  entry(entries[0], 4, "T021", 0);
  entry(entries[1], 5, "T022", 1);
  entry(entries[2], -1, "END", 0);
  entries[1].mReferenceTime = 81500;
  std::memcpy(bytes.data() + 1, entries, sizeof entries);
  const void* table = bytes.data() + 1;
  const LineupRecord second = LineupRecordAt(table, 1);
  EXPECT_EQ(second.mDriverNumber, 5);
  EXPECT_EQ(second.mSeat, 1);
  EXPECT_EQ(second.mGarage, 2);
  EXPECT_EQ(second.mPitBox, 5);
  EXPECT_EQ(second.mReferenceTime, 81500);
  EXPECT_FALSE(IsLineupEnd(LineupRecordAt(table, 0)));
  EXPECT_TRUE(IsLineupEnd(LineupRecordAt(table, 2)));
}

TEST(CarMessages, TheDamageValuesSitWhereThePitModulesAndTheAiReadThem) {
  // The sender's word order: car, seven part values, four wheels, four wear values, three more
  // parts, the failure amount; the pit modules look at words 1 to 11.
  int32_t words[20] = {9};
  for (int i = 1; i < 20; ++i) {
    const float v = static_cast<float>(i) / 100.0f;
    std::memcpy(&words[i], &v, sizeof v);
  }
  const CarDamageUpdateRecord r = ReadRecord<CarDamageUpdateRecord>(words);
  EXPECT_EQ(r.mCar, 9);
  EXPECT_FLOAT_EQ(r.mValues[kDamageFirstPart], 0.01f);
  EXPECT_FLOAT_EQ(r.mValues[kDamageFirstWheel], 0.08f);
  EXPECT_FLOAT_EQ(r.mValues[kDamageRepairValues - 1], 0.11f);
  EXPECT_FLOAT_EQ(r.mValues[kDamageFirstWear], 0.12f);
  EXPECT_FLOAT_EQ(r.mValues[kDamageFirstOtherPart], 0.16f);
  EXPECT_FLOAT_EQ(r.mValues[kDamageFailure], 0.19f);
}

}  // namespace

#include "core/car_messages.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace

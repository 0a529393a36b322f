// The race-fact handlers: what each keeps of its message.
#include <gtest/gtest.h>

#include <memory>

#include "bridge/car_update_data.h"
#include "commentary/commentary_handlers.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/kernel.h"

namespace {

using namespace GameUpdateCommentary;

// mReceived is a flag rather than a counter: two records leave it at 1, and the second one
// replaces the car, lap and time of the first.
TEST(CommentaryHandlers, OnlyTheNewestRecordIsKept) {
  CHandler_LAP_COMPLETED h;
  int32_t first[4] = {3, 1, 90000, 0};
  int32_t second[4] = {5, 2, 88000, 0};
  h.Handle(first);
  h.Handle(second);
  EXPECT_EQ(h.mReceived, 1);
  EXPECT_EQ(h.mData.mCar, 5);
  EXPECT_EQ(h.mData.mLapNumber, 2);
  EXPECT_EQ(h.mData.mLapTime, 88000);
}

TEST(CommentaryHandlers, ANullPayloadRaisesNothingWhereARecordIsCopied) {
  CHandler_SPLIT_DIFFERENCE_INFO split;
  CHandler_CAR_FAILURE failure;
  CHandler_INFO_PANEL_GENERATED panel;
  CHandler_READY_FOR_COMMENTARY ready;
  // Set to 1 first because the handler starts at 0: a null payload that wrote a zero would
  // otherwise look the same as one that was ignored.
  ready.mValue = 1;
  split.Handle(nullptr);
  failure.Handle(nullptr);
  panel.Handle(nullptr);
  ready.Handle(nullptr);
  EXPECT_EQ(split.mReceived, 0);
  EXPECT_EQ(failure.mReceived, 0);
  EXPECT_EQ(panel.mArrivalTick, -1);
  EXPECT_EQ(ready.mValue, 1);
  // A plain flag handler copies no record, so a null payload still counts as an arrival.
  CFlagHandler flag;
  flag.Handle(nullptr);
  EXPECT_EQ(flag.mReceived, 1);
}

TEST(CommentaryHandlers, AFailureWithItsFifthWordSetIsNotHeard) {
  CHandler_CAR_FAILURE h;
  int32_t quiet[5] = {2, 0, 0, 0, 1};
  h.Handle(quiet);
  EXPECT_EQ(h.mReceived, 0);
  int32_t heard[5] = {2, 6, 0, 0, 0};
  h.Handle(heard);
  EXPECT_EQ(h.mReceived, 1);
  EXPECT_EQ(h.mData.mKind, 6);
}

TEST(CommentaryHandlers, The23rdCarTypeOfATickIsLostWithAMessage) {
  ScopedDebugCapture debug;
  CHandler_GAME_STATE_CAR_TYPE h;
  // The modulo keeps the car index within 0 to 21, so the 23rd pair, car 0 with type 22, is turned
  // away because the list is full and not because of its car number. Entry 21 still holding type
  // 21 shows that the overflow overwrote nothing.
  for (int32_t i = 0; i < 23; ++i) {
    int32_t pair[2] = {i % 22, i};
    h.Handle(pair);
  }
  EXPECT_EQ(h.mCount, 22);
  EXPECT_EQ(h.mEntries[21].mType, 21);
  EXPECT_NE(debug.Text().find("*** CAR_TYPE handler tried to excees list size (22)\n"), std::string::npos);
}

TEST(CommentaryHandlers, PerCarFlagsIgnoreCarsOutsideTheField) {
  CHandler_START_FLYING_LAP h;
  // One below the field, one just past its last car, 21, and one far beyond it.
  for (int32_t car : {-1, 22, 1000}) {
    int32_t record[1] = {car};
    h.Handle(record);
  }
  EXPECT_EQ(h.mAnyCar, 0);
  int32_t record[1] = {21};
  h.Handle(record);
  EXPECT_EQ(h.mAnyCar, 1);
  EXPECT_EQ(h.mCarFlags[21], 1);
  h.ClearAll();
  EXPECT_EQ(h.mAnyCar, 0);
  EXPECT_EQ(h.mCarFlags[21], 0);
}

TEST(CommentaryHandlers, PitArrivalKeepsEachCarsSecondsAndTheLastCar) {
  CHandler_CAR_ABOUT_TO_REACH_PIT h;
  // The record for car 40 is sent last, so mLastCar staying at 9 shows that a bad index is
  // rejected before the last car is noted.
  CarAboutToReachPitRecord a{4, 2.5f}, b{9, 7.0f}, bad{40, 1.0f};
  h.Handle(&a);
  h.Handle(&b);
  h.Handle(&bad);
  EXPECT_FLOAT_EQ(h.mSeconds[4], 2.5f);
  EXPECT_FLOAT_EQ(h.mSeconds[9], 7.0f);
  EXPECT_EQ(h.mLastCar, 9);
}

TEST(CommentaryHandlers, CarUpdateTakesFuelAndWheelValuesOfTheCarsRecord) {
  auto data = std::make_unique<CarUpdateData>();
  std::memset(data.get(), 0, sizeof *data);
  data->mCarIndex = 7;
  data->mScalar7 = 42.5f;
  // Surface and wear differ from wheel to wheel, and only wheel 2 is inactive, so a mixed-up wheel
  // index shows: wheel 1 must give 0.1 * 2 = 0.2.
  for (int w = 0; w < 4; ++w) {
    data->mWheelsA[w].mWord0 = w;
    data->mWheelsA[w].mScalar4 = 0.1f * static_cast<float>(w + 1);
    data->mWheelsA[w].mScalar7 = 0.25f;
    data->mWheelsA[w].mActive = w == 2 ? 0 : 1;
  }
  CHandler_CAR_UPDATED h;
  h.Handle(data.get());
  const auto& car = h.mCars[7];
  EXPECT_EQ(car.mUpdated, 1);
  EXPECT_EQ(h.mAnyCar, 1);
  EXPECT_FLOAT_EQ(car.mFuel, 42.5f);
  EXPECT_EQ(car.mWheels[3].mSurface, 3);
  EXPECT_FLOAT_EQ(car.mWheels[1].mWear, 0.2f);
  EXPECT_FLOAT_EQ(car.mWheels[0].mDamage, 0.25f);
  EXPECT_EQ(car.mWheels[2].mOnCar, 0);
  data->mCarIndex = 22;  // outside the field: the table is not touched
  // Clears the flag raised by car 7; without this the final check could not tell whether car 22
  // had raised it.
  h.ClearAll();
  h.Handle(data.get());
  EXPECT_EQ(h.mAnyCar, 0);
}

TEST(CommentaryHandlers, DamageRecordsOfOneTickFillSlotsAndTheLastSlotIsReused) {
  CHandler_CAR_DAMAGE_UPDATED h;
  // Three records more than there are slots: the index stops at kSlots and each extra record
  // overwrites the last slot, which ends up with the final car, kSlots + 2.
  for (int32_t i = 0; i < CHandler_CAR_DAMAGE_UPDATED::kSlots + 3; ++i) {
    int32_t record[20] = {i};
    h.Handle(record);
  }
  EXPECT_EQ(h.mSlotIndex, CHandler_CAR_DAMAGE_UPDATED::kSlots);
  EXPECT_EQ(h.mSlots[0].mCar, 0);
  EXPECT_EQ(h.mSlots[CHandler_CAR_DAMAGE_UPDATED::kSlots - 1].mCar, CHandler_CAR_DAMAGE_UPDATED::kSlots + 2);
}

TEST(CommentaryHandlers, APanelIsStampedWithTheGameTickAndFreshForTwoTicks) {
  // The counts are indexed by task number less one. A stamp of 40 is still fresh at 42 and stale
  // at 43.
  gKernelClock.mCounts[kKernelTaskGame - 1] = 40;
  CHandler_INFO_PANEL_GENERATED h;
  EXPECT_FALSE(h.FreshAt(40));
  InfoPanelData panel{};
  panel.mType = 14;
  h.Handle(&panel);
  EXPECT_EQ(h.mArrivalTick, 40);
  EXPECT_EQ(h.mData.mType, 14);
  EXPECT_TRUE(h.FreshAt(42));
  EXPECT_FALSE(h.FreshAt(43));
  // The clock is global, so it is put back to zero for the tests that follow.
  gKernelClock.mCounts[kKernelTaskGame - 1] = 0;
}

TEST(CommentaryHandlers, PanelRowsAreReadAtTheirBytePositions) {
  InfoPanelData p{};
  // Copies by byte offset, so the expected layout is stated independently of the record types that
  // read it back.
  auto put = [&p](int offset, int32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(&p) + offset, &v, 4); };
  // Row 3 starts at 312 + 48 = 360 and its classified word is at 372. High rows such as 47 and 21
  // are used below because a wrong row size adds up over them.
  put(312 + 16 * 3, 9);
  put(312 + 16 * 3 + 12, 1);
  put(664 + 8 * 47, 21);
  put(664 + 8 * 47 + 4, 88);
  put(48 + 12 * 21, 5);
  const auto results = ReadPanelBody<PanelResultsRecord>(p);
  EXPECT_EQ(results.mClassification[3].mCar, 9);
  EXPECT_EQ(results.mClassification[3].mClassified, 1);
  EXPECT_EQ(results.mClassification[4].mClassified, 0);
  const auto standings = ReadPanelBody<PanelStandingsRecord>(p);
  EXPECT_EQ(standings.mEntries[47].mEntry, 21);
  EXPECT_EQ(standings.mEntries[47].mPoints, 88);
  EXPECT_EQ(ReadPanelBody<PanelOrderRecord>(p).mOrder[21].mCar, 5);
}

TEST(CommentaryHandlers, ReadinessHasNoFlagAndStartsBusy) {
  CHandler_READY_FOR_COMMENTARY h;
  EXPECT_EQ(h.mValue, 0);
  int32_t one = 1, zero = 0;
  h.Handle(&one);
  EXPECT_EQ(h.mValue, 1);
  h.Handle(&zero);
  EXPECT_EQ(h.mValue, 0);
}

// The handler stores the sender's pointer and makes no copy, so the table has to outlive every
// read through mpTable.
TEST(CommentaryHandlers, TheLineupHandlerKeepsTheSendersTable) {
  CHandler_DRIVER_LINEUP h;
  char table[108] = {};
  h.Handle(table);
  EXPECT_EQ(h.mpTable, table);
  EXPECT_EQ(h.mReceived, 1);
}

}  // namespace

// The pit crews' handlers and script names (no module needed).
#include "anim/anim_pit_stop.h"

#include <gtest/gtest.h>

#include <string>

#include "core/car_messages.h"

namespace {

TEST(PitStopScripts, NamesForThePitsSide) {
  AnimPitStop pit;
  // False gives the plain names and true the ones with "_left". The second fill is made on the
  // same object, so it has to replace the names of the first.
  pit.FillScriptNames(false);
  EXPECT_EQ(std::string(pit.ScriptName(0, 0)), "pit_normal_21");
  EXPECT_EQ(std::string(pit.ScriptName(3, 1)), "pit_nose_22_nonose");
  EXPECT_EQ(std::string(pit.ScriptName(6, 1)), "pit_normal_10sec");
  pit.FillScriptNames(true);
  EXPECT_EQ(std::string(pit.ScriptName(3, 1)), "pit_nose_22_left_nonose") << "_left goes before _nonose";
  EXPECT_EQ(std::string(pit.ScriptName(2, 0)), "pit_nose_21_left");
  EXPECT_EQ(std::string(pit.ScriptName(7, 1)), "pit_nonstop_left") << "the garage crew's script";
}

TEST(PitStopHandlers, RecordPerCarAndIgnoreCarsPastTheField) {
  AnimCarStoppedHandler stopped;
  // Cars run from 0 to 21, so 22 is the first one past the field; like the null record below, it
  // must leave the flags alone.
  CarStoppedInPitRecord real{5, kCarStoppedInPitBox}, garage{6, kCarStoppedInGarage}, outside{22, kCarStoppedInPitBox};
  stopped.Handle(&real);
  stopped.Handle(&garage);
  stopped.Handle(&outside);
  stopped.Handle(nullptr);
  EXPECT_EQ(stopped.mCars[5], 1);
  EXPECT_EQ(stopped.mCars[6], 0) << "only a stop in the box counts, not one in the garage";
  EXPECT_EQ(stopped.mAnyCar, 1);

  AnimCarStoppingHandler stopping;
  // The index -1 would land before the array, so the handler has to test the lower end too.
  CarAboutToReachPitRecord arrival{3, 2.5f}, bad{-1, 9.0f};
  stopping.Handle(&arrival);
  stopping.Handle(&bad);
  EXPECT_EQ(stopping.mArrival[3], 2.5f);

  AnimPitScriptHandler script;
  // The four words are the car, the script kind, the use-damage flag and the start flag, in that
  // order.
  s32 request[4] = {4, 2, 1, 1};
  script.Handle(request);
  EXPECT_EQ(script.mCars[4], 1);
  EXPECT_EQ(script.mKind[4], 2);
  EXPECT_EQ(script.mUseDamage[4], 1);
  EXPECT_EQ(script.mStart[4], 1);
  script.Reset();
  EXPECT_EQ(script.mCars[4], 0);
}

TEST(PitStopHandlers, StopGoFlagsAreWhatTheSessionReads) {
  AnimPitStop pit;
  // The first word is the car. Given and served are kept by two separate handlers, so car 8 counts
  // as served only after the second has its message.
  s32 car[2] = {8, 0};
  pit.mStopGo.Handle(car);
  EXPECT_TRUE(pit.IsStopGoGiven(8));
  EXPECT_FALSE(pit.IsStopGoServed(8));
  pit.mStopGoPassed.Handle(car);
  EXPECT_TRUE(pit.IsStopGoServed(8));
  // Queries outside 0 to 21 answer false.
  EXPECT_FALSE(pit.IsStopGoGiven(-1));
  EXPECT_FALSE(pit.IsStopGoGiven(22));
}

}  // namespace

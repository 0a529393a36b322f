// The driver gesture record as the camera scripts send it, read by the render-side puppets, and
// the scripts' helmet path, which takes one car's driver out of its cockpit.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/driver_puppet.h"
#include "core/driver_animation.h"

namespace {

TEST(DriverGestureRecord, TheWordsAreDriverAnimationStartAndRepeats) {
  // The bytes a sender writes, word by word.
  const u32 driver = 9, animation = 7;
  const f32 start = 0.0f, repeats = 1.0f;
  u8 bytes[sizeof(DriverAnimation)];
  std::memcpy(bytes + 0, &driver, 4);
  std::memcpy(bytes + 4, &animation, 4);
  std::memcpy(bytes + 8, &start, 4);
  std::memcpy(bytes + 12, &repeats, 4);
  DriverAnimation r;
  std::memcpy(&r, bytes, sizeof r);
  cDriverPuppetMsgHandler puppets;
  auto OnlyDriverNine = [&] {
    for (s32 i = 0; i < kCarCount; ++i) {
      if (i != 9) {
        EXPECT_EQ(puppets.mRecords[i].mRepeat, 0.0f) << i;
      }
    }
  };
  puppets.Handle(&r);
  EXPECT_EQ(puppets.mRecords[9].mDriver, 9u);
  EXPECT_EQ(puppets.mRecords[9].mAnimation, 7u);
  EXPECT_EQ(puppets.mRecords[9].mRepeat, 1.0f);
  OnlyDriverNine();
  // A driver of 22 or more lands nowhere.
  DriverAnimation stray{static_cast<u32>(kCarCount), 7, 0.0f, 1.0f};
  puppets.Handle(&stray);
  OnlyDriverNine();
}

TEST(DriverGestureRecord, TheHelmetPathMovesOnlyItsCarsDriver) {
  cDriverPuppet puppet;
  const f32 car[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 5, 1}};
  const f32 path[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {20, 3, 40, 1}};
  EXPECT_EQ(puppet.DriverPlacement(3, car), car) << "none set";
  puppet.SetHelmetPlacement(3, path);
  EXPECT_EQ(puppet.DriverPlacement(4, car), car);
  const f32(*placed)[4] = puppet.DriverPlacement(3, car);
  EXPECT_NE(placed, car);
  EXPECT_EQ(std::memcmp(placed, path, sizeof path), 0);
  puppet.SetHelmetPlacement(3, nullptr);
  EXPECT_EQ(puppet.DriverPlacement(3, car), car) << "put back";
  puppet.SetHelmetPlacement(kCarCount, path);
  EXPECT_EQ(puppet.DriverPlacement(kCarCount, car), car) << "no such car";
  puppet.SetHelmetPlacement(2, path);
  puppet.Reinit();
  EXPECT_EQ(puppet.DriverPlacement(2, car), car) << "a new session starts without one";
}

}  // namespace

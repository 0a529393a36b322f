// The attract demo's select: the demo loop sets the audio engine's level 3 to 0, then quits.
#include <gtest/gtest.h>

#include "core/launcher_args.h"
#include "core/messages.h"
#include "game/sessions/demo_loop.h"
#include "input/local_input_record.h"
#include "tests/gameaudio/gameaudio_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using gatest::GameAudioTest;

// Drives DemoLoop through Init, Start and two Updates, with one LOCAL_INPUT_DATA_UPDATED message
// between them. The first Update must leave the level alone; the one after the press must send a
// single 0 and a single QUIT_GAME. DemoExitRequested outlives the loop, so it is put back to 0.
TEST_F(GameAudioTest, TheDemoLoopsSelectSetsLevelThreeToZeroAndQuits) {
  testsupport::Capture<s32> quit(QUIT_GAME);
  DemoLoop loop;
  loop.Init();
  loop.Start();
  loop.Update();
  EXPECT_TRUE(Body().Of("SetGroupVolume3").empty());
  LocalInputRecord input{};
  input.mMenuPress28 = 1;
  Send(LOCAL_INPUT_DATA_UPDATED, &input);
  loop.Update();
  const auto level = Body().Of("SetGroupVolume3");
  ASSERT_EQ(level.size(), 1u);
  EXPECT_EQ(level[0]->mValue, 0u);
  EXPECT_EQ(quit.mRecords.size(), 1u);
  EXPECT_EQ(DemoExitRequested, 1);
  loop.Clean();
  DemoExitRequested = 0;
}

}  // namespace

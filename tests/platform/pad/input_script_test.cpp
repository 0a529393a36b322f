/*
 * Parses input scripts held in strings and checks the controllers, multitaps and wheels they
 * describe at chosen ticks. InputScript::Parse gives either a script or an error text; a good
 * script is then examined through its event list, through the state At builds for one tick, or
 * through a ScriptBackend sampled tick by tick. Load reads from a file instead, and is tried on a
 * missing path and on a file over the size limit. The tests share no state, since each one parses
 * its own text.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/pad/input_script.h"

namespace {

using padhost::ControllerModel;
using padhost::HostInputState;
using padhost::InputScript;

// Starts from a fresh state, so the answer depends on the script and the tick alone and ticks may
// be asked for in any order.
HostInputState At(const InputScript& script, u64 tick) {
  HostInputState s;
  script.StateAt(tick, s);
  return s;
}

TEST(InputScript, EventsApplyFromTheirTickOn) {
  ee::HostString error;
  auto script = InputScript::Parse(
      "# a player presses START, then SELECT with it\n"
      "0 plug 0 0 dualshock2\n"
      "10 press 0 0 start   # comment after a line\n"
      "\n"
      "20 press 0 0 SELECT\n"
      "30 release 0 0 all\n"
      "5 stick 0 0 lx 0x10\n",
      error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(At(*script, 0).slots[0][0].model, ControllerModel::DualShock2);
  // The stick line for tick 5 stands last in the text but takes effect before the key at tick 10,
  // because events are ordered by tick. Until then the stick rests at its centre, 128; lx is index
  // 2.
  EXPECT_EQ(At(*script, 4).slots[0][0].sticks[2], 128);
  EXPECT_EQ(At(*script, 5).slots[0][0].sticks[2], 0x10);
  EXPECT_EQ(At(*script, 9).slots[0][0].keys, 0);
  EXPECT_EQ(At(*script, 10).slots[0][0].keys, padhost::kKeyStart);
  // A press adds to the keys already held: START from tick 10 and SELECT from tick 20 are both
  // down until tick 30.
  EXPECT_EQ(At(*script, 25).slots[0][0].keys, padhost::kKeyStart | padhost::kKeySelect);
  EXPECT_EQ(At(*script, 30).slots[0][0].keys, 0);
}

TEST(InputScript, NumbersAreDecimalOrHexadecimal) {
  // A leading zero does not make a number octal: "010" is ten and "08" is eight.
  ee::HostString error;
  auto script = InputScript::Parse(
      "010 plug 0 0 dualshock2\n"
      "08 stick 0 0 lx 0x1F\n"
      "0X0c stick 0 0 ly 0255\n",
      error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->Events().size(), 3u);
  // The lines come back sorted by tick and not in text order: "08" is 8, "010" is 10 and "0X0c" is
  // 12.
  EXPECT_EQ(script->Events()[0].tick, 8u);
  EXPECT_EQ(script->Events()[0].value, 0x1Fu);
  EXPECT_EQ(script->Events()[1].tick, 10u);
  EXPECT_EQ(script->Events()[2].tick, 12u);
  EXPECT_EQ(script->Events()[2].value, 255u);
}

TEST(InputScript, PressSetsFullPressureAndPressureOverridesIt) {
  ee::HostString error;
  auto script = InputScript::Parse(
      "0 plug 1 0 dualshock2\n0 press 1 0 cross l2 up\n2 pressure 1 0 cross 40\n4 release 1 0 cross\n", error);
  ASSERT_TRUE(script) << error;
  const auto& s0 = At(*script, 0).slots[1][0];
  EXPECT_EQ(s0.pressure[padhost::kPressCross], 255);
  EXPECT_EQ(s0.pressure[padhost::kPressL2], 255);
  EXPECT_EQ(s0.pressure[padhost::kPressUp], 255);
  EXPECT_EQ(s0.pressure[padhost::kPressSquare], 0);
  // From tick 2 the given byte replaces the full 255 of the press, and the key stays held.
  EXPECT_EQ(At(*script, 2).slots[1][0].pressure[padhost::kPressCross], 40);
  EXPECT_EQ(At(*script, 4).slots[1][0].pressure[padhost::kPressCross], 0);
  // Releasing cross leaves the other two keys of the same press held.
  EXPECT_EQ(At(*script, 4).slots[1][0].keys, padhost::kKeyL2 | padhost::kKeyUp);
}

TEST(InputScript, WheelsAndMultitaps) {
  ee::HostString error;
  auto script = InputScript::Parse(
      "0 multitap 0 on\n0 plug 0 2 digital\n1 wheel 2 3\n1 steer 2 40000\n1 pedals 2 10 250\n1 wheelkeys 2 0x81 0x40\n"
      "2 wheelstatus 2 8\n3 wheel 2 none\n4 multitap 0 off\n4 mode 0 2 digital\n",
      error);
  ASSERT_TRUE(script) << error;
  // Tick 2 includes the events of ticks 0, 1 and 2, so the wheel's status is already set and its
  // removal at tick 3 is not.
  auto s1 = At(*script, 2);
  EXPECT_TRUE(s1.multitap[0]);
  EXPECT_EQ(s1.slots[0][2].model, ControllerModel::Digital);
  EXPECT_EQ(s1.wheels[2].type, 3);
  EXPECT_EQ(s1.wheels[2].steering, 40000);
  EXPECT_EQ(s1.wheels[2].pedal1, 10);
  EXPECT_EQ(s1.wheels[2].pedal2, 250);
  EXPECT_EQ(s1.wheels[2].keyA, 0x81);
  EXPECT_EQ(s1.wheels[2].keyB, 0x40);
  EXPECT_EQ(s1.wheels[2].status, 8);
  EXPECT_EQ(At(*script, 3).wheels[2].type, 0);
  EXPECT_FALSE(At(*script, 4).multitap[0]);
  // Slot 2 keeps its own state when the multitap goes off, so a mode change on it still counts.
  EXPECT_TRUE(At(*script, 4).slots[0][2].userDigital);
}

TEST(InputScript, BadLinesAreRefusedWithTheirLineNumber) {
  // The expected text is a fragment, so a case can pin down the line number, the reason or both.
  struct Case {
    const char* text;
    const char* expected;  // part of the error
  };
  const Case cases[] = {
      {"x plug 0 0 digital\n", "line 1: the line must begin with an input tick"},
      {"-1 plug 0 0 digital\n", "line 1"},
      {"0\n", "a command must follow"},
      {"\n0 jump 0 0\n", "line 2: unknown command"},
      {"0 plug 2 0 digital\n", "the port must be a number from 0 to 1"},
      {"0 plug 0 4 digital\n", "the slot must be a number from 0 to 3"},
      {"0 plug 0 0 joystick\n", "unknown model"},
      {"0 plug 0 0\n", "plug takes"},
      {"0 press 0 0\n", "name at least one key"},
      {"0 press 0 0 HOME\n", "unknown key 'HOME'"},
      {"0 press 0 0 all\n", "unknown key 'all'"},
      {"0 stick 0 0 lz 10\n", "unknown stick"},
      {"0 stick 0 0 lx 256\n", "a stick byte must be a number from 0 to 255"},
      {"0 pressure 0 0 START 10\n", "has no pressure byte"},
      {"0 mode 0 0 turbo\n", "mode is digital or analog"},
      {"0 multitap 0 maybe\n", "multitap is on or off"},
      {"0 wheel 4 1\n", "the wheel device must be a number from 0 to 3"},
      {"0 wheel 0 5\n", "the wheel type must be a number from 0 to 4"},
      {"0 steer 0 65536\n", "the steering"},
      {"0 pedals 0 1\n", "takes a device and two bytes"},
      {"0x plug 0 0 digital\n", "the line must begin with an input tick"},
      {"0 stick 0 0 lx 0xg\n", "a stick byte must be"},
      {"0 stick 0 0 lx 1.5\n", "a stick byte must be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ee::HostString error;
    EXPECT_FALSE(InputScript::Parse(c.text, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

// The same state object is passed to each sample, so the backend must bring it up to date itself
// and not rely on a fresh one.
TEST(InputScript, BackendFollowsTicksAndReplaysWhenTimeGoesBack) {
  ee::HostString error;
  auto script = InputScript::Parse("0 plug 0 0 dualshock\n3 press 0 0 circle\n6 release 0 0 circle\n", error);
  ASSERT_TRUE(script) << error;
  padhost::ScriptBackend backend(*script);
  HostInputState s;
  for (u64 tick = 0; tick < 8; ++tick) {
    backend.Sample(tick, s);
    const bool held = tick >= 3 && tick < 6;
    EXPECT_EQ((s.slots[0][0].keys & padhost::kKeyCircle) != 0, held) << tick;
  }
  // The last sample was tick 7, after the release. Going back to 4 must undo that, which needs the
  // events applied again from the start.
  backend.Sample(4, s);
  EXPECT_TRUE(s.slots[0][0].keys & padhost::kKeyCircle);
}

TEST(InputScript, MissingFileIsReported) {
  ee::HostString error;
  EXPECT_FALSE(InputScript::Load("/nonexistent/input.txt", error));
  EXPECT_EQ(error, "cannot be opened");
}

}  // namespace

namespace {

TEST(InputScript, LongScriptsAndLongLinesAreRead) {
  // A comment line of 2 MiB, far longer than a fixed line buffer would hold.
  std::string text = "0 plug 0 0 dualshock2\n# " + std::string(2 << 20, '#') + "\n";
  // One press naming a key many times over: still one line, one event.
  text += "1 press 0 0";
  for (int i = 0; i < 500; ++i) text += " cross";
  text += "\n";
  // Eight lines share a tick: i from 0 to 7 falls on tick 2, and i = 9999 falls on tick 2 + 1249 =
  // 1251 with the value 9999 % 256 = 15.
  for (int i = 0; i < 10000; ++i) text += std::to_string(2 + i / 8) + " stick 0 0 lx " + std::to_string(i % 256) + "\n";
  ee::HostString error;
  auto script = InputScript::Parse(text, error);
  ASSERT_TRUE(script) << error;
  // One plug, one press and 10000 stick lines. The 500 repeats of cross add no events.
  EXPECT_EQ(script->Events().size(), 10002u);
  const auto state = At(*script, 2 + 9999 / 8);
  EXPECT_EQ(state.slots[0][0].keys, padhost::kKeyCross);
  EXPECT_EQ(state.slots[0][0].sticks[2], 9999 % 256);
  // Lines of one tick apply in file order even among thousands.
  EXPECT_EQ(At(*script, 2).slots[0][0].sticks[2], 7);
}

TEST(InputScript, NumbersPastTheirRangeNeverWrap) {
  // The first two are 2^64, which would become 0 in 64 bits and pass as a good tick. The last is
  // plainly 2 behind its zeros, outside the ports 0 to 1.
  const char* texts[] = {
      "18446744073709551616 plug 0 0 digital\n",  // 2^64
      "0x10000000000000000 plug 0 0 digital\n",
      "1099511627777 plug 0 0 digital\n",  // one past the tick limit
      "0 stick 0 0 lx 0x100\n",
      "0 plug 00000000000000000000002 0 digital\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ee::HostString error;
    EXPECT_FALSE(InputScript::Parse(text, error));
  }
  ee::HostString error;
  // The tick limit itself, 2^40, is allowed, and leading zeros do not make a number too long: the
  // slot here is 1.
  EXPECT_TRUE(InputScript::Parse("1099511627776 plug 0 00000000000000000000001 digital\n", error)) << error;
}

TEST(InputScript, AScriptLargerThanTheLimitIsRefusedUnread) {
  char path[] = "/tmp/qz-script-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // ftruncate gives the file its size without writing any data, one byte over the limit, so the
  // test costs almost no disk space.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(padhost::kMaxInputScriptBytes + 1)), 0);
  ::close(fd);
  ee::HostString error;
  EXPECT_FALSE(InputScript::Load(path, error));
  EXPECT_EQ(error, "is larger than 64 MB");
  ::unlink(path);
}

}  // namespace

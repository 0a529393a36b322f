/*
 * Writes input scripts with InputScriptWriter and reads them back with InputScript, so that the
 * two must agree on the format. EveryCommand builds one script used by two tests: one compares the
 * events after a second trip through InputScriptLine, the other goes through a file and checks the
 * final state. A third test feeds the writer bad values and expects the reader to refuse them, or
 * a line break in a comment to stay harmless. The checks compare events and states, not the
 * written text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/pad/input_script.h"
#include "tools/mkdisc/input_script_writer.h"

namespace {

using padhost::ControllerModel;
using padhost::InputScript;
using padhost::InputScriptEvent;

// Compares field by field, including the fields a given kind of event does not use, so a stray
// value there also shows up as a difference.
bool SameEvent(const InputScriptEvent& x, const InputScriptEvent& y) {
  return x.tick == y.tick && x.kind == y.kind && x.a == y.a && x.b == y.b && x.c == y.c && x.value == y.value &&
         x.keys == y.keys && x.model == y.model;
}

// The calls chain because each returns the writer. Ticks never go down, so the reader's sorting
// leaves the order as written. The comment gives no event, which leaves 19. Releasing 0xFFFF means
// all sixteen keys.
mkdisc::InputScriptWriter EveryCommand() {
  mkdisc::InputScriptWriter w;
  w.Comment("every command once")
      .Plug(0, 0, 0, ControllerModel::DualShock2)
      .Plug(0, 1, 0, ControllerModel::Digital)
      .Multitap(1, 0, true)
      .Plug(1, 0, 3, ControllerModel::DualShock)
      .Press(2, 0, 0, padhost::kKeySelect | padhost::kKeyStart | padhost::kKeyCross)
      .Release(3, 0, 0, padhost::kKeyStart)
      .Release(4, 0, 0, 0xFFFF)
      .Stick(5, 0, 0, 2, 0)
      .Stick(5, 0, 0, 1, 255)
      .Pressure(6, 0, 0, padhost::kPressSquare, 77)
      .Mode(7, 0, 0, true)
      .Mode(8, 0, 0, false)
      .Wheel(9, 1, 2)
      .WheelKeys(9, 1, 0x81, 0x7F)
      .Steer(9, 1, 65535)
      .Pedals(9, 1, 0, 200)
      .WheelStatus(10, 1, 8)
      .Wheel(11, 1, 0)
      .Multitap(12, 0, false);
  return w;
}

TEST(InputScriptWriter, WhatItWritesReadsBackEventForEvent) {
  ee::HostString error;
  auto first = InputScript::Parse(EveryCommand().Text(), error);
  ASSERT_TRUE(first) << error;
  ASSERT_EQ(first->Events().size(), 19u);
  std::string again;
  // InputScriptLine gives a line without its ending, so the break is added here.
  for (const auto& e : first->Events()) again += mkdisc::InputScriptLine(e) + "\n";
  auto second = InputScript::Parse(again, error);
  ASSERT_TRUE(second) << error;
  ASSERT_EQ(second->Events().size(), first->Events().size());
  for (size_t i = 0; i < first->Events().size(); ++i)
    EXPECT_TRUE(SameEvent(first->Events()[i], second->Events()[i]))
        << i << ": " << mkdisc::InputScriptLine(first->Events()[i]);
  // And the state the events lead to.
  padhost::HostInputState s;
  // At tick 9 the wheel is attached and steered, and its removal at tick 11 is still to come. The
  // keys are empty because of the full release at tick 4.
  first->StateAt(9, s);
  EXPECT_EQ(s.slots[0][0].keys, 0);
  EXPECT_EQ(s.wheels[1].keyA, 0x81);
  EXPECT_EQ(s.wheels[1].steering, 65535);
}

TEST(InputScriptWriter, BadFixturesBecomeParseErrorsNotStrayLines) {
  ee::HostString error;
  // A comment with a line break stays one comment line.
  mkdisc::InputScriptWriter comment;
  // If the line break got through, the second half would be read as a command and a DualShock2
  // plug would appear as a second event.
  comment.Comment("first\n0 plug 0 0 dualshock2").Plug(1, 0, 0, ControllerModel::Digital);
  auto script = InputScript::Parse(comment.Text(), error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->Events().size(), 1u);
  EXPECT_EQ(script->Events()[0].model, ControllerModel::Digital);
  // A pressure index outside the table is refused by the reader, on its line.
  for (int index : {-1, static_cast<int>(padhost::kPressureCount), 1000}) {
    SCOPED_TRACE(index);
    mkdisc::InputScriptWriter pressure;
    pressure.Plug(0, 0, 0, ControllerModel::DualShock2).Pressure(1, 0, 0, index, 9);
    EXPECT_FALSE(InputScript::Parse(pressure.Text(), error));
    // rfind from position 0 matches only at the start, so the message must begin with the line
    // number.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    // The same refusal must hold for a single event turned into a line without the writer.
    InputScriptEvent e;
    e.kind = InputScriptEvent::Kind::Pressure;
    e.c = index;
    EXPECT_FALSE(InputScript::Parse(mkdisc::InputScriptLine(e), error));
  }
}

TEST(InputScriptWriter, FileRoundTrip) {
  const std::string path = std::string(QZ_BINARY_DIR) + "/input_script_roundtrip.txt";
  ASSERT_TRUE(EveryCommand().WriteFile(path));
  ee::HostString error;
  auto script = InputScript::Load(path.c_str(), error);
  ASSERT_TRUE(script) << error;
  padhost::HostInputState s;
  // Tick 100 lies past the last event at tick 12, so this is the state the whole script ends in.
  script->StateAt(100, s);
  EXPECT_FALSE(s.multitap[0]);
  EXPECT_EQ(s.slots[0][0].model, ControllerModel::DualShock2);
  EXPECT_EQ(s.slots[0][0].sticks[2], 0);
  EXPECT_EQ(s.slots[0][0].sticks[1], 255);
  // A pressure byte set without a press stays as given.
  EXPECT_EQ(s.slots[0][0].pressure[padhost::kPressSquare], 77);
  EXPECT_FALSE(s.slots[0][0].userDigital);
  EXPECT_EQ(s.slots[1][0].model, ControllerModel::Digital);
  EXPECT_EQ(s.wheels[1].type, 0);
  std::remove(path.c_str());
}

}  // namespace

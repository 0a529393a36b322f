/*
 * Turns scripted controller and wheel input into text lines, each made of a tick, a command word
 * and its arguments separated by blanks. There are two ways in: InputScriptLine formats one
 * finished event, while InputScriptWriter gathers lines in mText through chained calls until
 * WriteFile puts them on disk. Both spell the commands out separately and share only the small
 * name helpers, so a change to a command's wording or argument order has to be made in both. Lines
 * keep the order of the calls; ticks are neither sorted nor compared.
 */
#include "tools/mkdisc/input_script_writer.h"

#include <fstream>

namespace mkdisc {
namespace {

using padhost::ControllerModel;
using Kind = padhost::InputScriptEvent::Kind;

// A model without its own case is written as "none", so the plug command always has a model word.
const char* ModelName(ControllerModel m) {
  switch (m) {
    case ControllerModel::Digital:
      return "digital";
    case ControllerModel::DualShock:
      return "dualshock";
    case ControllerModel::DualShock2:
      return "dualshock2";
    default:
      return "none";
  }
}

// Names come out from the lowest bit to the highest, whatever order the caller combined them in:
// 0x0005 gives the name of 0x0001, a blank, then the name of 0x0004. A mask of 0 gives an empty
// string.
std::string KeyNames(u16 keys) {
  std::string out;
  for (int bit = 0; bit < 16; ++bit) {
    const u16 key = static_cast<u16>(1u << bit);
    if (!(keys & key)) continue;
    if (!out.empty()) out += ' ';
    out += padhost::PadKeyName(key);
  }
  return out;
}

const char* kSticks[4] = {"rx", "ry", "lx", "ly"};

// A pressure index outside the table is written as a word the reader refuses, so a bad fixture
// shows up as a parse error instead of a read past the table.
const char* PressureName(int index) {
  if (index < 0 || index >= padhost::kPressureCount) return "none";
  return padhost::PadKeyName(padhost::kPressureKeys[index]);
}

std::string PortSlot(int port, int slot) { return std::to_string(port) + " " + std::to_string(slot); }

}  // namespace

// The event's fields change meaning with its kind: a is the port or the wheel device, b the slot,
// and c a stick, a pressure index or the first of two values, with value as the last argument. The
// result has no newline, unlike the lines the builder stores.
std::string InputScriptLine(const padhost::InputScriptEvent& e) {
  std::string rest;
  const std::string ps = PortSlot(e.a, e.b);
  switch (e.kind) {
    case Kind::Plug:
      rest = "plug " + ps + " " + ModelName(e.model);
      break;
    case Kind::Multitap:
      rest = "multitap " + std::to_string(e.a) + (e.value ? " on" : " off");
      break;
    case Kind::Press:
      rest = "press " + ps + " " + KeyNames(e.keys);
      break;
    case Kind::Release:
      // Only the full mask 0xFFFF becomes "all"; 0xFFFE is still written as fifteen separate
      // names.
      rest = "release " + ps + " " + (e.keys == 0xFFFF ? std::string("all") : KeyNames(e.keys));
      break;
    case Kind::Stick:
      // The mask keeps the index inside the four-entry table, so stick 5 wraps to 1 and is written
      // as "ry".
      rest = "stick " + ps + " " + kSticks[e.c & 3] + " " + std::to_string(e.value);
      break;
    case Kind::Pressure:
      rest = "pressure " + ps + " " + PressureName(e.c) + " " + std::to_string(e.value);
      break;
    case Kind::Mode:
      rest = "mode " + ps + (e.value ? " digital" : " analog");
      break;
    case Kind::Wheel:
      // Type 0 is written as the word "none" instead of a number.
      rest = "wheel " + std::to_string(e.a) + " " + (e.value ? std::to_string(e.value) : std::string("none"));
      break;
    case Kind::WheelKeys:
      rest = "wheelkeys " + std::to_string(e.a) + " " + std::to_string(e.c) + " " + std::to_string(e.value);
      break;
    case Kind::Steer:
      rest = "steer " + std::to_string(e.a) + " " + std::to_string(e.value);
      break;
    case Kind::Pedals:
      rest = "pedals " + std::to_string(e.a) + " " + std::to_string(e.c) + " " + std::to_string(e.value);
      break;
    case Kind::WheelStatus:
      rest = "wheelstatus " + std::to_string(e.a) + " " + std::to_string(e.value);
      break;
  }
  return std::to_string(e.tick) + " " + rest;
}

// Each event method ends here, so the tick prefix and the closing newline are set in one place.
// Returning the writer is what lets calls be chained.
InputScriptWriter& InputScriptWriter::Line(u64 tick, const std::string& rest) {
  mText += std::to_string(tick) + " " + rest + "\n";
  return *this;
}

InputScriptWriter& InputScriptWriter::Plug(u64 tick, int port, int slot, ControllerModel model) {
  return Line(tick, "plug " + PortSlot(port, slot) + " " + ModelName(model));
}
InputScriptWriter& InputScriptWriter::Multitap(u64 tick, int port, bool on) {
  return Line(tick, "multitap " + std::to_string(port) + (on ? " on" : " off"));
}
InputScriptWriter& InputScriptWriter::Press(u64 tick, int port, int slot, u16 keys) {
  return Line(tick, "press " + PortSlot(port, slot) + " " + KeyNames(keys));
}
InputScriptWriter& InputScriptWriter::Release(u64 tick, int port, int slot, u16 keys) {
  return Line(tick, "release " + PortSlot(port, slot) + " " + (keys == 0xFFFF ? std::string("all") : KeyNames(keys)));
}
InputScriptWriter& InputScriptWriter::Stick(u64 tick, int port, int slot, int stick, u8 value) {
  return Line(tick, "stick " + PortSlot(port, slot) + " " + kSticks[stick & 3] + " " + std::to_string(value));
}
InputScriptWriter& InputScriptWriter::Pressure(u64 tick, int port, int slot, int index, u8 value) {
  return Line(tick, "pressure " + PortSlot(port, slot) + " " + PressureName(index) + " " + std::to_string(value));
}
InputScriptWriter& InputScriptWriter::Mode(u64 tick, int port, int slot, bool digital) {
  return Line(tick, "mode " + PortSlot(port, slot) + (digital ? " digital" : " analog"));
}
InputScriptWriter& InputScriptWriter::Wheel(u64 tick, int device, u16 type) {
  return Line(tick, "wheel " + std::to_string(device) + " " + (type ? std::to_string(type) : std::string("none")));
}
InputScriptWriter& InputScriptWriter::WheelKeys(u64 tick, int device, u8 keyA, u8 keyB) {
  // std::to_string promotes the u8 values to int, so key byte 65 is written as "65" and not as the
  // letter A.
  return Line(tick, "wheelkeys " + std::to_string(device) + " " + std::to_string(keyA) + " " + std::to_string(keyB));
}
InputScriptWriter& InputScriptWriter::Steer(u64 tick, int device, u16 steering) {
  return Line(tick, "steer " + std::to_string(device) + " " + std::to_string(steering));
}
InputScriptWriter& InputScriptWriter::Pedals(u64 tick, int device, u8 pedal1, u8 pedal2) {
  return Line(tick, "pedals " + std::to_string(device) + " " + std::to_string(pedal1) + " " + std::to_string(pedal2));
}
InputScriptWriter& InputScriptWriter::WheelStatus(u64 tick, int device, u8 status) {
  return Line(tick, "wheelstatus " + std::to_string(device) + " " + std::to_string(status));
}
InputScriptWriter& InputScriptWriter::Comment(const std::string& text) {
  // A line break inside the text would start a line the reader takes for a command.
  std::string line = text;
  // Each break character becomes its own blank, so a "\r\n" pair leaves two.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  // Appended directly because Line would put a tick in front of the "#".
  mText += "# " + line + "\n";
  return *this;
}

bool InputScriptWriter::WriteFile(const std::string& path) const {
  // Binary mode keeps "\n" as a single byte on every platform, so the file matches Text() exactly;
  // trunc discards earlier content.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file << mText;
  return static_cast<bool>(file);
}

}  // namespace mkdisc

// Writes scripted input files (docs/formats/input_script.md) for tests and headless runs: a
// builder that takes the same events the reader produces.
#pragma once

#include <string>
#include <vector>

#include "platform/pad/input_script.h"

namespace mkdisc {

class InputScriptWriter {
 public:
  InputScriptWriter& Plug(u64 tick, int port, int slot, padhost::ControllerModel model);
  InputScriptWriter& Multitap(u64 tick, int port, bool on);
  InputScriptWriter& Press(u64 tick, int port, int slot, u16 keys);
  InputScriptWriter& Release(u64 tick, int port, int slot, u16 keys);
  InputScriptWriter& Stick(u64 tick, int port, int slot, int stick, u8 value);  // 0 rx, 1 ry, 2 lx, 3 ly
  // An index outside the pressure table writes a key the reader refuses.
  InputScriptWriter& Pressure(u64 tick, int port, int slot, int pressureIndex, u8 value);
  InputScriptWriter& Mode(u64 tick, int port, int slot, bool digital);
  InputScriptWriter& Wheel(u64 tick, int device, u16 type);
  InputScriptWriter& WheelKeys(u64 tick, int device, u8 keyA, u8 keyB);
  InputScriptWriter& Steer(u64 tick, int device, u16 steering);
  InputScriptWriter& Pedals(u64 tick, int device, u8 pedal1, u8 pedal2);
  InputScriptWriter& WheelStatus(u64 tick, int device, u8 status);
  // Line breaks in the text become blanks, so a comment stays one line.
  InputScriptWriter& Comment(const std::string& text);

  const std::string& Text() const { return mText; }
  // False when the file cannot be written.
  bool WriteFile(const std::string& path) const;

 private:
  InputScriptWriter& Line(u64 tick, const std::string& rest);
  std::string mText;
};

// One event as a script line (without the newline).
std::string InputScriptLine(const padhost::InputScriptEvent& event);

}  // namespace mkdisc

// The scripted input file (--input FILE): from which input tick which controllers are plugged in
// and which keys, sticks, pressures and wheel values are held. docs/formats/input_script.md
// describes the text format; tools/mkdisc writes it (input_script_writer.h).
//
// A script is a list of events sorted by tick (stable, so lines of one tick apply in file order).
// The state at tick t is every event of a tick <= t applied in order to an empty state (nothing
// plugged in, sticks centred).
//
// The parsed script and its messages are host memory (platform/ee/host_memory.h): a script of any
// length costs the game's heaps nothing.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ee/host_memory.h"
#include "platform/pad/host_input.h"

namespace padhost {

struct InputScriptEvent {
  enum class Kind : u8 {
    Plug,         // a = port, b = slot, model
    Multitap,     // a = port, value = 0/1
    Press,        // a = port, b = slot, keys
    Release,      // a = port, b = slot, keys
    Stick,        // a = port, b = slot, c = stick index 0-3, value
    Pressure,     // a = port, b = slot, c = pressure index, value
    Mode,         // a = port, b = slot, value = 1 digital, 0 analog
    Wheel,        // a = device, value = type
    WheelKeys,    // a = device, c = key byte A, value = key byte B
    Steer,        // a = device, value
    Pedals,       // a = device, c = pedal 1, value = pedal 2
    WheelStatus,  // a = device, value
  };
  u64 tick = 0;
  Kind kind = Kind::Plug;
  int a = 0;
  int b = 0;
  int c = 0;
  u32 value = 0;
  u16 keys = 0;
  ControllerModel model = ControllerModel::None;
  int line = 0;
};

class InputScript {
 public:
  // Parses the text; on a fault returns nothing and says where in `error` ("line 3: ...").
  static std::optional<InputScript> Parse(std::string_view text, ee::HostString& error);
  // Reads and parses a file of at most kMaxInputScriptBytes.
  static std::optional<InputScript> Load(const char* path, ee::HostString& error);

  // The state at an input tick.
  void StateAt(u64 tick, HostInputState& out) const;
  const ee::HostVector<InputScriptEvent>& Events() const { return mEvents; }

 private:
  ee::HostVector<InputScriptEvent> mEvents;
};

// Backend over a script; applies events incrementally while ticks go forward.
class ScriptBackend final : public InputBackend {
 public:
  explicit ScriptBackend(InputScript script) : mScript(std::move(script)) {}
  void Sample(u64 inputTick, HostInputState& out) override;

 private:
  InputScript mScript;
  HostInputState mState;
  size_t mNext = 0;
  u64 mLastTick = 0;
  bool mStarted = false;
};

// A script larger than this is refused rather than read (no real script comes near it).
constexpr u64 kMaxInputScriptBytes = 64ull << 20;

// Names of the keys in scripts ("SELECT", "CROSS", ...); 0 for an unknown name. Case is ignored.
u16 PadKeyFromName(std::string_view name);
const char* PadKeyName(u16 key);  // one bit; null when not a key

}  // namespace padhost

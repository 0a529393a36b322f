#include "platform/pad/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace padhost {
namespace {

struct KeyName {
  const char* name;
  u16 key;
};
constexpr KeyName kKeyNames[] = {
    {"L2", kKeyL2},
    {"R2", kKeyR2},
    {"L1", kKeyL1},
    {"R1", kKeyR1},
    {"TRIANGLE", kKeyTriangle},
    {"CIRCLE", kKeyCircle},
    {"CROSS", kKeyCross},
    {"SQUARE", kKeySquare},
    {"SELECT", kKeySelect},
    {"L3", kKeyL3},
    {"R3", kKeyR3},
    {"START", kKeyStart},
    {"UP", kKeyUp},
    {"RIGHT", kKeyRight},
    {"DOWN", kKeyDown},
    {"LEFT", kKeyLeft},
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ParseUnsigned(const std::string& word, u64 maximum, u64& out) {
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  // Decimal, or hexadecimal after "0x"; a leading 0 is not octal ("010" is ten).
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const char* digits = word.c_str() + (hex ? 2 : 0);
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v > maximum) return false;
  out = v;
  return true;
}

int PressureIndexOf(u16 key) {
  for (int i = 0; i < kPressureCount; ++i)
    if (kPressureKeys[i] == key) return i;
  return -1;
}

void Apply(const InputScriptEvent& e, HostInputState& s) {
  using Kind = InputScriptEvent::Kind;
  switch (e.kind) {
    case Kind::Plug: {
      ControllerState& c = s.slots[e.a][e.b];
      c = ControllerState{};
      c.model = e.model;
      break;
    }
    case Kind::Multitap:
      s.multitap[e.a] = e.value != 0;
      break;
    case Kind::Press:
    case Kind::Release: {
      ControllerState& c = s.slots[e.a][e.b];
      const bool press = e.kind == Kind::Press;
      c.keys = press ? static_cast<u16>(c.keys | e.keys) : static_cast<u16>(c.keys & ~e.keys);
      for (int i = 0; i < kPressureCount; ++i)
        if (e.keys & kPressureKeys[i]) c.pressure[i] = press ? 255 : 0;
      break;
    }
    case Kind::Stick:
      s.slots[e.a][e.b].sticks[e.c] = static_cast<u8>(e.value);
      break;
    case Kind::Pressure:
      s.slots[e.a][e.b].pressure[e.c] = static_cast<u8>(e.value);
      break;
    case Kind::Mode:
      s.slots[e.a][e.b].userDigital = e.value != 0;
      break;
    case Kind::Wheel:
      s.wheels[e.a] = WheelState{};
      s.wheels[e.a].type = static_cast<u16>(e.value);
      break;
    case Kind::WheelKeys:
      s.wheels[e.a].keyA = static_cast<u8>(e.c);
      s.wheels[e.a].keyB = static_cast<u8>(e.value);
      break;
    case Kind::Steer:
      s.wheels[e.a].steering = static_cast<u16>(e.value);
      break;
    case Kind::Pedals:
      s.wheels[e.a].pedal1 = static_cast<u8>(e.c);
      s.wheels[e.a].pedal2 = static_cast<u8>(e.value);
      break;
    case Kind::WheelStatus:
      s.wheels[e.a].status = static_cast<u8>(e.value);
      break;
  }
}

}  // namespace

u16 PadKeyFromName(const std::string& name) {
  const std::string upper = Upper(name);
  for (const auto& k : kKeyNames)
    if (upper == k.name) return k.key;
  return 0;
}

const char* PadKeyName(u16 key) {
  for (const auto& k : kKeyNames)
    if (k.key == key) return k.name;
  return nullptr;
}

std::optional<InputScript> InputScript::Parse(const std::string& text, std::string& error) {
  InputScript script;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    InputScriptEvent e;
    e.line = number;
    u64 v = 0;
    if (!ParseUnsigned(w[0], u64{1} << 40, e.tick))
      return fail("the line must begin with an input tick, not '" + w[0] + "'");
    if (w.size() < 2) return fail("a command must follow the tick");
    const std::string command = Upper(w[1]);
    const size_t argc = w.size() - 2;
    auto arg = [&](size_t i) -> const std::string& { return w[i + 2]; };
    auto number_arg = [&](size_t i, u64 maximum, u64& out, const char* what) {
      if (!ParseUnsigned(arg(i), maximum, out)) {
        error = "line " + std::to_string(number) + ": " + what + " must be a number from 0 to " +
                std::to_string(maximum) + ", not '" + arg(i) + "'";
        return false;
      }
      return true;
    };
    // Port and slot (or device) come first in every command.
    auto port_slot = [&]() {
      if (!number_arg(0, kPortCount - 1, v, "the port")) return false;
      e.a = static_cast<int>(v);
      if (!number_arg(1, kSlotsPerPort - 1, v, "the slot")) return false;
      e.b = static_cast<int>(v);
      return true;
    };
    auto keys_from = [&](size_t first, bool allowAll) -> bool {
      if (argc <= first) {
        error = "line " + std::to_string(number) + ": name at least one key";
        return false;
      }
      for (size_t i = first; i < argc; ++i) {
        if (allowAll && Upper(arg(i)) == "ALL") {
          e.keys = 0xFFFF;
          continue;
        }
        const u16 key = PadKeyFromName(arg(i));
        if (!key) {
          error = "line " + std::to_string(number) + ": unknown key '" + arg(i) + "'";
          return false;
        }
        e.keys = static_cast<u16>(e.keys | key);
      }
      return true;
    };
    using Kind = InputScriptEvent::Kind;
    if (command == "PLUG") {
      if (argc != 3) return fail("plug takes a port, a slot and a model");
      if (!port_slot()) return std::nullopt;
      const std::string model = Upper(arg(2));
      e.kind = Kind::Plug;
      if (model == "NONE")
        e.model = ControllerModel::None;
      else if (model == "DIGITAL")
        e.model = ControllerModel::Digital;
      else if (model == "DUALSHOCK")
        e.model = ControllerModel::DualShock;
      else if (model == "DUALSHOCK2")
        e.model = ControllerModel::DualShock2;
      else
        return fail("unknown model '" + arg(2) + "' (none, digital, dualshock, dualshock2)");
    } else if (command == "MULTITAP") {
      if (argc != 2) return fail("multitap takes a port and on or off");
      if (!number_arg(0, kPortCount - 1, v, "the port")) return std::nullopt;
      e.a = static_cast<int>(v);
      e.kind = Kind::Multitap;
      const std::string state = Upper(arg(1));
      if (state != "ON" && state != "OFF") return fail("multitap is on or off");
      e.value = state == "ON";
    } else if (command == "PRESS" || command == "RELEASE") {
      if (argc < 2 || !port_slot())
        return argc < 2 ? fail("press and release take a port, a slot and keys") : std::nullopt;
      e.kind = command == "PRESS" ? Kind::Press : Kind::Release;
      if (!keys_from(2, e.kind == Kind::Release)) return std::nullopt;
    } else if (command == "STICK") {
      if (argc != 4) return fail("stick takes a port, a slot, lx/ly/rx/ry and a byte");
      if (!port_slot()) return std::nullopt;
      const std::string which = Upper(arg(2));
      e.kind = Kind::Stick;
      if (which == "RX")
        e.c = 0;
      else if (which == "RY")
        e.c = 1;
      else if (which == "LX")
        e.c = 2;
      else if (which == "LY")
        e.c = 3;
      else
        return fail("unknown stick '" + arg(2) + "' (lx, ly, rx, ry)");
      if (!number_arg(3, 255, v, "a stick byte")) return std::nullopt;
      e.value = static_cast<u32>(v);
    } else if (command == "PRESSURE") {
      if (argc != 4) return fail("pressure takes a port, a slot, a key and a byte");
      if (!port_slot()) return std::nullopt;
      const u16 key = PadKeyFromName(arg(2));
      const int index = key ? PressureIndexOf(key) : -1;
      if (index < 0) return fail("'" + arg(2) + "' has no pressure byte");
      e.kind = Kind::Pressure;
      e.c = index;
      if (!number_arg(3, 255, v, "a pressure")) return std::nullopt;
      e.value = static_cast<u32>(v);
    } else if (command == "MODE") {
      if (argc != 3) return fail("mode takes a port, a slot and digital or analog");
      if (!port_slot()) return std::nullopt;
      const std::string mode = Upper(arg(2));
      if (mode != "DIGITAL" && mode != "ANALOG") return fail("mode is digital or analog");
      e.kind = Kind::Mode;
      e.value = mode == "DIGITAL";
    } else if (command == "WHEEL" || command == "STEER" || command == "WHEELSTATUS" || command == "WHEELKEYS" ||
               command == "PEDALS") {
      const bool two = command == "WHEELKEYS" || command == "PEDALS";
      if (argc != (two ? 3u : 2u))
        return fail(Upper(w[1]) + (two ? " takes a device and two bytes" : " takes a device and a value"));
      if (!number_arg(0, kWheelCount - 1, v, "the wheel device")) return std::nullopt;
      e.a = static_cast<int>(v);
      if (command == "WHEEL") {
        e.kind = Kind::Wheel;
        if (Upper(arg(1)) == "NONE")
          e.value = 0;
        else if (!number_arg(1, 4, v, "the wheel type"))
          return std::nullopt;
        else
          e.value = static_cast<u32>(v);
      } else if (command == "STEER") {
        e.kind = Kind::Steer;
        if (!number_arg(1, 65535, v, "the steering")) return std::nullopt;
        e.value = static_cast<u32>(v);
      } else if (command == "WHEELSTATUS") {
        e.kind = Kind::WheelStatus;
        if (!number_arg(1, 255, v, "the status")) return std::nullopt;
        e.value = static_cast<u32>(v);
      } else {
        e.kind = command == "PEDALS" ? Kind::Pedals : Kind::WheelKeys;
        if (!number_arg(1, 255, v, "the first byte")) return std::nullopt;
        e.c = static_cast<int>(v);
        if (!number_arg(2, 255, v, "the second byte")) return std::nullopt;
        e.value = static_cast<u32>(v);
      }
    } else {
      return fail("unknown command '" + w[1] + "'");
    }
    script.mEvents.push_back(e);
  }
  std::stable_sort(script.mEvents.begin(), script.mEvents.end(),
                   [](const InputScriptEvent& x, const InputScriptEvent& y) { return x.tick < y.tick; });
  return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot be opened";
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return Parse(text.str(), error);
}

void InputScript::StateAt(u64 tick, HostInputState& out) const {
  out = HostInputState{};
  for (const auto& e : mEvents) {
    if (e.tick > tick) break;
    Apply(e, out);
  }
}

void ScriptBackend::Sample(u64 inputTick, HostInputState& out) {
  // Ticks only go forward in a run; going back (tests) replays from the start.
  if (!mStarted || inputTick < mLastTick) {
    mState = HostInputState{};
    mNext = 0;
    mStarted = true;
  }
  const auto& events = mScript.Events();
  while (mNext < events.size() && events[mNext].tick <= inputTick) Apply(events[mNext++], mState);
  mLastTick = inputTick;
  out = mState;
}

}  // namespace padhost

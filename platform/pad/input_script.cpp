/*
 * Turns a text script of timed controller commands into a sorted event list and replays that list
 * as host input. Load reads a file into memory and hands it to Parse, which cuts the text into
 * lines and words, checks each argument and stores one event per command. Apply is the one place
 * where an event changes a HostInputState. StateAt and ScriptBackend::Sample both run it over the
 * events up to a tick, the first from an empty state on each call, the second continuing from
 * where it stopped. Both rely on the order Parse leaves behind: by tick, then by line.
 */
#include "platform/pad/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace padhost {
namespace {

using ee::HostString;

// Ties a script word to its key bit. Names must be upper case, because Is folds only the word it
// is given.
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

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares a word with an upper-case name without regard to case.
bool Is(std::string_view word, std::string_view upperName) {
  // The length test also keeps the loop from reading past the end of upperName.
  if (word.size() != upperName.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (UpperChar(word[i]) != upperName[i]) return false;
  return true;
}

// Copies the word into an owned string so that it can be joined into a message; a view need not
// end in a null character.
HostString Text(std::string_view word) { return HostString(word.data(), word.size()); }
HostString Decimal(u64 v) {
  // The largest u64 has 20 digits, so 24 characters hold any value and its terminator.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(v));
  return digits;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (UpperChar(c) >= 'A' && UpperChar(c) <= 'F'); }

// Accepts a whole word of digits up to and including maximum. Signs, blanks and trailing letters
// make it fail, and out is written only on success.
bool ParseUnsigned(std::string_view word, u64 maximum, u64& out) {
  // Decimal, or hexadecimal after "0x"; a leading 0 is not octal ("010" is ten).
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the x.
  if (hex) word.remove_prefix(2);
  if (word.empty()) return false;
  u64 v = 0;
  for (char c : word) {
    if (hex ? !IsHexDigit(c) : (c < '0' || c > '9')) return false;
    // The character has already been checked, so anything above '9' here is a letter: 'f' becomes
    // 'F' - 'A' + 10 = 15.
    const u64 digit = c <= '9' ? static_cast<u64>(c - '0') : static_cast<u64>(UpperChar(c) - 'A' + 10);
    const u64 base = hex ? 16 : 10;
    // The first test keeps maximum - digit from wrapping, as with maximum 1 and digit 7. With
    // maximum 255, "256" reaches v = 25 and digit 6, and (255 - 6) / 10 = 24 is below 25, so it is
    // refused; "255" gives 25 and passes.
    if (digit > maximum || v > (maximum - digit) / base) return false;  // past the maximum, never wrapping
    v = v * base + digit;
  }
  out = v;
  return true;
}

// Position of the key in the pressure array, or -1 for a key without a pressure byte.
int PressureIndexOf(u16 key) {
  for (int i = 0; i < kPressureCount; ++i)
    if (kPressureKeys[i] == key) return i;
  return -1;
}

// Applies one event to the state. The indexes are used unchecked, because Parse has already held
// ports, slots, devices and stick numbers to their ranges.
void Apply(const InputScriptEvent& e, HostInputState& s) {
  using Kind = InputScriptEvent::Kind;
  switch (e.kind) {
    case Kind::Plug: {
      ControllerState& c = s.slots[e.a][e.b];
      // Plugging starts from a fresh controller, so keys, sticks and the digital setting given
      // earlier for this slot are lost. A plug line must therefore come before the lines that set
      // them, also within one tick.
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
      // Press adds to the keys already held and release removes only the named ones: 0x4040 with
      // 0x0040 released leaves 0x4000.
      c.keys = press ? static_cast<u16>(c.keys | e.keys) : static_cast<u16>(c.keys & ~e.keys);
      // Digital keys carry their pressure along: fully pressed or none. A pressure command must
      // follow the press to last, since press then pressure 80 leaves 80, while the other order
      // leaves 255.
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
      // Choosing a type clears the wheel's other values, so keys, steering, pedals and status have
      // to be set after it.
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

// Zero means unknown, which works because a key is a nonzero bit.
u16 PadKeyFromName(std::string_view name) {
  for (const auto& k : kKeyNames)
    if (Is(name, k.name)) return k.key;
  return 0;
}

const char* PadKeyName(u16 key) {
  for (const auto& k : kKeyNames)
    if (k.key == key) return k.name;
  return nullptr;
}

namespace {

// Carriage return counts as blank, so lines ending in CR LF parse like those ending in LF. The
// line feed is absent because Parse has already cut the text there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of one line, up to a comment.
void Split(std::string_view line, ee::HostVector<std::string_view>& out) {
  // The caller reuses one vector for all lines, so the words of the previous line must go first.
  // The new words are views into the line, not copies.
  out.clear();
  // A '#' cuts the line even in the middle of a word: "cross#jump" leaves "cross".
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t begin = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // Blanks at the end of a line lead here with nothing collected; stopping avoids adding an
    // empty word.
    if (i == begin) break;
    out.push_back(line.substr(begin, i - begin));
  }
}

}  // namespace

// Stops at the first faulty line and drops the events gathered so far. The events hold only
// numbers, so the text may be freed once this returns.
std::optional<InputScript> InputScript::Parse(std::string_view text, HostString& error) {
  InputScript script;
  ee::HostVector<std::string_view> words;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    // The last line may lack a line feed. It then ends at the text's end, and at becomes size + 1,
    // which ends the loop.
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    // Blank and comment lines are counted too, so messages match the line numbers of an editor.
    ++number;
    Split(line, words);
    if (words.empty()) continue;
    const std::string_view* w = words.data();
    const HostString where = "line " + Decimal(static_cast<u64>(number)) + ": ";
    // Records the message and yields the empty result, so that a branch can report and leave in
    // one statement.
    auto fail = [&](const HostString& why) {
      error = where + why;
      return std::nullopt;
    };
    InputScriptEvent e;
    e.line = number;
    // Scratch value shared by the argument readers below; each branch copies it into the event
    // before the next read overwrites it.
    u64 v = 0;
    if (!ParseUnsigned(w[0], u64{1} << 40, e.tick))
      return fail("the line must begin with an input tick, not '" + Text(w[0]) + "'");
    if (words.size() < 2) return fail("a command must follow the tick");
    const std::string_view command = w[1];
    // Counts the words after tick and command. The size check above keeps this unsigned
    // subtraction from wrapping.
    const size_t argc = words.size() - 2;
    // Does no range check, so each branch has to test argc before it asks for an argument.
    auto arg = [&](size_t i) { return w[i + 2]; };
    // Writes the error itself, so on false the caller returns nullopt without calling fail.
    auto number_arg = [&](size_t i, u64 maximum, u64& out, const char* what) {
      if (!ParseUnsigned(arg(i), maximum, out)) {
        error = where + what + " must be a number from 0 to " + Decimal(maximum) + ", not '" + Text(arg(i)) + "'";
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
    // Collects the key names from argument first onwards into one mask. ALL is accepted only where
    // allowAll is set, which is for release.
    auto keys_from = [&](size_t first, bool allowAll) -> bool {
      if (argc <= first) {
        error = where + "name at least one key";
        return false;
      }
      for (size_t i = first; i < argc; ++i) {
        if (allowAll && Is(arg(i), "ALL")) {
          e.keys = 0xFFFF;
          // Goes on rather than stopping, so names after ALL are still checked for spelling.
          continue;
        }
        const u16 key = PadKeyFromName(arg(i));
        if (!key) {
          error = where + "unknown key '" + Text(arg(i)) + "'";
          return false;
        }
        e.keys = static_cast<u16>(e.keys | key);
      }
      return true;
    };
    using Kind = InputScriptEvent::Kind;
    if (Is(command, "PLUG")) {
      if (argc != 3) return fail("plug takes a port, a slot and a model");
      if (!port_slot()) return std::nullopt;
      const std::string_view model = arg(2);
      e.kind = Kind::Plug;
      if (Is(model, "NONE"))
        e.model = ControllerModel::None;
      else if (Is(model, "DIGITAL"))
        e.model = ControllerModel::Digital;
      else if (Is(model, "DUALSHOCK"))
        e.model = ControllerModel::DualShock;
      else if (Is(model, "DUALSHOCK2"))
        e.model = ControllerModel::DualShock2;
      else
        return fail("unknown model '" + Text(model) + "' (none, digital, dualshock, dualshock2)");
    } else if (Is(command, "MULTITAP")) {
      if (argc != 2) return fail("multitap takes a port and on or off");
      if (!number_arg(0, kPortCount - 1, v, "the port")) return std::nullopt;
      e.a = static_cast<int>(v);
      e.kind = Kind::Multitap;
      if (!Is(arg(1), "ON") && !Is(arg(1), "OFF")) return fail("multitap is on or off");
      e.value = Is(arg(1), "ON");
    } else if (Is(command, "PRESS") || Is(command, "RELEASE")) {
      // The count is tested first because port_slot reads arguments 0 and 1. If port_slot fails it
      // has already set the error, so nullopt is returned plainly. With exactly two arguments,
      // keys_from reports the missing key.
      if (argc < 2 || !port_slot())
        return argc < 2 ? fail("press and release take a port, a slot and keys") : std::nullopt;
      e.kind = Is(command, "PRESS") ? Kind::Press : Kind::Release;
      if (!keys_from(2, e.kind == Kind::Release)) return std::nullopt;
    } else if (Is(command, "STICK")) {
      if (argc != 4) return fail("stick takes a port, a slot, lx/ly/rx/ry and a byte");
      if (!port_slot()) return std::nullopt;
      const std::string_view which = arg(2);
      e.kind = Kind::Stick;
      // The numbers are positions in the sticks array, which scePadRead copies out unchanged as
      // right X, right Y, left X, left Y.
      if (Is(which, "RX"))
        e.c = 0;
      else if (Is(which, "RY"))
        e.c = 1;
      else if (Is(which, "LX"))
        e.c = 2;
      else if (Is(which, "LY"))
        e.c = 3;
      else
        return fail("unknown stick '" + Text(which) + "' (lx, ly, rx, ry)");
      if (!number_arg(3, 255, v, "a stick byte")) return std::nullopt;
      e.value = static_cast<u32>(v);
    } else if (Is(command, "PRESSURE")) {
      if (argc != 4) return fail("pressure takes a port, a slot, a key and a byte");
      if (!port_slot()) return std::nullopt;
      const u16 key = PadKeyFromName(arg(2));
      // An unknown name gives key 0 and skips the search, so it gets the same message as a key
      // without a pressure.
      const int index = key ? PressureIndexOf(key) : -1;
      if (index < 0) return fail("'" + Text(arg(2)) + "' has no pressure byte");
      e.kind = Kind::Pressure;
      e.c = index;
      if (!number_arg(3, 255, v, "a pressure")) return std::nullopt;
      e.value = static_cast<u32>(v);
    } else if (Is(command, "MODE")) {
      if (argc != 3) return fail("mode takes a port, a slot and digital or analog");
      if (!port_slot()) return std::nullopt;
      if (!Is(arg(2), "DIGITAL") && !Is(arg(2), "ANALOG")) return fail("mode is digital or analog");
      e.kind = Kind::Mode;
      e.value = Is(arg(2), "DIGITAL");
    } else if (Is(command, "WHEEL") || Is(command, "STEER") || Is(command, "WHEELSTATUS") || Is(command, "WHEELKEYS") ||
               Is(command, "PEDALS")) {
      const bool two = Is(command, "WHEELKEYS") || Is(command, "PEDALS");
      HostString upper = Text(command);
      // The message shows the command in capitals however it was typed.
      for (char& c : upper) c = UpperChar(c);
      if (argc != (two ? 3u : 2u))
        return fail(upper + (two ? " takes a device and two bytes" : " takes a device and a value"));
      if (!number_arg(0, kWheelCount - 1, v, "the wheel device")) return std::nullopt;
      e.a = static_cast<int>(v);
      if (Is(command, "WHEEL")) {
        e.kind = Kind::Wheel;
        // "none" is another way to write type 0.
        if (Is(arg(1), "NONE"))
          e.value = 0;
        else if (!number_arg(1, 4, v, "the wheel type"))
          return std::nullopt;
        else
          e.value = static_cast<u32>(v);
      } else if (Is(command, "STEER")) {
        e.kind = Kind::Steer;
        if (!number_arg(1, 65535, v, "the steering")) return std::nullopt;
        e.value = static_cast<u32>(v);
      } else if (Is(command, "WHEELSTATUS")) {
        e.kind = Kind::WheelStatus;
        if (!number_arg(1, 255, v, "the status")) return std::nullopt;
        e.value = static_cast<u32>(v);
      } else {
        e.kind = Is(command, "PEDALS") ? Kind::Pedals : Kind::WheelKeys;
        if (!number_arg(1, 255, v, "the first byte")) return std::nullopt;
        // Apply expects the first byte in c and the second in value, for both pedals and wheel
        // keys.
        e.c = static_cast<int>(v);
        if (!number_arg(2, 255, v, "the second byte")) return std::nullopt;
        e.value = static_cast<u32>(v);
      }
    } else {
      return fail("unknown command '" + Text(command) + "'");
    }
    // Reached only when the whole line was valid, and at most once per line, so no two events
    // share a line number.
    script.mEvents.push_back(e);
  }
  // By tick, lines of one tick in file order. Not stable_sort: its buffer would come from the
  // global operator new (the game's heap in the programs); the line number makes std::sort stable.
  std::sort(script.mEvents.begin(), script.mEvents.end(), [](const InputScriptEvent& x, const InputScriptEvent& y) {
    return x.tick != y.tick ? x.tick < y.tick : x.line < y.line;
  });
  return script;
}

std::optional<InputScript> InputScript::Load(const char* path, HostString& error) {
  // Binary mode keeps the bytes as stored, so the size limit counts what is in the file. A null
  // path is reported like a file that cannot be opened.
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    error = "cannot be opened";
    return std::nullopt;
  }
  HostString text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    // Tested before appending, so the text in memory stays within the limit; a file of exactly the
    // limit is accepted.
    if (text.size() + n > kMaxInputScriptBytes) {
      std::fclose(file);
      error = "is larger than " + Decimal(kMaxInputScriptBytes >> 20) + " MB";
      return std::nullopt;
    }
    text.append(chunk, n);
  }
  // fread returns 0 both at the end of the file and on an error, so the two are told apart here,
  // before fclose ends the use of the stream.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot be read";
    return std::nullopt;
  }
  return Parse(text, error);
}

// Keeps nothing between calls, so ticks may be asked for in any order, at the cost of replaying
// from the first event each time.
void InputScript::StateAt(u64 tick, HostInputState& out) const {
  out = HostInputState{};
  for (const auto& e : mEvents) {
    // The events are sorted by tick, so none after this one can apply.
    if (e.tick > tick) break;
    Apply(e, out);
  }
}

// Gives the same state as StateAt but applies each event once while ticks rise. With events at
// ticks 5, 5 and 9, sampling 5 applies two, sampling 8 none, and sampling 3 afterwards starts over
// and applies none.
void ScriptBackend::Sample(u64 inputTick, HostInputState& out) {
  // Ticks only go forward in a run; going back (tests) replays from the start.
  if (!mStarted || inputTick < mLastTick) {
    mState = HostInputState{};
    mNext = 0;
    mStarted = true;
  }
  const auto& events = mScript.Events();
  while (mNext < events.size() && events[mNext].tick <= inputTick) Apply(events[mNext++], mState);
  // Kept so that the next call can notice a step backwards.
  mLastTick = inputTick;
  out = mState;
}

}  // namespace padhost

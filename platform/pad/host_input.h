// What is plugged into the console and what its user holds: the host side of the pads, the
// multitaps and the USB steering wheels.
//
// A backend fills one HostInputState for the current input tick: "no controller" (nothing
// plugged in, the default) or a scripted input file (--input FILE, input_script.h). A keyboard and
// gamepad backend comes with the window. The pad library (pad.h) and the wheel server
// (platform/usb) read the state; the game's input module counts the input ticks here
// (HostInputNoteTick) so scripts can say from which tick a key is held.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

namespace padhost {

class InputScript;

constexpr int kPortCount = 2;
constexpr int kSlotsPerPort = 4;
constexpr int kWheelCount = 4;

// Kinds of controller a slot can hold.
enum class ControllerModel : u8 {
  None,
  Digital,     // digital pad: no extended ID, current ID 4
  DualShock,   // analog pad with vibration, no pressure mode
  DualShock2,  // analog pad with pressure-sensitive keys
};

// Key bits of the 16-bit held word, 1 = held, the console protocol's first key byte in the high
// half: SELECT 0x0100 ... LEFT 0x8000, L2 0x0001 ... SQUARE 0x0080.
enum PadKey : u16 {
  kKeyL2 = 0x0001,
  kKeyR2 = 0x0002,
  kKeyL1 = 0x0004,
  kKeyR1 = 0x0008,
  kKeyTriangle = 0x0010,
  kKeyCircle = 0x0020,
  kKeyCross = 0x0040,
  kKeySquare = 0x0080,
  kKeySelect = 0x0100,
  kKeyL3 = 0x0200,
  kKeyR3 = 0x0400,
  kKeyStart = 0x0800,
  kKeyUp = 0x1000,
  kKeyRight = 0x2000,
  kKeyDown = 0x4000,
  kKeyLeft = 0x8000,
};

// Pressure byte order of the protocol (analog bytes 4 to 15 of a read).
enum PressureIndex : int {
  kPressRight,
  kPressLeft,
  kPressUp,
  kPressDown,
  kPressTriangle,
  kPressCircle,
  kPressCross,
  kPressSquare,
  kPressL1,
  kPressR1,
  kPressL2,
  kPressR2,
  kPressureCount
};
// The key bit of each pressure byte.
extern const u16 kPressureKeys[kPressureCount];

struct ControllerState {
  ControllerModel model = ControllerModel::None;
  u16 keys = 0;                         // held keys
  u8 sticks[4] = {128, 128, 128, 128};  // right X, right Y, left X, left Y
  u8 pressure[kPressureCount] = {};     // 0 when the key is not held
  bool userDigital = false;             // the user switched the pad to digital with its ANALOG key
};

struct WheelState {
  u16 type = 0;  // 0 none, 1-4 the wheel kinds
  u8 keyA = 0;   // key byte A (high byte of the device record's key word)
  u8 keyB = 0;   // key byte B
  u16 steering = 32767;
  u8 pedal1 = 0;
  u8 pedal2 = 0;
  u8 status = 0;  // 8 or more: failed
};

struct HostInputState {
  bool multitap[kPortCount] = {};
  ControllerState slots[kPortCount][kSlotsPerPort];
  WheelState wheels[kWheelCount];
};

// Backends are host memory, whoever makes them.
class InputBackend : public ee::HostAllocated {
 public:
  virtual ~InputBackend() = default;
  // The state from the given input tick on.
  virtual void Sample(u64 inputTick, HostInputState& out) = 0;
};

// "No controller": nothing plugged in.
class NoControllerBackend final : public InputBackend {
 public:
  void Sample(u64, HostInputState& out) override { out = HostInputState{}; }
};

// A state held fixed until changed (tests).
class FixedBackend final : public InputBackend {
 public:
  void Sample(u64, HostInputState& out) override { out = mState; }
  HostInputState mState;
};

// Installs the backend (null: no controller) and samples it at once.
void SetInputBackend(std::unique_ptr<InputBackend> backend);
// Reads and parses the script of --input FILE before the game starts, so a script that cannot
// be used is reported at once; false with the reason in `error`. True when there is no --input.
bool LoadScriptFromHostOptions(ee::HostString& error);
// The script LoadScriptFromHostOptions read, until the backend takes it; null when there is none.
const InputScript* LoadedScriptFromHostOptions();
// The backend from the host options: the script of --input FILE when given (loaded here unless
// LoadScriptFromHostOptions did it; one that cannot be read is fatal, since the run would not be
// the one asked for), else no controller. Done once, by the pad library's initialisation.
void InstallBackendFromHostOptions();
InputBackend* CurrentBackend();

// Samples the backend for the current tick when it has not been sampled for it yet.
const HostInputState& CurrentInput();
// Called by the input module at the end of every input tick.
void HostInputNoteTick();
u64 HostInputTick();
// Back to tick 0 with no controller (tests).
void ResetHostInputForTest();

}  // namespace padhost

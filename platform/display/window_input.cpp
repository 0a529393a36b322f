/*
 * Turns what SDL reports as held on the keyboard and on one gamepad into a single pad state, fresh
 * on each request. Sample takes a snapshot through ReadControls, and MapWindowControls, which
 * touches no SDL state, converts it to key bits, pressures and stick bytes. InstallWindowInput
 * hands the backend over once the window has opened, so SDL is already initialised when samples
 * are taken.
 */
#include "platform/display/window_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>

#include "platform/ee/host_memory.h"
#include "platform/host/host.h"

namespace display {

namespace {

// Shifts the signed range up to start at zero and keeps the high byte: -32768 gives 0, 0 gives
// 128, 32767 gives 255.
u8 StickByte(s16 v) { return u8((s32(v) + 32768) >> 8); }

// Scales with truncation, so raw values up to 128 give 0 and 129 is the first to give 1; 16384
// gives 127.
u8 TriggerByte(u16 v) { return u8(std::min<u32>(v, 32767) * 255 / 32767); }

WindowControls ReadControls() {
  WindowControls c;
  const u8* k = SDL_GetKeyboardState(nullptr);
  if (k) {
    c.up = k[SDL_SCANCODE_UP];
    c.down = k[SDL_SCANCODE_DOWN];
    c.left = k[SDL_SCANCODE_LEFT];
    c.right = k[SDL_SCANCODE_RIGHT];
    c.cross = k[SDL_SCANCODE_Z];
    c.circle = k[SDL_SCANCODE_X];
    c.square = k[SDL_SCANCODE_A];
    c.triangle = k[SDL_SCANCODE_S];
    c.l1 = k[SDL_SCANCODE_Q];
    c.r1 = k[SDL_SCANCODE_W];
    c.l2 = k[SDL_SCANCODE_1];
    c.r2 = k[SDL_SCANCODE_2];
    c.start = k[SDL_SCANCODE_RETURN];
    c.select = k[SDL_SCANCODE_BACKSPACE];
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    // Finds only controllers already opened, which the window backend does at start-up and on a
    // device-added event; an unopened one is skipped.
    SDL_GameController* g = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
    if (!g) continue;
    auto b = [g](SDL_GameControllerButton button) { return SDL_GameControllerGetButton(g, button) != 0; };
    // Buttons are OR-ed in, so a key held on the keyboard stays held whatever the gamepad says.
    c.up |= b(SDL_CONTROLLER_BUTTON_DPAD_UP);
    c.down |= b(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    c.left |= b(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    c.right |= b(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    c.cross |= b(SDL_CONTROLLER_BUTTON_A);
    c.circle |= b(SDL_CONTROLLER_BUTTON_B);
    c.square |= b(SDL_CONTROLLER_BUTTON_X);
    c.triangle |= b(SDL_CONTROLLER_BUTTON_Y);
    c.l1 |= b(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    c.r1 |= b(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    c.l3 |= b(SDL_CONTROLLER_BUTTON_LEFTSTICK);
    c.r3 |= b(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
    c.start |= b(SDL_CONTROLLER_BUTTON_START);
    c.select |= b(SDL_CONTROLLER_BUTTON_BACK);
    c.leftX = SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTX);
    c.leftY = SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTY);
    c.rightX = SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_RIGHTX);
    c.rightY = SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_RIGHTY);
    // A negative reading is raised to 0 before the cast; -1 would otherwise become 65535 and count
    // as a full press.
    c.l2Analog = u16(std::max<s16>(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0));
    c.r2Analog = u16(std::max<s16>(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0));
    break;  // the first gamepad is the pad
  }
  return c;
}

// Host memory like every input backend; deleted through the pad's unique_ptr.
class WindowInputBackend final : public padhost::InputBackend {
 public:
  void Sample(u64, padhost::HostInputState& out) override {
    ee::PlatformMemoryScope platformMemory;
    out = padhost::HostInputState{};
    // Refreshes the state read below but leaves events queued, so Poll still receives them.
    SDL_PumpEvents();
    out.slots[0][0] = MapWindowControls(ReadControls());
  }
};

}  // namespace

padhost::ControllerState MapWindowControls(const WindowControls& c) {
  using namespace padhost;
  ControllerState s;
  s.model = ControllerModel::DualShock2;
  // L2 and R2 are absent here because their bits follow from the trigger bytes below.
  struct Key {
    bool held;
    u16 bit;
  } keys[] = {{c.up, kKeyUp},       {c.down, kKeyDown},     {c.left, kKeyLeft},     {c.right, kKeyRight},
              {c.cross, kKeyCross}, {c.circle, kKeyCircle}, {c.square, kKeySquare}, {c.triangle, kKeyTriangle},
              {c.l1, kKeyL1},       {c.r1, kKeyR1},         {c.l3, kKeyL3},         {c.r3, kKeyR3},
              {c.start, kKeyStart}, {c.select, kKeySelect}};
  for (const Key& k : keys)
    if (k.held) s.keys |= k.bit;
  const u8 l2 = c.l2 ? 255 : TriggerByte(c.l2Analog);
  const u8 r2 = c.r2 ? 255 : TriggerByte(c.r2Analog);
  if (l2) s.keys |= kKeyL2;
  if (r2) s.keys |= kKeyR2;
  for (int i = 0; i < kPressureCount; ++i) s.pressure[i] = (s.keys & kPressureKeys[i]) ? 255 : 0;
  // Must follow the loop, which writes only 0 or 255: a trigger at 16384 keeps its 127 this way.
  s.pressure[kPressL2] = l2;
  s.pressure[kPressR2] = r2;
  // The right stick comes first, then the left, X before Y.
  s.sticks[0] = StickByte(c.rightX);
  s.sticks[1] = StickByte(c.rightY);
  s.sticks[2] = StickByte(c.leftX);
  s.sticks[3] = StickByte(c.leftY);
  return s;
}

void InstallWindowInput() {
  if (!HostOptions().input.empty()) return;
  padhost::SetInputBackend(std::unique_ptr<padhost::InputBackend>(new WindowInputBackend()));
}

}  // namespace display

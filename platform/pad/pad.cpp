/*
 * Answers the pad and multitap calls from the current host input plus a small model kept for each
 * port and slot. Most pad calls first go through Sync, which compares the model with what the host
 * has plugged in and resets it when the controller changed. Mode commands change the model at once
 * but mark it busy, and repeated scePadGetState calls count that down. scePadRead then lays out
 * keys, sticks and pressures according to the modes in force. All of this state sits in one static
 * Library without locking.
 */
#include "platform/pad/pad.h"

#include <cstring>

#include "platform/pad/host_input.h"

namespace {

using padhost::ControllerModel;
using padhost::ControllerState;

// A mode command takes this many state queries to finish.
constexpr int kCommandQueries = 2;

// What the library remembers of one slot between calls. Apart from open, it belongs to the plugged
// controller and is lost when the model changes.
struct SlotModel {
  bool open = false;
  ControllerModel model = ControllerModel::None;  // what the modes below belong to
  bool userDigital = false;
  bool analog = false;
  bool pressure = false;
  bool locked = false;
  // State queries left until the running command is finished; 0 when idle.
  int busy = 0;
  u8 actuators[6] = {};
};

struct Library {
  bool started = false;
  bool mtapOpen[padhost::kPortCount] = {};
  SlotModel slots[padhost::kPortCount][padhost::kSlotsPerPort];
};

Library& Lib() {
  static Library lib;
  return lib;
}

bool ValidPortSlot(s32 port, s32 slot) {
  return port >= 0 && port < padhost::kPortCount && slot >= 0 && slot < padhost::kSlotsPerPort;
}

bool Extended(ControllerModel m) { return m == ControllerModel::DualShock || m == ControllerModel::DualShock2; }

// 7 in analog mode, 4 in digital mode; pressure mode does not change it.
s32 CurrentId(const SlotModel& s) { return s.analog ? 7 : 4; }

// What the host says is plugged in at port/slot: nothing behind a missing multitap.
const ControllerState* Plugged(s32 port, s32 slot) {
  const auto& input = padhost::CurrentInput();
  // Slot 0 is the port itself and needs no multitap. The port indexes the array unchecked, so
  // callers validate it first.
  if (slot > 0 && !input.multitap[port]) return nullptr;
  const ControllerState& c = input.slots[port][slot];
  return c.model == ControllerModel::None ? nullptr : &c;
}

// Brings the slot's model in line with the host: a new controller starts in digital mode, as a
// pad does when it is plugged in; the user's ANALOG key drops analog and pressure modes.
SlotModel* Sync(s32 port, s32 slot, const ControllerState** plugged) {
  if (!ValidPortSlot(port, slot)) return nullptr;
  SlotModel& s = Lib().slots[port][slot];
  const ControllerState* c = Plugged(port, slot);
  const ControllerModel model = c ? c->model : ControllerModel::None;
  if (model != s.model) {
    // The game's open call outlives a change of controller; everything else, a running command
    // included, starts anew.
    const bool open = s.open;
    s = SlotModel{};
    s.open = open;
    s.model = model;
  }
  if (c) {
    // Acts only on the change from off to on. While the setting merely stays on, a later
    // scePadSetMainMode can turn analog on again.
    if (c->userDigital && !s.userDigital) {
      s.analog = false;
      s.pressure = false;
    }
    s.userDigital = c->userDigital;
  }
  if (plugged) *plugged = c;
  return &s;
}

// The count makes the next two scePadGetState calls report an executing command and the third a
// stable pad.
void StartCommand(SlotModel& s) { s.busy = kCommandQueries; }

}  // namespace

s32 scePadInit(s32) {
  padhost::InstallBackendFromHostOptions();
  Lib().started = true;
  return 1;
}

s32 scePadEnd() {
  Lib().started = false;
  return 1;
}

s32 scePadPortOpen(s32 port, s32 slot, void* workArea) {
  // The work area is only tested for null; the slot's state lives in Library.
  if (!ValidPortSlot(port, slot) || !workArea) return 0;
  Lib().slots[port][slot].open = true;
  return 1;
}

s32 scePadPortClose(s32 port, s32 slot) {
  if (!ValidPortSlot(port, slot)) return 0;
  Lib().slots[port][slot].open = false;
  return 1;
}

// An unopened slot and an empty one both read as disconnected.
s32 scePadGetState(s32 port, s32 slot) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !s->open || !c) return scePadStateDiscon;
  if (s->busy > 0) {
    // The one place where a command advances. Other calls look at busy without lowering it, so the
    // caller has to keep polling the state.
    --s->busy;
    return scePadStateExecCmd;
  }
  return scePadStateStable;
}

// Unlike scePadGetState, this neither needs the slot open nor moves the command forward.
s32 scePadGetReqState(s32 port, s32 slot) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !c) return scePadReqStateFaild;
  return s->busy > 0 ? scePadReqStateBusy : scePadReqStateComplete;
}

s32 scePadInfoMode(s32 port, s32 slot, s32 term, s32 offset) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !s->open || !c) return 0;
  switch (term) {
    case InfoModeCurID:
      return CurrentId(*s);
    case InfoModeCurExID:
      return Extended(s->model) ? CurrentId(*s) : 0;
    case InfoModeCurExOffs:
      return s->analog ? 1 : 0;
    case InfoModeIdTable:
      if (!Extended(s->model)) return offset == -1 ? 0 : 0;
      // Offset -1 asks for the table's length; offsets 0 and 1 then give the IDs 4 and 7, the same
      // positions scePadSetMainMode takes.
      if (offset == -1) return 2;
      return offset == 0 ? 4 : offset == 1 ? 7 : 0;
    default:
      return 0;
  }
}

s32 scePadInfoAct(s32 port, s32 slot, s32 actuator, s32 term) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !c || !Extended(s->model)) return 0;
  // -1 asks for the count, so it is handled before the range check that would refuse it.
  if (actuator == -1) return 2;
  if (actuator < 0 || actuator > 1) return 0;
  // Terms: 0 function (1 motor), 1 sub-function, 2 current draw, 3 data length.
  static const s32 kTerms[2][4] = {{1, 0, 10, 1}, {1, 1, 20, 8}};
  // Actuator 1 with term 2, for example, gives 20.
  return term >= 0 && term < 4 ? kTerms[actuator][term] : 0;
}

s32 scePadSetActAlign(s32 port, s32 slot, const u8* data) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  // A command is refused while another is running, so the caller must wait for the state to settle
  // and try again.
  if (!s || !c || !data || !Extended(s->model) || s->busy > 0) return 0;
  StartCommand(*s);
  return 1;
}

// Takes effect at once: it starts no command and is accepted while one runs. data must hold six
// bytes.
s32 scePadSetActDirect(s32 port, s32 slot, const u8* data) {
  if (!ValidPortSlot(port, slot) || !data) return 0;
  std::memcpy(Lib().slots[port][slot].actuators, data, 6);
  return 1;
}

s32 scePadSetMainMode(s32 port, s32 slot, s32 offset, s32 lock) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !c || !Extended(s->model) || s->busy > 0) return 0;
  s->analog = offset == 1;
  // Pressure mode exists only on top of analog mode, so leaving analog ends it too.
  if (!s->analog) s->pressure = false;
  s->locked = lock == 3;
  StartCommand(*s);
  return 1;
}

s32 scePadInfoPressMode(s32 port, s32 slot) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  return s && c && s->model == ControllerModel::DualShock2 ? 1 : 0;
}

s32 scePadEnterPressMode(s32 port, s32 slot) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  // Needs analog mode first. A caller that has just sent scePadSetMainMode is refused until that
  // command has finished.
  if (!s || !c || s->model != ControllerModel::DualShock2 || !s->analog || s->busy > 0) return 0;
  s->pressure = true;
  StartCommand(*s);
  return 1;
}

s32 scePadExitPressMode(s32 port, s32 slot) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !c || s->busy > 0) return 0;
  s->pressure = false;
  StartCommand(*s);
  return 1;
}

// Returns how many bytes are valid: 4 digital, 8 analog, 20 with pressures.
s32 scePadRead(s32 port, s32 slot, u8* data) {
  const ControllerState* c = nullptr;
  SlotModel* s = Sync(port, slot, &c);
  if (!s || !s->open || !c || !data) return 0;
  // Clears the full 32 bytes, so the buffer must be that large even though fewer are reported.
  std::memset(data, 0, kPadDataSize);
  data[0] = 0;
  // The low digit counts pairs of bytes after the first two: 1, 3 and 9 pairs give the 4, 8 and 20
  // bytes returned below.
  data[1] = !s->analog ? 0x41 : s->pressure ? 0x79 : 0x73;
  // The host sets a bit for a held key and the pad data clears it. Keys 0x0001 become 0xFFFE,
  // stored high byte first as 0xFF, 0xFE.
  const u16 pressedLow = static_cast<u16>(~c->keys);
  data[2] = static_cast<u8>(pressedLow >> 8);
  data[3] = static_cast<u8>(pressedLow & 0xFF);
  if (!s->analog) {
    // These bytes lie past the returned count, but a caller that reads them anyway finds centred
    // sticks.
    for (int i = 4; i < 8; ++i) data[i] = 0x80;
    return 4;
  }
  std::memcpy(data + 4, c->sticks, 4);
  if (!s->pressure) return 8;
  std::memcpy(data + 8, c->pressure, padhost::kPressureCount);
  return 20;
}

s32 sceMtapInit() { return 1; }

s32 sceMtapPortOpen(s32 port) {
  if (port < 0 || port >= padhost::kPortCount) return 0;
  Lib().mtapOpen[port] = true;
  return 1;
}

s32 sceMtapPortClose(s32 port) {
  if (port < 0 || port >= padhost::kPortCount) return 0;
  Lib().mtapOpen[port] = false;
  return 1;
}

s32 sceMtapGetConnection(s32 port) {
  // The port must have been opened here first; a multitap present on the host alone is not
  // reported.
  if (port < 0 || port >= padhost::kPortCount || !Lib().mtapOpen[port]) return 0;
  return padhost::CurrentInput().multitap[port] ? 1 : 0;
}

namespace pad {

// Gives back the six bytes of the last scePadSetActDirect, or zeros for an invalid slot or after
// the controller changed.
void LastActuators(s32 port, s32 slot, u8 out[6]) {
  if (!ValidPortSlot(port, slot)) {
    std::memset(out, 0, 6);
    return;
  }
  std::memcpy(out, Lib().slots[port][slot].actuators, 6);
}

bool IsPortOpen(s32 port, s32 slot) { return ValidPortSlot(port, slot) && Lib().slots[port][slot].open; }

void ResetForTest() { Lib() = Library{}; }

}  // namespace pad

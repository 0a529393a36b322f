/*
 * Brings each pad through a set-up of numbered phases, advanced by repeated Update calls, until
 * its keys and analog bytes can be read. EnumerateControllers opens the pads and runs the set-up
 * for a fixed number of fields; after that the manager's Update watches the multitaps and steps
 * the pads in the active list. The outside functions address pads by their place in that list, not
 * by port and slot, so the second port's pads move when a multitap on the first comes or goes.
 */
#include "input/pad_manager.h"

#include <cstring>

#include "core/debug_output.h"
#include "platform/ee/clock.h"
#include "platform/pad/pad.h"

static_assert(sizeof(PS2PAD) == 320);

// Assigns byte 0 of the direct data to actuator 0 and byte 1 to actuator 1, the order SetActuator
// fills them in; 0xFF marks an unused byte.
const u8 kPadActuatorAlign[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};

// Pad types, as the state machine sets them:
//   1 no extended ID and an ID other than 4 and 2, or an extended ID other than 0, 4, 7
//   2 no extended ID and ID 4 (digital), or a pad without actuators
//   3 actuators set up and analog mode not wanted
//   4 extended ID 7 without a pressure mode (analog)
//   5 extended ID 7 with pressure mode entered
//   6 no extended ID and ID 2
int PS2PAD::Open(s16 port, s16 slot, u8 analogWanted, u8 option) {
  // A pad that is already open keeps its port, slot and options; the new arguments are ignored.
  if (mOpen) return 1;
  mState = PS2PADSTATE{};
  if (!scePadPortOpen(port, slot, mWorkArea)) return 0;
  mPort = port;
  mSlot = slot;
  mAnalogWanted = analogWanted;
  mOption = option;
  mOpen = 1;
  return 1;
}

void PS2PAD::Close() {
  if (!mOpen) return;
  scePadPortClose(mPort, mSlot);
  mOpen = 0;
}

// Bit 2 is set in the extended IDs 4 and 7, the two whose set-up aligns actuators. Both values are
// sent each time, so changing one motor keeps the other's level.
int PS2PAD::SetActuator(int index, u8 value) {
  if (!(mState.extendedId & 4) || index < 0 || index > 1) return 0;
  mState.actuators[index] = value;
  u8 direct[6] = {mState.actuators[0], mState.actuators[1], 0, 0, 0, 0};
  scePadSetActDirect(mPort, mSlot, direct);
  return 1;
}

void PS2PAD::Update() {
  if (!mOpen) return;
  PS2PADSTATE& s = mState;
  const s32 st = scePadGetState(mPort, mSlot);
  // Back to phase 0, so that a pad plugged in again goes through the whole set-up.
  if (st == scePadStateDiscon || st == scePadStateError) {
    s.type = 0;
    s.phase = 0;
  }
  const bool live = st == scePadStateStable || st == scePadStateFindCTP1;
  // Past the analog set-up, a pad that lost its ID or fell back to digital starts over.
  if (s.phase >= 70 && live) {
    s.currentId = static_cast<u8>(scePadInfoMode(mPort, mSlot, InfoModeCurID, 0));
    if (s.currentId == 0) {
      s.phase = 0;
    } else {
      s.extendedId = static_cast<u8>(scePadInfoMode(mPort, mSlot, InfoModeCurExID, 0));
      if (s.extendedId == 4) s.phase = 0;
    }
  }

  auto read = [&]() {
    if (!live) return;
    u8 data[kPadDataSize] = {};
    // A failed read leaves the last keys and analog bytes standing.
    if (scePadRead(mPort, mSlot, data) > 0 && data[0] == 0) {
      if (s.extendedId == 7 && (data[1] & 0x0F) == 1) s.phase = 40;
      // The pad reports 0 for a pressed key, so the word is inverted: bytes 0xFF and 0xBF become
      // 0x0040, one key held.
      s.keys = static_cast<u16>(~((data[2] << 8) | data[3]));
      std::memcpy(s.analog, data + 4, sizeof s.analog);
      if (data[1] != 0) {
        // Comes after the jump to 40 and overrules it: a mode byte going from 0x79 to 0x41 ends in
        // phase 0.
        if (s.modeByte != 0 && s.modeByte != data[1]) s.phase = 0;
        s.modeByte = data[1];
      }
    }
  };
  auto actuatorSetup = [&]() {
    if (scePadInfoAct(mPort, mSlot, -1, 0) == 0) {
      s.type = 2;
      s.phase = kPadReadyPhase;
    }
    // The step leads from 40 to 41 or from 74 to 75, where the request's result is awaited. If the
    // request is not accepted the phase stays and the next Update tries again.
    if (scePadSetActAlign(mPort, mSlot, kPadActuatorAlign)) ++s.phase;
  };

  switch (s.phase) {
    case 0:
      if (!live) break;
      s.currentId = static_cast<u8>(scePadInfoMode(mPort, mSlot, InfoModeCurID, 0));
      // The pad has not identified itself yet, so the phase stays 0 and the next Update asks
      // again.
      if (s.currentId == 0) break;
      s.extendedId = static_cast<u8>(scePadInfoMode(mPort, mSlot, InfoModeCurExID, 0));
      switch (s.extendedId) {
        case 4:
          s.phase = 40;
          break;
        case 7:
          s.phase = 70;
          break;
        case 0:
          s.type = s.currentId == 4 ? 2 : s.currentId == 2 ? 6 : 1;
          s.phase = kPadReadyPhase;
          break;
        default:
          s.type = 1;
          s.phase = kPadReadyPhase;
          break;
      }
      break;
    // Waits until the mode change has been carried out, then identifies the pad afresh, as its
    // extended ID may now lead to phase 70.
    case 10:
      if (scePadGetState(mPort, mSlot) != scePadStateExecCmd) s.phase = 0;
      break;
    case 40:
    case 74:
      actuatorSetup();
      break;
    case 41: {
      const s32 req = scePadGetReqState(mPort, mSlot);
      if (req == scePadReqStateFaild) {
        s.phase = 40;
      } else if (req == scePadReqStateComplete) {
        if (mAnalogWanted) {
          if (scePadSetMainMode(mPort, mSlot, 1, 3)) s.phase = 10;
        } else {
          s.type = 3;
          s.phase = kPadReadyPhase;
        }
      }
      break;
    }
    case 70:
      // A pad without a pressure mode skips 71 and 72 and joins the other path at 73.
      if (scePadInfoPressMode(mPort, mSlot) != 1) {
        s.type = 4;
        s.phase = 73;
        break;
      }
      s.phase = 71;
      [[fallthrough]];
    case 71:
      if (scePadEnterPressMode(mPort, mSlot)) s.phase = 72;
      break;
    case 72: {
      const s32 req = scePadGetReqState(mPort, mSlot);
      if (req == scePadReqStateFaild) {
        s.phase = 71;
      } else if (req == scePadReqStateComplete) {
        s.type = 5;
        ++s.phase;
      }
      break;
    }
    case 73:
      // The actuator request waits until the pad is stable again after the mode change.
      if (st == scePadStateStable) s.phase = 74;
      break;
    case 75: {
      const s32 req = scePadGetReqState(mPort, mSlot);
      if (req == scePadReqStateFaild) {
        s.phase = 74;
      } else if (req == scePadReqStateComplete) {
        s.phase = kPadReadyPhase;
        // Reads in the same Update, so the pad need not wait another tick for its first data.
        read();
      }
      break;
    }
    default:
      read();
      break;
  }
}

void PS2PADMANAGER::Init() {
  // Starting from 0 makes Update see an attached multitap as a change, unless EnumerateControllers
  // has recorded it first.
  mMultitap[0] = mMultitap[1] = 0;
  for (int port = 0; port < 2; ++port) mMultitapOpened[port] = sceMtapPortOpen(port) == 1;
}

bool PS2PADMANAGER::IsMultitapConnected(int port) const { return sceMtapGetConnection(port) == 1; }

// Without multitaps the list is mPads[0], mPads[4]; with one on port 0 it is mPads[0] to mPads[4],
// which moves the second port's pad from index 1 to 4.
void PS2PADMANAGER::RebuildList() {
  int n = 0;
  for (int port = 0; port < 2; ++port) {
    mpActive[n++] = &mPads[port * 4];
    if (mMultitap[port])
      for (int slot = 1; slot < 4; ++slot) mpActive[n++] = &mPads[port * 4 + slot];
  }
  mActiveCount = n;
  for (; n < kPadSlotCount; ++n) mpActive[n] = nullptr;
}

int PS2PADMANAGER::EnumerateControllers(int reopen) {
  // Without reopen just the list is rebuilt, and the count returned is that of the last full
  // enumeration.
  if (reopen) {
    for (auto& pad : mPads) {
      pad.Close();
      pad.mState = PS2PADSTATE{};
    }
    for (int port = 0; port < 2; ++port) mMultitap[port] = IsMultitapConnected(port);
    // Every slot is tried, multitap or not, because Update's later call with reopen 0 opens
    // nothing.
    for (int port = 0; port < 2; ++port)
      for (int slot = 0; slot < 4; ++slot) mPads[port * 4 + slot].Open(port, slot, 1, 0);
    // The console clears the GS's VSync flag and polls for it; the platform's field wait is that
    // poll, and costs no wall time in virtual time.
    for (int field = 0; field < kPadEnumerationFields; ++field) {
      for (auto& pad : mPads) pad.Update();
      ee::ClockWaitVBlank();
    }
    int found = 0;
    for (int port = 0; port < 2; ++port)
      for (int slot = 0; slot < 4; ++slot) {
        const PS2PAD& pad = mPads[port * 4 + slot];
        if (pad.GetType() == 0) continue;
        ++found;
        DebugPrintf("Pad is connected to port %d, slot %d (padtype=%d)!\n", port, slot, pad.GetType());
      }
    DebugPrintf("PS2PADMANAGER::EnumerateControllers found %d controllers\n", found);
    mFoundCount = found;
  }
  RebuildList();
  return mFoundCount;
}

int PS2PADMANAGER::Update() {
  bool changed = false;
  for (int port = 0; port < 2; ++port) {
    const s32 now = IsMultitapConnected(port) ? 1 : 0;
    if (now != mMultitap[port]) {
      DebugPrintf("**** MULTITAP state change\n");
      mMultitap[port] = now;
      changed = true;
    }
  }
  // Rebuilt before the pads are stepped, so newly listed ones are updated in this same call.
  if (changed) EnumerateControllers(0);
  for (int i = 0; i < mActiveCount; ++i)
    if (mpActive[i]) mpActive[i]->Update();
  return 1;
}

// Cleared flags, and Close's own check, make a second call harmless.
void PS2PADMANAGER::Shutdown() {
  for (int port = 0; port < 2; ++port)
    if (mMultitapOpened[port]) {
      sceMtapPortClose(port);
      mMultitapOpened[port] = 0;
    }
  for (auto& pad : mPads) pad.Close();
}

PS2PADMANAGER& PadManager() {
  static PS2PADMANAGER manager;
  return manager;
}

namespace {
u8 gPadInput[24];
}

// All pads share one buffer, so the result holds only until the next call. The keys go back high
// byte first, with 1 for held, and bytes 0 and 1 stay 0.
const u8* GetPadInput(int listIndex) {
  const PS2PAD* pad = PadManager().ListEntry(listIndex);
  if (!pad) return nullptr;
  const PS2PADSTATE& s = pad->GetStateBlock();
  gPadInput[2] = static_cast<u8>(s.keys >> 8);
  gPadInput[3] = static_cast<u8>(s.keys & 0xFF);
  std::memcpy(gPadInput + 4, s.analog, sizeof s.analog);
  return gPadInput;
}

s32 GetPadType(int listIndex) {
  const PS2PAD* pad = PadManager().ListEntry(listIndex);
  // A pad still in its set-up also gives -1, even if its type is already known.
  if (!pad || !pad->IsReady() || pad->GetType() == 0) return -1;
  return pad->GetType();
}

void SetPadVibration(int listIndex, int smallOn, u8 bigLevel) {
  PS2PAD* pad = PadManager().ListEntry(listIndex);
  if (!pad) return;
  // Actuator 0 is only switched on or off, while actuator 1 takes a level from 0 to 255.
  pad->SetActuator(0, smallOn ? 1 : 0);
  pad->SetActuator(1, bigLevel);
}

// The pad manager: the console's two controller ports through the pad and multitap libraries.
//
// Eight pad slots (port 0 slots 0-3, then port 1 slots 0-3), each with a state machine that
// detects the controller, sets analog mode and pressure-sensitive mode where the controller has
// them and then reads it every frame. The active list holds the slots in use with the current
// multitap connections; its index is the player number the local input reads pads by.
//
// Started by the platform start-up (Init, EnumerateControllers with reopen), stepped by the
// platform poll every displayed frame, shut down when the program leaves. Main thread only.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr int kPadSlotCount = 8;
constexpr int kPadEnumerationFields = 90;
constexpr int kPadReadyPhase = 99;

// What the input layer reads of a pad.
struct PS2PADSTATE {
  s32 type;  // 0 none, 1-6 (pad_manager.cpp lists when each is set)
  u8 currentId;
  u8 extendedId;
  u8 modeByte;  // second byte of the last read; 0 before the first
  u8 phase;
  u8 actuators[2];  // small motor 0/1, big motor 0-255
  u16 keys;         // 1 = held; first key byte in the high half
  u8 analog[16];    // bytes 4-19 of the last read
};
static_assert(sizeof(PS2PADSTATE) == 28);
static_assert(offsetof(PS2PADSTATE, keys) == 10);
static_assert(offsetof(PS2PADSTATE, analog) == 12);

class PS2PAD {
 public:
  // 1 when open (or already open), 0 when the library refused the port.
  int Open(s16 port, s16 slot, u8 analogWanted, u8 option);
  void Close();
  // One step of the state machine (only while open).
  void Update();
  const PS2PADSTATE& GetStateBlock() const { return mState; }
  s32 GetType() const { return mState.type; }
  bool IsReady() const { return mState.phase == kPadReadyPhase; }
  // Only for pads with vibration (extended ID 4 or 7): stores and sends the motor byte; 1, else 0.
  int SetActuator(int index, u8 value);

  alignas(64) u8 mWorkArea[256] = {};
  PS2PADSTATE mState{};
  s16 mPort = 0;
  s16 mSlot = 0;
  u8 mOpen = 0;
  u8 mAnalogWanted = 0;
  u8 mOption = 0;
};

// The actuator alignment of every pad: motor 0 from byte 0, motor 1 from byte 1.
extern const u8 kPadActuatorAlign[6];

class PS2PADMANAGER {
 public:
  // Opens the multitap on both ports and remembers which opened.
  void Init();
  // With reopen: clears and opens all eight slots and steps them for 90 fields, printing what it
  // found. Always rebuilds the active list. Returns the count of the last reopening enumeration.
  int EnumerateControllers(int reopen);
  // Every displayed frame: multitap changes rebuild the list; each listed pad steps once. 1.
  int Update();
  void Shutdown();
  bool IsMultitapConnected(int port) const;

  PS2PAD* ListEntry(int index) const { return index >= 0 && index < kPadSlotCount ? mpActive[index] : nullptr; }

  PS2PAD mPads[kPadSlotCount];
  s32 mMultitap[2] = {};
  s32 mMultitapOpened[2] = {};
  PS2PAD* mpActive[kPadSlotCount] = {};
  s32 mActiveCount = 0;
  s32 mFoundCount = 0;

 private:
  void RebuildList();
};

// The one pad manager of the program.
PS2PADMANAGER& PadManager();

// The shared 24-byte pad input record of the pad at a list position (bytes 2-3 keys, high byte
// first; 4-19 analog), or null when none is there. Rewritten by every call.
const u8* GetPadInput(int listIndex);
// -1 when there is no pad there, it is not ready, or its type is 0; else its type.
s32 GetPadType(int listIndex);
void SetPadVibration(int listIndex, int smallOn, u8 bigLevel);

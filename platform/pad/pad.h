// The console's pad and multitap libraries, answered from the host input (host_input.h).
//
// Each port/slot opened with scePadPortOpen models the controller plugged in there: its IDs, its
// analog and pressure modes, its mode commands (which run for a couple of queries before they
// finish, as the controller answers over the serial bus), and the 20-byte data of a read. IDs:
// current ID 4 in digital mode and 7 in analog mode; the extended ID is 0 for a pad without the
// extended protocol, else the current ID again (4 or 7). A pad starts in digital mode when it is
// plugged in, and the user can drop it back to digital with its ANALOG key (a script's "mode").
//
// A read gives: byte 0 status (0), byte 1 mode (0x41 digital, 0x73 analog, 0x79 analog with
// pressures), bytes 2-3 the key bytes (0 = held), bytes 4-7 right X, right Y, left X, left Y,
// bytes 8-19 the pressures (RIGHT, LEFT, UP, DOWN, TRIANGLE, CIRCLE, CROSS, SQUARE, L1, R1, L2, R2).
//
// Main thread only.
#pragma once

#include "platform/ee/types.h"

// scePadGetState
constexpr s32 scePadStateDiscon = 0;
constexpr s32 scePadStateFindPad = 1;
constexpr s32 scePadStateFindCTP1 = 2;
constexpr s32 scePadStateExecCmd = 5;
constexpr s32 scePadStateStable = 6;
constexpr s32 scePadStateError = 7;
// scePadGetReqState
constexpr s32 scePadReqStateComplete = 0;
constexpr s32 scePadReqStateFaild = 1;
constexpr s32 scePadReqStateBusy = 2;
// scePadInfoMode terms
constexpr s32 InfoModeCurID = 1;
constexpr s32 InfoModeCurExID = 2;
constexpr s32 InfoModeCurExOffs = 3;
constexpr s32 InfoModeIdTable = 4;

constexpr s32 kPadDataSize = 32;  // the read buffer the library fills (20 bytes used)

s32 scePadInit(s32 mode);  // 1
s32 scePadEnd();
// 1 when opened (the port/slot exists), 0 otherwise. The work area is the caller's 256 bytes.
s32 scePadPortOpen(s32 port, s32 slot, void* workArea);
s32 scePadPortClose(s32 port, s32 slot);
s32 scePadGetState(s32 port, s32 slot);
s32 scePadGetReqState(s32 port, s32 slot);
s32 scePadInfoMode(s32 port, s32 slot, s32 term, s32 offset);
// Number of actuators (offset -1), or an actuator's property; 0 when there are none.
s32 scePadInfoAct(s32 port, s32 slot, s32 actuator, s32 term);
s32 scePadSetActAlign(s32 port, s32 slot, const u8* data);   // 1 accepted
s32 scePadSetActDirect(s32 port, s32 slot, const u8* data);  // 1
// offset 1 analog, 0 digital; lock 3 locks the mode. 1 accepted.
s32 scePadSetMainMode(s32 port, s32 slot, s32 offset, s32 lock);
s32 scePadInfoPressMode(s32 port, s32 slot);   // 1 when the pad has a pressure mode
s32 scePadEnterPressMode(s32 port, s32 slot);  // 1 accepted
s32 scePadExitPressMode(s32 port, s32 slot);
// Fills data with the last frame's 20 bytes; returns the byte count, 0 when nothing arrived.
s32 scePadRead(s32 port, s32 slot, u8* data);

s32 sceMtapInit();
s32 sceMtapPortOpen(s32 port);   // 1
s32 sceMtapPortClose(s32 port);  // 1
// 1 when a multitap is connected to the port, 0 when not.
s32 sceMtapGetConnection(s32 port);

namespace pad {

// The motor values last sent to a slot (tests of vibration).
void LastActuators(s32 port, s32 slot, u8 out[6]);
bool IsPortOpen(s32 port, s32 slot);
// Closes everything and forgets the controllers' modes (tests).
void ResetForTest();

}  // namespace pad

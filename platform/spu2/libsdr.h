// The sound library's remote calls (the console's libsdr): the main processor asks the sound
// library on the I/O processor (LIBSD, served by SDRDRV) to set voice and core registers, read a
// voice's address and move data into sound memory. Every call completes before it returns.
//
// Voice parameters and addresses carry the voice code ((voice mod 24) << 1 | core) in bits 0-5;
// core parameters and attributes carry the core number in bit 0.
#pragma once

#include "platform/ee/types.h"

// Command numbers of sceSdRemote.
constexpr s32 rSdInit = 0x8000;
constexpr s32 rSdSetParam = 0x8010;
constexpr s32 rSdSetAddr = 0x8050;
constexpr s32 rSdGetAddr = 0x8060;
constexpr s32 rSdSetCoreAttr = 0x8070;
constexpr s32 rSdVoiceTrans = 0x80D0;
constexpr s32 rSdBlockTrans = 0x80E0;
constexpr s32 rSdVoiceTransStatus = 0x80F0;
constexpr s32 rSdSetEffectAttr = 0x8130;

namespace sdr {

// Parameter codes (rSdSetParam).
constexpr u32 kVoicePitch = 0x0200;
constexpr u32 kVoiceAdsr1 = 0x0300;
constexpr u32 kVoiceAdsr2 = 0x0400;
constexpr u32 kMasterVolumeLeft = 0x0980;
constexpr u32 kMasterVolumeRight = 0x0A80;
constexpr u32 kEffectVolumeLeft = 0x0B80;
constexpr u32 kEffectVolumeRight = 0x0C80;
constexpr u32 kInputVolumeLeft = 0x0F80;
constexpr u32 kInputVolumeRight = 0x1080;
// Address codes (rSdSetAddr, rSdGetAddr).
constexpr u32 kVoiceStartAddress = 0x2040;
constexpr u32 kVoiceLoopAddress = 0x2140;
constexpr u32 kVoiceNextAddress = 0x2240;
constexpr u32 kEffectEndAddress = 0x1D00;
// Core attributes (rSdSetCoreAttr).
constexpr u32 kEffectEnable = 0x02;
constexpr u32 kSpdifMode = 0x0A;
// Block transfer mode that stops a transfer (rSdBlockTrans).
constexpr s32 kBlockTransStop = 2;

constexpr u32 kVoiceCodeMask = 0x3F;

inline u32 VoiceCode(int voice) { return static_cast<u32>(((voice % 24) << 1) | (voice >= 24 ? 1 : 0)); }
inline int VoiceFromCode(u32 code) { return static_cast<int>(((code & kVoiceCodeMask) >> 1) + 24 * (code & 1)); }

}  // namespace sdr

// 0, or -1 when LIBSD and SDRDRV are not loaded on the I/O processor.
s32 sceSdRemoteInit();
// One library call: arg is always 1, then the command number and its 32-bit arguments:
//   rSdInit (flag) | rSdSetParam (code, value) | rSdSetAddr (code, address) | rSdGetAddr (code) -> address
//   rSdSetCoreAttr (code, value) | rSdVoiceTrans (channel, mode, iop address, sound address, bytes) -> bytes
//   rSdBlockTrans (channel, mode, ...) | rSdVoiceTransStatus (channel, wait flag) -> 1
//   rSdSetEffectAttr (core, mode, depth left, depth right, delay, feedback)
// An unknown command or a failed call gives -1.
s32 sceSdRemote(s32 arg, s32 command, ...);
// Starts the library's callback thread with the given priority; its thread id.
s32 sceSdRemoteCallbackInit(s32 priority);
// Ends that thread; 0.
s32 sceSdRemoteCallbackQuit();

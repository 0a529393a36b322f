// SPU_IOP, the I/O processor's sound driver, and the start of the sound modules.
//
// The driver takes SIF command 0 packets from the main processor and answers with command 1
// (the protocol is the one the game's SPU2 output uses, SpuIopCommand): it plays the output
// double buffer in I/O-processor memory into the chip's sound-data input, half after half, and
// after each half tells the main processor to mix the next block (kHalfPlayed); it keys voices on
// and off, sets their volume and pitch, copies I/O-processor memory to main memory and answers
// the version and free-memory questions.
//
// RenderOutput is the chip's output: whoever paces the sound (platform/sound: the virtual clock,
// the sound device or the wall clock) pulls frames through it; kHalfPlayed is sent from that
// caller's thread, as an interrupt.
#pragma once

#include "platform/ee/types.h"
#include "platform/sif/sif_cmd.h"

namespace spu2 {

constexpr u32 kSpuIopVersion = 0x105;
constexpr s32 kSpuIopCommand = 0;  // main processor to driver
constexpr s32 kSpuIopReply = 1;    // driver to main processor

enum class SpuIopCommand : u32 {
  kHello = 0,         // answer: arg 1 the version
  kCopyFromIop = 1,   // args: I/O-processor address, main-memory address, bytes, wait; answer: done
  kQueryFree = 5,     // answer: arg 2 the free I/O-processor memory
  kVoiceVolume = 6,   // args: voice code, left, right
  kVoicePitch = 7,    // args: voice code, pitch
  kKeyOn = 8,         // args: voice code, start address, loop flag, (left << 16) | right
  kKeyOff = 9,        // args: voice code, bits 0-23 and 24-47 of the voice mask
  kStartStream = 10,  // args: double buffer address, frames per half
  kHalfPlayed = 11,   // answer only: one half of the double buffer has been played
};

struct SpuIopPacket {
  SifCmdHeader header;
  u32 sub = 0;
  u32 args[4] = {};
};
static_assert(sizeof(SpuIopPacket) == 36);

// Module starts (the I/O processor's module loader calls them).
void StartLibsd();
void StartSdrDrv();
void StartSpuIop();
// Forgets every module (an I/O-processor reboot): the chip is reset, the stream stops.
void ResetForReboot();
bool LibraryLoaded();
bool DriverLoaded();

// The chip's next `frames` frames (interleaved stereo) into out.
void RenderOutput(s16* out, u32 frames);
bool StreamRunning();
u32 StreamHalf();
void StopStream();
// Frames rendered since the driver started.
u64 RenderedFrames();

}  // namespace spu2

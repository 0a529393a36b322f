// The SPU2 sound chip: 2 MB of sound memory, 48 voices (24 on each of two cores) that decode the
// chip's 4-bit ADPCM from sound memory with loop flags, pitch, volume and the ADSR envelope, and
// the final mix at 48 kHz of the voices and the sound-data input (the stream the sound driver
// feeds from its output double buffer).
//
// Voices are numbered 0-47 here (core 1 holds 24-47); the sound library's voice codes
// ((voice mod 24) << 1 | core) are turned into these numbers by the library layer (libsdr.h).
// Addresses are byte addresses in sound memory. Levels follow the chip: voice volumes 0 to
// 0x3FFF (larger values clamp, never wrap into the chip's sweep mode), the envelope 0 to 0x7FFF,
// master volumes 0 to 0x3FFF, input volumes 0 to 0x7FFF. Samples between ADPCM steps are
// interpolated linearly (the chip's own interpolation is not modelled), and reverb settings are
// kept but no reverb is mixed. The final mix clips to 16 bits.
//
// All operations take the chip's lock; they may be called from any thread.
#pragma once

#include "platform/ee/types.h"

namespace spu2 {

constexpr u32 kSoundMemorySize = 2u * 1024u * 1024u;
constexpr int kVoiceCount = 48;
constexpr int kVoicesPerCore = 24;
constexpr u32 kOutputRate = 48000;
constexpr u32 kAdpcmBlockBytes = 16;
constexpr int kSamplesPerBlock = 28;
constexpr u16 kPitchUnity = 4096;  // one sample per output frame: 48000 Hz
constexpr s32 kMaxVoiceVolume = 0x3FFF;
constexpr s32 kMaxEnvelope = 0x7FFF;

// ADPCM block flags (byte 1 of a block).
constexpr u8 kLoopEnd = 0x01;
constexpr u8 kLoopRepeat = 0x02;
constexpr u8 kLoopStart = 0x04;

enum class EnvelopePhase : u8 { kOff, kAttack, kDecay, kSustain, kRelease };

struct VoiceView {
  u32 startAddress = 0;
  u32 loopAddress = 0;
  u32 nextAddress = 0;
  u16 pitch = 0;
  u16 adsr1 = 0;
  u16 adsr2 = 0;
  s32 volumeLeft = 0;
  s32 volumeRight = 0;
  s32 envelope = 0;
  EnvelopePhase phase = EnvelopePhase::kOff;
  bool endFlag = false;  // reached a block with the loop-end flag since its key on
  u32 keyOns = 0;
};

// Master volume, effect return volume, sound-data input volume: per core, left and right.
enum class CoreVolume : u8 { kMaster, kEffectReturn, kInput };

// Resets every register (sound memory keeps its contents).
void ChipReset();
// Sound memory; null outside.
u8* SoundMemory(u32 address, u32 length);
bool WriteSoundMemory(u32 address, const void* source, u32 length);

void SetVoicePitch(int voice, u16 pitch);
void SetVoiceAdsr(int voice, u16 adsr1, u16 adsr2);
void SetVoiceAdsr1(int voice, u16 adsr1);
void SetVoiceAdsr2(int voice, u16 adsr2);
void SetVoiceVolume(int voice, s32 left, s32 right);
void SetVoiceStartAddress(int voice, u32 address);
void SetVoiceLoopAddress(int voice, u32 address);
void SetVoiceNextAddress(int voice, u32 address);
u32 VoiceNextAddress(int voice);
void KeyOn(int voice);
void KeyOff(int voice);
VoiceView Voice(int voice);

void SetCoreVolume(int core, CoreVolume which, s32 left, s32 right);
void SetCoreVolumeSide(int core, CoreVolume which, int side, s32 value);
s32 GetCoreVolume(int core, CoreVolume which, int side);
void SetCoreAttribute(int core, u32 attribute, u32 value);
u32 GetCoreAttribute(int core, u32 attribute);

// Mixes `frames` frames into out (interleaved left, right). `input` holds the sound-data input
// for those frames (interleaved), or null for silence.
void Render(const s16* input, s16* out, u32 frames);

// Decodes one ADPCM block: 28 samples from the block's shift and filter, with the two previous
// decoded samples in history (updated).
void DecodeAdpcmBlock(const u8* block, s16 history[2], s16 out[kSamplesPerBlock]);

}  // namespace spu2

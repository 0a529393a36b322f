/*
 * Plays ADPCM voices out of a block of sound memory and mixes them to 16-bit stereo. The setters,
 * KeyOn and KeyOff change voice state; Render moves it forward, with VoiceOutput pulling samples
 * through NextSample and DecodeAdpcmBlock and then stepping the envelope. One Chip holds
 * everything under one mutex that the setters and Render take, so a voice change lands between two
 * Render calls. SoundMemory returns a bare pointer and takes no lock. A voice's start address must
 * be set before KeyOn, which copies it.
 */
#include "platform/spu2/chip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace spu2 {
namespace {

struct VoiceState {
  VoiceView view;
  s16 history[2] = {};
  s16 decoded[kSamplesPerBlock] = {};
  int decodedIndex = kSamplesPerBlock;  // next sample of `decoded` to take
  // Flags of the block in `decoded`, acted on only when its samples are used up.
  u8 blockFlags = 0;
  bool fresh = true;  // the next read takes the block at nextAddress itself
  u32 blockAddress = 0;
  u32 counter = 0;  // 12-bit fraction of the sample position
  s32 previous = 0;
  s32 current = 0;
  u32 envelopeWait = 0;
};

struct CoreState {
  s32 volumes[3][2] = {};
  u32 attributes[16] = {};
};

struct Chip {
  std::mutex lock;
  u8* memory = static_cast<u8*>(std::calloc(kSoundMemorySize, 1));  // platform memory: malloc
  VoiceState voices[kVoiceCount];
  CoreState cores[2];
};

Chip& TheChip() {
  static Chip chip;
  return chip;
}

bool ValidVoice(int voice) { return voice >= 0 && voice < kVoiceCount; }

// The chip reads blocks at 16-byte boundaries within its memory.
u32 WrapAddress(u32 address) { return (address & ~(kAdpcmBlockBytes - 1)) % kSoundMemorySize; }

// The envelope's rate rule: a step every `cycles` frames of `step` (both from the phase's shift
// and step values); exponential increases slow down above 0x6000, exponential decreases scale by
// the level.
struct EnvelopeRate {
  bool exponential;
  bool decrease;
  u32 shift;
  s32 step;
};

// With adsr1 = 0x8A57 the attack is exponential with shift 2 and step 7 - 2 = 5, the decay has
// shift 5, and the sustain level in StepEnvelope is (7 + 1) * 0x800 = 0x4000.
EnvelopeRate PhaseRate(const VoiceView& v) {
  switch (v.phase) {
    case EnvelopePhase::kAttack:
      return {(v.adsr1 & 0x8000) != 0, false, (v.adsr1 >> 10) & 0x1Fu, 7 - static_cast<s32>((v.adsr1 >> 8) & 3)};
    case EnvelopePhase::kDecay:
      return {true, true, (v.adsr1 >> 4) & 0xFu, -8};
    case EnvelopePhase::kSustain: {
      const bool decrease = (v.adsr2 & 0x4000) != 0;
      const s32 step = static_cast<s32>((v.adsr2 >> 6) & 3);
      return {(v.adsr2 & 0x8000) != 0, decrease, (v.adsr2 >> 8) & 0x1Fu, decrease ? -8 + step : 7 - step};
    }
    case EnvelopePhase::kRelease:
      return {(v.adsr2 & 0x20) != 0, true, v.adsr2 & 0x1Fu, -8};
    case EnvelopePhase::kOff:
      break;
  }
  return {false, false, 0, 0};
}

void StepEnvelope(VoiceState& s) {
  VoiceView& v = s.view;
  if (v.phase == EnvelopePhase::kOff) return;
  if (s.envelopeWait > 0) {
    --s.envelopeWait;
    return;
  }
  const EnvelopeRate rate = PhaseRate(v);
  u32 cycles = 1u << (rate.shift > 11 ? rate.shift - 11 : 0);
  // Below shift 11 the step grows, above it the wait does: step 7 gives 28 each frame at shift 9,
  // and 7 every fourth frame at shift 13.
  s32 step = rate.step * (1 << (rate.shift < 11 ? 11 - rate.shift : 0));
  if (rate.exponential && !rate.decrease && v.envelope > 0x6000) cycles *= 4;
  // At envelope 0x4000 a step of -16384 becomes -8192. The right shift rounds down, so a small
  // level still loses at least 1 and reaches 0.
  if (rate.exponential && rate.decrease) step = static_cast<s32>((static_cast<s64>(step) * v.envelope) >> 15);
  s.envelopeWait = cycles - 1;
  v.envelope = std::clamp(v.envelope + step, 0, kMaxEnvelope);
  const s32 sustainLevel = static_cast<s32>(((v.adsr1 & 0xFu) + 1) * 0x800);
  switch (v.phase) {
    case EnvelopePhase::kAttack:
      if (v.envelope >= kMaxEnvelope) v.phase = EnvelopePhase::kDecay;
      break;
    case EnvelopePhase::kDecay:
      if (v.envelope <= sustainLevel) v.phase = EnvelopePhase::kSustain;
      break;
    case EnvelopePhase::kRelease:
      if (v.envelope <= 0) v.phase = EnvelopePhase::kOff;
      break;
    // Sustain has no end of its own, even at level 0; KeyOff, KeyOn or an end block without repeat
    // leaves it.
    default:
      break;
  }
}

// Takes the next decoded sample, reading the next block (and following its loop flags) first when
// the current one is used up.
s32 NextSample(Chip& chip, VoiceState& s) {
  VoiceView& v = s.view;
  if (s.decodedIndex >= kSamplesPerBlock) {
    if (s.fresh) {
      // After KeyOn or a new next address there is no finished block to follow, so the old flags
      // are not looked at.
      s.fresh = false;
    } else if (s.blockFlags & kLoopEnd) {
      // The block just played ended a loop: go to the loop address; without repeat the voice
      // goes silent at once (the chip sets its envelope to zero).
      v.endFlag = true;
      v.nextAddress = v.loopAddress;
      if (!(s.blockFlags & kLoopRepeat)) {
        v.phase = EnvelopePhase::kOff;
        v.envelope = 0;
      }
    } else {
      v.nextAddress = WrapAddress(s.blockAddress + kAdpcmBlockBytes);
    }
    s.blockAddress = WrapAddress(v.nextAddress);
    const u8* block = chip.memory + s.blockAddress;
    s.blockFlags = block[1];
    // Replaces an address given by SetVoiceLoopAddress, so that one holds only until a block with
    // this flag is read.
    if (s.blockFlags & kLoopStart) v.loopAddress = s.blockAddress;
    DecodeAdpcmBlock(block, s.history, s.decoded);
    s.decodedIndex = 0;
  }
  return s.decoded[s.decodedIndex++];
}

s32 VoiceOutput(Chip& chip, VoiceState& s) {
  VoiceView& v = s.view;
  if (v.phase == EnvelopePhase::kOff) return 0;
  // 0x1000 is one sample per frame, so 0x0800 takes one every second frame, and the cap keeps the
  // average below four.
  s.counter += std::min<u32>(v.pitch, 0x3FFF);
  while (s.counter >= 0x1000) {
    s.counter -= 0x1000;
    s.previous = s.current;
    s.current = NextSample(chip, s);
  }
  // Interpolates between the last two samples: 100 and 300 at counter 0x800 give 100 + ((200 *
  // 2048) >> 12) = 200.
  const s32 sample = s.previous + (((s.current - s.previous) * static_cast<s32>(s.counter)) >> 12);
  // Stepped before the multiplication, so this frame already uses the new level.
  StepEnvelope(s);
  return (sample * v.envelope) >> 15;
}

s16 Clamp16(s64 v) { return static_cast<s16>(std::clamp<s64>(v, -32768, 32767)); }

s32 ClampVolume(s32 v, s32 maximum) { return std::clamp(v, 0, maximum); }

}  // namespace

void DecodeAdpcmBlock(const u8* block, s16 history[2], s16 out[kSamplesPerBlock]) {
  // The chip's prediction filters (the same pairs as the earlier console's sound chip).
  static constexpr s32 kFilter0[5] = {0, 60, 115, 98, 122};
  static constexpr s32 kFilter1[5] = {0, 0, -52, -55, -60};
  const u32 shift = block[0] & 0x0Fu;
  const u32 filter = std::min<u32>((block[0] >> 4) & 0x0Fu, 4);
  s32 s1 = history[0];
  s32 s2 = history[1];
  for (int i = 0; i < kSamplesPerBlock; ++i) {
    const u8 byte = block[2 + i / 2];
    // The low nibble comes first; moving it to the top of a signed byte and back extends its sign,
    // so 0xF becomes 0xF0 and then -1.
    const s32 nibble = static_cast<s32>(static_cast<s8>(static_cast<u8>((i & 1 ? byte >> 4 : byte & 0x0F) << 4))) >> 4;
    // Nibble 7 gives 28672 at shift 0 and 7 at shift 12; larger shifts count as 12.
    const s32 value = (nibble * (1 << 12)) >> std::min<u32>(shift, 12);
    // Weights are in 64ths and 32 rounds: filter 1 after a sample of 1000 adds (60000 + 32) >> 6 =
    // 938. The clamped result feeds the next prediction.
    const s32 sample = std::clamp(value + ((s1 * kFilter0[filter] + s2 * kFilter1[filter] + 32) >> 6), -32768, 32767);
    out[i] = static_cast<s16>(sample);
    s2 = s1;
    s1 = sample;
  }
  history[0] = static_cast<s16>(s1);
  history[1] = static_cast<s16>(s2);
}

// Puts voices and cores back to their defaults; the sound memory keeps its bytes.
void ChipReset() {
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  for (auto& v : chip.voices) v = VoiceState{};
  for (auto& c : chip.cores) c = CoreState{};
}

// Takes no lock, which lets WriteSoundMemory call it while holding the mutex.
u8* SoundMemory(u32 address, u32 length) {
  if (address > kSoundMemorySize || length > kSoundMemorySize - address) return nullptr;
  return TheChip().memory + address;
}

bool WriteSoundMemory(u32 address, const void* source, u32 length) {
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  u8* target = SoundMemory(address, length);
  if (!target || !source) return false;
  std::memcpy(target, source, length);
  return true;
}

// Forms the whole body of a void function: it returns early for a voice out of range and holds the
// lock to the end. Statements are joined with semicolons, and a comma must stay inside parentheses
// or it would split the macro argument.
#define QZ_VOICE_SET(expression)               \
  if (!ValidVoice(voice)) return;              \
  Chip& chip = TheChip();                      \
  std::lock_guard<std::mutex> hold(chip.lock); \
  VoiceState& s = chip.voices[voice];          \
  (void)s;                                     \
  expression;

void SetVoicePitch(int voice, u16 pitch) { QZ_VOICE_SET(s.view.pitch = pitch) }
void SetVoiceAdsr(int voice, u16 adsr1, u16 adsr2) { QZ_VOICE_SET(s.view.adsr1 = adsr1; s.view.adsr2 = adsr2) }
void SetVoiceAdsr1(int voice, u16 adsr1) { QZ_VOICE_SET(s.view.adsr1 = adsr1) }
void SetVoiceAdsr2(int voice, u16 adsr2) { QZ_VOICE_SET(s.view.adsr2 = adsr2) }
void SetVoiceVolume(int voice, s32 left, s32 right) {
  QZ_VOICE_SET(s.view.volumeLeft = ClampVolume(left, kMaxVoiceVolume);
               s.view.volumeRight = ClampVolume(right, kMaxVoiceVolume))
}
void SetVoiceStartAddress(int voice, u32 address) { QZ_VOICE_SET(s.view.startAddress = WrapAddress(address)) }
void SetVoiceLoopAddress(int voice, u32 address) { QZ_VOICE_SET(s.view.loopAddress = WrapAddress(address)) }
// Throws away the rest of the decoded block, so the next sample needed comes from this address;
// the filter history and the envelope carry on.
void SetVoiceNextAddress(int voice, u32 address) {
  QZ_VOICE_SET(s.view.nextAddress = WrapAddress(address); s.blockAddress = s.view.nextAddress;
               s.decodedIndex = kSamplesPerBlock; s.fresh = true)
}

// Restarts the voice from silence at its start address, also when it is already playing. The loop
// address is left as it was.
void KeyOn(int voice) {
  QZ_VOICE_SET(s.view.nextAddress = s.view.startAddress; s.blockAddress = s.view.startAddress; s.fresh = true;
               s.decodedIndex = kSamplesPerBlock; s.history[0] = s.history[1] = 0; s.counter = 0; s.previous = 0;
               s.current = 0; s.view.envelope = 0; s.envelopeWait = 0; s.view.phase = EnvelopePhase::kAttack;
               s.view.endFlag = false; ++s.view.keyOns)
}

// An off voice stays off. Otherwise the level is kept and the wait cleared, so the release starts
// at the next frame even in a slow attack.
void KeyOff(int voice) {
  QZ_VOICE_SET(if (s.view.phase != EnvelopePhase::kOff) {
    s.view.phase = EnvelopePhase::kRelease;
    s.envelopeWait = 0;
  })
}

#undef QZ_VOICE_SET

// Once a voice plays, this is the address of the block being played, since NextSample stores it as
// it reads.
u32 VoiceNextAddress(int voice) {
  if (!ValidVoice(voice)) return 0;
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  return chip.voices[voice].view.nextAddress;
}

VoiceView Voice(int voice) {
  if (!ValidVoice(voice)) return {};
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  return chip.voices[voice].view;
}

void SetCoreVolume(int core, CoreVolume which, s32 left, s32 right) {
  // No lock is taken here: SetCoreVolumeSide takes the mutex itself, and it cannot be taken twice.
  SetCoreVolumeSide(core, which, 0, left);
  SetCoreVolumeSide(core, which, 1, right);
}

void SetCoreVolumeSide(int core, CoreVolume which, int side, s32 value) {
  if (core < 0 || core > 1 || side < 0 || side > 1) return;
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  const s32 maximum = which == CoreVolume::kMaster ? kMaxVoiceVolume : 0x7FFF;
  chip.cores[core].volumes[static_cast<int>(which)][side] = ClampVolume(value, maximum);
}

s32 GetCoreVolume(int core, CoreVolume which, int side) {
  if (core < 0 || core > 1 || side < 0 || side > 1) return 0;
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  return chip.cores[core].volumes[static_cast<int>(which)][side];
}

void SetCoreAttribute(int core, u32 attribute, u32 value) {
  if (core < 0 || core > 1 || attribute >= 16) return;
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  chip.cores[core].attributes[attribute] = value;
}

u32 GetCoreAttribute(int core, u32 attribute) {
  if (core < 0 || core > 1 || attribute >= 16) return 0;
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  return chip.cores[core].attributes[attribute];
}

void Render(const s16* input, s16* out, u32 frames) {
  Chip& chip = TheChip();
  std::lock_guard<std::mutex> hold(chip.lock);
  const s32* input0 = chip.cores[0].volumes[static_cast<int>(CoreVolume::kInput)];
  // Core 0's output runs into core 1, whose master volume sets the final level.
  const s32* master = chip.cores[1].volumes[static_cast<int>(CoreVolume::kMaster)];
  // Voice by voice over a run of frames: most voices are off, and a playing one keeps its state
  // in registers. The sums are integers, so their order does not change them.
  constexpr u32 kRunFrames = 256;
  s32 left[kRunFrames];
  s32 right[kRunFrames];
  for (u32 done = 0; done < frames;) {
    const u32 n = std::min(kRunFrames, frames - done);
    std::fill(left, left + n, 0);
    std::fill(right, right + n, 0);
    for (auto& s : chip.voices) {
      const s32 volumeLeft = s.view.volumeLeft, volumeRight = s.view.volumeRight;
      // The phase is tested before each frame, so a voice that goes off in the middle of a run
      // stops there.
      for (u32 f = 0; f < n && s.view.phase != EnvelopePhase::kOff; ++f) {
        const s32 sample = VoiceOutput(chip, s);
        // Volume 0x2000 halves the sample; the sums stay unclipped until the master volume.
        left[f] += (sample * volumeLeft) >> 14;
        right[f] += (sample * volumeRight) >> 14;
      }
    }
    if (input) {
      const s16* in = input + 2 * done;
      for (u32 f = 0; f < n; ++f) {
        left[f] += (in[2 * f] * input0[0]) >> 15;
        right[f] += (in[2 * f + 1] * input0[1]) >> 15;
      }
    }
    // 64-bit products: many loud voices at a high master volume clip instead of wrapping round.
    s16* o = out + 2 * done;
    for (u32 f = 0; f < n; ++f) {
      // A sum of 80000 at master 0x2000 gives 40000, which clips to 32767.
      o[2 * f] = Clamp16((static_cast<s64>(left[f]) * master[0]) >> 14);
      o[2 * f + 1] = Clamp16((static_cast<s64>(right[f]) * master[1]) >> 14);
    }
    done += n;
  }
}

}  // namespace spu2

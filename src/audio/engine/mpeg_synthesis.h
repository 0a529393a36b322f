// The Layer II polyphase synthesis filter: 36 sets of 32 sub-band samples per channel (one frame)
// into 16-bit PCM. The matrixing is a 32-point DCT-II (Lee's factorisation) run on four sets at
// once in vector lanes, whose 32 outputs give the 64 V values by the cosine symmetries; the
// windowing runs in vector lanes over the output samples.
#pragma once

#include "platform/ee/types.h"

namespace mpeg {

constexpr u32 kSlotsPerFrame = 36;    // 12 granules of 3 samples
constexpr u32 kHistoryValues = 1024;  // per channel: 16 V vectors of 64 values

// One frame's sub-band samples, laid out for the transform: channel, slot / 4, sub-band, slot % 4.
struct FrameSamples {
  alignas(16) f32 s[2][kSlotsPerFrame / 4][32][4];
  f32& At(u32 channel, u32 slot, u32 subBand) { return s[channel][slot / 4][subBand][slot % 4]; }
};

// Synthesises one frame of `channels` channels into `out` (channels interleaved; null: only the
// history advances). `history` holds each channel's kHistoryValues values, `ring` (0-15) the
// position of the newest V vector. The samples are overwritten.
void SynthesiseFrame(FrameSamples& samples, u32 channels, f32* const history[2], u32& ring, s16* out);

}  // namespace mpeg

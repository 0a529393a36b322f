/*
 * Unpacks ADPCM movie sound, frame by frame, into interleaved left and right 16-bit samples; a
 * mono sample is written to both sides.
 */
#include "movie/movie_format.h"

#include <cstring>

u32 AdpcmDecode(const u8* data, u32 bytes, bool stereo, AdpcmChannel channels[2], s16* out, u32 maxFrames) {
  const u32 frameBytes = stereo ? kAdpcmStereoFrameBytes : kAdpcmMonoFrameBytes;
  u32 written = 0;
  // Only whole frames are decoded: a trailing partial frame, or one that would pass maxFrames, is
  // left out, so the count returned can be below maxFrames.
  for (u32 at = 0; at + frameBytes <= bytes && written + kAdpcmFrameSamples <= maxFrames; at += frameBytes) {
    // A copy of the frame: the caller may decode in place, over the bytes still to be read.
    u8 f[kAdpcmStereoFrameBytes];
    std::memcpy(f, data + at, frameBytes);
    if (stereo) {
      const u32 pl = f[0] >> 4, pr = f[0] & 0xF, sl = f[1] >> 4, sr = f[1] & 0xF;
      for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
        out[2 * written] = AdpcmDecodeNibble(channels[0], f[2 + i] >> 4, pl, sl);
        out[2 * written + 1] = AdpcmDecodeNibble(channels[1], f[2 + i] & 0xF, pr, sr);
        ++written;
      }
    } else {
      const u32 p = f[0] >> 4, s = f[0] & 0xF;
      for (u32 i = 0; i < kAdpcmFrameSamples; ++i) {
        // Two samples share a byte, high nibble first: i = 5 reads the low nibble of f[3].
        const u8 b = f[1 + i / 2];
        const s16 v = AdpcmDecodeNibble(channels[0], (i & 1) ? (b & 0xF) : (b >> 4), p, s);
        out[2 * written] = v;
        out[2 * written + 1] = v;
        ++written;
      }
    }
  }
  return written;
}

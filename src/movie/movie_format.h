// The movie file (".mpc"): a sequence of little-endian chunks that interleave MPEG-2 video
// pictures, one a chunk, with the movie's 4-bit ADPCM sound. The reader (movie_stream.h) and the
// sample-disc writer share these definitions; docs/formats/mpc.md describes the layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ee/types.h"

// Chunk header: four tag characters, then the chunk's size including these 8 bytes.
struct MovieChunkHeader {
  char mTag[4];
  u32 mSize;
};
static_assert(sizeof(MovieChunkHeader) == 8);
static_assert(offsetof(MovieChunkHeader, mSize) == 4);

// A tag as the little-endian word its four characters make.
constexpr u32 MovieTag(const char (&text)[5]) {
  return u32(u8(text[0])) | u32(u8(text[1])) << 8 | u32(u8(text[2])) << 16 | u32(u8(text[3])) << 24;
}

namespace movietag {
constexpr u32 kPicture = MovieTag("MPCh");
constexpr u32 kSoundHeader = MovieTag("SCHl"), kSoundHeader2 = MovieTag("1SNh");
// The third header tag the pre-scan accepts (our choice, in the family of "SNDC" and "SEND").
constexpr u32 kSoundHeader3 = MovieTag("SNDH");
constexpr u32 kSoundData = MovieTag("SCDl"), kSoundData2 = MovieTag("1SNd"), kSoundData3 = MovieTag("SNDC");
constexpr u32 kSoundCount = MovieTag("SCCl"), kSoundLoop = MovieTag("SCLl");
constexpr u32 kEnd = MovieTag("SCEl"), kEnd2 = MovieTag("1SNe"), kEnd3 = MovieTag("SEND");
}  // namespace movietag

// Sound header payload records: {u8 tag, u8 length, length bytes big-endian}.
namespace moviesound {
constexpr u8 kRecordsStart = 0xFD;  // records before it are skipped
constexpr u8 kBitsPerSample = 0x81, kChannelCount = 0x82, kCompression = 0x83, kSampleRate = 0x84;
constexpr u8 kListEnd = 0xFF, kListEnd2 = 0x8A;
constexpr s32 kDefaultBits = 16, kDefaultChannels = 1, kDefaultRate = 22050, kDefaultCompression = 0;
}  // namespace moviesound

// 4-bit ADPCM: frames of 28 samples. A mono frame is one header byte (predictor in the high nibble,
// shift in the low) and 14 bytes of two samples (high nibble first); a stereo frame is a byte of
// left and right predictors, a byte of left and right shifts, then 28 bytes of one left (high
// nibble) and one right (low nibble) sample.
constexpr u32 kAdpcmFrameSamples = 28;
constexpr u32 kAdpcmMonoFrameBytes = 15;
constexpr u32 kAdpcmStereoFrameBytes = 30;
constexpr int kAdpcmPredictors = 4;
constexpr s32 kAdpcmMaxShift = 12;
constexpr s32 kAdpcmCoefficients[kAdpcmPredictors][2] = {{0, 0}, {240, 0}, {460, -208}, {392, -220}};

// One channel's decoder state: its last two samples.
struct AdpcmChannel {
  s32 mS1 = 0;
  s32 mS2 = 0;
};

// One sample from a 4-bit code with the channel's predictor and shift; updates the channel.
inline s16 AdpcmDecodeNibble(AdpcmChannel& c, u32 nibble, u32 predictor, u32 shift) {
  const s32 c1 = kAdpcmCoefficients[predictor & 3][0], c2 = kAdpcmCoefficients[predictor & 3][1];
  // The nibble is sign-extended by placing it at the top of the word before the arithmetic shift.
  const s32 code = static_cast<s32>(static_cast<u32>(nibble & 0xF) << 28) >> (8 + (shift & 0xF));
  s32 s = (c1 * c.mS1 + c2 * c.mS2 + code + 128) >> 8;
  if (s > 32767) s = 32767;
  if (s < -32768) s = -32768;
  c.mS2 = c.mS1;
  c.mS1 = s;
  return static_cast<s16>(s);
}

// Decodes whole frames of `bytes` into interleaved 16-bit stereo (mono samples go to both sides);
// returns the sample frames written (at most `maxFrames`). A trailing part frame is ignored.
u32 AdpcmDecode(const u8* data, u32 bytes, bool stereo, AdpcmChannel channels[2], s16* out, u32 maxFrames);

// Writers of movie files (".mpc"): pictures drawn in code, encoded as MPEG-2 video with
// libavcodec (the tool's only use of it; the program's decoder is its own), sound encoded here as
// the movie's 4-bit ADPCM, and the chunks interleaved as the player reads them. The records are
// the reader's (src/movie/movie_format.h); docs/formats/mpc.md gives the layout.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "movie/movie_format.h"
#include "platform/ee/types.h"
#include "tools/mkdisc/bytes.h"

namespace mkdisc::movie {

// One picture in YUV 4:2:0 (video-range BT.601), planes tightly packed.
struct Picture {
  u32 width = 0, height = 0;
  std::vector<u8> y, cb, cr;
  void Resize(u32 w, u32 h);
  // Sets the picture from an RGB function of the pixel position (0xRRGGBB).
  void FromRgb(const std::function<u32(u32 x, u32 y)>& rgb);
};

struct EncodeOptions {
  int gop = 12;
  int bFrames = 2;
  int qscale = 3;  // fixed quantiser (1 best)
  bool intraVlc = false;
  bool nonLinearQuant = false;
  bool alternateScan = false;
  int intraDcPrecision = 0;  // 0-3: 8 to 11 bits
  bool interlaced = false;   // field DCT and field motion in frame pictures
  bool closedGop = true;
};

// The coded pictures (decode order), each starting at a start code; the first holds the sequence
// header. `draw` fills picture `index` (0 .. count - 1, display order).
std::vector<Bytes> EncodePictures(u32 width, u32 height, u32 count, const std::function<void(u32, Picture&)>& draw,
                                  const EncodeOptions& options = {});

// The movie's 4-bit ADPCM: whole 28-sample frames, mono (15 bytes) or stereo (30 bytes, samples
// interleaved left first); a trailing part frame is padded with silence. Each frame takes the
// predictor and shift that reproduce it best through the reader's own decoder. The reader's
// decoder keeps its last two samples from packet to packet, so a track's packets are encoded
// through one `state` (left, right), which ends as the decoder's will.
Bytes EncodeMovieAdpcm(const std::vector<s16>& samples, bool stereo, AdpcmChannel state[2]);
Bytes EncodeMovieAdpcm(const std::vector<s16>& samples, bool stereo);

struct SoundTrack {
  std::vector<s16> samples;  // interleaved when stereo
  u32 rate = 22050;
  bool stereo = false;
};

struct MovieLayout {
  u32 picturesPerSecond = 25;
  // Sound packets are placed ahead of their pictures by the play buffer's delay (computed when
  // negative): packet j follows picture j - lead - 1.
  int lead = -1;
  bool endChunk = true;
};

// The sound packets' lead for a rate and picture rate (see docs/formats/mpc.md).
int SoundLead(u32 rate, u32 picturesPerSecond);

// A movie file from coded pictures and optional sound tracks (each track its own header; their
// data chunks alternate, track order).
Bytes WriteMovie(const std::vector<Bytes>& pictures, const std::vector<SoundTrack>& tracks,
                 const MovieLayout& layout = {});
// A sound header chunk's payload for a track.
Bytes SoundHeaderPayload(const SoundTrack& track);
// One chunk: tag, size, payload.
void AppendChunk(Bytes& out, u32 tag, const Bytes& payload);

// The sample disc's movies: the maker's start-up movie (under each language's name), the
// attract loop's intro and the menus' five background movies (the frontend's movie list order).
std::vector<std::pair<std::string, Bytes>> SampleMovieFiles();
// The start-up movie and the intro on their own (tests).
Bytes SampleStartupMovie();
Bytes SampleIntroMovie();
constexpr u32 kSampleMovieWidth = 320, kSampleMovieHeight = 240;
constexpr u32 kSampleStartupPictures = 60, kSampleIntroPictures = 100;
// A menu movie of the frontend's list (0 cross-sell, 1 main, 2 circuits, 3 cars, 4 credits).
Bytes SampleMenuMovie(u32 movie);
constexpr u32 kSampleMenuMovieCount = 5, kSampleMenuMovieSize = 384, kSampleMenuMoviePictures = 50;

}  // namespace mkdisc::movie

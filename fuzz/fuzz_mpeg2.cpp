// Fuzz target: a queued picture's bytes (padded with picture start codes, as the video ring holds
// them) decoded through the IPU: the stream headers, the slices and macroblocks, the conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "movie/movie_stream.h"
#include "movie/mpeg2_picture.h"
#include "platform/ee/arena.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
constexpr u32 kSmallPictureMacroblocks = 64;  // 128 x 128 pixels
void* Alloc(u32 bytes) { return ee::ArenaAlloc(bytes, 64); }
void Free(void* block) { ee::ArenaFree(block); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 16384) return 0;
  const u32 bytes = static_cast<u32>(size);
  const u32 region = (bytes + 127) / 128 * 128 + 128;
  auto* picture = static_cast<u8*>(ee::ArenaAlloc(region, 128));
  if (!picture) return 0;
  if (size) std::memcpy(picture, data, size);
  MoviePadWithStartCodes(picture + bytes, region - bytes);
  auto* work = static_cast<u8*>(ee::ArenaAlloc(mpeg2::kMovieWorkBytes, 64));
  mpeg2::PictureDecoder decoder;
  // Without its work area the decoder decodes nothing.
  if (!work || !decoder.SetWork(work)) __builtin_trap();
  // The same bytes twice: the second picture predicts from the first. Pictures larger than the
  // small ones the seeds hold are decoded once only and not converted, so the target keeps the
  // pace it needs to explore.
  decoder.DecodePicture(picture, region, Alloc);
  const mpeg2::HeaderState& h = decoder.Headers();
  const u32 macroblocks = mpeg2::MacroblockWidth(h) * mpeg2::MacroblockHeight(h);
  const bool small = macroblocks <= kSmallPictureMacroblocks;
  if (small) decoder.DecodePicture(picture, region, Alloc);
  if (decoder.HasStores() && macroblocks > 0 && small) {
    auto* out = static_cast<u8*>(ee::ArenaAlloc(macroblocks * 1024 + 128, 128));
    if (out) {
      decoder.ConvertPicture(out, decoder.CodedHeight(), decoder.CodedWidth(), true, true);
      ee::ArenaFree(out);
    }
  }
  decoder.FreeStores(Free);
  ee::ArenaFree(work);
  ee::ArenaFree(picture);
  return 0;
}

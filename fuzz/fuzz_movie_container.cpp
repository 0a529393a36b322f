// Fuzz target: a movie file (".mpc") read by the movie's container reader: its sound headers, its
// chunks into the rings (sound decoded as when it is played), read on to the end.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/debug_output.h"
#include "movie/movie_player.h"
#include "movie/movie_stream.h"
#include "platform/ee/arena.h"

namespace {

void Quiet(int, const char*, size_t, void*) {}

struct File {
  // Borrowed, not owned: the vector must outlive the handle.
  const std::vector<u8>* bytes;
  s32 position;
};
// Set at the start of each run, before the open callback copies it into a File. It points at a
// local of that run.
const std::vector<u8>* gInput = nullptr;

MovieFileOps Ops() {
  MovieFileOps ops;
  ops.mOpen = +[](const char*, MoviePlayerConfig*) -> void* { return new File{gInput, 0}; };
  ops.mRead = +[](void* h, void* buffer, s32 size) -> s32 {
    auto* f = static_cast<File*>(h);
    const s32 left = static_cast<s32>(f->bytes->size()) - f->position;
    // A short read returns what was left: with 10 bytes to go, a request for 16 gives 10. At the
    // end it gives 0 and the position stays put.
    const s32 n = size < left ? size : left;
    if (n > 0) std::memcpy(buffer, f->bytes->data() + f->position, static_cast<size_t>(n));
    f->position += n > 0 ? n : 0;
    return n > 0 ? n : 0;
  };
  ops.mReadBlock = ops.mRead;
  ops.mSeek = +[](void* h, s32 offset, s32 whence) -> s32 {
    auto* f = static_cast<File*>(h);
    const s64 size = static_cast<s64>(f->bytes->size());
    // Whence 0 counts from the start, 1 from the current position, anything else from the end. The
    // sum is made in 64 bits so that it cannot wrap before the range test. Seeking exactly to the
    // end is allowed.
    const s64 target = whence == 0 ? offset : whence == 1 ? f->position + s64{offset} : size + offset;
    if (target < 0 || target > size) return -1;
    return f->position = static_cast<s32>(target);
  };
  ops.mClose = +[](void* h) -> s32 {
    delete static_cast<File*>(h);
    return 0;
  };
  ops.mReady = +[](void*) -> s32 { return 1; };
  return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 262144) return 0;
  const std::vector<u8> input(data, data + size);
  gInput = &input;
  MoviePlayerConfig config{};
  config.mFlags = movieflag::kAudioTrack;
  // The first byte picks track 0 to 3 and still counts as part of the file.
  config.mAudioTrack = size ? data[0] % 4 : 1;
  config.mVideoRingSize = 0x20000;
  config.mAudioRingSize = 0x20000;
  config.mRingSlots = 12;
  config.mFile = Ops();
  config.mAlloc = +[](u32 bytes) { return ee::ArenaAlloc(bytes, 64); };
  config.mFree = +[](void* block) { ee::ArenaFree(block); };
  void* block = ee::ArenaAlloc(sizeof(MoviePlayer), 128);
  if (!block) return 0;
  std::memset(block, 0, sizeof(MoviePlayer));
  auto* player = new (block) MoviePlayer();
  player->mpConfig = &config;
  if (MovieOpenStream("fuzz.mpc", *player) == 0) {
    // Consume what is queued and read on, as the decode loop does, until the file ends.
    for (int round = 0; round < 4096 && !player->mStream.mEndOfFile && !player->mStream.mError; ++round) {
      while (MoviePeekPicture(*player)) MovieReleasePicture(*player);
      while (MovieSoundQueued(*player) > 0) std::atomic_ref<s32>(player->mStream.mSoundRead).fetch_add(1);
      // Both queues have just been emptied, so the rings have room for more of the file.
      MovieReadAhead(*player);
    }
  }
  // Called whether or not the open succeeded, and before the player is destroyed and its block
  // freed.
  MovieCloseStream(*player);
  MovieSoundFormat format;
  MovieParseSoundHeader(input.data(), static_cast<u32>(input.size()), format);
  player->~MoviePlayer();
  ee::ArenaFree(block);
  return 0;
}

/*
 * Reads a chunked movie file ahead of playback into a picture ring and a sound ring, and feeds the
 * queued sound to a mixer channel. Opening scans the leading sound headers, allocates the rings
 * and fills them through the same chunk step that the read-ahead repeats later. That step goes by
 * the chunk's tag and queues the payload, skips it, rewinds or ends. Each ring has a queue whose
 * written count the reader advances and whose read count the consumer advances; an entry's bytes
 * may be overwritten once it is released. Sound starts after opening and must stop before closing,
 * because feeding reads the sound ring.
 */
#include "movie/movie_stream.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "audio/engine/audio_lock.h"
#include "audio/mixer/sound_object.h"
#include "core/debug_output.h"
#include "movie/movie_player.h"

namespace {

constexpr u32 kHeaderPayloadLimit = 256;  // sound header bytes parsed; the rest is skipped
// Keeps the read-ahead limit, mSlots - 2, at 2 or more, and the slot modulo away from zero.
constexpr s32 kMinSlots = 4;

// The acquire here pairs with the release in StoreCount: a side that sees a new count also sees
// the entry and ring bytes written before it.
s32 LoadCount(const s32& count) { return std::atomic_ref<const s32>(count).load(std::memory_order_acquire); }
void StoreCount(s32& count, s32 value) { std::atomic_ref<s32>(count).store(value, std::memory_order_release); }

// Integer division drops the remainder, so 100 rounded to 64 gives 163 / 64 * 64 = 128, and a
// multiple stays as it is.
u32 RoundUp(u32 value, u32 to) { return (value + to - 1) / to * to; }

bool IsSoundHeader(u32 tag) {
  return tag == movietag::kSoundHeader || tag == movietag::kSoundHeader2 || tag == movietag::kSoundHeader3;
}

MoviePlayerConfig& Config(MoviePlayer& p) { return *p.mpConfig; }

// A missing callback gives -1, which callers handle like a failed read.
s32 FileRead(MoviePlayer& p, void* buffer, s32 size) {
  const MoviePlayerConfig& c = Config(p);
  return c.mFile.mRead ? c.mFile.mRead(p.mStream.mpFile, buffer, size) : -1;
}
s32 FileReadBlock(MoviePlayer& p, void* buffer, s32 size) {
  const MoviePlayerConfig& c = Config(p);
  if (c.mFile.mReadBlock) return c.mFile.mReadBlock(p.mStream.mpFile, buffer, size);
  return FileRead(p, buffer, size);
}
s32 FileSeek(MoviePlayer& p, s32 offset, s32 whence) {
  const MoviePlayerConfig& c = Config(p);
  return c.mFile.mSeek ? c.mFile.mSeek(p.mStream.mpFile, offset, whence) : -1;
}
// Without an mReady callback the file counts as ready, so the waiting loops fall straight through.
bool FileReady(MoviePlayer& p) {
  const MoviePlayerConfig& c = Config(p);
  return !c.mFile.mReady || c.mFile.mReady(p.mStream.mpFile) != 0;
}
void WaitFileReady(MoviePlayer& p) {
  while (!FileReady(p)) MovieSleepOneTick(p);
}

// True when [at, at + bytes) of a ring overlaps an entry still queued there.
bool OverlapsQueued(const MovieQueueEntry* queue, s32 slots, s32 read, s32 written, const u8* at, u32 bytes) {
  // The counts only grow, and the modulo finds the slot. The test uses mValue, the whole region
  // with its padding, not mSize, so the start codes behind a queued picture are protected too.
  // Regions that merely touch do not overlap.
  for (s32 i = read; i < written; ++i) {
    const MovieQueueEntry& e = queue[i % slots];
    const u8* start = e.mpData;
    const u8* end = start + e.mValue;
    if (at < end && start < at + bytes) return true;
  }
  return false;
}

// A region of `bytes` in a ring, wrapping to its start when it would reach the end; null when the
// ring cannot take it now (too large, or still holding queued entries there).
u8* RingRegion(u8* ring, u32 ringSize, u32& write, u32 bytes, const MovieQueueEntry* queue, s32 slots, s32 read,
               s32 written) {
  if (bytes > ringSize) return nullptr;
  // An entry is never split across the ring's end. In a ring of 1024 with write at 896, a region
  // of 256 would reach 1152, so it goes to 0 and the last 128 bytes stay unused; from 768 it ends
  // at exactly 1024 and fits. The callers advance write themselves once the entry is filled.
  if (write + bytes > ringSize) write = 0;
  u8* at = ring + write;
  if (OverlapsQueued(queue, slots, read, written, at, bytes)) return nullptr;
  return at;
}

// The error is sticky: MovieReadChunk returns kError at once from here on, without touching the
// file.
MovieChunkResult Fail(MoviePlayer& p) {
  p.mStream.mError = 1;
  return MovieChunkResult::kError;
}

// Moves past a payload relative to the current position, so it must be called before any of that
// payload has been read.
MovieChunkResult Skip(MoviePlayer& p, u32 payload) {
  // A size past the seek's signed range would step back and read the same chunks for ever.
  if (payload > static_cast<u32>(INT32_MAX)) return Fail(p);
  if (payload && FileSeek(p, static_cast<s32>(payload), 1) < 0) return Fail(p);
  return MovieChunkResult::kSkipped;
}

// The slot and the ring space are checked before the file is read, and the entry is published
// last, so a failure leaves the queue as it was.
MovieChunkResult QueuePicture(MoviePlayer& p, u32 payload) {
  MovieStreamState& s = p.mStream;
  const s32 written = LoadCount(s.mVideoWritten), read = LoadCount(s.mVideoRead);
  // A full queue is an error, not a wait. The fill at open and MovieReadAhead stop short of mSlots
  // to stay clear of it.
  if (written - read >= s.mSlots) return Fail(p);
  // The extra 128 bytes leave room for start codes even when the payload is already a multiple of
  // 128. A payload of 1000 takes 1024 + 128 = 1152 bytes, 152 of them padding.
  const u32 region = RoundUp(payload, kMoviePictureAlign) + kMoviePictureAlign;
  u8* at = RingRegion(s.mpVideoRing, s.mVideoRingSize, s.mVideoWrite, region, s.mpVideoQueue, s.mSlots, read, written);
  if (!at) {
    DebugPrintf("MOVIE : a picture of %u bytes does not fit the video ring\n", payload);
    return Fail(p);
  }
  WaitFileReady(p);
  const s32 n = payload ? FileReadBlock(p, at, static_cast<s32>(payload)) : 0;
  if (n < 0) return Fail(p);
  // Nothing arrived for a payload that should have bytes, so no entry is made. An empty payload
  // does not come here; it is queued as padding alone.
  if (n == 0 && payload) {
    s.mEndOfFile = 1;
    return MovieChunkResult::kEnd;
  }
  if (static_cast<u32>(n) < payload) s.mEndOfFile = 1;  // cut short: what arrived is queued
  // Picture start codes after the data, so the decoder finds the picture's end right there.
  MoviePadWithStartCodes(at + n, region - static_cast<u32>(n));
  // mSequence is the picture count before this one, so the first picture gets 0. The numbers keep
  // rising when a looping movie rewinds.
  s.mpVideoQueue[written % s.mSlots] = {at, static_cast<u32>(n), s.mPicturesQueued, static_cast<s32>(region)};
  s.mVideoWrite += region;
  ++s.mPicturesQueued;
  // Must come after the entry and its bytes are complete, since the consumer may take the picture
  // as soon as the count moves.
  StoreCount(s.mVideoWritten, written + 1);
  return MovieChunkResult::kQueued;
}

MovieChunkResult QueueSound(MoviePlayer& p, u32 payload) {
  MovieStreamState& s = p.mStream;
  const bool stereo = s.mFormat.mChannels == 2;
  const u32 frameBytes = stereo ? kAdpcmStereoFrameBytes : kAdpcmMonoFrameBytes;
  // Only whole ADPCM frames count; a partial one at the end is not decoded. Each decoded sample
  // frame takes 4 bytes, two 16-bit channels, for mono input as well.
  const u32 frames = payload / frameBytes * kAdpcmFrameSamples;
  const u32 outBytes = frames * 4;
  if (frames == 0) return Skip(p, payload);
  const s32 written = LoadCount(s.mSoundWritten), read = LoadCount(s.mSoundRead);
  if (written - read >= s.mSlots) return Fail(p);
  // The ADPCM bytes are read into the end of the region and decoded forwards over it.
  const u32 region = RoundUp(std::max(outBytes, payload), kMovieSoundAlign);
  u8* at = RingRegion(s.mpSoundRing, s.mSoundRingSize, s.mSoundWrite, region, s.mpSoundQueue, s.mSlots, read, written);
  if (!at) return Skip(p, payload);  // a packet the ring cannot hold is not heard
  // Putting the coded bytes at the end lets the output start at the region's front and trail
  // behind the input, so no second buffer is needed.
  u8* coded = at + region - payload;
  const s32 n = FileRead(p, coded, static_cast<s32>(payload));
  if (n < 0) return Fail(p);
  // Unlike a picture, a sound packet that is cut short is discarded.
  if (static_cast<u32>(n) < payload) {
    s.mEndOfFile = 1;
    return MovieChunkResult::kEnd;
  }
  // mAdpcm carries the decoder's state from one packet to the next, so packets have to be decoded
  // in file order.
  const u32 got = AdpcmDecode(coded, payload, stereo, s.mAdpcm, reinterpret_cast<s16*>(at), frames);
  // The sequence is the number of pictures queued ahead of this packet; MovieFeedSound makes it
  // the picture clock when the packet is fed.
  s.mpSoundQueue[written % s.mSlots] = {at, got * 4, s.mPicturesQueued, static_cast<s32>(region)};
  s.mSoundWrite += region;
  StoreCount(s.mSoundWritten, written + 1);
  return MovieChunkResult::kQueued;
}

// The end of the file or its end chunk: the stream ends, or a looping movie starts again.
MovieChunkResult EndOfStream(MoviePlayer& p) {
  MovieStreamState& s = p.mStream;
  if (!(Config(p).mFlags & movieflag::kLoop)) {
    s.mEndOfFile = 1;
    return MovieChunkResult::kEnd;
  }
  // A loop that queued nothing since its last rewind would rewind for ever: it ends instead.
  const s32 written = LoadCount(s.mVideoWritten) + LoadCount(s.mSoundWritten);
  if (written == s.mWrittenAtRewind) {
    s.mEndOfFile = 1;
    return MovieChunkResult::kEnd;
  }
  // Both counts only grow, so an unchanged sum at the next end means that the whole pass queued
  // nothing.
  s.mWrittenAtRewind = written;
  WaitFileReady(p);
  if (FileSeek(p, 0, 0) < 0) return Fail(p);
  // Track order starts again with the file's first sound data chunk.
  s.mDataChunks = 0;
  return MovieChunkResult::kSkipped;
}

// Reads a big-endian number and sign-extends lengths of 1 to 3 bytes. For FF 38, v is FF38 and
// sign is 8000: the exclusive-or gives 7F38, and subtracting 8000 leaves -200. Four bytes fill the
// word as they are, and a length of 0 gives 0.
s32 ReadValue(const u8* p, u32 length) {
  u32 v = 0;
  for (u32 i = 0; i < length; ++i) v = v << 8 | p[i];
  if (length >= 1 && length <= 3) {
    const u32 sign = 1u << (length * 8 - 1);
    v = (v ^ sign) - sign;
  }
  return static_cast<s32>(v);
}

}  // namespace

// Walks records of a tag byte, a length byte and that many value bytes. A record running past the
// payload ends the walk, and the values read so far are kept.
void MovieParseSoundHeader(const u8* payload, u32 bytes, MovieSoundFormat& format) {
  format = MovieSoundFormat{};
  u32 at = 0;
  bool started = false;
  while (at < bytes) {
    const u8 tag = payload[at++];
    if (!started) {
      if (tag == moviesound::kRecordsStart) {
        started = true;
        continue;
      }
      if (at >= bytes) break;
      // `at` stands on the length byte, so the step is that byte plus the record's data.
      at += 1u + payload[at];  // a record before the list: skipped whole
      continue;
    }
    if (tag == moviesound::kListEnd || tag == moviesound::kListEnd2) break;
    if (at >= bytes) break;
    const u32 length = payload[at++];
    if (at + length > bytes) break;
    // A longer record gives its first four bytes as the value, but the step below still passes all
    // of it.
    const s32 value = ReadValue(payload + at, std::min<u32>(length, 4));
    at += length;
    switch (tag) {
      case moviesound::kBitsPerSample:
        format.mBits = value;
        break;
      case moviesound::kChannelCount:
        format.mChannels = value;
        break;
      case moviesound::kCompression:
        format.mCompression = value;
        break;
      case moviesound::kSampleRate:
        format.mRate = value;
        break;
      default:
        break;
    }
  }
}

// The pattern begins at `at` whatever its alignment, so the first code directly follows the data.
void MoviePadWithStartCodes(u8* at, u32 bytes) {
  static constexpr u8 kPictureStart[4] = {0x00, 0x00, 0x01, 0x00};
  for (u32 i = 0; i < bytes; ++i) at[i] = kPictureStart[i % 4];
}

// Asked when packets are queued as well as when sound starts, so a movie played without sound does
// not fill a ring that nobody drains.
bool MovieSoundWanted(const MoviePlayer& p) {
  const MoviePlayerConfig& c = *p.mpConfig;
  return p.mStream.mSoundHeaders > 0 && (c.mFlags & movieflag::kPlaySound) && c.mpAudioOutput;
}

s32 MovieVideoQueued(const MoviePlayer& p) {
  return LoadCount(p.mStream.mVideoWritten) - LoadCount(p.mStream.mVideoRead);
}
s32 MovieSoundQueued(const MoviePlayer& p) {
  return LoadCount(p.mStream.mSoundWritten) - LoadCount(p.mStream.mSoundRead);
}

// The entry and its ring bytes stay valid until MovieReleasePicture, because RingRegion refuses
// space that a queued entry still holds.
const MovieQueueEntry* MoviePeekPicture(const MoviePlayer& p) {
  if (MovieVideoQueued(p) <= 0) return nullptr;
  return &p.mStream.mpVideoQueue[LoadCount(p.mStream.mVideoRead) % p.mStream.mSlots];
}

// Gives the ring space back to the reader, so the picture's data must not be used after this. With
// an empty queue it does nothing, which keeps the read count from passing the written one.
void MovieReleasePicture(MoviePlayer& p) {
  if (MovieVideoQueued(p) > 0) StoreCount(p.mStream.mVideoRead, LoadCount(p.mStream.mVideoRead) + 1);
}

// Handles one chunk and leaves the file at the next chunk's header. Negative results, kEnd and
// kError, tell the calling loops to stop; positive ones let them go on.
MovieChunkResult MovieReadChunk(MoviePlayer& p) {
  MovieStreamState& s = p.mStream;
  if (s.mError) return MovieChunkResult::kError;
  if (s.mEndOfFile) return MovieChunkResult::kEnd;
  WaitFileReady(p);
  MovieChunkHeader header;
  const s32 n = FileRead(p, &header, sizeof header);
  // Zero bytes at a chunk boundary is a normal end of file. A partial header is an error, and so
  // is a size smaller than the header, since mSize includes the header itself.
  if (n == 0) return EndOfStream(p);
  if (n != static_cast<s32>(sizeof header) || header.mSize < sizeof header) return Fail(p);
  const u32 payload = header.mSize - static_cast<u32>(sizeof header);
  u32 tag;
  std::memcpy(&tag, header.mTag, sizeof tag);
  switch (tag) {
    case movietag::kPicture:
      return QueuePicture(p, payload);
    case movietag::kSoundHeader:
    case movietag::kSoundHeader2:
    case movietag::kSoundHeader3:
      // Headers met again (a looping movie reads them anew) keep the format chosen at open.
      return Skip(p, payload) == MovieChunkResult::kError ? MovieChunkResult::kError : MovieChunkResult::kSoundHeader;
    case movietag::kSoundData:
    case movietag::kSoundData2:
    case movietag::kSoundData3: {
      // With 3 sound headers, chunks 0, 1, 2, 3 belong to tracks 1, 2, 3, 1. Without headers the
      // track is 0, which never equals mTrack, as that is at least 1.
      const s32 track = s.mSoundHeaders > 0 ? s.mDataChunks % s.mSoundHeaders + 1 : 0;
      // Counted for skipped chunks too; otherwise the track order would slip.
      ++s.mDataChunks;
      if (track == s.mTrack && MovieSoundWanted(p)) return QueueSound(p, payload);
      return Skip(p, payload);
    }
    case movietag::kSoundCount:
    case movietag::kSoundLoop:
      return Skip(p, payload);
    case movietag::kEnd:
    case movietag::kEnd2:
    case movietag::kEnd3:
      // The end chunk's payload is passed first; then a looping movie rewinds and any other ends.
      if (Skip(p, payload) == MovieChunkResult::kError) return MovieChunkResult::kError;
      return EndOfStream(p);
    // An unknown tag stops the stream, as the chunk boundaries can no longer be relied on.
    default:
      return Fail(p);
  }
}

// Tops up the queues in two passes: the first reads only while the file is ready, the second
// accepts waiting because few pictures are left. With 40 slots, high is 38 and low is 5.
void MovieReadAhead(MoviePlayer& p) {
  MovieStreamState& s = p.mStream;
  const s32 high = s.mSlots - 2;
  while (FileReady(p) && MovieSoundQueued(p) < high && MovieVideoQueued(p) < high)
    if (static_cast<s32>(MovieReadChunk(p)) < 0) return;
  const s32 low = s.mSlots / 10 + 1;
  if (MovieVideoQueued(p) > low) return;
  // Running dry: read on even while the file is busy.
  while (MovieSoundQueued(p) < high && MovieVideoQueued(p) <= low)
    if (static_cast<s32>(MovieReadChunk(p)) < 0) return;
}

// When an allocation fails, the blocks already obtained stay in the stream state, where
// MovieCloseStream frees those that are not null.
s32 MovieOpenStream(const char* name, MoviePlayer& p) {
  MoviePlayerConfig& c = Config(p);
  MovieStreamState& s = p.mStream;
  if (!(c.mFlags & movieflag::kCallerFile)) {
    c.mpFileHandle = c.mFile.mOpen ? c.mFile.mOpen(name, &c) : nullptr;
    if (!c.mpFileHandle) return 1;
  }
  s.mpFile = c.mpFileHandle;
  if (!s.mpFile) return 1;
  s.mSlots = std::max(c.mRingSlots, kMinSlots);

  // The sound headers at the file's start, one a track.
  MovieSoundFormat formats[kMovieMaxSoundHeaders];
  // Adds up the sizes of the accepted headers from the file's start, so a handle given by the
  // caller has to stand at offset 0.
  s32 position = 0;
  for (;;) {
    MovieChunkHeader header;
    if (FileRead(p, &header, sizeof header) != static_cast<s32>(sizeof header)) break;
    u32 tag;
    std::memcpy(&tag, header.mTag, sizeof tag);
    // A size past the seek's signed range would step back onto the same headers for ever.
    if (!IsSoundHeader(tag) || header.mSize < sizeof header || header.mSize > static_cast<u32>(INT32_MAX)) break;
    const u32 payload = header.mSize - static_cast<u32>(sizeof header);
    u8 bytes[kHeaderPayloadLimit];
    const u32 take = std::min(payload, kHeaderPayloadLimit);
    if (FileRead(p, bytes, static_cast<s32>(take)) != static_cast<s32>(take)) break;
    if (payload > take && FileSeek(p, static_cast<s32>(payload - take), 1) < 0) break;
    if (s.mSoundHeaders < kMovieMaxSoundHeaders) MovieParseSoundHeader(bytes, take, formats[s.mSoundHeaders]);
    // Headers beyond the eighth are not parsed but still counted, because the count is the divisor
    // that assigns data chunks to tracks.
    ++s.mSoundHeaders;
    position += static_cast<s32>(header.mSize);
  }
  // The scan has read into the chunk that stopped it; going back lets MovieReadChunk meet that
  // chunk whole.
  FileSeek(p, position, 0);
  const s32 known = std::min(s.mSoundHeaders, kMovieMaxSoundHeaders);
  s.mTrack = 1;
  // A track number outside the parsed headers falls back to track 1.
  if ((c.mFlags & movieflag::kAudioTrack) && c.mAudioTrack >= 1 && c.mAudioTrack <= known) s.mTrack = c.mAudioTrack;
  if (known > 0) s.mFormat = formats[s.mTrack - 1];
  s.mPlayRate = s.mFormat.mRate * 4;
  c.mStreamHasAudio = s.mSoundHeaders > 0 ? 1 : 0;

  const u32 queueBytes = static_cast<u32>(s.mSlots) * sizeof(MovieQueueEntry);
  s.mpVideoQueue = static_cast<MovieQueueEntry*>(c.mAlloc(queueBytes));
  s.mpSoundQueue = static_cast<MovieQueueEntry*>(c.mAlloc(queueBytes));
  // Sizes are rounded down to the alignment, so 100000 becomes 99968 for video. A negative size
  // becomes 0, and then no region fits.
  const u32 videoSize = static_cast<u32>(std::max(c.mVideoRingSize, 0)) & ~(kMoviePictureAlign - 1);
  const u32 soundSize = static_cast<u32>(std::max(c.mAudioRingSize, 0)) & ~(kMovieSoundAlign - 1);
  s.mpVideoBlock = static_cast<u8*>(c.mAlloc(videoSize + 255));
  s.mpSoundBlock = static_cast<u8*>(c.mAlloc(soundSize + 127));
  if (!s.mpVideoQueue || !s.mpSoundQueue || !s.mpVideoBlock || !s.mpSoundBlock) return 2;
  // With an aligned ring start and regions in multiples of the same alignment, every entry's data
  // is aligned as well.
  s.mpVideoRing =
      reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(s.mpVideoBlock) + 127) & ~std::uintptr_t{127});
  s.mpSoundRing = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(s.mpSoundBlock) + 63) & ~std::uintptr_t{63});
  s.mVideoRingSize = videoSize;
  s.mSoundRingSize = soundSize;

  // Fill: with sound to be played, until the sound queue is nearly full; else with pictures.
  const bool sound = MovieSoundWanted(p);
  for (;;) {
    // With 40 slots the fill stops at 37 sound packets, or at 36 pictures when no sound is to be
    // played.
    if (sound ? MovieSoundQueued(p) >= s.mSlots - 3 : MovieVideoQueued(p) >= s.mSlots - 4) break;
    // Also ends a fill that waits for sound when pictures pile up first, before the video queue is
    // full.
    if (MovieVideoQueued(p) >= s.mSlots - 2) break;
    // An end or an error during the fill does not fail the open; what was queued can still be
    // played.
    if (static_cast<s32>(MovieReadChunk(p)) < 0) break;
  }
  c.mStreamHasNoPictures = s.mPicturesQueued == 0 ? 1 : 0;
  return 0;
}

// The pointers are cleared after release, so a second call finds nothing to free. The sound must
// be off by now, since MovieFeedSound reads the sound queue and ring.
void MovieCloseStream(MoviePlayer& p) {
  MoviePlayerConfig& c = Config(p);
  MovieStreamState& s = p.mStream;
  if (!(c.mFlags & movieflag::kCallerFile) && s.mpFile && c.mFile.mClose) c.mFile.mClose(s.mpFile);
  s.mpFile = nullptr;
  for (void* block : {static_cast<void*>(s.mpVideoBlock), static_cast<void*>(s.mpSoundBlock),
                      static_cast<void*>(s.mpVideoQueue), static_cast<void*>(s.mpSoundQueue)})
    if (block && c.mFree) c.mFree(block);
  s.mpVideoBlock = s.mpSoundBlock = nullptr;
  s.mpVideoRing = s.mpSoundRing = nullptr;
  s.mpVideoQueue = s.mpSoundQueue = nullptr;
}

// ---- Sound -----------------------------------------------------------------------------------

namespace {
// Holds the audio engine's lock for a scope. Leave is called only if Enter returned non-zero, and
// copying is forbidden because a copy would leave twice.
class EngineLock {
 public:
  EngineLock() : mTaken(gAudioLock.Enter()) {}
  ~EngineLock() {
    if (mTaken) gAudioLock.Leave();
  }
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  s32 mTaken;
};

// Writes into the looping buffer, or silence when data is null. Lock may return two pieces: if the
// first holds 2768 of 4000 bytes, the other 1232 come from data + 2768 and go into the second.
void CopyIntoPlayBuffer(CChannel* channel, u32 offset, const u8* data, u32 bytes) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  u32 l1 = 0, l2 = 0;
  if (!channel->Lock(offset, bytes, &p1, &p2, &l1, &l2)) return;
  const u32 first = std::min(l1, bytes);
  if (p1) data ? std::memcpy(p1, data, first) : std::memset(p1, 0, first);
  if (p2 && bytes > first) {
    const u32 second = std::min(l2, bytes - first);
    data ? std::memcpy(p2, data + first, second) : std::memset(p2, 0, second);
  }
  channel->Unlock(p1, p2, l1, l2);
}
}  // namespace

// On failure the play buffer is freed and mSoundOn stays unset, so the clock tick does not feed
// anything.
bool MovieStartSound(MoviePlayer& p) {
  MoviePlayerConfig& c = Config(p);
  MovieStreamState& s = p.mStream;
  if (!MovieSoundWanted(p)) return false;
  s.mPlayWrite = 0;
  s.mPlayBufferSize = kMoviePlayBufferBytes;
  // The stream channel keeps a copy of the buffer's first frame just past its end (for its
  // interpolation at the wrap), so the block has room for it.
  s.mpPlayBuffer = static_cast<u8*>(c.mAlloc(kMoviePlayBufferBytes + kMoviePlayBufferGuard));
  if (!s.mpPlayBuffer) {
    DebugPrintf("Sound Buffer malloc failed!\n");
    return false;
  }
  {
    EngineLock lock;
    CSoundI* sound = c.mpAudioOutput;
    const s32 count = sound->GetChannelCount();
    s.mpChannel = count > 0 ? sound->OpenChannel(count - 1, nullptr, s.mpPlayBuffer, kMovieStreamBlockFrames,
                                                 kMovieStreamChannelFlags, nullptr)
                            : nullptr;
    if (s.mpChannel) {
      // The new buffer is silenced before Play, so that its old contents are not heard.
      CopyIntoPlayBuffer(s.mpChannel, 0, nullptr, kMoviePlayBufferBytes);
      s.mpChannel->SetVolume(1.0f);
      s.mpChannel->SetPan(0.5f);
      s.mpChannel->SetFrequency(s.mFormat.mRate);
      s.mpChannel->Play();
    }
  }
  if (!s.mpChannel) {
    DebugPrintf("Channel_Init failed\n");
    c.mFree(s.mpPlayBuffer);
    s.mpPlayBuffer = nullptr;
    return false;
  }
  // Set last: until then MovieFeedSound returns early, so it does not see a half-built channel.
  StoreCount(s.mSoundOn, 1);
  DebugPrintf("*** StartUserStream Succeeded ***\n");
  DebugPrintf("audio ok (rate=%d)\n", s.mFormat.mRate);
  return true;
}

// The order matters: feeding is switched off, then the channel is stopped under the lock, and only
// then is the buffer it plays from freed.
void MovieStopSound(MoviePlayer& p) {
  MovieStreamState& s = p.mStream;
  StoreCount(s.mSoundOn, 0);
  if (s.mpChannel) {
    EngineLock lock;
    s.mpChannel->StopNow();
    s.mpChannel = nullptr;
  }
  if (s.mpPlayBuffer && p.mpConfig->mFree) p.mpConfig->mFree(s.mpPlayBuffer);
  s.mpPlayBuffer = nullptr;
}

// Writes at most one region a call, behind the play position, and moves the picture clock along
// with it.
void MovieFeedSound(MoviePlayer& p) {
  MovieStreamState& s = p.mStream;
  if (!LoadCount(s.mSoundOn) || !s.mpChannel) return;
  EngineLock lock;
  const u32 size = s.mPlayBufferSize;
  u32 o = s.mpChannel->GetPosition() * 4;
  // Unwraps the play position so that o - mPlayWrite is the free space. With size 32768, write at
  // 30000 and play at 2000, o becomes 34768 and 4768 bytes are free. Equal positions count as no
  // space.
  if (o < s.mPlayWrite) o += size;
  const s32 read = LoadCount(s.mSoundRead);
  const bool queued = LoadCount(s.mSoundWritten) - read > 0;
  const MovieQueueEntry* e = queued ? &s.mpSoundQueue[read % s.mSlots] : nullptr;
  if (e && e->mSize >= size) {  // a packet the buffer cannot hold is dropped
    StoreCount(s.mSoundRead, read + 1);
    return;
  }
  // With no packet queued, silence as long as the last packet is written, or 4096 bytes, an eighth
  // of the buffer, before the first one.
  const u32 need = e ? e->mSize : (s.mLastPacketBytes ? s.mLastPacketBytes : size / 8);
  // Too little room yet: nothing changes, and a later tick tries again.
  if (o - s.mPlayWrite < need || need == 0) return;
  if (e) {
    CopyIntoPlayBuffer(s.mpChannel, s.mPlayWrite, e->mpData, need);
    // Sets the clock to the pictures queued ahead of this packet, which corrects any drift from
    // the silent steps.
    std::atomic_ref<s32>(p.mFrameClock).store(e->mSequence, std::memory_order_release);
    s.mLastPacketBytes = need;
    ++s.mPacketsPlayed;
    // Released only after the copy, because the reader may then overwrite the packet's bytes.
    StoreCount(s.mSoundRead, read + 1);
  } else {
    // Silence replaces the old sound that the looping buffer would otherwise repeat, and the clock
    // moves on by one so that the pictures do not stall.
    CopyIntoPlayBuffer(s.mpChannel, s.mPlayWrite, nullptr, need);
    std::atomic_ref<s32>(p.mFrameClock).fetch_add(1, std::memory_order_acq_rel);
    ++s.mSilentRegions;
  }
  // Wraps at the buffer's end: 30000 + 4000 becomes 1232.
  s.mPlayWrite = (s.mPlayWrite + need) % size;
}

// The movie container reader and the movie's sound.
//
// Chunks are read through the config's file operations: pictures go to the video ring and queue
// (each padded with picture start codes, so the decoder meets one right after the data), sound
// packets are decoded from ADPCM to 16-bit stereo into the sound ring and queue. When the sound is
// played it goes to a stream channel of the audio engine's sound object (the object's last
// channel), looping over a 32 KB play buffer that the clock tick refills from the sound queue; the
// packets' sequence numbers are the movie's picture clock.
//
// Files with several sound headers carry several tracks: their sound data chunks come in track
// order (the k-th data chunk belongs to track k mod tracks + 1), and only the chosen track's
// chunks are decoded. docs/formats/mpc.md has the layout.
//
// The reader runs on the decode thread; MovieFeedSound runs in the clock tick. Each side moves
// only its own count of a queue, and the counts are read and written atomically.
#pragma once

#include "movie/movie_format.h"
#include "platform/ee/types.h"

struct MoviePlayer;
class CChannel;

constexpr u32 kMoviePlayBufferBytes = 0x8000;
constexpr u32 kMoviePlayBufferGuard = 16;
constexpr u32 kMovieStreamBlockFrames = 8192;  // the channel's block: the whole play buffer
constexpr u32 kMovieStreamChannelFlags = 0x24A;
constexpr u32 kMoviePictureAlign = 128;
constexpr u32 kMovieSoundAlign = 64;
constexpr s32 kMovieMaxSoundHeaders = 8;

struct MovieQueueEntry {
  u8* mpData;
  u32 mSize;
  s32 mSequence;  // pictures queued before it
  s32 mValue;     // ring bytes the entry takes
};

// What the reader's chunk step did.
enum class MovieChunkResult : s32 { kSoundHeader = 1, kQueued = 2, kSkipped = 4, kEnd = -1, kError = -2 };

struct MovieSoundFormat {
  s32 mBits = moviesound::kDefaultBits;
  s32 mChannels = moviesound::kDefaultChannels;
  s32 mCompression = moviesound::kDefaultCompression;
  s32 mRate = moviesound::kDefaultRate;
};

struct MovieStreamState {
  void* mpFile = nullptr;
  u8* mpVideoBlock = nullptr;  // rings as allocated, and aligned
  u8* mpVideoRing = nullptr;
  u32 mVideoRingSize = 0;
  u32 mVideoWrite = 0;
  u8* mpSoundBlock = nullptr;
  u8* mpSoundRing = nullptr;
  u32 mSoundRingSize = 0;
  u32 mSoundWrite = 0;
  MovieQueueEntry* mpVideoQueue = nullptr;
  MovieQueueEntry* mpSoundQueue = nullptr;
  s32 mSlots = 0;
  s32 mVideoRead = 0, mVideoWritten = 0;  // counts (atomic)
  s32 mSoundRead = 0, mSoundWritten = 0;
  s32 mPicturesQueued = 0;
  s32 mEndOfFile = 0;
  s32 mError = 0;
  // Sound.
  s32 mSoundHeaders = 0;
  s32 mTrack = 1;
  s32 mDataChunks = 0;       // sound data chunks met (their track is the count mod the headers)
  s32 mWrittenAtRewind = 0;  // pictures and sound blocks queued when a looping movie last rewound
  MovieSoundFormat mFormat;
  AdpcmChannel mAdpcm[2];
  s32 mPlayRate = 0;  // bytes a second of the decoded sound
  CChannel* mpChannel = nullptr;
  u8* mpPlayBuffer = nullptr;
  u32 mPlayBufferSize = 0;
  u32 mPlayWrite = 0;
  u32 mLastPacketBytes = 0;
  s32 mSoundOn = 0;  // atomic: the tick feeds while set
  s32 mSoundStarted = 0;
  u64 mPacketsPlayed = 0;
  u64 mSilentRegions = 0;
};

// Opens the stream and fills the rings: 0, 1 no file handle, 2 a ring or queue allocation failed,
// 3 nothing could be read.
s32 MovieOpenStream(const char* name, MoviePlayer& player);
MovieChunkResult MovieReadChunk(MoviePlayer& player);
void MovieReadAhead(MoviePlayer& player);
// Closes the file (unless the caller opened it) and frees the rings and queues.
void MovieCloseStream(MoviePlayer& player);

// True when the sound should be played: the stream has sound, kPlaySound is set and the config
// names an audio output object.
bool MovieSoundWanted(const MoviePlayer& player);
bool MovieStartSound(MoviePlayer& player);
void MovieStopSound(MoviePlayer& player);
// The clock tick's step while the sound is on.
void MovieFeedSound(MoviePlayer& player);

// Queue access (the decode loop and the tick).
s32 MovieVideoQueued(const MoviePlayer& player);
s32 MovieSoundQueued(const MoviePlayer& player);
// The oldest queued picture, or null.
const MovieQueueEntry* MoviePeekPicture(const MoviePlayer& player);
void MovieReleasePicture(MoviePlayer& player);

// The player's: sleeps one clock tick (polls the player's semaphore, then waits for it).
void MovieSleepOneTick(MoviePlayer& player);

// Fills `bytes` with picture start codes (00 00 01 00 repeated): what follows a queued picture.
void MoviePadWithStartCodes(u8* at, u32 bytes);

// Parses a sound header payload into `format` (defaults for what it does not give).
void MovieParseSoundHeader(const u8* payload, u32 bytes, MovieSoundFormat& format);

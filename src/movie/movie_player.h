// The movie player: one movie file at a time, from start to end.
//
// A movie (".mpc", movie_format.h) interleaves MPEG-2 pictures with optional ADPCM sound. The
// player reads it through the caller's file operations, decodes each picture with the
// image-processing unit (mpeg2_picture.h), paces the pictures by a 200 Hz timer clock (or by the
// sound's playing position when the sound is played), and hands each finished picture to the
// vertical-blank interrupt, which draws it on the screen or copies it into a caller buffer.
// Everything the player needs of its host comes through one record, MoviePlayerConfig; the
// frontend's and the in-game set-ups (movie_setups.h) each own one.
//
// Life of a player: 0 none -> 1 opened -> 2 starting -> 3 playing <-> 4 paused -> 5 stop
// requested -> 6 stopped (the decode loop left) -> 7 ended (everything released, the config's
// player none again). Playback normally runs on a decode thread of its own; the caller starts,
// polls, pauses and stops it. The state word is read and written atomically (the console masks
// interrupts around it).
//
// The config holds host pointers, so it is larger than the console's 168-byte record; its fields
// keep the console's order. The player record is allocated through the config's alloc callback
// (the game's heaps), so DMA can read the buffers inside it.
#pragma once

#include "movie/movie_stream.h"
#include "movie/mpeg2_picture.h"
#include "platform/ee/types.h"

class CSoundI;
struct MoviePlayer;
struct MoviePlayerConfig;

enum class MoviePlayerState : s32 {
  kNone = 0,
  kOpened = 1,
  kStarting = 2,
  kPlaying = 3,
  kPaused = 4,
  kStopRequested = 5,
  kStopped = 6,
  kEnded = 7,
};

// Config flags.
namespace movieflag {
constexpr u32 kAddOffsetX = 0x1;
constexpr u32 kAddOffsetY = 0x2;
constexpr u32 kCentreX = 0x4;
constexpr u32 kCentreY = 0x8;
constexpr u32 kDrawWidth = 0x80;  // draw at the drawn width, not the picture's
constexpr u32 kDrawHeight = 0x100;
constexpr u32 kThreadedStart = 0x200;
constexpr u32 kDirect = 0x400;  // decode straight into the display frame buffer
constexpr u32 kNoEffect = 0x1000;
constexpr u32 kAudioTrack = 0x4000;
constexpr u32 kLoop = 0x8000;
constexpr u32 kDecodeThread = 0x10000;
constexpr u32 kFrameCallback = 0x40000;
constexpr u32 kCallerFile = 0x80000;
constexpr u32 kPlaySound = 0x800000;
constexpr u32 kPaceByRate = 0x1000000;
constexpr u32 kCopyOut = 0x2000000;
}  // namespace movieflag

// Texture pixel formats the player outputs.
constexpr s32 kMovieTexture32 = 0, kMovieTexture16 = 2;

using MovieTick = void (*)(void* player);

struct MovieClockOps {
  s32 (*mInit)() = nullptr;  // 0 when usable
  s32 (*mStart)(MovieTick tick, void* player, s32 periodMs) = nullptr;
  s32 (*mStop)(MovieTick tick, void* player, u32 position, MoviePlayerConfig* config) = nullptr;
  s32 (*mClose)() = nullptr;
  u32 (*mPosition)() = nullptr;
  s32 (*mRate)() = nullptr;  // ticks a second
};

struct MovieFileOps {
  void* (*mOpen)(const char* name, MoviePlayerConfig* config) = nullptr;  // handle or null
  s32 (*mRead)(void* handle, void* buffer, s32 size) = nullptr;           // bytes read
  s32 (*mReadBlock)(void* handle, void* buffer, s32 size) = nullptr;
  s32 (*mSeek)(void* handle, s32 offset, s32 whence) = nullptr;  // whence 0 start, 1 current, 2 end
  s32 (*mClose)(void* handle) = nullptr;
  s32 (*mReady)(void* handle) = nullptr;  // non-zero when a read can be issued
};

struct MoviePlayerConfig {
  MoviePlayer* mpPlayer;
  u32 mFlags;
  s32 mUnused0;
  s32 mPictureHeight, mPictureWidth;  // from the sequence header, before playback starts
  s32 mDisplayWidth, mDisplayHeight;
  s32 mDisplayPixelFormat;  // GS format of the display frame buffer
  s32 mDisplayBase;         // display frame buffer, graphics-memory block address
  s32 mTextureBase;         // block address of the picture's texture
  s32 mTexturePixelFormat;  // kMovieTexture32 or kMovieTexture16
  s32 mOffsetX, mOffsetY, mDrawWidth, mDrawHeight;
  s32 mUnused1;
  s32 mAudioTrack;  // 1-based, with kAudioTrack
  s32 mUnused2;
  s32 mVideoRingSize, mAudioRingSize;
  s32 mStreamHasAudio, mStreamHasNoPictures;  // written by the stream reader
  s32 mUnused3;
  s32 mClockDrift;      // written when playback ends
  s32 mPictureCounter;  // pictures consumed (shown or skipped)
  s32 mLag;             // pictures behind the clock
  s32 mState;           // MoviePlayerState, reached through the Movie*State helpers
  s32 mUnused4;
  s32 (*mFrameCallback)(MoviePlayerConfig* config);  // non-zero stops (kFrameCallback)
  MovieClockOps mClock;
  MovieFileOps mFile;
  void* (*mAlloc)(u32 size);
  void (*mFree)(void* block);
  CSoundI* mpAudioOutput;  // receives the movie's sound; null: no sound
  s32 mUnused5;
  void* mpFileHandle;  // written by the reader (given by the caller with kCallerFile)
  s32 mDecodePriority, mStartPriority;
  s32 mClockFrameRate;  // pictures a second with kPaceByRate
  s32 mRingSlots;       // queued pictures and queued sound packets
  char* mpFileName;     // the copy a threaded start makes
  void* mpDestination;  // picture destination buffer (kCopyOut)
  // The destination's size in pixels: a larger picture is cut to it, its macroblock columns laid
  // out at the destination's height.
  s32 mDestinationWidth, mDestinationHeight;
};

// The state word, read and written atomically.
MoviePlayerState MovieGetState(const MoviePlayerConfig& config);
void MovieSetState(MoviePlayerConfig& config, MoviePlayerState state);
MoviePlayerState MovieExchangeState(MoviePlayerConfig& config, MoviePlayerState state);

constexpr u32 kMovieDecodeStackBytes = 163840;
constexpr u32 kMovieStartStackBytes = 32 * 1024;

struct MoviePlayer {
  MoviePlayerConfig* mpConfig = nullptr;
  alignas(16) u8 mStack[kMovieDecodeStackBytes];  // the decode thread's (recorded by the kernel)
  s32 mSemaphore = -1;                            // signalled by every clock tick
  s32 mVBlankSlot = -1;                           // registration with the vertical-blank handler
  s32 mDisplayActive = 0;
  s32 mClockPeriodMs = 0;
  s32 mClockRate = 0;
  u64 mElapsedMs = 0;
  s32 mFrameClock = 0;  // pictures due (atomic)
  s32 mLoopRunning = 0;
  s32 mFramePending = 0;  // a converted picture waits for the vertical blank (atomic)
  s32 mStartedByStart = 0;
  s32 mDecodeThread = -1;
  void* mpStartStack = nullptr;
  u8* mpOutputBlock = nullptr;  // picture output buffer as allocated, and aligned to 128
  u8* mpOutput = nullptr;
  u32 mOutputBytes = 0;
  u8* mpPacketBlock = nullptr;  // graphics packet buffer
  u8* mpPacket = nullptr;
  u32 mPacketBytes = 0;
  u32 mMacroblocks = 0;
  u32 mGsBase = 0;   // target of the picture transfer (blocks)
  u32 mGsWidth = 0;  // its buffer width in 64-pixel units
  u32 mGsPsm = 0;
  u32 mStartPosition = 0, mEndPosition = 0;  // clock positions / 2
  s32 mSoundWanted = 0;                      // the loop starts the sound once
  MovieStreamState mStream;
  mpeg2::PictureDecoder mDecoder;
  alignas(16) u8 mWork[mpeg2::kMovieWorkBytes];  // the decoder's work area (the unit's DMA reaches it)
  u64 mPicturesShown = 0;                        // transferred by the vertical blank (statistics, tests)
  u64 mPicturesDropped = 0;                      // B pictures dropped while late
};

// Starts a movie (see the flags): the config, or null. Without kThreadedStart and kDecodeThread
// the whole movie plays inside the call, which then returns null.
MoviePlayerConfig* StartMoviePlayback(const char* fileName, MoviePlayerConfig* config);
// A threaded start whose thread is still opening the movie (no player yet, or a failure to come).
bool MoviePlayerIsOpening(MoviePlayerConfig* config);
bool MoviePlayerIsRunning(const MoviePlayerConfig* config);
// 0, or -1 when nothing plays; blocks until the player has stopped (or ended).
s32 MoviePlayerStop(MoviePlayerConfig* config);
// 1 when it paused, 0 when it resumed (or the player was neither playing nor paused).
s32 MoviePlayerTogglePause(MoviePlayerConfig* config);

// The player's clock tick (what the clock operations' Start receives).
void MovieClockTick(void* player);
// The vertical-blank transfer of every player with a picture pending (tests call it directly).
int MovieVBlankHandler(int cause);

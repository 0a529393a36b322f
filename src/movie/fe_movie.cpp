/*
 * Fills one static player config for a frontend movie, hands it to the movie player and answers
 * questions about its progress. The player calls back into OpenFile and CloseFile, which pair the
 * one file object with a stream buffer taken from FileSystemHeap. The started flag guards the
 * handle: the calls that pass it to the player check the flag first.
 */
#include "movie/fe_movie.h"

#include <cstdio>

#include "core/debug_output.h"
#include "core/file_io.h"
#include "core/heap.h"
#include "movie/movie_host.h"

namespace {

constexpr u32 kFrontendFlags =
    movieflag::kPaceByRate | movieflag::kCopyOut | movieflag::kDecodeThread | movieflag::kLoop | movieflag::kNoEffect;
static_assert(kFrontendFlags == 0x3019000);
constexpr s32 kFrontendVideoRing = 0x100000, kFrontendAudioRing = 16, kFrontendSlots = 16;
constexpr s32 kFrontendFrameRate = 25;
constexpr s32 kDecodePriority = 14, kStartPriority = 16;
// The buffer's 0x30000 bytes plus 0x100 spare: 128 in front, which is kStreamBufferOffset, and 128
// behind.
constexpr u32 kStreamBlockBytes = 0x30100;
constexpr s32 kStreamBufferBytes = 0x30000;
// Room in front of the stream buffer (and behind it) for the file layer's rounding of a caller's
// buffer to 64 bytes.
constexpr u32 kStreamBufferOffset = 128;
constexpr u32 kStreamFlags = cFILEIO::kStreamNonBlocking | cFILEIO::kStreamCallerBuffer;
constexpr size_t kPathBytes = 256;

MoviePlayerConfig gConfig = {};
MoviePlayerConfig* gHandle = nullptr;
bool gStarted = false;
MovieTimerState gTimer;
void* gpStreamBlock = nullptr;
char gPath[kPathBytes] = {};

// The set-up's one file object: made on first use, destroyed at program exit.
cFILEIO& File() {
  static cFILEIO file;
  return file;
}

// Returns the file object as the player's handle, or null with no block left allocated. The block
// must stay until CloseFile, because the stream is opened on the caller's buffer. A name longer
// than 255 characters is cut.
void* OpenFile(const char* name, MoviePlayerConfig*) {
  cFILEIO* file = &File();
  gpStreamBlock = FileSystemHeap.Alloc(kStreamBlockBytes);
  if (!gpStreamBlock) {
    DebugPrintf("WARNING - mpeg2_fileopen allocated of streambuffer failed\n");
    return nullptr;
  }
  std::snprintf(gPath, sizeof gPath, "%s", name);
  if (file->OpenStream(gPath, kStreamBufferBytes, kStreamFlags,
                       static_cast<u8*>(gpStreamBlock) + kStreamBufferOffset) == 1)
    return file;
  FileSystemHeap.Free(gpStreamBlock);
  gpStreamBlock = nullptr;
  return nullptr;
}

s32 CloseFile(void* handle) {
  // The file is closed before its buffer is freed, so the stream no longer uses the block when it
  // goes back to the heap.
  if (auto* file = static_cast<cFILEIO*>(handle)) file->Close();
  if (gpStreamBlock) FileSystemHeap.Free(gpStreamBlock);
  gpStreamBlock = nullptr;
  return 0;
}

}  // namespace

void* FEMovieAlloc(u32 size) { return FileSystemHeap.Alloc(size); }
void FEMovieFree(void* block) {
  if (block) FileSystemHeap.Free(block);
}

void FEMovieStart(bool threaded, const char* fileName, CSoundI* audio, void* destination, s32 destinationWidth,
                  s32 destinationHeight) {
  MoviePlayerConfig& c = gConfig;
  // Clears what the last movie left, including the picture counter that FEMovieIsStarted and
  // FEMovieIsShowing read. The player works on this same object, so the previous movie must have
  // ended before it is refilled.
  c = MoviePlayerConfig{};
  c.mFlags = kFrontendFlags | (threaded ? movieflag::kThreadedStart : 0);
  MovieFillDisplay(c);
  c.mVideoRingSize = kFrontendVideoRing;
  c.mAudioRingSize = kFrontendAudioRing;
  c.mRingSlots = kFrontendSlots;
  c.mClockFrameRate = kFrontendFrameRate;
  c.mDecodePriority = kDecodePriority;
  c.mStartPriority = threaded ? kStartPriority : 0;
  c.mpAudioOutput = audio;
  c.mpDestination = destination;
  c.mDestinationWidth = destinationWidth;
  c.mDestinationHeight = destinationHeight;
  c.mFrameCallback = +[](MoviePlayerConfig*) -> s32 { return 0; };
  c.mClock = MovieTimerClock<gTimer>();
  MovieFillFileOps(c.mFile);
  c.mFile.mOpen = OpenFile;
  c.mFile.mClose = CloseFile;
  c.mAlloc = FEMovieAlloc;
  c.mFree = FEMovieFree;
  gHandle = StartMoviePlayback(fileName, &c);
  gStarted = gHandle != nullptr;
}

void FEMovieStop() {
  // This check also drops a threaded start that came to nothing, so the player is not asked to
  // stop it. gHandle keeps its old value afterwards; only the cleared flag keeps it from being
  // used.
  if (!FEMovieIsStarted()) return;
  MoviePlayerStop(gHandle);
  gStarted = false;
}

void FEMovieTogglePause() {
  if (gStarted) MoviePlayerTogglePause(gHandle);
}

bool FEMovieIsOpening() { return gStarted && MoviePlayerIsOpening(gHandle); }

bool FEMovieIsStarted() {
  // A threaded start whose thread found nothing to play (the file missing or refused) ends with no
  // player and no picture: nothing is started, and nothing is left to stop.
  if (gStarted && !MoviePlayerIsOpening(gHandle) && !MoviePlayerIsRunning(gHandle) && gConfig.mPictureCounter == 0)
    gStarted = false;
  return gStarted;
}
bool FEMovieIsPlaying() { return gStarted && MoviePlayerIsRunning(gHandle); }
bool FEMovieIsShowing() { return FEMovieIsPlaying() && gConfig.mPictureCounter >= 2; }
const MoviePlayerConfig& FEMovieConfig() { return gConfig; }

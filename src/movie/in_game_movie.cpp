/*
 * Plays a list of full-screen movies by filling one static config and handing it to the movie
 * player. SetInGameMoviePlaylist stores the entries, and UpdateInGameMovie, called repeatedly,
 * starts the next one whenever none is running. Through the config the player calls back for
 * files, memory and the per-picture hook that activates the mixer. The handle, the current name
 * and the list position are shared by all these steps, so a start must only follow the end of the
 * movie before it.
 */
#include "movie/in_game_movie.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "core/debug_output.h"
#include "core/dma_channel.h"
#include "core/file_device.h"
#include "core/file_io.h"
#include "core/heap.h"
#include "movie/movie_host.h"
#include "platform/ee/clock.h"
#include "render/engine/gs_setup.h"

InGameMovieLinks gInGameMovieLinks;

namespace {

constexpr u32 kInGameFlags = movieflag::kPlaySound | movieflag::kFrameCallback | movieflag::kDecodeThread |
                             movieflag::kNoEffect | movieflag::kDrawHeight | movieflag::kDrawWidth |
                             movieflag::kCentreY | movieflag::kCentreX;
static_assert(kInGameFlags == 0x85118C);
constexpr s32 kInGameVideoRing = 0xC0000, kInGameAudioRing = 0x40000, kInGameSlots = 20;
constexpr s32 kDecodePriority = 14;
constexpr s32 kStreamBufferBytes = 0x30000;
constexpr char kDiscPrefix[] = "cdrom0";
constexpr size_t kPathBytes = 256;

const char* gEntries[kInGameMovieMaxEntries] = {};
int16_t gCount = 0;
int16_t gNext = 0;
int32_t gMode = 0;
const char* gCurrent = nullptr;
MoviePlayerConfig gConfig = {};
MoviePlayerConfig* gHandle = nullptr;
MovieTimerState gTimer;
bool gMixerActivated = false;
// The file layer keeps the name it opens by pointer; the set-up's copy outlives the open file.
char gPath[kPathBytes] = {};

// Each open makes its own file object, owned by the handle and deleted in CloseFile. A failed open
// deletes it here, since the null returned leaves the player nothing to close.
void* OpenFile(const char* name, MoviePlayerConfig*) {
  std::snprintf(gPath, sizeof gPath, "%s", name);
  auto* file = new (std::nothrow) cFILEIO();
  if (!file) return nullptr;
  if (file->OpenStream(gPath, kStreamBufferBytes, 0, nullptr) == 1) return file;
  delete file;
  return nullptr;
}

s32 CloseFile(void* handle) {
  auto* file = static_cast<cFILEIO*>(handle);
  if (file) {
    file->Close();
    delete file;
  }
  return 0;
}

MovieFileOps FileOps() {
  MovieFileOps ops;
  MovieFillFileOps(ops);
  ops.mOpen = OpenFile;
  ops.mClose = CloseFile;
  return ops;
}

}  // namespace

void* InGameMovieAlloc(uint32_t size) {
  DebugPrintf("my_malloc allocating %u (0x%08x) bytes\n", size, size);
  return FileSystemHeap.Alloc(size);
}

void InGameMovieFree(void* block) {
  if (block) FileSystemHeap.Free(block);
}

int32_t InGameMovieFrameCallback(MoviePlayerConfig*) {
  // The flag is set even when no mixer link is installed, so a link filled in later is not called
  // for this run. Later movies find it set and skip the activation.
  if (!gMixerActivated) {
    gMixerActivated = true;
    if (gInGameMovieLinks.mActivateMixer) gInGameMovieLinks.mActivateMixer();
  }
  return 0;
}

void SetInGameMoviePlaylist(int32_t mode, const char* const* playlist, int32_t count) {
  // A negative count or a null list becomes an empty playlist, and entries past the eighth are
  // dropped. A movie already playing is not stopped; the new list begins once it ends.
  if (count < 0 || !playlist) count = 0;
  if (count > kInGameMovieMaxEntries) count = kInGameMovieMaxEntries;
  for (int32_t i = 0; i < count; ++i) gEntries[i] = playlist[i];
  gCount = static_cast<int16_t>(count);
  gNext = 0;
  gMode = mode;
}

void StartInGameMovie(const char* fileName, QvAudioBody* body) {
  // Cleared before the body check, so a start without an audio body leaves no handle or name of an
  // earlier movie behind.
  gHandle = nullptr;
  gCurrent = nullptr;
  if (!body) return;
  FlushDCache();
  ee::ClockWaitVBlank();
  // Frame buffer 0 is drawn and shown, cleared to black under the movie.
  GsSetDrawEnv(0);
  GsSetDisplay(0);
  GsClear(0);
  const GsVideoState& video = GsVideo();
  MoviePlayerConfig& c = gConfig;
  c = MoviePlayerConfig{};
  c.mFlags = kInGameFlags;
  // The console's video mode had a 16-bit frame buffer (format 2); the picture is drawn in the
  // format this display set-up really has.
  MovieFillDisplay(c);
  c.mDrawWidth = video.width;
  c.mDrawHeight = video.height;
  c.mVideoRingSize = kInGameVideoRing;
  c.mAudioRingSize = kInGameAudioRing;
  c.mRingSlots = kInGameSlots;
  c.mDecodePriority = kDecodePriority;
  c.mFrameCallback = InGameMovieFrameCallback;
  c.mClock = MovieTimerClock<gTimer>();
  c.mFile = FileOps();
  c.mAlloc = InGameMovieAlloc;
  c.mFree = InGameMovieFree;
  // The sound core's sound interface (number 2): the stream channel lives on it.
  void* sound = nullptr;
  // The query is given the address of `sound` and has to run before the config takes the pointer;
  // if it writes nothing, the movie gets a null audio output.
  QvSysCommand::GetOutputInterface query(&sound);
  body->ExecuteCommand(query);
  c.mpAudioOutput = static_cast<CSoundI*>(sound);
  gHandle = StartMoviePlayback(fileName, &c);
  if (gHandle) gCurrent = fileName;
}

bool UpdateInGameMovie() {
  const char* prefix = GetFileDevicePrefix();
  // Compares the first six characters only, leaving out the terminator, so a prefix such as
  // "cdrom0:" matches.
  if (!prefix || std::strncmp(prefix, kDiscPrefix, sizeof kDiscPrefix - 1) != 0) return false;
  QvAudioBody* body = gInGameMovieLinks.mAudioBody ? gInGameMovieLinks.mAudioBody() : nullptr;
  if (MoviePlayerIsRunning(gHandle)) return true;
  gCurrent = nullptr;
  if (gNext < gCount) {
    StartInGameMovie(gEntries[gNext], body);
    // Advances whether or not the start worked, so a movie that cannot be opened is passed over
    // instead of being tried again every frame. With two entries that both fail, the calls return
    // true, true, then false.
    ++gNext;
    return true;
  }
  return false;
}

bool IsInGameMoviePlaying() { return MoviePlayerIsRunning(gHandle); }

int32_t StopInGameMovie() {
  // The playlist position is left alone, so after a stop the next UpdateInGameMovie goes on to the
  // following entry.
  if (gHandle) MoviePlayerStop(gHandle);
  gHandle = nullptr;
  gCurrent = nullptr;
  return 1;
}

// The running check is needed because gCurrent keeps the name of a movie that ended by itself
// until the next update clears it.
const char* CurrentInGameMovie() { return IsInGameMoviePlaying() ? gCurrent : nullptr; }
int32_t InGameMovieMode() { return gMode; }
const MoviePlayerConfig& InGameMovieConfig() { return gConfig; }

void InGameMovieResetForTest() {
  StopInGameMovie();
  // With the count at zero the old entry pointers may stay in gEntries, as UpdateInGameMovie reads
  // only those below gCount.
  gCount = gNext = 0;
  gMode = 0;
  gMixerActivated = false;
}

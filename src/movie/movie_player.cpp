#include "movie/movie_player.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/debug_output.h"
#include "platform/display/display.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/ee/thread.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs_psm.h"
#include "platform/gs/gs_registers.h"
#include "render/engine/gs_packet_writer.h"

namespace {

constexpr s32 kMainThreadId = 1;
constexpr u32 kOutputBytes32 = 1024, kOutputBytes16 = 512;  // a macroblock's converted pixels
constexpr u32 kPacketBytesPerMacroblock = 128, kPacketExtraBytes = 384;
constexpr u32 kBufferAlign = 128;
constexpr s32 kLateLimit = 2;    // pictures behind the clock before B pictures are dropped
constexpr s32 kGsOrigin = 2048;  // the primitive coordinates' centre

// The console installs one vertical-blank handler per player with the player as its argument;
// the kernel here passes none, so one handler serves a small table of players. The same lock
// keeps a player from being freed while the handler or a poll looks at it.
constexpr int kMaxVBlankPlayers = 4;
std::recursive_mutex gPlayersLock;
MoviePlayer* gVBlankPlayers[kMaxVBlankPlayers] = {};
int gVBlankHandlerId = -1;

s32& StateWord(MoviePlayerConfig& c) { return c.mState; }

s32 Load(const s32& word) { return std::atomic_ref<const s32>(word).load(std::memory_order_acquire); }
void Store(s32& word, s32 value) { std::atomic_ref<s32>(word).store(value, std::memory_order_release); }

u8* Align(u8* p, u32 to) {
  return reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(p) + to - 1) & ~std::uintptr_t{to - 1});
}

// The handler runs with the interrupt controller's lock held and takes the players' lock: every
// other taker of both takes them in that order.
struct PlayersLock : ee::IntcOrderedLock {
  PlayersLock() : ee::IntcOrderedLock(gPlayersLock) {}
};

bool RegisterVBlank(MoviePlayer& p) {
  const PlayersLock lock;
  for (int i = 0; i < kMaxVBlankPlayers; ++i) {
    if (gVBlankPlayers[i]) continue;
    gVBlankPlayers[i] = &p;
    p.mVBlankSlot = i;
    if (gVBlankHandlerId < 0) {
      gVBlankHandlerId = ee::AddIntcHandler(ee::kIntcVblankStart, MovieVBlankHandler, 0);
      ee::EnableIntc(ee::kIntcVblankStart);
    }
    return true;
  }
  return false;
}

void UnregisterVBlank(MoviePlayer& p) {
  const PlayersLock lock;
  if (p.mVBlankSlot < 0) return;
  gVBlankPlayers[p.mVBlankSlot] = nullptr;
  p.mVBlankSlot = -1;
  for (MoviePlayer* other : gVBlankPlayers)
    if (other) return;
  if (gVBlankHandlerId >= 0) ee::RemoveIntcHandler(ee::kIntcVblankStart, gVBlankHandlerId);
  gVBlankHandlerId = -1;
}

void StartClock(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  Store(p.mDisplayActive, 1);
  p.mClockRate = c.mClock.mRate ? c.mClock.mRate() : 0;
  if (p.mClockRate <= 0) p.mClockRate = 1;
  p.mClockPeriodMs = std::max(1, 1000 / p.mClockRate);
  p.mElapsedMs = 0;
  if (c.mClock.mStart) c.mClock.mStart(MovieClockTick, &p, p.mClockPeriodMs);
  c.mLag = 0;
}

u32 ClockPosition(const MoviePlayer& p) {
  const MoviePlayerConfig& c = *p.mpConfig;
  return c.mClock.mPosition ? c.mClock.mPosition() : 0;
}

void FreeBlock(MoviePlayerConfig& c, void* block) {
  if (block && c.mFree) c.mFree(block);
}

// The picture coding type of a queued picture; 0 when it begins with a sequence or group header
// (counted as not B).
u32 QueuedPictureType(const MovieQueueEntry& e) {
  const u8* d = e.mpData;
  for (u32 i = 0; i + 6 <= e.mSize; ++i) {
    if (d[i] || d[i + 1] || d[i + 2] != 1) continue;
    const u8 code = d[i + 3];
    if (code == 0xB3 || code == 0xB8) return 0;
    if (code == 0x00) return (d[i + 5] >> 3) & 7;
  }
  return 0;
}

MoviePlayer* OpenMovie(const char* name, MoviePlayerConfig* config) {
  MoviePlayerConfig& c = *config;
  if (!c.mAlloc) return nullptr;
  void* block = c.mAlloc(sizeof(MoviePlayer));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(MoviePlayer));
  auto* p = new (block) MoviePlayer();
  p->mpConfig = config;
  c.mpPlayer = p;
  const auto fail = [&]() -> MoviePlayer* {
    if (Load(p->mDisplayActive)) {
      if (c.mClock.mStop) c.mClock.mStop(MovieClockTick, p, ClockPosition(*p) / 2, &c);
      if (c.mClock.mClose) c.mClock.mClose();
    }
    UnregisterVBlank(*p);
    if (p->mSemaphore >= 0) ee::DeleteSema(p->mSemaphore);
    MovieCloseStream(*p);
    p->mDecoder.FreeStores(c.mFree);
    FreeBlock(c, p->mpOutputBlock);
    FreeBlock(c, p->mpPacketBlock);
    c.mpPlayer = nullptr;
    p->~MoviePlayer();
    c.mFree(block);
    // Nothing plays: a stop finds no player at its end.
    MovieSetState(c, MoviePlayerState::kEnded);
    return nullptr;
  };
  const auto installHandlers = [&]() {
    ee::SemaParam sema;
    sema.initCount = 0;
    sema.maxCount = 1;
    p->mSemaphore = ee::CreateSema(&sema);
    return p->mSemaphore >= 0 && RegisterVBlank(*p);
  };
  // The decoder works in the player's own block, never the scratchpad: the decode thread runs
  // beside the main thread, which stages its primitives there. A block the unit's DMA cannot
  // reach (unaligned, outside the arena) plays nothing.
  if (!p->mDecoder.SetWork(p->mWork)) return fail();
  if (c.mFlags & movieflag::kThreadedStart) {
    // The clock runs before the file is read.
    if (!installHandlers()) return fail();
    if (c.mClock.mInit && c.mClock.mInit() != 0) return fail();
    StartClock(*p);
    MovieSetState(c, MoviePlayerState::kStarting);
    p->mStartPosition = ClockPosition(*p) / 2;
  }
  if (MovieOpenStream(name, *p) != 0) return fail();
  mpeg2::PictureDecoder& d = p->mDecoder;
  const MovieQueueEntry* first = MoviePeekPicture(*p);
  if (first) d.ReadFirstHeaders(first->mpData, static_cast<u32>(first->mValue));
  c.mPictureWidth = static_cast<s32>(d.Headers().mHorizontalSize);
  c.mPictureHeight = static_cast<s32>(d.Headers().mVerticalSize);
  p->mMacroblocks = mpeg2::MacroblockWidth(d.Headers()) * mpeg2::MacroblockHeight(d.Headers());
  const bool out16 = c.mTexturePixelFormat == kMovieTexture16;
  p->mOutputBytes = p->mMacroblocks * (out16 ? kOutputBytes16 : kOutputBytes32);
  p->mPacketBytes = p->mMacroblocks * kPacketBytesPerMacroblock + kPacketExtraBytes;
  p->mpOutputBlock = static_cast<u8*>(c.mAlloc(p->mOutputBytes + kBufferAlign + kBufferAlign));
  p->mpPacketBlock = static_cast<u8*>(c.mAlloc(p->mPacketBytes + kBufferAlign));
  if (!p->mpOutputBlock || !p->mpPacketBlock) return fail();
  p->mpOutput = Align(p->mpOutputBlock, kBufferAlign);
  p->mpPacket = Align(p->mpPacketBlock, kBufferAlign);
  if (!(c.mFlags & movieflag::kThreadedStart) && !installHandlers()) return fail();
  MovieSetState(c, MoviePlayerState::kOpened);
  return p;
}

bool DecodeQueued(MoviePlayer& p, const MovieQueueEntry& e) {
  return p.mDecoder.DecodePicture(e.mpData, static_cast<u32>(e.mValue), p.mpConfig->mAlloc);
}

void ConvertForDisplay(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  const bool out16 = c.mTexturePixelFormat == kMovieTexture16;
  const bool dither = out16 && c.mDisplayPixelFormat != 0;
  const bool ok = p.mDecoder.ConvertPicture(p.mpOutput, static_cast<u32>(c.mPictureHeight),
                                            static_cast<u32>(c.mPictureWidth), out16, dither);
  if (ok) Store(p.mFramePending, 1);
}

// Sleeps until the picture clock has reached the picture counter (a stop request ends the wait).
void WaitForClock(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  while (Load(p.mFrameClock) < c.mPictureCounter && MovieGetState(c) != MoviePlayerState::kStopRequested)
    MovieSleepOneTick(p);
  c.mLag = std::max(0, Load(p.mFrameClock) - c.mPictureCounter);
}

void MovieDecodeLoop(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  if (!(c.mFlags & movieflag::kThreadedStart)) {
    if (c.mClock.mInit && c.mClock.mInit() != 0) {
      MovieStopSound(p);
      MovieSetState(c, MoviePlayerState::kStopped);
      return;
    }
    StartClock(p);
    MovieSetState(c, MoviePlayerState::kStarting);
    p.mStartPosition = ClockPosition(p) / 2;
  }
  for (;;) {
    Store(p.mLoopRunning, 1);
    MoviePlayerState old = MovieExchangeState(c, MoviePlayerState::kPlaying);
    if (old == MoviePlayerState::kPaused) {
      // Back to paused only from the playing just set: a stop asked for meanwhile must stand.
      s32 playing = static_cast<s32>(MoviePlayerState::kPlaying);
      std::atomic_ref<s32>(StateWord(c))
          .compare_exchange_strong(playing, static_cast<s32>(MoviePlayerState::kPaused), std::memory_order_acq_rel);
      while (MovieGetState(c) == MoviePlayerState::kPaused) MovieSleepOneTick(p);
      old = MovieExchangeState(c, MoviePlayerState::kPlaying);
    }
    if (old == MoviePlayerState::kStopRequested) break;
    MovieReadAhead(p);
    if ((c.mFlags & movieflag::kFrameCallback) && c.mFrameCallback && c.mFrameCallback(&c)) break;
    if (MovieSoundWanted(p) && !p.mSoundWanted) {
      p.mSoundWanted = 1;
      MovieStartSound(p);
    }
    // Late: B pictures are dropped rather than decoded.
    const MovieQueueEntry* e = MoviePeekPicture(p);
    while (e && c.mLag > kLateLimit && QueuedPictureType(*e) == static_cast<u32>(mpeg2::PictureCoding::kB)) {
      MovieReleasePicture(p);
      ++c.mPictureCounter;
      ++p.mPicturesDropped;
      e = MoviePeekPicture(p);
    }
    bool decoded = false;
    if (e) {
      decoded = DecodeQueued(p, *e);
      MovieReleasePicture(p);
      ++c.mPictureCounter;
    }
    if (MovieVideoQueued(p) == 0 && (p.mStream.mEndOfFile || p.mStream.mError)) {
      const bool soundLeft = MovieSoundWanted(p) && MovieSoundQueued(p) > 0;
      if (!soundLeft) break;
    }
    const bool paced = Load(p.mStream.mSoundOn) || (c.mFlags & movieflag::kPaceByRate);
    if (paced)
      WaitForClock(p);
    else if (!e)
      MovieSleepOneTick(p);  // nothing to decode this round: wait for the reader's next chance
    if (decoded && !Load(p.mFramePending)) ConvertForDisplay(p);
  }
  p.mEndPosition = ClockPosition(p) / 2;
  if (c.mClock.mStop) c.mClock.mStop(MovieClockTick, &p, p.mEndPosition, &c);
  Store(p.mDisplayActive, 0);
  if (c.mClock.mClose) c.mClock.mClose();
  MovieStopSound(p);
  MovieSetState(c, MoviePlayerState::kStopped);
}

void EndOfPlayback(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  UnregisterVBlank(p);
  const s32 sema = p.mSemaphore;
  p.mSemaphore = -1;
  c.mClockDrift = static_cast<s32>(p.mEndPosition - p.mStartPosition);
  MovieCloseStream(p);
  p.mDecoder.FreeStores(c.mFree);
  FreeBlock(c, p.mpOutputBlock);
  FreeBlock(c, p.mpPacketBlock);
  void* startStack = p.mpStartStack;
  {
    const PlayersLock lock;
    c.mpPlayer = nullptr;
    if (sema >= 0) ee::DeleteSema(sema);
    p.~MoviePlayer();
    FreeBlock(c, &p);
  }
  FreeBlock(c, startStack);
  // Last: a stop waiting for the end goes on from here, and its caller may start the next movie
  // on the config and the heap these blocks came from.
  MovieSetState(c, MoviePlayerState::kEnded);
}

void MoviePlay(MoviePlayer& p);

void DecodeThreadEntry(void* argument) {
  auto* p = static_cast<MoviePlayer*>(argument);
  MovieDecodeLoop(*p);
  if (p->mStartedByStart) EndOfPlayback(*p);
}

void MoviePlay(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  if (!(c.mFlags & movieflag::kDecodeThread)) {
    MovieDecodeLoop(p);
    if (p.mStartedByStart) EndOfPlayback(p);
    return;
  }
  ee::ThreadParam param;
  param.func = DecodeThreadEntry;
  param.stack = p.mStack;
  param.stackSize = static_cast<s32>(sizeof p.mStack);
  param.initPriority = c.mDecodePriority;
  param.name = "movie decode";
  p.mDecodeThread = ee::CreateThread(&param);
  if (p.mDecodeThread < 0 || ee::StartThread(p.mDecodeThread, &p) < 0) {
    DecodeThreadEntry(&p);  // no thread to be had: the movie plays here
    return;
  }
  // Returns once playing (or once the loop could not start).
  for (;;) {
    const MoviePlayerState s = MovieGetState(c);
    if (s == MoviePlayerState::kPlaying || s == MoviePlayerState::kPaused || s >= MoviePlayerState::kStopRequested)
      return;
    std::this_thread::yield();
  }
}

// The start thread's argument is its own stack block, whose first word names the config.
void StartThreadEntry(void* argument) {
  auto* stack = static_cast<MoviePlayerConfig**>(argument);
  MoviePlayerConfig* c = *stack;
  char* name = c->mpFileName;
  MoviePlayer* p = OpenMovie(name, c);
  if (p) {
    p->mStartedByStart = 1;
    p->mpStartStack = stack;  // freed with the player at the end of playback
  }
  FreeBlock(*c, name);
  // A start that made no player frees its stack block while the config (and its free function)
  // is still its own.
  if (!p) FreeBlock(*c, stack);
  // The config is the caller's again: a stop waiting for the start goes on (MoviePlayerStop).
  std::atomic_ref<char*>(c->mpFileName).store(nullptr, std::memory_order_release);
  if (p) MoviePlay(*p);
}

// Pictures at the drawn position and size (flags, display size and offsets).
struct Placement {
  s32 x = 0, y = 0, w = 0, h = 0;
};
Placement Place(const MoviePlayerConfig& c) {
  Placement at;
  at.w = (c.mFlags & movieflag::kDrawWidth) ? c.mDrawWidth : c.mPictureWidth;
  at.h = (c.mFlags & movieflag::kDrawHeight) ? c.mDrawHeight : c.mPictureHeight;
  if (c.mFlags & movieflag::kCentreX) at.x = (c.mDisplayWidth - at.w) / 2;
  if (c.mFlags & movieflag::kCentreY) at.y = (c.mDisplayHeight - at.h) / 2;
  if (c.mFlags & movieflag::kAddOffsetX) at.x += c.mOffsetX;
  if (c.mFlags & movieflag::kAddOffsetY) at.y += c.mOffsetY;
  return at;
}

u32 Log2Ceil(u32 v) {
  u32 e = 0;
  while ((1u << e) < v && e < 10) ++e;
  return e;
}

// The graphics packet that sends the converted picture to graphics memory a macroblock column at
// a time, and in texture mode draws it as one sprite.
void BuildUploadPacket(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  const bool direct = c.mFlags & movieflag::kDirect;
  const bool out16 = c.mTexturePixelFormat == kMovieTexture16;
  const u32 width = static_cast<u32>(std::max(c.mPictureWidth, 0)) & ~15u;
  const u32 height = static_cast<u32>(std::max(c.mPictureHeight, 0)) & ~15u;
  const u32 columns = width / 16;
  const u32 stripQwords = height * (out16 ? kOutputBytes16 : kOutputBytes32) / 16 / 16;
  const u32 psm = out16 ? gs::psm::kCt16 : gs::psm::kCt32;
  const u32 base = static_cast<u32>(direct ? c.mDisplayBase : c.mTextureBase);
  const u32 bufferWidth = direct ? static_cast<u32>(c.mDisplayWidth + 63) / 64 : (width + 63) / 64;
  const Placement at = Place(c);
  const s32 x0 = direct ? at.x : 0, y0 = direct ? at.y : 0;
  GsPacketWriter w(p.mpPacket);
  w.DmaTag(3, dma::tag::kCnt);
  w.GifTag(2, false, gif::Format::kPacked);
  w.Ad(gs::reg::kBitbltbuf, gs::MakeBitbltbuf(0, 0, 0, base, bufferWidth, psm));
  w.Ad(gs::reg::kTrxreg, gs::MakeTrxreg(16, height));
  const u32 output = ee::ToPhysical(p.mpOutput);
  for (u32 column = 0; column < columns; ++column) {
    w.DmaTag(4, dma::tag::kCnt);
    w.GifTag(2, false, gif::Format::kPacked);
    w.Ad(gs::reg::kTrxpos, gs::MakeTrxpos(0, 0, static_cast<u32>(x0) + column * 16, static_cast<u32>(y0)));
    w.Ad(gs::reg::kTrxdir, gs::MakeTrxdir(gs::TransferDir::kHostToLocal));
    w.GifTag(stripQwords, false, gif::Format::kImage);
    w.DmaTag(stripQwords, dma::tag::kRef, output + column * stripQwords * 16);
  }
  if (!direct) {
    // One sprite of the drawn size at the drawn position, in 12.4 coordinates about the offset.
    const u32 fbw = static_cast<u32>(c.mDisplayWidth + 63) / 64;
    const s32 ox = kGsOrigin - c.mDisplayWidth / 2, oy = kGsOrigin - c.mDisplayHeight / 2;
    const bool dither = c.mDisplayPixelFormat != 0 && c.mTexturePixelFormat == kMovieTexture32;
    constexpr u32 kRegisters = 18;
    w.DmaTag(kRegisters + 1, dma::tag::kCnt);
    w.GifTag(kRegisters, false, gif::Format::kPacked);
    w.Ad(gs::reg::kTexflush, 0);
    w.Ad(gs::reg::kFrame1,
         gs::MakeFrame(static_cast<u32>(c.mDisplayBase) / 32, fbw, static_cast<u32>(c.mDisplayPixelFormat), 0));
    w.Ad(gs::reg::kZbuf1, gs::MakeZbuf(0, gs::psm::kZ32, true));
    w.Ad(gs::reg::kXyoffset1, gs::MakeXyoffset(static_cast<u32>(ox) << 4, static_cast<u32>(oy) << 4));
    w.Ad(gs::reg::kScissor1,
         gs::MakeScissor(0, static_cast<u32>(c.mDisplayWidth - 1), 0, static_cast<u32>(c.mDisplayHeight - 1)));
    w.Ad(gs::reg::kTest1, gs::MakeTest(false, gs::AlphaTest::kAlways, 0, gs::AlphaFail::kKeep, false, false, true,
                                       gs::DepthTest::kAlways));
    w.Ad(gs::reg::kPrmodecont, 1);
    w.Ad(gs::reg::kDthe, dither ? 1 : 0);
    w.Ad(gs::reg::kTexa, gs::MakeTexa(0x80, false, 0x80));
    w.Ad(gs::reg::kTex0_1,
         gs::MakeTex0(base, bufferWidth, psm, Log2Ceil(width), Log2Ceil(height), false, gs::TexFunction::kDecal));
    w.Ad(gs::reg::kTex1_1, gs::MakeTex1(false, 0, true, gs::Filter::kLinear, false, 0, 0));
    w.Ad(gs::reg::kClamp1, gs::MakeClamp(gs::Wrap::kRegionClamp, gs::Wrap::kRegionClamp, 0, width - 1, 0, height - 1));
    w.Ad(gs::reg::kPrim, gs::MakePrim(gs::PrimType::kSprite, false, true, false, false, false, true, false, false));
    w.Ad(gs::reg::kRgbaq, 0x80808080u);
    w.Ad(gs::reg::kUv, gs::MakeUv(0, 0));
    w.Ad(gs::reg::kXyz2, gs::MakeXyz(static_cast<u32>(ox + at.x) << 4, static_cast<u32>(oy + at.y) << 4, 0));
    w.Ad(gs::reg::kUv, gs::MakeUv(width << 4, height << 4));
    w.Ad(gs::reg::kXyz2,
         gs::MakeXyz(static_cast<u32>(ox + at.x + at.w) << 4, static_cast<u32>(oy + at.y + at.h) << 4, 0));
  }
  w.DmaTag(1, dma::tag::kEnd);
  w.GifTag(0, true, gif::Format::kPacked);
}

// The converted picture into the caller's buffer, macroblock column by column, bounded by the
// buffer's size: the part of a larger picture outside it is dropped.
void CopyOut(const MoviePlayer& p) {
  const MoviePlayerConfig& c = *p.mpConfig;
  if (!c.mpDestination) return;
  const u32 macroblockBytes = c.mTexturePixelFormat == kMovieTexture16 ? kOutputBytes16 : kOutputBytes32;
  const u32 columns = mpeg2::MacroblockWidth(p.mDecoder.Headers());
  const u32 rows = mpeg2::MacroblockHeight(p.mDecoder.Headers());
  const u32 toColumns = static_cast<u32>(std::max(c.mDestinationWidth, 0)) / 16;
  const u32 toRows = static_cast<u32>(std::max(c.mDestinationHeight, 0)) / 16;
  if (static_cast<u64>(columns) * rows * macroblockBytes > p.mOutputBytes) return;
  auto* to = static_cast<u8*>(c.mpDestination);
  const size_t columnBytes = static_cast<size_t>(std::min(rows, toRows)) * macroblockBytes;
  for (u32 column = 0; column < std::min(columns, toColumns); ++column)
    std::memcpy(to + static_cast<size_t>(column) * toRows * macroblockBytes,
                p.mpOutput + static_cast<size_t>(column) * rows * macroblockBytes, columnBytes);
}

// The vertical-blank transfer of a converted picture.
bool UploadFrame(MoviePlayer& p) {
  MoviePlayerConfig& c = *p.mpConfig;
  if (c.mFlags & movieflag::kCopyOut) {
    CopyOut(p);
    return true;
  }
  if (dma::ChannelBusy(dma::Channel::kGif)) return false;  // the display's list still runs: next blank
  BuildUploadPacket(p);
  const u32 gifBase = dma::addr::kChannelBase[static_cast<int>(dma::Channel::kGif)];
  dma::WriteRegister(gifBase + dma::addr::kQwc, 0);
  dma::WriteRegister(gifBase + dma::addr::kTadr, ee::ToPhysical(p.mpPacket));
  dma::WriteRegister(gifBase + dma::addr::kChcr, dma::chcr::kStr | dma::chcr::kModeChain | dma::chcr::kDirFromMemory);
  // The picture on the screen goes to the display outputs (window, frames), as the screen's
  // scan-out would show it.
  display::DisplayPresent();
  return true;
}

}  // namespace

MoviePlayerState MovieGetState(const MoviePlayerConfig& config) {
  return static_cast<MoviePlayerState>(Load(config.mState));
}
void MovieSetState(MoviePlayerConfig& config, MoviePlayerState state) {
  Store(StateWord(config), static_cast<s32>(state));
}
MoviePlayerState MovieExchangeState(MoviePlayerConfig& config, MoviePlayerState state) {
  return static_cast<MoviePlayerState>(
      std::atomic_ref<s32>(StateWord(config)).exchange(static_cast<s32>(state), std::memory_order_acq_rel));
}

void MovieSleepOneTick(MoviePlayer& p) {
  if (ee::PollSema(p.mSemaphore) >= 0) return;
  if (ee::GetThreadId() == kMainThreadId) {
    // The ticks come from the timer, which the main thread's waits for the display drive: it
    // waits for the next field instead of sleeping on a semaphore that only it could let signal.
    ee::ClockWaitVBlank();
    ee::PollSema(p.mSemaphore);
    return;
  }
  ee::WaitSema(p.mSemaphore);
}

void MovieClockTick(void* argument) {
  auto* p = static_cast<MoviePlayer*>(argument);
  ee::InterruptScope interrupt;  // a woken decode thread runs to its next wait before we go on
  const MoviePlayerConfig& c = *p->mpConfig;
  if (Load(p->mLoopRunning)) {
    if (Load(p->mStream.mSoundOn)) {
      MovieFeedSound(*p);
    } else if ((c.mFlags & movieflag::kPaceByRate) && c.mClockFrameRate > 0) {
      const s64 due = static_cast<s64>(p->mElapsedMs) * 100 / (100000 / c.mClockFrameRate);
      Store(p->mFrameClock, static_cast<s32>(due));
    }
  }
  p->mElapsedMs += static_cast<u64>(p->mClockPeriodMs);
  if (p->mSemaphore >= 0) ee::iSignalSema(p->mSemaphore);
}

int MovieVBlankHandler(int) {
  std::lock_guard<std::recursive_mutex> lock(gPlayersLock);
  for (MoviePlayer* p : gVBlankPlayers) {
    if (!p || !Load(p->mFramePending)) continue;
    if (UploadFrame(*p)) {
      ++p->mPicturesShown;
      Store(p->mFramePending, 0);
    }
  }
  ee::ExitHandler();
  return 0;
}

MoviePlayerConfig* StartMoviePlayback(const char* fileName, MoviePlayerConfig* config) {
  if (!config || !fileName || !config->mAlloc || !config->mFree) return nullptr;
  MoviePlayerConfig& c = *config;
  if (c.mFlags & movieflag::kThreadedStart) {
    const size_t length = std::strlen(fileName);
    c.mpFileName = static_cast<char*>(c.mAlloc(static_cast<u32>(length + 1)));
    if (!c.mpFileName) return nullptr;
    std::memcpy(c.mpFileName, fileName, length + 1);
    void* stack = c.mAlloc(kMovieStartStackBytes);
    if (!stack) {
      c.mFree(c.mpFileName);
      c.mpFileName = nullptr;
      return nullptr;
    }
    ee::ThreadParam param;
    param.func = StartThreadEntry;
    param.stack = stack;
    param.stackSize = static_cast<s32>(kMovieStartStackBytes);
    param.initPriority = c.mStartPriority;
    param.name = "movie start";
    const s32 thread = ee::CreateThread(&param);
    *static_cast<MoviePlayerConfig**>(stack) = config;
    if (thread < 0 || ee::StartThread(thread, stack) < 0) {
      c.mFree(stack);
      c.mFree(c.mpFileName);
      c.mpFileName = nullptr;
      return nullptr;
    }
    return config;
  }
  MoviePlayer* p = OpenMovie(fileName, config);
  if (!p) return nullptr;
  p->mStartedByStart = 1;
  MoviePlay(*p);
  return (c.mFlags & movieflag::kDecodeThread) ? config : nullptr;
}

bool MoviePlayerIsOpening(MoviePlayerConfig* config) {
  return config && std::atomic_ref<char*>(config->mpFileName).load(std::memory_order_acquire) != nullptr;
}

bool MoviePlayerIsRunning(const MoviePlayerConfig* config) {
  if (!config) return false;
  std::lock_guard<std::recursive_mutex> lock(gPlayersLock);
  const MoviePlayer* p = config->mpPlayer;
  if (!p) return false;
  const MoviePlayerState s = MovieGetState(*config);
  if (p->mStartedByStart) return s != MoviePlayerState::kEnded;
  return s == MoviePlayerState::kPlaying || s == MoviePlayerState::kPaused;
}

s32 MoviePlayerStop(MoviePlayerConfig* config) {
  if (!config) return -1;
  // A threaded start that is still opening the movie has no player yet: stopping now would hand
  // the config back while the start thread still fills it in. Wait until it has a player (or has
  // failed).
  while (std::atomic_ref<char*>(config->mpFileName).load(std::memory_order_acquire) != nullptr) {
    if (ee::GetThreadId() == kMainThreadId)
      ee::ClockWaitVBlank();
    else
      std::this_thread::yield();
  }
  bool startedByStart = false;
  s32 result = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(gPlayersLock);
    if (!config->mpPlayer) {
      // A started movie at its end has let the config go but may still be freeing its blocks:
      // its end state comes last.
      const MoviePlayerState s = MovieGetState(*config);
      if (s == MoviePlayerState::kNone || s == MoviePlayerState::kEnded) return -1;
      startedByStart = true;
      result = -1;
    } else {
      startedByStart = config->mpPlayer->mStartedByStart;
      // The request replaces only the state it was judged on: a decode loop that ends meanwhile
      // sets its own end, which a plain store would overwrite and wait for ever.
      std::atomic_ref<s32> state(StateWord(*config));
      s32 seen = state.load(std::memory_order_acquire);
      for (;;) {
        const auto s = static_cast<MoviePlayerState>(seen);
        if (s == MoviePlayerState::kNone || s == MoviePlayerState::kEnded) return -1;
        if (s == MoviePlayerState::kStopped) {
          // A movie that ended by itself may still be freeing its blocks on its own thread: the
          // caller must not reuse them before it is done.
          if (!startedByStart) return -1;
          result = -1;
          break;
        }
        if (state.compare_exchange_weak(seen, static_cast<s32>(MoviePlayerState::kStopRequested),
                                        std::memory_order_acq_rel))
          break;
      }
    }
  }
  const MoviePlayerState until = startedByStart ? MoviePlayerState::kEnded : MoviePlayerState::kStopped;
  while (MovieGetState(*config) != until) {
    // The timer's ticks wake the decode loop; they come with the fields the main thread waits for.
    if (ee::GetThreadId() == kMainThreadId)
      ee::ClockWaitVBlank();
    else
      std::this_thread::yield();
  }
  return result;
}

s32 MoviePlayerTogglePause(MoviePlayerConfig* config) {
  if (!config) return 0;
  // Only a playing or paused movie toggles: a stop request, or an ended player, is left alone.
  s32 expected = static_cast<s32>(MoviePlayerState::kPlaying);
  std::atomic_ref<s32> state(config->mState);
  if (state.compare_exchange_strong(expected, static_cast<s32>(MoviePlayerState::kPaused))) return 1;
  expected = static_cast<s32>(MoviePlayerState::kPaused);
  state.compare_exchange_strong(expected, static_cast<s32>(MoviePlayerState::kPlaying));
  return 0;
}

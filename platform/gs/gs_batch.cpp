#include "platform/gs/gs_batch.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/gs/gs.h"

namespace gs {

struct DrawBatch::Queued {
  Vertex v[3];
  u32 state;  // in the queue's states
};

namespace {

// One 32-bit word per pixel in the 64 x 32 pages of the 32-bit layouts.
bool WordPerPixel(u32 psm) { return psm == psm::kCt32 || psm == psm::kCt24 || psm == psm::kZ32 || psm == psm::kZ24; }

// The pages a frame or depth buffer of width `bw` can touch inside the scissor. False where two
// rows could share bytes (no width, or a scissor wider than the buffer so that rows wrap into the
// next row of pages) or where the buffer runs past the end of memory.
bool BufferExtent(u32 bp, u32 bw, const DrawState& s, u64& begin, u64& end) {
  if (bw == 0 || s.scax1 < 0 || s.scay1 < 0 || u64(s.scax1) >= u64(bw) * 64) return false;
  begin = u64(bp) * kBlockBytes;
  end = begin + (u64(s.scay1) / 32 + 1) * bw * kPageBytes;
  return end <= kMemoryBytes;
}

// Every byte a texture's levels can be read from, whatever the format and the wrap mode (the
// region modes reach texel 1023). Pages count from the base block and hold at least 64 x 32
// pixels, so texel (x, y) lies in page (y / 32) * width + x / 64 or below, also where a texture
// wider than its buffer runs into the next row of pages.
bool TextureExtent(const TextureUnit& t, u64& begin, u64& end) {
  const bool region = t.wms == Wrap::kRegionClamp || t.wms == Wrap::kRegionRepeat || t.wmt == Wrap::kRegionClamp ||
                      t.wmt == Wrap::kRegionRepeat;
  begin = ~u64{0};
  end = 0;
  const u32 levels = t.mxl < 7 ? t.mxl + 1 : 7;
  for (u32 l = 0; l < levels; ++l) {
    u64 w = region ? 1024 : (u64{1} << t.tw) >> l, h = region ? 1024 : (u64{1} << t.th) >> l;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    const u64 bw = t.tbw[l] ? t.tbw[l] : 1;
    const u64 b = u64(t.tbp[l]) * kBlockBytes;
    const u64 e = b + ((h - 1) / 32 * bw + (w - 1) / 64 + 1) * kPageBytes;
    begin = b < begin ? b : begin;
    end = e > end ? e : end;
  }
  return end <= kMemoryBytes;
}

bool Apart(u64 a0, u64 a1, u64 b0, u64 b1) { return a1 <= b0 || b1 <= a0; }

// Whether [begin, end) meets any of the `count` extents.
template <typename Extent>
bool Overlaps(const Extent* extents, u32 count, u64 begin, u64 end) {
  for (u32 i = 0; i < count; ++i)
    if (!Apart(begin, end, extents[i].begin, extents[i].end)) return true;
  return false;
}

// Spins while `busy` holds, for about a tenth of a millisecond at most; the caller then sleeps.
template <typename Busy>
void SpinWhile(Busy busy) {
  constexpr int kSpins = 4000;
  for (int i = 0; i < kSpins && busy(); ++i) {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
}

// Sleeps while `word` holds `value` (or returns at once when it no longer does).
void FutexWait(std::atomic<u32>& word, u32 value) {
  syscall(SYS_futex, reinterpret_cast<u32*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void FutexWake(std::atomic<u32>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<u32*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

DrawBatch::DrawBatch(GsMemory& memory, const ClutBuffer& clut) : mMem(memory), mClut(clut) {}

DrawBatch::~DrawBatch() {
  StopWorkers();
  FreeQueues();
}

void DrawBatch::FreeQueues() {
  for (Queue& q : mQueues) {
    std::free(q.prims);
    std::free(q.states);
    std::free(q.stateClut);
    std::free(q.cluts);
    std::free(q.lists);
    q = Queue{};
  }
}

bool DrawBatch::AllocateQueues(u32 threads) {
  FreeQueues();
  for (Queue& q : mQueues) {
    q.prims = static_cast<Queued*>(std::malloc(sizeof(Queued) * kCapacity));
    q.states = static_cast<DrawState*>(std::malloc(sizeof(DrawState) * kMaxStates));
    q.stateClut = static_cast<u16*>(std::malloc(sizeof(u16) * kMaxStates));
    q.cluts = static_cast<ClutBuffer*>(std::malloc(sizeof(ClutBuffer) * kMaxStates));
    q.lists = static_cast<u16*>(std::malloc(sizeof(u16) * kCapacity * threads * kPartsPerThread));
    if (!q.prims || !q.states || !q.stateClut || !q.cluts || !q.lists) {
      FreeQueues();
      return false;
    }
    for (u32 i = 0; i < kCapacity; ++i) new (&q.prims[i]) Queued();
    for (u32 i = 0; i < kMaxStates; ++i) new (&q.states[i]) DrawState();
    for (u32 i = 0; i < kMaxStates; ++i) new (&q.cluts[i]) ClutBuffer();
  }
  return true;
}

u32 DrawBatch::AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n >= 1) return u32(n) < kMaxThreads ? u32(n) : kMaxThreads;
  }
  return 1;
}

void DrawBatch::StopWorkers() {
  if (mWorkerCount == 0) return;
  Wait();
  mQuit = true;
  mWake.fetch_add(1);
  FutexWake(mWake, INT_MAX);
  for (u32 i = 0; i < mWorkerCount; ++i) pthread_join(mWorkers[i], nullptr);
  mWorkerCount = 0;
  mQuit = false;
  mWake = u32(mGeneration.load());
}

bool DrawBatch::SetThreads(u32 threads) {
  Flush();
  StopWorkers();
  mThreads = 1;
  mParts = 1;
  if (threads <= 1) return true;
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (!AllocateQueues(threads)) return false;
  mNextWorker = 0;
  mThreads = threads;
  mParts = threads * kPartsPerThread;
  for (u32 i = 0; i < threads; ++i) {
    if (pthread_create(&mWorkers[mWorkerCount], nullptr, &DrawBatch::WorkerMain, this) != 0) {
      std::fprintf(stderr, "gs: cannot start drawing thread %u; drawing on one thread\n", i);
      pthread_mutex_lock(&mLock);
      while (mNextWorker < mWorkerCount) pthread_cond_wait(&mDone, &mLock);
      pthread_mutex_unlock(&mLock);
      StopWorkers();
      mThreads = 1;
      mParts = 1;
      return false;
    }
    ++mWorkerCount;
  }
  // Every worker has seen the generation before the first batch.
  pthread_mutex_lock(&mLock);
  while (mNextWorker < mThreads) pthread_cond_wait(&mDone, &mLock);
  pthread_mutex_unlock(&mLock);
  return true;
}

void* DrawBatch::WorkerMain(void* self) {
  DrawBatch& b = *static_cast<DrawBatch*>(self);
  pthread_mutex_lock(&b.mLock);
  ++b.mNextWorker;
  u64 seen = b.mGeneration;
  pthread_cond_broadcast(&b.mDone);
  pthread_mutex_unlock(&b.mLock);
  auto idle = [&] { return !b.mQuit.load() && b.mGeneration.load() == seen; };
  for (;;) {
    SpinWhile(idle);
    bool slept = false;
    while (idle()) {
      // Start stores the word before it counts the sleepers; this thread counts itself before
      // the futex compares the word, so one of the two sees the other.
      b.mSleepers.fetch_add(1);
      if (idle()) FutexWait(b.mWake, u32(seen));
      b.mSleepers.fetch_sub(1);
      slept = true;
    }
    if (b.mQuit) break;
    seen = b.mGeneration;
    // Start wakes one sleeper and each woken thread two more: the caller pays for one wake, and
    // the rest wake in a few steps.
    if (slept && b.mSleepers.load() > 0 && u32(b.mClaim.load()) < b.mParts) FutexWake(b.mWake, 2);
    b.RunParts(seen);
  }
  return nullptr;
}

void DrawBatch::RunParts(u64 generation) {
  const u64 tag = (generation & 0xFFFFFFFFu) << 32;
  u64 pixels = 0;
  u32 done = 0;
  for (;;) {
    // A part of this generation only: a thread that comes late finds it over and takes nothing.
    u64 claim = mClaim.load();
    while ((claim & ~u64{0xFFFFFFFFu}) == tag && u32(claim) < mParts &&
           !mClaim.compare_exchange_weak(claim, claim + 1)) {
    }
    if ((claim & ~u64{0xFFFFFFFFu}) != tag || u32(claim) >= mParts) break;
    // The batch or the job stays until every part of it is done, this one too.
    const u32 part = u32(claim);
    if (mJob)
      mJob(mJobUser, part, mParts);
    else
      pixels += DrawBand(*mDrawing, part);
    ++done;
  }
  if (done == 0) return;
  mDrawnPixels += pixels;
  if (mPartsDone.fetch_add(done) + done == mParts && mWaiterAsleep.load()) FutexWake(mPartsDone, 1);
}

u64 DrawBatch::DrawBand(const Queue& queue, u32 band) const {
  const u16* list = queue.lists + size_t(band) * kCapacity;
  const u32 count = queue.listCount[band];
  u64 pixels = 0;
  // A rasterizer depends on nothing but its state (and the CLUT, fixed for the batch): one serves
  // a run of primitives of one state.
  std::optional<Rasterizer> r;
  u32 current = ~0u;
  for (u32 i = 0; i < count; ++i) {
    const Queued& q = queue.prims[list[i]];
    if (q.state != current) {
      if (r) pixels += r->PixelsWritten();
      r.emplace(mMem, queue.cluts[queue.stateClut[q.state]], queue.states[q.state]);
      r->SetBand(band, mParts);
      current = q.state;
    }
    r->Draw(q.v);
  }
  if (r) pixels += r->PixelsWritten();
  return pixels;
}

bool DrawBatch::Add(const DrawState& s, u64 serial, const Vertex* vertices) {
  if (mThreads <= 1 || mCount >= kCapacity) return false;
  Queue& queue = mQueues[mPending];
  // The registers of the primitive before: its checks hold for this one, and it added every extent.
  const bool same = queue.stateCount > 0 && ((serial != 0 && serial == queue.lastSerial) ||
                                             std::memcmp(&queue.states[queue.stateCount - 1], &s, sizeof s) == 0);
  if (!same && !AddState(queue, s)) return false;
  queue.lastSerial = serial;
  Enqueue(queue, s, vertices);
  // Idle workers take what is there once it is worth waking them for.
  if (mCount >= kStartCount && (!mBusy || mPartsDone.load() == mParts)) mCarried += Hand();
  return true;
}

bool DrawBatch::AddState(Queue& queue, const DrawState& s) {
  if (queue.stateCount >= kMaxStates) return false;
  if (!WordPerPixel(s.fpsm)) return false;
  Extent frame{0, 0, s.fbp, s.fbw, s.fpsm}, depth{0, 0, s.zbp, s.fbw, s.zpsm}, tex;
  if (!BufferExtent(s.fbp, s.fbw, s, frame.begin, frame.end)) return false;
  const bool usesDepth = !s.zmsk || (s.zte && s.ztst != DepthTest::kAlways);
  if (usesDepth && (!WordPerPixel(s.zpsm) || !BufferExtent(s.zbp, s.fbw, s, depth.begin, depth.end) ||
                    !Apart(frame.begin, frame.end, depth.begin, depth.end)))
    return false;
  const bool textured = s.attr.tme;
  if (textured) {
    if (!TextureExtent(s.tex, tex.begin, tex.end) || !Apart(tex.begin, tex.end, frame.begin, frame.end) ||
        (usesDepth && !Apart(tex.begin, tex.end, depth.begin, depth.end)))
      return false;
  }
  // Against the batch: the texture apart from every write; each buffer the same one as an earlier
  // write or apart from all of them, and apart from every read.
  if (textured)
    for (u32 i = 0; i < mWriteCount; ++i)
      if (!Apart(tex.begin, tex.end, mWrites[i].begin, mWrites[i].end)) return false;
  Extent* written[2] = {&frame, usesDepth ? &depth : nullptr};
  int same[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    const Extent* w = written[k];
    if (!w) continue;
    for (u32 i = 0; i < mReadCount; ++i)
      if (!Apart(w->begin, w->end, mReads[i].begin, mReads[i].end)) return false;
    for (u32 i = 0; i < mWriteCount; ++i) {
      const Extent& e = mWrites[i];
      if (e.bp == w->bp && e.bw == w->bw && e.psm == w->psm)
        same[k] = int(i);
      else if (!Apart(w->begin, w->end, e.begin, e.end))
        return false;
    }
  }
  u32 newExtents = (same[0] < 0 ? 1 : 0) + (written[1] && same[1] < 0 ? 1 : 0);
  if (mWriteCount + newExtents > kMaxExtents || (textured && mReadCount >= kMaxExtents)) return false;

  for (int k = 0; k < 2; ++k) {
    const Extent* w = written[k];
    if (!w) continue;
    if (same[k] >= 0) {
      Extent& e = mWrites[same[k]];
      e.begin = w->begin < e.begin ? w->begin : e.begin;
      e.end = w->end > e.end ? w->end : e.end;
    } else {
      mWrites[mWriteCount++] = *w;
    }
  }
  if (textured) {
    bool known = false;
    for (u32 i = 0; i < mReadCount && !known; ++i) known = mReads[i].begin == tex.begin && mReads[i].end == tex.end;
    if (!known) mReads[mReadCount++] = tex;
  }
  if (queue.clutCount == 0 || queue.cluts[queue.clutCount - 1].Version() != mClut.Version())
    queue.cluts[queue.clutCount++] = mClut;
  queue.stateClut[queue.stateCount] = u16(queue.clutCount - 1);
  std::memcpy(static_cast<void*>(&queue.states[queue.stateCount++]), &s, sizeof s);
  return true;
}

void DrawBatch::Enqueue(Queue& queue, const DrawState& s, const Vertex* vertices) {
  const u32 index = mCount++;
  Queued& q = queue.prims[index];
  q.state = queue.stateCount - 1;
  s64 yMin = s64(vertices[0].y), yMax = yMin;
  for (u32 i = 0; i < Rasterizer::VertexCount(s.attr.type); ++i) {
    q.v[i] = vertices[i];
    yMin = s64(vertices[i].y) < yMin ? s64(vertices[i].y) : yMin;
    yMax = s64(vertices[i].y) > yMax ? s64(vertices[i].y) : yMax;
  }
  // Sample rows from a pixel above the highest vertex to one below the lowest, inside the scissor.
  const s64 top = ((yMin - s64(s.ofy)) >> 4) - 1, bottom = ((yMax - s64(s.ofy)) >> 4) + 1;
  s32 y0 = s32(top > s.scay0 ? top : s.scay0), y1 = s32(bottom < s.scay1 ? bottom : s.scay1);
  if (y1 < y0) y1 = y0;  // draws nothing; one band finds that out
  // The workers of the bands it reaches; every worker when it reaches as many bands as there are.
  const u32 rows = Rasterizer::kBandRows;
  const u32 first = u32(y0) / rows, last = u32(y1) / rows;
  if (last - first + 1 >= mParts) {
    for (u32 w = 0; w < mParts; ++w) queue.lists[size_t(w) * kCapacity + queue.listCount[w]++] = u16(index);
  } else {
    for (u32 b = first; b <= last; ++b) {
      const u32 w = b % mParts;
      queue.lists[size_t(w) * kCapacity + queue.listCount[w]++] = u16(index);
    }
  }
}

bool DrawBatch::Writes(u64 begin, u64 end) const {
  return Overlaps(mWrites, mWriteCount, begin, end) || (mBusy && Overlaps(mBusyWrites, mBusyWriteCount, begin, end));
}

bool DrawBatch::Touches(u64 begin, u64 end) const {
  return Writes(begin, end) || Overlaps(mReads, mReadCount, begin, end) ||
         (mBusy && Overlaps(mBusyReads, mBusyReadCount, begin, end));
}

u64 DrawBatch::Wait() {
  if (!mBusy) return 0;
  // Parts nobody has taken yet are drawn here rather than waited for.
  RunParts(mGeneration.load());
  SpinWhile([&] { return mPartsDone.load() < mParts; });
  for (u32 done; (done = mPartsDone.load()) < mParts;) {
    mWaiterAsleep = true;
    if (mPartsDone.load() == done) FutexWait(mPartsDone, done);
    mWaiterAsleep = false;
  }
  mBusy = false;
  return mDrawnPixels.exchange(0);
}

void DrawBatch::Start() {
  mPartsDone = 0;
  const u64 generation = mGeneration.load() + 1;
  // The parts are there before any thread sees the generation.
  mClaim = (generation & 0xFFFFFFFFu) << 32;
  mGeneration = generation;
  mWake = u32(generation);
  if (mSleepers.load() > 0) FutexWake(mWake, 1);
  mBusy = true;
}

u64 DrawBatch::Submit() {
  const u64 carried = mCarried;
  mCarried = 0;
  return carried + Hand();
}

u64 DrawBatch::Hand() {
  // One batch at a time: the next may read what this one writes.
  const u64 pixels = Wait();
  if (mCount == 0) return pixels;
  std::memcpy(mBusyWrites, mWrites, sizeof(Extent) * mWriteCount);
  mBusyWriteCount = mWriteCount;
  std::memcpy(mBusyReads, mReads, sizeof(Extent) * mReadCount);
  mBusyReadCount = mReadCount;
  mDrawing = &mQueues[mPending];
  mJob = nullptr;
  Start();
  mPending ^= 1;
  // The queue to fill next was drawn by the batch waited for above.
  Queue& next = mQueues[mPending];
  next.stateCount = 0;
  next.clutCount = 0;
  next.lastSerial = 0;
  for (u32 w = 0; w < mParts; ++w) next.listCount[w] = 0;
  mCount = 0;
  mWriteCount = 0;
  mReadCount = 0;
  return pixels;
}

void DrawBatch::RunOnWorkers(Job job, void* user) {
  mCarried += Flush();
  if (mWorkerCount == 0) return job(user, 0, 1);
  mDrawing = nullptr;
  mJob = job;
  mJobUser = user;
  Start();
  Wait();
}

u64 DrawBatch::Flush() {
  const u64 pixels = Submit();
  return pixels + Wait();
}

}  // namespace gs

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
#include <type_traits>

#include "platform/gs/gs.h"

namespace gs {

struct DrawBatch::Queued {
  Vertex v[3];
  u32 state;   // in the queue's states
  u32 shared;  // in the queue's shared set-ups (kMaxShared: none)
};
static_assert(std::is_trivially_copyable_v<DrawState> && std::is_trivially_destructible_v<DrawState>);
static_assert(std::is_trivially_copyable_v<ClutBuffer> && std::is_trivially_destructible_v<ClutBuffer>);
static_assert(DrawBatch::PartsFor(DrawBatch::kMaxThreads) <= DrawBatch::kMaxParts && DrawBatch::PartsFor(2) == 8 &&
              DrawBatch::PartsFor(4) == 16 && DrawBatch::PartsFor(15) == 30);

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

DrawBatch::DrawBatch(GsMemory& memory, const ClutBuffer& clut) : mMem(memory), mClut(clut) {
  for (std::atomic<u32>& d : mQueueDone) d = 0;
  for (auto& words : mTaken)
    for (std::atomic<u64>& w : words) w = 0;
}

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
    std::free(q.shared);
    new (&q) Queue{};  // the atomic count has no assignment
  }
}

bool DrawBatch::AllocateQueues(u32 threads) {
  static_assert(std::is_trivially_copyable_v<Queued> && std::is_trivially_destructible_v<Queued>);
  FreeQueues();
  for (Queue& q : mQueues) {
    q.prims = static_cast<Queued*>(std::malloc(sizeof(Queued) * kCapacity));
    q.states = static_cast<DrawState*>(std::malloc(sizeof(DrawState) * kMaxStates));
    q.stateClut = static_cast<u16*>(std::malloc(sizeof(u16) * kMaxStates));
    q.cluts = static_cast<ClutBuffer*>(std::malloc(sizeof(ClutBuffer) * kMaxStates));
    q.lists = static_cast<u16*>(std::malloc(sizeof(u16) * kCapacity * PartsFor(threads)));
    q.shared = static_cast<Rasterizer::SharedTriangle*>(std::malloc(sizeof(Rasterizer::SharedTriangle) * kMaxShared));
    if (!q.prims || !q.states || !q.stateClut || !q.cluts || !q.lists || !q.shared) {
      FreeQueues();
      return false;
    }
    // Not constructed: each entry is written whole before it is read, so a queue's pages become
    // resident only as far as it fills (four full queues are some 2.5 MB).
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
  Flush();
  mQuit = true;
  mWake.fetch_add(1);
  FutexWake(mWake, INT_MAX);
  for (u32 i = 0; i < mWorkerCount; ++i) pthread_join(mWorkers[i], nullptr);
  mWorkerCount = 0;
  mQuit = false;
}

void DrawBatch::ResetQueue(Queue& q) {
  q.stateCount = 0;
  q.clutCount = 0;
  q.lastSerial = 0;
  q.sharedCount = 0;
  for (u32 w = 0; w < q.parts; ++w) q.listCount[w] = 0;
  q.parts = mParts;
  q.writeCount = 0;
  q.readCount = 0;
  q.job = nullptr;
  q.jobDone = nullptr;
  q.jobUser = nullptr;
  mCount = 0;
}

bool DrawBatch::SetThreads(u32 threads) {
  StopWorkers();
  mThreads = 1;
  mParts = 1;
  if (threads <= 1) return true;
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (!AllocateQueues(threads)) return false;
  // Queue 0 fills first; the one "before" it, all sets taken, counts as drawn.
  mPublished = 0;
  mCompleted = 0;
  mClaim = u64(0xFFFFFFFFu) << 32;
  mWake = 0;
  mDoneWord = 0;
  for (std::atomic<u32>& d : mQueueDone) d = 0;
  for (auto& words : mTaken)
    for (std::atomic<u64>& w : words) w = 0;
  mNextWorker = 0;
  mThreads = threads;
  mParts = PartsFor(threads);
  mBandShift = BandShiftFor(threads);
  for (Queue& q : mQueues) q.parts = mParts;
  ResetQueue(Filling());
  for (u32 i = 0; i < threads; ++i) {
    if (pthread_create(&mWorkers[mWorkerCount], nullptr, &DrawBatch::WorkerMain, this) != 0) {
      std::fprintf(stderr, "gs: cannot start drawing thread %u; drawing on one thread\n", i);
      pthread_mutex_lock(&mLock);
      while (mNextWorker < mWorkerCount) pthread_cond_wait(&mStarted, &mLock);
      pthread_mutex_unlock(&mLock);
      StopWorkers();
      mThreads = 1;
      mParts = 1;
      return false;
    }
    ++mWorkerCount;
  }
  pthread_mutex_lock(&mLock);
  while (mNextWorker < mThreads) pthread_cond_wait(&mStarted, &mLock);
  pthread_mutex_unlock(&mLock);
  return true;
}

void* DrawBatch::WorkerMain(void* self) {
  DrawBatch& b = *static_cast<DrawBatch*>(self);
  pthread_mutex_lock(&b.mLock);
  u32 seen = b.mWake.load();
  const u32 number = b.mNextWorker++;
  pthread_cond_broadcast(&b.mStarted);
  pthread_mutex_unlock(&b.mLock);
  auto idle = [&] { return !b.mQuit.load() && b.mWake.load() == seen; };
  for (;;) {
    // An idle worker sleeps at once: spinning kept cores busy that the game's other threads (and
    // the machine's other programs) could use, and the GS's own thread draws whatever sets are
    // left while the workers wake.
    bool slept = false;
    while (idle()) {
      // A starter stores the word before it counts the sleepers; this thread counts itself
      // before the futex compares the word, so one of the two sees the other.
      b.mSleepers.fetch_add(1);
      if (idle()) FutexWait(b.mWake, seen);
      b.mSleepers.fetch_sub(1);
      slept = true;
    }
    if (b.mQuit) break;
    seen = b.mWake.load();
    // A start wakes one sleeper and each woken thread two more: the starter pays for one wake,
    // and the rest wake in a few steps.
    if (slept && b.mSleepers.load() > 0 && b.Claimable()) FutexWake(b.mWake, 2);
    b.RunParts(number);
  }
  return nullptr;
}

u32 DrawBatch::TakeSet(u32 slot, u32 parts, u32 self) {
  std::atomic<u64>* const taken = mTaken[slot];
  for (u32 p = self; self < mThreads && p < parts; p += mThreads) {
    const u64 bit = u64{1} << (p % 64);
    if ((taken[p / 64].load(std::memory_order_relaxed) & bit) == 0 && (taken[p / 64].fetch_or(bit) & bit) == 0)
      return p;
  }
  // The count this thread added in mClaim leaves a set untaken for it until it takes one.
  for (;;) {
    for (u32 word = (parts - 1) / 64 + 1; word-- > 0;) {
      const u32 bits = parts - word * 64 < 64 ? parts - word * 64 : 64;
      u64 free = ~taken[word].load() & (bits == 64 ? ~u64{0} : (u64{1} << bits) - 1);
      while (free != 0) {
        const u32 b = 63 - u32(__builtin_clzll(free));
        const u64 bit = u64{1} << b;
        if ((taken[word].fetch_or(bit) & bit) == 0) return word * 64 + b;
        free &= ~bit;
      }
    }
  }
}

void DrawBatch::RunParts(u32 self) {
  for (;;) {
    u64 claim = mClaim.load();
    const u32 count = u32(claim & 0xFFFF), parts = u32((claim >> 16) & 0xFFFF);
    if (count >= parts) return;
    if (!mClaim.compare_exchange_weak(claim, claim + 1)) continue;
    // The queue stays until every set of it is drawn, this one too.
    const u32 slot = u32(claim >> 32) % kRing;
    const u32 part = TakeSet(slot, parts, self);
    const Queue& q = mQueues[slot];
    if (q.job)
      q.job(q.jobUser, part, parts);
    else
      mDrawnPixels += DrawBand(q, part);
    if (mQueueDone[slot].fetch_add(1) + 1 == parts) {
      mQueueDone[slot] = 0;
      for (std::atomic<u64>& w : mTaken[slot]) w = 0;
      if (q.jobDone) q.jobDone(q.jobUser);
      const u64 completed = mCompleted.fetch_add(1) + 1;
      mDoneWord = u32(completed);
      TryStart();
      if (mWaiterAsleep.load()) FutexWake(mDoneWord, 1);
    }
  }
}

void DrawBatch::TryStart() {
  // The GS's thread after handing a queue and the thread that drew the last set of the one before
  // both try; the exchange lets one start it.
  const u64 completed = mCompleted.load();
  if (completed >= mPublished.load()) return;
  // Only from the state the queue before leaves, every set taken: a thread that read `completed`
  // before this queue started, ran and ended must not start it again.
  u64 claim = mClaim.load();
  if (u32(claim >> 32) != u32(completed - 1)) return;
  const Queue& q = mQueues[completed % kRing];
  const u64 next = (u64(u32(completed)) << 32) | (u64(q.parts.load(std::memory_order_relaxed)) << 16);
  if (!mClaim.compare_exchange_strong(claim, next)) return;
  mWake = u32(completed + 1);
  if (mSleepers.load() > 0) FutexWake(mWake, 1);
}

u64 DrawBatch::DrawBand(const Queue& queue, u32 band) const {
  const u16* list = queue.lists + size_t(band) * kCapacity;
  const u32 count = queue.listCount[band];
  u64 pixels = 0;
  // A rasterizer depends on nothing but its state (and the CLUT, fixed for the queue): one serves
  // a run of primitives of one state.
  std::optional<Rasterizer> r;
  u32 current = ~0u;
  for (u32 i = 0; i < count; ++i) {
    const Queued& q = queue.prims[list[i]];
    if (q.state != current) {
      if (r) pixels += r->PixelsWritten();
      r.emplace(mMem, queue.cluts[queue.stateClut[q.state]], queue.states[q.state]);
      r->SetBand(band, queue.parts, mBandShift);
      current = q.state;
    }
    r->Draw(q.v, q.shared < kMaxShared ? &queue.shared[q.shared] : nullptr);
  }
  if (r) pixels += r->PixelsWritten();
  return pixels;
}

bool DrawBatch::Add(const DrawState& s, u64 serial, const Vertex* vertices) {
  if (mThreads <= 1 || mCount >= kCapacity) return false;
  Queue& queue = Filling();
  if (queue.parts == 1 && mCount > 0) return false;  // drawn whole by one thread
  // Relaxed: the filling queue reaches the workers through its publication, and a stale reader's
  // claim fails whatever it reads here; an ordered store would fence every primitive.
  queue.parts.store(mParts, std::memory_order_relaxed);
  // The registers of the primitive before: its checks hold for this one, and it added every extent.
  const bool same = queue.stateCount > 0 && ((serial != 0 && serial == queue.lastSerial) ||
                                             std::memcmp(&queue.states[queue.stateCount - 1], &s, sizeof s) == 0);
  if (!same && !AddState(queue, s)) return false;
  queue.lastSerial = serial;
  Enqueue(queue, s, vertices);
  // Idle workers take what is there once it is worth waking them for.
  if (mCount >= kStartCount && mCompleted.load() == mPublished.load()) Publish();
  return true;
}

bool DrawBatch::AddAlone(const DrawState& s, u64 serial, const Vertex* vertices) {
  if (mThreads <= 1) return false;
  Queue* queue = &Filling();
  const bool same = mCount > 0 && queue->parts == 1 &&
                    ((serial != 0 && serial == queue->lastSerial) ||
                     std::memcmp(&queue->states[queue->stateCount - 1], &s, sizeof s) == 0);
  if (mCount > 0 && (queue->parts != 1 || mCount >= kCapacity || (!same && queue->stateCount >= kMaxStates))) {
    Publish();
    queue = &Filling();
  }
  if (mCount == 0) {
    queue->parts = 1;
    queue->writes[0] = queue->reads[0] = Extent{kMemoryBytes, 0, 0, 0, ~0u};
    queue->writeCount = queue->readCount = 1;
  }
  // One range for all it writes and one for all it reads (all of memory where a buffer wraps
  // or runs past the end), for the transfers and CLUT loads that come while it waits.
  auto grow = [](Extent& e, bool known, u64 begin, u64 end) {
    if (!known) begin = 0, end = kMemoryBytes;
    e.begin = begin < e.begin ? begin : e.begin;
    e.end = end > e.end ? end : e.end;
  };
  u64 b = 0, e = 0;
  grow(queue->writes[0], BufferExtent(s.fbp, s.fbw, s, b, e), b, e);
  if (!s.zmsk || (s.zte && s.ztst != DepthTest::kAlways))
    grow(queue->writes[0], BufferExtent(s.zbp, s.fbw, s, b, e), b, e);
  if (s.attr.tme) grow(queue->reads[0], TextureExtent(s.tex, b, e), b, e);
  if (!same || mCount == 0) KeepState(*queue, s);
  queue->lastSerial = serial;
  Enqueue(*queue, s, vertices);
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
  // Against the queue: the texture apart from every write; each buffer the same one as an earlier
  // write or apart from all of them, and apart from every read.
  if (textured)
    for (u32 i = 0; i < queue.writeCount; ++i)
      if (!Apart(tex.begin, tex.end, queue.writes[i].begin, queue.writes[i].end)) return false;
  Extent* written[2] = {&frame, usesDepth ? &depth : nullptr};
  int same[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    const Extent* w = written[k];
    if (!w) continue;
    for (u32 i = 0; i < queue.readCount; ++i)
      if (!Apart(w->begin, w->end, queue.reads[i].begin, queue.reads[i].end)) return false;
    for (u32 i = 0; i < queue.writeCount; ++i) {
      const Extent& e = queue.writes[i];
      if (e.bp == w->bp && e.bw == w->bw && e.psm == w->psm)
        same[k] = int(i);
      else if (!Apart(w->begin, w->end, e.begin, e.end))
        return false;
    }
  }
  u32 newExtents = (same[0] < 0 ? 1 : 0) + (written[1] && same[1] < 0 ? 1 : 0);
  if (queue.writeCount + newExtents > kMaxExtents || (textured && queue.readCount >= kMaxExtents)) return false;

  for (int k = 0; k < 2; ++k) {
    const Extent* w = written[k];
    if (!w) continue;
    if (same[k] >= 0) {
      Extent& e = queue.writes[same[k]];
      e.begin = w->begin < e.begin ? w->begin : e.begin;
      e.end = w->end > e.end ? w->end : e.end;
    } else {
      queue.writes[queue.writeCount++] = *w;
    }
  }
  if (textured) {
    bool known = false;
    for (u32 i = 0; i < queue.readCount && !known; ++i)
      known = queue.reads[i].begin == tex.begin && queue.reads[i].end == tex.end;
    if (!known) queue.reads[queue.readCount++] = tex;
  }
  KeepState(queue, s);
  return true;
}

void DrawBatch::KeepState(Queue& queue, const DrawState& s) {
  if (queue.clutCount == 0 || queue.cluts[queue.clutCount - 1].Version() != mClut.Version())
    queue.cluts[queue.clutCount++] = mClut;
  queue.stateClut[queue.stateCount] = u16(queue.clutCount - 1);
  std::memcpy(static_cast<void*>(&queue.states[queue.stateCount++]), &s, sizeof s);
}

void DrawBatch::Enqueue(Queue& queue, const DrawState& s, const Vertex* vertices) {
  const u32 index = mCount++;
  Queued& q = queue.prims[index];
  q.state = queue.stateCount - 1;
  q.shared = kMaxShared;
  s64 yMin = s64(vertices[0].y), yMax = yMin;
  for (u32 i = 0; i < Rasterizer::VertexCount(s.attr.type); ++i) {
    q.v[i] = vertices[i];
    yMin = s64(vertices[i].y) < yMin ? s64(vertices[i].y) : yMin;
    yMax = s64(vertices[i].y) > yMax ? s64(vertices[i].y) : yMax;
  }
  const u32 parts = queue.parts;
  if (parts == 1) {
    queue.lists[queue.listCount[0]++] = u16(index);
    return;
  }
  // Sample rows from a pixel above the highest vertex to one below the lowest, inside the scissor.
  const s64 top = ((yMin - s64(s.ofy)) >> 4) - 1, bottom = ((yMax - s64(s.ofy)) >> 4) + 1;
  s32 y0 = s32(top > s.scay0 ? top : s.scay0), y1 = s32(bottom < s.scay1 ? bottom : s.scay1);
  if (y1 < y0) y1 = y0;  // draws nothing; one band finds that out
  // The sets of the bands it reaches; every set when it reaches as many bands as there are.
  const u32 first = u32(y0) >> mBandShift, last = u32(y1) >> mBandShift;
  // A triangle in three sets or more is set up once, by the first set's thread to reach it: the
  // slots go to the triangles that save most (one in two sets would save one set-up).
  if (last >= first + 2 && Rasterizer::VertexCount(s.attr.type) == 3 && queue.sharedCount < kMaxShared) {
    q.shared = queue.sharedCount++;
    new (&queue.shared[q.shared]) Rasterizer::SharedTriangle;
  }
  if (last - first + 1 >= parts) {
    for (u32 w = 0; w < parts; ++w) queue.lists[size_t(w) * kCapacity + queue.listCount[w]++] = u16(index);
  } else {
    for (u32 b = first; b <= last; ++b) {
      const u32 w = b % parts;
      queue.lists[size_t(w) * kCapacity + queue.listCount[w]++] = u16(index);
    }
  }
}

bool DrawBatch::Meets(const Queue& q, u64 begin, u64 end, bool reads) {
  return Overlaps(q.writes, q.writeCount, begin, end) || (reads && Overlaps(q.reads, q.readCount, begin, end));
}

bool DrawBatch::Writes(u64 begin, u64 end) const {
  const u64 published = mPublished.load();
  for (u64 k = mCompleted.load(); k < published; ++k)
    if (Meets(mQueues[k % kRing], begin, end, false)) return true;
  return mCount > 0 && Meets(mQueues[published % kRing], begin, end, false);
}

bool DrawBatch::Touches(u64 begin, u64 end) const {
  const u64 published = mPublished.load();
  for (u64 k = mCompleted.load(); k < published; ++k)
    if (Meets(mQueues[k % kRing], begin, end, true)) return true;
  return mCount > 0 && Meets(mQueues[published % kRing], begin, end, true);
}

u64 DrawBatch::WaitFor(u64 begin, u64 end, bool reads) {
  const u64 published = mPublished.load();
  if (mCount > 0 && Meets(mQueues[published % kRing], begin, end, reads)) return Flush();
  for (u64 k = published; k-- > mCompleted.load();)
    if (Meets(mQueues[k % kRing], begin, end, reads)) {
      WaitUntil(published - k - 1);
      break;
    }
  return 0;
}

bool DrawBatch::Claimable() const {
  const u64 claim = mClaim.load();
  return u32(claim & 0xFFFF) < u32((claim >> 16) & 0xFFFF);
}

void DrawBatch::WaitUntil(u64 inFlight) {
  auto waiting = [&] { return mPublished.load() - mCompleted.load() > inFlight; };
  while (waiting()) {
    // Sets nobody has taken yet are drawn here rather than waited for.
    RunParts(mThreads);
    SpinWhile([&] { return waiting() && !Claimable(); });
    if (!waiting() || Claimable()) continue;
    // A queue is only started by the thread that finishes the one before, which then bumps the
    // word and wakes this thread.
    const u32 done = mDoneWord.load();
    mWaiterAsleep = true;
    if (waiting() && !Claimable() && mDoneWord.load() == done) FutexWait(mDoneWord, done);
    mWaiterAsleep = false;
  }
}

void DrawBatch::Publish() {
  mPublished.fetch_add(1);
  TryStart();
  // The next queue to fill was drawn kRing queues ago.
  WaitUntil(kRing - 1);
  ResetQueue(Filling());
}

u64 DrawBatch::Submit() {
  if (mCount > 0) Publish();
  return mDrawnPixels.exchange(0);
}

void DrawBatch::RunOnWorkers(Job job, void* user) {
  if (mWorkerCount == 0) {
    mDrawnPixels += Flush();
    return job(user, 0, 1);
  }
  if (mCount > 0) Publish();
  Queue& q = Filling();
  q.job = job;
  q.jobUser = user;
  q.parts = mParts;
  Publish();
  WaitUntil(0);
}

void DrawBatch::QueueJob(Job job, Done done, void* user, const u64 (*reads)[2], u32 count) {
  if (mWorkerCount == 0) {
    mDrawnPixels += Flush();
    job(user, 0, 1);
    return done(user);
  }
  if (mCount > 0) Publish();
  Queue& q = Filling();
  q.job = job;
  q.jobDone = done;
  q.jobUser = user;
  q.parts = mParts;
  q.readCount = 0;
  for (u32 i = 0; i < count && i < kMaxExtents; ++i)
    q.reads[q.readCount++] = Extent{reads[i][0], reads[i][1], 0, 0, ~0u};
  Publish();
}

u64 DrawBatch::Flush() {
  if (mCount > 0) Publish();
  WaitUntil(0);
  return mDrawnPixels.exchange(0);
}

}  // namespace gs

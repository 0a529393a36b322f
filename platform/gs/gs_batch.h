// Drawing on several threads: the primitives kicked since the memory was last looked at, drawn in
// bands by worker threads.
//
// A DrawBatch holds primitives with the registers they draw with. The GS hands a queue to the
// workers when it is full, when it is worth waking idle workers for, or when the next primitive
// cannot join it, and goes on filling the next while up to seven queues wait or are drawn. The
// queues are drawn one after the other, each only once the one before is drawn, so a queue may
// read what the one before wrote. A queue's rows are dealt into PartsFor(n) sets of bands for n threads
// (Rasterizer::SetBand); a thread takes a set nobody has taken (one of its own while it has any)
// and draws the primitives of the queue that reach it, in kick order, and the thread that draws the
// last set of a queue starts the next. The GS's own thread joins in whenever it waits, so a worker that the machine
// leaves without a core holds up no more than the set it took. The calling thread does as little per primitive as it
// can: a primitive drawn with the same registers as the one before shares its decoded state (and so its checks below),
// and goes on the list of each set its rows reach; the workers set up the primitives (a triangle in three sets or more
// once, by the first thread to reach it), and keep one rasterizer for a run of primitives of one state. When something
// needs the memory (a read-back, a transfer, the display's picture drawn on the caller's thread) the GS flushes: hands
// the queue and waits for all. A pixel is drawn by one thread only and in kick order, so the memory ends byte for byte
// as one thread drawing each primitive at its kick would leave it, as long as no thread reads or writes bytes another
// thread's rows of the same queue write. A queue takes a primitive only where that holds: its frame and depth buffers
// one word per pixel, no wider than their buffer width and inside memory; each buffer either the very buffer (base,
// width, format) of earlier primitives or apart from everything the queue writes; its texture apart from everything
// written. Anything else goes to a queue of one set (AddAlone), which one thread draws whole, in order, between the
// queues around it.
//
// Worker threads are the platform's (pthreads, malloc'd queues), never the game's heaps.
#pragma once

#include <pthread.h>

#include <atomic>

#include "platform/ee/types.h"
#include "platform/gs/gs_rasterizer.h"

namespace gs {

struct Vertex;

class DrawBatch {
 public:
  static constexpr u32 kMaxThreads = 64;
  // Sets of bands for each thread, and at most. A few threads get at least kMinParts sets (up to
  // kFewPartsPerThread each): the GS's own thread joins n workers, and a worker that wakes late or
  // waits for a core holds up a smaller share of the queue.
  static constexpr u32 kPartsPerThread = 2;
  static constexpr u32 kFewPartsPerThread = 4;
  static constexpr u32 kMinParts = 16;
  static constexpr u32 kMaxParts = kMaxThreads * kPartsPerThread;
  // The sets of bands for `threads` threads.
  static constexpr u32 PartsFor(u32 threads) {
    const u32 few = threads * kFewPartsPerThread < kMinParts ? threads * kFewPartsPerThread : kMinParts;
    return threads * kPartsPerThread > few ? threads * kPartsPerThread : few;
  }
  // Rows in a band for `threads` threads, 2^shift (Rasterizer::SetBand). Bands that share a 4 KB
  // memory page cost every pixel about a fifth more (the cores fetch and prefetch lines of each
  // other's bands): a few threads take whole rows of pages (32 rows: sixteen sets still cover 512
  // rows), eight and more half-pages (16 rows), so that a frame's rows still spread over every set.
  static constexpr u32 BandShiftFor(u32 threads) { return threads < 8 ? 5 : 4; }

  DrawBatch(GsMemory& memory, const ClutBuffer& clut);
  ~DrawBatch();
  DrawBatch(const DrawBatch&) = delete;
  DrawBatch& operator=(const DrawBatch&) = delete;

  // Threads that draw (1..kMaxThreads; 1 starts none: the GS draws at the kick, on the caller's
  // thread). Flushes first. False when the workers or the queues cannot be had (the batch stays at one thread).
  bool SetThreads(u32 threads);
  u32 Threads() const { return mThreads; }

  // Queues the primitive; false when it cannot join (a hazard with the queue or with itself, or
  // the queue is full or drawn whole by one thread): the caller submits and tries again, and
  // queues it alone if that fails too.
  bool Add(const DrawState& state, const Vertex* vertices) { return Add(state, 0, vertices); }
  // The same, with the caller's name for the state: a primitive whose nonzero serial is that of
  // the primitive before shares its state without comparing it.
  bool Add(const DrawState& state, u64 serial, const Vertex* vertices);
  // Queues any primitive to be drawn by one thread, whole, after everything added before and
  // before everything added after; false with one thread (the caller draws it).
  bool AddAlone(const DrawState& state, u64 serial, const Vertex* vertices);
  // Whether a primitive added or being drawn may write a byte of [begin, end), or (Touches) read
  // or write one.
  bool Writes(u64 begin, u64 end) const;
  bool Touches(u64 begin, u64 end) const;
  // Waits until no primitive or job that may write (`reads`: or read) a byte of [begin, end) is
  // left, the queues after the last such one drawing on: the bytes may then change. Returns the
  // pixels written since the last Submit or Flush when it had to flush everything, else 0.
  u64 WaitFor(u64 begin, u64 end, bool reads);
  // Nothing queued and nothing being drawn.
  bool Empty() const { return mCount == 0 && mCompleted.load() == mPublished.load(); }
  // Hands the queued primitives to the workers (waiting only when every queue is taken) and
  // returns the pixels of the queues drawn since the last Submit or Flush.
  u64 Submit();
  // Submits and waits: every primitive added so far is drawn. Returns the pixels written since
  // the last Submit or Flush returned.
  u64 Flush();

  // Runs job(user, i, n) for every part i of n = Parts() on the workers (and the caller), after
  // everything added so far is drawn, and returns when all are done (one thread: job(user, 0, 1)
  // here). The jobs may read the memory, and each must write only what its own part owns.
  using Job = void (*)(void* user, u32 index, u32 count);
  void RunOnWorkers(Job job, void* user);
  // The same without waiting: the job runs after everything added so far and before anything
  // added later, and the thread that ends its last part then calls done(user) (a Flush returns
  // after that). The job reads only the `count` byte ranges in `reads` ([begin, end) pairs), which
  // Touches reports until it is done.
  using Done = void (*)(void* user);
  void QueueJob(Job job, Done done, void* user, const u64 (*reads)[2], u32 count);
  // The parts a batch or a job is split into.
  u32 Parts() const { return mWorkerCount ? mParts : 1; }

  // The cores this process may run on (at least 1).
  static u32 AvailableCores();

 private:
  struct Queued;
  // Bytes [begin, end) a buffer may touch, and the buffer's identity (psm ~0: read only).
  struct Extent {
    u64 begin = 0, end = 0;
    u32 bp = 0, bw = 0, psm = 0;
  };
  static constexpr u32 kCapacity = 4096;
  // Primitives that make a queue worth handing to idle workers before it is full.
  static constexpr u32 kStartCount = 1024;
  static constexpr u32 kMaxStates = 256;
  static constexpr u32 kMaxExtents = 32;
  // Triangles of a queue whose set-up its sets share (those that reach three sets or more).
  static constexpr u32 kMaxShared = 1024;
  // Queues: one filling, the rest waiting or being drawn. Four of a quarter of the size draw the
  // demo as fast as eight of 16384 and keep some 16 MB fewer pages resident once filled.
  static constexpr u32 kRing = 4;

  // One queue: the primitives, the states they draw with, the CLUT each state was added under,
  // each set's list of the primitives that reach its bands (indices into `prims`, in kick order),
  // and what the queue may write and read. The CLUT is copied once for each load between
  // states, so the GS can load the next one while the queue waits. A job queue runs `job` instead.
  struct Queue {
    Queued* prims = nullptr;
    DrawState* states = nullptr;
    u16* stateClut = nullptr;  // index into cluts, for each state
    ClutBuffer* cluts = nullptr;
    u32 clutCount = 0;
    u16* lists = nullptr;                          // kCapacity per part
    Rasterizer::SharedTriangle* shared = nullptr;  // kMaxShared
    u32 sharedCount = 0;
    u32 listCount[kMaxParts] = {};
    u32 stateCount = 0;
    u64 lastSerial = 0;  // the caller's serial of states[stateCount - 1] (0: unnamed)
    // Sets of bands (1: one thread draws it whole). Atomic: a worker holding a stale count of the
    // completed queues may read it while the GS refills the queue; its claim then fails.
    std::atomic<u32> parts = 1;
    Extent writes[kMaxExtents];
    u32 writeCount = 0;
    Extent reads[kMaxExtents];
    u32 readCount = 0;
    Job job = nullptr;
    Done jobDone = nullptr;
    void* jobUser = nullptr;
  };

  Queue& Filling() { return mQueues[mPublished.load() % kRing]; }
  static bool Meets(const Queue& q, u64 begin, u64 end, bool reads);
  // The checks of a new state against itself and the queue; false when it cannot join.
  bool AddState(Queue& queue, const DrawState& s);
  // Keeps a state (and the CLUT it draws with) in the queue.
  void KeepState(Queue& queue, const DrawState& s);
  // Queues a primitive of the queue's last state.
  void Enqueue(Queue& queue, const DrawState& s, const Vertex* vertices);
  // Hands the filling queue to the workers, even empty, and readies the next.
  void Publish();
  void ResetQueue(Queue& queue);
  // Starts the next handed queue if the one before is drawn and nobody started it.
  void TryStart();
  // Waits (drawing meanwhile) until at most `inFlight` queues are handed and not yet drawn.
  void WaitUntil(u64 inFlight);
  // Whether the queue being drawn has a set nobody took.
  bool Claimable() const;
  void StopWorkers();
  void FreeQueues();
  bool AllocateQueues(u32 threads);
  // Takes sets of the queue being drawn, and of the ones started after it, until none is left.
  // `self` is the worker's number (0 .. mThreads - 1), mThreads for the GS's own thread.
  void RunParts(u32 self);
  // Picks an untaken set of the queue in `slot` for a thread that has counted one more taken in
  // mClaim: its own sets first, else one of the others' from the last.
  u32 TakeSet(u32 slot, u32 parts, u32 self);
  u64 DrawBand(const Queue& queue, u32 band) const;
  static void* WorkerMain(void* self);

  GsMemory& mMem;
  const ClutBuffer& mClut;
  u32 mThreads = 1;
  u32 mParts = 1;
  u32 mBandShift = Rasterizer::kBandShift;
  Queue mQueues[kRing];
  std::atomic<u32> mQueueDone[kRing];  // sets drawn of each queue
  // The sets taken of each queue, a bit each. Worker w owns sets w, w + n, w + 2n, ... of n
  // threads and takes them first: the same rows go to the same thread queue after queue, so their
  // frame and depth lines stay in that core's caches instead of moving to whichever core took
  // them last. A thread left without sets of its own takes the others' from the last set down.
  std::atomic<u64> mTaken[kRing][kMaxParts / 64];
  u32 mCount = 0;  // primitives in the filling queue

  // Queues handed and queues drawn since the start; the filling queue is mPublished % kRing.
  // mClaim names the queue being drawn (its number's low 32 bits), its sets and the count of
  // sets taken: bits 32-63, 16-31, 0-15. Idle workers sleep at once on a futex, mWake (counts
  // the queues started); the caller, waiting for a queue, spins a little (the last sets end
  // within a fraction of a millisecond) and then sleeps on mDoneWord (the queues drawn). mLock and mStarted only see
  // the workers start.
  pthread_t mWorkers[kMaxThreads];
  u32 mWorkerCount = 0;
  pthread_mutex_t mLock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t mStarted = PTHREAD_COND_INITIALIZER;
  u32 mNextWorker = 0;  // counts the workers started (and numbers them)
  std::atomic<u64> mPublished{0};
  std::atomic<u64> mCompleted{0};
  std::atomic<u64> mClaim{0};
  std::atomic<u32> mWake{0};
  std::atomic<u32> mDoneWord{0};
  std::atomic<u32> mSleepers{0};           // workers asleep on mWake or about to be
  std::atomic<bool> mWaiterAsleep{false};  // the caller asleep on mDoneWord
  std::atomic<bool> mQuit{false};
  std::atomic<u64> mDrawnPixels{0};
};

}  // namespace gs

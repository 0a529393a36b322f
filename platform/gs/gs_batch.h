// Drawing on several threads: the primitives kicked since the memory was last looked at, drawn in
// bands by worker threads.
//
// A DrawBatch holds primitives with the registers they draw with. When it is full, the GS submits
// it and goes on with the next while n worker threads draw it. The rows are dealt into 2n sets
// of bands (Rasterizer::SetBand); a thread takes the next set nobody has taken and draws the
// primitives of the batch that reach it, in kick order, until none is left, and the GS's own
// thread joins in when it waits for the batch, so a worker that the machine leaves without a core
// holds up no more than the set it took. A batch starts only when the one before is drawn. The calling thread does as
// little per primitive as it can: a primitive drawn with the same registers as the one before shares its decoded state
// (and so its checks below), and goes on the list of each worker whose rows it reaches; the workers set up the
// primitives, and keep one rasterizer for a run of primitives of one state. When something needs the memory (a
// read-back, a transfer, a CLUT load, the display) the GS flushes: submits and waits. A pixel is drawn by one thread
// only and in kick order, so the memory ends byte for byte as one thread drawing each primitive at its kick would leave
// it, as long as no thread reads or writes bytes another thread's rows write. The batch takes a primitive only where
// that holds: its frame and depth buffers one word per pixel, no wider than their buffer width and inside memory; each
// buffer either the very buffer (base, width, format) of earlier primitives or apart from everything the batch writes;
// its texture apart from everything written. Anything else the GS draws alone, after a flush.
//
// Worker threads are the platform's (pthreads, malloc'd queue), never the game's heaps.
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
  // Sets of bands for each thread, and at most.
  static constexpr u32 kPartsPerThread = 2;
  static constexpr u32 kMaxParts = kMaxThreads * kPartsPerThread;

  DrawBatch(GsMemory& memory, const ClutBuffer& clut);
  ~DrawBatch();
  DrawBatch(const DrawBatch&) = delete;
  DrawBatch& operator=(const DrawBatch&) = delete;

  // Threads that draw (1..kMaxThreads; 1 starts none: the GS draws at the kick, on the caller's
  // thread). Flushes first. False when the workers or the queue cannot be had (the batch stays at one thread).
  bool SetThreads(u32 threads);
  u32 Threads() const { return mThreads; }

  // Queues the primitive; false when it cannot join (a hazard with the batch or with itself, or
  // the batch is full): the caller submits and tries again, and flushes and draws it alone if
  // that fails too.
  bool Add(const DrawState& state, const Vertex* vertices) { return Add(state, 0, vertices); }
  // The same, with the caller's name for the state: a primitive whose nonzero serial is that of
  // the primitive before shares its state without comparing it.
  bool Add(const DrawState& state, u64 serial, const Vertex* vertices);
  // Whether a primitive added or being drawn may write a byte of [begin, end), or (Touches) read
  // or write one.
  bool Writes(u64 begin, u64 end) const;
  bool Touches(u64 begin, u64 end) const;
  // Nothing queued and nothing being drawn.
  bool Empty() const { return mCount == 0 && !mBusy && mCarried == 0; }
  // Waits for the batch being drawn, hands the queued primitives to the workers and returns at
  // once with the pixels the batch waited for wrote.
  u64 Submit();
  // Submits and waits: every primitive added so far is drawn. Returns the pixels written since
  // the last Submit or Flush returned.
  u64 Flush();

  // Runs job(user, i, n) for every part i of n = Parts() on the workers (and the caller), after
  // everything added so far is drawn, and returns when all are done (one thread: job(user, 0, 1)
  // here). The jobs may read the memory, and each must write only what its own part owns.
  using Job = void (*)(void* user, u32 index, u32 count);
  void RunOnWorkers(Job job, void* user);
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
  static constexpr u32 kCapacity = 16384;
  // Primitives that make a batch worth handing to idle workers before the queue is full.
  static constexpr u32 kStartCount = 1024;
  static constexpr u32 kMaxStates = 256;
  static constexpr u32 kMaxExtents = 32;

  // One queue: the primitives, the states they draw with, the CLUT each state was added under,
  // and each worker's list of the primitives that reach its band (indices into `prims`, in kick
  // order). The CLUT is copied once for each load between states, so the GS can load the next
  // one while the queue is drawn.
  struct Queue {
    Queued* prims = nullptr;
    DrawState* states = nullptr;
    u16* stateClut = nullptr;  // index into cluts, for each state
    ClutBuffer* cluts = nullptr;
    u32 clutCount = 0;
    u16* lists = nullptr;  // kCapacity per part
    u32 listCount[kMaxParts] = {};
    u32 stateCount = 0;
    u64 lastSerial = 0;  // the caller's serial of states[stateCount - 1] (0: unnamed)
  };

  // The checks of a new state against itself and the batch; false when it cannot join.
  bool AddState(Queue& queue, const DrawState& s);
  // Queues a primitive of the queue's last state.
  void Enqueue(Queue& queue, const DrawState& s, const Vertex* vertices);
  // Submit without the carried pixels.
  u64 Hand();
  void StopWorkers();
  void FreeQueues();
  bool AllocateQueues(u32 threads);
  u64 Wait();
  // Starts a generation: the workers draw mDrawing or run mJob.
  void Start();
  // Takes parts of generation `generation` and runs them until none is left.
  void RunParts(u64 generation);
  u64 DrawBand(const Queue& queue, u32 band) const;
  static void* WorkerMain(void* self);

  GsMemory& mMem;
  const ClutBuffer& mClut;
  u32 mThreads = 1;
  u32 mParts = 1;
  // Two queues: one filling, one being drawn.
  Queue mQueues[2];
  u32 mPending = 0;    // the queue filling
  u32 mCount = 0;      // its primitives
  bool mBusy = false;  // a batch is being drawn
  u64 mCarried = 0;    // pixels of batches waited for inside Add, for the next Submit or Flush
  Extent mWrites[kMaxExtents];
  u32 mWriteCount = 0;
  Extent mReads[kMaxExtents];
  u32 mReadCount = 0;
  // The writes and reads of the batch being drawn.
  Extent mBusyWrites[kMaxExtents];
  u32 mBusyWriteCount = 0;
  Extent mBusyReads[kMaxExtents];
  u32 mBusyReadCount = 0;

  // The workers wait for a new generation, then take parts (mClaim: the generation's low 32 bits
  // above the next part) and count the parts done. They spin a little before they sleep (a batch
  // often follows the last within a fraction of a millisecond, sooner than a sleeping thread
  // wakes), then sleep on futexes: mWake (the generation's low bits) for the workers, mPartsDone
  // for the caller waiting for a batch. mLock and mDone only see the workers start.
  pthread_t mWorkers[kMaxThreads];
  u32 mWorkerCount = 0;
  pthread_mutex_t mLock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t mDone = PTHREAD_COND_INITIALIZER;
  std::atomic<u64> mGeneration{0};
  std::atomic<u64> mClaim{0};
  std::atomic<u32> mPartsDone{0};
  std::atomic<u32> mWake{0};
  std::atomic<u32> mSleepers{0};           // workers asleep on mWake or about to be
  std::atomic<bool> mWaiterAsleep{false};  // the caller asleep on mPartsDone
  std::atomic<bool> mQuit{false};
  const Queue* mDrawing = nullptr;  // the batch the workers draw
  Job mJob = nullptr;               // or the job they run instead
  void* mJobUser = nullptr;
  std::atomic<u64> mDrawnPixels{0};
  u32 mNextWorker = 0;  // counts the workers started
};

}  // namespace gs

// Threads and semaphores of the console kernel, on host threads.
//
// The game creates a few worker threads (the disc reader, the audio mixer, the movie decoder) and
// wakes them through counting semaphores, some signalled from interrupt or callback context. Here
// every console thread is a detached std::thread; its priority is recorded (and reported) but not
// enforced, because the host scheduler is not the console's. Semaphores keep the console's counting
// rules: a signal beyond the maximum count is refused, and a signal while threads wait releases the
// first of them (in the order they began to wait) without raising the count. Each host thread
// sleeps on its own futex word, so a hand-off wakes exactly the thread it concerns.
//
// Ids are small positive integers, never reused within a run. The main thread (the one that first
// calls into this unit, or that calls GetThreadId before any thread is made) has id 1.
// Objects live for the whole process: a thread blocked in WaitSema at exit is simply abandoned.
// The unit's records and the host threads' own state are host memory (host_memory.h); what a
// console thread's entry allocates is the game's, as it is on the main thread.
//
// Virtual time (the clock unit's headless mode) also keeps the console's preemption where it
// matters for repeatable runs: StartThread of a thread with a higher priority than the caller's
// returns once the new thread has run to its first blocking WaitSema (or ended), and so does the
// end of an InterruptScope whose signal woke such a thread. A thread that blocks on anything else
// is given up on after a few seconds of wall time, with a message.
#pragma once

#include "platform/ee/types.h"

namespace ee {

struct ThreadParam {
  void (*func)(void* arg) = nullptr;
  void* stack = nullptr;  // the console needs one; here it is only recorded
  s32 stackSize = 0;
  s32 initPriority = 0;        // 1 (highest) to 127
  const char* name = nullptr;  // shown in diagnostics; may be null
};

struct SemaParam {
  s32 initCount = 0;
  s32 maxCount = 1;
};

// Console calls. Failures return a negative number, as the console's kernel does.
s32 CreateThread(const ThreadParam* param);            // id, not yet running
s32 StartThread(s32 threadId, void* arg);              // 0, or negative when unknown or already started
s32 GetThreadId();                                     // id of the calling thread
s32 ChangeThreadPriority(s32 threadId, s32 priority);  // previous priority; 0 names the caller
s32 ReferThreadPriority(s32 threadId);                 // recorded priority, negative when unknown

s32 CreateSema(const SemaParam* param);  // id
s32 DeleteSema(s32 semaId);
s32 SignalSema(s32 semaId);   // 0; negative when the count is at its maximum or the id is unknown
s32 iSignalSema(s32 semaId);  // the same, from interrupt or callback context
s32 WaitSema(s32 semaId);     // blocks until the count is positive, then takes one
s32 PollSema(s32 semaId);     // takes one without blocking; negative when the count is 0
s32 iPollSema(s32 semaId);

// Host extensions (no console counterpart).
// While alive on a thread, marks it as running an interrupt handler: the semaphores it signals are
// noted, and when the scope ends in virtual time the thread waits until a woken thread of higher
// priority (a lower number) than its own has run to its next wait, as the console's scheduler
// would run that thread before returning to the interrupted one. Real time: no wait.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;
};
// The turn of a thread that waits on a semaphore: in virtual time, when a signal from an interrupt
// scope grants the thread's wait and the thread has a higher priority than the signaller (so the
// scope's end would wait for it to run to its next wait), `turn` runs at the scope's end on the
// signaller's host thread, as that thread (GetThreadId gives its id), while the thread sleeps on in
// its WaitSema, which then stands as its next wait would: two host thread switches saved. The turn must do exactly what
// the thread does from that WaitSema's return to its next WaitSema on the semaphore, and must not block: when it cannot
// run through it does nothing and returns false, and the thread is woken to run as usual. A null
// turn removes it. 0, or negative for an unknown semaphore or thread.
using SemaTurn = bool (*)(void* arg);
s32 SetSemaTurn(s32 semaId, s32 threadId, SemaTurn turn, void* arg);
// Blocks until the thread's entry function has returned; true when it has (false: unknown id).
bool WaitThreadEnd(s32 threadId);
// Current count of a semaphore, negative when unknown.
s32 SemaCount(s32 semaId);

}  // namespace ee

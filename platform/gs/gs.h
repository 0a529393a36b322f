// The graphics synthesizer on the PC.
//
// A Gs is the whole unit: 4 MB of local memory in the real pixel-storage layouts, the drawing
// registers of both contexts and the shared ones, the privileged registers, the CLUT buffer, the
// vertex queue and the software rasterizer behind it, and the transfer engine (host to local,
// local to host, local to local). Drawing registers arrive only through the GIF (platform/gif);
// privileged registers are written by the game directly, by console address.
//
// Drawing looks immediate: on one thread a vertex kick draws its primitive before WriteRegister
// returns; on several (SetDrawThreads) the primitive may wait in a batch, which is drawn before
// anything looks at the memory (Memory(), transfers, CLUT loads, read-backs), so nobody sees the
// difference and the bytes are the same. Host-to-local data is kept as it arrives and written
// to memory, row by row, at the same moments (and before the next primitive is drawn). FINISH is raised as soon as it
// is written. The CSR events (SIGNAL, FINISH, VSINT) are latched and cleared by writing 1 to them, as on the console;
// the display's frame loop calls VSync once per field.
//
// GsInstance() is the platform's GS; tests make their own.
#pragma once

#include "platform/ee/types.h"
#include "platform/gs/gs_batch.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_registers.h"
#include "platform/gs/gs_texture.h"

namespace gs {

// One queued vertex, as the registers held it at its XYZ write.
struct Vertex {
  u32 x = 0, y = 0;  // 12.4 fixed point, before XYOFFSET
  u32 z = 0;
  u8 r = 0, g = 0, b = 0, a = 0;
  float q = 1.0f;
  float s = 0.0f, t = 0.0f;
  u32 u = 0, v = 0;  // 10.4 fixed point
  u8 fog = 0;
};

// The privileged registers the display reads (raw values).
struct PrivilegedRegs {
  u64 pmode = 0, smode1 = 0, smode2 = 0, srfsh = 0, synch1 = 0, synch2 = 0, syncv = 0;
  u64 dispfb1 = 0, display1 = 0, dispfb2 = 0, display2 = 0;
  u64 extbuf = 0, extdata = 0, extwrite = 0, bgcolor = 0;
  u64 csr = 0, imr = 0xFF00, busdir = 0, siglblid = 0;
};

class Gs {
 public:
  Gs();
  ~Gs();
  Gs(const Gs&) = delete;
  Gs& operator=(const Gs&) = delete;

  // Back to the state after power-on: registers 0, memory kept (the console's reset does not
  // clear local memory), CSR events cleared, transfers and the vertex queue dropped.
  void Reset();

  // A drawing register write (address 0x00..0x62). XYZ2/XYZF2 kick the primitive, XYZ3/XYZF3
  // only queue the vertex; HWREG carries transfer data; unknown addresses are ignored.
  void WriteRegister(u32 address, u64 value);
  u64 Register(u32 address) const { return address < reg::kCount ? mRegs[address] : 0; }

  // Host-to-local transfer data: 64 bits of the current TRXDIR 0 transfer. Data beyond the
  // transfer's rectangle is dropped.
  void WriteTransferData(u64 value);
  // The same for `count` 64-bit words in a row.
  void WriteTransferData(const u64* values, size_t count);
  // Local-to-host: copies up to `qwordCount` quadwords of the current TRXDIR 1 transfer; returns
  // the count copied (0 when none is pending).
  size_t ReadTransferData(u64* out, size_t qwordCount);
  // Quadwords still to be read by the current local-to-host transfer.
  size_t PendingReadQwords() const;

  // Privileged registers by console address (gs::priv). Writing CSR clears the events whose bits
  // are 1 and performs RESET; reading CSR gives the latched events and the field bit.
  void WritePrivileged(u32 address, u64 value);
  u64 ReadPrivileged(u32 address) const;
  const PrivilegedRegs& Privileged() const { return mPriv; }

  // One vertical blank: flips the field bit and raises VSINT.
  void VSync();
  // Called with the newly raised events (csr bits) that IMR leaves unmasked: the console's GS
  // interrupt. Runs on the thread that caused the event.
  using EventHandler = void (*)(u64 events, void* user);
  void SetEventHandler(EventHandler handler, void* user) {
    mEventHandler = handler;
    mEventUser = user;
  }

  // The local memory, with every primitive kicked so far drawn.
  GsMemory& Memory() {
    Finish();
    return mMemory;
  }
  const GsMemory& Memory() const {
    Finish();
    return mMemory;
  }
  // Threads that draw (1: at each kick, on the caller's thread). False when the workers cannot be
  // started (drawing stays on one thread).
  bool SetDrawThreads(u32 threads);
  u32 DrawThreads() const { return mBatch.Threads(); }
  // Draws the primitives waiting in the batch.
  void Finish() const;
  // Runs job(user, i, n) for the parts i in 0..n-1 (n = DrawParts()) on the drawing threads, with
  // every primitive kicked so far drawn, and returns when all are done: work on the memory that
  // splits into parts (the display's read-out by rows). Part i must write only what it owns; none
  // may change the memory.
  u32 DrawParts() const { return mBatch.Parts(); }
  void RunOnDrawThreads(DrawBatch::Job job, void* user) const {
    Finish();
    mBatch.RunOnWorkers(job, user);
  }
  // The same without waiting (DrawBatch::QueueJob): the job sees the memory as the primitives
  // kicked so far leave it, through MemoryAsDrawn, and done(user) follows its last part.
  void QueueOnDrawThreads(DrawBatch::Job job, DrawBatch::Done done, void* user, const u64 (*reads)[2], u32 count) {
    if (mPendingCount) ApplyPendingImages();  // as a kick does: the data comes first
    mBatch.QueueJob(job, done, user, reads, count);
  }
  // The local memory as it is now, drawn or not: only for the jobs above.
  const GsMemory& MemoryAsDrawn() const { return mMemory; }
  const ClutBuffer& Clut() const {
    Finish();
    return mClut;
  }

  // Primitives drawn and pixels written since Reset (statistics for the bench and the display).
  u64 PrimitivesDrawn() const { return mPrimitives; }
  u64 PixelsWritten() const {
    Finish();
    return mPixels;
  }
  // With drawing off, kicked primitives are dropped instead of rasterised: a headless run that
  // shows no picture (the host turns it off) and the render benchmark skip the GS's pixel work.
  // Registers, the CLUT, transfers, SIGNAL/FINISH/LABEL and the privileged registers work as
  // ever, so the game cannot tell, until it reads local memory back.
  void SetDrawingEnabled(bool on) { mDrawing = on; }
  bool DrawingEnabled() const { return mDrawing; }
  // Called before local memory is read back to the host (a local-to-host transfer, the display's
  // picture). With drawing off the memory lacks every primitive kicked since, and they cannot be
  // drawn after the fact: the first such read says so on standard error, and drawing is on from
  // then on, so later frames and read-backs are right. Returns false when `what` reads that
  // undrawn memory.
  bool PrepareReadBack(const char* what);
  // Read-backs of undrawn memory since start (the no-drawing run's tests look at it).
  u64 UndrawnReadBacks() const { return mUndrawnReadBacks; }

 private:
  void RaiseEvents(u64 events);
  void StartTransfer(TransferDir direction);
  void CopyLocalToLocal();
  void QueueVertex(u64 xyz, bool hasFog, bool kick);
  void DrawQueued();
  void WriteTex0(int context, u64 value);
  // Stores a register the draw state may be decoded from, noting a change.
  void SetStateRegister(u32 address, u64 value) {
    mStateStale |= mRegs[address] != value;
    mRegs[address] = value;
  }

  GsMemory mMemory;
  ClutBuffer mClut;
  u64 mRegs[reg::kCount] = {};
  PrivilegedRegs mPriv;
  EventHandler mEventHandler = nullptr;
  void* mEventUser = nullptr;

  // Vertex queue: up to 3 vertices (a sprite or line needs 2, a triangle 3).
  Vertex mQueue[3];
  u32 mQueued = 0;
  u32 mStripCount = 0;  // vertices since PRIM, for fans and strips

  // The draw state of the last kick, decoded again only after a register other than the vertex
  // ones changed value: strips and lists of one state pay for the decoding once. The serial
  // names the decoded state for the batch (0: none yet).
  DrawState mState;
  u64 mStateSerial = 0;
  bool mStateStale = true;
  u64 mStampSeen = 0;  // the memory's stamp when the state's texture stamp was last taken

  // Host-to-local data kept as it came until something needs the memory (Finish): the records
  // are applied in order, a row at a time, so a run that draws nothing and reads nothing back
  // pays for the swizzle once, in bulk, instead of per pixel as the data arrives. Each record is
  // one stretch of data under one set of transfer registers, with the stream position it began
  // at. (malloc'd, as every platform buffer.)
  struct PendingImage {
    u64 bitbltbuf = 0, trxpos = 0, trxreg = 0;
    u32 x = 0, y = 0;
    u64 bitBuffer = 0;
    u32 bitCount = 0;
    size_t first = 0, count = 0;  // words in mPendingWords; 0 once later data covered it all
    bool whole = false;           // from the rectangle's first pixel
    bool clutLoad = false;        // a CLUT load (TEX0 in bitbltbuf) waiting in order with the data
  };
  void ApplyPendingImages();
  void DropCoveredImages(u64 blt, u64 pos, u64 rect);
  void CompactPendingImages();
  void QueueClutLoad(u64 tex0);
  // Draws the batch first when the current host-to-local transfer may write bytes it reads or
  // writes: its data may then wait to be written until the next kick.
  void FlushBatchForUpload();
  void FlushBatch() const {
    if (!mBatch.Empty()) mPixels += mBatch.Flush();
  }
  PendingImage* mPending = nullptr;
  size_t mPendingCount = 0, mPendingCapacity = 0;
  u64* mPendingWords = nullptr;
  size_t mPendingWordCount = 0, mPendingWordCapacity = 0;
  bool mPendingOpen = false;  // the last record belongs to the transfer in progress
  bool mPendingDead = false;  // some records were covered by later ones

  // Transfer state.
  struct Transfer {
    TransferDir direction = TransferDir::kNone;
    u32 x = 0, y = 0;  // next pixel inside the rectangle
    u64 bitBuffer = 0;
    u32 bitCount = 0;
    size_t readPos = 0;   // in 64-bit words
    size_t readSize = 0;  // in 64-bit words, whole quadwords
  } mXfer;
  // Local-to-host data (malloc'd: the platform keeps out of the game's heaps).
  u64* mReadBack = nullptr;
  size_t mReadCapacity = 0;

  // Drawing waits here on several threads; drawing it is not a change anyone can see, hence the
  // const Finish.
  mutable DrawBatch mBatch;
  u64 mPrimitives = 0;
  mutable u64 mPixels = 0;
  bool mDrawing = true;
  u64 mUndrawnReadBacks = 0;
  u32 mCbp0 = 0, mCbp1 = 0;  // CLUT base pointers the CLD modes compare with

  friend class GsTestAccess;
};

// The platform's GS. Its first use attaches it to the field clock (ee::ClockAddFieldListener), so
// VSINT and the field bit follow every vertical blank of the run.
Gs& GsInstance();

// Console-style privileged access to GsInstance(), by console address (gs::priv).
void GsWritePrivileged(u32 address, u64 value);
u64 GsReadPrivileged(u32 address);
// The graphics library's reset: GsInstance().Reset().
void GsResetGraphics();

}  // namespace gs

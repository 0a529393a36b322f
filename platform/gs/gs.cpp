#include "platform/gs/gs.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/gs/gs_rasterizer.h"

namespace gs {

namespace {

// A CLUT (at most 16 x 16 pixels, blocks 0 to 3 from its base) lies inside the page of its base
// block and the next (at the end of memory the next is the first: that load waits).
constexpr u32 kBlocksPerPage = kPageBytes / kBlockBytes;
constexpr u32 kClutPages = 2;
// The smallest page of any format, in pixels, and the range of transfer coordinates.
constexpr u32 kMinPageColumns = 64, kMinPageRows = 32, kCoordinateRange = 2048;

}  // namespace

Gs::Gs() : mBatch(mMemory, mClut) { Reset(); }

Gs::~Gs() {
  std::free(mReadBack);
  std::free(mPending);
  std::free(mPendingWords);
}

void Gs::Reset() {
  Finish();
  std::memset(mRegs, 0, sizeof(mRegs));
  mStateStale = true;
  // PRMODECONT starts at 1 (attributes from PRIM), as after the console's reset.
  mRegs[reg::kPrmodecont] = 1;
  mRegs[reg::kRgbaq] = MakeRgbaq(0, 0, 0, 0, 1.0f);
  mRegs[reg::kTexa] = MakeTexa(0, false, 0x80);
  const u64 keepImr = mPriv.imr;
  mPriv = PrivilegedRegs{};
  mPriv.imr = keepImr;
  mClut.Clear();
  mQueued = 0;
  mStripCount = 0;
  mXfer = Transfer{};
  mPrimitives = 0;
  mPixels = 0;
  mCbp0 = mCbp1 = 0;
}

void Gs::RaiseEvents(u64 events) {
  events &= csr::kEvents;
  u64 fresh = events & ~mPriv.csr;
  mPriv.csr |= events;
  // IMR bits 8..12 mask the events 0..4.
  u64 unmasked = fresh & ~(mPriv.imr >> 8);
  if (unmasked && mEventHandler) mEventHandler(unmasked, mEventUser);
}

void Gs::VSync() {
  mPriv.csr ^= csr::kField;
  RaiseEvents(csr::kVsint);
}

void Gs::WritePrivileged(u32 address, u64 value) {
  switch (address) {
    case priv::kPmode:
      mPriv.pmode = value;
      break;
    case priv::kSmode1:
      mPriv.smode1 = value;
      break;
    case priv::kSmode2:
      mPriv.smode2 = value;
      break;
    case priv::kSrfsh:
      mPriv.srfsh = value;
      break;
    case priv::kSynch1:
      mPriv.synch1 = value;
      break;
    case priv::kSynch2:
      mPriv.synch2 = value;
      break;
    case priv::kSyncv:
      mPriv.syncv = value;
      break;
    case priv::kDispfb1:
      mPriv.dispfb1 = value;
      break;
    case priv::kDisplay1:
      mPriv.display1 = value;
      break;
    case priv::kDispfb2:
      mPriv.dispfb2 = value;
      break;
    case priv::kDisplay2:
      mPriv.display2 = value;
      break;
    case priv::kExtbuf:
      mPriv.extbuf = value;
      break;
    case priv::kExtdata:
      mPriv.extdata = value;
      break;
    case priv::kExtwrite:
      mPriv.extwrite = value;
      break;
    case priv::kBgcolor:
      mPriv.bgcolor = value;
      break;
    case priv::kCsr:
      mPriv.csr &= ~(value & csr::kEvents);
      if (value & csr::kReset) Reset();
      break;
    case priv::kImr:
      mPriv.imr = value & 0x7F00;
      break;
    case priv::kBusdir:
      mPriv.busdir = value & 1;
      break;
    case priv::kSiglblid:
      mPriv.siglblid = value;
      break;
    default:
      break;
  }
}

u64 Gs::ReadPrivileged(u32 address) const {
  switch (address) {
    case priv::kCsr:
      // FIFO empty (bits 14-15 = 01); revision and id as a plain production part.
      return (mPriv.csr & (csr::kEvents | csr::kField | csr::kNfield)) | (u64{1} << 14) | (u64{0x1B} << 16) |
             (u64{0x55} << 24);
    case priv::kImr:
      return mPriv.imr;
    case priv::kBusdir:
      return mPriv.busdir;
    case priv::kSiglblid:
      return mPriv.siglblid;
    case priv::kPmode:
      return mPriv.pmode;
    case priv::kSmode2:
      return mPriv.smode2;
    case priv::kDispfb1:
      return mPriv.dispfb1;
    case priv::kDisplay1:
      return mPriv.display1;
    case priv::kDispfb2:
      return mPriv.dispfb2;
    case priv::kDisplay2:
      return mPriv.display2;
    case priv::kBgcolor:
      return mPriv.bgcolor;
    default:
      return 0;  // the rest are write-only on the console
  }
}

void Gs::WriteTex0(int context, u64 value) {
  SetStateRegister(reg::kTex0_1 + context, value);
  const u32 psmTex = u32(Bits(value, 20, 6));
  const u32 cbp = u32(Bits(value, 37, 14));
  const u32 cpsm = u32(Bits(value, 51, 4));
  const u32 csa = u32(Bits(value, 56, 5));
  const auto cld = static_cast<ClutLoad>(Bits(value, 61, 3));
  if (!PsmIsIndexed(psmTex)) return;
  bool load = false;
  switch (cld) {
    case ClutLoad::kLoad:
      load = true;
      break;
    case ClutLoad::kLoadSaveCbp0:
      load = true;
      mCbp0 = cbp;
      break;
    case ClutLoad::kLoadSaveCbp1:
      load = true;
      mCbp1 = cbp;
      break;
    case ClutLoad::kLoadIfNotCbp0:
      load = cbp != mCbp0;
      mCbp0 = cbp;
      break;
    case ClutLoad::kLoadIfNotCbp1:
      load = cbp != mCbp1;
      mCbp1 = cbp;
      break;
    case ClutLoad::kNone:
    case ClutLoad::kUndefined6:
    case ClutLoad::kUndefined7:
      break;
  }
  if (!load) return;
  // With drawing off nothing reads the CLUT until memory is needed: the load waits in order with
  // the kept upload data, so the data need not be written for it.
  if (!mDrawing) return QueueClutLoad(value);
  // The load reads the palette from memory: the data kept and the primitives that may write the
  // palette's pages come first. The batch keeps the CLUT each primitive was kicked under.
  const u64 begin = u64(cbp) / kBlocksPerPage * kPageBytes;
  const u64 end = begin + kClutPages * kPageBytes;
  // Kept data lies apart from everything queued when it came, as at a kick.
  if (mPendingCount) ApplyPendingImages();
  if (end > kMemoryBytes)
    FlushBatch();
  else
    mPixels += mBatch.WaitFor(begin, end, false);
  mClut.Load(mMemory, cbp, cpsm, psmTex, csa);
}

void Gs::WriteRegister(u32 address, u64 value) {
  switch (address) {
    case reg::kPrim:
      SetStateRegister(reg::kPrim, value & 0x7FF);
      mQueued = 0;
      mStripCount = 0;
      return;
    case reg::kXyz2:
      QueueVertex(value, false, true);
      return;
    case reg::kXyzf2:
      QueueVertex(value, true, true);
      return;
    case reg::kXyz3:
      QueueVertex(value, false, false);
      return;
    case reg::kXyzf3:
      QueueVertex(value, true, false);
      return;
    case reg::kTex0_1:
    case reg::kTex0_2:
      WriteTex0(int(address - reg::kTex0_1), value);
      return;
    case reg::kTex2_1:
    case reg::kTex2_2: {
      // TEX2 replaces the palette fields and the format of TEX0 and loads the CLUT as TEX0 would.
      const int c = int(address - reg::kTex2_1);
      const u64 keepMask = (u64{0x3FFF}) | (u64{0x3F} << 14) | (u64{0xFF} << 26) | (u64{0x7} << 34);
      SetStateRegister(address, value);
      WriteTex0(c, (mRegs[reg::kTex0_1 + c] & keepMask) | (value & ~keepMask));
      return;
    }
    case reg::kTrxdir:
      SetStateRegister(address, value & 3);
      StartTransfer(static_cast<TransferDir>(value & 3));
      return;
    case reg::kHwreg:
      WriteTransferData(value);
      return;
    case reg::kSignal: {
      const u32 id = u32(value), mask = u32(value >> 32);
      mPriv.siglblid = (mPriv.siglblid & ~u64(mask)) | (id & mask);
      RaiseEvents(csr::kSignal);
      return;
    }
    case reg::kFinish:
      // Drawing is finished as soon as it is issued.
      RaiseEvents(csr::kFinish);
      return;
    case reg::kLabel: {
      const u32 id = u32(value), mask = u32(value >> 32);
      u64 lbl = mPriv.siglblid >> 32;
      lbl = (lbl & ~u64(mask)) | (id & mask);
      mPriv.siglblid = (mPriv.siglblid & 0xFFFFFFFFu) | (lbl << 32);
      return;
    }
    case reg::kRgbaq:
    case reg::kSt:
    case reg::kUv:
    case reg::kFog:
      mRegs[address] = value;  // vertex values, not the draw state
      return;
    default:
      if (address < reg::kCount) SetStateRegister(address, value);
      return;
  }
}

void Gs::QueueVertex(u64 xyz, bool hasFog, bool kick) {
  const u32 z = hasFog ? u32(Bits(xyz, 32, 24)) : u32(Bits(xyz, 32, 32));
  const u8 fog = hasFog ? u8(Bits(xyz, 56, 8)) : u8(Bits(mRegs[reg::kFog], 56, 8));
  const u64 rgbaq = mRegs[reg::kRgbaq], st = mRegs[reg::kSt], uv = mRegs[reg::kUv];
  const PrimType type = static_cast<PrimType>(Bits(mRegs[reg::kPrim], 0, 3));
  if (mQueued >= 3) mQueued = 0;
  // Stored in the widths the queue is copied in: a copy read soon after (the batch's, the strip's
  // shift below) then takes the stored data as it stands instead of waiting for the bytes to merge.
  // RGBAQ's low word is R, G, B and A in the vertex's byte order; ST and Q are the floats' bits.
  static_assert(offsetof(Vertex, r) == 12 && offsetof(Vertex, q) == 16 && offsetof(Vertex, u) == 28 &&
                offsetof(Vertex, fog) == 36 && sizeof(Vertex) == 40);
  const u32 x = u32(Bits(xyz, 0, 16)), y = u32(Bits(xyz, 16, 16));
  const u64 tail = Bits(uv, 16, 14) | u64(fog) << 32;
  u8* out = reinterpret_cast<u8*>(&mQueue[mQueued++]);
#if defined(__SSE2__)
  const __m128i head = _mm_setr_epi32(s32(x), s32(y), s32(z), s32(u32(rgbaq)));
  const __m128i body = _mm_setr_epi32(s32(rgbaq >> 32), s32(u32(st)), s32(st >> 32), s32(Bits(uv, 0, 14)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), body);
#else
  const u32 words[8] = {x, y, z, u32(rgbaq), u32(rgbaq >> 32), u32(st), u32(st >> 32), u32(Bits(uv, 0, 14))};
  std::memcpy(out, words, 32);
#endif
  std::memcpy(out + 32, &tail, 8);
  const u32 need = Rasterizer::VertexCount(type);
  if (need == 0) {
    mQueued = 0;
    return;
  }
  if (mQueued < need) return;
  if (kick) DrawQueued();
  // Keep what the next primitive shares.
  switch (type) {
    case PrimType::kLineStrip:
      mQueue[0] = mQueue[1];
      mQueued = 1;
      break;
    case PrimType::kTriangleStrip:
      mQueue[0] = mQueue[1];
      mQueue[1] = mQueue[2];
      mQueued = 2;
      break;
    case PrimType::kTriangleFan:
      mQueue[1] = mQueue[2];
      mQueued = 2;
      break;
    default:
      mQueued = 0;
      break;
  }
}

void Gs::DrawQueued() {
  if (!mDrawing) return;
  if (mPendingCount) ApplyPendingImages();  // the primitive may sample what the data wrote
  if (mStateStale) {
    const u64 prim = mRegs[reg::kPrim];
    // With PRMODECONT.AC 0 the attributes come from PRMODE; the type always comes from PRIM.
    const PrimAttr attr =
        DecodePrimAttr((mRegs[reg::kPrmodecont] & 1) ? prim : ((mRegs[reg::kPrmode] & ~u64{7}) | (prim & 7)));
    mState = DrawState::FromRegisters(mRegs, attr);
    ++mStateSerial;
    mStateStale = false;
    // What its primitives may write counts as written from now on: a texture stamp taken later
    // (by a primitive kicked after these) is then newer than any copy made before.
    for (bool depth : {false, true}) {
      u64 begin = 0, end = 0;
      if (Rasterizer::WrittenPages(mState, depth, begin, end)) mMemory.MarkWritten(begin, end);
    }
    mStampSeen = 0;
  }
  // The texture's stamp again whenever the memory changed (data may arrive with no register
  // changing); a new stamp is a new state for the batch.
  if (mState.attr.tme && mMemory.Stamp() != mStampSeen) {
    u64 begin = 0, end = 0;
    const u64 stamp = Rasterizer::ExpandableTexture(mState, begin, end) ? mMemory.StampOf(begin, end) : 0;
    if (stamp != mState.texStamp) {
      mState.texStamp = stamp;
      ++mStateSerial;
    }
    mStampSeen = mMemory.Stamp();
  }
  const DrawState& state = mState;
  ++mPrimitives;
  if (mBatch.Threads() > 1) {
    if (mBatch.Add(state, mStateSerial, mQueue)) return;
    mPixels += mBatch.Submit();
    if (mBatch.Add(state, mStateSerial, mQueue) || mBatch.AddAlone(state, mStateSerial, mQueue)) return;
  }
  Rasterizer r(mMemory, mClut, state);
  r.Draw(mQueue);
  mPixels += r.PixelsWritten();
}

void Gs::Finish() const {
  // Never both at once: data arriving draws the batch first, a kick applies the data first.
  FlushBatch();
  if (mPendingCount) const_cast<Gs*>(this)->ApplyPendingImages();
}

bool Gs::SetDrawThreads(u32 threads) {
  Finish();
  return mBatch.SetThreads(threads);
}

bool Gs::PrepareReadBack(const char* what) {
  Finish();
  if (mDrawing) return true;
  if (mUndrawnReadBacks++ == 0)
    std::fprintf(stderr,
                 "gs: %s read GS memory while drawing was off (a headless run without frames); its pixels "
                 "lack what was drawn before it; drawing is on from here\n",
                 what);
  mDrawing = true;
  return false;
}

// ---- Transfers ----

void Gs::StartTransfer(TransferDir direction) {
  // Another upload may wait behind the data already kept; anything else reads memory.
  if (direction == TransferDir::kHostToLocal)
    FlushBatchForUpload();
  else
    Finish();
  mXfer = Transfer{};
  mPendingOpen = false;
  mXfer.direction = direction;
  const u64 blt = mRegs[reg::kBitbltbuf];
  const u64 pos = mRegs[reg::kTrxpos];
  const u64 rect = mRegs[reg::kTrxreg];
  const u32 rrw = u32(Bits(rect, 0, 12)), rrh = u32(Bits(rect, 32, 12));
  if (direction == TransferDir::kLocalToLocal) {
    CopyLocalToLocal();
    mXfer.direction = TransferDir::kNone;
    return;
  }
  if (direction != TransferDir::kLocalToHost) return;
  PrepareReadBack("a local-to-host transfer");
  // Local to host: the whole rectangle is read at once into whole quadwords.
  const u32 sbp = u32(Bits(blt, 0, 14)), sbw = u32(Bits(blt, 16, 6)), spsm = u32(Bits(blt, 24, 6));
  const u32 sx = u32(Bits(pos, 0, 11)), sy = u32(Bits(pos, 16, 11));
  const u32 bits = PsmTransferBits(spsm);
  if (bits == 0 || rrw == 0 || rrh == 0) {
    mXfer.direction = TransferDir::kNone;
    return;
  }
  const u64 totalBits = u64(rrw) * rrh * bits;
  const size_t words = size_t((totalBits + 127) / 128) * 2;
  if (words > mReadCapacity) {
    u64* grown = static_cast<u64*>(std::realloc(mReadBack, words * 8));
    if (!grown) {
      mXfer.direction = TransferDir::kNone;
      return;
    }
    mReadBack = grown;
    mReadCapacity = words;
  }
  std::memset(mReadBack, 0, words * 8);
  mXfer.readSize = words;
  u64 bitPos = 0;
  for (u32 y = 0; y < rrh; ++y)
    for (u32 x = 0; x < rrw; ++x, bitPos += bits) {
      u64 v = mMemory.ReadPixel(spsm, sbp, sbw, (sx + x) & 2047, (sy + y) & 2047);
      size_t word = size_t(bitPos >> 6);
      u32 shift = u32(bitPos & 63);
      mReadBack[word] |= v << shift;
      if (shift + bits > 64) mReadBack[word + 1] |= v >> (64 - shift);
    }
}

namespace {

// The transfer registers' destination fields, as the stream writes them.
struct ImageTarget {
  u32 dbp, dbw, dpsm, dx, dy, rrw, rrh, bits;
  ImageTarget(u64 blt, u64 pos, u64 rect)
      : dbp(u32(Bits(blt, 32, 14))),
        dbw(u32(Bits(blt, 48, 6))),
        dpsm(u32(Bits(blt, 56, 6))),
        dx(u32(Bits(pos, 32, 11))),
        dy(u32(Bits(pos, 48, 11))),
        rrw(u32(Bits(rect, 0, 12))),
        rrh(u32(Bits(rect, 32, 12))),
        bits(PsmTransferBits(dpsm)) {}
};

// Steps the stream position over `pixels` pixels as the GS does: along the row, then to the next
// one. A position past the row's end (TRXREG made narrower mid-transfer) takes one pixel there
// first. Calls write(x, y, first, n) for each run of n pixels of one row; returns the pixels
// taken (fewer when the rectangle ends).
template <typename Write>
u64 StepImage(const ImageTarget& t, u32& x, u32& y, u64 pixels, Write&& write) {
  u64 taken = 0;
  while (pixels > 0 && y < t.rrh) {
    const u64 run = x >= t.rrw ? 1 : std::min<u64>(pixels, t.rrw - x);
    write(x, y, taken, u32(run));
    x += u32(run);
    if (x >= t.rrw) {
      x = 0;
      ++y;
    }
    pixels -= run;
    taken += run;
  }
  return taken;
}

template <typename T>
bool Grow(T*& array, size_t& capacity, size_t need) {
  if (need <= capacity) return true;
  size_t wanted = capacity ? capacity * 2 : 64;
  while (wanted < need) wanted *= 2;
  T* grown = static_cast<T*>(std::realloc(array, wanted * sizeof(T)));
  if (!grown) return false;
  array = grown;
  capacity = wanted;
  return true;
}

// Data kept beyond this is applied at once (a run that never reads memory must not grow without
// bound), after the data that later uploads replaced is dropped.
constexpr size_t kPendingWordLimit = size_t{1} << 18;

// The blocks a transfer's rectangle can touch, as a range of block numbers from `start` (modulo
// the memory): every page from the rectangle's first to its last, whole.
struct BlockRange {
  u32 start = 0, length = kBlockCount;
};
BlockRange TargetBlocks(const ImageTarget& t) {
  const u32 pw = PsmPageWidth(t.dpsm), ph = PsmPageHeight(t.dpsm);
  const u32 pagesPerRow = pw == 128 ? (t.dbw + 1) >> 1 : t.dbw;
  if (t.dx + t.rrw > 2048 || t.dy + t.rrh > 2048 || t.rrh == 0) return BlockRange{};  // wraps: anywhere
  const u32 first = (t.dy / ph) * pagesPerRow + t.dx / pw;
  const u32 last = ((t.dy + t.rrh - 1) / ph) * pagesPerRow + (t.dx + t.rrw - 1) / pw;
  const u32 length = (last - first + 1) * 32;
  return BlockRange{(t.dbp + first * 32) & (kBlockCount - 1), std::min(length, kBlockCount)};
}
bool Overlap(const BlockRange& a, const BlockRange& b) {
  if (a.length >= kBlockCount || b.length >= kBlockCount) return true;
  return ((b.start - a.start) & (kBlockCount - 1)) < a.length || ((a.start - b.start) & (kBlockCount - 1)) < b.length;
}
// A CLUT load reads at most 16 x 16 entries of a one-page-wide buffer: blocks 0 to 3 from CBP.
constexpr u32 kClutBlocks = 4;

// The destination fields that decide which pixels a transfer writes.
bool SameTarget(u64 bltA, u64 posA, u64 rectA, u64 bltB, u64 posB, u64 rectB) {
  return Bits(bltA, 32, 30) == Bits(bltB, 32, 30) && Bits(posA, 32, 27) == Bits(posB, 32, 27) &&
         (rectA & 0x00000FFF00000FFFull) == (rectB & 0x00000FFF00000FFFull);
}

// Earlier kept data that a whole later upload covers is dead unless a CLUT load in between reads
// it; the search goes back this far.
constexpr size_t kDeadSearch = 256;

}  // namespace

void Gs::FlushBatchForUpload() {
  if (mBatch.Empty()) return;
  const ImageTarget t(mRegs[reg::kBitbltbuf], mRegs[reg::kTrxpos], mRegs[reg::kTrxreg]);
  // Every byte the rectangle can reach, whatever the format (pages at least 64 x 32 pixels):
  // its rows of pages from the base block's page, and the columns of pages of its last row
  // (positions wrap at 2048; a row made narrower mid-transfer is still written to where it was).
  const u32 yEnd = std::min<u32>(t.dy + t.rrh, kCoordinateRange);
  const u32 xEnd = std::min<u32>(t.dx + std::max(t.rrw, mXfer.x + 1), kCoordinateRange);
  const u64 begin = u64(t.dbp) / kBlocksPerPage * kPageBytes;
  const u64 end = begin + (u64(yEnd + kMinPageRows - 1) / kMinPageRows * std::max<u32>(t.dbw, 1) +
                           (xEnd + kMinPageColumns - 1) / kMinPageColumns + 1) *
                              kPageBytes;
  if (end > kMemoryBytes)
    FlushBatch();
  else
    mPixels += mBatch.WaitFor(begin, end, true);
}

void Gs::WriteTransferData(u64 value) { WriteTransferData(&value, 1); }

void Gs::WriteTransferData(const u64* values, size_t count) {
  if (mXfer.direction != TransferDir::kHostToLocal || count == 0) return;
  FlushBatchForUpload();  // primitives kicked before the data that touch it come first
  const u64 blt = mRegs[reg::kBitbltbuf];
  const u64 pos = mRegs[reg::kTrxpos];
  const u64 rect = mRegs[reg::kTrxreg];
  const ImageTarget t(blt, pos, rect);
  if (t.bits == 0 || t.rrw == 0) return;
  // Only the stream position is followed here; the pixels go to memory when they are applied.
  PendingImage* open = mPendingOpen ? &mPending[mPendingCount - 1] : nullptr;
  if (open && (open->bitbltbuf != blt || open->trxpos != pos || open->trxreg != rect)) open = nullptr;
  if (!open) {
    if (!Grow(mPending, mPendingCapacity, mPendingCount + 1)) ee::FatalStop("GS transfer: out of host memory");
    open = &mPending[mPendingCount++];
    *open = PendingImage{blt, pos, rect, mXfer.x, mXfer.y, mXfer.bitBuffer, mXfer.bitCount, mPendingWordCount, 0};
    open->whole = mXfer.x == 0 && mXfer.y == 0 && mXfer.bitCount == 0;
    mPendingOpen = true;
  }
  if (!Grow(mPendingWords, mPendingWordCapacity, mPendingWordCount + count))
    ee::FatalStop("GS transfer: out of host memory");
  std::memcpy(mPendingWords + mPendingWordCount, values, count * 8);
  mPendingWordCount += count;
  open->count += count;

  // Pixels may straddle two 64-bit words (24-bit data): what is left of the stream after the last
  // whole pixel waits for the next word. Fewer than 32 bits are left, all from the last word.
  const u64 bits = u64(mXfer.bitCount) + 64 * u64(count);
  const u64 taken = StepImage(t, mXfer.x, mXfer.y, bits / t.bits, [](u32, u32, u64, u32) {});
  const u32 left = u32(bits - taken * t.bits);
  if (mXfer.y >= t.rrh) {
    mXfer = Transfer{};  // complete; later data is dropped
    mPendingOpen = false;
    if (open->whole) DropCoveredImages(blt, pos, rect);
  } else {
    mXfer.bitCount = left;
    mXfer.bitBuffer = left == 0 ? 0 : values[count - 1] >> (64 - left);
  }
  if (mPendingWordCount >= kPendingWordLimit) {
    CompactPendingImages();
    if (mPendingWordCount >= kPendingWordLimit / 2) ApplyPendingImages();
  }
}

void Gs::DropCoveredImages(u64 blt, u64 pos, u64 rect) {
  // The upload just completed wrote every pixel of its rectangle.
  const ImageTarget t(blt, pos, rect);
  const BlockRange blocks = TargetBlocks(t);
  const size_t stop = mPendingCount > kDeadSearch + 1 ? mPendingCount - kDeadSearch - 1 : 0;
  for (size_t r = mPendingCount - 1; r-- > stop;) {
    PendingImage& p = mPending[r];
    if (p.clutLoad) {
      if (Overlap(blocks, BlockRange{u32(Bits(p.bitbltbuf, 37, 14)), kClutBlocks})) return;
      continue;
    }
    if (p.count == 0 || !SameTarget(p.bitbltbuf, p.trxpos, p.trxreg, blt, pos, rect) || p.x >= t.rrw) continue;
    p.count = 0;
    mPendingDead = true;
    // That upload, when it completed, dropped what it covered before it: the search can stop
    // (data left kept is written over when applied, so stopping early never changes memory).
    if (p.whole) return;
  }
}

void Gs::CompactPendingImages() {
  if (!mPendingDead) return;
  size_t records = 0, words = 0;
  for (size_t r = 0; r < mPendingCount; ++r) {
    PendingImage p = mPending[r];
    if (!p.clutLoad && p.count == 0) continue;
    if (p.count && p.first != words) std::memmove(mPendingWords + words, mPendingWords + p.first, p.count * 8);
    p.first = words;
    words += p.count;
    mPending[records++] = p;
  }
  // The open record, if any, is the last and is never dead (it is not complete).
  mPendingCount = records;
  mPendingWordCount = words;
  mPendingDead = false;
}

void Gs::QueueClutLoad(u64 tex0) {
  if (!Grow(mPending, mPendingCapacity, mPendingCount + 1)) ee::FatalStop("GS transfer: out of host memory");
  PendingImage& p = mPending[mPendingCount++];
  p = PendingImage{};
  p.bitbltbuf = tex0;
  p.clutLoad = true;
  mPendingOpen = false;  // the upload in progress continues in a record after the load
}

void Gs::ApplyPendingImages() {
  // Pixels are unpacked a few hundred at a time and written in runs along their rows.
  constexpr u32 kChunk = 512, kWordPixels = 16;  // a 64-bit word holds at most 16 (4-bit) pixels
  u32 values[kChunk];
  for (size_t r = 0; r < mPendingCount; ++r) {
    const PendingImage& p = mPending[r];
    if (p.clutLoad) {
      const u64 tex0 = p.bitbltbuf;
      mClut.Load(mMemory, u32(Bits(tex0, 37, 14)), u32(Bits(tex0, 51, 4)), u32(Bits(tex0, 20, 6)),
                 u32(Bits(tex0, 56, 5)));
      continue;
    }
    const ImageTarget t(p.bitbltbuf, p.trxpos, p.trxreg);
    const u64 mask = t.bits == 32 ? 0xFFFFFFFFull : ((u64{1} << t.bits) - 1);
    u32 x = p.x, y = p.y;
    unsigned __int128 buffer = p.bitBuffer;
    u32 have = p.bitCount;
    size_t w = 0;
    // With nothing carried in and a pixel size that divides 64 (all but 24 bits), every word
    // holds whole pixels and nothing is carried between words.
    const bool wholeWords = have == 0 && 64 % t.bits == 0;
    while (w < p.count && y < t.rrh) {
      u32 filled = 0;
      if (wholeWords) {
        for (; w < p.count && filled + kWordPixels <= kChunk; ++w) {
          const u64 word = mPendingWords[p.first + w];
          for (u32 at = 0; at < 64; at += t.bits) values[filled++] = u32((word >> at) & mask);
        }
      }
      for (; w < p.count && filled + kWordPixels <= kChunk; ++w) {
        buffer |= (unsigned __int128)mPendingWords[p.first + w] << have;
        have += 64;
        for (; have >= t.bits; have -= t.bits, buffer >>= t.bits) values[filled++] = u32(u64(buffer) & mask);
      }
      StepImage(t, x, y, filled, [&](u32 rx, u32 ry, u64 first, u32 run) {
        mMemory.WritePixelRow(t.dpsm, t.dbp, t.dbw, (t.dx + rx) & 2047, (t.dy + ry) & 2047, run, values + first);
      });
    }
  }
  mPendingCount = 0;
  mPendingWordCount = 0;
  mPendingOpen = false;
  mPendingDead = false;
}

size_t Gs::ReadTransferData(u64* out, size_t qwordCount) {
  if (mXfer.direction != TransferDir::kLocalToHost) return 0;
  size_t left = (mXfer.readSize - mXfer.readPos) / 2;
  size_t n = qwordCount < left ? qwordCount : left;
  std::memcpy(out, mReadBack + mXfer.readPos, n * 16);
  mXfer.readPos += n * 2;
  if (mXfer.readPos >= mXfer.readSize) mXfer = Transfer{};
  return n;
}

size_t Gs::PendingReadQwords() const {
  if (mXfer.direction != TransferDir::kLocalToHost) return 0;
  return (mXfer.readSize - mXfer.readPos) / 2;
}

void Gs::CopyLocalToLocal() {
  const u64 blt = mRegs[reg::kBitbltbuf];
  const u64 pos = mRegs[reg::kTrxpos];
  const u64 rect = mRegs[reg::kTrxreg];
  const u32 sbp = u32(Bits(blt, 0, 14)), sbw = u32(Bits(blt, 16, 6)), spsm = u32(Bits(blt, 24, 6));
  const u32 dbp = u32(Bits(blt, 32, 14)), dbw = u32(Bits(blt, 48, 6)), dpsm = u32(Bits(blt, 56, 6));
  const u32 sx = u32(Bits(pos, 0, 11)), sy = u32(Bits(pos, 16, 11));
  const u32 dx = u32(Bits(pos, 32, 11)), dy = u32(Bits(pos, 48, 11));
  const auto dir = static_cast<TransmitOrder>(Bits(pos, 59, 2));
  const u32 rrw = u32(Bits(rect, 0, 12)), rrh = u32(Bits(rect, 32, 12));
  if (!PsmIsValid(spsm) || !PsmIsValid(dpsm)) return;
  // DIR picks the corner the copy starts from, so an overlapping move does not read what it wrote.
  const bool fromBottom = dir == TransmitOrder::kFromLowerLeft || dir == TransmitOrder::kFromLowerRight;
  const bool fromRight = dir == TransmitOrder::kFromUpperRight || dir == TransmitOrder::kFromLowerRight;
  for (u32 j = 0; j < rrh; ++j) {
    const u32 y = fromBottom ? rrh - 1 - j : j;
    for (u32 i = 0; i < rrw; ++i) {
      const u32 x = fromRight ? rrw - 1 - i : i;
      u32 v = mMemory.ReadPixel(spsm, sbp, sbw, (sx + x) & 2047, (sy + y) & 2047);
      mMemory.WritePixel(dpsm, dbp, dbw, (dx + x) & 2047, (dy + y) & 2047, v);
    }
  }
}

// ---- The platform's instance ----

Gs& GsInstance() {
  static Gs instance;
  // The console's GS sees every vertical blank: follow the platform's field clock.
  static const int listener = ee::ClockAddFieldListener([](void*, u64) { instance.VSync(); }, nullptr);
  (void)listener;
  return instance;
}

void GsWritePrivileged(u32 address, u64 value) { GsInstance().WritePrivileged(address, value); }
u64 GsReadPrivileged(u32 address) { return GsInstance().ReadPrivileged(address); }
void GsResetGraphics() { GsInstance().Reset(); }

}  // namespace gs

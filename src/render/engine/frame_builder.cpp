// The frame builder: Scene::EndFrame turns the buckets of the frame into the finished display list.
//
// This builds the frame's closing steps: the VU1 frame header, each pass's set-up and clear
// packets (the prologue), the layer walk of the materials with their texture uploads and GS state
// (frame_walk.cpp), the flip point with the after-flip chain (drawing environment and present
// packets) and the end marks.
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif/vif.h"
#include "render/engine/gs_setup.h"
#include "render/engine/scene.h"

namespace {

// Lives for the run: the console keeps it in the scratchpad while the frame is closed.
SceneRegisterCache gRegisterCache;

constexpr u32 kVifNop = 0;
constexpr u32 kVifFlusha = 0x13000000;
constexpr u32 kVifFlushaInterrupt = 0x93000000;

u64 Words(u32 a, u32 b) { return u64(a) | u64(b) << 32; }
u32 Direct(u32 qwords) { return vif::MakeCode(vif::cmd::kDirect, 0, qwords); }
u32 Mark(u32 value) { return vif::MakeCode(vif::cmd::kMark, 0, value); }

void SetTag(u64* slot, u64 tag, u64 vifWords) {
  slot[0] = tag;
  slot[1] = vifWords;
}

// The list overflowed: the console flashes the background colour for ever; here FatalStop shows
// the colours (or ends a headless run).
[[noreturn]] void ListOverflow() {
  static constexpr u32 kColours[4] = {0x00FF00, 0xFF00FF, 0x00FFFF, 0x000000};
  for (u32 c : kColours) gs::GsWritePrivileged(gs::priv::kBgcolor, c);
  ee::FatalStop("display list overflow", kColours[0]);
}

// Writes the VU1 frame header (10 quadwords) at `p`.
void WriteHeader(u64* p, const SceneState& s) {
  u32 w[40] = {};
  u32 n = 0;
  w[n++] = Mark(kMarkHeader);
  w[n++] = vif::MakeCode(vif::cmd::kStcycl, 0, 0x0404);
  w[n++] = vif::MakeCode(vif::cmd::kStmod, 0, 0);
  w[n++] = vif::MakeCode(vif::cmd::kStcol);
  for (int i = 0; i < 4; ++i) w[n++] = 0x1000;
  w[n++] = vif::MakeUnpack(vif::UnpackFormat::kV4_32, 2, 18, false);
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < 4; ++i) std::memcpy(&w[n++], &s.mScreen[q][i], 4);
  w[n++] = vif::MakeCode(vif::cmd::kStrow);
  for (int i = 0; i < 4; ++i) w[n++] = 0x3F800000;
  w[n++] = vif::MakeCode(vif::cmd::kBase, 0, 96);
  w[n++] = vif::MakeCode(vif::cmd::kOffset, 0, 464);
  w[n++] = vif::MakeCode(vif::cmd::kMscal, 0, 0x180 / 8);
  w[n++] = vif::MakeCode(vif::cmd::kStmask);
  w[n++] = 0xC0C0C0C0;
  // The default GIF tag of each buffer: EOP, PRE, triangle strip, packed, 3 registers ST RGBAQ XYZ2.
  const gif::Tag tag =
      gif::MakeTag(0, true, gif::Format::kPacked, {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2}, true, 4);
  u64 lo, hi;
  gif::EncodeTag(tag, lo, hi);
  for (int b = 0; b < 2; ++b) {
    w[n++] = vif::MakeUnpack(vif::UnpackFormat::kV3_32, 1, 242, true);
    w[n++] = static_cast<u32>(lo);
    w[n++] = static_cast<u32>(lo >> 32);
    w[n++] = static_cast<u32>(hi);
    if (b == 0) w[n++] = vif::MakeCode(vif::cmd::kMscal, 0, 0x1A0 / 8);
  }
  // n is 36 here: the tag's two words and nine quadwords, the last two words NOP.
  p[0] = dma::MakeTag(9, dma::tag::kCnt);
  p[1] = Words(w[0], w[1]);
  std::memcpy(p + 2, w + 2, 36 * 4);
}

}  // namespace

void Scene::EndFrame(s32 waitForIdle) {
  SceneState& s = State();
  if (!s.mFrameOpen) return;
  if (*s.mpListEnd != kSceneEndGuard) ListOverflow();
  s.mEndFrameStart = ee::ClockCycles();

  // Prologue: each pass's set-up and clear packets; the after-flip chain gets the presents.
  bool ok = true;
  auto reserve = [&](u32 bytes) {
    u64* p = Reserve(bytes, true);
    if (!p) ok = false;
    return p;
  };
  u64* prologue = nullptr;
  bool anyPresent = false;
  for (u32 i = 0; i < s.mContextCount && ok; ++i) {
    SceneContext& c = s.mContexts[i];
    if (c.mpSetupPacket) {
      u64* t = reserve(16);
      if (!t) break;
      if (!prologue) prologue = t;
      SetTag(t, dma::MakeTag(6, dma::tag::kRef, Physical(c.mpSetupPacket)), Words(kVifFlusha, Direct(6)));
    }
    if ((c.mFlags & (kContextClearZ | kContextClearColour)) && c.mpClearPacket) {
      u64* t = reserve(16);
      if (!t) break;
      if (!prologue) prologue = t;
      SetTag(t, dma::MakeTag(c.mClearQwords + 1, dma::tag::kRef, Physical(c.mpClearPacket)),
             Words(kVifFlusha, Direct(c.mClearQwords + 1)));
    }
    if ((c.mFlags & kContextPresent) && c.mpPresentPacket) anyPresent = true;
  }
  u64* open = reserve(16);
  if (!prologue) prologue = open;
  u64* afterFlip = nullptr;
  u64* afterOpen = nullptr;
  if (anyPresent && ok) {
    u64* env = reserve(25 * 16);
    if (env) GsBuildDrawEnvPacket(env, 1);
    for (u32 i = 0; i < s.mContextCount && ok && env; ++i) {
      SceneContext& c = s.mContexts[i];
      if (!(c.mFlags & kContextPresent) || !c.mpPresentPacket) continue;
      u64* t = reserve(32);
      if (!t) break;
      if (!afterFlip) afterFlip = t;
      SetTag(t, dma::MakeTag(25, dma::tag::kRef, Physical(env)), Words(kVifFlusha, Direct(25)));
      SetTag(t + 2, dma::MakeTag(c.mPresentQwords + 1, dma::tag::kRef, Physical(c.mpPresentPacket)),
             Words(kVifFlusha, Direct(c.mPresentQwords + 1)));
    }
    afterOpen = reserve(16);
    if (!afterFlip) afterFlip = afterOpen;
  }

  // The upload record table, at a 128-byte boundary (the frame's uploads fill it).
  while (ok && (reinterpret_cast<uintptr_t>(s.mpPacket) & 127)) reserve(16);
  const u32 records = s.mTextureCount + 3;
  auto* table = reinterpret_cast<SceneUploadRecord*>(reserve((records * 12 + 15) & ~15u));
  if (table)
    for (u32 i = 0; i < records; ++i) table[i] = SceneUploadRecord{};
  s.mUploadCapacity = table ? records : 0;
  s.mUploadCount = 0;
  s.mpBuildUploadTable = table;

  // The VU1 frame header; the list's DMA starts here.
  u64* header = reserve(11 * 16);
  if (!ok || !open || !header) {
    DebugPrintf("Scene::EndFrame - no room to close the display list, frame dropped\n");
    ClearVramAreaFlag();
    s.mFrameOpen = false;
    return;
  }
  WriteHeader(header, s);
  SetTag(header + 20, dma::MakeTag(0, dma::tag::kNext, Physical(prologue)), 0);

  // The sort layers: every used material's texture group, uploads and GS state.
  gRegisterCache.Forget();
  open = SceneWalkMaterials(open, gRegisterCache);
  ClearVramAreaFlag();

  // Flip point: the list stalls here until a handler releases it, then presents.
  if (afterFlip && afterOpen) {
    u64* stall = reserve(16);
    if (stall) {
      SetTag(open, dma::MakeTag(0, dma::tag::kNext, Physical(stall)), Words(Mark(kMarkFlip), kVifNop));
      SetTag(stall, dma::MakeTag(0, dma::tag::kNext, Physical(afterFlip)), Words(kVifFlushaInterrupt, kVifNop));
      open = afterOpen;
    }
  }
  // End marks.
  u64* end = reserve(16);
  if (!end) {
    DebugPrintf("Scene::EndFrame - no room to close the display list, frame dropped\n");
    s.mFrameOpen = false;
    return;
  }
  SetTag(open, dma::MakeTag(0, dma::tag::kNext, Physical(end)), Words(Mark(kMarkEnd), kVifNop));
  SetTag(end, dma::MakeTag(0, dma::tag::kEnd), Words(kVifFlushaInterrupt, kVifNop));

  s.mEndFrameEnd = ee::ClockCycles();
  s.mLastListBytes = GetDisplayListUsed();
  if (s.mLastListBytes > s.mPeakListBytes) s.mPeakListBytes = s.mLastListBytes;
  if (waitForIdle) WaitIdle();
  s.mpPendingUploadTable = table;
  s.mPendingList = Physical(header);
  Kick();
  s.mFrameOpen = false;
}

void SceneRegisterCache::Forget() {
  for (bool& k : mKnown) k = false;
  mCount = 0;
}

bool SceneRegisterCache::Queue(u32 address, u64 value) {
  if (address >= kRegisters) return false;
  if (mKnown[address] && mValues[address] == value) return true;
  if (mCount >= kMaxPending) return false;
  mValues[address] = value;
  mKnown[address] = true;
  mPending[mCount++] = static_cast<u8>(address);
  return true;
}

u64* SceneRegisterCache::WriteStateBlock(u64* open, u32 chain, bool checkpoint) {
  const u32 n = mCount;
  if (n == 0 || !open) return nullptr;
  const u32 dataQwords = (3 * n + 3) / 4 + (checkpoint ? 1 : 0);
  u64* block = Scene::Reserve((1 + dataQwords) * 16, true);
  if (!block) return nullptr;
  SetTag(open, dma::MakeTag(0, dma::tag::kNext, Scene::Physical(block)),
         Words(vif::MakeUnpack(vif::UnpackFormat::kV3_32, n + 1, 218, true), n | 0x8000));
  SetTag(block, dma::MakeTag(dataQwords, dma::tag::kNext, chain), Words(0x10000000, 0xE));
  u32* w = reinterpret_cast<u32*>(block + 2);
  std::memset(w, 0, dataQwords * 16);
  for (u32 i = 0; i < n; ++i) {
    const u32 address = mPending[i];
    w[3 * i] = static_cast<u32>(mValues[address]);
    w[3 * i + 1] = static_cast<u32>(mValues[address] >> 32);
    w[3 * i + 2] = address;
  }
  if (checkpoint) {
    u32* c = w + (dataQwords - 1) * 4;
    c[0] = kVifFlusha;
    c[1] = kVifNop;
    c[2] = vif::MakeCode(vif::cmd::kNop, 0, 0, true);
    c[3] = kVifNop;
  }
  mCount = 0;
  return block;
}

bool Scene::AddUploadRecord(const SceneUploadRecord& record) {
  SceneState& s = State();
  if (!s.mpBuildUploadTable || s.mUploadCount + 1 >= s.mUploadCapacity) {
    DebugPrintf("Scene::EndFrame - upload record %u beyond its table of %u, refused\n", s.mUploadCount,
                s.mUploadCapacity);
    return false;
  }
  s.mpBuildUploadTable[s.mUploadCount++] = record;
  s.mpBuildUploadTable[s.mUploadCount] = SceneUploadRecord{};
  return true;
}

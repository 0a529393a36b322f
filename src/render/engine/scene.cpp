#include "render/engine/scene.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/dma_channel.h"
#include "core/heap.h"
#include "platform/display/display.h"
#include "platform/dma/dmac.h"
#include "platform/ee/addr32.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/ipu/ipu.h"
#include "platform/vif/vif.h"
#include "platform/vu/vu.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"

namespace {

SceneState gScene;

constexpr u32 kVifNop = 0x00000000;
// IPU set-up of an upload record's still textures: the bit pointer skips the 8-byte header, and
// the intra decode runs at quantiser scale 2 with 32-bit RGBA output (the textures' upload format).
constexpr u32 kStillBitPointer = 64;
constexpr u64 kStillTextureDecode = 0x10020000;
// D_CTRL: stall source = channel 3 (from IPU, STS 1 at bits 4-5), stall drain = GIF (STD 2 at 6-7).
constexpr u32 kStallFromIpuToGif = 0x10 | 0x80;

u64 VifWords(u32 first, u32 second) { return u64(first) | u64(second) << 32; }

void PutAd(u64*& p, u32 reg, u64 value) {
  p[0] = value;
  p[1] = reg;
  p += 2;
}

u16 Log2Up(s32 v) {
  u16 l = 0;
  while ((1 << l) < v && l < 15) ++l;
  return l;
}

u64 ReadCycles() { return ee::ClockCycles(); }

// A 12.4 fixed-point register field from a scaled float: clamped to the field (the GS wraps at
// the top of its range) so that an off-screen or negative position never converts out of range.
u32 Fixed4(f32 scaled, u32 max) {
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= static_cast<f32>(max)) return max;
  return static_cast<u32>(scaled);
}

void ReleaseFlip(u32 lastFlip) {
  SceneState& s = gScene;
  s.mLastFlipVBlank = lastFlip;
  ++s.mFlipsReleased;
  dma::WriteRegister(dma::addr::kVif1Mark, kMarkReleased);
  dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
}

void WaitGifIdle() {
  // The GS draws at once here, so the GIF is idle whenever no packet is half sent.
  for (int i = 0; i < 64 && !gif::GifIdle(); ++i) dma::Pump();
}

void StartUploadRecord() {
  SceneState& s = gScene;
  if (!s.mpUploadTable) return;
  const SceneUploadRecord& r = s.mpUploadTable[s.mUploadIndex];
  if (r.mGifChain == 0) return;
  if (r.mIpuChain) {
    // The record's still textures: the IPU decodes them into the decode buffer while the GIF,
    // stalled on the from-IPU channel, sends the strips.
    u8* buffer = SceneStillDecodeBuffer();
    if (buffer) {
      ipu::WriteRegister(ipu::addr::kCmd, u64(ipu::Command::kBclr) << 28 | kStillBitPointer);
      dma::WriteRegister(dma::addr::kChannelBase[4] + dma::addr::kTadr, r.mIpuChain);
      dma::WriteRegister(dma::addr::kChannelBase[4] + dma::addr::kChcr, 0x184);
      ipu::WriteRegister(ipu::addr::kCmd, kStillTextureDecode);
      dma::WriteRegister(dma::addr::kDCtrl, (dma::ReadRegister(dma::addr::kDCtrl) & ~0xF0u) | kStallFromIpuToGif);
      dma::WriteRegister(dma::addr::kDStadr, ee::ToPhysical(buffer));
      dma::WriteRegister(dma::addr::kChannelBase[3] + dma::addr::kMadr, ee::ToPhysical(buffer));
      dma::WriteRegister(dma::addr::kChannelBase[3] + dma::addr::kQwc, r.mIpuQwords);
      dma::WriteRegister(dma::addr::kChannelBase[3] + dma::addr::kChcr, 0x100);
    }
  }
  dma::WriteRegister(dma::addr::kChannelBase[2] + dma::addr::kTadr, r.mGifChain);
  dma::WriteRegister(dma::addr::kChannelBase[2] + dma::addr::kChcr, 0x104);
  ++s.mUploadIndex;
}

void BuildStateBlock(SceneContext& c) {
  const f32 sx = c.mScaleX / 512.0f, sy = c.mScaleY / 512.0f;
  const f32 m[4][4] = {{sx, 0, 0, 0},
                       {0, -sy, 0, 0},
                       {0, 0, 1, 0},
                       {-sx * static_cast<f32>(c.mWidth) / 2.0f, sy * static_cast<f32>(c.mHeight) / 2.0f, 0, 1}};
  std::memcpy(c.mStateBlock, m, sizeof(m));
}

u64 ContextXyOffset(const SceneContext& c) {
  return gs::MakeXyoffset(static_cast<u32>((2048 - c.mX - c.mWidth / 2) * 16),
                          static_cast<u32>((2048 - c.mY - c.mHeight / 2) * 16));
}

u64 ContextFrame(const SceneContext& c, u32 mask) {
  return gs::MakeFrame(c.mFramePage, c.mFrameWidthUnits, c.mFramePsm, mask);
}

u64 ContextZbuf(const SceneContext& c, bool masked) {
  return gs::MakeZbuf(c.mZPage, c.mZPsm, masked || c.mZPages == 0);
}

// The pass's GS set-up packet: 6 quadwords sent by DIRECT.
bool WriteSetupPacket(SceneContext& c) {
  u64* p = Scene::Reserve(6 * 16);
  if (!p) return false;
  c.mpSetupPacket = p;
  gif::EncodeTag(gif::MakeTag(5, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p += 2;
  PutAd(p, gs::reg::kDthe, c.mFramePsm == kGsPsmct16 ? 1 : 0);
  PutAd(p, gs::reg::kXyoffset1, ContextXyOffset(c));
  PutAd(p, gs::reg::kScissor1, gs::MakeScissor(c.mX, c.mX + c.mWidth - 1, c.mY, c.mY + c.mHeight - 1));
  PutAd(p, gs::reg::kZbuf1, ContextZbuf(c, false));
  PutAd(p, gs::reg::kFrame1, ContextFrame(c, (c.mFlags & kContextAlphaOnly) ? 0x00FFFFFFu : 0u));
  return true;
}

bool WriteClearPacket(SceneContext& c) {
  const u32 strips = static_cast<u32>((c.mWidth + 63) / 64);
  const u32 loops = 6 + 2 * strips;
  u64* p = Scene::Reserve((loops + 1) * 16);
  if (!p) return false;
  c.mpClearPacket = p;
  c.mClearQwords = loops;
  gif::EncodeTag(gif::MakeTag(loops, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p += 2;
  PutAd(p, gs::reg::kPrmodecont, 1);
  PutAd(p, gs::reg::kTest1, kGsTestDepthAlways);
  PutAd(p, gs::reg::kZbuf1, ContextZbuf(c, !(c.mFlags & kContextClearZ)));
  PutAd(p, gs::reg::kFrame1, ContextFrame(c, (c.mFlags & kContextClearColour) ? 0u : 0xFFFFFFFFu));
  PutAd(p, gs::reg::kPrim, kGsPrimSprite);
  PutAd(p, gs::reg::kRgbaq, gs::MakeRgbaq(0, 0, 0, 0, 1.0f));
  const u32 x0 = static_cast<u32>((2048 - c.mWidth / 2) * 16), y0 = static_cast<u32>((2048 - c.mHeight / 2) * 16);
  for (u32 i = 0; i < strips; ++i) {
    const u32 left = x0 + i * 64 * 16;
    u32 right = left + 64 * 16;
    const u32 end = x0 + static_cast<u32>(c.mWidth) * 16;
    if (right > end) right = end;
    PutAd(p, gs::reg::kXyz2, gs::MakeXyz(left, y0, 0));
    PutAd(p, gs::reg::kXyz2, gs::MakeXyz(right, y0 + static_cast<u32>(c.mHeight) * 16, 0));
  }
  return true;
}

bool WritePresentPacket(SceneContext& c) {
  const GsVideoState& v = GsVideo();
  const u32 dw = static_cast<u32>(v.width), dh = static_cast<u32>(v.height);
  const u32 strips = (dw + 31) / 32;
  const u32 loops = 11 + 4 * strips + (gScene.mPresentFinish ? 1 : 0);
  u64* p = Scene::Reserve((loops + 1) * 16);
  if (!p) return false;
  c.mpPresentPacket = p;
  c.mPresentQwords = loops;
  gif::EncodeTag(gif::MakeTag(loops, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p += 2;
  PutAd(p, gs::reg::kTexflush, 0);
  // (Cs - Cd) x As / 128 + Cd; alpha test off, Z test always.
  PutAd(p, gs::reg::kAlpha1,
        gs::MakeAlpha(gs::BlendColour::kSource, gs::BlendColour::kDest, gs::BlendAlpha::kSource, gs::BlendColour::kDest,
                      0));
  PutAd(p, gs::reg::kZbuf1, gs::MakeZbuf(v.zPage, v.zPsm, true));
  PutAd(
      p, gs::reg::kTest1,
      gs::MakeTest(false, gs::AlphaTest::kAlways, 0, gs::AlphaFail::kKeep, false, false, true, gs::DepthTest::kAlways));
  PutAd(p, gs::reg::kClamp1, kGsClampBoth);
  PutAd(p, gs::reg::kPrmodecont, 1);
  PutAd(p, gs::reg::kDthe, v.framePsm == kGsPsmct16 ? 1 : 0);
  PutAd(p, gs::reg::kPrim, kGsPrimTexturedSprite);
  PutAd(p, gs::reg::kTex0_1,
        gs::MakeTex0(static_cast<u32>(c.mFramePage) * 32u, c.mFrameWidthUnits, c.mFramePsm, c.mLog2Width, c.mLog2Height,
                     false, gs::TexFunction::kModulate));
  PutAd(p, gs::reg::kTex1_1,
        gs::MakeTex1(true, 0, gScene.mPresentFilter, gScene.mPresentFilter ? gs::Filter::kLinear : gs::Filter::kNearest,
                     false, 0, 0));
  c.mpPresentRgbaq = p;
  PutAd(p, gs::reg::kRgbaq,
        gs::MakeRgbaq(c.mColour & 0xFF, (c.mColour >> 8) & 0xFF, (c.mColour >> 16) & 0xFF, c.mColour >> 24, 1.0f));
  const u32 ox = 0x8000u - (dw / 2) * 16u, oy = 0x8000u - (dh / 2) * 16u;
  for (u32 i = 0; i < strips; ++i) {
    const u32 xa = i * 32, xb = (i + 1) * 32 < dw ? (i + 1) * 32 : dw;
    // Texel positions of the strip in the pass, scaled from the display size to the pass size.
    const u32 ua = static_cast<u32>(c.mX) * 16 + xa * static_cast<u32>(c.mWidth) * 16 / dw;
    const u32 ub = static_cast<u32>(c.mX) * 16 + xb * static_cast<u32>(c.mWidth) * 16 / dw;
    const u32 va = static_cast<u32>(c.mY) * 16, vb = static_cast<u32>(c.mY + c.mHeight) * 16;
    PutAd(p, gs::reg::kUv, gs::MakeUv(ua, va));
    PutAd(p, gs::reg::kXyz2, gs::MakeXyz(ox + xa * 16, oy, 0));
    PutAd(p, gs::reg::kUv, gs::MakeUv(ub, vb));
    PutAd(p, gs::reg::kXyz2, gs::MakeXyz(ox + xb * 16, oy + dh * 16, 0));
  }
  if (gScene.mPresentFinish) PutAd(p, gs::reg::kFinish, 0);
  return true;
}

// True when the current bucket set belongs to a context added in the open frame: the tails of
// any other context still point into an earlier list, which may be running.
bool CurrentBucketsValid() {
  const SceneState& s = gScene;
  if (!s.mFrameOpen || !s.mpBuckets) return false;
  const ptrdiff_t index = s.mpBuckets - s.mContexts;
  return index >= 0 && index < static_cast<ptrdiff_t>(s.mContextCount);
}

// The bucket step shared by every submit: link the payload at the packet pointer into the
// material's chain of the current context; `write` fills the payload.
template <typename Fill>
bool FileInBucket(s16 material, u32 payloadBytes, Fill fill) {
  SceneState& s = gScene;
  if (material < 0 || material >= kSceneMaterialSlots || !CurrentBucketsValid()) return false;
  u64* payload = Scene::Reserve(payloadBytes + 16);
  if (!payload) return false;
  SceneContext& c = *s.mpBuckets;
  if (s.mGeometryLeftOut) {
    // With the GS drawing nothing, a payload (VU1 data, a VIF1 layout, a vertex stream) would
    // leave only VU1 and VIF1 state and drawing registers, which nothing reads before a drawn
    // frame sets again what it uses of them. Its room is taken all the same, so the list fills as
    // a drawn frame's does (its size is shown, and a full list refuses the same draws). The
    // bucket is one link, in its first payload's room, that runs program 0x120: it sends the
    // material's state block as the payload's first program would (a TEX0 may load the CLUT,
    // which the GS keeps from frame to frame), and the walk writes the state blocks, upload
    // checkpoints and links as for a drawn frame.
    if (!c.mTails[material]) {
      payload[0] = dma::MakeTag(0, dma::tag::kCnt);
      payload[1] = VifWords(kVifNop, vif::MakeCode(vif::cmd::kMscal, 0, 0x120 / 8));
      payload[2] = payload[3] = 0;
      c.mHeads[material] = Scene::Physical(payload);
      c.mTails[material] = payload + 2;
      s.mUseFlags[material] |= static_cast<u8>(s.mViewMask);
    }
    return true;
  }
  if (!c.mTails[material]) {
    c.mHeads[material] = Scene::Physical(payload);
    s.mUseFlags[material] |= static_cast<u8>(s.mViewMask);
  } else {
    u64* tail = c.mTails[material];
    tail[0] = dma::MakeTag(0, dma::tag::kNext, Scene::Physical(payload));
    tail[1] = 0;
  }
  fill(payload);
  u64* newTail = payload + payloadBytes / 8;
  newTail[0] = 0;
  newTail[1] = 0;
  c.mTails[material] = newTail;
  return true;
}

void MarkMips(s16 material, u32 mask) {
  SceneState& s = gScene;
  if (!s.mFrameOpen || !s.mpMipRequests) return;
  const s32 id = EngineMaterialManager::TextureIdOf(material);
  if (id >= 0 && static_cast<u32>(id) < s.mMipRequestBytes) s.mpMipRequests[id] |= static_cast<u8>(mask);
}

void SubmitInline(s16 material, const u64* gifPacket, u32 qwords) {
  const u32 payload = (1 + qwords + 1) * 16;
  FileInBucket(material, payload, [&](u64* p) {
    p[0] = dma::MakeTag(qwords + 1, dma::tag::kCnt);
    p[1] = VifWords(kVifNop, vif::MakeUnpack(vif::UnpackFormat::kV4_32, qwords, 0, true));
    std::memcpy(p + 2, gifPacket, qwords * 16);
    u64* tail = p + 2 + qwords * 2;
    tail[0] = VifWords(vif::MakeCode(vif::cmd::kMscal, 0, 0x80 / 8), kVifNop);
    tail[1] = 0;
  });
  MarkMips(material, 0x7F);
}

}  // namespace

SceneState& Scene::State() { return gScene; }

u32 Scene::Physical(const void* listPointer) { return ee::ToPhysical(listPointer); }

u64* Scene::Reserve(u32 bytes, bool closing) {
  SceneState& s = gScene;
  // Outside an open frame the pointer still lies in the list last kicked: nothing goes there.
  if (!s.mFrameOpen || !s.mpPacket || !s.mpListEnd) return nullptr;
  bytes = (bytes + 15) & ~15u;
  // The closing steps need the fixed margin plus the upload record table, which grows with the
  // texture count.
  const u32 margin = kSceneClosingMargin + (((s.mTextureCount + 3) * 12 + 127) & ~127u);
  const u8* limit = reinterpret_cast<const u8*>(s.mpListEnd) - (closing ? 0 : margin);
  const u8* here = reinterpret_cast<const u8*>(s.mpPacket);
  if (here + bytes > limit) {
    ++s.mRefusedWrites;
    if (!s.mOverflowReported) {
      s.mOverflowReported = true;
      DebugPrintf("Scene: display list full (%u bytes) - drawing dropped\n", s.mListSize);
    }
    return nullptr;
  }
  u64* p = s.mpPacket;
  s.mpPacket += bytes / 8;
  return p;
}

void Scene::ThresholdsFor(bool ntsc, u64& threshold1, u64& threshold2) {
  threshold1 = ntsc ? 700000 : 780000;
  threshold2 = ntsc ? 4700000 : 5600000;
}

f32 Scene::LodOffsetFor(s32 width, s32 height, f32 lodScale) {
  f32 offset;
  if (width == 64 && height == 64)
    offset = 14.0f;
  else if (width == 128 && height == 64)
    offset = -26.0f;
  else if (width < 400 && height < 400)
    offset = -76.0f;
  else
    offset = -62.0f - 16.0f * lodScale;
  if (offset < -800.0f) offset = -800.0f;
  if (offset > 800.0f) offset = 800.0f;
  return offset;
}

void Scene::Init(CHeap* heap, u32 totalBytes, u32 listCount) {
  SceneState& s = gScene;
  display::DisplayInit();
  GsWaitVSync();
  s.mFrameDone = 1;
  for (auto& l : s.mLists) l = nullptr;
  if (listCount < 1) listCount = 1;
  if (listCount > kSceneMaxLists) listCount = kSceneMaxLists;
  s.mListCount = listCount;
  s.mListSize = totalBytes / listCount;
  s.mpHeap = heap;
  if (heap) {
    for (u32 i = 0; i < listCount; ++i) {
      s.mLists[i] = static_cast<u8*>(heap->Alloc(s.mListSize));
      if (!s.mLists[i]) {
        DebugPrintf("WARNING WARNING! Scene::Init() - DisplayList allocation failed\n");
        continue;
      }
      std::memset(s.mLists[i], 0, s.mListSize);
    }
  }
  for (auto& c : s.mContexts) {
    std::memset(c.mTails, 0, sizeof(c.mTails));
    std::memset(c.mHeads, 0, sizeof(c.mHeads));
    std::memset(c.mThird, 0, sizeof(c.mThird));
  }
  ThresholdsFor(GsVideo().videoMode == kGsNtsc, s.mThreshold1, s.mThreshold2);
  if (!s.mHandlersInstalled) {
    s.mHandlersInstalled = true;
    ee::AddIntcHandler(ee::kIntcVblankStart, OnVBlankStart, 0);
    ee::EnableIntc(ee::kIntcVblankStart);
    ee::AddIntcHandler(ee::kIntcVblankEnd, OnVBlankEnd, 0);
    ee::EnableIntc(ee::kIntcVblankEnd);
    ee::AddIntcHandler(ee::kIntcVif1, OnVif1, 0);
    ee::EnableIntc(ee::kIntcVif1);
  }
  dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kChcr, 0);
  dma::WriteRegister(dma::addr::kChannelBase[2] + dma::addr::kChcr, 0);
  dma::WriteRegister(dma::addr::kGifCtrl, 1);
  dma::WriteRegister(dma::addr::kVif1Mark, 0xFFFF);
  s.mPendingList = 0;
  s.mRunningList = 0;
  s.mLastFlipVBlank = s.mVBlankCount;
  GsWaitVSync();
}

void Scene::FreeDisplayLists() {
  SceneState& s = gScene;
  for (auto& l : s.mLists) {
    if (l && s.mpHeap) s.mpHeap->Free(l);
    l = nullptr;
  }
  s.mpPacket = s.mpListStart = s.mpListEnd = nullptr;
  s.mFrameOpen = false;
  s.mpBuckets = nullptr;
  s.mpMipRequests = nullptr;
}

void Scene::WaitPreviousFrame() {
  SceneState& s = gScene;
  const u64 start = ReadCycles();
  // A pending list starts when the running one ends, which a vertical blank may have to release.
  for (u32 fields = 0; s.mPendingList && fields < 600; ++fields) ee::ClockWaitVBlank();
  s.mWaitTime = ReadCycles() - start;
}

void Scene::WaitIdle() {
  SceneState& s = gScene;
  WaitPreviousFrame();
  for (u32 fields = 0; !s.mFrameDone && fields < 600; ++fields) ee::ClockWaitVBlank();
  WaitGifIdle();
}

void Scene::BeginFrame() {
  SceneState& s = gScene;
  if (s.mListCount == 2) WaitPreviousFrame();
  const u32 index = s.mListCount ? s.mFrameCounter % s.mListCount : 0;
  u8* list = s.mListCount ? s.mLists[index] : nullptr;
  s.mContextCount = 0;
  // No context is current until the caller makes one of this frame's current.
  s.mpBuckets = nullptr;
  s.mCurrent = 0;
  s.mViewMask = 1;
  std::memset(s.mUseFlags, 0, sizeof(s.mUseFlags));
  // Decided once a frame, so that a layout change and its restore are filed alike.
  s.mGeometryLeftOut = !gs::GsInstance().DrawingEnabled();
  s.mOverflowReported = false;
  if (!list) {
    s.mpMipRequests = nullptr;
    // A list that could not be allocated draws nothing: the frame stays closed.
    s.mpPacket = s.mpListStart = s.mpListEnd = nullptr;
    s.mFrameOpen = false;
    return;
  }
  s.mpPacket = static_cast<u64*>(ee::UncachedAlias(list));
  s.mpListStart = s.mpPacket;
  u8* end = reinterpret_cast<u8*>(s.mpPacket) + (s.mListSize & ~7u) - 8;
  s.mpListEnd = reinterpret_cast<u64*>(end);
  *s.mpListEnd = kSceneEndGuard;
  // The mip-request table at the start of the list.
  auto align = [&](u32 a) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(s.mpPacket);
    s.mpPacket = reinterpret_cast<u64*>((v + a - 1) & ~uintptr_t(a - 1));
  };
  align(128);
  s.mTextureCount = EngineTextureManager::LoadCount();
  const u32 textures = s.mTextureCount;
  s.mMipRequestBytes = textures + 128;
  s.mpMipRequests = reinterpret_cast<u8*>(s.mpPacket);
  const u32 reserve = ((textures + 0xBF) & ~63u) > s.mMipRequestBytes ? ((textures + 0xBF) & ~63u) : s.mMipRequestBytes;
  std::memset(s.mpMipRequests, 0, s.mMipRequestBytes);
  s.mpPacket += (reserve + 7) / 8;
  align(128);
  SetVramArea(SceneFirstFreeBlock(), kGsVramBlocks - SceneFirstFreeBlock());
  s.mFrameOpen = true;
}

s32 Scene::AddContext(s32 x, s32 y, s32 width, s32 height, u16 flags, s32 sharedContext, s32 framePixelFormat,
                      s32 zPixelFormat, s32 targetWidth, s32 targetHeight) {
  SceneState& s = gScene;
  if (s.mContextCount >= kSceneMaxContexts) {
    DebugPrintf("Scene::AddContext - more than %d contexts in one frame, refused\n", kSceneMaxContexts);
    return -1;
  }
  const s32 index = static_cast<s32>(s.mContextCount++);
  SceneContext& c = s.mContexts[index];
  std::memset(c.mTails, 0, sizeof(c.mTails));
  std::memset(c.mThird, 0, sizeof(c.mThird));
  c.mX = x;
  c.mY = y;
  c.mWidth = width;
  c.mHeight = height;
  c.mFlags = flags;
  c.mLog2Width = Log2Up(width);
  c.mLog2Height = Log2Up(height);
  c.mColour = 0x80808080u;
  c.mLodScale = 1.0f;
  c.mpShared = (sharedContext >= 0 && sharedContext < index) ? &s.mContexts[sharedContext] : nullptr;
  if ((flags & kContextScaled) && targetWidth > 0 && targetHeight > 0) {
    c.mScaleX = static_cast<f32>(width) / static_cast<f32>(targetWidth);
    c.mScaleY = static_cast<f32>(height) / static_cast<f32>(targetHeight);
  } else if ((flags & kContextShared) && c.mpShared) {
    c.mScaleX = c.mpShared->mScaleX;
    c.mScaleY = c.mpShared->mScaleY;
  } else {
    c.mScaleX = c.mScaleY = 1.0f;
  }
  c.mLodOffset = LodOffsetFor(width, height, c.mLodScale);
  if ((flags & kContextShared) && c.mpShared) {
    const SceneContext& o = *c.mpShared;
    c.mFrameWidthUnits = o.mFrameWidthUnits;
    c.mFramePsm = o.mFramePsm;
    c.mZPsm = o.mZPsm;
    c.mFramePage = o.mFramePage;
    c.mZPage = o.mZPage;
    c.mFramePages = o.mFramePages;
    c.mZPages = o.mZPages;
  } else {
    const s32 w64 = (width + 63) >> 6;
    const s32 p32 = w64 * ((height + 31) >> 5);
    const s32 p16 = w64 * ((height + 63) >> 6);
    c.mFrameWidthUnits = static_cast<u16>(w64);
    c.mFramePsm = static_cast<u16>(framePixelFormat);
    c.mZPsm = static_cast<u16>(zPixelFormat);
    c.mFramePages = static_cast<u16>(framePixelFormat > 1 ? p16 : p32);
    c.mZPages = static_cast<u16>((zPixelFormat == 0x32 || zPixelFormat == 0x3A)   ? p16
                                 : (zPixelFormat == 0x30 || zPixelFormat == 0x31) ? p32
                                                                                  : 0);
    const u32 block = TakeVramBlocks(static_cast<u32>(c.mFramePages + c.mZPages) * 32u);
    c.mFramePage = static_cast<u16>(block / 32);
    c.mZPage = static_cast<u16>(c.mFramePage + c.mFramePages);
  }
  BuildStateBlock(c);
  c.mpSetupPacket = c.mpClearPacket = c.mpPresentPacket = nullptr;
  c.mpPresentRgbaq = nullptr;
  c.mpStateBlockInList = Reserve(64);
  if (c.mpStateBlockInList) std::memcpy(c.mpStateBlockInList, c.mStateBlock, 64);
  WriteSetupPacket(c);
  if (flags & (kContextClearZ | kContextClearColour)) WriteClearPacket(c);
  WritePresentPacket(c);
  return index;
}

void Scene::SetCurrentContext(s32 context) {
  SceneState& s = gScene;
  if (context < 0 || context >= static_cast<s32>(s.mContextCount)) return;
  s.mCurrent = context;
  s.mViewMask = 1u << context;
  s.mpBuckets = &s.mContexts[context];
  s.mCurrentLodOffset = s.mContexts[context].mLodOffset;
}

void Scene::Submit(s16 material, u32 packet, u32 itop) {
  SceneState& s = gScene;
  if (packet == 0 || !s.mpBuckets) return;
  SubmitWithState(material, packet, s.mpBuckets->mpStateBlockInList, itop);
}

void Scene::SubmitWithState(s16 material, u32 packet, const void* stateBlock, u32 itop) {
  if (packet == 0 || !stateBlock) return;
  MarkMips(material, itop >> 10);
  const u32 state = ee::ToPhysical(stateBlock);
  FileInBucket(material, 32, [&](u64* p) {
    p[0] = dma::MakeTag(4, dma::tag::kRef, state);
    p[1] = VifWords(kVifNop, vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 0, false));
    p[2] = dma::MakeTag(0, dma::tag::kCall, packet);
    p[3] = VifWords(kVifNop, (u32(vif::cmd::kItop) << 24) | (itop & 0xFFFFFF));
  });
}

void Scene::SubmitSprite(s16 material, f32 x0, f32 y0, f32 x1, f32 y1, f32 u0, f32 v0, f32 u1, f32 v1, u32 z,
                         u32 colour) {
  auto fx = [](f32 v) { return Fixed4((v + 1792.0f) * 16.0f + 0.5f, 0xFFFF); };
  auto fu = [](f32 v) { return Fixed4(v * 16.0f + 0.5f, 0x3FFF); };
  u64 packet[14];
  u64* p = packet;
  gif::EncodeTag(gif::MakeTag(6, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p += 2;
  PutAd(p, gs::reg::kPrim, kGsPrimSprite | (EngineMaterialManager::PrimAttributes(material) & ~7u & 0x7F8u));
  PutAd(p, gs::reg::kRgbaq,
        gs::MakeRgbaq(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24, 1.0f));
  PutAd(p, gs::reg::kUv, gs::MakeUv(fu(u0), fu(v0)));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(fx(x0), fx(y0), z));
  PutAd(p, gs::reg::kUv, gs::MakeUv(fu(u1), fu(v1)));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(fx(x1), fx(y1), z));
  SubmitInline(material, packet, 7);
}

void Scene::SubmitQuad(s16 material, const QuadVertex* vertices) {
  if (!vertices) return;
  auto fx = [](f32 v) { return Fixed4((v + 1792.0f) * 16.0f + 0.5f, 0xFFFF); };
  auto fu = [](f32 v) { return Fixed4(v * 16.0f + 0.5f, 0x3FFF); };
  u64 packet[28];
  u64* p = packet;
  gif::EncodeTag(gif::MakeTag(13, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p += 2;
  PutAd(p, gs::reg::kPrim,
        u64(gs::PrimType::kTriangleStrip) | gs::prim::kIip |
            (EngineMaterialManager::PrimAttributes(material) & ~7u & 0x7F8u));
  static constexpr int kStripOrder[4] = {0, 1, 3, 2};
  for (int i : kStripOrder) {
    const QuadVertex& v = vertices[i];
    PutAd(p, gs::reg::kUv, gs::MakeUv(fu(v.u), fu(v.v)));
    PutAd(p, gs::reg::kRgbaq,
          gs::MakeRgbaq(v.colour & 0xFF, (v.colour >> 8) & 0xFF, (v.colour >> 16) & 0xFF, v.colour >> 24, 1.0f));
    PutAd(p, gs::reg::kXyz2, gs::MakeXyz(fx(v.x), fx(v.y), v.z));
  }
  SubmitInline(material, packet, 14);
}

void Scene::Kick() {
  SceneState& s = gScene;
  FlushDCache();
  if (!s.mFrameDone || s.mKickLock || !s.mPendingList) return;
  s.mKickLock = 1;
  // Transfers run synchronously, so a busy channel here means one is paused (a stalled VIF1): the
  // list stays pending and the end-of-list interrupt kicks it, rather than being lost.
  for (dma::Channel c : {dma::Channel::kFromSpr, dma::Channel::kToSpr, dma::Channel::kGif, dma::Channel::kVif1}) {
    if (!dma::WaitChannel(c, 0)) {
      s.mKickLock = 0;
      return;
    }
  }
  dma::WriteRegister(dma::addr::kGifMode, 4);
  dma::WriteRegister(dma::addr::kVif1Mark, kMarkStarted);
  s.mFrameDone = 0;
  // The upload record table sits just before the header in the list.
  const u32 list = s.mPendingList;
  s.mRunningList = list;
  s.mPendingList = 0;
  s.mpUploadTable = s.mpPendingUploadTable;
  s.mpPendingUploadTable = nullptr;
  s.mUploadIndex = 0;
  if (s.mpUploadTable && s.mpUploadTable[0].mGifChain && !s.mUploadFeedOff) StartUploadRecord();
  if (s.mStatistics)
    DebugPrintf("vbls=%d vifints=%d ipuints =%d drawtime=%ld endscene_cycles=%ld  displaylistsize=%d waittime = %ld\n",
                static_cast<int>(s.mVBlankCount), static_cast<int>(s.mVif1Interrupts),
                static_cast<int>(s.mIpuInterrupts), static_cast<long>(s.mDrawTime),
                static_cast<long>(s.mEndFrameEnd - s.mEndFrameStart), static_cast<int>(s.mLastListBytes),
                static_cast<long>(s.mWaitTime));
  // The DMA runs at once when the channel starts (up to the flip point, or to the end and into the
  // next kick from the VIF1 handler), so the bookkeeping that follows the start on the console is
  // done first, and the lock is released before the handler may need it.
  s.mDrawStart = ReadCycles();
  ++s.mFrameCounter;
  s.mKickLock = 0;
  dma::WriteRegister(dma::addr::kDStat, 2);
  dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kTadr, list);
  dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kChcr, 0x145);
}

int Scene::OnVBlankStart(int) {
  SceneState& s = gScene;
  s.mVBlankStartTime = ReadCycles();
  s.mInVBlank = true;
  s.mReleasedThisBlank = false;
  ++s.mVBlankCount;
  if (dma::ReadRegister(dma::addr::kVif1Mark) == kMarkFlip) {
    WaitGifIdle();
    if (s.mVBlankCount - s.mLastFlipVBlank >= s.mFramesPerFlip) ReleaseFlip(s.mVBlankCount);
    s.mReleasedThisBlank = true;
  }
  GsSetDisplay(0);
  ee::ExitHandler();
  return 0;
}

int Scene::OnVBlankEnd(int) {
  SceneState& s = gScene;
  s.mVBlankEndTime = ReadCycles();
  s.mInVBlank = false;
  return 0;
}

int Scene::OnVif1(int) {
  SceneState& s = gScene;
  WaitGifIdle();
  const u32 mark = dma::ReadRegister(dma::addr::kVif1Mark);
  const u64 now = ReadCycles();
  if (mark == kMarkFlip) {
    s.mDrawTime = now - s.mDrawStart;
    const u64 dt = now - s.mVBlankStartTime;
    if (dt < s.mThreshold1 && !s.mReleasedThisBlank) {
      if (s.mVBlankCount - s.mLastFlipVBlank >= s.mFramesPerFlip) ReleaseFlip(s.mVBlankCount);
    } else if (dt > s.mThreshold2) {
      if ((s.mVBlankCount + 1) - s.mLastFlipVBlank >= s.mFramesPerFlip) ReleaseFlip(s.mVBlankCount + 1);
    }
  } else if (mark == kMarkEnd) {
    dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
    s.mFrameDone = 1;
    ++s.mListsFinished;
    // The picture in the display buffer is complete: hand it to the display.
    display::DisplayPresent();
    Kick();
  } else if (mark == kMarkReleased) {
    dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
  } else {
    if (!s.mUploadFeedOff) StartUploadRecord();
    dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
  }
  ++s.mVif1Interrupts;
  return 0;
}

void Scene::SetFramesPerFlip(u32 mode, u32 framesPerFlip) {
  gScene.mFlipMode = mode;
  gScene.mFramesPerFlip = framesPerFlip;
}

u32 Scene::GetDisplayListUsed() {
  const SceneState& s = gScene;
  if (!s.mpPacket || !s.mpListStart) return 0;
  return static_cast<u32>(reinterpret_cast<const u8*>(s.mpPacket) - reinterpret_cast<const u8*>(s.mpListStart));
}

s32 Scene::SetContextLodScale(s32 context, f32 scale) {
  SceneState& s = gScene;
  if (context < 0 || context >= kSceneMaxContexts) return 1;
  SceneContext& c = s.mContexts[context];
  c.mLodScale = scale;
  c.mLodOffset = LodOffsetFor(c.mWidth, c.mHeight, scale);
  return 1;
}

s32 Scene::SetContextColour(s32 context, u32 colour) {
  SceneState& s = gScene;
  if (context < 0 || context >= kSceneMaxContexts) return 1;
  SceneContext& c = s.mContexts[context];
  c.mColour = colour;
  // Only a pass of the open frame: an older pass's packet lies in a list that may be running.
  if (s.mFrameOpen && context < static_cast<s32>(s.mContextCount) && c.mpPresentRgbaq)
    c.mpPresentRgbaq[0] = gs::MakeRgbaq(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24, 1.0f);
  return 1;
}

void Scene::ProjectToScreen(const f32 m[4][4], f32 point[4]) {
  const SceneState& s = gScene;
  f32 r[4];
  for (int c = 0; c < 4; ++c) r[c] = point[0] * m[0][c] + point[1] * m[1][c] + point[2] * m[2][c] + point[3] * m[3][c];
  const f32 w = r[3] != 0.0f ? r[3] : 1.0f;
  const SceneContext& c = s.mContexts[s.mCurrent];
  point[0] = r[0] / w * s.mScreen[0][0] + static_cast<f32>(c.mWidth) / 2.0f;
  point[1] = r[1] / w * s.mScreen[0][1] + static_cast<f32>(c.mHeight) / 2.0f;
  point[2] = r[2] / w;
  point[3] = w;
}

void Scene::ResetForTest() {
  SceneState& s = gScene;
  ee::IntcResetForTest();
  s.mFrameDone = 1;
  s.mPendingList = s.mRunningList = 0;
  s.mKickLock = 0;
  s.mFrameOpen = false;
  s.mpPacket = s.mpListStart = s.mpListEnd = nullptr;
  for (auto& l : s.mLists) l = nullptr;
  s.mListCount = 0;
  s.mFrameCounter = 0;
  s.mContextCount = 0;
  s.mpBuckets = nullptr;
  s.mVBlankCount = s.mLastFlipVBlank = 0;
  s.mFramesPerFlip = 1;
  s.mVBlankStartTime = s.mVBlankEndTime = 0;
  s.mReleasedThisBlank = false;
  s.mVif1Interrupts = 0;
  s.mFlipsReleased = s.mListsFinished = 0;
  s.mpUploadTable = nullptr;
  s.mTextureCount = 0;
  s.mHandlersInstalled = false;
  SceneVram() = {};
}

namespace {

u64 RefTag(const void* data, u32 qwords) { return dma::MakeTag(qwords, dma::tag::kRef, ee::ToPhysical(data)); }

u64 UnpackWords(u32 first, u32 qwords, u32 address) {
  return VifWords(first, vif::MakeUnpack(vif::UnpackFormat::kV4_32, qwords, address, false));
}

u64 CallWords(u32 itop) { return VifWords(kVifNop, (u32(vif::cmd::kItop) << 24) | (itop & 0xFFFFFF)); }

u64 ColourWords(u32 colour) { return VifWords(vif::MakeUnpack(vif::UnpackFormat::kV4_8, 1, 15, false, true), colour); }

constexpr u32 kVifFlushe = 0x10000000, kVifFlush = 0x11000000;

// The layout block of SetAltVuLayout / RestoreVuLayout.
void LayoutBlock(s16 material, u32 base, u32 offset, const f32* vector) {
  u32 w[64] = {};
  u32 n = 0;
  w[n++] = kVifFlush;
  w[n++] = vif::MakeCode(vif::cmd::kMscal, 0, 0x120 / 8);
  w[n++] = kVifFlush;
  w[n++] = vif::MakeCode(vif::cmd::kBase, 0, base);
  w[n++] = vif::MakeCode(vif::cmd::kOffset, 0, offset);
  u64 lo, hi;
  gif::EncodeTag(
      gif::MakeTag(0, true, gif::Format::kPacked, {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2}, true, 4), lo,
      hi);
  for (int b = 0; b < 2; ++b) {
    w[n++] = vif::MakeUnpack(vif::UnpackFormat::kV3_32, 1, 242, true);
    w[n++] = static_cast<u32>(lo);
    w[n++] = static_cast<u32>(lo >> 32);
    w[n++] = static_cast<u32>(hi);
    w[n++] = vif::MakeUnpack(vif::UnpackFormat::kV3_32, 1, 218, true);
    w[n++] = 0;
    w[n++] = 0;
    w[n++] = 0;
    w[n++] = vif::MakeCode(vif::cmd::kMscal, 0, 0x1A0 / 8);
  }
  if (vector) {
    w[n++] = vif::MakeUnpack(vif::UnpackFormat::kV4_32, 1, 20, false);
    std::memcpy(&w[n], vector, 16);
    n += 4;
  }
  // The tag carries the first two words; the rest fills whole quadwords.
  const u32 dataWords = n > 2 ? n - 2 : 0;
  const u32 qwords = (dataWords + 3) / 4;
  FileInBucket(material, (1 + qwords) * 16, [&](u64* p) {
    p[0] = dma::MakeTag(qwords, dma::tag::kCnt);
    p[1] = VifWords(w[0], w[1]);
    std::memset(p + 2, 0, qwords * 16);
    std::memcpy(p + 2, w + 2, dataWords * 4);
  });
}

}  // namespace

void Scene::SubmitScaledUV(s16 material, u32 packet, u32 itop) {
  SceneState& s = gScene;
  if (packet == 0 || !s.mpBuckets) return;
  const void* matrix = EngineMaterialManager::UvScaleMatrix(material);
  if (!matrix) {
    Submit(material, packet, itop);
    return;
  }
  const void* state = s.mpBuckets->mpStateBlockInList;
  if (!state || !CurrentBucketsValid()) return;
  MarkMips(material, itop >> 10);
  FileInBucket(material, 48, [&](u64* p) {
    p[0] = RefTag(state, 4);
    p[1] = UnpackWords(kVifNop, 4, 0);
    p[2] = RefTag(matrix, 4);
    p[3] = UnpackWords(kVifNop, 4, 11);
    p[4] = dma::MakeTag(0, dma::tag::kCall, packet);
    p[5] = CallWords(itop);
  });
}

void Scene::SubmitExtendedState(s16 material, u32 packet, const void* block, u32 itop) {
  SubmitWithBlock(material, packet, block, 11, itop | 5);
}

void Scene::SubmitWithBlock(s16 material, u32 packet, const void* block, u32 qwords, u32 itop) {
  if (packet == 0 || !block || qwords == 0) return;
  // The block goes to VU1 0 onwards; it must end before the screen parameters.
  if (qwords > kSceneVuBlockQwords) {
    DebugPrintf("Scene::SubmitWithBlock - a %u-quadword block passes VU1's state area, refused\n", qwords);
    return;
  }
  MarkMips(material, itop >> 10);
  FileInBucket(material, 32, [&](u64* p) {
    p[0] = RefTag(block, qwords);
    p[1] = UnpackWords(kVifNop, qwords, 0);
    p[2] = dma::MakeTag(0, dma::tag::kCall, packet);
    p[3] = CallWords(itop);
  });
}

void Scene::SubmitColoured(s16 material, u32 packet, const void* state, u32 colour, u32 itop) {
  if (packet == 0 || !state) return;
  MarkMips(material, itop >> 10);
  FileInBucket(material, 48, [&](u64* p) {
    p[0] = RefTag(state, 4);
    p[1] = UnpackWords(kVifNop, 4, 0);
    p[2] = dma::MakeTag(0, dma::tag::kCnt);
    p[3] = ColourWords(colour);
    p[4] = dma::MakeTag(0, dma::tag::kCall, packet);
    p[5] = CallWords(itop | 9);
  });
}

void Scene::SubmitColouredScaledUV(s16 material, u32 packet, const void* state, const void* matrix, u32 colour,
                                   u32 itop) {
  if (packet == 0 || !state || !matrix) return;
  MarkMips(material, itop >> 10);
  FileInBucket(material, 64, [&](u64* p) {
    p[0] = RefTag(state, 4);
    p[1] = UnpackWords(kVifNop, 4, 0);
    p[2] = RefTag(matrix, 4);
    p[3] = UnpackWords(kVifNop, 4, 11);
    p[4] = dma::MakeTag(0, dma::tag::kCnt);
    p[5] = ColourWords(colour);
    p[6] = dma::MakeTag(0, dma::tag::kCall, packet);
    p[7] = CallWords(itop | 0x49);
  });
}

void Scene::SubmitMatrixPalette(s16 material, u32 count, const f32 (*matrices)[4][4], u64 mask) {
  if (!matrices || count == 0) return;
  if (count > kScenePaletteMax) count = kScenePaletteMax;
  u32 used = 0;
  for (u32 i = 0; i < count; ++i) used += (mask >> i) & 1;
  if (!used) return;
  FileInBucket(material, used * 16, [&](u64* p) {
    for (u32 i = 0; i < count; ++i) {
      if (!((mask >> i) & 1)) continue;
      p[0] = RefTag(&matrices[i], 4);
      p[1] = UnpackWords(kVifFlushe, 4, 96 + 4 * i);
      p += 2;
    }
  });
}

void Scene::SetAltVuLayout(s16 material, const f32 vector[4]) { LayoutBlock(material, 256, 384, vector); }

void Scene::RestoreVuLayout(s16 material) { LayoutBlock(material, 96, 464, nullptr); }

namespace {

// The crowd block's slot: the state block, the GIF tag with the caller's register list, the
// constants, MSCAL 0x1B0 and 0x1A0.
void FillCrowdBlock(u64* slot, const void* state, u64 registers) {
  slot[0] = RefTag(state, 4);
  slot[1] = UnpackWords(kVifFlushe, 4, 0);
  slot[2] = dma::MakeTag(5, dma::tag::kCnt);
  slot[3] = VifWords(vif::MakeCode(vif::cmd::kItop, 0, 0), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 88, true));
  u64 lo, hi;
  gif::EncodeTag(gif::MakeTag(4, true, gif::Format::kPacked, {}, true, 0x5C), lo, hi);
  slot[4] = (lo & ~(u64{0xF} << 60)) | (u64{4} << 60);  // four registers from the caller's list
  slot[5] = registers;
  static constexpr f32 kConstants[12] = {1.0f, 0.7f, 0.0f, 0.25f, 1.0f, 1.75f, 0.125f, 0.5f, 1.04939f, 8.0f, 0, 0};
  std::memcpy(slot + 6, kConstants, sizeof(kConstants));
  slot[12] = VifWords(vif::MakeCode(vif::cmd::kMscal, 0, 0x1B0 / 8), vif::MakeCode(vif::cmd::kMscal, 0, 0x1A0 / 8));
  slot[13] = 0;
}

}  // namespace

u64* Scene::ReserveCrowdBlock() { return Reserve(7 * 16); }

void Scene::SubmitCrowdBlock(s16 material, u64* slot, const void* state, u64 registers) {
  SceneState& s = gScene;
  if (!slot) {
    // Give the reserved room back (the slot was the last thing reserved).
    if (s.mpPacket && s.mpPacket - 14 >= s.mpListStart) s.mpPacket -= 14;
    return;
  }
  if (material < 0 || material >= kSceneMaterialSlots || !CurrentBucketsValid() || !state) return;
  u64* tail = Reserve(16);
  if (!tail) return;
  // The block's ITOP carries no mip mask: the crowd page is asked for whole, or it is never sent.
  MarkMips(material, 0x7F);
  SceneContext& c = *s.mpBuckets;
  if (s.mGeometryLeftOut) {
    // As FileInBucket: past the block and its batches to the tail, sending the state block.
    slot[0] = dma::MakeTag(0, dma::tag::kNext, Physical(tail));
    slot[1] = VifWords(kVifNop, vif::MakeCode(vif::cmd::kMscal, 0, 0x120 / 8));
  } else {
    FillCrowdBlock(slot, state, registers);
  }
  if (!c.mTails[material]) {
    c.mHeads[material] = Physical(slot);
    s.mUseFlags[material] |= static_cast<u8>(s.mViewMask);
  } else {
    c.mTails[material][0] = dma::MakeTag(0, dma::tag::kNext, Physical(slot));
    c.mTails[material][1] = 0;
  }
  tail[0] = tail[1] = 0;
  c.mTails[material] = tail;
}

void Scene::WriteCrowdBatchHeader(f32 value, const f32 m[4][4], u32 countA, u32 countB, u32 byteValue, u32 kind,
                                  u32 word) {
  static const u32 kPrograms[3] = {0x4D0, 0x1E0, 0x1E0};
  if (!m || !gScene.mFrameOpen) return;  // nothing is reserved that would stay unwritten
  u64* p = Reserve(6 * 16);
  if (!p) return;
  const f32 a = kind == 1 ? static_cast<f32>(countA) / 8.0f : -static_cast<f32>(countA) / 64.0f;
  const f32 b = static_cast<f32>(countB) / 32.0f;
  const f32 d = kind == 1 ? static_cast<f32>(countB) : 0.5f;
  const f32 q[4][4] = {{value, m[0][0], m[0][1], m[0][2]},
                       {a, m[1][0], m[1][1], m[1][2]},
                       {b, m[3][0], m[3][1], m[3][2]},
                       {d, m[2][0], m[2][1], m[2][2]}};
  p[0] = dma::MakeTag(5, dma::tag::kCnt);
  p[1] = VifWords(kVifNop, vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 0, true));
  std::memcpy(p + 2, q, sizeof(q));
  u32* w = reinterpret_cast<u32*>(p + 10);
  w[0] = vif::MakeUnpack(vif::UnpackFormat::kV4_8, 2, 4, true, true);
  w[1] = word;
  w[2] = (countA & 0xFF) | (countB & 0xFF) << 8 | (byteValue & 0xFF) << 16;
  w[3] = vif::MakeCode(vif::cmd::kMscal, 0, kPrograms[kind < 3 ? kind : 0] / 8);
}

void Scene::SetContextMatrices(s32 context, const f32 first[4][4], const f32 second[4][4], const f32 third[4][4]) {
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  // Each context's three matrices take 12 of its 16 quadwords; a context whose block would pass
  // the end of VU0's data memory is refused (the memory would wrap onto the routines' inputs).
  const u32 last = vu::vu0::kContextMatrices + static_cast<u32>(context) * vu::vu0::kContextStride + 12;
  if (context < 0 || context >= kSceneMaxContexts || last > vu0.DataQwords()) {
    DebugPrintf("Scene::SetContextMatrices - context %d has no room in VU0 data memory, refused\n", context);
    return;
  }
  const f32(*mats[3])[4] = {first, second, third};
  for (int k = 0; k < 3; ++k) {
    if (!mats[k]) continue;
    const u32 base = (0xB00 + static_cast<u32>(context) * 256 + static_cast<u32>(k) * 64) / 16;
    for (int r = 0; r < 4; ++r) std::memcpy(vu0.Data(base + r).f, mats[k][r], 16);
  }
}

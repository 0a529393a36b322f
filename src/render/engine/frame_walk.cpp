// The frame builder's material walk: the 64 sort layers in order, each used material's texture
// group placed in a half of the per-frame VRAM area, its uploads added to the upload record being
// built, the GS registers that changed sent through VU1 in a state block, and the passes' chains
// linked behind that state.
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs_registers.h"
#include "platform/vif/vif.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

// Two VIF codes sit in the upper half of a DMA tag quadword, and a NOP fills the place of a code
// that is not needed.
constexpr u32 kVifNop = 0;
constexpr u32 kVifFlush = 0x11000000;
// Must equal the number of put() calls in RenderTargetCopy. It is the loop count of the GIF tag,
// and with one added for the tag itself it sizes the block and the DIRECT code.
constexpr u32 kRenderTargetCopyRegisters = 20;
constexpr u32 kDepthBiasShift = 22;

// The first argument lands in the low half, which the VIF reads first, so Words(kVifFlush, DIRECT)
// flushes before it transfers.
u64 Words(u32 a, u32 b) { return u64(a) | u64(b) << 32; }

void SetTag(u64* slot, u64 tag, u64 vifWords) {
  slot[0] = tag;
  slot[1] = vifWords;
}

// An upload record under construction is two separate DMA chains, one for the GIF and one for the
// IPU. Starts are physical addresses; an open pointer is the provisional END tag that the next
// block turns into a NEXT, and null means that the chain has no block yet.
struct RecordBuilder {
  u32 gifStart = 0;
  u64* gifOpen = nullptr;
  u32 ipuStart = 0;
  u64* ipuOpen = nullptr;
  // Running total of decoder output, from which the next still learns where its own output begins.
  u32 ipuQwords = 0;
};

// State of one walk over a frame. `open` points at the tag slot where the VIF1 chain currently
// stops, and whatever comes next is linked by overwriting it. Once `ok` is false it stays false,
// and the loops end on it.
struct Walk {
  SceneState& s;
  SceneRegisterCache& cache;
  u64* open;
  RecordBuilder record;
  s32 lastBias = 0;
  // Value queued for TEXFLUSH. The GS ignores the data written there, so the number serves to make
  // a later flush differ from an earlier one; it moves on after each group.
  u32 flushCounter = 0;
  bool firstGroup = true;
  // Set after the blur effect and used up by the next group that has something to place.
  bool freshHalf = false;
  bool ok = true;

  u64* Reserve(u32 qwords) {
    u64* p = Scene::Reserve(qwords * 16, true);
    if (!p) ok = false;
    return p;
  }

  // Appends `qwords` of GIF chain (written by `fill`) to the record, with a slot after it for the
  // tag that continues the chain.
  template <typename Fill>
  void AddGif(u32 qwords, Fill fill) {
    // The extra quadword holds the END tag that follows the block.
    u64* p = Reserve(qwords + 1);
    if (!p) return;
    fill(p);
    // The old END becomes a NEXT after the new block has been filled, so the chain does not lead
    // into unwritten memory.
    if (record.gifOpen)
      SetTag(record.gifOpen, dma::MakeTag(0, dma::tag::kNext, Scene::Physical(p)), 0);
    else
      record.gifStart = Scene::Physical(p);
    // Pointers count 64-bit words, two to a quadword: a block of 5 quadwords has its end tag at p
    // + 10.
    record.gifOpen = p + qwords * 2;
    SetTag(record.gifOpen, dma::MakeTag(0, dma::tag::kEnd), 0);
  }

  // Ends the record for the current half of the area. With no uploads the closing packet itself
  // becomes the start of the GIF chain, so a record has a valid chain even when it is empty.
  void CloseRecord() {
    // The GIF chain ends with an empty GIF packet (EOP, no loops, one A+D descriptor).
    u64* end = Reserve(2);
    if (!end) return;
    SetTag(end, dma::MakeTag(1, dma::tag::kEnd), 0);
    gif::EncodeTag(gif::MakeTag(0, true, gif::Format::kPacked, {gif::desc::kAd}), end[2], end[3]);
    if (record.gifOpen)
      SetTag(record.gifOpen, dma::MakeTag(0, dma::tag::kNext, Scene::Physical(end)), 0);
    else
      record.gifStart = Scene::Physical(end);
    if (record.ipuOpen) SetTag(record.ipuOpen, dma::MakeTag(0, dma::tag::kEnd), 0);
    Scene::AddUploadRecord(SceneUploadRecord{record.gifStart, record.ipuStart, record.ipuQwords});
    // Starting from an empty builder also puts the decoder output offset back to 0 for the next
    // record.
    record = RecordBuilder{};
  }

  // Links `chain` (physical) behind the open tag; `tail` becomes the open tag.
  void LinkChain(u32 chain, u64* tail) {
    // Both halves of the open slot are replaced, so VIF codes must not be stored there before
    // linking. `tail` has to be a tag slot that `chain` arrives at.
    SetTag(open, dma::MakeTag(0, dma::tag::kNext, chain), 0);
    open = tail;
  }

  // A CNT block in the VIF1 stream at the open tag: `qwords` of data after the tag; the slot after
  // the data becomes the open tag.
  u64* VifBlock(u32 qwords, u64 vifWords) {
    // Two quadwords beyond the data: the CNT tag in front and the new open slot behind. With 2
    // quadwords of data the tag is at p, the data at p + 2 and the open slot at p + 6, where a CNT
    // looks for its next tag.
    u64* p = Reserve(qwords + 2);
    if (!p) return nullptr;
    SetTag(p, dma::MakeTag(qwords, dma::tag::kCnt), vifWords);
    LinkChain(Scene::Physical(p), p + 2 + qwords * 2);
    SetTag(open, 0, 0);
    return p + 2;
  }

  // Unpacks one vector to VU1 address 19 and then runs two microprograms. The second data quadword
  // is not vector data but the VIF codes that start them.
  void DepthBias(s32 bias) {
    u64* d = VifBlock(2, Words(kVifNop, vif::MakeUnpack(vif::UnpackFormat::kV4_32, 1, 19, false)));
    if (!d) return;
    f32 screen[4];
    std::memcpy(screen, s.mScreen[1], sizeof screen);
    // Floats between 2 and 4 lie 1/2^22 apart, so one bias unit is exactly one step of the depth
    // offset: bias 4 gives 3 + 4/4194304 without rounding. The change is made in the local copy,
    // leaving the scene's own vector as it was.
    screen[2] = 3.0f + static_cast<f32>(bias) / static_cast<f32>(1u << kDepthBiasShift);
    std::memcpy(d, screen, sizeof screen);
    // MSCAL counts in 8-byte instructions, hence byte offsets 0x180 and 0x1A0 become 0x30 and
    // 0x34. The NOPs fill the quadword.
    const u32 codes[4] = {vif::MakeCode(vif::cmd::kMscal, 0, 0x180 / 8), vif::MakeCode(vif::cmd::kMscal, 0, 0x1A0 / 8),
                          kVifNop, kVifNop};
    std::memcpy(d + 2, codes, sizeof codes);
  }

  // Fills a render target's level by drawing the source pass's frame into it as a textured sprite.
  // For such a level mpUploadPacket holds the source SceneContext, not a packet. The copy goes
  // into the VIF1 stream and not the upload record, so it runs after the passes already linked.
  void RenderTargetCopy(const EngineTexture* level) {
    const auto* source = static_cast<const SceneContext*>(level->mpUploadPacket);
    if (!source) return;
    const u32 n = kRenderTargetCopyRegisters;
    // The FLUSH lets VU1 and its drawing finish before these registers change under it.
    u64* d = VifBlock(n + 1, Words(kVifFlush, vif::MakeCode(vif::cmd::kDirect, 0, n + 1)));
    if (!d) return;
    gif::EncodeTag(gif::MakeTag(n, true, gif::Format::kPacked, {gif::desc::kAd}), d[0], d[1]);
    u64* r = d + 2;
    auto put = [&](u32 reg, u64 value) {
      r[0] = value;
      r[1] = reg;
      r += 2;
    };
    const u32 w = level->mWidth, h = level->mHeight;
    const SceneContext* shared = source->mpShared ? source->mpShared : source;
    const u32 units = shared->mFrameWidthUnits ? shared->mFrameWidthUnits : 1;
    put(gs::reg::kTexflush, 0);
    // GS coordinates are in sixteenths of a pixel, and the offset puts the target's centre at
    // 2048. A width of 256 gives 0x8000 - 128 * 16 = 0x7800.
    put(gs::reg::kXyoffset1, gs::MakeXyoffset(0x8000 - (w / 2) * 16, 0x8000 - (h / 2) * 16));
    put(gs::reg::kScissor1, gs::MakeScissor(0, w - 1, 0, h - 1));
    // FRAME counts pages of 32 blocks while mVramAddress counts blocks, so block 3200 is page 100.
    // An address that is not a multiple of 32 would be cut down to the page below.
    put(gs::reg::kFrame1, gs::MakeFrame(level->mVramAddress / 32u, level->Tbw(), level->Psm(), 0));
    put(gs::reg::kAlpha1, 0x2A);
    put(gs::reg::kZbuf1, gs::MakeZbuf(0, 0, true));
    put(gs::reg::kTest1, 0x30002);
    put(gs::reg::kClamp1, 5);
    // Makes the attribute bits in PRIM count for this sprite. The last write sets it back to 0,
    // the value the materials' PRMODE depends on.
    put(gs::reg::kPrmodecont, 1);
    put(gs::reg::kDthe, level->Psm() != tex_psm::k32 ? 1 : 0);
    put(gs::reg::kPrim, 0x156);
    put(gs::reg::kTex0_1, gs::MakeTex0(static_cast<u32>(source->mFramePage) * 32u, units, source->mFramePsm,
                                       source->mLog2Width, source->mLog2Height, true, gs::TexFunction::kModulate));
    put(gs::reg::kTex1_1, 0x61);
    put(gs::reg::kRgbaq, gs::MakeRgbaq(0x80, 0x80, 0x80, 0x80, 1.0f));
    put(gs::reg::kUv, gs::MakeUv(0, 0));
    // The corners lie half a pixel (8/16) before the pixel grid: at width 256 they run from 0x77F8
    // to 0x87F8, which is -0.5 to 255.5 within the target.
    put(gs::reg::kXyz2, gs::MakeXyz(0x7FF8 - (w / 2) * 16, 0x7FF8 - (h / 2) * 16, 0));
    const u32 uMax = static_cast<u32>(source->mWidth) * 16, vMax = static_cast<u32>(source->mHeight) * 16;
    // The UV fields hold 14 bits. A source 1024 wide would give 0x4000, which wraps to 0, so it is
    // held at 0x3FFF.
    put(gs::reg::kUv, gs::MakeUv(uMax < 0x3FFF ? uMax : 0x3FFF, vMax < 0x3FFF ? vMax : 0x3FFF));
    put(gs::reg::kXyz2, gs::MakeXyz(0x7FF8 + (w / 2) * 16, 0x7FF8 + (h / 2) * 16, 0));
    put(gs::reg::kTexflush, 0);
    put(gs::reg::kPrmodecont, 0);
    // These writes bypassed the cache, so its idea of the current register values no longer holds.
    cache.Forget();
  }

  // A still needs both chains: the compressed feed goes to the IPU, and the GIF chain then sends
  // the decoded strips to VRAM.
  void StillUpload(const EngineTexture* level) {
    u32 gifQwords = 0, ipuQwords = 0, outQwords = 0;
    if (!SceneStillUploadSize(level, &gifQwords, &ipuQwords, &outQwords)) return;
    u64* feed = Reserve(ipuQwords + 1);
    if (!feed) return;
    SceneWriteStillFeed(feed, level);
    if (record.ipuOpen)
      SetTag(record.ipuOpen, dma::MakeTag(0, dma::tag::kNext, Scene::Physical(feed)), 0);
    else
      record.ipuStart = Scene::Physical(feed);
    record.ipuOpen = feed + ipuQwords * 2;
    SetTag(record.ipuOpen, dma::MakeTag(0, dma::tag::kEnd), 0);
    // Taken before the total grows: two stills of 100 and 60 output quadwords get offsets 0 and
    // 100.
    const u32 outputOffset = record.ipuQwords;
    record.ipuQwords += outQwords;
    AddGif(gifQwords, [&](u64* p) { SceneWriteStillStrips(p, level, outputOffset); });
  }

  void Upload(const EngineTexture* r, u32 address) {
    const u32 q = EngineTextureManager::UploadQwords(r);
    if (q == 0) return;
    AddGif(q, [&](u64* p) { EngineTextureManager::WriteUpload(p, r, address); });
  }

  void Group(EngineMaterial& head, u32 layer);
  void Material(EngineMaterial& m, EngineTexture* texture, u64 tex0, u64 mip1, u64 mip2, bool checkpoint);
};

bool IsRenderTarget(const EngineTexture* t) { return t && (t->mState & tex_state::kRenderTarget); }

// Handles the used materials that share the head's texture on this layer in one go, so the texture
// is placed once for them. Their use flags are cleared on the way, and the layer walk then passes
// over them.
void Walk::Group(EngineMaterial& head, u32 layer) {
  EngineTexture* texture = head.mpTexture;
  // One bit for each mip level wanted: 0x05 places levels 0 and 2.
  u8 mask = 0;
  if (texture && texture->mId >= 0 && static_cast<u32>(texture->mId) < s.mMipRequestBytes && s.mpMipRequests)
    mask = s.mpMipRequests[texture->mId];
  if (!(head.mPrimitive & mat_prim::kTextured) || !texture) {
    texture = EngineTextureManager::NoTexture();
    mask = 0x7F;
  }
  // The group's materials: the texture's list for this layer, or the lone material.
  s16 members[kMaterialMax > 64 ? 256 : 64];
  u32 count = 0;
  // Layers from kTextureLayers up have no list of their own in the texture, so there a material
  // forms a group alone.
  if (head.mpTexture && head.mpTexture->mpLayerHeads && layer < kTextureLayers) {
    for (s16 i = head.mpTexture->mpLayerHeads[layer]; i >= 0 && count < 256;) {
      EngineMaterial* m = EngineMaterialManager::GetRecord(i);
      if (!m) break;
      members[count++] = i;
      i = m->mNextOfTexture;
    }
  } else {
    members[count++] = head.mIndex;
  }

  bool switched = false;
  // A frame view is neither placed nor uploaded; TEX0 below uses the address it already has.
  if (texture && !(texture->mFormat & tex_format::kFrameView)) {
    SceneTexturePlacement place;
    place.pageAligned = (texture->mVramSize & 1) != 0;
    EngineTexture* records[SceneTexturePlacement::kMaxRecords] = {};
    u32 n = 0;
    u32 level = 0;
    const bool target = IsRenderTarget(texture);
    // The level number advances for skipped levels too, so the mask bits stay in step with the
    // list.
    for (EngineTexture* t = texture; t && n < SceneTexturePlacement::kMaxRecords; t = t->mpNext, ++level) {
      if (!(mask & (1u << level)) || (!t->mpPixels && !target)) continue;
      records[n] = t;
      // Targets take whole pages, as FRAME can only address pages: 40 blocks become 64.
      place.blocks[n] = target ? (t->VramBlocks() + 31) & ~31u : t->VramBlocks();
      place.marked[n] = true;
      ++n;
    }
    for (u32 i = 0; texture->mpSubRecords && i < texture->mUsedSlots && n < SceneTexturePlacement::kMaxRecords; ++i) {
      EngineTexture* sub = &texture->mpSubRecords[i];
      if (!sub->mpPixels) continue;
      records[n] = sub;
      place.blocks[n] = sub->VramBlocks() ? sub->VramBlocks() : 1;
      place.marked[n] = true;
      ++n;
    }
    place.count = n;
    if (n) {
      switched = ScenePlaceTexture(place, freshHalf);
      freshHalf = false;
      // Closed before this group's uploads are added, so they go into the record of the half they
      // were placed in.
      if (switched) CloseRecord();
      for (u32 i = 0; i < n && ok; ++i) {
        EngineTexture* r = records[i];
        // No place was found. 0xFFFF marks that, the upload is left out, and the registers below
        // use address 0 instead.
        if (place.address[i] < 0) {
          r->mVramAddress = 0xFFFF;
          continue;
        }
        r->mVramAddress = static_cast<u16>(place.address[i]);
        if (IsRenderTarget(r))
          RenderTargetCopy(r);
        else if (r->mFormat & tex_format::kIpuStill)
          StillUpload(r);
        else
          Upload(r, r->mVramAddress);
      }
    }
  }

  const bool frameView = texture && (texture->mFormat & tex_format::kFrameView);
  const bool checkpoint = switched || firstGroup;
  if (frameView) ++flushCounter;
  // A switch of half brings new texels to addresses that may have been read before, so texels the
  // GS still has cached must be dropped.
  if (checkpoint || frameView) cache.Queue(gs::reg::kTexflush, flushCounter);

  // TEX0, MIPTBP1 and MIPTBP2 of the group.
  u64 tex0 = 0, mip1 = 0, mip2 = 0;
  if (texture) {
    const EngineTexture* clut = (texture->mpSubRecords && texture->mUsedSlots) ? &texture->mpSubRecords[0] : nullptr;
    tex0 = gs::MakeTex0(texture->mVramAddress == 0xFFFF ? 0 : texture->mVramAddress, texture->Tbw(), texture->Psm(),
                        texture->Log2Width(), texture->Log2Height(), true, gs::TexFunction::kModulate,
                        clut ? clut->mVramAddress : 0, clut ? clut->Psm() : 0, 0, 0,
                        texture->IsIndexed() ? gs::ClutLoad::kLoad : gs::ClutLoad::kNone);
    u32 bp[7] = {}, bw[7] = {};
    u32 l = 0;
    // Entry 0 is the base level, which TEX0 covers. Levels 1 to 3 go to MIPTBP1 and 4 to 6 to
    // MIPTBP2, with zeros for levels that do not exist.
    for (const EngineTexture* t = texture; t && l < 7; t = t->mpNext, ++l) {
      bp[l] = t->mVramAddress == 0xFFFF ? 0 : t->mVramAddress;
      bw[l] = t->Tbw();
    }
    mip1 = gs::MakeMiptbp(bp[1], bw[1], bp[2], bw[2], bp[3], bw[3]);
    mip2 = gs::MakeMiptbp(bp[4], bw[4], bp[5], bw[5], bp[6], bw[6]);
  }
  s32 lastSlot = -1;
  bool first = true;
  for (u32 i = 0; i < count && ok; ++i) {
    EngineMaterial* m = EngineMaterialManager::GetRecord(members[i]);
    if (!m) continue;
    if (texture && (texture->mFormat & tex_format::kMultiImage) && texture->mpSubRecords &&
        m->mImageSlot < texture->mSlotCapacity && static_cast<s32>(m->mImageSlot) != lastSlot) {
      const EngineTexture& slot = texture->mpSubRecords[m->mImageSlot];
      // The CLUT's address is TEX0 bits 37 to 50 and its format bits 51 to 54. Swapping just these
      // lets materials of one texture use different sub-records.
      constexpr u64 kClutFields = (u64(0x3FFF) << 37) | (u64(0xF) << 51);
      tex0 = (tex0 & ~kClutFields) | u64(slot.mVramAddress & 0x3FFF) << 37 | u64(slot.Psm() & 0xF) << 51;
      lastSlot = m->mImageSlot;
    }
    // Read first because Material clears it. The checkpoint is meant for the first material that
    // is really used, not for an unused one ahead of it.
    const u8 before = s.mUseFlags[m->mIndex];
    Material(*m, texture, tex0, mip1, mip2, checkpoint && first && before);
    if (before) first = false;
  }
  ++flushCounter;
  firstGroup = false;
}

void Walk::Material(EngineMaterial& m, EngineTexture* texture, u64 tex0, u64 mip1, u64 mip2, bool checkpoint) {
  const u8 flags = s.mUseFlags[m.mIndex];
  // Cleared before drawing, so meeting the material again later in the walk links nothing twice.
  s.mUseFlags[m.mIndex] = 0;
  if (!flags) return;
  (void)texture;
  // Costs a block and two VU1 runs, so it is sent on a change of bias only. The first material
  // with bias 0 sends none.
  if (m.mDepthBias != lastBias) {
    DepthBias(m.mDepthBias);
    lastBias = m.mDepthBias;
  }
  const MaterialRegisters r = EngineMaterialManager::Pack(m, tex0, mip1, mip2, 0);
  cache.Queue(gs::reg::kTex0_1, r.tex0);
  cache.Queue(gs::reg::kMiptbp1_1, r.miptbp1);
  cache.Queue(gs::reg::kMiptbp2_1, r.miptbp2);
  cache.Queue(gs::reg::kAlpha1, r.alpha);
  cache.Queue(gs::reg::kClamp1, r.clamp);
  cache.Queue(gs::reg::kTest1, r.test);
  cache.Queue(gs::reg::kPrmode, r.prmode);
  const u32 filter = m.Filter();
  // These are the minification modes that filter linearly within a level; magnification follows
  // them.
  const bool magLinear = filter == 1 || filter == 4 || filter == 5;
  for (u32 i = 0; i < s.mContextCount && ok; ++i) {
    if (!(flags & (1u << i))) continue;
    SceneContext& c = s.mContexts[i];
    if (!c.mTails[m.mIndex] || !c.mHeads[m.mIndex] || !c.mpSetupPacket) continue;
    // DTHE, XYOFFSET and SCISSOR as the pass's set-up packet has them (A+D pairs after its tag).
    const u64* setup = c.mpSetupPacket;
    cache.Queue(gs::reg::kDthe, setup[2]);
    cache.Queue(gs::reg::kXyoffset1, setup[4]);
    cache.Queue(gs::reg::kScissor1, setup[6]);
    // The cast cuts toward zero, so taking off 0.5 rounds negative sums to the nearest whole
    // number: -40.25 becomes -40 and -40.75 becomes -41.
    const s32 k = static_cast<s32>(c.mLodOffset + m.mMipConstant - 0.5f);
    cache.Queue(gs::reg::kTex1_1, gs::MakeTex1(false, m.mLevelCount ? m.mLevelCount - 1u : 0u, magLinear,
                                               static_cast<gs::Filter>(filter), false, 0, k));
    // Set bits protect the frame, so an alpha-only pass shuts out the 24 colour bits.
    const u32 frameMask = m.mWriteMask | ((c.mFlags & kContextAlphaOnly) ? 0x00FFFFFFu : 0u);
    cache.Queue(gs::reg::kFrame1, gs::MakeFrame(c.mFramePage, c.mFrameWidthUnits, c.mFramePsm, frameMask));
    const bool zWrite = (m.mTexture & mat_tex::kZWrite) != 0;
    // ZBUF takes the format without its 0x30 base, so 0x3A is passed as 0x0A. A pass without Z
    // pages must never write depth.
    cache.Queue(gs::reg::kZbuf1, gs::MakeZbuf(c.mZPage, c.mZPsm - 0x30, !zWrite || c.mZPages == 0));
    // With registers pending, the state block goes between the open tag and the pass's chain;
    // otherwise the chain is linked directly. Either way the walk goes on from the pass's tail.
    if (cache.PendingCount()) {
      u64* block = cache.WriteStateBlock(open, c.mHeads[m.mIndex], checkpoint);
      if (!block) {
        ok = false;
        return;
      }
      open = c.mTails[m.mIndex];
    } else {
      LinkChain(c.mHeads[m.mIndex], c.mTails[m.mIndex]);
    }
    checkpoint = false;
  }
}

static_assert(kMaterialLayers <= 64, "the used layers are one bit each of a u64");

// The layers holding a material used this frame. A frame uses a few of the manager's materials, so
// the walk passes over the other layers' lists instead of following every material of each. A bit
// may be set for a layer whose list does not hold the material; that layer is walked to no effect.
u64 UsedLayers(const SceneState& s) {
  u64 used = 0;
  for (int i = 0; i < kSceneMaterialSlots; ++i) {
    if (!s.mUseFlags[i]) continue;
    const EngineMaterial* m = EngineMaterialManager::GetRecord(i);
    if (m && m->mLayer < kMaterialLayers) used |= u64{1} << m->mLayer;
  }
  return used;
}

// Every layer's list of materials as the manager links it, copied into one array: the walk reads
// a run of indices instead of following each material's link through its record. Taken again
// whenever the manager's lists may have changed.
struct LayerLists {
  u32 mGeneration = 0;
  // Layer n owns the indices from mStart[n] up to mStart[n + 1]. Layers of 2, 0 and 3 materials
  // start at 0, 2 and 2, and the next begins at 5; the extra entry closes the last layer.
  u16 mStart[kMaterialLayers + 1] = {};
  s16 mIndices[kMaterialMax] = {};

  void Refresh() {
    const u32 generation = EngineMaterialManager::ListGeneration();
    if (generation == mGeneration) return;
    mGeneration = generation;
    u32 n = 0;
    for (u32 layer = 0; layer < kMaterialLayers; ++layer) {
      mStart[layer] = static_cast<u16>(n);
      for (s16 i = EngineMaterialManager::LayerHead(static_cast<s32>(layer)); i >= 0 && n < kMaterialMax;) {
        const EngineMaterial* m = EngineMaterialManager::GetRecord(i);
        if (!m) break;
        mIndices[n++] = i;
        i = m->mNextOfLayer;
      }
    }
    mStart[kMaterialLayers] = static_cast<u16>(n);
  }
};
// Kept between frames, so lists that have not changed are not copied again.
LayerLists gLayerLists;

}  // namespace

// Takes the slot where the VIF1 chain stops and returns the slot where it stops afterwards, for
// the caller to continue or end.
u64* SceneWalkMaterials(u64* open, SceneRegisterCache& cache) {
  SceneState& s = Scene::State();
  Walk w{s, cache, open, {}};
  // Primitive attributes are taken from PRMODE, which Material queues.
  cache.Queue(gs::reg::kPrmodecont, 0);
  u64 usedLayers = UsedLayers(s);
  for (u32 layer = 0; layer < kMaterialLayers && w.ok; ++layer) {
    if (static_cast<s32>(layer) == s.mScreenEffectsLayer) {
      for (auto draw : {s.mpBlurRender, s.mpScreenTint}) {
        if (!draw) continue;
        u32 qwords = 0;
        const u64* packet = draw(&qwords);
        if (!packet || !qwords) continue;
        u64* t = w.Reserve(1);
        if (!t) break;
        // The slot is its own tail for a moment: linking makes it the open tag, and the next
        // statement turns it into the REF that sends the effect's packet from where it lies.
        w.LinkChain(Scene::Physical(t), t);
        SetTag(t, dma::MakeTag(qwords, dma::tag::kRef, ee::ToPhysical(packet)),
               Words(kVifFlush, vif::MakeCode(vif::cmd::kDirect, 0, qwords)));
        // This quadword has to lie directly behind the REF, so nothing may be reserved between the
        // two.
        u64* after = w.Reserve(1);
        if (!after) break;
        // A REF continues with the tag after it.
        w.open = after;
        SetTag(after, 0, 0);
        cache.Forget();
        if (draw == s.mpBlurRender) w.freshHalf = true;
      }
      // The effects' own drawing may have used materials.
      usedLayers = UsedLayers(s);
    }
    if (!(usedLayers & (u64{1} << layer))) continue;
    gLayerLists.Refresh();
    for (u32 n = gLayerLists.mStart[layer]; n < gLayerLists.mStart[layer + 1] && w.ok; ++n) {
      const s16 i = gLayerLists.mIndices[n];
      // Also passes over materials already drawn with an earlier one of the same texture.
      if (!s.mUseFlags[i]) continue;
      EngineMaterial* m = EngineMaterialManager::GetRecord(i);
      if (!m) break;
      if (m->mpTexture && (m->mpTexture->mState & tex_state::kRenderTargetUnbound))
        s.mUseFlags[i] = 0;  // a render target not yet bound is left out of the frame
      else
        w.Group(*m, layer);
    }
  }
  w.CloseRecord();
  // Slots the material manager never made (drawing without materials) are linked as they stand;
  // the manager's own materials on layers of 64 or more are never drawn.
  for (int m = 0; m < kSceneMaterialSlots; ++m) {
    const u8 flags = s.mUseFlags[m];
    if (!flags) continue;
    s.mUseFlags[m] = 0;
    if (EngineMaterialManager::GetRecord(m)) continue;
    for (u32 i = 0; i < s.mContextCount; ++i) {
      if (!(flags & (1u << i))) continue;
      SceneContext& c = s.mContexts[i];
      if (!c.mTails[m] || !c.mHeads[m]) continue;
      // No state block precedes these chains, so they draw with the registers as the last chain
      // left them.
      w.LinkChain(c.mHeads[m], c.mTails[m]);
    }
  }
  return w.open;
}

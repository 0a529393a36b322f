#include "movie/mpeg2_picture.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "movie/mpeg2_predict.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ipu/ipu.h"

namespace mpeg2 {
namespace {

// Macroblock type flags as the unit's VDEC gives them.
constexpr u32 kTypeQuant = 16, kTypeForward = 8, kTypeBackward = 4, kTypePattern = 2, kTypeIntra = 1;
// VDEC's address-increment values beyond 1-33.
constexpr s32 kIncrementStuffing = 0x22, kIncrementEscape = 0x23, kEscapeStep = 33;
// Frame motion types of frame pictures.
constexpr u32 kMotionField = 1, kMotionFrame = 2, kMotionDualPrime = 3;
constexpr int kPumpTries = 64;
// Macroblocks a hold of the unit covers: about 10 us of decode (a whole slice of most movies),
// short enough for the other threads' DMA accesses that wait for it.
constexpr u32 kMacroblocksPerHold = 32;
// Raw macroblocks the work area holds for one transfer to the colour conversion.
constexpr u32 kCscMacroblocksPerFeed = kMovieWorkBytes / kRaw8Bytes;
static_assert(kMacroblocksPerHold % kCscMacroblocksPerFeed == 0);

u32 ChannelRegister(dma::Channel channel, u32 offset) {
  return dma::addr::kChannelBase[static_cast<int>(channel)] + offset;
}

void StartNormal(dma::Channel channel, u32 physical, u32 qwords, bool fromMemory) {
  dma::WriteTransfer(channel, physical, qwords, dma::chcr::kStr | (fromMemory ? dma::chcr::kDirFromMemory : 0));
}

void Halt(dma::Channel channel) { dma::WriteRegister(ChannelRegister(channel, dma::addr::kChcr), 0); }

// Pumps until the channel has finished; false (and the channel halted) when it never does.
bool WaitChannelDone(dma::Channel channel) {
  for (int i = 0; i < kPumpTries; ++i) {
    if (!dma::ChannelBusy(channel)) return true;
    dma::Pump();
  }
  Halt(channel);
  return false;
}

}  // namespace

// The macroblock's prediction state within a slice.
struct PictureDecoder::Motion {
  s32 pmv[2][2][2] = {};          // [vector r][direction s][component t]
  s32 vector[2][2][2] = {};       // the decoded vectors
  u32 fieldSelect[2][2] = {};     // [r][s]
  u32 type = 0;                   // macroblock type flags
  u32 motionType = kMotionFrame;  // of the last predicted macroblock
  void ResetPredictors() { std::memset(pmv, 0, sizeof pmv); }
};

bool PictureDecoder::ReadFirstHeaders(const void* data, u32 limitBytes) {
  mReader.Start(data, limitBytes);
  const bool ok = ReadHeaders(mReader, mHeaders);
  mReader.Stop();
  return ok;
}

bool PictureDecoder::AllocateStores(AllocFn alloc) {
  mCodedWidth = MacroblockWidth(mHeaders) * 16;
  mCodedHeight = MacroblockHeight(mHeaders) * 16;
  if (mCodedWidth == 0 || mCodedHeight == 0 || !alloc) return false;
  const u32 luma = mCodedWidth * mCodedHeight, chroma = luma / 4;
  const u32 frameBytes = luma + 2 * chroma;
  void* block = alloc(3 * frameBytes);
  if (!block) return false;
  std::memset(block, 0, 3 * frameBytes);
  mpStoreBlock = block;
  u8* p = static_cast<u8*>(block);
  for (FrameStore& f : mStores) {
    f.mPlane[0] = p;
    f.mPlane[1] = p + luma;
    f.mPlane[2] = p + luma + chroma;
    p += frameBytes;
  }
  mpForward = &mStores[0];
  mpBackward = &mStores[1];
  mpAux = &mStores[2];
  mStoreWidth = mCodedWidth;
  mStoreHeight = mCodedHeight;
  return true;
}

void PictureDecoder::FreeStores(FreeFn free) {
  if (mpStoreBlock && free) free(mpStoreBlock);
  mpStoreBlock = nullptr;
  for (FrameStore& f : mStores) f = FrameStore{};
  mpForward = mpBackward = mpAux = mpCurrent = nullptr;
  mpDisplay = nullptr;
  mReferences = 0;
  mStoreWidth = mStoreHeight = 0;
}

void PictureDecoder::SetUnitControl() {
  const HeaderState& h = mHeaders;
  u32 control = (h.mIntraDcPrecision & 3) << ipu::ctrl::kIdpShift;
  if (h.mAlternateScan) control |= ipu::ctrl::kAs;
  if (h.mIntraVlcFormat) control |= ipu::ctrl::kIvf;
  if (h.mQScaleType) control |= ipu::ctrl::kQst;
  control |= (h.mPictureCodingType & 7) << ipu::ctrl::kPctShift;
  ipu::WriteRegister(ipu::addr::kCtrl, control);
}

bool PictureDecoder::SetWork(u8* work) {
  if (!work || !ee::InArena(work)) return false;
  const u32 physical = ee::ToPhysical(work);
  if ((physical & 15) || ee::PhysicalToHost(physical, kMovieWorkBytes) != work) return false;
  mpWork = work;
  mWorkPhysical = physical;
  return true;
}

bool PictureDecoder::DecodePicture(const void* data, u32 limitBytes, AllocFn alloc) {
  if (!mpWork) return false;
  mReader.Start(data, limitBytes);
  bool decoded = false;
  bool headers = false;
  {
    // The headers' fields read from the held bits, under one hold of the unit.
    const ipu::UnitHold hold;
    mReader.BeginBatch();
    headers = ReadHeaders(mReader, mHeaders);
    mReader.EndBatch();
  }
  if (headers) {
    const HeaderState& h = mHeaders;
    const u32 type = h.mPictureCodingType;
    const bool supported = h.mMpeg2 && h.mChromaFormat == kChroma420 &&
                           h.mPictureStructure == static_cast<u32>(PictureStructure::kFrame) &&
                           type >= static_cast<u32>(PictureCoding::kI) && type <= static_cast<u32>(PictureCoding::kB);
    if (!supported) {
      ++mStats.mRefused;
    } else if (mpStoreBlock || AllocateStores(alloc)) {
      // Later sequence headers may repeat (or change) the size; the stores stay as first made and
      // the picture is decoded within them.
      mMbWidth = std::min(MacroblockWidth(h), mStoreWidth / 16);
      mMbHeight = std::min(MacroblockHeight(h), mStoreHeight / 16);
      if (type == static_cast<u32>(PictureCoding::kB)) {
        mpCurrent = mpAux;
      } else {
        std::swap(mpForward, mpBackward);
        mpCurrent = mpBackward;
      }
      SetUnitControl();
      DecodeSlices();
      ++mStats.mPictures;
      ++mStats.mPictureTypes[type];
      if (type == static_cast<u32>(PictureCoding::kB)) {
        mpDisplay = mpAux;
      } else {
        mpDisplay = mReferences > 0 ? mpForward : nullptr;
        ++mReferences;
      }
      decoded = true;
    }
  }
  mReader.Stop();
  return decoded;
}

bool PictureDecoder::DecodeSlices() {
  // Slices follow the picture's headers; a start code that is not a slice ends the picture. The
  // search for the start code and the slice's header are read in the hold and batch of the
  // slice's first macroblocks.
  for (;;) {
    std::optional<ipu::UnitHold> hold;
    hold.emplace();
    mReader.BeginBatch();
    u32 code = 0;
    if (NextStartCode(mReader)) code = mReader.Peek(32);
    if (code < kSliceFirst || code > kSliceLast) {
      mReader.EndBatch();
      break;
    }
    mReader.Flush(32);
    if (!DecodeSlice((code & 0xFF) - 1, hold)) {
      ++mStats.mErrors;
      mReader.EndBatch();
      ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);  // ends a command left waiting
      SetUnitControl();
    }
    mReader.EndBatch();
  }
  return true;
}

bool PictureDecoder::DecodeSlice(u32 sliceRow, std::optional<ipu::UnitHold>& hold) {
  // Ends the batch of reads before the hold it lies in, whichever way the slice ends.
  struct BatchEnd {
    BitReader& reader;
    ~BatchEnd() { reader.EndBatch(); }
  } batchEnd{mReader};
  if (sliceRow >= mMbHeight) return false;
  ReadSliceHeader(mReader, mHeaders);
  mQsc = mHeaders.mQuantiserScaleCode;
  Motion m;
  bool intraBefore = false, first = true;
  s32 address = static_cast<s32>(sliceRow * mMbWidth) - 1;
  const s32 total = static_cast<s32>(mMbWidth * mMbHeight);
  for (u32 held = 1;; ++held) {
    // A run of macroblocks' commands and transfers take the unit's locks once (a few microseconds);
    // between runs the other threads' accesses get their turn. The fields are read from the bits
    // the unit holds, consumed as their commands at once before a block decode or at the run's
    // end: macroblocks without blocks add their fields to the same batch.
    if (held % kMacroblocksPerHold == 0) {
      mReader.EndBatch();
      hold.reset();
      hold.emplace();
    }
    mReader.BeginBatch();
    if (mReader.Exhausted()) return false;
    if (mReader.Peek(23) == 0) return true;  // the next start code ends the slice
    s32 increment = 0;
    for (;;) {
      s32 value = 0;
      if (!mReader.Vdec(ipu::VdecTable::kAddressIncrement, value)) return false;
      if (value == kIncrementStuffing) continue;
      if (value == kIncrementEscape) {
        increment += kEscapeStep;
        continue;
      }
      increment += value;
      break;
    }
    if (!first) {
      // Skipped macroblocks: P pictures predict forward with a zero vector, B pictures repeat
      // the previous macroblock's prediction; either way no residual.
      const bool bPicture = mHeaders.mPictureCodingType == static_cast<u32>(PictureCoding::kB);
      for (s32 k = 1; k < increment; ++k) {
        const s32 skipped = address + k;
        if (skipped >= total) return false;
        if (!bPicture) {
          m.ResetPredictors();
          std::memset(m.vector, 0, sizeof m.vector);
          m.type = kTypeForward;
          m.motionType = kMotionFrame;
        }
        PredictWhole(m, static_cast<u32>(skipped) % mMbWidth, static_cast<u32>(skipped) / mMbWidth);
        ++mStats.mSkipped;
      }
      if (increment > 1) intraBefore = false;
    }
    address += increment;
    if (address < 0 || address >= total) return false;
    if (!DecodeMacroblock(m, static_cast<u32>(address), intraBefore, first)) return false;
    first = false;
  }
}

bool PictureDecoder::ReadVector(Motion& m, u32 r, u32 s, bool fieldFormat, bool predictsBoth) {
  for (u32 t = 0; t < 2; ++t) {
    s32 code = 0;
    const u32 fCode = mHeaders.mFCode[s][t];
    if (fCode < 1 || fCode > 9) {
      mReader.Vdec(ipu::VdecTable::kMotionCode, code);  // the code is read before the f code is refused
      return false;
    }
    const u32 rSize = fCode - 1;
    u32 residual = 0;
    if (!mReader.MotionCode(rSize, code, residual)) return false;
    s32 delta = code;
    if (rSize && code != 0) {
      delta = ((std::abs(code) - 1) << rSize) + static_cast<s32>(residual) + 1;
      if (code < 0) delta = -delta;
    }
    const s32 f = 1 << rSize, high = 16 * f - 1, low = -16 * f, range = 32 * f;
    const bool halved = fieldFormat && t == 1;  // field vectors of frame pictures predict in field units
    s32 v = (halved ? m.pmv[r][s][t] >> 1 : m.pmv[r][s][t]) + delta;
    if (v < low) v += range;
    if (v > high) v -= range;
    m.vector[r][s][t] = v;
    const s32 predictor = halved ? v * 2 : v;
    m.pmv[r][s][t] = predictor;
    // From the value itself: a copy of both components read back from the stores just made would
    // wait for them.
    if (predictsBoth) m.pmv[1][s][t] = predictor;
  }
  return true;
}

bool PictureDecoder::ReadMotionVectors(Motion& m, u32 s, u32 count, bool fieldFormat) {
  if (count == 1) {
    if (fieldFormat) m.fieldSelect[0][s] = mReader.Get(1);
    return ReadVector(m, 0, s, fieldFormat, true);  // one frame vector predicts both
  }
  m.fieldSelect[0][s] = mReader.Get(1);
  if (!ReadVector(m, 0, s, fieldFormat, false)) return false;
  m.fieldSelect[1][s] = mReader.Get(1);
  return ReadVector(m, 1, s, fieldFormat, false);
}

void PictureDecoder::Predict(const Motion& m, u32 mbx, u32 mby, u8 prediction[kRaw8Bytes]) const {
  Predict(m, mbx, mby, MacroblockTarget{{prediction, prediction + 256, prediction + 320}, 16, 8}, nullptr);
}

bool PictureDecoder::ReadsCurrent(const Motion& m) const {
  return ((m.type & kTypeForward) && mpForward == mpCurrent) || ((m.type & kTypeBackward) && mpBackward == mpCurrent);
}

void PictureDecoder::PredictWhole(const Motion& m, u32 mbx, u32 mby) {
  // Straight into the frame, unless a reference it reads is the frame itself (only a stream that
  // breaks the picture rules gets there): then through a buffer first, as a macroblock with blocks.
  if (ReadsCurrent(m)) {
    u8 prediction[kRaw8Bytes];
    Predict(m, mbx, mby, prediction);
    StoreMacroblock(mbx, mby, prediction, nullptr, false);
    return;
  }
  PredictIntoFrame(m, mbx, mby, nullptr);
}

void PictureDecoder::PredictIntoFrame(const Motion& m, u32 mbx, u32 mby, const s16* residual) {
  const u32 w = mStoreWidth, cw = w / 2;
  Predict(m, mbx, mby,
          MacroblockTarget{
              {mpCurrent->mPlane[0] + (mby * 16) * w + mbx * 16, mpCurrent->mPlane[1] + (mby * 8) * cw + mbx * 8,
               mpCurrent->mPlane[2] + (mby * 8) * cw + mbx * 8},
              static_cast<s32>(w),
              static_cast<s32>(cw)},
          residual);
}

void PictureDecoder::Predict(const Motion& m, u32 mbx, u32 mby, const MacroblockTarget& to, const s16* residual) const {
  MacroblockMotion motion __attribute__((uninitialized));  // every field written below
  for (u32 s = 0; s < 2; ++s) {
    const FrameStore* ref = s == 0 ? mpForward : mpBackward;
    const bool read = m.type & (s == 0 ? kTypeForward : kTypeBackward);
    for (u32 p = 0; p < 3; ++p) motion.reference[s][p] = read ? ref->mPlane[p] : nullptr;
  }
  std::memcpy(motion.vector, m.vector, sizeof motion.vector);
  std::memcpy(motion.fieldSelect, m.fieldSelect, sizeof motion.fieldSelect);
  motion.field = m.motionType == kMotionField;
  PredictMacroblock(motion, static_cast<s32>(mStoreWidth), static_cast<s32>(mStoreHeight), static_cast<s32>(mbx),
                    static_cast<s32>(mby), to, residual);
}

bool PictureDecoder::BlockDecode(bool intra, bool firstIntra, bool fieldDct, u32 qsc) {
  u32 command = (qsc & 0x1F) << 16;
  if (intra) command |= ipu::cmd::kBdecMbi;
  if (firstIntra) command |= ipu::cmd::kBdecDcr;
  if (fieldDct) command |= ipu::cmd::kBdecDt;
  if (!mReader.EndBatchWithCommand(ipu::MakeCommand(ipu::Command::kBdec, command), mWorkPhysical, kRaw16Bytes / 16))
    return false;
  const bool done = WaitChannelDone(dma::Channel::kFromIpu) && mReader.WaitIdle();
  if (!done) return false;
  return !(mReader.IdleControl() & ipu::ctrl::kEcd);
}

namespace {

// A macroblock's rows of `w` (8 or 16) samples into the frame: the residual alone (intra), the
// prediction alone, or their sum, each clamped to 0..255 (a saturating 16-bit add clamps the same
// as the exact sum would, and packing to bytes is the clamp).
template <bool kPrediction, bool kResidual>
void StoreRows(u8* out, u32 stride, const u8* prediction, u32 predictionStride, const s16* residual, u32 w, u32 rows) {
  const __m128i zero = _mm_setzero_si128();
  for (u32 j = 0; j < rows; ++j, out += stride, prediction += predictionStride, residual += w) {
    if constexpr (!kResidual) {
      StoreRow(out, static_cast<s32>(w), LoadRow(prediction, static_cast<s32>(w)));
      continue;
    }
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual));
    __m128i r1 = w == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8)) : zero;
    __m128i v0 = r0, v1 = r1;
    if constexpr (kPrediction) {
      const __m128i p = LoadRow(prediction, static_cast<s32>(w));
      v0 = _mm_adds_epi16(_mm_unpacklo_epi8(p, zero), r0);
      v1 = _mm_adds_epi16(_mm_unpackhi_epi8(p, zero), r1);
    }
    StoreRow(out, static_cast<s32>(w), _mm_packus_epi16(v0, v1));
  }
}

template <bool kPrediction, bool kResidual>
void StorePlanes(const FrameStore& frame, u32 w, u32 mbx, u32 mby, const u8* prediction, const s16* residual) {
  const u32 cw = w / 2;
  StoreRows<kPrediction, kResidual>(frame.mPlane[0] + (mby * 16) * w + mbx * 16, w, prediction, 16, residual, 16, 16);
  for (u32 c = 0; c < 2; ++c)
    StoreRows<kPrediction, kResidual>(frame.mPlane[1 + c] + (mby * 8) * cw + mbx * 8, cw,
                                      prediction ? prediction + 256 + c * 64 : nullptr, 8,
                                      residual ? residual + 256 + c * 64 : nullptr, 8, 8);
}

}  // namespace

void PictureDecoder::StoreMacroblock(u32 mbx, u32 mby, const u8* prediction, const s16* residual, bool intra) {
  if (intra || !prediction)
    StorePlanes<false, true>(*mpCurrent, mStoreWidth, mbx, mby, nullptr, residual);
  else if (residual)
    StorePlanes<true, true>(*mpCurrent, mStoreWidth, mbx, mby, prediction, residual);
  else
    StorePlanes<true, false>(*mpCurrent, mStoreWidth, mbx, mby, prediction, nullptr);
}

bool PictureDecoder::DecodeMacroblock(Motion& m, u32 address, bool& intraBefore, bool& first) {
  const HeaderState& h = mHeaders;
  const u32 mbx = address % mMbWidth, mby = address / mMbWidth;
  s32 type = 0;
  if (!mReader.Vdec(ipu::VdecTable::kMacroblockType, type)) return false;
  const u32 flags = static_cast<u32>(type);
  const bool intra = flags & kTypeIntra;
  const bool forward = flags & kTypeForward, backward = flags & kTypeBackward;
  u32 motionType = kMotionFrame;
  if ((forward || backward) && !h.mFramePredFrameDct) motionType = mReader.Get(2);
  if (motionType == kMotionDualPrime || motionType == 0) return false;  // not supported / reserved
  bool fieldDct = false;
  if (!h.mFramePredFrameDct && (intra || (flags & kTypePattern))) fieldDct = mReader.Get(1);
  if (flags & kTypeQuant) mQsc = mReader.Get(5);
  const bool fieldFormat = motionType == kMotionField;
  const u32 count = fieldFormat ? 2 : 1;
  if (intra) {
    if (h.mConcealmentMotionVectors) {
      if (!ReadMotionVectors(m, 0, 1, false)) return false;  // concealment vectors: frame format
      mReader.Marker();
    } else {
      m.ResetPredictors();
    }
    const bool resetDc = !intraBefore;
    if (!BlockDecode(true, resetDc, fieldDct, mQsc)) return false;
    const s16* samples = reinterpret_cast<const s16*>(mpWork);
    StoreMacroblock(mbx, mby, nullptr, samples, true);
    intraBefore = true;
    ++mStats.mIntraMacroblocks;
  } else {
    if (forward && !ReadMotionVectors(m, 0, count, fieldFormat)) return false;
    if (backward && !ReadMotionVectors(m, 1, count, fieldFormat)) return false;
    m.type = flags;
    m.motionType = motionType;
    if (h.mPictureCodingType == static_cast<u32>(PictureCoding::kP) && !forward) {
      // P macroblock without motion: zero forward frame prediction.
      m.ResetPredictors();
      std::memset(m.vector, 0, sizeof m.vector);
      m.type |= kTypeForward;
      m.motionType = kMotionFrame;
    }
    if ((flags & kTypePattern) && ReadsCurrent(m)) {
      u8 prediction[kRaw8Bytes];
      Predict(m, mbx, mby, prediction);
      if (!BlockDecode(false, false, fieldDct, mQsc)) return false;
      StoreMacroblock(mbx, mby, prediction, reinterpret_cast<const s16*>(mpWork), false);
    } else if (flags & kTypePattern) {
      // The residual first, then the prediction and the residual's sum written into the frame in
      // one pass; a block decode that fails leaves the prediction alone.
      if (!BlockDecode(false, false, fieldDct, mQsc)) {
        PredictIntoFrame(m, mbx, mby, nullptr);
        return false;
      }
      PredictIntoFrame(m, mbx, mby, reinterpret_cast<const s16*>(mpWork));
    } else {
      PredictWhole(m, mbx, mby);
    }
    intraBefore = false;
  }
  ++mStats.mMacroblocks;
  (void)first;
  return true;
}

bool PictureDecoder::ConvertPicture(u8* output, u32 height, u32 width, bool out16, bool dither) {
  if (!mpDisplay || !output || !mpWork) return false;
  const u32 mbw = std::min(width, mStoreWidth) / 16, mbh = std::min(height, mStoreHeight) / 16;
  if (mbw == 0 || mbh == 0) return false;
  const u32 outQwords = out16 ? ipu::kRgb16Qwords : ipu::kRgb32Qwords;
  const u32 w = mStoreWidth, cw = mStoreWidth / 2;
  u8* raw = mpWork;
  u32 done = 0;
  const u32 total = mbw * mbh;
  bool ok = true;
  while (done < total && ok) {
    const u32 batch = std::min(total - done, kMaxCscMacroblocks);
    ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);
    ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kBclr, 0));
    // 16-bit output: every pixel keeps the alpha bit, which the GS's TEXA reads as opaque.
    constexpr u32 kThresholdNone = 0, kThreshold16Opaque = 256u << 16;
    ipu::WriteRegister(ipu::addr::kCmd,
                       ipu::MakeCommand(ipu::Command::kSetth, out16 ? kThreshold16Opaque : kThresholdNone));
    u32 csc = batch;
    if (out16) csc |= ipu::cmd::kOfm | (dither ? ipu::cmd::kDte : 0);
    ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kCsc, csc));
    StartNormal(dma::Channel::kFromIpu, ee::ToPhysical(output + static_cast<size_t>(done) * outQwords * 16),
                batch * outQwords, false);
    std::optional<ipu::UnitHold> hold;
    for (u32 k = 0; k < batch && ok; k += kCscMacroblocksPerFeed) {
      if (k % kMacroblocksPerHold == 0) {
        hold.reset();
        hold.emplace();
      }
      // Column by column: each macroblock column from the top down, left to right; as many as the
      // work area holds go to the unit in one transfer.
      const u32 feed = std::min(kCscMacroblocksPerFeed, batch - k);
      for (u32 f = 0; f < feed; ++f) {
        const u32 index = done + k + f, mbx = index / mbh, mby = index % mbh;
        u8* to = raw + f * kRaw8Bytes;
        const u8* y = mpDisplay->mPlane[0] + mby * 16 * w + mbx * 16;
        for (u32 j = 0; j < 16; ++j) std::memcpy(to + j * 16, y + j * w, 16);
        for (u32 c = 0; c < 2; ++c) {
          const u8* p = mpDisplay->mPlane[1 + c] + mby * 8 * cw + mbx * 8;
          for (u32 j = 0; j < 8; ++j) std::memcpy(to + 256 + c * 64 + j * 8, p + j * cw, 8);
        }
      }
      StartNormal(dma::Channel::kToIpu, mWorkPhysical, feed * kRaw8Bytes / 16, true);
      ok = WaitChannelDone(dma::Channel::kToIpu);
    }
    hold.reset();
    ok = ok && WaitChannelDone(dma::Channel::kFromIpu) && mReader.WaitIdle();
    done += batch;
  }
  if (!ok) {
    Halt(dma::Channel::kToIpu);
    Halt(dma::Channel::kFromIpu);
    ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);
  }
  return ok;
}

}  // namespace mpeg2

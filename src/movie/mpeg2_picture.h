// MPEG-2 picture decoding through the image-processing unit.
//
// One queued picture (a chunk of the video ring) becomes a decoded frame in the decoder's three
// frame stores. The unit does the regular work: variable-length decoding of each macroblock's
// blocks, inverse quantisation and the inverse DCT (its BDEC command, results by the from-IPU
// DMA channel into the work area), and later the colour conversion of the finished frame (CSC).
// The main processor parses the macroblock modes and motion vectors through the unit's bit
// reader, forms the motion-compensated prediction, adds the unit's residual blocks and stores the
// macroblocks.
//
// Supported: 4:2:0 frame pictures (progressive or interlaced frames) with frame and field
// prediction, field DCT, skipped macroblocks, concealment vectors and the MPEG-2 intra tables.
// Field pictures and dual-prime prediction are refused: such a picture is counted as refused and
// leaves the frame stores as they were.
//
// Display order: after a B picture the B picture itself is due; after an I or P picture the
// previous reference picture. The first reference picture of a movie has no picture before it, so
// nothing is due after it (the last reference is likewise never shown).
//
// Decode thread only; the work area given to SetWork and the IPU's DMA channels are used while a
// call runs.
#pragma once

#include <optional>

#include "movie/mpeg2_headers.h"
#include "platform/ee/types.h"
#include "platform/ipu/ipu.h"

namespace mpeg2 {

struct MacroblockTarget;

using AllocFn = void* (*)(u32 size);
using FreeFn = void (*)(void* block);

// The work area's bytes a decode or a conversion uses.
constexpr u32 kMovieWorkBytes = 1024;
constexpr u32 kRaw16Bytes = 768;  // one macroblock's six blocks of 16-bit samples
constexpr u32 kRaw8Bytes = 384;   // one macroblock as the colour conversion takes it
constexpr u32 kMaxCscMacroblocks = 0x7FF;

struct FrameStore {
  u8* mPlane[3] = {};  // Y, Cb, Cr
};

struct DecodeStats {
  u32 mPictures = 0;  // decoded
  u32 mRefused = 0;   // pictures of a kind not supported
  u32 mErrors = 0;    // slices abandoned on a bit-stream error
  u32 mMacroblocks = 0;
  u32 mSkipped = 0;
  u32 mIntraMacroblocks = 0;
  u32 mPictureTypes[4] = {};  // by picture coding type
};

class PictureDecoder {
 public:
  // Starts the unit on `data` (the queued chunk; `limitBytes` of it may be read, padding
  // included), reads the headers up to the picture header, allocates the frame stores on the
  // first picture and decodes it. False when no picture was decoded (the stores then hold what
  // they held).
  bool DecodePicture(const void* data, u32 limitBytes, AllocFn alloc);
  // Only the headers of the first picture of `data` (the player's open step): true when a
  // picture header was read.
  bool ReadFirstHeaders(const void* data, u32 limitBytes);
  // Converts the display frame into `output` (16x16 RGB macroblocks column by column, each in
  // raster order; 512 bytes a macroblock for 16-bit, 1024 for 32-bit). False when nothing is due.
  bool ConvertPicture(u8* output, u32 height, u32 width, bool out16, bool dither);
  // Frees the frame stores through `free` (and forgets the display frame).
  void FreeStores(FreeFn free);
  // The kMovieWorkBytes the unit's DMA reads and writes; false (and no area taken) unless `work`
  // lies in the arena, 16-byte aligned, all of it reachable by its physical address. Decodes and conversions fail
  // without one.
  bool SetWork(u8* work);

  HeaderState& Headers() { return mHeaders; }
  const HeaderState& Headers() const { return mHeaders; }
  BitReader& Reader() { return mReader; }
  const DecodeStats& Stats() const { return mStats; }
  bool HasStores() const { return mpStoreBlock != nullptr; }
  // The frame due for display after the last decoded picture, or null.
  const FrameStore* DisplayFrame() const { return mpDisplay; }
  u32 CodedWidth() const { return mCodedWidth; }
  u32 CodedHeight() const { return mCodedHeight; }
  u32 StoreWidth() const { return mStoreWidth; }  // the stores' sizes (set at allocation)
  u32 StoreHeight() const { return mStoreHeight; }

 private:
  struct Motion;
  bool AllocateStores(AllocFn alloc);
  bool DecodeSlices();
  // Inside `hold` (taken again after each run of macroblocks) and the reader's batch.
  bool DecodeSlice(u32 sliceRow, std::optional<ipu::UnitHold>& hold);
  bool DecodeMacroblock(Motion& m, u32 address, bool& intraBefore, bool& first);
  bool ReadMotionVectors(Motion& m, u32 s, u32 count, bool fieldFormat);
  // `predictsBoth`: the vector is also the second vector's predictor (a frame vector).
  bool ReadVector(Motion& m, u32 r, u32 s, bool fieldFormat, bool predictsBoth);
  // The prediction into `to`, with `residual` (the unit's blocks) added where given.
  void Predict(const Motion& m, u32 mbx, u32 mby, const MacroblockTarget& to, const s16* residual) const;
  void Predict(const Motion& m, u32 mbx, u32 mby, u8 prediction[kRaw8Bytes]) const;
  // A reference the prediction reads is the frame being decoded.
  bool ReadsCurrent(const Motion& m) const;
  // A macroblock without blocks: its prediction is the macroblock.
  void PredictWhole(const Motion& m, u32 mbx, u32 mby);
  // The prediction (plus `residual` where given) written straight into the current frame's
  // macroblock.
  void PredictIntoFrame(const Motion& m, u32 mbx, u32 mby, const s16* residual);
  bool BlockDecode(bool intra, bool firstIntra, bool fieldDct, u32 qsc);
  void StoreMacroblock(u32 mbx, u32 mby, const u8* prediction, const s16* residual, bool intra);
  void SetUnitControl();

  HeaderState mHeaders;
  BitReader mReader;
  u8* mpWork = nullptr;
  u32 mWorkPhysical = 0;
  DecodeStats mStats;
  void* mpStoreBlock = nullptr;
  FrameStore mStores[3];
  FrameStore* mpForward = nullptr;
  FrameStore* mpBackward = nullptr;
  FrameStore* mpAux = nullptr;
  FrameStore* mpCurrent = nullptr;
  const FrameStore* mpDisplay = nullptr;
  u32 mReferences = 0;  // I and P pictures decoded
  u32 mCodedWidth = 0, mCodedHeight = 0;
  u32 mStoreWidth = 0, mStoreHeight = 0;
  u32 mMbWidth = 0, mMbHeight = 0;
  u32 mQsc = 0;
};

}  // namespace mpeg2

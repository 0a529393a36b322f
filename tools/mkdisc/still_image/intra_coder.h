// The project's intra-picture MPEG coder: pictures in YCbCr 4:2:0, cut into macroblocks and
// written as intra-coded macroblock layers with the standard's code tables (the IPU's own lists,
// platform/ipu/mpeg_tables.h).
//
// The coder chooses each quantised level so that the decoder's reconstruction (the MPEG-1 or
// MPEG-2 inverse quantisation, with its rounding and MPEG-1's odd values) lands nearest to the
// transform value, which is what keeps a still image at quantiser scale 2 far above 40 dB.
// Colour conversion is the inverse of the IPU's (ITU-R BT.601, video range).
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/ee/types.h"

namespace mkdisc {

using Bytes = std::vector<u8>;

// Writes bits most significant first.
class BitWriter {
 public:
  void Put(u32 value, u32 bits);
  // Fields one after another, each {value, bits}, as the standards' syntax tables list them.
  void PutFields(std::initializer_list<std::pair<u32, u32>> fields);
  void PutCode(const char* printedCode);  // "0000 0101 11"
  // Zero bits up to the next byte.
  void Align();
  void PutStartCode(u8 code);  // aligns, then 00 00 01 code
  size_t BitCount() const { return mBytes.size() * 8 - (mFree == 8 ? 0 : mFree); }
  const Bytes& Data() const { return mBytes; }
  Bytes Take();

 private:
  Bytes mBytes;
  u32 mFree = 8;  // free bits in the last byte (8: no partial byte)
};

// A picture's samples: Y width x height, Cb and Cr (width / 2) x (height / 2); sizes multiples of 16.
struct YcbcrPicture {
  int width = 0, height = 0;
  std::vector<u8> y, cb, cr;
};

// RGBA pixels (0xAABBGGRR, rows top to bottom) to YCbCr; chroma is the mean of each 2 x 2 block.
YcbcrPicture RgbaToYcbcr(const u32* rgba, int width, int height);

struct IntraCoding {
  bool mpeg1 = true;
  // MPEG-2 only: intra_vlc_format, alternate_scan, q_scale_type, intra_dc_precision (0..3).
  bool intraVlcOne = false;
  bool alternateScan = false;
  bool nonLinearScale = false;
  u32 dcPrecision = 0;
  u32 quantiserCode = 2;  // quantiser_scale_code, 1..31
};

class IntraCoder {
 public:
  explicit IntraCoder(const IntraCoding& coding);
  // DC predictors back to their start value (the start of a slice or of an IDEC run).
  void ResetDc();
  // One macroblock layer: address increment 1, type intra (with the quantiser scale code when
  // `withQuantiser`), then its six blocks. The macroblock at (mbX, mbY) in macroblock units.
  void WriteMacroblock(BitWriter& out, const YcbcrPicture& picture, int mbX, int mbY, bool withQuantiser);

 private:
  void WriteBlock(BitWriter& out, const u8* samples, int stride, int component);
  s32 Reconstruct(s32 level, int position) const;
  s32 Quantise(double value, int position) const;

  IntraCoding mCoding;
  s32 mScale = 0;
  s32 mDcPredictor[3] = {};
};

// Intra macroblocks in column order (one column of 16 pixels top to bottom, then the next), as
// IDEC decodes a still image: a run of macroblock layers from the current DC predictors, ended by
// zero bits to the byte and a sequence end code. The first macroblock carries the quantiser scale
// code when it differs from `assumedCode` (the code the IDEC command starts with).
Bytes EncodeIntraColumns(const YcbcrPicture& picture, const IntraCoding& coding, u32 assumedCode);

// A whole elementary stream that any MPEG decoder plays: sequence header (and the MPEG-2
// extensions), one closed group of pictures, `frames` identical I-pictures, one slice per row of
// macroblocks in raster order, and the sequence end code.
Bytes EncodeIntraStream(const YcbcrPicture& picture, const IntraCoding& coding, int frames);

}  // namespace mkdisc

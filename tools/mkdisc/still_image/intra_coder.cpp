/*
 * Turns RGBA pixels into intra-coded MPEG-1 or MPEG-2 bits. RgbaToYcbcr makes the planes, and
 * EncodeIntraColumns or EncodeIntraStream walks the macroblocks and adds the headers and end code
 * that its kind of output needs. For each macroblock IntraCoder transforms, quantises and codes
 * six blocks into a shared BitWriter. The DC predictors carry over from block to block, so
 * macroblocks must be written in the order the decoder reads them, with ResetDc called exactly
 * where the decoder resets its own.
 */
#include "tools/mkdisc/still_image/intra_coder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ipu/mpeg_tables.h"

namespace mkdisc {
namespace {

namespace mpeg = ipu::mpeg;

constexpr int kMaxTableRun = 32, kMaxTableLevel = 41;

// (run, level) -> printed code, for both coefficient tables.
struct CodeBook {
  // A pair without a code of its own stays null, which is how WriteBlock knows that it must use
  // the escape form.
  const char* zero[kMaxTableRun][kMaxTableLevel] = {};
  const char* one[kMaxTableRun][kMaxTableLevel] = {};
  const char* dcLuminance[12] = {};
  const char* dcChrominance[12] = {};
  CodeBook() {
    for (const auto& c : mpeg::kDctTableZero)
      if (c.value >= 0) zero[mpeg::RunOf(c.value)][mpeg::LevelOf(c.value)] = c.bits;
    for (const auto& c : mpeg::kDctTableOne)
      if (c.value >= 0) one[mpeg::RunOf(c.value)][mpeg::LevelOf(c.value)] = c.bits;
    for (const auto& c : mpeg::kDcSizeLuminance) dcLuminance[c.value] = c.bits;
    for (const auto& c : mpeg::kDcSizeChrominance) dcChrominance[c.value] = c.bits;
  }
};

const CodeBook& Codes() {
  static const CodeBook book;
  return book;
}

const char* EndOfBlock(bool tableOne) {
  for (const auto& c : tableOne ? mpeg::kDctTableOne : mpeg::kDctTableZero)
    if (c.value == mpeg::kDctEndOfBlock) return c.bits;
  return "";
}

// The standard gives escape the same code in both coefficient tables, so looking in table zero
// serves either one. The end-of-block code differs, which is why EndOfBlock takes the table as an
// argument.
const char* Escape() {
  for (const auto& c : mpeg::kDctTableZero)
    if (c.value == mpeg::kDctEscape) return c.bits;
  return "";
}

struct CosTable {
  double c[8][8];  // C(k) / 2 x cos((2n + 1) k pi / 16)
  CosTable() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        c[k][n] = (k == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * n + 1) * k * M_PI / 16.0);
  }
};

const CosTable& Cosines() {
  static const CosTable table;
  return table;
}

// Does the 8 x 8 transform as two one-dimensional passes, rows first and then columns, with the
// vertical frequency v choosing the output row. The scaling makes out[0] eight times the block's
// mean: a flat block of 128 gives 1024.
void ForwardDct(const double in[64], double out[64]) {
  const auto& c = Cosines().c;
  double rows[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      double s = 0;
      for (int x = 0; x < 8; ++x) s += c[u][x] * in[y * 8 + x];
      rows[y * 8 + u] = s;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int y = 0; y < 8; ++y) s += c[v][y] * rows[y * 8 + u];
      out[v * 8 + u] = s;
    }
}

s32 Sign(s32 v) { return (v > 0) - (v < 0); }

u8 ClampByte(double v) { return static_cast<u8>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// ---- bit writer -------------------------------------------------------------------------------

void BitWriter::Put(u32 value, u32 bits) {
  // Each pass fills what is left of the last byte. With 3 bits free and the 5-bit value 10110, the
  // first pass stores 101 in the low bits and the second stores 10 at the top of a new byte.
  while (bits > 0) {
    if (mFree == 8) {
      mBytes.push_back(0);
      mFree = 8;
    }
    const u32 now = std::min(bits, mFree);
    const u32 part = (value >> (bits - now)) & ((1u << now) - 1);
    mBytes.back() = static_cast<u8>(mBytes.back() | part << (mFree - now));
    mFree -= now;
    bits -= now;
    if (mFree == 0) mFree = 8;
  }
}

void BitWriter::PutFields(std::initializer_list<std::pair<u32, u32>> fields) {
  for (const auto& [value, bits] : fields) Put(value, bits);
}

void BitWriter::PutCode(const char* printedCode) {
  for (const char* p = printedCode; *p; ++p)
    if (*p == '0' || *p == '1') Put(static_cast<u32>(*p - '0'), 1);
}

void BitWriter::Align() {
  // Nothing needs writing: a new byte starts as zero, so its unused low bits are already the
  // padding. Marking it as full makes the next Put start another byte.
  if (mFree != 8) mFree = 8;
}

void BitWriter::PutStartCode(u8 code) {
  Align();
  Put(0x000001, 24);
  Put(code, 8);
}

Bytes BitWriter::Take() {
  Align();
  Bytes out;
  // The swap leaves the writer empty, and Align has already reset mFree, so it can be used again.
  out.swap(mBytes);
  return out;
}

// ---- colour -----------------------------------------------------------------------------------

YcbcrPicture RgbaToYcbcr(const u32* rgba, int width, int height) {
  YcbcrPicture p;
  p.width = width;
  p.height = height;
  p.y.resize(static_cast<size_t>(width) * height);
  p.cb.resize(static_cast<size_t>(width / 2) * (height / 2));
  p.cr.resize(p.cb.size());
  // Chroma stays in floating point at full size until the 2 x 2 mean is taken, so that it is
  // rounded only once.
  std::vector<double> cb(p.y.size()), cr(p.y.size());
  for (int i = 0; i < width * height; ++i) {
    const double r = rgba[i] & 0xFF, g = (rgba[i] >> 8) & 0xFF, b = (rgba[i] >> 16) & 0xFF;
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    // Video range: black gives 16 and white gives 16 + 219 = 235. Chroma is centred on 128, and
    // pure blue reaches 128 + 112 = 240 in Cb.
    p.y[i] = ClampByte(16.0 + luma * 219.0 / 255.0);
    cb[i] = 128.0 + (b - luma) / 1.772 * 224.0 / 255.0;
    cr[i] = 128.0 + (r - luma) / 1.402 * 224.0 / 255.0;
  }
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      const int i = y * 2 * width + x * 2;
      p.cb[y * (width / 2) + x] = ClampByte((cb[i] + cb[i + 1] + cb[i + width] + cb[i + width + 1]) / 4.0);
      p.cr[y * (width / 2) + x] = ClampByte((cr[i] + cr[i + 1] + cr[i + width] + cr[i + width + 1]) / 4.0);
    }
  return p;
}

// ---- macroblocks ------------------------------------------------------------------------------

IntraCoder::IntraCoder(const IntraCoding& coding) : mCoding(coding) {
  const u32 code = std::clamp<u32>(coding.quantiserCode, 1, 31);
  mCoding.quantiserCode = code;
  if (coding.mpeg1) {
    // These switches exist only in MPEG-2. Clearing them here, with the DC precision below, keeps
    // a caller's leftover settings from changing the MPEG-1 scan order or DC step.
    mCoding.intraVlcOne = mCoding.alternateScan = mCoding.nonLinearScale = false;
    mCoding.dcPrecision = 0;
    mScale = static_cast<s32>(code);
  } else {
    // The linear MPEG-2 scale is twice the code, and Reconstruct divides by 32 instead of 16, so
    // one code gives the same step size in both standards.
    mScale = coding.nonLinearScale ? mpeg::kNonLinearQuantiserScale[code] : static_cast<s32>(code * 2);
  }
  // Has to follow the DC precision settings above, since the start value depends on them.
  ResetDc();
}

void IntraCoder::ResetDc() {
  for (auto& p : mDcPredictor) p = 1 << (7 + mCoding.dcPrecision);
}

// The decoder's inverse quantisation of an intra AC level.
s32 IntraCoder::Reconstruct(s32 level, int position) const {
  const s32 w = mpeg::kDefaultIntraMatrix[position];
  s32 v;
  if (mCoding.mpeg1) {
    v = (2 * level * mScale * w) / 16;
    // MPEG-1 moves even values one step towards zero to make them odd. Level 1 with scale 2 and
    // weight 16 gives 64 / 16 = 4, which becomes 3.
    if ((v & 1) == 0) v -= Sign(v);
  } else {
    v = (2 * level * w * mScale) / 32;
  }
  return std::clamp(v, -2048, 2047);
}

// Inverts the scaling to get an estimate, then tries the four levels around it through Reconstruct
// and keeps the one that lands nearest. Plain rounding could miss it because of the decoder's
// truncation and odd values. In MPEG-1 with scale 2 and weight 16, a value of 3.2 gives the
// estimate 0.8; level 1 decodes to 3 and level 2 to 7, so 1 is chosen.
s32 IntraCoder::Quantise(double value, int position) const {
  const double w = mpeg::kDefaultIntraMatrix[position];
  const double estimate = mCoding.mpeg1 ? value * 8.0 / (mScale * w) : value * 16.0 / (w * mScale);
  // The largest magnitude that the escape forms in WriteBlock can hold: 255 in MPEG-1, and 2047 in
  // the 12-bit field of MPEG-2.
  const s32 limit = mCoding.mpeg1 ? 255 : 2047;
  s32 best = 0;
  double bestError = std::fabs(value);
  const s32 base = static_cast<s32>(std::floor(estimate));
  for (s32 candidate = base - 1; candidate <= base + 2; ++candidate) {
    if (candidate == 0 || std::abs(candidate) > limit) continue;
    const double error = std::fabs(Reconstruct(candidate, position) - value);
    // Zero is the starting choice and wins ties, since it costs no code of its own. In the case
    // above, a value of 1.5 is equally far from 0 and 3 and stays 0.
    if (error < bestError - 1e-9) {
      bestError = error;
      best = candidate;
    }
  }
  return best;
}

void IntraCoder::WriteBlock(BitWriter& out, const u8* samples, int stride, int component) {
  double f[64], F[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) f[y * 8 + x] = samples[y * stride + x];
  ForwardDct(f, F);
  const CodeBook& book = Codes();

  // DC: an absolute level coded as the difference from the component's predictor.
  const s32 multiplier = 8 >> mCoding.dcPrecision;
  const s32 dcMax = (1 << (8 + mCoding.dcPrecision)) - 1;
  const s32 dc = std::clamp<s32>(static_cast<s32>(std::lround(F[0] / multiplier)), 0, dcMax);
  s32& predictor = mDcPredictor[component];
  const s32 differential = dc - predictor;
  predictor = dc;
  u32 size = 0;
  for (s32 m = std::abs(differential); m; m >>= 1) ++size;
  out.PutCode(component == 0 ? book.dcLuminance[size] : book.dcChrominance[size]);
  // A negative difference is sent as itself plus 2^size - 1, so its top bit is 0 and the decoder
  // can tell the sign. For size 2, +3 is sent as 11, -3 as 00 and -2 as 01.
  if (size) out.Put(static_cast<u32>(differential > 0 ? differential : differential + (1 << size) - 1), size);

  const bool tableOne = !mCoding.mpeg1 && mCoding.intraVlcOne;
  const u8* scan = mCoding.alternateScan ? mpeg::kAlternateScan : mpeg::kZigzagScan;
  int run = 0;
  for (int i = 1; i < 64; ++i) {
    // The scan gives raster positions, so the same index serves the coefficient and its weight in
    // the matrix.
    const s32 level = Quantise(F[scan[i]], scan[i]);
    if (!level) {
      ++run;
      continue;
    }
    const s32 magnitude = std::abs(level);
    const char* code =
        run < kMaxTableRun && magnitude < kMaxTableLevel ? (tableOne ? book.one : book.zero)[run][magnitude] : nullptr;
    if (code) {
      out.PutCode(code);
      out.Put(level < 0 ? 1 : 0, 1);
    } else {
      out.PutCode(Escape());
      out.Put(static_cast<u32>(run), 6);
      if (!mCoding.mpeg1) {
        out.Put(static_cast<u32>(level) & 0xFFF, 12);
      } else if (magnitude < 128) {
        // MPEG-1 escape levels take one byte up to magnitude 127. Beyond that a prefix byte gives
        // the sign: 200 is sent as 0x00, 200 and -200 as 0x80, 56.
        out.Put(static_cast<u32>(level) & 0xFF, 8);
      } else if (level > 0) {
        out.Put(0, 8);
        out.Put(static_cast<u32>(level), 8);
      } else {
        out.Put(0x80, 8);
        out.Put(static_cast<u32>(level + 256), 8);
      }
    }
    run = 0;
  }
  // Zeros after the last level are never written; this code stands for them. A block with no AC
  // levels is just its DC and this code.
  out.PutCode(EndOfBlock(tableOne));
}

void IntraCoder::WriteMacroblock(BitWriter& out, const YcbcrPicture& picture, int mbX, int mbY, bool withQuantiser) {
  out.PutCode("1");  // address increment 1
  if (withQuantiser) {
    out.PutCode("01");  // intra with quantiser scale code
    out.Put(mCoding.quantiserCode, 5);
  } else {
    out.PutCode("1");
  }
  const int w = picture.width, cw = picture.width / 2;
  const u8* y = picture.y.data() + static_cast<size_t>(mbY) * 16 * w + mbX * 16;
  // The block order is fixed by the standard: top left, top right, bottom left and bottom right of
  // Y, then Cb and Cr. The four Y blocks share predictor 0, so each is coded against the one
  // before it.
  WriteBlock(out, y, w, 0);
  WriteBlock(out, y + 8, w, 0);
  WriteBlock(out, y + 8 * w, w, 0);
  WriteBlock(out, y + 8 * w + 8, w, 0);
  const size_t c = static_cast<size_t>(mbY) * 8 * cw + mbX * 8;
  WriteBlock(out, picture.cb.data() + c, cw, 1);
  WriteBlock(out, picture.cr.data() + c, cw, 2);
}

Bytes EncodeIntraColumns(const YcbcrPicture& picture, const IntraCoding& coding, u32 assumedCode) {
  // One coder serves the whole run and is never reset, so the top macroblock of a column is
  // predicted from the bottom of the column before it.
  IntraCoder coder(coding);
  BitWriter out;
  bool first = true;
  for (int x = 0; x < picture.width / 16; ++x)
    for (int y = 0; y < picture.height / 16; ++y) {
      coder.WriteMacroblock(out, picture, x, y, first && coding.quantiserCode != assumedCode);
      first = false;
    }
  out.PutStartCode(0xB7);  // sequence end: IDEC stops at its start code prefix
  return out.Take();
}

Bytes EncodeIntraStream(const YcbcrPicture& picture, const IntraCoding& coding, int frames) {
  BitWriter out;
  // Sequence header: size, square pixels, 25 Hz, variable bit rate, marker, VBV size, no
  // constrained parameters, no matrices.
  out.PutStartCode(0xB3);
  out.PutFields({{static_cast<u32>(picture.width), 12},
                 {static_cast<u32>(picture.height), 12},
                 {1, 4},
                 {3, 4},
                 {0x3FFFF, 18},
                 {1, 1},
                 {112, 10},
                 {0, 3}});
  if (!coding.mpeg1) {
    // Sequence extension: its id, Main profile at Main level, progressive, 4:2:0, no size or rate
    // extensions, marker, low delay.
    out.PutStartCode(0xB5);
    out.PutFields({{1, 4}, {0x48, 8}, {1, 1}, {1, 2}, {0, 4}, {0, 12}, {1, 1}, {0, 8}, {1, 1}, {0, 7}});
  }
  // A closed group of pictures at time 0 (the time code's marker bit in the middle).
  out.PutStartCode(0xB8);
  out.PutFields({{0, 12}, {1, 1}, {0, 12}, {1, 1}, {0, 1}});
  for (int frame = 0; frame < frames; ++frame) {
    // Picture header: temporal reference, I-picture, VBV delay unknown, no extra information.
    out.PutStartCode(0x00);
    out.PutFields({{static_cast<u32>(frame) & 0x3FF, 10}, {1, 3}, {0xFFFF, 16}, {0, 1}});
    if (!coding.mpeg1) {
      // Picture coding extension: its id, no motion (f_codes 15), DC precision, frame picture,
      // not top field first, frame_pred_frame_dct (so no dct_type bits), no concealment, the
      // coding's three switches, no repeat, 4:2:0 and progressive frame, no composite display.
      out.PutStartCode(0xB5);
      out.PutFields({{8, 4},
                     {0xFFFF, 16},
                     {coding.dcPrecision, 2},
                     {3, 2},
                     {0, 1},
                     {1, 1},
                     {0, 1},
                     {coding.nonLinearScale, 1},
                     {coding.intraVlcOne, 1},
                     {coding.alternateScan, 1},
                     {0, 1},
                     {1, 1},
                     {1, 1},
                     {0, 1}});
    }
    IntraCoder coder(coding);
    for (int y = 0; y < picture.height / 16; ++y) {
      // Slice start codes carry the macroblock row counted from 1; code 0 already means a picture
      // header.
      out.PutStartCode(static_cast<u8>(y + 1));
      // Clamped in the same way as in the IntraCoder constructor, so the decoder is told the scale
      // that the levels were made with. The macroblocks below carry no code of their own.
      out.Put(std::clamp<u32>(coding.quantiserCode, 1, 31), 5);
      out.Put(0, 1);
      coder.ResetDc();
      for (int x = 0; x < picture.width / 16; ++x) coder.WriteMacroblock(out, picture, x, y, false);
    }
  }
  out.PutStartCode(0xB7);
  return out.Take();
}

}  // namespace mkdisc

/*
 * Keeps texture records in a caller-given heap and builds the DMA and GIF packets that send their
 * pixels to GS memory. Load and CreateFromPixels first look the name up in the hash table; on a
 * miss MakeNamed allocates a record, SetupImage fills in its format fields, pixels, palette
 * sub-record and stored packet, and Link makes it findable. UploadQwords and WriteUpload later
 * turn a record into display-list quadwords for a VRAM address chosen by the caller. The functions
 * share gTex, and Init has to give it a heap first, because without one the allocations return
 * null.
 */
#include "render/engine/texture.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/heap.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs_memory.h"
#include "platform/gs/gs_registers.h"
#include "render/engine/scene.h"
#include "render/engine/shape.h"
#include "render/engine/still_image.h"

namespace {

constexpr u32 kFolderRoom = 256;
constexpr u32 kPathRoom = 512;
constexpr u32 kNoTextureSize = 8;
constexpr u32 kNullTextureSize = 32;
constexpr u16 kNullMark = 0xDEF7, kNullBackground = 0x0080;

// Init and Clean empty the buckets without freeing any record; the memory stays with the heap, so
// pointers held elsewhere go stale when that heap is reset.
struct ManagerState {
  CHeap* mpHeap = nullptr;
  EngineTexture* mBuckets[kTextureHashBuckets] = {};
  char mFolder[kFolderRoom] = {};
  // Next texture id. MakeNamed reads it and its callers increment it afterwards, also when the
  // load failed, so ids can have gaps. After Init the two internal textures hold 0 and 1, and the
  // first loaded file gets 2.
  u32 mLoadCount = 0;
  EngineTexture* mpNoTexture = nullptr;
  EngineTexture* mpNullTexture = nullptr;
};
ManagerState gTex;

// The internal textures' built-in pixels (program image: a DMA source like the arena).
alignas(16) u16 gNoTexturePixels[kNoTextureSize * kNoTextureSize];
// Aligned to a quadword because the records use this array in place and a DMA reference addresses
// memory in 16-byte steps.
alignas(16) u16 gNullTexturePixels[kNullTextureSize * kNullTextureSize];

// Has to run before Init creates the internal textures: their records point straight at these
// arrays and do not copy them.
void FillBuiltInPixels() {
  for (u16& p : gNoTexturePixels) p = 0xFFFF;
  // A light-grey cross in a frame on a dark background: plainly a missing texture.
  for (u32 y = 0; y < kNullTextureSize; ++y)
    for (u32 x = 0; x < kNullTextureSize; ++x) {
      const bool frame = x == 0 || y == 0 || x == kNullTextureSize - 1 || y == kNullTextureSize - 1;
      // The two diagonals: x == y runs down from the top left, x + y == 31 from the top right.
      const bool cross = x == y || x + y == kNullTextureSize - 1;
      gNullTexturePixels[y * kNullTextureSize + x] = (frame || cross) ? kNullMark : kNullBackground;
    }
}

// Gives zeroed memory or null. The largest free block must exceed the request by at least 64 bytes
// before Alloc is tried. The zero fill matters to callers: padding behind rounded-up pixel data
// and palette entries the file did not supply read as 0.
void* HeapAlloc(u32 bytes) {
  CHeap* h = gTex.mpHeap;
  if (!h || bytes == 0) return nullptr;
  // Running the heap dry is fatal in CHeap; a texture that does not fit is reported and left
  // without pixels instead.
  if (h->LargestFreeBlock() < bytes + 64) return nullptr;
  void* p = h->Alloc(bytes);
  if (p) std::memset(p, 0, bytes);
  return p;
}

EngineTexture* NewRecord() {
  auto* t = static_cast<EngineTexture*>(HeapAlloc(sizeof(EngineTexture)));
  if (t) *t = EngineTexture{};
  return t;
}

char* CopyName(const char* name) {
  const size_t n = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(HeapAlloc(static_cast<u32>(n)));
  if (copy) std::memcpy(copy, name, n);
  return copy;
}

// v & (v - 1) clears the lowest set bit, so it leaves 0 for a single bit: 64 & 63 is 0, but 96 &
// 95 is 64. Zero itself is refused.
bool IsPowerOfTwo(u32 v) { return v && !(v & (v - 1)); }

u32 BitsPerPixel(u32 psm) {
  switch (psm) {
    case tex_psm::k32:
      return 32;
    case tex_psm::k24:
      return 24;
    case tex_psm::k16:
    case tex_psm::k16S:
      return 16;
    case tex_psm::k8:
    case tex_psm::k8H:
      return 8;
    case tex_psm::k4:
    case tex_psm::k4HL:
    case tex_psm::k4HH:
      return 4;
    default:
      return 0;
  }
}

// Page size in pixels. Each case covers 8192 bytes: 64 x 64 x 2, 128 x 64 x 1, 128 x 128 / 2 and
// 64 x 32 x 4. 24-bit pixels share the default because the GS keeps them in 32-bit words.
void PageSize(u32 psm, u8& w, u8& h) {
  switch (BitsPerPixel(psm)) {
    case 16:
      w = 64, h = 64;
      break;
    case 8:
      w = 128, h = 64;
      break;
    case 4:
      w = 128, h = 128;
      break;
    default:
      w = 64, h = 32;
      break;
  }
}

bool IsIndexedPsm(u32 psm) {
  return psm == tex_psm::k8 || psm == tex_psm::k4 || psm == tex_psm::k8H || psm == tex_psm::k4HL ||
         psm == tex_psm::k4HH;
}

// Puts the record at the head of its bucket, so the newest is found first. The name must already
// be set, and there is no check for duplicates here: callers run Find beforehand.
void Link(EngineTexture* t) {
  const u32 b = TextureNameHash(t->mpName);
  t->mpHashLink = gTex.mBuckets[b];
  gTex.mBuckets[b] = t;
}

s16* NewLayerHeads() {
  auto* heads = static_cast<s16*>(HeapAlloc(kTextureLayers * sizeof(s16)));
  if (heads)
    for (int i = 0; i < kTextureLayers; ++i) heads[i] = -1;
  return heads;
}

// Rearranges indexed pixels so that sending them as 32-bit data of `w32` x `h32` puts each texel
// where the GS keeps it in the indexed format at the same base. False (nothing written) when some
// texel would fall outside that rectangle: such data is then sent in its own format.
bool RearrangeIndexed(const u8* src, u32 psm, u32 width, u32 height, u32 tbw, u32 w32, u32 h32, u32 tbw32, u8* dst) {
  const bool four = psm == tex_psm::k4;
  const u32 ph = four ? 128 : 64;
  // An indexed page is 128 texels wide, which is two buffer-width units of 64. For 256 x 256
  // texels of 8 bits, tbw is 4: 4 pages down times 2 across gives 8.
  const u32 indexedPages = ((height + ph - 1) / ph) * ((tbw + 1) / 2);
  const u32 wordPages = ((h32 + 31) / 32) * tbw32;
  const u32 pages = (indexedPages > wordPages ? indexedPages : wordPages) + 1;
  if (pages > 128) return false;  // beyond 1 MB the data goes unchanged
  const u32 words = pages * (gs::kPageBytes / 4);
  // Lookup table from a word of GS memory to its position in the 32-bit picture, with -1 for words
  // the picture does not cover. The first pass fills it by walking the 32-bit rectangle; the
  // second walks the indexed texels and looks up where each one's word is sent from. It is arena
  // scratch, released below on success and failure alike.
  auto* where = static_cast<s32*>(ee::ArenaAlloc(words * 4, 16));
  if (!where) return false;
  for (u32 i = 0; i < words; ++i) where[i] = -1;
  for (u32 y = 0; y < h32; ++y)
    for (u32 x = 0; x < w32; ++x) {
      const u32 word = gs::PixelAddress(tex_psm::k32, 0, tbw32, x, y).byte / 4;
      if (word < words) where[word] = static_cast<s32>(y * w32 + x);
    }
  bool ok = true;
  // Bytes that no texel reaches stay 0, and the 4-bit case needs defined contents because it
  // merges one nibble into the byte already there.
  std::memset(dst, 0, static_cast<size_t>(w32) * h32 * 4);
  for (u32 y = 0; y < height && ok; ++y)
    for (u32 x = 0; x < width; ++x) {
      const gs::PixelPlace place = gs::PixelAddress(psm, 0, tbw, x, y);
      const u32 word = place.byte / 4;
      if (word >= words || where[word] < 0) {
        // The break leaves this row and the ok test ends the outer loop. Earlier texels may
        // already be in dst by then, so the caller must throw the buffer away.
        ok = false;
        break;
      }
      u8* out = dst + static_cast<size_t>(where[word]) * 4 + (place.byte & 3);
      if (four) {
        // Texels are counted straight through the picture with no padding at row ends, low nibble
        // first: texel 5 is the high nibble of byte 2. SetupImage lets only power-of-two widths of
        // 32 or more get here with 4-bit data, so a row always ends on a whole byte.
        const u32 i = y * width + x;
        const u8 v = (src[i / 2] >> ((i & 1) * 4)) & 0xF;
        *out = static_cast<u8>(place.nibble ? ((*out & 0x0F) | v << 4) : ((*out & 0xF0) | v));
      } else {
        *out = src[static_cast<size_t>(y) * width + x];
      }
    }
  ee::ArenaFree(where);
  return ok;
}

u32 AlignedBytes(u32 bytes) { return (bytes + 15) & ~15u; }

// Room in the texture heap for `bytes` of pixels (an owned copy), with the out-of-memory report.
u8* PixelRoom(u32 bytes) {
  // Rounded up because DMA moves whole quadwords: 100 bytes get 112, and the last 12 are zeros
  // from HeapAlloc.
  auto* p = static_cast<u8*>(HeapAlloc(AlignedBytes(bytes)));
  if (!p) DebugPrintf("EngineTextureManagementHeap(): out of memory!\n");
  return p;
}

// Clears the old field before setting it, so SetupImage can call this again once rearranging has
// changed the upload width. The field has 5 bits; higher bits of tbw are dropped.
void SetUploadTbw(EngineTexture* t, u32 tbw) {
  t->mState = (t->mState & ~(0x1Fu << tex_state::kUploadTbwShift)) | ((tbw & 0x1F) << tex_state::kUploadTbwShift);
}

// Size in units of 64 bytes, rounded up to whole 256-byte GS blocks, so the result is a multiple
// of 4. A 256 x 256 8-bit texture gives (65536 + 255) / 64 = 1027, cut to 1024. When the sides
// differ, each is first raised to at least a page: 256 x 16 in 8 bits counts as 256 x 64, which is
// 256 units or two pages.
u32 VramUnits(const EngineTexture* t, u32 psm) {
  const u32 lw = t->Log2Width(), lh = t->Log2Height();
  u32 units;
  if (lw == lh) {
    units = ((1u << lh) * t->mRowBytes + 255) / 64;
  } else {
    const u32 w = (1u << lw) > t->mPageWidth ? (1u << lw) : t->mPageWidth;
    const u32 h = (1u << lh) > t->mPageHeight ? (1u << lh) : t->mPageHeight;
    units = (BitsPerPixel(psm) / 4 * w * h + 511) / 128;
  }
  return units & ~3u;
}

// The stored upload packet of a record: bands of whole rows, each a CNT of the transfer registers
// and an IMAGE tag, then a REF of the band's pixels; a RET after the last band.
void BuildUploadPacket(EngineTexture* t, bool palette) {
  // Without pixels no packet is made, and mpUploadPacket stays as it was.
  if (!t->mpPixels || t->mPixelBytes == 0) return;
  const u32 rowBytes = t->mUploadRowBytes ? t->mUploadRowBytes : 1;
  // A palette goes out as one band; pixels are cut so that a band holds at most kTextureBandBytes,
  // but never less than one row.
  u32 rowsPerBand = palette ? t->mUploadHeight : kTextureBandBytes / rowBytes;
  if (rowsPerBand == 0) rowsPerBand = 1;
  const u32 bands = (t->mUploadHeight + rowsPerBand - 1) / rowsPerBand;
  if (bands == 0) return;
  // The first band takes 5 quadwords (DMA tag, three registers, IMAGE tag), later ones 6 because
  // they add a GIF tag; then one reference per band and the final return. Two bands need 5 + 6 + 2
  // + 1 = 14. This must match what the loop writes.
  const u32 qwords = 5 + (bands - 1) * 6 + bands + 1;
  auto* p = static_cast<u64*>(HeapAlloc(qwords * 16));
  // The record stays usable without the packet: WriteUpload then writes the transfers into the
  // list itself.
  if (!p) {
    DebugPrintf("EngineTextureManagementHeap(): out of memory!\n");
    return;
  }
  t->mpUploadPacket = p;
  u64* w = p;
  u32 row = 0;
  for (u32 b = 0; b < bands; ++b) {
    const u32 rows = (t->mUploadHeight - row) < rowsPerBand ? (t->mUploadHeight - row) : rowsPerBand;
    const u32 bytes = rows * rowBytes;
    const u32 dataQwords = (bytes + 15) / 16;
    w[0] = dma::MakeTag(b == 0 ? 4 : 5, dma::tag::kCnt);
    w[1] = 0;
    w += 2;
    // The first band has no GIF tag because WriteUpload supplies it: that tag announces four
    // registers, BITBLTBUF in the list and the three written here. Changing the number or order of
    // registers in one place means changing the other.
    if (b > 0) {
      gif::EncodeTag(gif::MakeTag(3, false, gif::Format::kPacked, {gif::desc::kAd}), w[0], w[1]);
      w += 2;
    }
    w[0] = gs::MakeTrxpos(0, 0, 0, row);
    w[1] = gs::reg::kTrxpos;
    w[2] = gs::MakeTrxreg(t->mUploadWidth, rows);
    w[3] = gs::reg::kTrxreg;
    // TRXDIR goes last because writing it starts the transfer with the position and size set
    // before it; 0 means host to local memory.
    w[4] = 0;
    w[5] = gs::reg::kTrxdir;
    w += 6;
    gif::EncodeTag(gif::MakeTag(dataQwords, false, gif::Format::kImage, {}), w[0], w[1]);
    w += 2;
    // The packet keeps the address of the pixels, not a copy, so they must not move or be freed
    // while it can still be sent.
    w[0] = dma::MakeTag(dataQwords, dma::tag::kRef, ee::ToPhysical(t->mpPixels + static_cast<size_t>(row) * rowBytes));
    w[1] = 0;
    w += 2;
    row += rows;
  }
  w[0] = dma::MakeTag(0, dma::tag::kRet);
  w[1] = 0;
}

// Pixel and palette set-up of one record (the image set-up of every load and creation).
void SetupImage(EngineTexture* t, u32 width, u32 height, u32 psm, const u8* pixels, u32 pixelBytes, const u8* palette,
                u32 paletteAcross, u32 paletteRows, u32 flags) {
  // With kInPlace the record uses the caller's memory and changes it: 32-bit alpha and palette
  // entries are converted where they lie. That memory must outlive the record and must not be set
  // up twice, since alpha 255 would become 128 and then 64.
  const bool inPlace = (flags & tex_flag::kInPlace) != 0;
  t->mWidth = static_cast<u16>(width);
  t->mHeight = static_cast<u16>(height);
  const u32 lw = TextureLog2Up(width), lh = TextureLog2Up(height);
  // The format is stored twice: the low six bits say how the pixels are sent, the second field
  // keeps the texture's own format. They part below when indexed data or a still image is sent as
  // 32-bit.
  t->mFormat = (t->mFormat & ~0x000FFFFFu) | (psm & 0x3F) | (psm & 0x3F) << tex_format::kPsmShift |
               lw << tex_format::kLog2WidthShift | lh << tex_format::kLog2HeightShift;
  t->mFormat = (t->mFormat & ~(7u << tex_format::kLevelsShift)) | 1u << tex_format::kLevelsShift;
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) t->mState |= tex_state::kNonPowerOfTwo;
  // The share of the power-of-two rectangle that the picture fills: 100 pixels in 128 give
  // 0.78125.
  t->mUScale = width ? static_cast<f32>(width) / static_cast<f32>(1u << lw) : 1.0f;
  t->mVScale = height ? static_cast<f32>(height) / static_cast<f32>(1u << lh) : 1.0f;
  PageSize(psm, t->mPageWidth, t->mPageHeight);
  t->mRowBytes = static_cast<u16>(TexturePitch(psm, width));
  // Buffer width in units of 64 pixels. A texture narrower than its page takes the page's width:
  // 64 texels of 8 bits give 2, because that page is 128 wide. A 256-pixel 32-bit texture gives 4.
  const u32 tbw = (1u << lw) < t->mPageWidth ? ((t->mPageWidth / 64) > 1 ? t->mPageWidth / 64 : 1)
                                             : ((width / 64) > 1 ? width / 64 : 1);
  t->mState = (t->mState & ~(0x1Fu << tex_state::kTbwShift)) | (tbw & 0x1F) << tex_state::kTbwShift;
  if (flags & tex_flag::kMultiImage) {
    t->mFormat |= tex_format::kMultiImage;
  }
  if (IsIndexedPsm(psm)) t->mFormat |= tex_format::kIndexed;
  t->mUploadWidth = static_cast<u16>(width);
  t->mUploadHeight = static_cast<u16>(height);
  SetUploadTbw(t, tbw);
  if (flags & tex_flag::kBands16) t->mState |= tex_state::kBanded;

  // Marks the palette indices the pixels use, so that a translucent entry no pixel refers to does
  // not flag the palette as translucent further down.
  bool used[256] = {};
  const u32 naturalBytes = TexturePitch(psm, width) * height;
  // Tested before the size check because compressed data is normally smaller than the full picture
  // and would fail it.
  if (pixels && IpuIsImage(pixels) && pixelBytes >= 8) {
    u32 word = 0;
    std::memcpy(&word, pixels + 4, 4);
    // Rounded up to 64 bytes, or, when the caller gave less than that, down to whole quadwords: a
    // length of 1000 becomes 1024, but with 1010 bytes given it becomes 1008.
    u32 length = ((word & 0xFFFFF) + 63) & ~63u;
    if (length > pixelBytes) length = pixelBytes & ~15u;
    t->mFormat |= tex_format::kIpuStill;
    t->mFormat = (t->mFormat & ~tex_format::kUploadPsmMask) | tex_psm::k32;
    t->mPixelBytes = length;
    if (inPlace) {
      t->mpPixels = const_cast<u8*>(pixels);
    } else if ((t->mpPixels = PixelRoom(length))) {
      std::memcpy(t->mpPixels, pixels, length);
    }
  } else if (pixels && naturalBytes && pixelBytes >= naturalBytes) {
    // Reached only when the data covers the whole picture. Otherwise, and for formats without a
    // case here, the record is given no pixels.
    switch (psm) {
      case tex_psm::k32: {
        u8* out = inPlace ? const_cast<u8*>(pixels) : PixelRoom(naturalBytes);
        if (out) {
          if (out != pixels) std::memcpy(out, pixels, naturalBytes);
          // Brings alpha from 0-255 to the GS range, where 128 is fully opaque: 255 becomes 128, 1
          // stays 1 and 0 stays 0. Starting at 3 picks the top byte of each little-endian pixel.
          for (u32 i = 3; i < naturalBytes; i += 4) out[i] = static_cast<u8>((out[i] + 1) / 2);
        }
        t->mpPixels = out;
        t->mPixelBytes = naturalBytes;
        break;
      }
      case tex_psm::k24:
      case tex_psm::k16:
      case tex_psm::k16S: {
        // Both format fields become k16. The pitch and size worked out from k16S still hold, as
        // both formats take 2 bytes per pixel.
        if (psm == tex_psm::k16S) t->mFormat = (t->mFormat & ~0xFFFu) | tex_psm::k16 | tex_psm::k16 << 6;
        u8* out = inPlace ? const_cast<u8*>(pixels) : PixelRoom(naturalBytes);
        if (out && out != pixels) std::memcpy(out, pixels, naturalBytes);
        t->mpPixels = out;
        t->mPixelBytes = naturalBytes;
        break;
      }
      case tex_psm::k8:
      case tex_psm::k4: {
        const bool eight = psm == tex_psm::k8;
        if (eight) {
          for (u32 i = 0; i < naturalBytes; ++i) used[pixels[i]] = true;
        } else {
          // 4-bit pixels are not scanned; all entries count as used.
          for (bool& u : used) u = true;
        }
        bool rearrange = (flags & tex_flag::kRearrange) != 0;
        if (!eight && rearrange) {
          // 4-bit data is rearranged only if both sides are powers of two up to 1024 and are
          // either at least 128 each or equal and at least 32: 64 x 64 qualifies, 128 x 64 does
          // not.
          const bool sides = (width >= 128 && height >= 128) || (width == height && width >= 32);
          rearrange = sides && IsPowerOfTwo(width) && IsPowerOfTwo(height) && width <= 1024 && height <= 1024;
        }
        u8* out = nullptr;
        if (rearrange) {
          // Whole GS blocks (16 x 16 texels of 8 bits, 32 x 16 of 4) as 32-bit blocks of 8 x 8.
          const u32 w32 = eight ? ((width + 15) / 16) * 8 : ((width + 31) / 32) * 16;
          // A block is 256 bytes either way: 16 x 16 8-bit texels become 8 x 8 words, 32 x 16
          // 4-bit texels become 16 x 4. So 256 x 128 in 8 bits is sent as 128 x 64, and 256 x 256
          // in 4 bits also as 128 x 64.
          const u32 h32 = eight ? ((height + 15) / 16) * 8 : ((height + 15) / 16) * 4;
          const u32 uploadWidth = eight ? (width + 1) / 2 : (width + 1) / 2;
          const u32 tbw32 = uploadWidth <= (eight ? 64u : 64u) ? 1 : uploadWidth / 64;
          const u32 bytes = w32 * h32 * 4;
          // Rearranged pixels get memory of their own even with kInPlace, because the source is
          // still being read while they are written.
          out = PixelRoom(bytes);
          if (out && RearrangeIndexed(pixels, psm, width, height, tbw, w32, h32, tbw32, out)) {
            t->mFormat = (t->mFormat & ~tex_format::kUploadPsmMask) | tex_psm::k32;
            t->mUploadWidth = static_cast<u16>(w32);
            t->mUploadHeight = static_cast<u16>(h32);
            SetUploadTbw(t, tbw32);
            t->mpPixels = out;
            t->mPixelBytes = bytes;
            break;
          }
          // Given back before the plain copy is allocated, so the fallback can use the same room.
          if (out) gTex.mpHeap->Free(out);
          out = nullptr;
        }
        out = inPlace ? const_cast<u8*>(pixels) : PixelRoom(naturalBytes);
        if (out && out != pixels) std::memcpy(out, pixels, naturalBytes);
        const u32 uploadTbw = eight ? (width <= 64u ? 1 : width / 64) : tbw;
        SetUploadTbw(t, uploadTbw);
        t->mpPixels = out;
        t->mPixelBytes = naturalBytes;
        break;
      }
      default:
        break;
    }
  }
  // Worked out after the switch because rearranging changes the upload format and width: 256
  // texels of 8 bits sent as 128 words make 512 bytes a row.
  t->mUploadRowBytes = static_cast<u16>(TexturePitch(t->UploadPsm(), t->mUploadWidth));
  // The VRAM size follows the texture's own format, not the upload format. The low bit is a mark
  // outside the size, which is a multiple of 4.
  t->mVramSize = static_cast<u16>(VramUnits(t, psm) | 1u);

  if ((palette || (flags & tex_flag::kForcePalette)) && IsIndexedPsm(psm)) {
    // Multi-image textures take the slot count from the low byte of the flags, or 1 if the count
    // bits are clear; others have just the palette slot.
    const u32 slots = (flags & tex_flag::kMultiImage) ? ((flags & tex_flag::kSlotCountMask) ? flags & 0xFF : 1) : 1;
    auto* subs = static_cast<EngineTexture*>(HeapAlloc(slots * sizeof(EngineTexture)));
    if (subs) {
      for (u32 i = 0; i < slots; ++i) {
        subs[i] = EngineTexture{};
        subs[i].mId = kTextureIdSubRecord;
        subs[i].mFormat = 7u << tex_format::kChainShift;
      }
      t->mpSubRecords = subs;
      t->mSlotCapacity = static_cast<u8>(slots);
      // Slot 0 is taken by the palette even when kForcePalette came without palette data, so
      // AddImage starts at slot 1.
      t->mUsedSlots = 1;
      EngineTexture* p = &subs[0];
      const bool eight = psm == tex_psm::k8 || psm == tex_psm::k8H;
      const u32 across = paletteAcross ? paletteAcross : (eight ? 16 : 8);
      const u32 rows = paletteRows ? paletteRows : (eight ? 16 : 2);
      p->mWidth = p->mUploadWidth = static_cast<u16>(eight ? 16 : 8);
      p->mHeight = p->mUploadHeight = static_cast<u16>(eight ? 16 : 2);
      p->mFormat |= tex_psm::k32 | tex_psm::k32 << 6;
      p->mRowBytes = p->mUploadRowBytes = static_cast<u16>(p->mWidth * 4);
      p->mVramSize = static_cast<u16>(eight ? 16 : 4);
      SetUploadTbw(p, 1);
      const u32 entries = p->mWidth * p->mHeight;
      // The record holds a full 256 or 16 entries whatever the file supplies. A 16 x 8 palette for
      // 8-bit pixels gives 128 entries and the other 128 stay 0.
      const u32 given = across * rows < entries ? across * rows : entries;
      if (palette) {
        // A short palette is copied even with kInPlace, because the loop below reads and writes
        // all entries and would run past the caller's data.
        u8* out = inPlace && given == entries ? const_cast<u8*>(palette) : PixelRoom(entries * 4);
        if (out) {
          if (out != palette) std::memcpy(out, palette, given * 4);
          p->mpPixels = out;
          p->mPixelBytes = entries * 4;
          for (u32 i = 0; i < entries; ++i) {
            u32 c;
            std::memcpy(&c, out + i * 4, 4);
            // The low byte becomes the alpha and the colour is dropped: 0x000000C0 turns into
            // 0xC0000000. Halving and the translucency test are skipped.
            if (flags & tex_flag::kAlphaOnlyPalette) {
              c <<= 24;
            } else {
              // Index order of storage position i (bits 3 and 4 swapped for 256 entries).
              const u32 index = eight ? ((i & ~0x18u) | (i & 0x08) << 1 | (i & 0x10) >> 1) : i;
              // Tests the alpha as supplied, so it must come before the halving: a halved alpha is
              // at most 0x80 and would count every used entry as translucent. The used table is
              // indexed by pixel value, hence the converted index: storage position 8 holds entry
              // 16.
              if (index < 256 && used[index] && c < 0xF0000000u) t->mState |= tex_state::kTranslucentPalette;
              if (flags & tex_flag::kHalvePaletteAlpha) {
                const u32 a = c >> 24;
                c = (c & 0x00FFFFFFu) | ((a + 1) / 2) << 24;
              }
            }
            std::memcpy(out + i * 4, &c, 4);
          }
          if (flags & tex_flag::kAlphaOnlyPalette) t->mState |= tex_state::kAlphaOnlyPalette;
        }
      }
    }
  }
  // Render targets and frame views have no pixels to send. Multi-image and banded textures are
  // left to WriteUpload, and still images need the IPU feed and strips instead of a plain packet.
  const bool special = (t->mState & (tex_state::kRenderTarget | tex_state::kRenderTargetUnbound)) ||
                       (t->mFormat & tex_format::kFrameView);
  if (!special && !(flags & (tex_flag::kMultiImage | tex_flag::kBands16))) {
    if (!(t->mFormat & tex_format::kIpuStill)) BuildUploadPacket(t, false);
    if (t->mpSubRecords && t->mpSubRecords[0].mpPixels) BuildUploadPacket(&t->mpSubRecords[0], true);
  }
}

EngineTexture* MakeNamed(const char* name, u32 width, u32 height, const u8* pixels, u32 pixelBytes, const u8* palette,
                         u32 across, u32 rows, u32 psm, u32 flags) {
  EngineTexture* t = NewRecord();
  if (!t) {
    DebugPrintf("EngineTextureManagementHeap(): out of memory!\n");
    return nullptr;
  }
  t->mId = static_cast<s16>(gTex.mLoadCount);
  t->mpLayerHeads = NewLayerHeads();
  t->mpName = CopyName(name);
  if (!t->mpName || !t->mpLayerHeads) {
    DebugPrintf("EngineTextureManagementHeap(): out of memory!\n");
    return nullptr;
  }
  SetupImage(t, width, height, psm, pixels, pixelBytes, palette, across, rows, flags);
  if (!t->mpPixels && pixels) DebugPrintf("EngineTextureManagementHeap(): out of memory!\n");
  // Linked last, so Find cannot return a half-built record. A record whose pixels did not fit is
  // still linked and returned; its null mpPixels makes the upload functions give 0.
  Link(t);
  return t;
}

u32 ShapePsm(u8 type) {
  switch (type) {
    case shape_type::k4Bit:
      return tex_psm::k4;
    case shape_type::k8Bit:
      return tex_psm::k8;
    case shape_type::k16Bit:
      return tex_psm::k16;
    case shape_type::k24Bit:
      return tex_psm::k24;
    default:
      return tex_psm::k32;
  }
}

// Bytes of a slot's level that the shape file holds.
u32 LevelBytes(const cSHAPE::Slot& s, u32 level) {
  // With 0 bytes SetupImage takes no pixels, so a level missing from the file becomes a record
  // without data.
  return level < s.mLevelCount ? ShapeLevelBytes(s.mImage.mType, s.mImage.mWidth, s.mImage.mHeight, level) : 0;
}

// Must be given the head of the list, which alone keeps the level count. SetupImage starts it at
// 1, so the first added level makes it 2; the field has three bits.
void AppendLevel(EngineTexture* first, EngineTexture* level) {
  EngineTexture* last = first;
  while (last->mpNext) last = last->mpNext;
  last->mpNext = level;
  const u32 count = first->LevelCount() + 1;
  first->mFormat = (first->mFormat & ~(7u << tex_format::kLevelsShift)) | (count & 7) << tex_format::kLevelsShift;
}

EngineTexture* MakeLevel(u32 chain, u32 width, u32 height, u32 psm, const u8* pixels, u32 bytes, u32 flags) {
  EngineTexture* t = NewRecord();
  if (!t) return nullptr;
  t->mId = kTextureIdLevel;
  t->mFormat = (chain & 7) << tex_format::kChainShift;
  // Levels get no palette of their own, so the palette is null and kForcePalette is masked off.
  SetupImage(t, width, height, psm, pixels, bytes, nullptr, 0, 0, flags & ~tex_flag::kForcePalette);
  // The chain position is written again because SetupImage rewrites parts of mFormat. The level
  // count is cleared, as the first record counts for the whole list.
  t->mFormat = (t->mFormat & ~(7u << tex_format::kChainShift)) | (chain & 7) << tex_format::kChainShift;
  t->mFormat &= ~(7u << tex_format::kLevelsShift);
  return t;
}

}  // namespace

// Bytes per row as the data is sent, so 24-bit pixels take 3. An odd 4-bit width rounds up: 33
// texels take 17 bytes. The 0 for an unknown format makes SetupImage skip the pixels.
u32 TexturePitch(u32 psm, u32 width) {
  switch (psm) {
    case tex_psm::k32:
      return width * 4;
    case tex_psm::k24:
      return width * 3;
    case tex_psm::k16:
    case tex_psm::k16S:
      return width * 2;
    case tex_psm::k8:
    case tex_psm::k8H:
      return width;
    case tex_psm::k4:
    case tex_psm::k4HL:
    case tex_psm::k4HH:
      return (width + 1) / 2;
    default:
      DebugPrintf("EngineTexture::CalculatePitch on unknown texture format\n");
      return 0;
  }
}

// Sums the bytes with A-Z folded to lower case, because Find compares without case and "Sky" and
// "sky" must land in one bucket. Order does not count: "ab" and "ba" both give 195. A null name
// gives 0.
u32 TextureNameHash(const char* name) {
  u32 sum = 0;
  for (const char* c = name; c && *c; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    sum += (ch >= 'A' && ch <= 'Z') ? ch + ('a' - 'A') : ch;
  }
  return sum & 0xFF;
}

// Smallest power of two that holds v: 64 gives 6, 100 gives 7, 0 and 1 give 0. It stops at 15.
u32 TextureLog2Up(u32 v) {
  u32 l = 0;
  while ((1u << l) < v && l < 15) ++l;
  return l;
}

void EngineTextureManager::Init(CHeap* heap) {
  gTex.mLoadCount = 0;
  for (auto& b : gTex.mBuckets) b = nullptr;
  // A null heap is reported and the one set earlier, if any, stays in use. This has to come before
  // the two creations below, which allocate from it.
  if (!heap)
    DebugPrintf("EngineTextureManager::Init() heap passed was NULL...\n");
  else
    gTex.mpHeap = heap;
  gTex.mFolder[0] = '\0';
  FillBuiltInPixels();
  gTex.mpNoTexture = CreateFromPixels("InternalNoTexture", kNoTextureSize, kNoTextureSize, gNoTexturePixels, nullptr,
                                      tex_psm::k16, tex_flag::kInPlace);
  gTex.mpNullTexture = CreateFromPixels("InternalNullTexture", kNullTextureSize, kNullTextureSize, gNullTexturePixels,
                                        nullptr, tex_psm::k16, tex_flag::kInPlace);
}

// Forgets the records but keeps the heap and folder. Until the next Init the null texture is a
// null pointer, so a failed Load returns null.
void EngineTextureManager::Clean() {
  gTex.mLoadCount = 0;
  for (auto& b : gTex.mBuckets) b = nullptr;
  gTex.mpNoTexture = nullptr;
  gTex.mpNullTexture = nullptr;
}

// The prefix is joined to the name as it stands, so it must end with its own separator. Beyond 255
// characters it is cut.
void EngineTextureManager::SetFolder(const char* prefix) {
  std::snprintf(gTex.mFolder, sizeof gTex.mFolder, "%s", prefix ? prefix : "");
}

EngineTexture* EngineTextureManager::Find(const char* name) {
  if (!name) return nullptr;
  for (EngineTexture* t = gTex.mBuckets[TextureNameHash(name)]; t; t = t->mpHashLink)
    if (t->mpName && strcasecmp(t->mpName, name) == 0) return t;
  return nullptr;
}

s32 EngineTextureManager::GetId(const char* name) {
  const EngineTexture* t = Find(name);
  return t ? t->mId : -1;
}

u32 EngineTextureManager::LoadCount() { return gTex.mLoadCount; }
CHeap* EngineTextureManager::Heap() { return gTex.mpHeap; }
EngineTexture* EngineTextureManager::NoTexture() { return gTex.mpNoTexture; }
EngineTexture* EngineTextureManager::NullTexture() { return gTex.mpNullTexture; }

// A name already present returns the existing record, whatever flags are passed this time.
// Failures give the null texture, so callers get a drawable record as long as Init could create
// it.
EngineTexture* EngineTextureManager::Load(const char* name, u32 flags) {
  if (!name) return gTex.mpNullTexture;
  if (EngineTexture* t = Find(name)) return t;
  char path[kPathRoom];
  const int n = std::snprintf(path, sizeof path, "%s%s.ssh", gTex.mFolder, name);
  // With kInPlace the pixels stay in the shape's file data, which is then never closed.
  cSHAPE file;
  cSHAPE* shape = &file;
  EngineTexture* result = nullptr;
  // snprintf returns the length it wanted, so a path that did not fit is refused here and no file
  // is opened under a shortened name.
  const bool opened = n > 0 && n < static_cast<int>(sizeof path) && cSHAPE::Open(shape, path);
  if (opened) {
    const cSHAPE::Slot& s0 = shape->mSlots[0];
    if (shape->mImageCount == 0) {
      cSHAPE::Close(shape);
      ++gTex.mLoadCount;
      return gTex.mpNullTexture;
    }
    const u32 psm = ShapePsm(s0.mImage.mType);
    result = MakeNamed(name, s0.mImage.mWidth, s0.mImage.mHeight, s0.mpLevels[0], LevelBytes(s0, 0), s0.mpPalette,
                       s0.mPalette.mWidth, s0.mPalette.mHeight, psm, flags);
    if (result) {
      // Levels come from one of two places: further images in the file, or the smaller levels
      // stored with a single image. Further images of 15 pixels or less on a side are skipped, but
      // the rest keep their file index as chain position.
      if (shape->mCount > 1) {
        for (s32 i = 1; i < shape->mImageCount && result->LevelCount() < kShapeMaxLevels; ++i) {
          const cSHAPE::Slot& s = shape->mSlots[i];
          if (s.mImage.mWidth <= 15 || s.mImage.mHeight <= 15) continue;
          EngineTexture* level = MakeLevel(static_cast<u32>(i), s.mImage.mWidth, s.mImage.mHeight,
                                           ShapePsm(s.mImage.mType), s.mpLevels[0], LevelBytes(s, 0), flags);
          if (level) AppendLevel(result, level);
        }
      } else if (s0.mImage.ExtraLevels() && s0.mImage.mWidth >= 32 && s0.mImage.mHeight >= 32) {
        const u32 extra = s0.mLevelCount ? s0.mLevelCount - 1 : 0;
        for (u32 l = 1; l <= extra; ++l) {
          const u32 w = s0.mImage.mWidth >> l, h = s0.mImage.mHeight >> l;
          EngineTexture* level = MakeLevel(l, w, h, psm, s0.mpLevels[l], LevelBytes(s0, l), flags);
          if (level) AppendLevel(result, level);
          // Checked after the level is added, so the first one under 32 on a side is still kept:
          // 128 x 128 gets 64, 32 and 16, if the file holds them.
          if (w < 32 || h < 32) break;
        }
      }
    }
    // The pixels have been copied into the heap by now, so the file data can go.
    if (!(flags & tex_flag::kInPlace)) cSHAPE::Close(shape);
  }
  ++gTex.mLoadCount;
  return result ? result : gTex.mpNullTexture;
}

EngineTexture* EngineTextureManager::CreateFromPixels(const char* name, u32 width, u32 height, void* pixels,
                                                      void* palette, u32 format, u32 flags) {
  char full[kPathRoom];
  // The physical address in hex is part of the name, so one name with two pixel buffers makes two
  // textures, while the same pair finds the first again. A later Find needs this full name. Pixels
  // must hold pitch times height bytes, as the size is computed and not passed in.
  std::snprintf(full, sizeof full, "%s%lX", name ? name : "", static_cast<unsigned long>(ee::ToPhysical(pixels)));
  if (EngineTexture* t = Find(full)) return t;
  const u32 bytes = pixels ? TexturePitch(format, width) * height : 0;
  EngineTexture* t =
      MakeNamed(full, width, height, static_cast<const u8*>(pixels), bytes, static_cast<const u8*>(palette),
                format == tex_psm::k8 ? 16 : 8, format == tex_psm::k8 ? 16 : 2, format, flags);
  ++gTex.mLoadCount;
  return t;
}

EngineTexture* EngineTextureManager::CreateRenderTexture(const char* name, u32 count) {
  if (EngineTexture* t = Find(name)) return t;
  EngineTexture* previous = nullptr;
  EngineTexture* first = nullptr;
  for (u32 i = 0; i < count; ++i) {
    EngineTexture* t = NewRecord();
    if (!t) break;
    // Records start unbound, without size or pixels; SetRenderTargetChain gives them both state
    // and dimensions.
    t->mState |= tex_state::kRenderTargetUnbound;
    t->mFormat = (i % kTextureMaxChain) << tex_format::kChainShift | 1u << tex_format::kLevelsShift;
    t->mId = kTextureIdLevel;
    t->mpNext = previous;
    previous = t;
    if (!first) {
      first = t;
      t->mId = static_cast<s16>(gTex.mLoadCount);
      t->mpName = CopyName(name ? name : "");
      t->mpLayerHeads = NewLayerHeads();
      if (t->mpName) Link(t);
    }
  }
  ++gTex.mLoadCount;
  // Each record's next is the one made before it: the chain starts at the last record made, but
  // the named first record is the handle.
  return first;
}

s32 EngineTexture::SetRenderTargetChain(EngineTexture* texture, SceneContext* context, u32 width, u32 height,
                                        u32 format) {
  // The chain runs from the newest record back to the first; walk the records from the handle.
  for (EngineTexture* t = texture; t; t = t->mpNext) {
    t->mState = (t->mState | tex_state::kRenderTarget) & ~tex_state::kRenderTargetUnbound;
    // Only the chain position survives; flags such as indexed or frame view from an earlier use
    // are dropped before SetupImage sets the format anew.
    const u32 keep = t->mFormat & (7u << tex_format::kChainShift);
    t->mFormat = keep;
    t->mpPixels = nullptr;
    SetupImage(t, width, height, format, nullptr, 0, nullptr, 0, 0, 0);
    t->mFormat = (t->mFormat & ~(7u << tex_format::kChainShift)) | keep;
    t->mVramSize |= 1;
    // For a render target this field holds the scene context, not a packet. WriteUpload does not
    // send it because it returns early while mpPixels is null.
    t->mpUploadPacket = context;
    // Each further record is half the size, but at least 1: 256 x 64, then 128 x 32.
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  return 1;
}

s32 EngineTexture::SetFromContext(EngineTexture* texture, s32 context, bool alphaView) {
  if (!texture) return 0;
  SceneState& s = Scene::State();
  if (context < 0 || context >= kSceneMaxContexts) return 0;
  const SceneContext& c = s.mContexts[context];
  // The alpha view reads the top byte of the frame's pixels as 8-bit indices, which is why it
  // forces a palette record below.
  const u32 psm = alphaView ? tex_psm::k8H : static_cast<u32>(c.mFramePsm);
  const u32 keep = texture->mFormat & (7u << tex_format::kChainShift);
  SetupImage(texture, static_cast<u32>(c.mWidth), static_cast<u32>(c.mHeight), psm, nullptr, 0, nullptr, 0, 0,
             alphaView ? tex_flag::kForcePalette : 0);
  texture->mFormat = (texture->mFormat & ~(7u << tex_format::kChainShift)) | keep | tex_format::kFrameView;
  // The frame buffer's own width replaces the one SetupImage derived, since the texture reads
  // memory laid out by the context.
  const u32 tbw = c.mFrameWidthUnits ? c.mFrameWidthUnits : 1;
  texture->mState = (texture->mState & ~(0x1Fu << tex_state::kTbwShift)) | (tbw & 0x1F) << tex_state::kTbwShift;
  texture->mState &= ~tex_state::kRenderTargetUnbound;
  // Pages become 256-byte blocks, 32 to a page: page 2 is block 64. The size counts 64-byte units,
  // 128 to a page, hence the shift by 7; the low seven bits keep their earlier value, mark
  // included.
  texture->mVramAddress = static_cast<u16>(c.mFramePage * 32u);
  texture->mVramSize = static_cast<u16>((texture->mVramSize & 0x7Fu) | (static_cast<u32>(c.mFramePages) << 7));
  return 1;
}

s32 EngineTexture::AddImage(EngineTexture* texture, const EngineTextureImage& image) {
  if (!texture || !(texture->mFormat & tex_format::kMultiImage) || !texture->mpSubRecords) return -1;
  if (texture->mUsedSlots >= texture->mSlotCapacity) return -1;
  const s32 slot = texture->mUsedSlots++;
  EngineTexture& r = texture->mpSubRecords[slot];
  // Only the pointer is stored, so the caller's pixels must stay valid while the slot is in use.
  // The result is the slot number, or -1 if the texture takes no images or is full.
  r.mpPixels = image.mpPixels;
  r.mWidth = r.mUploadWidth = image.mWidth;
  r.mHeight = r.mUploadHeight = image.mHeight;
  r.mFormat = (r.mFormat & ~0xFFFu) | (image.mFormat & 0x3F) | (image.mFormat & 0x3F) << 6;
  r.mRowBytes = r.mUploadRowBytes = static_cast<u16>(TexturePitch(image.mFormat, image.mWidth));
  r.mPixelBytes = r.mRowBytes * image.mHeight;
  // Same 64-byte units as elsewhere, in whole blocks: 16 x 16 x 4 = 1024 bytes give 16, and 64
  // bytes give 4.
  r.mVramSize = static_cast<u16>(((r.mPixelBytes + 255) / 256) * 4);
  SetUploadTbw(&r, 1);
  return slot;
}

void EngineTexture::ResetImages(EngineTexture* texture, bool keepFirst) {
  // Keeping the first preserves the palette in slot 0. The records are not cleared, so
  // GetImagePixels still returns old pointers; it checks against the capacity, not the used count.
  if (texture && (texture->mFormat & tex_format::kMultiImage)) texture->mUsedSlots = keepFirst ? 1 : 0;
}

u8* EngineTexture::GetImagePixels(EngineTexture* texture, s32 slot) {
  if (!texture || !(texture->mFormat & tex_format::kMultiImage) || !texture->mpSubRecords || slot < 0 ||
      slot >= texture->mSlotCapacity)
    return nullptr;
  return texture->mpSubRecords[slot].mpPixels;
}

u32 EngineTexture::GetImageWidth(EngineTexture* texture, s32 slot) {
  if (!texture || !(texture->mFormat & tex_format::kMultiImage) || !texture->mpSubRecords || slot < 0 ||
      slot >= texture->mSlotCapacity)
    return 0;
  return texture->mpSubRecords[slot].mWidth;
}

void EngineTexture::CopyRect(EngineTexture* d, const EngineTexture* s, u32 sx, u32 sy, u32 byteWidth, u32 rows, u32 dx,
                             u32 dy, bool mirror) {
  if (!d || !s || !d->mpPixels || !s->mpPixels) return;
  // Positions and widths are in bytes, and a row step is mWidth rounded down to 16, one byte per
  // pixel: a width of 136 steps 128.
  const u32 sStride = s->mWidth & ~15u, dStride = d->mWidth & ~15u;
  if (!sStride || !dStride) return;
  // Both rectangles must lie inside their pixel buffers.
  if (u64(sy + rows) * sStride > s->mPixelBytes || u64(dy + rows) * dStride > d->mPixelBytes) return;
  if (sx + byteWidth > sStride || dx + byteWidth > dStride) return;
  for (u32 r = 0; r < rows; ++r) {
    const u8* from = s->mpPixels + (sy + r) * sStride + sx;
    u8* to = d->mpPixels + (dy + r) * dStride + dx;
    if (mirror) {
      // Reverses byte order within each row, so the first source byte lands last. Unlike memmove
      // below, this does not allow source and destination rows to overlap.
      for (u32 i = 0; i < byteWidth; ++i) to[byteWidth - 1 - i] = from[i];
    } else {
      std::memmove(to, from, byteWidth & ~15u);
      std::memmove(to + (byteWidth & ~15u), from + (byteWidth & ~15u), byteWidth & 15u);
    }
  }
}

// Must give exactly what WriteUpload writes for the same record, so both use the same band rule. A
// stored packet costs 3 quadwords (call tag, GIF tag, BITBLTBUF); otherwise each band costs 8, so
// 48 rows in bands of 16 take 24.
u32 EngineTextureManager::UploadQwords(const EngineTexture* r) {
  if (!r || !r->mpPixels) return 0;
  if (r->mpUploadPacket) return 3;
  const u32 rowBytes = r->mUploadRowBytes ? r->mUploadRowBytes : 1;
  u32 rowsPerBand = (r->mState & tex_state::kBanded) ? 16 : kTextureBandBytes / rowBytes;
  if (!rowsPerBand) rowsPerBand = 1;
  const u32 bands = (r->mUploadHeight + rowsPerBand - 1) / rowsPerBand;
  return bands * 8;
}

u32 EngineTextureManager::WriteUpload(u64* out, const EngineTexture* r, u32 vramAddress) {
  if (!out || !r || !r->mpPixels) return 0;
  // The address is written at this point and not in the stored packet, so a texture can move in
  // VRAM without a rebuild.
  const u64 bitblt = gs::MakeBitbltbuf(0, 0, 0, vramAddress, r->UploadTbw() ? r->UploadTbw() : 1, r->UploadPsm());
  if (r->mpUploadPacket) {
    // The call sends the two quadwords behind it, then the stored packet, whose return tag resumes
    // the list after them. The GIF tag counts four registers: BITBLTBUF here and three at the
    // start of the packet.
    out[0] = dma::MakeTag(2, dma::tag::kCall, ee::ToPhysical(r->mpUploadPacket));
    out[1] = 0;
    gif::EncodeTag(gif::MakeTag(4, false, gif::Format::kPacked, {gif::desc::kAd}), out[2], out[3]);
    out[4] = bitblt;
    out[5] = gs::reg::kBitbltbuf;
    return 3;
  }
  // No stored packet (multi-image and banded textures): the transfers go into the list itself.
  const u32 rowBytes = r->mUploadRowBytes ? r->mUploadRowBytes : 1;
  u32 rowsPerBand = (r->mState & tex_state::kBanded) ? 16 : kTextureBandBytes / rowBytes;
  if (!rowsPerBand) rowsPerBand = 1;
  u64* w = out;
  for (u32 row = 0; row < r->mUploadHeight; row += rowsPerBand) {
    const u32 rows = (r->mUploadHeight - row) < rowsPerBand ? (r->mUploadHeight - row) : rowsPerBand;
    const u32 qwords = (rows * rowBytes + 15) / 16;
    // Six quadwords follow: the GIF tag, four registers and the IMAGE tag. The reference after
    // them sends the band's pixels from where they lie, so they must stay there until the DMA has
    // finished.
    w[0] = dma::MakeTag(6, dma::tag::kCnt);
    w[1] = 0;
    gif::EncodeTag(gif::MakeTag(4, false, gif::Format::kPacked, {gif::desc::kAd}), w[2], w[3]);
    w[4] = bitblt;
    w[5] = gs::reg::kBitbltbuf;
    w[6] = gs::MakeTrxpos(0, 0, 0, row);
    w[7] = gs::reg::kTrxpos;
    w[8] = gs::MakeTrxreg(r->mUploadWidth, rows);
    w[9] = gs::reg::kTrxreg;
    w[10] = 0;
    w[11] = gs::reg::kTrxdir;
    gif::EncodeTag(gif::MakeTag(qwords, false, gif::Format::kImage, {}), w[12], w[13]);
    w[14] = dma::MakeTag(qwords, dma::tag::kRef, ee::ToPhysical(r->mpPixels + static_cast<size_t>(row) * rowBytes));
    w[15] = 0;
    w += 16;
  }
  return static_cast<u32>((w - out) / 2);
}

// Unlike Clean, this also drops the heap and the folder, so nothing can be allocated until Init is
// given a heap.
void EngineTextureManager::ResetForTest() { gTex = ManagerState{}; }

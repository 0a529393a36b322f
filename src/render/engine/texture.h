// Textures: every picture the GS samples, loaded from shape files or made from pixels in memory,
// and render-target textures that show a render pass's frame buffer.
//
// EngineTextureManager keeps the textures in a case-insensitive 256-bucket name hash, converts
// their pixels once at load into the form they are sent to the GS in, and builds for each record
// the DMA packet that copies it into VRAM. Where and when a texture is copied is the frame
// builder's choice each frame (it calls the upload builders below).
//
// A texture is a chain of records: level 0, then each smaller mip level (or, for a render-target
// texture, the previous texture of its chain). Indexed textures carry palette sub-records; multi-
// image textures carry image slots. Records come from the texture heap and live until the heap
// goes; they are never freed one by one.
//
// Palettes are given in the GS's storage order (for 256 entries, indices with bits 3 and 4
// swapped), as the GS reads them from VRAM. Main thread only.
#pragma once

#include "platform/ee/types.h"

class CHeap;
struct SceneContext;

// GS pixel formats of textures.
namespace tex_psm {
constexpr u32 k32 = 0, k24 = 1, k16 = 2, k16S = 10, k8 = 19, k4 = 20, k8H = 27, k4HL = 36, k4HH = 44;
}

// Format word fields.
namespace tex_format {
constexpr u32 kUploadPsmMask = 0x3F;
constexpr u32 kPsmShift = 6, kLog2WidthShift = 12, kLog2HeightShift = 16, kChainShift = 20, kLevelsShift = 23;
constexpr u32 kFrameView = 1u << 27, kIndexed = 1u << 29, kIpuStill = 1u << 30, kMultiImage = 1u << 31;
}  // namespace tex_format

// State word bits.
namespace tex_state {
constexpr u32 kNonPowerOfTwo = 1u << 0, kTranslucentPalette = 1u << 1, kRenderTarget = 1u << 2,
              kAlphaOnlyPalette = 1u << 3, kRenderTargetUnbound = 1u << 4, kBanded = 1u << 5;
constexpr u32 kTbwShift = 6, kUploadTbwShift = 11;
}  // namespace tex_state

// Creation flags.
namespace tex_flag {
constexpr u32 kAlphaOnlyPalette = 0x10000, kMultiImage = 0x20000, kInPlace = 0x40000, kRearrange = 0x80000,
              kHalvePaletteAlpha = 0x100000, kBands16 = 0x200000, kForcePalette = 0x400000;
constexpr u32 kSlotCountMask = 0xFF;
}  // namespace tex_flag

constexpr int kTextureHashBuckets = 256;
constexpr int kTextureLayers = 64;
constexpr int kTextureMaxChain = 8;
constexpr u32 kTextureBandBytes = 0x7FFE0;
constexpr s16 kTextureIdLevel = -1, kTextureIdSubRecord = -2;

// One image of a multi-image texture as its creator hands it over (stored in place).
struct EngineTextureImage {
  u8* mpPixels = nullptr;
  u16 mWidth = 0;
  u8 mHeight = 0;
  u8 mFormat = 0;
};

struct EngineTexture {
  EngineTexture* mpNext = nullptr;
  EngineTexture* mpSubRecords = nullptr;
  u32 mFormat = 0;
  u32 mState = 0;
  u8 mUsedSlots = 0;
  u8 mSlotCapacity = 0;
  u8 mPageWidth = 0, mPageHeight = 0;
  u16 mVramAddress = 0;
  u16 mVramSize = 0;
  u16 mRowBytes = 0;
  u16 mWidth = 0, mHeight = 0;
  u16 mUploadWidth = 0, mUploadHeight = 0;
  u16 mUploadRowBytes = 0;
  s16 mId = 0;
  f32 mUScale = 1.0f, mVScale = 1.0f;
  u8* mpPixels = nullptr;
  char* mpName = nullptr;
  EngineTexture* mpHashLink = nullptr;
  s16* mpLayerHeads = nullptr;
  // The pre-built upload packet; for a render-target level, the SceneContext it shows.
  void* mpUploadPacket = nullptr;
  u32 mPixelBytes = 0;  // bytes at mpPixels as sent

  u32 UploadPsm() const { return mFormat & tex_format::kUploadPsmMask; }
  u32 Psm() const { return (mFormat >> tex_format::kPsmShift) & 0x3F; }
  u32 Log2Width() const { return (mFormat >> tex_format::kLog2WidthShift) & 0xF; }
  u32 Log2Height() const { return (mFormat >> tex_format::kLog2HeightShift) & 0xF; }
  u32 ChainIndex() const { return (mFormat >> tex_format::kChainShift) & 7; }
  u32 LevelCount() const { return (mFormat >> tex_format::kLevelsShift) & 7; }
  u32 Tbw() const { return (mState >> tex_state::kTbwShift) & 0x1F; }
  u32 UploadTbw() const { return (mState >> tex_state::kUploadTbwShift) & 0x1F; }
  // VRAM footprint in 256-byte blocks.
  u32 VramBlocks() const { return (mVramSize & ~3u) / 4u; }
  bool IsIndexed() const { return (mFormat & tex_format::kIndexed) != 0; }

  // Multi-image slots; -1 when the texture is not multi-image or full.
  static s32 AddImage(EngineTexture* texture, const EngineTextureImage& image);
  static void ResetImages(EngineTexture* texture, bool keepFirst);
  static u8* GetImagePixels(EngineTexture* texture, s32 slot);
  static u32 GetImageWidth(EngineTexture* texture, s32 slot);
  // Binds every record of a render-target chain to `context`; width and height halve along it.
  static s32 SetRenderTargetChain(EngineTexture* texture, SceneContext* context, u32 width, u32 height, u32 format);
  // The texture shows render pass `context`'s frame buffer (or, with alphaView, its alpha byte).
  static s32 SetFromContext(EngineTexture* texture, s32 context, bool alphaView);
  static void CopyRect(EngineTexture* destination, const EngineTexture* source, u32 sourceX, u32 sourceY, u32 byteWidth,
                       u32 rows, u32 destinationX, u32 destinationY, bool mirror);
};

// Bytes per row of `width` pixels of a texture format; prints a message and gives 0 for others.
u32 TexturePitch(u32 psm, u32 width);
// The name hash: the sum of the lower-cased characters modulo 256.
u32 TextureNameHash(const char* name);
// log2 of v rounded up (0 for v <= 1).
u32 TextureLog2Up(u32 v);

class EngineTextureManager {
 public:
  static void Init(CHeap* heap);
  // Forgets every texture (their records lived in the heap Init was given) and resets the load
  // counter.
  static void Clean();
  static void SetFolder(const char* prefix);
  static EngineTexture* Find(const char* name);
  static s32 GetId(const char* name);
  static EngineTexture* Load(const char* name, u32 flags);
  static EngineTexture* CreateFromPixels(const char* name, u32 width, u32 height, void* pixels, void* palette,
                                         u32 format, u32 flags);
  static EngineTexture* CreateRenderTexture(const char* name, u32 count);
  static EngineTexture* NoTexture();
  static EngineTexture* NullTexture();
  // The load counter: one more than the largest texture id handed out.
  static u32 LoadCount();
  static CHeap* Heap();

  // Upload builders for the frame builder. Each writes into `out` (room checked by the caller
  // through UploadQwords) and gives the quadwords written: a DMA CALL of the record's packet with
  // its GIF A+D tag and BITBLTBUF, or, for textures without a stored packet, the transfer itself.
  static u32 UploadQwords(const EngineTexture* record);
  static u32 WriteUpload(u64* out, const EngineTexture* record, u32 vramAddress);

  static void ResetForTest();
};

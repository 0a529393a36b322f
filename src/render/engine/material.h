// Materials: one texture on one sort layer with one set of GS drawing states.
//
// EngineMaterialManager makes materials on request and finds them again by the name
// "l%dt%Xu%d" (layer, texture address, caller's value), so one texture can have several materials
// with different states. States are kept already shifted into GS register field positions; the
// frame builder packs a material into its seven GS register values with a few masks and sends
// only the registers that changed. Materials are made at render Init and never freed while the
// render system runs; a material index is its creation number (-1 none).
//
// Main thread only.
#pragma once

#include "platform/ee/types.h"

class CHeap;
struct EngineTexture;

constexpr int kMaterialMax = 1796;
constexpr int kMaterialLayers = 64;
constexpr int kMaterialHashBuckets = 256;

// Primitive word bits (GS PRIM attributes).
namespace mat_prim {
constexpr u32 kGouraud = 1u << 3, kTextured = 1u << 4, kBlended = 1u << 6, kUvCoords = 1u << 8;
constexpr u32 kMask = 0x7FF, kContext = 1u << 9;
constexpr u32 kDefault = kGouraud | kTextured | kBlended;
}  // namespace mat_prim

// Texture word bits.
namespace mat_tex {
constexpr u32 kClampU = 1u << 0, kClampV = 1u << 1, kZWrite = 1u << 2, kFixed = 1u << 3;
constexpr u32 kFilterShift = 4, kFunctionShift = 7, kTextureAlpha = 1u << 9;
constexpr u32 kDefault = 0x24F;
}  // namespace mat_tex

// Test word fields (GS TEST).
namespace mat_test {
constexpr u32 kAlphaTest = 1u << 0, kAlphaMethodShift = 1, kAlphaRefShift = 4, kAlphaFailShift = 12,
              kDestAlphaTest = 1u << 14, kDestAlphaMode = 1u << 15, kZTest = 1u << 16, kZMethodShift = 17;
constexpr u32 kMask = 0x7FFFF;
constexpr u32 kDefault = (5u << kAlphaMethodShift) | (0x60u << kAlphaRefShift) | (1u << kAlphaFailShift) |
                         kDestAlphaMode | kZTest | (3u << kZMethodShift);
}  // namespace mat_test

constexpr u32 kBlendModeCount = 16;
constexpr u32 kBlendExplicit = 15;
constexpr u32 kBlendDefault = 2;

struct EngineMaterial {
  u32 mPrimitive = mat_prim::kDefault;
  u32 mBlend = kBlendDefault;
  u32 mTest = mat_test::kDefault;
  u32 mTexture = mat_tex::kDefault;
  u32 mWriteMask = 0;
  f32 mMipConstant = 0.0f;
  u8 mLevelCount = 1;
  u8 mLayer = 0;
  u8 mImageSlot = 0;
  EngineTexture* mpTexture = nullptr;
  s16 mTextureId = -1;
  s16 mIndex = -1;
  s16 mNextOfTexture = -1;  // the previous material of the same texture and layer
  s16 mNextOfLayer = -1;    // the previous material of the same layer
  s32 mDepthBias = 0;
  char* mpName = nullptr;

  u32 BlendMode() const { return mBlend & 0x1F; }
  u32 Filter() const { return (mTexture >> mat_tex::kFilterShift) & 7; }
};

// The seven GS register values of a material in one GS context.
struct MaterialRegisters {
  u64 tex0 = 0, miptbp1 = 0, miptbp2 = 0, alpha = 0, clamp = 0, test = 0, prmode = 0;
};

class EngineMaterialManager {
 public:
  static void Init(CHeap* heap);
  // Forgets every material: their records lived in the heap Init was given, which goes with them.
  static void Clean();
  static s16 Create(EngineTexture* texture, s32 layer, s32 value);
  static EngineMaterial* FindByName(const char* name);
  static EngineMaterial* GetRecord(s32 index);
  static s32 Count();
  static s16 LayerHead(s32 layer);
  // Changes whenever a layer's list may have changed (Init, Create, the test reset); never 0.
  static u32 ListGeneration();

  static void SetBlendMode(s32 index, u32 mode);
  static void SetWriteMask(s32 index, u32 mask);
  static void SetZWrite(s32 index, u32 on);
  static void SetZTest(s32 index, u32 on);
  static void SetZTestMethod(s32 index, u32 method);
  static void SetAlphaTest(s32 index, u32 on);
  static void SetAlphaTestMethod(s32 index, u32 method);
  static void SetAlphaRef(s32 index, u32 reference);
  static void SetAlphaFail(s32 index, u32 fail);
  static void SetDestAlphaTest(s32 index, u32 on);
  static void SetTextureFunction(s32 index, u32 function);
  static void SetTextureAlpha(s32 index, u32 on);
  static void SetGouraud(s32 index, u32 on);
  static void SetTextured(s32 index, u32 on);
  static void SetUVCoords(s32 index, u32 on);
  // Bit 0 repeats in U, bit 1 in V; a clear bit clamps.
  static void SetWrap(s32 index, u32 repeat);
  static void SetFilter(s32 index, u32 filter);
  static void SetDepthBias(s32 index, s32 bias);
  static void SetMipBias(s32 index, f32 bias);

  // The material's registers for GS context `context` from the group's TEX0, MIPTBP1 and MIPTBP2.
  static MaterialRegisters Pack(const EngineMaterial& material, u64 tex0, u64 miptbp1, u64 miptbp2, u32 context);
  // The GS ALPHA value and frame write mask of a blend mode (0-14; 15 reads the blend word).
  static u64 BlendAlpha(u32 blendWord);
  static u32 BlendWriteMask(u32 mode);

  // What the frame system asks of a material. The texture id of its texture (its byte in the
  // mip-request table), or -1.
  static s32 TextureIdOf(s16 material);
  // The GS primitive attribute bits the inline sprite and quad packets of a material use (IIP, TME,
  // ABE, FST ...; the primitive type is the packet's own). Without a material every inline packet is
  // textured with texel coordinates, blended.
  static u32 PrimAttributes(s16 material);
  // The UV-scale matrix of a material's texture (16 floats, DMA-readable), or null.
  static const void* UvScaleMatrix(s16 material);

  static void ResetForTest();
};

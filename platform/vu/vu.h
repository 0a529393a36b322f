// The vector units' memories and the VU1 microprograms.
//
// VU1 has 1024 quadwords of data memory and 16 KB of micro memory; VU0 256 quadwords and 4 KB.
// VIF1 and VIF0 write them (UNPACK, MPG); a program start (MSCAL, MSCALF, MSCNT) runs the program
// at a micro-memory byte address. The microprograms are C++ routines dispatched by that address:
// what each reads and emits is written down in docs/formats/vu1.md, which this unit keeps to.
// Micro memory still receives the bytes of the uploaded image (so an image can be checked), but
// they are never executed. Programs run to completion at once; their GIF output goes out on PATH1.
//
// Lifetime: one VU1 and one VU0 for the process (Vu1Instance / Vu0Instance); tests reset them.
#pragma once

#include "platform/ee/types.h"

namespace gif {
class Gif;
}

namespace vu {

constexpr u32 kVu1DataQwords = 1024;
constexpr u32 kVu1MicroBytes = 16 * 1024;
constexpr u32 kVu0DataQwords = 256;
constexpr u32 kVu0MicroBytes = 4 * 1024;
static_assert((kVu1DataQwords & (kVu1DataQwords - 1)) == 0 && (kVu0DataQwords & (kVu0DataQwords - 1)) == 0);

// Entry points of the VU1 programs (micro-memory byte addresses).
namespace entry {
constexpr u32 kBatchFirst = 0x00;  // the eight batch programs at 0x00, 0x10, ... 0x70
constexpr u32 kSendGifPacket = 0x80;
constexpr u32 kAltLayout = 0x120;
constexpr u32 kInit = 0x180;
constexpr u32 kBufferSetUp = 0x1A0;
constexpr u32 kCrowdBlock = 0x1B0;
constexpr u32 kCrowdBatch = 0x1E0;
constexpr u32 kCrowdBatchAlt = 0x4D0;
constexpr u32 kModelStrip = 0x200;   // one batch of a model strip, lit and clipped
constexpr u32 kSkinnedMesh = 0x300;  // one batch of a skinned mesh, through the bone palette
}  // namespace entry

// VU0 micro routines (micro-memory byte addresses) and the data memory they use (quadwords).
namespace vu0 {
constexpr u32 kBoxTest = 0x000;   // the box at kBoxMin/kBoxMax against the matrix at kMatrix
constexpr u32 kLightSet = 0x100;  // light directions into a model's space
constexpr u32 kMatrix = 0;        // 0..3: the draw's object-to-clip matrix (rows)
constexpr u32 kBoxMin = 4, kBoxMax = 5;
constexpr u32 kBoxResult = 6;  // x: clip code (u32), y: depth term a, z: depth term b
constexpr u32 kLodOffset = 7;  // x: mip levels added to log2 of the distance
constexpr u32 kWorld = 8;      // 8..11: the model's world matrix (rows x, y, z, translation)
constexpr u32 kLightsIn = 12;  // 12..14: world light directions; 15.x the count (u32)
constexpr u32 kLightCount = 15;
constexpr u32 kLightsOut = 16;                // 16..18: the directions in model space, normalised
constexpr u32 kContextMatrices = 0xB00 / 16;  // three matrices per render context, 16 quadwords apart
constexpr u32 kContextStride = 16;
// Clip codes of the box test.
constexpr u32 kOutside = 0, kInside = 1, kCrossing = 3;
}  // namespace vu0

// The ITOP option bits the batch programs honour.
namespace option {
constexpr u32 kCullBack = 0x10;  // drop back-facing triangles
constexpr u32 kClip = 0x20;      // clip against the near plane and the guard band
constexpr u32 kColour15 = 0x08;  // modulate by the colour at address 15
constexpr u32 kUvMatrix = 0x40;  // transform texture coordinates by the matrix at 11..14
}  // namespace option

union Qword {
  u32 u[4];
  f32 f[4];
};
static_assert(sizeof(Qword) == 16);

class VectorUnit {
 public:
  VectorUnit(int index, u32 dataQwords, u32 microBytes);
  ~VectorUnit();
  VectorUnit(const VectorUnit&) = delete;
  VectorUnit& operator=(const VectorUnit&) = delete;

  int Index() const { return mIndex; }
  u32 DataQwords() const { return mDataQwords; }
  u32 MicroBytes() const { return mMicroBytes; }
  // Data memory; addresses wrap at the memory's size as the hardware's do (a power of two).
  Qword& Data(u32 qwordAddress) { return mData[qwordAddress & (mDataQwords - 1)]; }
  u8* Micro() { return mMicro; }

  // Runs the program at `byteAddress` with the VIF's TOP and ITOP. Unknown addresses are counted
  // and ignored (reported once).
  void Start(u32 byteAddress, u32 top, u32 itop);

  // Where PATH1 output goes (default gif::GifInstance()).
  void SetGif(gif::Gif* g) { mGif = g; }
  gif::Gif& Gif();

  // State of the programs (VU registers the initialisation program fills).
  struct ScreenParams {
    f32 scaleX = 512.0f, scaleY = -512.0f, biasX = 526335.5f, biasY = 526335.5f, depthBase = 3.0f;
  };
  const ScreenParams& Screen() const { return mScreen; }
  // What the crowd block program (0x1B0) keeps for the crowd batches after it: the people's GIF
  // tag and the block's ten constants.
  struct CrowdParams {
    u64 tagLo = 0, tagHi = 0;
    f32 constants[12] = {};
    bool set = false;
  };
  CrowdParams& Crowd() { return mCrowd; }

  u64 ProgramsRun() const { return mProgramsRun; }
  u64 UnknownStarts() const { return mUnknownStarts; }
  u64 QwordsKicked() const { return mQwordsKicked; }
  u32 LastStart() const { return mLastStart; }

  // Clears data memory, micro memory and the program state.
  void Reset();

  // Sends `count` quadwords of GIF data on PATH1.
  void Kick(const u64* qwords, size_t count);
  // True when PATH1 output goes only to a GS that draws nothing: then a program may send just the
  // end of its vertex stream, which leaves the registers and the vertex queue as the whole stream
  // would (docs/formats/vu1.md).
  bool OnlyRegistersMatter();
  // Sees every kick before the GIF does (tests read the programs' output through it).
  using KickObserver = void (*)(const u64* qwords, size_t count, void* user);
  void SetKickObserver(KickObserver observer, void* user) {
    mObserver = observer;
    mObserverUser = user;
  }

 private:
  friend struct Vu1Programs;
  int mIndex;
  u32 mDataQwords;
  u32 mMicroBytes;
  Qword* mData = nullptr;
  u8* mMicro = nullptr;
  gif::Gif* mGif = nullptr;
  KickObserver mObserver = nullptr;
  void* mObserverUser = nullptr;
  ScreenParams mScreen;
  CrowdParams mCrowd;
  u64 mProgramsRun = 0;
  u64 mUnknownStarts = 0;
  u64 mQwordsKicked = 0;
  u32 mLastStart = 0xFFFFFFFFu;
  bool mReportedUnknown = false;
};

VectorUnit& Vu1Instance();
VectorUnit& Vu0Instance();

}  // namespace vu

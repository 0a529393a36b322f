// The frame system of the graphics engine.
//
// Every displayed frame is one VIF1 DMA chain (a display list) in a ring of display lists, built
// while the previous list is still being drawn. Drawing code never writes the GS directly: it
// builds small VU1 packets (primitive_packet.h) and hands each to Scene::Submit, which files it in
// a per-material bucket of the current render pass (a SceneContext). Scene::EndFrame (the frame
// builder) links the buckets behind each pass's set-up and clear packets, closes the list with the
// flip point and the end marker, and Scene::Kick starts its DMA. The vertical-blank start, end and
// VIF1 interrupt handlers pace the flips against the display's fields.
//
// Lists are written through the uncached alias of main memory; tags carry physical addresses
// (pointer & 0x0FFFFFFF). Every write into a list goes through Scene::Reserve, which refuses (with a
// message, once per frame) a write that would pass the room left before the list's closing margin,
// so a full list drops draws instead of overrunning its buffer.
//
// Lifetime: Scene::Init at every render initialisation (the handlers stay installed for the run),
// Scene::FreeDisplayLists at render clean-up. Main thread, plus the three handlers.
#pragma once

#include "platform/ee/types.h"

class CHeap;

constexpr int kSceneMaxContexts = 6;
constexpr int kSceneMaterialSlots = 1796;
constexpr int kSceneMaxLists = 4;
constexpr u64 kSceneEndGuard = 0x0123456789ABCDEFull;
// Bytes kept free at the end of every list for the frame builder's closing steps.
constexpr u32 kSceneClosingMargin = 16 * 1024;
// VU1 quadwords a submit's block may fill from address 0: the state area ends where the screen
// parameters (18 and 19) begin.
constexpr u32 kSceneVuBlockQwords = 18;
// Matrices a palette upload may hold (VU1 96 .. 255, below the skinned layout's buffers).
constexpr u32 kScenePaletteMax = 40;

// VIF1 marks: the list's position markers.
constexpr u32 kMarkStarted = 0xFFFB, kMarkHeader = 0xFFFC, kMarkFlip = 0xFFFD, kMarkReleased = 0xFFFE,
              kMarkEnd = 0xFFFF;

// Context flags.
constexpr u16 kContextShared = 0x01, kContextClearZ = 0x02, kContextClearColour = 0x04, kContextPresent = 0x10,
              kContextScaled = 0x20, kContextAlphaOnly = 0x40;

// One render pass of a frame.
struct SceneContext {
  u64* mpSetupPacket = nullptr;  // 6 quadwords, in the display list
  u64* mpClearPacket = nullptr;
  u32 mClearQwords = 0;  // quadword count of the clear packet less one
  u64* mpPresentPacket = nullptr;
  u32 mPresentQwords = 0;
  u64* mpPresentRgbaq = nullptr;  // the RGBAQ value inside the present packet
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  f32 mScaleX = 1.0f, mScaleY = 1.0f;
  f32 mLodOffset = 0.0f, mLodScale = 1.0f;
  u32 mColour = 0x80808080u;
  u16 mFlags = 0;
  u16 mLog2Width = 0, mLog2Height = 0;
  u16 mFrameWidthUnits = 0, mFramePsm = 0, mZPsm = 0x30, mFramePage = 0, mZPage = 0, mFramePages = 0, mZPages = 0;
  SceneContext* mpShared = nullptr;
  // Bucket set: per material slot the chain tail (the reserved tag slot, a list pointer), the chain
  // head (physical) and the model objects' third array; then the VU1 state block.
  u64* mTails[kSceneMaterialSlots] = {};
  u32 mHeads[kSceneMaterialSlots] = {};
  u32 mThird[kSceneMaterialSlots] = {};
  f32 mStateBlock[4][4] = {};
  u64* mpStateBlockInList = nullptr;  // the copy the REF tags point at
};

// One upload record: a GIF chain (physical, 0 none), an IPU feed chain and its output size.
struct SceneUploadRecord {
  u32 mGifChain = 0;
  u32 mIpuChain = 0;
  u32 mIpuQwords = 0;
};
static_assert(sizeof(SceneUploadRecord) == 12);

struct SceneState {
  // Display-list ring.
  u8* mLists[kSceneMaxLists] = {};
  u32 mListCount = 0;
  u32 mListSize = 0;
  CHeap* mpHeap = nullptr;
  u32 mFrameCounter = 0;
  u64* mpPacket = nullptr;  // the packet write pointer (uncached alias)
  u64* mpListStart = nullptr;
  u64* mpListEnd = nullptr;  // the end guard's address
  u32 mLastListBytes = 0, mPeakListBytes = 0;
  bool mOverflowReported = false;
  u32 mRefusedWrites = 0;
  // Frame and list states.
  bool mFrameOpen = false;
  u32 mPendingList = 0;  // physical address of the header, 0 none
  u32 mRunningList = 0;
  volatile u32 mFrameDone = 1;
  volatile u32 mKickLock = 0;
  // Flip pacing.
  u32 mVBlankCount = 0, mLastFlipVBlank = 0;
  u32 mFramesPerFlip = 1, mFlipMode = 0;
  u64 mVBlankStartTime = 0, mVBlankEndTime = 0;
  bool mInVBlank = false, mReleasedThisBlank = false;
  u64 mDrawStart = 0, mDrawTime = 0;
  u64 mThreshold1 = 700000, mThreshold2 = 5000000;
  // Statistics.
  u32 mVif1Interrupts = 0, mIpuInterrupts = 0;
  u64 mEndFrameStart = 0, mEndFrameEnd = 0, mWaitTime = 0;
  u32 mStatistics = 0, mUploadFeedOff = 0;
  u32 mFlipsReleased = 0, mListsFinished = 0;
  // Upload records of the running list.
  SceneUploadRecord* mpUploadTable = nullptr;
  u32 mUploadIndex = 0;
  SceneUploadRecord* mpPendingUploadTable = nullptr;  // of the list waiting to be kicked
  SceneUploadRecord* mpBuildUploadTable = nullptr;    // of the list being closed
  u32 mUploadCapacity = 0;                            // records the table of the list being built holds
  u32 mUploadCount = 0;
  // Screen parameters uploaded to VU1 18 and 19 every frame.
  f32 mScreen[2][4] = {{512.0f, -512.0f, -1.0f, 1.0f}, {526335.5f, 526335.5f, 3.0f, 0.0f}};
  // Contexts.
  SceneContext mContexts[kSceneMaxContexts];
  u32 mContextCount = 0;
  s32 mCurrent = 0;
  u32 mViewMask = 1;
  SceneContext* mpBuckets = nullptr;
  f32 mCurrentLodOffset = 0.0f;
  // Per-frame tables.
  u8 mUseFlags[kSceneMaterialSlots] = {};
  // Set at BeginFrame when the GS draws nothing: the frame's buckets file no payload (see
  // FileInBucket), the rest of the list is built as ever.
  bool mGeometryLeftOut = false;
  u8* mpMipRequests = nullptr;  // in the list, (texture count + 128) bytes
  u32 mMipRequestBytes = 0;
  bool mPresentFilter = true;
  bool mPresentFinish = false;
  bool mHandlersInstalled = false;
  // The texture manager's load counter, read at every BeginFrame: the mip-request table and the
  // upload record table have room for that many textures.
  u32 mTextureCount = 0;
  // Screen effects drawn ahead of the materials of one sort layer (-1 none): each entry gives a GS
  // packet (DMA-readable) and its quadword count, or null.
  s32 mScreenEffectsLayer = -1;
  const u64* (*mpBlurRender)(u32* qwords) = nullptr;
  const u64* (*mpScreenTint)(u32* qwords) = nullptr;
  // The scene's decode buffer for compressed still textures (the output of one upload record).
  u8* mpDecodeBuffer = nullptr;
};

class Scene {
 public:
  static SceneState& State();

  static void Init(CHeap* heap, u32 totalBytes, u32 listCount);
  static void FreeDisplayLists();
  static void BeginFrame();
  // Returns the context index (0..5), or -1 (with a message) when six are already open.
  static s32 AddContext(s32 x, s32 y, s32 width, s32 height, u16 flags, s32 sharedContext, s32 framePixelFormat,
                        s32 zPixelFormat, s32 targetWidth, s32 targetHeight);
  // Makes a context of the open frame the current one (index, view-mask bit, bucket set, LOD
  // offset). BeginFrame leaves no context current: submits before this call draw nothing.
  static void SetCurrentContext(s32 context);
  static void Submit(s16 material, u32 packet, u32 itop);
  static void SubmitWithState(s16 material, u32 packet, const void* stateBlock, u32 itop);
  // One sprite: corners (pixels), texture coordinates (texels), Z and colour (0xAABBGGRR).
  static void SubmitSprite(s16 material, f32 x0, f32 y0, f32 x1, f32 y1, f32 u0, f32 v0, f32 u1, f32 v1, u32 z,
                           u32 colour);
  struct QuadVertex {
    f32 x = 0, y = 0;  // pixels
    f32 u = 0, v = 0;  // texels
    u32 z = 0;
    u32 colour = 0x80808080u;
  };
  // Four vertices around the quad's edge, drawn as the strip 0, 1, 3, 2.
  static void SubmitQuad(s16 material, const QuadVertex* vertices);
  // The further submit variants (same bucket steps; payloads as their comments say). Blocks,
  // matrices and state blocks must be DMA-readable (the arena, the list or static data).
  // As Submit; when the material's texture has a UV-scale matrix (hook), it goes to VU1 11..14.
  static void SubmitScaledUV(s16 material, u32 packet, u32 itop);
  // REF of an 11-quadword block to VU1 0; CALL with ITOP itop | 5.
  static void SubmitExtendedState(s16 material, u32 packet, const void* block, u32 itop);
  // REF of a `qwords`-quadword block to VU1 0 (at most kSceneVuBlockQwords; a longer one is
  // refused with a message); CALL with ITOP itop. The model draws' per-draw blocks.
  static void SubmitWithBlock(s16 material, u32 packet, const void* block, u32 qwords, u32 itop);
  // State block to 0, the colour as one V4-8 element to 15; CALL with ITOP itop | 9.
  static void SubmitColoured(s16 material, u32 packet, const void* state, u32 colour, u32 itop);
  // State block to 0, a 4-quadword matrix to 11, the colour to 15; CALL with ITOP itop | 0x49.
  static void SubmitColouredScaledUV(s16 material, u32 packet, const void* state, const void* matrix, u32 colour,
                                     u32 itop);
  // For each i < count whose bit is set in mask: FLUSHE and matrix i to VU1 96 + 4 i. At most 40
  // matrices: the skinned layout's buffers begin at 256.
  static void SubmitMatrixPalette(s16 material, u32 count, const f32 (*matrices)[4][4], u64 mask);
  // The skinned characters' VU1 layout (BASE 256, OFFSET 384, `vector` to 20), and back to the
  // frame header's (BASE 96, OFFSET 464).
  static void SetAltVuLayout(s16 material, const f32 vector[4]);
  static void RestoreVuLayout(s16 material);
  // Crowds: 7 quadwords kept for SubmitCrowdBlock in front of the inline data that follows.
  static u64* ReserveCrowdBlock();
  // Fills the reserved slot (state block, GIF tag with the caller's register list, constants,
  // MSCAL 0x1B0 and 0x1A0) and links it; the chain's tail is reserved at the packet pointer, after
  // the inline data. A null slot gives the 7 quadwords back.
  static void SubmitCrowdBlock(s16 material, u64* slot, const void* state, u64 registers);
  // An inline CNT block of 5 quadwords: the batch header unpacked to 0 and 4, then the program.
  static void WriteCrowdBatchHeader(f32 value, const f32 matrix[4][4], u32 countA, u32 countB, u32 byteValue, u32 kind,
                                    u32 word);
  // The tables stay where they are: the PC's scratchpad is no faster than memory, and nested
  // primitive packets need its room for staging.
  static void MaterialsToScratchpad() {}
  static void MaterialsFromScratchpad() {}
  // Three 4 x 4 matrices of a pass into VU0 data memory at byte 0xB00 + context x 256 (contexts 0-4;
  // context 5 would pass the end of the memory and is refused with a message).
  static void SetContextMatrices(s32 context, const f32 first[4][4], const f32 second[4][4], const f32 third[4][4]);
  static void EndFrame(s32 waitForIdle);
  // Stores an upload record in the table of the list being closed. The table keeps room for its
  // zero terminator: a record beyond it is refused with a message (false) and never written.
  static bool AddUploadRecord(const SceneUploadRecord& record);
  static void Kick();
  static void WaitPreviousFrame();
  static void WaitIdle();
  static void SetFramesPerFlip(u32 mode, u32 framesPerFlip);
  static u32 GetDisplayListUsed();
  static s32 SetContextLodScale(s32 context, f32 scale);
  static s32 SetContextColour(s32 context, u32 colour);
  // Transforms `point` (x, y, z, w) by `matrix` (row vectors), divides by w and converts to the
  // current context's screen coordinates.
  static void ProjectToScreen(const f32 matrix[4][4], f32 point[4]);

  // Room in the current list: a pointer to `bytes` bytes (a multiple of 16) at the packet pointer,
  // which moves past them; null, with one message per frame, when the list cannot hold them before
  // its closing margin (kSceneClosingMargin plus the upload record table; `closing` lets the frame
  // builder use it); null outside an open frame.
  static u64* Reserve(u32 bytes, bool closing = false);
  static u32 Physical(const void* listPointer);

  // VRAM area (per-frame).
  static s32 SetVramArea(u32 base, u32 size);
  static u32 TakeVramBlocks(u32 count);
  static s32 ClearVramAreaFlag();

  // The TGA screen dump; 1 on success, 0 when the file cannot be written.
  static s32 ScreenDump(const char* path);

  // Walks a finished chain adding `offset` to every REF and REFS address and to a REFE's (which
  // ends the walk); skips CNT data, follows NEXT, stops at END or a RET with no caller. A CALL
  // (two levels at most; a third stops the walk) prints "Stack Depth = %d\n" and goes on 16 bytes
  // into the called chain, whose first quadword is therefore never relocated.
  static void RelocateChain(u64* chain, s32 offset);

  // Fills the VU1 program table of the primitive packets (a static initialiser calls it).
  static void InitVu1EntryTable();

  // Interrupt handlers (installed by Init; public for tests).
  static int OnVBlankStart(int cause);
  static int OnVBlankEnd(int cause);
  static int OnVif1(int cause);

  // LOD offset rule of AddContext and SetContextLodScale.
  static f32 LodOffsetFor(s32 width, s32 height, f32 lodScale);
  // The pacing thresholds for a video standard.
  static void ThresholdsFor(bool ntsc, u64& threshold1, u64& threshold2);

  // Back to the state before Init, lists forgotten, every interrupt handler removed (tests).
  static void ResetForTest();
};

// The frame builder's GS register cache: a register is queued unless the cache knows it with the
// same value; queued registers are sent through VU1 in a state block, in order with the geometry.
// A register queued twice before the block is written is listed (and sent) twice, with the latest
// value. The cache forgets everything at the start of each frame and after every packet that writes
// the GS behind its back.
class SceneRegisterCache {
 public:
  static constexpr u32 kRegisters = 0x50;
  static constexpr u32 kMaxPending = 64;

  void Forget();
  // False when the pending list is full (the register is then not queued).
  bool Queue(u32 address, u64 value);
  u32 PendingCount() const { return mCount; }
  u32 PendingAt(u32 index) const { return mPending[index]; }
  bool Known(u32 address) const { return address < kRegisters && mKnown[address]; }

  // Writes a state block of the pending registers at the packet pointer: `open` becomes a NEXT
  // (quadword count 0) to it, carrying UNPACK V3-32 of (n + 1) elements to VU1 218 (double-buffered)
  // and the word n | 0x8000; the block starts with a NEXT to `chain` carrying 0x10000000 and 0xE,
  // then one element per register (value low, value high, address), padded to a quadword, and at a
  // checkpoint one more quadword FLUSHA, NOP, NOP with the interrupt bit, NOP. Empties the pending
  // list. Returns the block, or null when nothing is pending or the list is full.
  u64* WriteStateBlock(u64* open, u32 chain, bool checkpoint);

 private:
  u64 mValues[kRegisters] = {};
  bool mKnown[kRegisters] = {};
  u8 mPending[kMaxPending] = {};
  u32 mCount = 0;
};

// Development aids (nothing in the program calls them). SceneVerify walks a finished DMA chain from
// its first tag, printing every tag and the VIF codes of its payload, and gives the bytes of data
// seen; SceneVerifyPrintVifCodes prints one line per VIF code; SceneDumpVif1State prints the VIF1
// registers, the VIF1 channel and the chain from its tag address.
s32 SceneVerify(const void* chain);
void SceneVerifyPrintVifCodes(const u32* words, u32 count);
void SceneDumpVif1State();

// The depth dump: while on, Scene::ScreenDump writes render pass 0's Z buffer as grey levels.
extern bool gSceneDepthDump;
// The two depth terms of the main pass's projection, recorded by the main draw list.
extern f32 gSceneDepthTerms[2];
constexpr f32 kSceneDepthOffset = 0.25f;

// The frame builder's layer walk (frame_walk.cpp): links every used material's chains behind
// `open`, with texture uploads and state blocks; returns the new open tag.
u64* SceneWalkMaterials(u64* open, SceneRegisterCache& cache);

struct EngineTexture;
// Compressed still textures (still_texture.cpp): the decode buffer, and the sizes and writers of a
// level's IPU feed (REF tags that raise the interrupt) and of its strips' transfer into VRAM.
constexpr u32 kSceneStillDecodeBytes = 256 * 1024;
u8* SceneStillDecodeBuffer();
bool SceneStillUploadSize(const EngineTexture* level, u32* gifQwords, u32* ipuQwords, u32* outQwords);
void SceneWriteStillFeed(u64* out, const EngineTexture* level);
void SceneWriteStillStrips(u64* out, const EngineTexture* level, u32 outputOffsetQwords);

// The VRAM area state (per-frame area of the GS memory).
struct SceneVramHalf {
  u32 mBase = 0, mSize = 0, mUsed = 0;
};
struct SceneVramArea {
  u16 mBase = 0, mSize = 0, mSet = 0, mUseCounter = 0;
  SceneVramHalf mHalves[2];
  u32 mCurrentHalf = 0;
  // Focus blur: once requested, every half switch keeps its work buffer at the start of half A.
  bool mBlurReserved = false;
  u32 mBlurBlocks = 0;
};
SceneVramArea& SceneVram();

// One texture's uploads as the placement sees them: per level of its chain (and sub-record) the
// VRAM footprint in blocks and the upload mark; the result is each marked level's block address,
// or -1 when it found no room in the half.
struct SceneTexturePlacement {
  static constexpr int kMaxRecords = 12;
  u32 count = 0;
  u32 blocks[kMaxRecords] = {};
  bool marked[kMaxRecords] = {};
  s32 address[kMaxRecords] = {};
  bool pageAligned = false;  // bit 0 of the texture's VRAM-size word
};
// Places the marked records in the current half (switching halves when it has no room or
// `freshHalf` asks for it); returns true when it switched halves. Marks are cleared.
bool ScenePlaceTexture(SceneTexturePlacement& texture, bool freshHalf);

// The first block of the per-frame area: the end of the display buffers. The display mode's own Z
// buffer is overlaid: it serves only the immediate operations, which never run while a list is
// drawn, and without it a one-player race leaves no room for textures (see scene_vram.cpp).
u32 SceneFirstFreeBlock();

// The place-holder list (CAudioPlaceHolderList): every sound the game starts through the audio
// body lives here as a place holder, from its play until it has finished.
//
// Place holders live in at most two blocks of 128 fixed-size slots. Each has a 32-bit handle:
// bits 31-16 a serial (1 to 16383), bits 15-7 the block, bits 6-0 the slot; a handle of a
// finished sound no longer resolves. Every tick Update retires finished place holders and lets
// the most important audible ones (at most the channel count, 32 or fewer) start voices. A
// separate set of 32 throwaway place holders serves fire-and-forget sounds, which get no handle.
#pragma once

#include <new>

#include "audio/ddlayer/place_holders.h"
#include "platform/ee/types.h"

constexpr u32 kSlotsPerBlock = 128;
constexpr u32 kMaxBlocks = 2;
constexpr u32 kMaxChannelCount = 32;
constexpr u32 kSerialLimit = 0x4000;

struct PlaceHolderSlot {
  u32 mHandle = 0;
  PlaceHolderSlot* mpNext = nullptr;
  PlaceHolderSlot* mpPrev = nullptr;
  u32 mConstructed = 0;
  alignas(16) u8 mStorage[kPlaceHolderBytes];
  CAudioPlaceHolder* Get() {
    return mConstructed ? std::launder(reinterpret_cast<CAudioPlaceHolder*>(mStorage)) : nullptr;
  }
};

struct CMemBlock {
  u32 mCount = kSlotsPerBlock;
  CMemBlock* mpNext = nullptr;
  PlaceHolderSlot mSlots[kSlotsPerBlock];
};

class CCategoryContainer;

class CAudioPlaceHolderList {
 public:
  explicit CAudioPlaceHolderList(u32 channelCount);
  virtual ~CAudioPlaceHolderList();
  CAudioPlaceHolderList(const CAudioPlaceHolderList&) = delete;
  CAudioPlaceHolderList& operator=(const CAudioPlaceHolderList&) = delete;

  u32 SetChannelCount(u32 n);
  u32 CreatePlaceHolder(CCategoryContainer* category, qvmap::SoundRecord* sound, const QvAudioEvent& event);
  s32 PlayThrowaway(CCategoryContainer* category, qvmap::SoundRecord* sound, const QvAudioEvent& event);
  PlaceHolderSlot* Handle2Ptr(u32 handle);
  CAudioPlaceHolder* Resolve(u32 handle);
  u32 GetPlaceHolder(u32 handle, CAudioPlaceHolder** out);
  u32 UpdateHandle(u32 handle, const QvVector& position, const QvVector& velocity);
  u32 UpdateParameter(u32 handle, u32 parameter, u32 value);
  void Update();
  void ProcessThrowaways();
  void StopAll();
  // Time in milliseconds: the mixer's tick count x 10.
  static u32 Now();

  u32 mActiveCount = 0;
  u32 mPeakActiveCount = 0;
  u32 mPersistentCount = 0;
  CMemBlock* mpBlocks = nullptr;
  PlaceHolderSlot* mpFree = nullptr;
  PlaceHolderSlot* mpActive = nullptr;
  u32 mBlockCount = 0;
  u32 mNodeCount = 0;
  u32 mSerial = 0;
  s32 mShutdownDone = 0;
  s32 mShutdownRequest = 0;
  s32 mThrowawaysPending = 0;
  CAudioThrowaway* mpThrowaways = nullptr;
  CAudioThrowaway** mpThrowawaySlots = nullptr;
  CAudioPlaceHolder** mpPriority = nullptr;
  u32 mLowestPriority = 0;
  u32 mChannelCount = 0;

 private:
  PlaceHolderSlot* AllocNode(u32& handle);
  bool AddBlock();
  void FreeNode(PlaceHolderSlot* slot);
  void Retire(PlaceHolderSlot* slot);
  void InsertPriority(CAudioPlaceHolder* placeHolder);
};

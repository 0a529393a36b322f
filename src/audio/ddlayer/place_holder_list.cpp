/*
 * Keeps a pool of sounds in play. CreatePlaceHolder takes a slot from the free list, builds the
 * kind of place holder the sound's flags ask for and returns a handle, which Resolve turns back
 * into the object while the sound lives. Update then drives them: it returns finished slots to the
 * free list and starts voices for the winners of a ranking by importance. Sounds without a handle
 * take a second path, where PlayThrowaway only prepares them and ProcessThrowaways starts them and
 * forgets them at once. The free and active lists share the links inside the slots, so a slot may
 * be in only one of them.
 */
#include "audio/ddlayer/place_holder_list.h"

#include <cstring>

#include "audio/ddlayer/map_streamer.h"
#include "audio/engine/mem_alloc.h"
#include "audio/mixer/sound_object.h"

namespace {
constexpr char kQvSource[] = "shared/DDLayer/Dev/AudioPlaceHolderList";
// One entry more than the highest channel count. InsertPriority fills at most the first 32, so the
// last stays null and ends the start loop in Update.
constexpr u32 kPriorityEntries = kMaxChannelCount + 1;
constexpr u32 kThrowawayCount = 32;

}  // namespace

u32 CAudioPlaceHolderList::Now() { return EngineTimeMs(); }

CAudioPlaceHolderList::CAudioPlaceHolderList(u32 channelCount) {
  mpThrowaways = AudioNewArray<CAudioThrowaway>(kThrowawayCount, "mThrowawayListAutoPtr", AudioAlloc);
  mpThrowawaySlots = AudioNewArray<CAudioThrowaway*>(kThrowawayCount, "mThrowawayPtrListAutoPtr", AudioAlloc);
  mpPriority = AudioNewArray<CAudioPlaceHolder*>(kPriorityEntries, "mHiProirityItemsAutoPtr", AudioAlloc);
  if (mpThrowawaySlots)
    for (u32 i = 0; i < kThrowawayCount; ++i) mpThrowawaySlots[i] = nullptr;
  if (mpPriority)
    for (u32 i = 0; i < kPriorityEntries; ++i) mpPriority[i] = nullptr;
  mChannelCount = channelCount < kMaxChannelCount ? channelCount : kMaxChannelCount;
  AddBlock();
}

CAudioPlaceHolderList::~CAudioPlaceHolderList() {
  // With the shutdown request set, ProcessThrowaways starts nothing: it sets mShutdownDone and
  // returns, so waiting throwaways stay silent.
  mThrowawaysPending = 1;
  mShutdownRequest = 1;
  ProcessThrowaways();
  // The pass above has set the flag itself; nothing else could.
  for (PlaceHolderSlot* s = mpActive; s; s = s->mpNext) {
    // The objects live inside the slots, so they have to go before the blocks are released below.
    if (CAudioPlaceHolder* p = s->Get()) p->Destroy();
    s->mConstructed = 0;
  }
  for (CMemBlock* b = mpBlocks; b;) {
    CMemBlock* next = b->mpNext;
    AudioDestroy(b);
    b = next;
  }
  mpBlocks = nullptr;
  AudioDeleteArray(mpPriority, AudioFree);
  AudioDeleteArray(mpThrowawaySlots, AudioFree);
  AudioDeleteArray(mpThrowaways, AudioFree);
}

u32 CAudioPlaceHolderList::SetChannelCount(u32 n) {
  mChannelCount = n < kMaxChannelCount ? n : kMaxChannelCount;
  return mChannelCount;
}

// Adds 128 free slots, up to two blocks or 256 sounds. The block goes to the tail of the chain
// because Handle2Ptr finds a block by counting from the head.
bool CAudioPlaceHolderList::AddBlock() {
  if (mBlockCount >= kMaxBlocks) {
    gQvPrint("SOUND failed to add new PH block!\n");
    return false;
  }
  CMemBlock* block = AudioNew<CMemBlock>("AudioPlaceHlderLst::CMemBlock");
  if (!block) return false;
  CMemBlock** tail = &mpBlocks;
  while (*tail) tail = &(*tail)->mpNext;
  *tail = block;
  // Slots are numbered across blocks, so slot 5 of the second block has number 133. Each is pushed
  // to the front of the free list, which makes the last slot of a new block the first one handed
  // out.
  for (PlaceHolderSlot& slot : block->mSlots) {
    slot.mHandle = mNodeCount++;
    slot.mConstructed = 0;
    slot.mpPrev = nullptr;
    slot.mpNext = mpFree;
    if (mpFree) mpFree->mpPrev = &slot;
    mpFree = &slot;
  }
  ++mBlockCount;
  return true;
}

// Moves the first free slot to the front of the active list and stamps a new serial above its
// number. The first sound ever gets serial 1 and slot 127, so its handle is 0x0001007F. Returns
// null when both blocks are full.
PlaceHolderSlot* CAudioPlaceHolderList::AllocNode(u32& handle) {
  if (!mpFree && !AddBlock()) return nullptr;
  PlaceHolderSlot* slot = mpFree;
  QV_ASSERT((slot->mHandle >> 16) == 0, "");
  mpFree = slot->mpNext;
  if (mpFree) mpFree->mpPrev = nullptr;
  slot->mpPrev = nullptr;
  slot->mpNext = mpActive;
  if (mpActive) mpActive->mpPrev = slot;
  mpActive = slot;
  mSerial += 1;
  // After 16383 the serial reaches 0x4000 and wraps to 1, skipping 0, which marks a free slot and
  // an invalid handle.
  if (mSerial & kSerialLimit) mSerial = 1;
  slot->mHandle = (mSerial << 16) + (slot->mHandle & 0xFFFF);
  handle = slot->mHandle;
  ++mActiveCount;
  if (mActiveCount > mPeakActiveCount) mPeakActiveCount = mActiveCount;
  return slot;
}

// The slot must be on the active list. It goes to the front of the free list and is reused next,
// so only the changed serial tells an old handle from the new sound.
void CAudioPlaceHolderList::FreeNode(PlaceHolderSlot* slot) {
  if (slot->mpPrev) {
    slot->mpPrev->mpNext = slot->mpNext;
  } else {
    QV_ASSERT(mpActive == slot, "");
    mpActive = slot->mpNext;
  }
  if (slot->mpNext) slot->mpNext->mpPrev = slot->mpPrev;
  --mActiveCount;
  slot->mpPrev = nullptr;
  slot->mpNext = mpFree;
  if (mpFree) mpFree->mpPrev = slot;
  mpFree = slot;
}

// Finds the slot by position alone and does not compare serials, so the slot may meanwhile hold
// another sound; Resolve makes that check.
PlaceHolderSlot* CAudioPlaceHolderList::Handle2Ptr(u32 handle) {
  if ((handle >> 16) == 0) {
    gQvPrint("CAudioPlaceHolderList :: Handle2Ptr got invalid handle %p\n",
             reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)));
    return nullptr;
  }
  CMemBlock* block = mpBlocks;
  // Bits 7 and up give the number of blocks to skip: slot number 133 is 0x85, which means one
  // block on and slot 5.
  for (u32 i = 0; block && i < ((handle & 0xFFFF) >> 7); ++i) block = block->mpNext;
  if (!block) return nullptr;
  PlaceHolderSlot* slot = &block->mSlots[handle & 0x7F];
  QV_ASSERT((slot->mHandle & 0xFFFF) == (handle & 0xFFFF), "");
  return slot;
}

CAudioPlaceHolder* CAudioPlaceHolderList::Resolve(u32 handle) {
  if (handle == 0) return nullptr;
  PlaceHolderSlot* slot = Handle2Ptr(handle);
  if (!slot || slot->mHandle != handle) return nullptr;
  return slot->Get();
}

// Returns the voice's sample handle. A result of 0 can also mean a live sound without a voice, so
// only the out pointer tells whether the sound still exists.
u32 CAudioPlaceHolderList::GetPlaceHolder(u32 handle, CAudioPlaceHolder** out) {
  CAudioPlaceHolder* p = Resolve(handle);
  if (out) *out = p;
  return p ? p->mSampleHandle : 0;
}

u32 CAudioPlaceHolderList::UpdateHandle(u32 handle, const QvVector& position, const QvVector& velocity) {
  CAudioPlaceHolder* p = Resolve(handle);
  if (!p) return 0;
  return p->UpdatePosition(position, velocity) ? handle : 0;
}

// The returned handle says that the sound is alive, not that it has such a parameter: the result
// of SetParameter is dropped.
u32 CAudioPlaceHolderList::UpdateParameter(u32 handle, u32 parameter, u32 value) {
  CAudioPlaceHolder* p = Resolve(handle);
  if (!p) return 0;
  p->SetParameter(parameter & 0xFF, value);
  return handle;
}

namespace {

// Constructs the kind chosen by the sound's flags in a slot; null for flags no kind serves.
CAudioPlaceHolder* ConstructKind(PlaceHolderSlot* slot, const qvmap::SoundRecord* sound, const QvAudioEvent& event) {
  void* at = slot->mStorage;
  const u16 f = sound ? sound->mFlags : 0;
  // The order of the tests decides. A list event is a sentence whatever the flags say, sequential
  // wins over list, and a parameter list wins over a shuffled one. A multi sound with neither
  // sequential nor list set yields null.
  if (event.IsList()) return new (at) CLstSntnc(event);
  if (!(f & qvmap::kSoundMulti)) return new (at) CAudioSingle();
  if (f & qvmap::kSoundSequential) return new (at) CLstSequence();
  if (f & qvmap::kSoundList) {
    if (f & qvmap::kSoundParameterList) return new (at) CLstParam();
    if (f & qvmap::kSoundShuffled) return new (at) CLstShuffle();
    return new (at) CLstRandom();
  }
  return nullptr;
}

}  // namespace

u32 CAudioPlaceHolderList::CreatePlaceHolder(CCategoryContainer* category, qvmap::SoundRecord* sound,
                                             const QvAudioEvent& event) {
  AUDIO_GUARD();
  u32 handle = 0;
  PlaceHolderSlot* slot = AllocNode(handle);
  if (!slot) return 0;
  CAudioPlaceHolder* p = ConstructKind(slot, sound, event);
  if (!p) {
    gQvPrint("CAudioPlaceHolderList::CreatePlaceHolder() : Bad Event Data eventID=%d \n", event.GetSound());
    QV_ASSERT(false, "CAudioPlaceHolderList::CreatePlaceHolder() : concurrent sentences not supported!");
    // Nothing was constructed in the slot: it goes back to the free list.
    slot->mHandle &= 0xFFFF;
    // No destructor ran to clear the serial, and AllocNode asserts that a free slot has none,
    // hence the masking just before.
    FreeNode(slot);
    return 0;
  }
  slot->mConstructed = 1;
  p->mpSlot = slot;
  p->Init(category, sound, event);
  // Counted only after Init, because Init sets the persistent bit; Retire takes the count back.
  if (p->mState & PHState::kPersistent) ++mPersistentCount;
  return handle;
}

// Prepares the sound in the first free entry and leaves the start to ProcessThrowaways. The result
// is 1 even when all entries are taken and the sound is dropped.
s32 CAudioPlaceHolderList::PlayThrowaway(CCategoryContainer* category, qvmap::SoundRecord* sound,
                                         const QvAudioEvent& event) {
  if (!mpThrowaways || !mpThrowawaySlots) return 1;
  for (u32 i = 0; i < mChannelCount && i < kThrowawayCount; ++i) {
    if (mpThrowawaySlots[i]) continue;
    CAudioThrowaway* p = &mpThrowaways[i];
    {
      AUDIO_GUARD();
      // The entry still holds the object of an earlier sound, so that one is destroyed before a
      // new one is built in its place.
      p->~CAudioThrowaway();
      new (p) CAudioThrowaway();
      if (p->Init(category, sound, event)) {
        mpThrowawaySlots[i] = p;
        mThrowawaysPending = 1;
      }
    }
    return 1;
  }
  return 1;
}

void CAudioPlaceHolderList::Retire(PlaceHolderSlot* slot) {
  AUDIO_GUARD();
  CAudioPlaceHolder* p = slot->Get();
  if (p && (p->mState & PHState::kPersistent) && mPersistentCount > 0) --mPersistentCount;
  if (p) p->Destroy();
  slot->mConstructed = 0;
  FreeNode(slot);
}

// Keeps the list sorted from most to least important: the newcomer takes the place of the first
// weaker entry, which is carried on down, and what is left after the last channel drops out. With
// two channels holding 9 and 5, a 7 replaces the 5 and the lowest becomes 7.
void CAudioPlaceHolderList::InsertPriority(CAudioPlaceHolder* p) {
  // The lowest value stays 0 until every channel is filled. On a tie the earlier entry keeps its
  // place.
  if (mLowestPriority >= p->mImportance) return;
  CAudioPlaceHolder* carried = p;
  for (u32 i = 0; i < mChannelCount && carried; ++i) {
    if (!mpPriority[i]) {
      mpPriority[i] = carried;
      carried = nullptr;
    } else if (mpPriority[i]->mImportance < carried->mImportance) {
      std::swap(mpPriority[i], carried);
    }
  }
  mLowestPriority = mChannelCount && mpPriority[mChannelCount - 1] ? mpPriority[mChannelCount - 1]->mImportance : 0;
}

void CAudioPlaceHolderList::Update() {
  if (!mpPriority) return;
  for (u32 i = 0; i < kPriorityEntries; ++i) mpPriority[i] = nullptr;
  mLowestPriority = 0;
  const u32 t = Now();
  for (PlaceHolderSlot* s = mpActive; s;) {
    // Retire relinks the slot into the free list, so the successor is read beforehand.
    PlaceHolderSlot* next = s->mpNext;
    CAudioPlaceHolder* p = s->Get();
    if (!p || (p->mState & PHState::kFinished) || p->IsFinished(t)) {
      Retire(s);
    } else if (p->mState & PHState::kRestart) {
      // Only marks the sound as finished; the next Update retires it.
      p->StopAndFinish();
    } else if (!(p->mState & PHState::kSilenced) && p->CanPlay() && p->IsAudible(t)) {
      InsertPriority(p);
    }
    s = next;
  }
  AUDIO_GUARD();
  for (u32 i = 0; i < kPriorityEntries && mpPriority[i]; ++i) mpPriority[i]->StartVoice(t);
}

void CAudioPlaceHolderList::ProcessThrowaways() {
  while (mThrowawaysPending == 1) {
    // Cleared before the pass, so that a sound added during it sets the flag again and causes
    // another round.
    mThrowawaysPending = 0;
    if (mShutdownRequest) {
      mShutdownDone = 1;
      return;
    }
    const u32 t = Now();
    // Starting a sample and dropping a category reach the core and the allocator, which the
    // mixer thread uses too: the pass holds the lock.
    AUDIO_GUARD();
    for (u32 i = 0; i < mChannelCount && i < kThrowawayCount; ++i) {
      CAudioThrowaway* p = mpThrowawaySlots ? mpThrowawaySlots[i] : nullptr;
      if (!p) continue;
      if (p->IsAudible(t)) p->StartVoice(t);
      // The voice runs on without its throwaway, so the category reference and the entry are given
      // up right after the start.
      p->DropCategory();
      mpThrowawaySlots[i] = nullptr;
    }
  }
}

// Marks every sound as finished, then lets Update retire them all in the same call.
void CAudioPlaceHolderList::StopAll() {
  for (PlaceHolderSlot* s = mpActive; s; s = s->mpNext)
    if (CAudioPlaceHolder* p = s->Get()) p->StopAndFinish();
  Update();
}

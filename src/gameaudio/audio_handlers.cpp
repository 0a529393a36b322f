/*
 * Copies message records into handler fields for the audio code to pick up later. Some handlers
 * keep just the latest record and raise mFlag, two collect records in a fixed list, and one
 * gathers toggle bits. None of them plays a sound itself.
 */
#include "gameaudio/audio_handlers.h"

#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/race_event_messages.h"
#include "gameaudio/audio_links.h"

namespace GameAudio {

// Repairs are ignored, and a newer failure overwrites the one held.
void CHandler_Failure::Handle(void* record) {
  if (!record) return;
  const CarFailureRecord r = ReadCarFailure(record);
  if (r.mRepaired != 0) return;
  mRecord = r;
  mFlag = 1;
}

CHandler_CommentarySound::CHandler_CommentarySound() {
  // Marks every entry as having no phrase before the first message arrives.
  for (auto& r : mList) r.mPhraseId = -1;
}

void CHandler_CommentarySound::Handle(void* record) {
  if (mListSize > kListSize - 1) {
    DebugPrintf("*** Tried to exceed list size, mListSize = %d\n", mListSize);
    return;
  }
  // A null record still takes up an entry, which keeps its earlier contents.
  if (record) std::memcpy(&mList[mListSize], record, sizeof mList[0]);
  ++mListSize;
}

void CHandler_SoundToggle::Handle(void* record) {
  if (!record) return;
  const s32 word = ReadRecord<SoundToggleRecord>(record).mToggle;
  static constexpr u32 kSet[10] = {0x1, 0x4, 0x2, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200};
  // The word is an index into kSet, so it is checked before use. Words 4 and 5 flip their bit on
  // each message; the others only set theirs. Word 1 sets 0x4 and word 2 sets 0x2.
  if (word < 0 || word > 9) return;
  if (word == 4 || word == 5)
    mBits ^= kSet[word];
  else
    mBits |= kSet[word];
}

void CHandler_CarUpdated::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const CarUpdateData*>(record);
  // Updates of other cars are dropped, so the wheels and revs belong to one car.
  if (r->mCarIndex != mCar) return;
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& s = r->mWheelsA[w];
    WheelCopy& c = mWheels[w];
    std::memcpy(c.mSlip, s.mVectorA, sizeof c.mSlip);
    std::memcpy(c.mContact, s.mVectorB, sizeof c.mContact);
    c.mSurface = s.mWord0;
    c.mMarkFlag = s.mWord1;
  }
  mRevs = r->mEngineSpeed;
  mFlag = 1;
}

// The watched number is a car index, matched against the record's car (the player number and
// the car index of a human player need not agree).
void CHandler_PlayerInputProcessed::Handle(void* record) {
  if (!record) return;
  const ProcessedInputRecord r = ReadRecord<ProcessedInputRecord>(record);
  if (r.mCarIndex != mPlayer) return;
  mInputA = r.mThrottle;
  mInputB = r.mBrake;
}

void CHandler_PhysicsCollision::Handle(void* record) {
  // A full list drops the new record and keeps the earlier ones.
  if (mListSize >= kListSize) {
    DebugPrintf("*** Physics collision handler: Tried to exceed list size, mListSize = %d\n", mListSize);
    return;
  }
  if (record) std::memcpy(&mList[mListSize], record, sizeof mList[0]);
  ++mListSize;
}

void CHandler_MarkerBoardCollision::Handle(void* record) {
  if (!record) return;
  const s32 index = ReadRecord<MarkerBoardHitRecord>(record).mObjectIndex;
  // An object without a position raises no flag.
  if (!Links::PlacedObjectPosition(index, mPosition)) return;
  mFlag = 1;
}

}  // namespace GameAudio

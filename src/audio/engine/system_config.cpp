/*
 * Implements the helpers behind the engine's request records. A caller first resets a record, then
 * calls setters that store a value and raise its bit in mSetMask, so code that takes the record
 * can tell given fields from leftovers. Resetting has to come first because it overwrites the
 * mask. Speaker configurations act through one shared pointer to the current speaker, and sample
 * handles are packed here with a shift that HandleIndex also uses.
 */
#include "audio/engine/system_config.h"

#include <cstring>

#include "audio/engine/mem_alloc.h"
#include "audio/engine/ref_count.h"

s32 CRefCount::Release() {
  const s32 count = --mRefCount;
  if (count <= 0) {
    // The start of the memory block is worked out while the object still exists; once the
    // destructor has run, only this saved address may be used. A count of 1 drops to 0 and frees
    // the object, so the caller must not touch it after a return of 0.
    void* memory = AudioObjectStart(this);
    this->~CRefCount();
    AudioFree(memory);
    return 0;
  }
  return count;
}

namespace QvVec {

// The result stays squared, so compare it with a squared radius: (1, 5, 2) and (4, 9, 6) give 9 +
// 16 = 25, a distance of 5.
f32 HorizontalDistance2(const QvVector& a, const QvVector& b) {
  const f32 dx = b.x - a.x;
  const f32 dz = b.z - a.z;
  return dx * dx + dz * dz;
}

// Comparing bytes makes 0.0 and -0.0 differ, while two NaNs with the same bits count as equal.
s32 IsDifferent(const QvVector& a, const QvVector& b) { return std::memcmp(&a, &b, sizeof a) != 0 ? 1 : 0; }

void Scale(QvVector& v, f32 s) {
  v.x *= s;
  v.y *= s;
  v.z *= s;
}

}  // namespace QvVec

namespace QvSpeaker {
namespace {
// Not owned: nothing here deletes it, so it must be replaced or set to null before the speaker is
// destroyed.
Speaker* gCurrentSpeaker = nullptr;
}
void SetCurrentSpeaker(Speaker* speaker) { gCurrentSpeaker = speaker; }
Speaker* CurrentSpeaker() { return gCurrentSpeaker; }
// Without a speaker the result is 0, which is also the stereo mode code, so callers can't tell the
// two apart.
s32 Stereo::Apply() const { return gCurrentSpeaker ? gCurrentSpeaker->SetStereo() : 0; }
s32 Mono::Apply() const { return gCurrentSpeaker ? gCurrentSpeaker->SetMono() : 0; }
s32 Headphones::Apply() const { return gCurrentSpeaker ? gCurrentSpeaker->SetHeadphones() : 0; }
}  // namespace QvSpeaker

namespace {
// Stores a field of a request record and marks it in the record's set mask.
template <class Field, class Value>
void StoreSet(Field& field, Value value, u32& setMask, u32 bit) {
  field = value;
  setMask |= bit;
}
}  // namespace

void SystemConfig::Init() {
  mActiveChannels = 1;
  mOption4 = kDefaultOption4;
  mOption5 = kDefaultOption5;
  mFlags = mQueryMask = mSetMask = mOption3 = mWord17 = 0;
}

void SystemConfig::InitSpeaker(const QvSpeaker::Config* config) {
  mpSpeaker = config;
  // Assigns the mask instead of adding to it, which drops the bits of any earlier setter; further
  // settings must follow this call.
  mSetMask = SysBit::kSpeaker;
  mFlags = mQueryMask = 0;
}

void SystemConfig::SetCapacity(u32 n) { StoreSet(mCapacity, n, mSetMask, SysBit::kCapacity); }
void SystemConfig::SetActiveChannels(u32 n) { StoreSet(mActiveChannels, n, mSetMask, SysBit::kActiveChannels); }
void SystemConfig::SetOption3(u32 v) { StoreSet(mOption3, v, mSetMask, SysBit::kOption3); }
void SystemConfig::SetOption4(u32 v) { StoreSet(mOption4, v, mSetMask, SysBit::kOption4); }
void SystemConfig::SetOption5(u32 v) { StoreSet(mOption5, v, mSetMask, SysBit::kOption5); }
void SystemConfig::SetListenerPosition(const QvVector* p) {
  if (!QvVec::IsValidPointer(p)) return;
  StoreSet(mpListenerPosition, p, mSetMask, SysBit::kListenerPosition);
}
void SystemConfig::SetListenerOrientation(const QvVector* front, const QvVector* up) {
  if (!QvVec::IsValidPointer(front) || !QvVec::IsValidPointer(up)) return;
  mpListenerFront = front;
  mpListenerUp = up;
  mSetMask |= SysBit::kListenerOrientation;
}
void SystemConfig::SetListenerVelocity(const QvVector* v) {
  if (!QvVec::IsValidPointer(v)) return;
  StoreSet(mpListenerVelocity, v, mSetMask, SysBit::kListenerVelocity);
}
// Keeps the pointer, not a copy, so the array must outlive the record's use. The three array
// setters share mListenerCount, and the last count given applies to all of them.
void SystemConfig::SetListenerPositions(u32 count, const QvVector* p) {
  mListenerCount = count;
  mpListenerPosition = p;
  mSetMask |= SysBit::kListenerPositions;
}
void SystemConfig::SetListenerOrientations(u32 count, const QvVector* front, const QvVector* up) {
  mListenerCount = count;
  mpListenerFront = front;
  mpListenerUp = up;
  mSetMask |= SysBit::kListenerOrientations;
}
void SystemConfig::SetListenerVelocities(u32 count, const QvVector* v) {
  mListenerCount = count;
  mpListenerVelocity = v;
  mSetMask |= SysBit::kListenerVelocities;
}

void SampleInfo::Clear() {
  *this = SampleInfo{};
  // Must follow the zeroing, which would otherwise wipe the nonzero 3D defaults.
  Init3D();
}
void SampleInfo::SetSample(u32 n) { StoreSet(mSample, n, mSetMask, InfoBit::kSample); }
void SampleInfo::SetBank(Bank::CBank* bank) { StoreSet(mpBank, bank, mSetMask, InfoBit::kBank); }
void SampleInfo::SetSource(u32 v) { StoreSet(mSource, v, mSetMask, InfoBit::kSource); }
void SampleInfo::SetVolume(f32 v) { StoreSet(mVolume, v, mSetMask, InfoBit::kVolume); }
void SampleInfo::SetPitchSteps(s32 n) { StoreSet(mPitchSteps, n, mSetMask, InfoBit::kPitchSteps); }
void SampleInfo::SetPriority(u32 v) { StoreSet(mPriority, v, mSetMask, InfoBit::kPriority); }
void SampleInfo::SetLoopCount(u32 n) { StoreSet(mLoopCount, n, mSetMask, InfoBit::kLoopCount); }
void SampleInfo::SetSampleEndCallback(CSampleEndCallback* object) {
  StoreSet(mpSampleEnd, object, mSetMask, InfoBit::kSampleEnd);
}
void SampleInfo::SetUserData(u32 v) { StoreSet(mUserData, v, mSetMask, InfoBit::kUserData); }
void SampleInfo::SetVolumeGroups(const VolumeGroupTable* table, u32 mask) {
  mpVolumeGroups = table;
  mGroupMask = mask;
  mSetMask |= InfoBit::kVolumeGroups;
}
void SampleInfo::SetBoost(u32 a, u32 b) {
  mBoost[0] = a;
  mBoost[1] = b;
  mSetMask |= InfoBit::kBoost;
}
void SampleInfo::SetFilter(f32 cutOff, f32 resonance) {
  mFilter[0] = cutOff;
  mFilter[1] = resonance;
  mSetMask |= InfoBit::kFilter;
}
void SampleInfo::Init3D() {
  for (int i = 0; i < 8; ++i) m3D[i] = 0.0f;
  m3D[8] = 0.25f;
  m3D[9] = 0.5f;
  m3D[10] = 0.0f;
  m3D[11] = 1.0f;
}

u32 gSampleHandleShift = 26;

u32 SetHandleIndex(u32 handle, u32 index) {
  // Computed once, on the first call, so gSampleHandleShift must not change afterwards. With shift
  // 26 the mask is 0x03FFFFFF: handle 0x08000005 with index 3 keeps serial 5 and becomes
  // 0x0C000005. Indexes above 63 lose their high bits.
  static const u32 kKeptMask = (1u << gSampleHandleShift) - 1u;
  return (handle & kKeptMask) | (index << gSampleHandleShift);
}

/*
 * Checks an animation module image, turns its file offsets into addresses in place, and offers
 * lookups by name and by index on the result. CheckImage tells from the header which form the
 * image is in and runs ModuleWalk over it: three passes for offsets (read, write, read again as
 * addresses), one reading pass for addresses. ModuleWalk goes from the header's tables down to the
 * single keys and stops at the first fault. The lookups test tables and indices but follow stored
 * addresses as they are, so they must only be given an image that Check has accepted.
 */
#include "anim/anim_module.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"

namespace {

// How a walk reads the offset fields: as stored in the file (offsets from their base record), or
// as the fix-up leaves them (addresses inside the image).
enum class FieldForm { kOffsets, kPointers };

// One pass over a module image. Every record and array is checked to lie inside the image, at its
// alignment, before a byte of it is read; every value that later code indexes with is checked
// against what it indexes. With mWrite set, each offset field is replaced by its address as soon
// as it has been checked (a field met twice then reads as an address and is refused).
class ModuleWalk {
 public:
  ModuleWalk(u8* image, u32 size, FieldForm form, bool write)
      : mpImage(image), mSize(size), mBase(reinterpret_cast<std::uintptr_t>(image)), mForm(form), mWrite(write) {}

  const char* Run();

 private:
  template <typename T>
  T Read(u32 at) const {
    // Copies the bytes out, so the image is never accessed through a T. There is no bounds check
    // here: the caller must have had the range approved by Ref, or by the size test in CheckImage.
    T v;
    std::memcpy(&v, mpImage + at, sizeof(T));
    return v;
  }

  bool Fail(const char* why) {
    // The first reason is kept, as it lies closest to the cause. The result is false so that a
    // check can return Fail directly.
    if (!mpWhy) mpWhy = why;
    return false;
  }

  // Counts bytes visited: records of an honest module do not overlap, so a walk that visits far
  // more than the image holds is following shared arrays and is refused before it grows large.
  bool Visit(u64 bytes) {
    // The sum is 64 bits wide and cannot wrap in practice. An image of 10,000 bytes may be visited
    // for up to 24,096 bytes.
    mVisited += bytes;
    if (mVisited > 2ull * mSize + 4096u) return Fail("records overlap");
    return true;
  }

  // The offset field at `field` (inside a checked record), measured from `from`: on success
  // *target is the absolute offset of `need` bytes at `align`. With optional set, 0 means absent
  // (*present false, the field left 0).
  bool Ref(u32 field, u32 from, u64 need, u32 align, bool optional, u32* target, bool* present = nullptr) {
    const u32 raw = Read<u32>(field);
    if (present) *present = true;
    if (optional && raw == 0) {
      if (present) *present = false;
      return true;
    }
    u64 at;
    if (mForm == FieldForm::kOffsets) {
      // Added in 64 bits: a raw value near 4 GB would wrap in 32 bits and could land back inside
      // the image.
      at = static_cast<u64>(from) + raw;
    } else {
      if (raw < mBase) return Fail("an address points outside the module");
      // In pointer form the address is absolute, so `from` is not used; taking off the base gives
      // the same kind of offset as the other branch.
      at = raw - mBase;
    }
    // The first test keeps mSize - at from going below zero in the second. With a size of 1000 and
    // `at` 990, a need of 10 fits and 11 does not.
    if (at > mSize || need > mSize - at) return Fail("an offset points outside the module");
    if (at % align != 0) return Fail("a record is misaligned");
    if (!Visit(need)) return false;
    *target = static_cast<u32>(at);
    if (mWrite) {
      // The address fits 32 bits because CheckImage refuses an image that ends above that range.
      const u32 address = static_cast<u32>(mBase + at);
      std::memcpy(mpImage + field, &address, 4);
    }
    return true;
  }

  bool Name(u32 at, u32 length) {
    // The search stays within the name's fixed length, so a later strcmp on an accepted name
    // cannot run past its field.
    if (std::memchr(mpImage + at, 0, length) == nullptr) return Fail("a name is not terminated");
    return true;
  }

  bool Finite(f32 v) {
    if (!std::isfinite(v)) return Fail("a number is not finite");
    return true;
  }

  // key-count ascending u16 frames at the field's target.
  bool Frames(u32 field, u32 from, u32 count) {
    u32 at;
    if (!Ref(field, from, 2ull * count, 2, false, &at)) return false;
    u16 last = 0;
    for (u32 i = 0; i < count; ++i) {
      const u16 f = Read<u16>(at + 2 * i);
      // Equal neighbours are allowed: 0, 5, 5, 9 passes, while 0, 5, 4 is refused.
      if (i > 0 && f < last) return Fail("frames are not ascending");
      last = f;
    }
    return true;
  }

  bool VectorTrack(u32 at);
  bool BoneTrack(u32 at, u32 bone);
  bool EventTrack(u32 at);
  bool Clip(u32 at);
  bool Script(u32 at);
  bool Actor(u32 at);
  bool TextureSet(u32 at);
  bool NameList(u32 field, u32 count);
  template <typename Fn>
  bool Table(u32 field, u32 count, u32 recordSize, Fn each);

  u8* mpImage;
  u32 mSize;
  std::uintptr_t mBase;
  FieldForm mForm;
  bool mWrite;
  u64 mVisited = 0;
  const char* mpWhy = nullptr;
  // Copied at the start of Run. Later checks take their counts from this copy, which stays as read
  // while a writing pass changes the image.
  AnimModuleHeader mHeader{};
  bool mHasClips = false, mHasActors = false, mHasTextureSets = false, mHasSkins = false, mHasTextures = false;
};

// A track's arrays are measured from the track record itself, not from the start of the image, so
// `at` is passed as the base of both references.
bool ModuleWalk::VectorTrack(u32 at) {
  const auto track = Read<AnimVectorTrack>(at);
  if (track.mKeyCount == 0) return Fail("a track has no keys");
  if (!Frames(at + offsetof(AnimVectorTrack, mpFrames), at, track.mKeyCount)) return false;
  u32 values;
  return Ref(at + offsetof(AnimVectorTrack, mpValues), at, 6ull * track.mKeyCount, 2, false, &values);
}

bool ModuleWalk::BoneTrack(u32 at, u32 bone) {
  const auto track = Read<AnimBoneTrack>(at);
  for (f32 v : track.mOffset)
    if (!Finite(v)) return false;
  // Bone 3 may name bone 0, 1 or 2, or a negative number for no parent. This rules out cycles and
  // lets one forward pass over the bones meet each parent before its children.
  if (track.mParent >= 0 && static_cast<u32>(track.mParent) >= bone) return Fail("a bone's parent does not come first");
  if (track.mKeyCount == 0) return Fail("a track has no keys");
  if (!Frames(at + offsetof(AnimBoneTrack, mpFrames), at, track.mKeyCount)) return false;
  u32 rotations;
  return Ref(at + offsetof(AnimBoneTrack, mpRotations), at, 8ull * track.mKeyCount, 2, false, &rotations);
}

bool ModuleWalk::EventTrack(u32 at) {
  const auto track = Read<AnimEventTrack>(at);
  // Unlike a vector or bone track, an event track may be empty, but its two offsets must still
  // point inside the image.
  if (!Frames(at + offsetof(AnimEventTrack, mpFrames), at, track.mEventCount)) return false;
  u32 codes;
  return Ref(at + offsetof(AnimEventTrack, mpCodes), at, track.mEventCount, 1, false, &codes);
}

bool ModuleWalk::Clip(u32 at) {
  const auto clip = Read<AnimClip>(at);
  if (!Name(at + offsetof(AnimClip, mName), kAnimClipNameSize)) return false;
  if (!Finite(clip.mDuration) || !Finite(clip.mEventFrameSeconds) || !Finite(clip.mSampleRate)) return false;
  // Checked before the count is used to size the bone table and to bound the loop.
  if (clip.mBoneCount > kAnimMaxBones) return Fail("a clip has too many bones");
  u32 target;
  bool present;
  if (!Ref(at + offsetof(AnimClip, mpRoot), at, sizeof(AnimVectorTrack), 4, true, &target, &present)) return false;
  if (present && !VectorTrack(target)) return false;
  if (!Ref(at + offsetof(AnimClip, mpBones), at, 4ull * clip.mBoneCount, 4, true, &target, &present)) return false;
  if (present) {
    const u32 array = target;
    for (u32 b = 0; b < clip.mBoneCount; ++b) {
      u32 track;
      // The table entries are measured from the clip, not from the table that holds them.
      if (!Ref(array + 4 * b, at, sizeof(AnimBoneTrack), 4, false, &track) || !BoneTrack(track, b)) return false;
    }
  } else if (clip.mBoneCount != 0) {
    // A missing root or event track is accepted, but a bone count without a table is not, because
    // code going by the count would follow a null table.
    return Fail("a clip has bones but no bone table");
  }
  if (!Ref(at + offsetof(AnimClip, mpEvents), at, sizeof(AnimEventTrack), 4, true, &target, &present)) return false;
  return !present || EventTrack(target);
}

bool ModuleWalk::Script(u32 at) {
  const auto script = Read<AnimScript>(at);
  if (!Name(at, kAnimScriptNameSize)) return false;
  if (script.mTrackCount > kAnimMaxScriptTracks) return Fail("a script has too many tracks");
  u32 array;
  bool present;
  if (!Ref(at + offsetof(AnimScript, mpTracks), at, 4ull * script.mTrackCount, 4, true, &array, &present)) return false;
  // Fail returns false, so this gives true for an empty script and otherwise records the reason
  // and refuses.
  if (!present) return script.mTrackCount == 0 || Fail("a script has tracks but no track table");
  for (u32 t = 0; t < script.mTrackCount; ++t) {
    u32 trackAt;
    if (!Ref(array + 4 * t, at, sizeof(AnimScriptTrack), 4, false, &trackAt)) return false;
    const auto track = Read<AnimScriptTrack>(trackAt);
    // mActor is signed, so both ends are tested. The count alone is not enough: the header may
    // state a count while its actor table is absent.
    if (track.mActor < 0 || track.mActor >= mHeader.mActorCount || !mHasActors)
      return Fail("a script track names no actor");
    if (track.mAttachPoint >= kAnimAttachPointCount) return Fail("a script track has no such attach point");
    if (track.mKeyCount == 0) return Fail("a script track has no keys");
    u32 keys;
    // The size is worked out in 64 bits, so a large key count cannot wrap to a small one and slip
    // past the bounds check.
    if (!Ref(trackAt + offsetof(AnimScriptTrack, mpKeys), trackAt, u64{sizeof(AnimScriptKey)} * track.mKeyCount, 4,
             false, &keys))
      return false;
    for (u32 k = 0; k < track.mKeyCount; ++k) {
      const auto key = Read<AnimScriptKey>(keys + k * u32{sizeof(AnimScriptKey)});
      // Clip numbers are checked here once, so playback can use them as indices into the clip
      // table.
      if (!mHasClips || key.mClip >= mHeader.mClipCount) return Fail("a script key names no clip");
      for (f32 v : key.mPosition)
        if (!Finite(v)) return false;
      if (!Finite(key.mStartTime) || !Finite(key.mHeading)) return false;
    }
  }
  return true;
}

bool ModuleWalk::Actor(u32 at) {
  const auto actor = Read<AnimActor>(at);
  if (!Name(at, kAnimNameSize)) return false;
  if (actor.mKind < kAnimActorPlain || actor.mKind > kAnimActorHidden) return Fail("an actor has no such kind");
  u32 array;
  bool present;
  if (!Ref(at + offsetof(AnimActor, mpLevels), at, 4ull * actor.mLevelCount, 4, true, &array, &present)) return false;
  // An actor without a level table passes whatever its level count says; GetVariants tests the
  // table for this case and returns null.
  if (!present) return true;
  for (u32 l = 0; l < actor.mLevelCount; ++l) {
    u32 variants;
    // Each level points to one block of mVariantCount variants lying side by side, so a single
    // reference covers the whole block.
    if (!Ref(array + 4 * l, at, u64{sizeof(AnimVariant)} * actor.mVariantCount, 4, false, &variants)) return false;
    for (u32 v = 0; v < actor.mVariantCount; ++v) {
      const auto variant = Read<AnimVariant>(variants + v * u32{sizeof(AnimVariant)});
      // The part count must be checked before the loop, since mParts is a fixed array inside the
      // record.
      if (variant.mPartCount > kAnimVariantMaxParts) return Fail("a variant has too many parts");
      for (u32 p = 0; p < variant.mPartCount; ++p) {
        if (!mHasSkins || variant.mParts[p].mSkin >= mHeader.mSkinCount) return Fail("a part names no skin");
        if (!mHasTextureSets || variant.mParts[p].mTextureSet >= mHeader.mTextureSetCount)
          return Fail("a part names no texture set");
      }
    }
  }
  return true;
}

bool ModuleWalk::TextureSet(u32 at) {
  const auto set = Read<AnimTextureSet>(at);
  u32 indices;
  bool present;
  if (!Ref(at + offsetof(AnimTextureSet, mpTextureIndices), at, 4ull * set.mIndexCount, 4, true, &indices, &present))
    return false;
  if (!present) return set.mIndexCount == 0 || Fail("a texture set counts indices it does not have");
  // The indices are numbers into the header's texture list, not offsets, so they are compared with
  // its count and are not changed by the fix-up.
  for (u32 i = 0; i < set.mIndexCount; ++i)
    if (!mHasTextures || Read<u32>(indices + 4 * i) >= mHeader.mTextureCount)
      return Fail("a texture set names no texture");
  return true;
}

// The names lie side by side at a fixed size, without a table of offsets. Hence one reference for
// the whole list, measured from the image start, and then a check that each name ends within its
// field.
bool ModuleWalk::NameList(u32 field, u32 count) {
  u32 at;
  bool present;
  if (!Ref(field, 0, u64{kAnimNameSize} * count, 1, true, &at, &present)) return false;
  if (present)
    for (u32 i = 0; i < count; ++i)
      if (!Name(at + i * kAnimNameSize, kAnimNameSize)) return false;
  return true;
}

// Follows a header field to an array of 32-bit references and each of those to a record, both
// measured from the image start. The record's bytes are checked before `each` reads them. An
// absent table passes whatever its count, which is why the records that index it test the mHas
// flags too.
template <typename Fn>
bool ModuleWalk::Table(u32 field, u32 count, u32 recordSize, Fn each) {
  u32 array;
  bool present;
  if (!Ref(field, 0, 4ull * count, 4, true, &array, &present)) return false;
  for (u32 i = 0; present && i < count; ++i) {
    u32 record;
    if (!Ref(array + 4 * i, 0, recordSize, 4, false, &record) || !(this->*each)(record)) return false;
  }
  return true;
}

const char* ModuleWalk::Run() {
  // Reading at 0 relies on CheckImage having refused an image shorter than the header.
  mHeader = Read<AnimModuleHeader>(0);
  const AnimModuleHeader& h = mHeader;
  // What the records index is only usable when its table is there.
  mHasClips = h.mpClips.mValue != 0;
  mHasActors = h.mpActors.mValue != 0;
  mHasTextureSets = h.mpTextureSets.mValue != 0;
  mHasSkins = h.mpSkins.mValue != 0;
  mHasTextures = h.mpTextures.mValue != 0;
  // The chain stops at the first failure. Scripts come before the actors they name, which works
  // because they test only the header's counts and the flags set above.
  const bool ok =
      Visit(sizeof(AnimModuleHeader)) &&
      Table(offsetof(AnimModuleHeader, mpClips), h.mClipCount, sizeof(AnimClip), &ModuleWalk::Clip) &&
      Table(offsetof(AnimModuleHeader, mpScripts), h.mScriptCount, sizeof(AnimScript), &ModuleWalk::Script) &&
      Table(offsetof(AnimModuleHeader, mpActors), h.mActorCount, sizeof(AnimActor), &ModuleWalk::Actor) &&
      Table(offsetof(AnimModuleHeader, mpTextureSets), h.mTextureSetCount, sizeof(AnimTextureSet),
            &ModuleWalk::TextureSet) &&
      NameList(offsetof(AnimModuleHeader, mpLabels), h.mLabelCount) &&
      NameList(offsetof(AnimModuleHeader, mpSkins), h.mSkinCount) &&
      NameList(offsetof(AnimModuleHeader, mpTextures), h.mTextureCount);
  return ok ? nullptr : (mpWhy ? mpWhy : "refused");
}

// The header's seven offset fields.
constexpr u32 kHeaderFields[] = {offsetof(AnimModuleHeader, mpClips),   offsetof(AnimModuleHeader, mpScripts),
                                 offsetof(AnimModuleHeader, mpActors),  offsetof(AnimModuleHeader, mpTextureSets),
                                 offsetof(AnimModuleHeader, mpLabels),  offsetof(AnimModuleHeader, mpSkins),
                                 offsetof(AnimModuleHeader, mpTextures)};

template <typename T>
T* Entry(const Addr32<Addr32<T>>& table, u32 count, s32 index) {
  // The cast turns a negative index into a very large one, so the -1 of a failed find can be
  // passed straight in and gives null.
  if (!table || static_cast<u32>(index) >= count) return nullptr;
  return table.Get()[index].Get();
}

const char* ListName(const Addr32<AnimName>& list, u32 count, s32 index) {
  if (!list || static_cast<u32>(index) >= count) return nullptr;
  // The text lies inside the image, so the pointer lasts only as long as the image does.
  return list.Get()[index].mText;
}

// Searches in table order with an exact, case-sensitive comparison and returns the first match; a
// later record of the same name can be reached only by index.
template <typename T, typename NameOf>
s32 FindIn(const Addr32<Addr32<T>>& table, u32 count, const char* name, NameOf nameOf) {
  if (!table || !name) return -1;
  for (u32 i = 0; i < count; ++i)
    if (std::strcmp(nameOf(*table.Get()[i].Get()), name) == 0) return static_cast<s32>(i);
  return -1;
}

}  // namespace

namespace AnimModule {

// Returns null when the image is usable, otherwise the reason it was refused. Size, magic and
// version are tested in that order, so no header field is read before the header is known to be
// there.
const char* CheckImage(void* bytes, u32 size) {
  if (!bytes) return "no data";
  if (size < sizeof(AnimModuleHeader)) return "shorter than its header";
  auto* image = static_cast<u8*>(bytes);
  if (std::memcmp(image, kAnimModuleMagic, sizeof kAnimModuleMagic) != 0) return "not an animation module";
  u32 version;
  std::memcpy(&version, image + offsetof(AnimModuleHeader, mVersion), 4);
  if (version != kAnimModuleVersion) return "wrong version";
  const auto base = reinterpret_cast<std::uintptr_t>(image);
  // Offsets in the file are below its size and addresses in the arena far above it, so a header
  // tells which form it is in.
  if (base + size > 0xFFFFFFFFull || base <= size) return "module not in the console's memory";
  bool offsets = false, addresses = false;
  for (u32 field : kHeaderFields) {
    u32 raw;
    std::memcpy(&raw, image + field, 4);
    // Zero means an absent table in both forms and so says nothing about which one this is. For an
    // image of 0x8000 bytes at 0x500000, 0x120 counts as an offset and 0x500120 as an address.
    if (raw == 0) continue;
    (raw >= base ? addresses : offsets) = true;
  }
  if (offsets && addresses) return "module partly fixed up";
  // An image that has already been fixed up is only checked again, not written, so calling Check
  // twice on the same image does no harm.
  if (addresses) return ModuleWalk(image, size, FieldForm::kPointers, false).Run();
  // This pass writes nothing, so an image refused here keeps its original bytes. The writing pass
  // cannot promise that, as it replaces fields while it goes.
  if (const char* why = ModuleWalk(image, size, FieldForm::kOffsets, false).Run()) return why;
  if (const char* why = ModuleWalk(image, size, FieldForm::kOffsets, true).Run()) return why;
  // Records that overlap the offset fields of others read differently once fixed up: the result
  // must hold together as it stands.
  return ModuleWalk(image, size, FieldForm::kPointers, false).Run();
}

bool Check(void* bytes, u32 size) {
  const char* why = CheckImage(bytes, size);
  if (why) DebugPrintf("AnimModule: module refused: %s\n", why);
  return why == nullptr;
}

s32 FindAnimation(const AnimModuleHeader* m, const char* name) {
  return m ? FindIn(m->mpClips, m->mClipCount, name, [](const AnimClip& c) { return c.mName; }) : -1;
}
s32 FindScript(const AnimModuleHeader* m, const char* name) {
  return m ? FindIn(m->mpScripts, m->mScriptCount, name, [](const AnimScript& s) { return s.mName; }) : -1;
}
s32 FindActor(const AnimModuleHeader* m, const char* name) {
  return m ? FindIn(m->mpActors, m->mActorCount, name, [](const AnimActor& a) { return a.mName; }) : -1;
}
s32 FindLabel(const AnimModuleHeader* m, const char* name) {
  if (!m || !m->mpLabels || !name) return -1;
  // Labels are stored as names side by side and not behind a table of addresses, so FindIn does
  // not fit and the loop is written out.
  for (u32 i = 0; i < m->mLabelCount; ++i)
    if (std::strcmp(m->mpLabels.Get()[i].mText, name) == 0) return static_cast<s32>(i);
  return -1;
}

// Returns the record inside the image and not a copy, so a change made through it is seen by
// whoever else uses the module.
AnimClip* GetAnimation(const AnimModuleHeader* m, s32 index) {
  return m ? Entry(m->mpClips, m->mClipCount, index) : nullptr;
}
AnimScript* GetScript(const AnimModuleHeader* m, s32 index) {
  return m ? Entry(m->mpScripts, m->mScriptCount, index) : nullptr;
}
AnimActor* GetActor(const AnimModuleHeader* m, s32 index) {
  return m ? Entry(m->mpActors, m->mActorCount, index) : nullptr;
}
AnimTextureSet* GetTextureSet(const AnimModuleHeader* m, s32 index) {
  return m ? Entry(m->mpTextureSets, m->mTextureSetCount, index) : nullptr;
}
const char* GetLabelName(const AnimModuleHeader* m, s32 index) {
  return m ? ListName(m->mpLabels, m->mLabelCount, index) : nullptr;
}
const char* GetSkinName(const AnimModuleHeader* m, s32 index) {
  return m ? ListName(m->mpSkins, m->mSkinCount, index) : nullptr;
}
const char* GetTextureName(const AnimModuleHeader* m, s32 index) {
  return m ? ListName(m->mpTextures, m->mTextureCount, index) : nullptr;
}

const AnimVariant* GetVariants(const AnimActor* actor, s32 level) {
  // The result is the first variant of the level; the caller has to stay below the actor's
  // mVariantCount, which is not tested here.
  if (!actor || !actor->mpLevels || static_cast<u32>(level) >= actor->mLevelCount) return nullptr;
  return actor->mpLevels.Get()[level].Get();
}

const AnimScriptTrack* GetTrack(const AnimScript* script, s32 index) {
  return script ? Entry(script->mpTracks, script->mTrackCount, index) : nullptr;
}

}  // namespace AnimModule

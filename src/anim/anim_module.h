// Animation modules (".iam", docs/formats/iam.md): one file holding the clips, the scripts that
// place and sequence them for several actors, the actors' drawable descriptions, the skin and
// texture names and the names of the 64 event bits scripts synchronise with.
//
// A module is loaded whole into the console arena, checked, and fixed up in place: every offset
// becomes an Addr32 pointer into the same block. After that it is read-only (except the actors'
// two display words, which an owner may overwrite) and shared by the module player, the pose
// evaluators, the renderers and the game-side owners. These structs serve the check and the
// sample-disc writer alike; until the fix-up the Addr32 fields hold file offsets.
#pragma once

#include <cstddef>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"

constexpr char kAnimModuleMagic[12] = "Qz2001MODUL";
constexpr u32 kAnimModuleVersion = 3;
constexpr u32 kAnimNameSize = 32;  // label, skin, texture and actor names
constexpr u32 kAnimClipNameSize = 16;
constexpr u32 kAnimScriptNameSize = 40;
constexpr u32 kAnimMaxBones = 40;         // skeletons have at most this many bones
constexpr u32 kAnimMaxScriptTracks = 52;  // a script instance has room for this many tracks
constexpr u32 kAnimEventBits = 64;
constexpr u32 kAnimEventMaskBytes = kAnimEventBits / 8;
constexpr u32 kAnimVariantMaxParts = 3;
constexpr u32 kAnimAttachPointCount = 5;
constexpr f32 kAnimTranslationScale = 4096.0f;  // root translations: i16 with 12 fractional bits
constexpr f32 kAnimRotationScale = 32768.0f;    // bone rotations: i16 with 15 fractional bits
// Where the character renderer finds a skin (by its name in the skin list) and the textures.
constexpr const char* kAnimSkinPathFormat = "gfx/anim/skins/%s.ckn";
constexpr const char* kAnimTextureFolder = "gfx/anim/textures/";

// Root translation key value.
struct AnimVectorKey {
  s16 mX, mY, mZ;
};
static_assert(sizeof(AnimVectorKey) == 6);

// Bone rotation key value: quaternion x, y, z, w (w the scalar part).
struct AnimQuatKey {
  s16 mX, mY, mZ, mW;
};
static_assert(sizeof(AnimQuatKey) == 8);

struct AnimVectorTrack {
  u32 mKeyCount;         // at least 1
  Addr32<u16> mpFrames;  // ascending key frames
  Addr32<AnimVectorKey> mpValues;

  // The translation at frame position f (x, y, z; w is 0).
  static void Sample(const AnimVectorTrack* track, f32 f, f32 out[4]);
};
static_assert(sizeof(AnimVectorTrack) == 12);
static_assert(offsetof(AnimVectorTrack, mpFrames) == 4 && offsetof(AnimVectorTrack, mpValues) == 8);

struct AnimBoneTrack {
  f32 mOffset[3];  // translation relative to the parent (or the model root)
  f32 mUnread12;
  s32 mParent;    // lower than the bone's own index; negative: none
  u32 mKeyCount;  // at least 1
  Addr32<u16> mpFrames;
  Addr32<AnimQuatKey> mpRotations;

  // The rotation (x, y, z, w) at frame position f; not renormalised.
  static void Sample(const AnimBoneTrack* track, f32 f, f32 out[4]);
};
static_assert(sizeof(AnimBoneTrack) == 32);
static_assert(offsetof(AnimBoneTrack, mParent) == 16 && offsetof(AnimBoneTrack, mpFrames) == 24 &&
              offsetof(AnimBoneTrack, mpRotations) == 28);

struct AnimEventTrack {
  u32 mEventCount;
  Addr32<u16> mpFrames;  // ascending event frames
  Addr32<u8> mpCodes;
};
static_assert(sizeof(AnimEventTrack) == 12);

struct AnimClip {
  u8 mUnread[16];  // the first word is the clip's identity for the bridge (the writer numbers clips)
  char mName[kAnimClipNameSize];
  f32 mDuration;                          // seconds
  f32 mEventFrameSeconds;                 // seconds per event frame
  f32 mSampleRate;                        // key frames per second
  u32 mBoneCount;                         // at most kAnimMaxBones
  Addr32<AnimVectorTrack> mpRoot;         // none: no root motion
  Addr32<Addr32<AnimBoneTrack>> mpBones;  // bone-count elements; present when bones are
  Addr32<AnimEventTrack> mpEvents;        // none: no events

  // The root translation at clip time t (seconds); zero without a root track.
  static void SampleRoot(const AnimClip* clip, f32 t, f32 out[4]);
  // The rotation of a bone at clip time t; identity for a bone the clip lacks.
  static void SampleBone(const AnimClip* clip, u32 bone, f32 out[4], f32 t);
};
static_assert(sizeof(AnimClip) == 60);
static_assert(offsetof(AnimClip, mName) == 16 && offsetof(AnimClip, mDuration) == 32 &&
              offsetof(AnimClip, mBoneCount) == 44 && offsetof(AnimClip, mpRoot) == 48 &&
              offsetof(AnimClip, mpBones) == 52 && offsetof(AnimClip, mpEvents) == 56);

// One clip played by an actor at one place.
struct AnimScriptKey {
  f32 mPosition[3];  // relative to the script placement
  f32 mUnread12;
  u8 mWaitMask[kAnimEventMaskBytes];    // bits that must all be set before the key starts
  u8 mSignalMask[kAnimEventMaskBytes];  // bits set once the clip has played to its end
  f32 mStartTime;                       // instance time after which the key may start
  u32 mClip;                            // index into the clip table
  f32 mHeading;                         // radians about the vertical axis
  u32 mUnread44;
};
static_assert(sizeof(AnimScriptKey) == 48);
static_assert(offsetof(AnimScriptKey, mWaitMask) == 16 && offsetof(AnimScriptKey, mSignalMask) == 24 &&
              offsetof(AnimScriptKey, mStartTime) == 32 && offsetof(AnimScriptKey, mClip) == 36 &&
              offsetof(AnimScriptKey, mHeading) == 40);

// One actor's part in a script.
struct AnimScriptTrack {
  char mName[32];  // not read by the game
  s32 mActor;      // index into the actor table
  u32 mKeyCount;   // at least 1
  Addr32<AnimScriptKey> mpKeys;
  u32 mAttachPoint;  // 0 to 4
};
static_assert(sizeof(AnimScriptTrack) == 48);
static_assert(offsetof(AnimScriptTrack, mActor) == 32 && offsetof(AnimScriptTrack, mpKeys) == 40 &&
              offsetof(AnimScriptTrack, mAttachPoint) == 44);

struct AnimScript {
  char mName[kAnimScriptNameSize];
  u32 mTrackCount;  // at most kAnimMaxScriptTracks
  Addr32<Addr32<AnimScriptTrack>> mpTracks;
};
static_assert(sizeof(AnimScript) == 48);
static_assert(offsetof(AnimScript, mTrackCount) == 40 && offsetof(AnimScript, mpTracks) == 44);

struct AnimVariantPart {
  u16 mSkin;        // index into the skin list
  u16 mTextureSet;  // index into the texture-set table
};
static_assert(sizeof(AnimVariantPart) == 4);

struct AnimVariant {
  u32 mPartCount;  // 0 to 3
  AnimVariantPart mParts[kAnimVariantMaxParts];
};
static_assert(sizeof(AnimVariant) == 16);

enum AnimActorKind : s32 {
  kAnimActorPlain = 0,
  kAnimActorTeamLivery = 1,
  kAnimActorTeamLivery2 = 2,
  kAnimActorPlain2 = 3,
  kAnimActorHidden = 4,
};
// Kinds 1 and 2 are drawn in the livery of the script's team.
inline bool AnimActorTakesLivery(s32 kind) { return kind == kAnimActorTeamLivery || kind == kAnimActorTeamLivery2; }

struct AnimActor {
  char mName[kAnimNameSize];
  s32 mKind;  // AnimActorKind
  u16 mVariantCount;
  u16 mLevelCount;                       // detail levels
  Addr32<Addr32<AnimVariant>> mpLevels;  // level-count arrays of variant-count variants
  u16 mDisplayWord[2];                   // copied into animation requests
};
static_assert(sizeof(AnimActor) == 48);
static_assert(offsetof(AnimActor, mKind) == 32 && offsetof(AnimActor, mVariantCount) == 36 &&
              offsetof(AnimActor, mLevelCount) == 38 && offsetof(AnimActor, mpLevels) == 40 &&
              offsetof(AnimActor, mDisplayWord) == 44);

struct AnimTextureSet {
  // The number of texture indices that follow (the game does not read this word; this build
  // stores the count there so the check can bound the array and every index in it).
  u32 mIndexCount;
  Addr32<u32> mpTextureIndices;  // one index into the texture list per sub-mesh of the skin
};
static_assert(sizeof(AnimTextureSet) == 8);

struct AnimName {
  char mText[kAnimNameSize];  // NUL-terminated
};
static_assert(sizeof(AnimName) == 32);

struct AnimModuleHeader {
  char mMagic[12];
  u32 mVersion;
  u16 mClipCount;
  u16 mScriptCount;
  u16 mActorCount;
  u16 mTextureSetCount;
  u16 mLabelCount;
  u16 mSkinCount;
  u16 mTextureCount;
  u16 mUnread30;
  // Tables of record pointers; none (0) leaves the table absent whatever its count.
  Addr32<Addr32<AnimClip>> mpClips;
  Addr32<Addr32<AnimScript>> mpScripts;
  Addr32<Addr32<AnimActor>> mpActors;
  Addr32<Addr32<AnimTextureSet>> mpTextureSets;
  Addr32<AnimName> mpLabels;  // label i names event bit i
  Addr32<AnimName> mpSkins;
  Addr32<AnimName> mpTextures;
};
static_assert(sizeof(AnimModuleHeader) == 60);
static_assert(offsetof(AnimModuleHeader, mVersion) == 12 && offsetof(AnimModuleHeader, mClipCount) == 16 &&
              offsetof(AnimModuleHeader, mTextureCount) == 28 && offsetof(AnimModuleHeader, mpClips) == 32 &&
              offsetof(AnimModuleHeader, mpTextureSets) == 44 && offsetof(AnimModuleHeader, mpLabels) == 48 &&
              offsetof(AnimModuleHeader, mpTextures) == 56);

namespace AnimModule {

// Checks a module image of size bytes (in the arena) and fixes it up in place. Null when it is
// usable, else why not (a refused image must not be used). Wrong magic or version changes nothing;
// every other refusal found before the fix-up changes nothing either. An image fixed up already
// (a second load of the same bytes) is checked as it stands and kept.
const char* CheckImage(void* bytes, u32 size);
// CheckImage, printing the reason of a refusal on the debug output.
bool Check(void* bytes, u32 size);

// First match by exact name from index 0 upward, or -1 (also for a null module or an absent table).
s32 FindAnimation(const AnimModuleHeader* module, const char* name);
s32 FindScript(const AnimModuleHeader* module, const char* name);
s32 FindActor(const AnimModuleHeader* module, const char* name);
s32 FindLabel(const AnimModuleHeader* module, const char* name);

// The record at an index (taken unsigned), or none when it is not below the table's count.
AnimClip* GetAnimation(const AnimModuleHeader* module, s32 index);
AnimScript* GetScript(const AnimModuleHeader* module, s32 index);
AnimActor* GetActor(const AnimModuleHeader* module, s32 index);
AnimTextureSet* GetTextureSet(const AnimModuleHeader* module, s32 index);
const char* GetLabelName(const AnimModuleHeader* module, s32 index);
const char* GetSkinName(const AnimModuleHeader* module, s32 index);
const char* GetTextureName(const AnimModuleHeader* module, s32 index);
// The variants of an actor at a detail level, or none.
const AnimVariant* GetVariants(const AnimActor* actor, s32 level);
// A script's track, or none.
const AnimScriptTrack* GetTrack(const AnimScript* script, s32 index);

}  // namespace AnimModule

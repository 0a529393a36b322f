// The sound and bank map files of a category: "Bank.Map" lists the bank files a category needs
// and how each is loaded; "sfx.Map" describes every sound down to the samples in the banks.
// Both are little-endian and byte-aligned; records are read in place, unaligned.
//
// "sfx.Map" version 3 and above (the new layout): the header base H is file offset 0x14; the
// words at H + 8 .. H + 24 are the offsets from H of the category descriptor, the sound table
// (20-byte records), the element table (42 bytes), the sample table (16 bytes) and the link table
// (8 bytes); the tables follow one another in that order and the link table runs to the end of
// the file. Reference fields are 0-based indices into the tables. Versions 0-2 (the old layout):
// a descriptor count at 0x18, the descriptors from 0x1C, then the sounds of each descriptor, the
// elements of those sounds, and for each element its samples followed by its links.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

namespace qvmap {

constexpr u8 kBankMapId[16] = {0x01, 0x2c, 0x61, 0xe9, 0xd0, 0x31, 0xd2, 0x11,
                               0xb4, 0x09, 0x00, 0xa0, 0xc9, 0x93, 0xf2, 0x03};
constexpr u8 kSoundMapId[16] = {0x00, 0x2c, 0x61, 0xe9, 0xd0, 0x31, 0xd2, 0x11,
                                0xb4, 0x09, 0x00, 0xb0, 0xc9, 0x93, 0xf2, 0x03};
constexpr u32 kNewLayoutVersion = 3;
constexpr u32 kHeaderBase = 0x14;

// Bank-map entry flags.
constexpr u8 kBankFileMapped = 0x01;
constexpr u8 kBankStreamed = 0x02;
constexpr u8 kBankWhole = 0x04;
constexpr u8 kBankGlobal = 0x20;

// Sound flags.
constexpr u16 kSoundThrowaway = 0x1;
constexpr u16 kSoundList = 0x2;
constexpr u16 kSoundMulti = 0x4;
constexpr u16 kSoundLooping = 0x8;
constexpr u16 kSoundSequential = 0x10;
constexpr u16 kSoundShuffled = 0x100;
constexpr u16 kSoundNonPositional = 0x200;
constexpr u16 kSoundParameterList = 0x400;
constexpr u16 kSound3DEmphasis = 0x4000;

#pragma pack(push, 1)
struct BankMapHeader {
  u8 mId[16];
  u32 mUnused;
  u32 mEntryTable;  // replaced at load; not read
  u32 mCount;
};
struct BankMapEntry {
  u8 mWork[9];  // bytes 5-8 receive the name's pointer at load
  u8 mFlags;
  u8 mUnused;
};
struct SoundMapHeader {
  u8 mId[16];
  u32 mVersion;
};
// The new layout's words from the header base on.
struct SoundMapTables {
  u32 mWord0;
  u32 mWord1;
  u32 mDescriptor;
  u32 mSounds;
  u32 mElements;
  u32 mSamples;
  u32 mLinks;
};
struct CategoryDescriptor {
  u32 mSoundCount;
  u32 mFirstSound;
  u16 mGroupWord;
  u8 mUnused[14];
};
struct SoundRecord {
  u32 mId;
  u32 mElementCount;
  u32 mFirstElement;
  u32 mPriority;
  u16 mFlags;
  u16 mParameter;
};
struct ElementRecord {
  u32 mSampleCount;
  u32 mLinkCount;
  u32 mFirstSample;
  u8 mVolumeMin;
  u8 mVolumeMax;
  s8 mPitchMin;
  s8 mPitchMax;
  u16 mWord16;
  u16 mWord18;
  u16 mWord20;
  u16 mParameter1;
  u16 mMask1;
  u16 mParameter2;
  u16 mMask2;
  u32 mWeight;
  f32 mMaxDistance;
  u32 mFirstLink;
};
struct SampleRecord {
  u32 mSample;
  u32 mThreshold;
  u32 mDuration;
  u16 mBank;
  u16 mUnused;
};
struct LinkRecord {
  u32 mElement;
  u16 mUnused;
  u8 mLow;
  u8 mHigh;
};
#pragma pack(pop)

static_assert(sizeof(BankMapHeader) == 28 && sizeof(BankMapEntry) == 11);
static_assert(sizeof(SoundMapHeader) == 20 && sizeof(SoundMapTables) == 28);
static_assert(sizeof(CategoryDescriptor) == 24 && offsetof(CategoryDescriptor, mGroupWord) == 8);
static_assert(sizeof(SoundRecord) == 20 && offsetof(SoundRecord, mFlags) == 16);
static_assert(sizeof(ElementRecord) == 42 && offsetof(ElementRecord, mVolumeMin) == 12);
static_assert(offsetof(ElementRecord, mParameter1) == 22 && offsetof(ElementRecord, mWeight) == 30);
static_assert(offsetof(ElementRecord, mMaxDistance) == 34 && offsetof(ElementRecord, mFirstLink) == 38);
static_assert(sizeof(SampleRecord) == 16 && offsetof(SampleRecord, mBank) == 12);
static_assert(sizeof(LinkRecord) == 8 && offsetof(LinkRecord, mLow) == 6);

constexpr const char kBankMapName[16] = "Bank.Map";
constexpr const char kSoundMapName[16] = "sfx.Map";
constexpr const char kBankSuffix[16] = "HD.sdt";

}  // namespace qvmap

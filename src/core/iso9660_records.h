// The ISO 9660 records the disc table reads and the sample-disc tool writes: the primary volume
// descriptor, the directory record and the path table record. The standard stores most numbers
// both ways (little-endian, then big-endian), so they are byte arrays here; the disc table reads
// the little-endian half.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr u32 kIsoPrimaryDescriptorSector = 16;
constexpr u8 kIsoPrimaryDescriptorType = 1;
constexpr u8 kIsoTerminatorType = 255;
constexpr char kIsoStandardId[5] = {'C', 'D', '0', '0', '1'};
constexpr u8 kIsoDirectoryFlag = 2;

// A directory record; its name (mNameLength bytes) follows, then one zero byte when the name's
// length is even.
struct IsoDirectoryRecord {
  u8 mLength;
  u8 mExtendedLength;
  u8 mExtent[8];      // u32 both ways: the first sector
  u8 mDataLength[8];  // u32 both ways: bytes
  u8 mDate[7];
  u8 mFlags;  // kIsoDirectoryFlag for a directory
  u8 mUnitSize;
  u8 mInterleaveGap;
  u8 mVolumeSequence[4];  // u16 both ways
  u8 mNameLength;
};
static_assert(sizeof(IsoDirectoryRecord) == 33);
static_assert(offsetof(IsoDirectoryRecord, mExtent) == 2);
static_assert(offsetof(IsoDirectoryRecord, mDataLength) == 10);
static_assert(offsetof(IsoDirectoryRecord, mFlags) == 25);
static_assert(offsetof(IsoDirectoryRecord, mNameLength) == 32);

// The shortest record: one name byte.
constexpr u32 kIsoMinimumRecordLength = sizeof(IsoDirectoryRecord) + 1;

// The primary volume descriptor, one 2048-byte sector.
struct IsoPrimaryVolumeDescriptor {
  u8 mType;  // kIsoPrimaryDescriptorType
  char mStandardId[5];
  u8 mVersion;
  u8 mUnused0;
  char mSystemId[32];
  char mVolumeId[32];
  u8 mUnused1[8];
  u8 mVolumeSpaceSize[8];  // u32 both ways: sectors
  u8 mUnused2[32];
  u8 mVolumeSetSize[4];         // u16 both ways
  u8 mVolumeSequenceNumber[4];  // u16 both ways
  u8 mLogicalBlockSize[4];      // u16 both ways
  u8 mPathTableSize[8];         // u32 both ways
  u8 mLPathTable[4];            // u32 little-endian
  u8 mOptionalLPathTable[4];
  u8 mMPathTable[4];  // u32 big-endian
  u8 mOptionalMPathTable[4];
  u8 mRootRecord[sizeof(IsoDirectoryRecord) + 1];  // the root's record, name byte 0
  char mVolumeSetId[128];
  char mPublisherId[128];
  char mPreparerId[128];
  char mApplicationId[128];
  char mCopyrightFile[37];
  char mAbstractFile[37];
  char mBibliographicFile[37];
  u8 mCreationDate[17];
  u8 mModificationDate[17];
  u8 mExpirationDate[17];
  u8 mEffectiveDate[17];
  u8 mFileStructureVersion;
  u8 mUnused3;
  u8 mApplicationUse[512];
  u8 mReserved[653];
};
static_assert(sizeof(IsoPrimaryVolumeDescriptor) == 2048);
static_assert(offsetof(IsoPrimaryVolumeDescriptor, mVolumeSpaceSize) == 80);
static_assert(offsetof(IsoPrimaryVolumeDescriptor, mPathTableSize) == 132);
static_assert(offsetof(IsoPrimaryVolumeDescriptor, mRootRecord) == 156);
static_assert(offsetof(IsoPrimaryVolumeDescriptor, mVolumeSetId) == 190);
static_assert(offsetof(IsoPrimaryVolumeDescriptor, mCreationDate) == 813);
static_assert(offsetof(IsoPrimaryVolumeDescriptor, mFileStructureVersion) == 881);

// A path table record; its name follows, then one zero byte when the name's length is odd.
struct IsoPathTableRecord {
  u8 mNameLength;
  u8 mExtendedLength;
  u8 mExtent[4];  // u32 in the table's byte order
  u8 mParent[2];  // u16 in the table's byte order: the parent's 1-based number
};
static_assert(sizeof(IsoPathTableRecord) == 8);

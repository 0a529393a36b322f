// The memory-card save set's two formats: the save record in the data file (the FE variable
// table and the ZethSaveGame entry with their CRC-32 checks) and the "icon.sys" file, with the
// region profiles that name the save's directory. docs/formats/save_record.md describes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/fe_variables.h"
#include "game/progress_block.h"

constexpr int kSaveRegionCount = 4;
constexpr int32_t kSaveRegionJapan = 3;

struct SaveRecord {
  uint32_t mPayloadCrc;  // over every byte from mVariables to the end
  uint32_t mRecordSize;  // kSaveRecordSize
  uint32_t mImageCrc;    // over the kept copy of the variable table at save time; not checked on load
  int32_t mVariables[kFEVariableCount];
  uint8_t mZethSaveGame[kZethSaveGameSize];
};
constexpr uint32_t kSaveRecordSize = 17112;
constexpr size_t kSaveRecordPayloadOffset = 12;
constexpr size_t kSaveRecordPayloadSize = kSaveRecordSize - kSaveRecordPayloadOffset;
static_assert(sizeof(SaveRecord) == kSaveRecordSize);
static_assert(offsetof(SaveRecord, mImageCrc) == 8);
static_assert(offsetof(SaveRecord, mVariables) == kSaveRecordPayloadOffset);
static_assert(offsetof(SaveRecord, mZethSaveGame) == 5340);

// The icon file of the save set, in the console's published layout (the fields the game fills).
struct SaveIconSys {
  char mMagic[4];  // "PS2D"
  uint16_t mReserved0;
  uint16_t mTitleLineBreak;
  uint32_t mReserved1;
  uint32_t mBackgroundAlpha;
  int32_t mBackgroundColours[4][4];
  float mLightDirections[3][4];
  float mLightColours[3][4];
  float mAmbient[4];
  uint8_t mTitle[68];
  char mListIcon[64];
  char mCopyIcon[64];
  char mDeleteIcon[64];
  uint8_t mReserved2[512];
};
constexpr size_t kSaveIconSysSize = 964;
static_assert(sizeof(SaveIconSys) == kSaveIconSysSize);
static_assert(offsetof(SaveIconSys, mTitleLineBreak) == 6 && offsetof(SaveIconSys, mBackgroundAlpha) == 12);
static_assert(offsetof(SaveIconSys, mBackgroundColours) == 16 && offsetof(SaveIconSys, mLightDirections) == 80);
static_assert(offsetof(SaveIconSys, mLightColours) == 128 && offsetof(SaveIconSys, mAmbient) == 176);
static_assert(offsetof(SaveIconSys, mTitle) == 192 && offsetof(SaveIconSys, mListIcon) == 260);
static_assert(offsetof(SaveIconSys, mCopyIcon) == 324 && offsetof(SaveIconSys, mDeleteIcon) == 388);

struct RegionProfile {
  uint32_t mLanguageMask;
  int32_t mFlagA, mFlagB;
  int32_t mDefaultLanguage;
  const char* mSaveDirectory;
};
extern const RegionProfile RegionProfileTable[kSaveRegionCount];

// Bytes of the data file (the record, then zero bytes) and the file made before the record is
// written over it; the free clusters a new save needs.
uint32_t SaveDataFileSize(int32_t region);
uint32_t SaveCreateBytes(int32_t region);
int32_t SaveFreeClusterThreshold(int32_t region);

// Reflected CRC-32 (0xEDB88320) from 0 with no final inversion, bit by bit.
uint32_t SaveCrc32(const void* data, size_t size);

// ASCII to double-byte Shift-JIS, high byte first; writes 2 x strlen(text) bytes (at most room).
size_t SaveTitleToShiftJis(const char* text, uint8_t* out, size_t room);

// Fills the icon file: the title, the colours and lights, and the three icon names (the last path
// component of each name; a missing second or third name is the first).
void FillSaveIconSys(SaveIconSys* icon, int32_t count, const char* const* names);

// Fills a record from the live variable table (values, or zeros without a table), the ZethSaveGame
// bytes (zeros without them) and the kept copy of the table (the live table when there is none).
void FillSaveRecord(SaveRecord* record, const int32_t* variables, const uint8_t* zethSaveGame,
                    const int32_t* keptImage);

// What a record's bytes amount to: accepted, or the reason for refusing them.
enum class SaveRecordCheck : int32_t { kAccepted, kTooShort, kWrongSize, kBadCrc };
SaveRecordCheck CheckSaveRecord(const uint8_t* data, size_t size);
const char* SaveRecordCheckText(SaveRecordCheck check);

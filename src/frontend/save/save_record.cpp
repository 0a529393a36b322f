/*
 * Builds and checks the two blocks of bytes that make up a save: the record with its checksums,
 * and the icon description with its title, lights and icon names. FillSaveRecord zeroes a record,
 * copies the live data in and computes the checksums; CheckSaveRecord runs the same SaveCrc32 over
 * the same byte range, so the two must change together. Sizes and thresholds depend on the region
 * number alone. No state is kept between calls, and the caller supplies the output buffers.
 */
#include "frontend/save/save_record.h"

#include <cstring>

// Indexed by region number, so the row order is fixed. Taken as a bit number, each default
// language is set in its row's mask: 11 gives 0x800.
const RegionProfile RegionProfileTable[kSaveRegionCount] = {
    {0x40D, 1, 1, 0, "BESLES-93117"},
    {0x131, 1, 1, 0, "BESLES-93118"},
    {0x00E, 0, 1, 1, "BASLUS-93119"},
    {0x800, 0, 0, 11, "BISLPS-93120"},
};

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr uint32_t kSaveKilobytes = 22, kSaveKilobytesJapan = 27;
constexpr int32_t kThreshold = 299, kThresholdJapan = 306;
constexpr const char* kSaveTitle = "Qz 2002 SAVE";
constexpr uint16_t kTitleLineBreak = 32;
constexpr uint32_t kBackgroundAlpha = 96;
constexpr int32_t kBackground[4][4] = {{217, 217, 217, 0}, {217, 217, 217, 0}, {1, 36, 151, 0}, {1, 36, 151, 0}};
constexpr float kLightDirections[3][4] = {
    {0.5f, 0.5f, 0.5f, 0.0f}, {0.0f, -0.4f, -0.1f, 0.0f}, {-0.5f, -0.5f, 0.5f, 0.0f}};
constexpr float kLightColours[3][4] = {
    {0.375f, 0.405f, 0.57f, 0.0f}, {0.105f, 0.105f, 0.105f, 0.0f}, {0.3f, 0.15f, 0.03f, 0.0f}};
constexpr float kAmbient[4] = {0.5f, 0.5f, 0.5f, 0.0f};

const char* LastComponent(const char* name) {
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  return last;
}

void CopyName(char (&out)[64], const char* name) {
  std::memset(out, 0, sizeof out);
  // Copying at most 63 characters over zeroed bytes cuts a longer name but keeps it terminated.
  std::strncpy(out, LastComponent(name), sizeof out - 1);
}

bool Japan(int32_t region) { return region == kSaveRegionJapan; }

}  // namespace

// Region 3 gets 27 x 1024 = 27648 bytes, any other number 22528; both hold the 17112-byte record.
uint32_t SaveDataFileSize(int32_t region) { return (Japan(region) ? kSaveKilobytesJapan : kSaveKilobytes) * 1024u; }
uint32_t SaveCreateBytes(int32_t region) { return Japan(region) ? kSaveKilobytesJapan : kSaveKilobytes; }
int32_t SaveFreeClusterThreshold(int32_t region) { return Japan(region) ? kThresholdJapan : kThreshold; }

// Works out each byte's table entry on the spot: byte 1 from crc 0 gives 0x77073096.
uint32_t SaveCrc32(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    uint32_t t = (crc ^ p[i]) & 0xFFu;
    for (int bit = 0; bit < 8; ++bit) t = (t & 1u) ? (t >> 1) ^ kCrcPolynomial : t >> 1;
    crc = (crc >> 8) ^ t;
  }
  return crc;
}

// Letters lose their case: 'z' is 0x7A, less 1 is 0x79, giving 0x8279, the full-width capital Z,
// and 'Z' gives the same. Other punctuation would fall into the letter formula, so titles must
// keep to letters, digits, spaces and hyphens.
size_t SaveTitleToShiftJis(const char* text, uint8_t* out, size_t room) {
  size_t n = 0;
  for (const char* c = text; *c && n + 2 <= room; ++c) {
    const uint8_t ch = static_cast<uint8_t>(*c);
    uint16_t code;
    if (ch == ' ')
      code = 0x8140;
    else if (ch == '-')
      code = 0x817C;
    else if (ch >= '0' && ch <= '9')
      code = static_cast<uint16_t>((ch + 0x821F) & 0xFFFF);
    else
      code = static_cast<uint16_t>(0x8200 | (((ch | 0x20) - 1) & 0xFF));
    out[n++] = static_cast<uint8_t>(code >> 8);
    out[n++] = static_cast<uint8_t>(code & 0xFF);
  }
  return n;
}

void FillSaveIconSys(SaveIconSys* icon, int32_t count, const char* const* names) {
  std::memset(icon, 0, sizeof *icon);
  std::memcpy(icon->mMagic, "PS2D", 4);
  icon->mTitleLineBreak = kTitleLineBreak;
  icon->mBackgroundAlpha = kBackgroundAlpha;
  std::memcpy(icon->mBackgroundColours, kBackground, sizeof kBackground);
  std::memcpy(icon->mLightDirections, kLightDirections, sizeof kLightDirections);
  std::memcpy(icon->mLightColours, kLightColours, sizeof kLightColours);
  std::memcpy(icon->mAmbient, kAmbient, sizeof kAmbient);
  // The last two bytes of the title field stay zero: its end.
  SaveTitleToShiftJis(kSaveTitle, icon->mTitle, sizeof icon->mTitle - 2);
  const char* first = count > 0 && names && names[0] ? names[0] : "";
  CopyName(icon->mListIcon, first);
  CopyName(icon->mCopyIcon, count > 1 && names[1] ? names[1] : first);
  CopyName(icon->mDeleteIcon, count > 2 && names[2] ? names[2] : first);
}

void FillSaveRecord(SaveRecord* record, const int32_t* variables, const uint8_t* zethSaveGame,
                    const int32_t* keptImage) {
  std::memset(record, 0, sizeof *record);
  record->mRecordSize = kSaveRecordSize;
  if (variables) std::memcpy(record->mVariables, variables, sizeof record->mVariables);
  if (zethSaveGame) std::memcpy(record->mZethSaveGame, zethSaveGame, sizeof record->mZethSaveGame);
  record->mImageCrc = keptImage ? SaveCrc32(keptImage, sizeof record->mVariables)
                                : SaveCrc32(record->mVariables, sizeof record->mVariables);
  // Must come after both copies, since it covers them; a later change to either would make
  // CheckSaveRecord refuse the record.
  record->mPayloadCrc =
      SaveCrc32(reinterpret_cast<const uint8_t*>(record) + kSaveRecordPayloadOffset, kSaveRecordPayloadSize);
}

SaveRecordCheck CheckSaveRecord(const uint8_t* data, size_t size) {
  // Longer input is accepted, because the data file is larger than the record; bytes past 17112
  // are ignored.
  if (!data || size < kSaveRecordSize) return SaveRecordCheck::kTooShort;
  uint32_t crc, recordSize;
  std::memcpy(&crc, data + offsetof(SaveRecord, mPayloadCrc), sizeof crc);
  std::memcpy(&recordSize, data + offsetof(SaveRecord, mRecordSize), sizeof recordSize);
  // Tested before the size field, so a record failing both reports kBadCrc. The size needs its own
  // test because this checksum skips the 12 header bytes.
  if (SaveCrc32(data + kSaveRecordPayloadOffset, kSaveRecordPayloadSize) != crc) return SaveRecordCheck::kBadCrc;
  if (recordSize != kSaveRecordSize) return SaveRecordCheck::kWrongSize;
  return SaveRecordCheck::kAccepted;
}

const char* SaveRecordCheckText(SaveRecordCheck check) {
  switch (check) {
    case SaveRecordCheck::kAccepted:
      return "accepted";
    case SaveRecordCheck::kTooShort:
      return "shorter than a save record";
    case SaveRecordCheck::kWrongSize:
      return "wrong record size";
    case SaveRecordCheck::kBadCrc:
      return "checksum does not match";
  }
  return "";
}

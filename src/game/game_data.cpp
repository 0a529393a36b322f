/*
 * Holds the one static game data record and fills it with defaults, edits season records as raw
 * bytes, and sends the screen layout and an example steering sum on each update. GetGameData gives
 * null until InitGameData has run. Later calls reuse the same storage, so pointers to the record
 * stay valid while its contents start over.
 */
#include "game/game_data.h"

#include <cstring>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/game_states.h"
#include "core/platform_system.h"
#include "game/progress_block.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "render/osd/osd_managers.h"

namespace {
GameDataRecord gGameDataStorage;
GameDataRecord* gpGameData = nullptr;

struct ByteDefault {
  uint32_t mOffset;
  uint8_t mValue;
};
// Offsets count from the start of the record: 13 is mPlayerCount and 18 is mGameType. They must
// follow any change to its layout.
constexpr ByteDefault kByteDefaults[] = {{13, 1}, {14, 1},  {15, 22}, {16, 21},   {17, 22},
                                         {18, 0}, {19, 5},  {23, 3},  {24, 200},  {28, 20},
                                         {32, 2}, {34, 20}, {38, 2},  {40, 0x0F}, {44, 1}};
}  // namespace

void InitGameData() {
  if (!gpGameData) gpGameData = &gGameDataStorage;
  auto* bytes = reinterpret_cast<uint8_t*>(gpGameData);
  std::memset(bytes, 0, sizeof(GameDataRecord));
  gpGameData->mWord0 = 0;
  // Works out to 0xF94, with bit 20 clear.
  gpGameData->mFlags = ((0 | 0x14) & ~((1 << 5) | (1 << 8))) | 0xF80;
  gpGameData->mWord8 = 7200000;
  for (const auto& d : kByteDefaults) bytes[d.mOffset] = d.mValue;
  std::memset(gpGameData->mBytes88, 0xFF, sizeof gpGameData->mBytes88);
  gpGameData->mpProgressBlock = ProgressBlock();
  std::memset(ProgressBlock() + 11144, 0, 1260);
  uint8_t region = 0;
  if (NtscDisplay) region = RegionTextWord == 1 ? 4 : 3;
  if (gpPlatformSystem && gpPlatformSystem->mForceNtsc) region = 0;
  gpGameData->mRegion = region;
}

GameDataRecord* GetGameData() { return gpGameData; }

void ClearSeasonRecord(uint8_t* record) {
  std::memset(record, 0, kSeasonRecordSize);
  record[52] = 17;
}

void ResetSeasonRecord(uint8_t* record, int32_t keep) {
  record[52] = 17;
  record[0] = record[53] = record[54] = record[173] = record[174] = record[175] = 0;
  // A non-zero keep preserves bytes 326, 328 and 332 to 467, the end of the record.
  if (keep == 0) {
    record[326] = 0;
    std::memset(record + 332, 0, 136);
    record[328] = 0;
  }
  std::memset(record + 35, 0, 17);
  std::memset(record + 90, 0, 2 * kCarCount);
  std::memset(record + 134, 0, kCarCount);
}

SplitScreenConfig::SplitScreenConfig() {
  mConfig = 0;
  gpDataLog->Register("SplitScreenConfig", &mConfig, DataLogType::Int32);
}

void SplitScreenConfig::Update() {
  int32_t n = SettingU8("PlayerCount", 0);
  const auto* sessionType = static_cast<const int32_t*>(gpDataLog->Get("SessionType"));
  // Time trials show one view whatever the player count, and InfoPanelSingleView below overrides
  // both.
  if (sessionType && *sessionType == StateWord(SessionType::TIMETRIALS)) n = 1;
  int32_t views = n >= 2 ? n : 1;
  if (InfoPanelSingleView) views = 1;
  ScreenConfigRecord record{views, mConfig, SettingU8("AspectRatio", 0)};
  SendRecord(SCREEN_CONFIG, record);
}

void GameExampleHandler::Handle(void* record) {
  // A null record leaves the last steering value in force.
  if (record) mSteering = static_cast<const LocalInputRecord*>(record)->mAxis1;
}

void GameExampleHandler::Init() {
  gpDataLog->Register("ExampleSteering", &mSteering, DataLogType::Float);
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, this);
}

void GameExampleHandler::Update() {
  // Adds the latest steering once per update, new input or not: 0.5 held for four updates adds 2.
  mAccumulated += mSteering;
  gpMessageChains->ExecuteChain(EXAMPLE_DATA_UPDATED, &mAccumulated);
}

void GameExampleHandler::Clean() { gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, this); }

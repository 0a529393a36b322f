// The game data record, the split-screen configuration and the example handler.
//
// The game data record is the frontend's 124-byte block of race settings that survives between
// races: PlayerCount and GameType point into it, and it links the persistent progress block. The
// link at byte 84 is a 32-bit address (the block is a static of the program image, below 4 GB),
// so every field keeps its console offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/message_kernel.h"
#include "platform/ee/addr32.h"

struct GameDataRecord {
  int32_t mWord0;
  int32_t mFlags;  // bit 20 selects the second season slot of the progress block
  int32_t mWord8;
  uint8_t mByte12;
  uint8_t mPlayerCount;  // PlayerCount
  uint8_t mBytes14[4];   // 14-17
  uint8_t mGameType;     // GameType
  uint8_t mBytes19[64];  // 19-82, the frontend's
  uint8_t mRegion;       // 4 NTSC Japan, 3 other NTSC, 0 PAL or "force_ntsc"
  Addr32<uint8_t> mpProgressBlock;
  uint8_t mBytes88[24];  // 0xFF each
  uint8_t mBytes112[12];
};
static_assert(sizeof(GameDataRecord) == 124);
static_assert(offsetof(GameDataRecord, mPlayerCount) == 13);
static_assert(offsetof(GameDataRecord, mGameType) == 18);
static_assert(offsetof(GameDataRecord, mRegion) == 83);
static_assert(offsetof(GameDataRecord, mpProgressBlock) == 84);
static_assert(offsetof(GameDataRecord, mBytes88) == 88);

// Creates the record on the first call and resets it to its defaults on every call.
void InitGameData();
// The record, or null before the first InitGameData.
GameDataRecord* GetGameData();

// Season records (468 bytes) inside the save record.
constexpr uint32_t kSeasonRecordSize = 468;
void ClearSeasonRecord(uint8_t* record);
void ResetSeasonRecord(uint8_t* record, int32_t keep);

// Decides once per game tick how many player views the screen shows (SCREEN_CONFIG).
class SplitScreenConfig {
 public:
  // Registers "SplitScreenConfig".
  SplitScreenConfig();
  void Init() { Reinit(); }
  void Reinit() {}
  void Update();
  void Clean() {}
  int32_t mConfig = 0;
};

// A minimal game-module member: keeps the local input's steering and publishes its running sum.
class GameExampleHandler : public MESSAGE_HANDLER {
 public:
  GameExampleHandler() = default;
  void Handle(void* record) override;
  // Registers "ExampleSteering" (refused: the store is locked by then) and chains the input.
  void Init();
  void Reinit() {}
  void Update();
  void Clean();
  float mSteering = 0.0f;
  float mAccumulated = 0.0f;
};

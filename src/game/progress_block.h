// The persistent progress block: the frontend's options and the save-game record.
//
// One static block that the memory card saves and loads. The settings keys kept "in the options"
// point at bytes of it, and the ZethSaveGame record (11,772 bytes) lies at byte 5836. The game
// data record keeps its address. Offsets are the block's own; the bytes not named here are kept
// for the memory-card save and are not read by the race.
#pragma once

#include <cstdint>

constexpr uint32_t kZethSaveGameOffset = 5836;
constexpr uint32_t kZethSaveGameSize = 11772;
constexpr uint32_t kProgressBlockSize = kZethSaveGameOffset + kZethSaveGameSize;  // 17,608

// Byte offsets of the option values inside the block (the keys of InGameFrontend point here).
// Chosen for this project in the block's first 80 bytes, away from every offset the race uses; the
// controller records lie clear of the single-byte options.
constexpr uint32_t kControllerConfigSize = 12;
enum ProgressBlockOption : uint32_t {
  kOptControllerConfigs = 20,  // 48 bytes: a 12-byte record per player (20-67)
  kOptMusicVolume = 8,
  kOptEffectVolume = 9,
  kOptCommentaryVolume = 10,
  kOptCommentaryMusic = 11,
  kOptOSDLevel = 12,
  kOptFIAPanels = 13,
  kOptAspectRatio = 69,  // also the wide-screen byte the kernel reads at exit
  kOptSpeakerSetup = 15,
  kOptStereoMode = 16,
  kOptSpeedDisplay = 17,
  kOptMapDisplay = 18,
  kOptMusicTrack = 19,
};

// Season records inside the block (chosen by bit 20 of the game data flags).
constexpr uint32_t kSeasonRecordOffsets[2] = {2272, 3880};

// The block (static storage, zero at program start; SetProgressBlockDefaults fills the options).
uint8_t* ProgressBlock();
// The ZethSaveGame record inside it.
inline uint8_t* ZethSaveGameRecord() { return ProgressBlock() + kZethSaveGameOffset; }
// The option defaults of a fresh block (no card loaded).
void SetProgressBlockDefaults();

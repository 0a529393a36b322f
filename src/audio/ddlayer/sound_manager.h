// The sound manager (QvSoundManager): the sound core with what the data-driven layer needs: the
// data prefix, the four volume groups with their enables, the listeners, the table of bank images
// the game has put in memory, and the loading of banks on first use.
#pragma once

#include "audio/engine/bank.h"
#include "audio/engine/sound_core.h"

constexpr u32 kVolumeGroupCount = 4;
constexpr u32 kMaxPreloadedBanks = 5;
constexpr u32 kPrefixSize = 256;
constexpr u32 kManagerOptionDefault = 8;

class QvSoundManager : public QvSoundCore {
 public:
  struct PreloadedBank {
    char mName[64];
    const void* mpAddress;
    u32 mSize;
  };

  QvSoundManager();
  virtual s32 SetPrefix(const char* prefix);
  virtual f32 GetRolloffFactor(f32 minimum, f32 maximum);

  // Loads the bank of a bank-container slot on first use.
  Bank::CBank* GetBank(u32 index);
  s32 SetGroupVolume(u32 group, f32 volume);
  s32 SetGroupEnable(u32 group, u8 flag);
  s32 SetListener(const QvVector* position, const QvVector* front, const QvVector* up, const QvVector* velocity);
  s32 SetListeners(u32 count, const QvVector* positions, const QvVector* front, const QvVector* up,
                   const QvVector* velocities);
  u32 BuildSample(u32 handle, u32& out, SampleInfo& info);
  u32 StartSample(SampleInfo& info, u32& out);
  void AddPreloadedBank(const char* name, const void* address, u32 size);
  void ClearPreloadedBanks() { mPreloadedCount = 0; }
  // Opens `file` on the memory image of a preloaded bank whose name is `path`; 1 when found.
  s32 FindPreloadedBank(const char* path, QvFile& file);

  PreloadedBank mPreloaded[kMaxPreloadedBanks] = {};
  u32 mPreloadedCount = 0;
  u32 mOptions = kManagerOptionDefault;
  f32 mDistanceScale = 1.0f;
  char mPrefix[kPrefixSize] = {};
  f32 mDistanceRatio = 64.0f;
  const QvVector* mpListenerPositions = nullptr;
  const QvVector* mpListenerVelocities = nullptr;
  u32 mListenerCount = 1;
  CAudioComponent* mpRoot = nullptr;
  u8 mGroupEnables[kVolumeGroupCount] = {1, 1, 1, 1};
  f32 mGroupVolumes[kVolumeGroupCount] = {1.0f, 1.0f, 1.0f, 1.0f};
  VolumeGroupTable mGroupTable;
};

// The engine-wide sound manager (two globals, as the engine keeps them).
extern QvSoundManager* gpSoundManager;
extern QvSoundManager* gpSoundManagerCopy;
// 1 when streamed banks come from the disc ("host0:" paths are then opened from "cdrom0:").
extern u32 gStreamDeviceFlag;

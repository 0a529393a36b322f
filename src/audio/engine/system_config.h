// The records the engine's commands carry (SystemConfig, SampleInfo), the speaker configuration
// values, sample handles and the vector helpers.
//
// Both records keep the console's field order; fields the console keeps in a 32-bit word as a
// pointer (listener vectors, banks, callback objects, group tables) are full pointers here.
#pragma once

#include "platform/ee/types.h"

struct QvVector {
  f32 x = 0, y = 0, z = 0;
};

namespace QvVec {
inline void Set(QvVector& v, f32 x, f32 y, f32 z) { v = {x, y, z}; }
inline QvVector Make(f32 x, f32 y, f32 z) { return {x, y, z}; }
// (bx - ax)^2 + (bz - az)^2: the height is ignored.
f32 HorizontalDistance2(const QvVector& a, const QvVector& b);
// 1 when any component differs bit for bit.
s32 IsDifferent(const QvVector& a, const QvVector& b);
void Scale(QvVector& v, f32 s);
inline s32 IsValidPointer(const void*) { return 1; }
}  // namespace QvVec

namespace QvSpeaker {

// The speaker object the output module installs (CSoundSpeaker); each operation returns the
// speaker mode code: 0 stereo, 1 headphones, 2 mono.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual s32 SetStereo() = 0;
  virtual s32 SetHeadphones() = 0;
  virtual s32 SetMono() = 0;
  virtual s32 SetOther() = 0;
};
void SetCurrentSpeaker(Speaker* speaker);
Speaker* CurrentSpeaker();

class Config {
 public:
  virtual ~Config() = default;
  // Calls the current speaker's operation for this configuration; its mode code (0 without one).
  virtual s32 Apply() const = 0;
};
class Stereo : public Config {
 public:
  s32 Apply() const override;
};
class Mono : public Config {
 public:
  s32 Apply() const override;
};
class Headphones : public Config {
 public:
  s32 Apply() const override;
};

}  // namespace QvSpeaker

// Set-mask bits of SystemConfig.
namespace SysBit {
constexpr u32 kOption3 = 0x2;
constexpr u32 kListenerPosition = 0x4;
constexpr u32 kListenerOrientation = 0x8;
constexpr u32 kListenerVelocity = 0x10;
constexpr u32 kSpeaker = 0x20;
constexpr u32 kActiveChannels = 0x40;
constexpr u32 kCapacity = 0x80;
constexpr u32 kPlayingCount = 0x200;
constexpr u32 kOption4 = 0x4000;
constexpr u32 kOption5 = 0x8000;
constexpr u32 kListenerPositions = 0x10000;
constexpr u32 kListenerOrientations = 0x20000;
constexpr u32 kListenerVelocities = 0x40000;
}  // namespace SysBit

// General flags of SystemConfig.
constexpr u32 kSysUseSoftware = 0x2000;

struct SystemConfig {
  u32 mFlags;  // general flags
  u32 mQueryMask;
  u32 mCapacity;
  u32 mSetMask;
  u32 mActiveChannels;
  u32 mOption3;
  u32 mOption4;
  u32 mOption5;
  u32 mWord9;
  u32 mWord10;
  const QvVector* mpListenerPosition;  // one, or an array of mListenerCount
  const QvVector* mpListenerFront;
  const QvVector* mpListenerUp;
  const QvVector* mpListenerVelocity;
  const QvSpeaker::Config* mpSpeaker;
  u32 mListenerCount;
  u32 mWord17;
  u32 mPlayingCount;  // answered by GetSystemInfo
  u32 mWord19;

  // Active channels 1, options 4 and 5 their defaults; flags, query, set mask, option 3 and word
  // 17 cleared; the rest keeps what the memory held.
  void Init();
  // A record that carries only a speaker configuration.
  void InitSpeaker(const QvSpeaker::Config* config);
  void SetCapacity(u32 n);
  void SetActiveChannels(u32 n);
  void SetOption3(u32 v);
  void SetOption4(u32 v);
  void SetOption5(u32 v);
  void SetListenerPosition(const QvVector* p);
  void SetListenerOrientation(const QvVector* front, const QvVector* up);
  void SetListenerVelocity(const QvVector* v);
  void SetListenerPositions(u32 count, const QvVector* p);
  void SetListenerOrientations(u32 count, const QvVector* front, const QvVector* up);
  void SetListenerVelocities(u32 count, const QvVector* v);
};

constexpr u32 kDefaultOption4 = 524288;
constexpr u32 kDefaultOption5 = 33554432;

// Set-mask bits of SampleInfo.
namespace InfoBit {
constexpr u32 kPosition = 0x1;
constexpr u32 kVolume = 0x2;
constexpr u32 kSource = 0x4;
constexpr u32 kBank = 0x8;
constexpr u32 kPitchSteps = 0x20;
constexpr u32 kLoopCount = 0x40;
constexpr u32 kSample = 0x80;
constexpr u32 kDistances = 0x200;
constexpr u32 kPriority = 0x400;
constexpr u32 kSampleEnd = 0x800;
constexpr u32 kUserData = 0x1000;
constexpr u32 kCompletion = 0x2000;
constexpr u32 kExtraValue = 0x8000;
constexpr u32 kVolumeGroups = 0x40000;
constexpr u32 kPitchRatio = 0x400000;
constexpr u32 kVelocity = 0x800000;
constexpr u32 kBoost = 0x1000000;
constexpr u32 kFilter = 0x2000000;
constexpr u32 kFixedChannel = 0x04000000;
}  // namespace InfoBit

// Control flags of SampleInfo (its fourth word).
namespace ControlBit {
constexpr u32 kNonPositional = 0x1;
constexpr u32 kRequestOption = 0x2;
constexpr u32 kEmphasis3D = 0x4;
constexpr u32 kToOutputControl = 0x1a;  // any of these goes to the output's control operation
constexpr u32 kPositional = 0x20;
constexpr u32 kDefault3D = 0xC0;
constexpr u32 kAliveQuery = 0x100;
constexpr u32 kManagerFlag3 = 0x1000;
constexpr u32 kNewSample = 0x2000;
constexpr u32 kFinish = 0x4000;
constexpr u32 kStartPaused = 0x8000;
}  // namespace ControlBit

class CSampleEndCallback;
class CCompletedCallback;
namespace Bank {
class CBank;
}

struct VolumeGroupTable {
  f32* mpVolumes = nullptr;
  u32 mCount = 0;
};

struct SampleInfo {
  u32 mSample;                             // 1
  Bank::CBank* mpBank;                     // 2
  u32 mSource;                             // 3
  u32 mControlFlags;                       // 4
  u32 mStolenHandle;                       // 5
  u32 mSetMask;                            // 6
  u32 mQueryMask;                          // 7
  u32 mFixedChannel;                       // 8
  f32 mVolume;                             // 9
  f32 mPitchRatio;                         // 10
  s32 mPitchSteps;                         // 11
  u32 mPriority;                           // 12
  QvVector mPosition;                      // 13-15
  QvVector mVelocity;                      // 16-18
  f32 mMinDistance;                        // 19
  f32 mMaxDistance;                        // 20
  f32 mRollOff;                            // 21
  u32 mLoopCount;                          // 22
  CSampleEndCallback* mpSampleEnd;         // 23
  CCompletedCallback* mpCompletion;        // 24
  u32 mUserData;                           // 25
  f32 m3D[12];                             // 26-37
  const VolumeGroupTable* mpVolumeGroups;  // 38
  u32 mGroupMask;                          // 39
  u32 mExtraValue;                         // 40
  u32 mWords41To43[3];
  u32 mBoost[2];   // 44, 45
  f32 mFilter[2];  // 46, 47

  // A cleared record as callers build it: words 1, 2, 4, 5, 6, 12-18 cleared, then Init3D.
  void Clear();
  void SetSample(u32 n);
  void SetBank(Bank::CBank* bank);
  void SetSource(u32 v);
  void SetVolume(f32 v);
  void SetPitchSteps(s32 n);
  void SetPriority(u32 v);
  void SetLoopCount(u32 n);
  void SetSampleEndCallback(CSampleEndCallback* object);
  void SetUserData(u32 v);
  void SetVolumeGroups(const VolumeGroupTable* table, u32 mask);
  void SetBoost(u32 a, u32 b);
  void SetFilter(f32 cutOff, f32 resonance);
  void Init3D();
};

// Sample handles: the channel index in bits 26-31, a serial in bits 0-25.
extern u32 gSampleHandleShift;
u32 SetHandleIndex(u32 handle, u32 index);
inline u32 HandleIndex(u32 handle) { return handle >> gSampleHandleShift; }

// Callback objects of the sample pipes (the place holders implement them).
class CSampleEndCallback {
 public:
  virtual void OnSampleEnd(u32 sampleHandle, u32 userData, u32 position) = 0;

 protected:
  ~CSampleEndCallback() = default;
};
class CCompletedCallback {
 public:
  virtual void OnCompleted(u32 sampleHandle, u32 userData, u32 reason) = 0;

 protected:
  ~CCompletedCallback() = default;
};

// Reasons a channel is released.
constexpr u32 kReasonEnded = 0;
constexpr u32 kReasonTaken = 1;

// The output driver's base (COutput): what the sound object mixes into. The one driver of the
// system is the SPU2 output (COutput_SPU2, audio/spu2).
#pragma once

#include "platform/ee/types.h"

class CSoundI;
class CChannel;
class COutput_SPU2;

class COutput {
 public:
  COutput();
  virtual ~COutput() = default;
  virtual s32 Unused1() { return 1; }
  virtual const char* GetDriverName() { return "Default driver"; }
  virtual s32 Init(CSoundI* sound) = 0;
  virtual s32 Close() = 0;
  virtual void Start() {}
  virtual s32 GetWriteRegion(u32 position, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) = 0;
  virtual s32 Unused2() { return 0; }
  virtual s32 GetPlayPosition(u32* position) {
    if (position) *position = 0;
    return 0;
  }
  virtual void SetReverbType(s32 mode) {}
  virtual void SetReverbVolume(f32 volume, f32 pan) {}
  virtual void SetMasterVolume(f32 volume) { mMasterVolume = volume; }
  virtual COutput_SPU2* GetDriver() = 0;
  virtual CChannel* GetChannel(s32 index) { return nullptr; }
  // The sound object's output stage (order 10000): takes the mixed block.
  virtual void OutputBlock(s32* accumulation, u32 frames) {}

  s32 mBufferLength = 8840;
  s32 mBlockLength = 884;
  s32 mHalfIndex = 0;
  f32 mMasterVolume = 1.0f;
};

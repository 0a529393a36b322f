// The SPU2 output driver (COutput_SPU2) and its 48 hardware voices (CChannel_SPU2).
//
// The driver connects the sound object to the sound chip through the I/O processor: it starts
// the mixer thread and the output stream (each 512-frame block goes into one half of a double
// buffer in I/O-processor memory that the sound driver SPU_IOP plays; SPU_IOP reports each
// played half, which wakes the mixer), keeps sample memory in sound memory, in a block of
// I/O-processor memory and in main memory, sets reverb and master volume, and copies
// I/O-processor memory back for the engine's I/O-processor files. Hardware voices play ADPCM
// samples from sound memory; every change goes to SPU_IOP as a SIF command.
//
// Sample handles are the address or offset ORed with the memory kind (kMemoryKind...); the
// address is the handle AND 0x8FFFFFFF. Main-memory samples carry the 32-bit address of the
// arena, as the console's main memory.
#pragma once

#include <atomic>

#include "audio/mixer/output.h"
#include "audio/mixer/sound_object.h"
#include "platform/sif/sif_cmd.h"
#include "platform/spu2/spu_iop.h"

constexpr u32 kMemoryKindMain = 0x10000000u;
constexpr u32 kMemoryKindSound = 0x20000000u;
constexpr u32 kMemoryKindIop = 0x40000000u;
constexpr u32 kMemoryAddressMask = 0x8FFFFFFFu;

constexpr u32 kSoundMemoryParking = 0x5000;  // the silent looping block idle voices play
constexpr u32 kSoundMemoryParkingEnd = 0x5010;
constexpr u32 kSoundMemoryStart = 0x5410;  // samples from here
constexpr u32 kSoundMemoryEnd = 0x1BB3EF;
constexpr u32 kSoundMemoryUsedBase = 0x4C10;  // usage figures count from here
constexpr u32 kSoundMemoryTotal = 0x1B67E0;
constexpr u32 kIopDoubleBuffer = 0x0000;
constexpr u32 kIopHalfBytes = 0x0800;
constexpr u32 kIopStaging = 0x1000;
constexpr u32 kIopSamplesStart = 0x11000;
constexpr u32 kIopReserve = 20480;
constexpr u32 kTransferPiece = 65536;
constexpr s32 kHardwareVoiceCount = 48;
constexpr s32 kMasterVolumeDelayBlocks = 30;
constexpr s32 kMixerPriority = 13;
constexpr s32 kDriverCallerPriority = 50;
constexpr s32 kSdrCallbackPriority = 2;

class COutput_SPU2;

class CChannel_SPU2 : public CChannel {
 public:
  s32 Play() override;
  s32 Stop() override;
  s32 SetPaused(s32 flag) override;
  u32 GetPosition() override;
  s32 IsPlaying() override;
  s32 IsHardware() override { return 1; }
  s32 Open(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument) override;
  s32 ApplyVolumePan(f32 volume, f32 pan) override;
  s32 ApplyPitch(s32 hz) override;

  COutput_SPU2* mpDriver = nullptr;
  u32 mVoiceCode = 0;
  u32 mStartAddress = 0;
  s32 mLeft = 0;
  s32 mRight = 0;
  s32 mSentLeft = -1;
  s32 mSentRight = -1;
  s32 mSentFrequency = -1;
};

// Shared by the main thread, the mixer thread and the SIF command handler.
struct CSPUData {
  u8 mSilentBlock[16] = {0, 0x07};
  std::atomic<s32> mTransferDone{1};
  std::atomic<s32> mMixerRunning{0};
  std::atomic<s32> mFreeMemory{-1};
  std::atomic<s32> mHello{0};
  s32 mSemaphore = -1;
  u32 mVersion = 0;
  u32 mPlayPosition = 0;
  SifCmdHandlerData mHandlers[16];
  alignas(16) u8 mStack[16 * 1024];
  s32 mThread = -1;
  CSoundI* mpSound = nullptr;
  COutput_SPU2* mpDriver = nullptr;
};

class COutput_SPU2 : public COutput {
 public:
  COutput_SPU2();
  ~COutput_SPU2() override;
  s32 Unused1() override { return 1; }
  const char* GetDriverName() override { return "Playstation 2 SPU2 Driver\n"; }
  s32 Init(CSoundI* sound) override;
  s32 Close() override;
  void Start() override;
  s32 GetWriteRegion(u32 position, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) override;
  s32 Unused2() override { return 1; }
  s32 GetPlayPosition(u32* position) override;
  void SetReverbType(s32 mode) override;
  void SetReverbVolume(f32 volume, f32 pan) override;
  void SetMasterVolume(f32 volume) override;
  COutput_SPU2* GetDriver() override { return this; }
  CChannel* GetChannel(s32 index) override;
  void OutputBlock(s32* accumulation, u32 frames) override;

  // A handle, or 0 when the memory of that kind (0: I/O processor while it fits, else main) is full.
  u32 Upload(const void* source, u32 allocationBytes, u32 copyBytes, u32 kind);
  void WriteSample(const void* source, u32 handle, u32 offset, u32 bytes);
  void FreeSample(u32 handle, u32 bytes);
  void GetMemoryUsage(u32* mainBytes, u32* iopUsed, u32* soundUsed, u32* option, u32* iopTotal, u32* soundTotal);
  void CopyFromIOP(void* destination, u32 iopOffset, u32 bytes, s32 wait);
  void CopyToIOP(u32 iopOffset, const void* source, u32 bytes, s32 wait);
  void UploadToSPU(u32 soundAddress, const void* source, u32 bytes, s32 wait);
  static void SpuCommandHandler(void* packet, void* data);
  // Sends one voice sub-command (the voice packet).
  void SendVoiceCommand(spu2::SpuIopCommand sub, u32 a1, u32 a2, u32 a3, u32 a4);
  // The mixer thread's entry.
  static void MixerThread(void* argument);
  // One mix cycle, the audio lock held.
  static void MixCycle(CSPUData* shared);
  // The mixer thread's turn (ee::SetSemaTurn): one cycle on the signalling thread, when the audio
  // lock is free and the mixer is the last started and not stopping.
  static bool MixerTurn(void* shared);
  // Makes the mixer thread leave at its next wake-up (the destructor).
  void StopMixer();

  u32 mWriteRegionBase = 0;
  u8* mpTemp = nullptr;
  void* mpTempRaw = nullptr;
  u32 mIopBlockSize = 0;
  CChannel_SPU2* mpChannels = nullptr;
  s32 mMasterCountdown = -1;
  u32 mIopBlock = 0;
  u32 mNextSound = kSoundMemoryStart;
  u32 mNextIop = kIopSamplesStart;
  u32 mMainBytes = 0;
  s32 mSdrThread = -1;
  s32 mStarted = 0;
  s32 mCaptureFile = -1;
  s32 mCaptureEnabled = 0;
  u8* mpCapture = nullptr;
  u32 mCaptureCount = 0;
  CSPUData* mpShared = nullptr;
  CSoundI* mpSound = nullptr;

 private:
  void SendOutputCommand(spu2::SpuIopCommand sub, u32 a1, u32 a2, u32 a3, u32 a4);
  void FileWriteBuffer(const u8* data, u32 bytes);
};

// The sound library is initialised once per run.
extern s32 gSoundLibraryInitialised;

// The SPU2 driver behind the one sound object, or null.
COutput_SPU2* CurrentSpu2Driver();

/*
 * Drives the SPU2 sound chip from the main processor: SIF command packets and remote sound-library
 * calls go out to the I/O processor, and replies come back through a command handler that fills a
 * shared record. Init builds that record, claims I/O-processor memory and parks the voices; Start
 * then launches the mixer thread and the output stream. A half-played reply signals a semaphore,
 * which leads to one mix cycle under the audio lock, on the mixer thread or on the signalling one.
 * Sample uploads share the same I/O-processor block, laid out as double buffer, staging area and
 * sample space.
 */
#include "audio/spu2/output_spu2.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "audio/engine/audio_lock.h"
#include "platform/ee/addr32.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/ee/thread.h"
#include "platform/spu2/chip.h"
#include "platform/spu2/libsdr.h"

namespace {

constexpr char kQvSource[] = "Shared/software/DEV/output_spu";
constexpr u32 kTempBytes = 16640;
constexpr u32 kCaptureBytes = 102400;
constexpr u16 kParkedAdsr1 = 0x000F;
constexpr u16 kParkedAdsr2 = 0x0005;
constexpr s32 kReverbOff = 0x100;
// SPU_IOP answers every request before sceSifSendCmd returns; a driver that is not loaded never
// does, so the waits give up after this many polls.
constexpr int kAnswerPolls = 1000000;

// Each driver's mixer thread leaves once the generation has moved past its own.
std::atomic<u32> gMixerGeneration{1};

// Both packets are reused in place. A send refills sub and the four arguments, so nothing from an
// earlier command is left in them.
spu2::SpuIopPacket gOutputPacket;
spu2::SpuIopPacket gVoicePacket;

// Polls a flag that the command handler sets, and gives up the processor on every 1024th pass (i =
// 1023, 2047 and so on). The load after the loop catches an answer that lands just after the last
// poll; false means the wait ran out.
template <typename Flag>
bool WaitFor(const Flag& flag) {
  for (int i = 0; i < kAnswerPolls; ++i) {
    if (flag.load()) return true;
    if ((i & 1023) == 1023) std::this_thread::yield();
  }
  return flag.load() != 0;
}

// Builds an object in sound-heap memory. A failed allocation gives null and runs no constructor.
// The matching release is an explicit destructor call followed by gSoundFree, as in ~COutput_SPU2,
// not delete.
template <typename T, typename... Args>
T* SoundNew(const char* name, Args&&... args) {
  void* p = gSoundAlloc(static_cast<u32>(sizeof(T)), name);
  return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// Adding 63 and clearing the low six bits moves up to the next multiple of 64: 0x5411 becomes
// 0x5440, while 0x5440 stays as it is.
u32 RoundUp64(u32 v) { return (v + 63u) & ~63u; }

struct MixerStart {
  CSPUData* shared;
  u32 generation;
};
// Handed to the new thread by address, so it has to outlive Start. MixerTurn also compares against
// it to tell whether its record belongs to the last started mixer.
MixerStart gMixerStart;

// The last started mixer's load count, kept by its thread and its turns alike.
struct MixerLoad {
  u32 previousEnd = 0;
  u64 mixSum = 0;
  u64 cycleSum = 0;
};
MixerLoad gMixerLoad;

}  // namespace

s32 gSoundLibraryInitialised = 0;

COutput_SPU2* CurrentSpu2Driver() {
  if (!gpSoundI || !gpSoundI->GetOutput()) return nullptr;
  return gpSoundI->GetOutput()->GetDriver();
}

// ---------------------------------------------------------------------------------------------
// Hardware voices

s32 CChannel_SPU2::Open(s32 index, FillCallback fill, void* data, u32 frames, u32 flags, void* argument) {
  // The data pointer carries a sound-memory address rather than something to dereference here, so
  // its low 32 bits are what Play sends.
  mStartAddress = static_cast<u32>(reinterpret_cast<std::uintptr_t>(data));
  mStereo = (flags & VoiceFlag::kStereo) ? 1 : 0;
  mLoop = (flags & VoiceFlag::kLooping) ? 1 : 0;
  mIndex = index;
  mFill = fill;
  mpFillArgument = argument;
  mPanIn2D = (flags & VoiceFlag::kPanIn2D) ? 1 : 0;
  m2D = (flags & VoiceFlag::k2D) ? 1 : 0;
  mPaused = 0;
  mVoiceCode = sdr::VoiceCode(index);
  // A 2D voice has no distance effects, so both factors are fixed at the neutral 1.
  if (m2D) {
    mAttenuation3D = 1.0f;
    mPitchFactor = 1.0f;
  }
  Stop();
  return 1;
}

// Both gains travel in one word, left in the upper 16 bits and right in the lower: 0x2000 and
// 0x1000 give 0x20001000. The mask keeps a negative right value from spilling into the left half.
// The gains are those last computed by ApplyVolumePan.
s32 CChannel_SPU2::Play() {
  if (mpDriver)
    mpDriver->SendVoiceCommand(spu2::SpuIopCommand::kKeyOn, mVoiceCode, mStartAddress, mLoop ? 1u : 0u,
                               (static_cast<u32>(mLeft) << 16) | (static_cast<u32>(mRight) & 0xFFFF));
  mPlaying = 1;
  return 1;
}

s32 CChannel_SPU2::Stop() {
  if (!mPlaying) return 1;
  // The 48 voices are sent as two 24-bit masks. Voice 30 sets bit 30, so the first word is 0 and
  // the second is 0x40 (bit 6).
  const u64 mask = u64{1} << mIndex;
  if (mpDriver)
    mpDriver->SendVoiceCommand(spu2::SpuIopCommand::kKeyOff, mVoiceCode, static_cast<u32>(mask & 0xFFFFFF),
                               static_cast<u32>((mask >> 24) & 0xFFFFFF), 0);
  mStereo = 0;
  mPlaying = 0;
  return 1;
}

// ApplyPitch does nothing while mPaused is set, which fixes the order in both branches: the 1 Hz
// pitch that all but halts the voice goes out before the flag is raised, and the flag is dropped
// before the real frequency is sent again.
s32 CChannel_SPU2::SetPaused(s32 flag) {
  if (flag) {
    ApplyPitch(1);
    mPaused = 1;
  } else {
    mPaused = 0;
    ApplyPitch(PitchedFrequency());
  }
  return 1;
}

// The result is an absolute sound-memory address read from the chip, not an offset from the start
// of the sample.
u32 CChannel_SPU2::GetPosition() {
  return static_cast<u32>(sceSdRemote(1, rSdGetAddr, sdr::kVoiceNextAddress | mVoiceCode));
}

// The end of a sample is found by asking the chip where the voice reads next. Samples start at
// 0x5410, so an address below 0x5010 means the voice has left its sample for the parking block. A
// voice already marked as stopped costs no remote call.
s32 CChannel_SPU2::IsPlaying() {
  if (mPlaying) {
    const u32 next = static_cast<u32>(sceSdRemote(1, rSdGetAddr, sdr::kVoiceNextAddress | mVoiceCode));
    if (next < kSoundMemoryParkingEnd) mPlaying = 0;
  }
  return mPlaying;
}

s32 CChannel_SPU2::ApplyVolumePan(f32 volume, f32 pan) {
  // Stereo voices, and 2D voices opened without kPanIn2D, get the centred form of the pan law.
  const bool centred = mStereo || (m2D && !mPanIn2D);
  const PanGains g = PanLaw(volume, pan, centred, SpeakerMode());
  mLeft = static_cast<s32>(g.left * 16384.0f);
  mRight = static_cast<s32>(g.right * 16384.0f);
  // A command goes out only when a gain has changed. The sent values start at -1, so a first gain
  // of 0 is still sent.
  if (mLeft != mSentLeft || mRight != mSentRight) {
    if (mpDriver)
      mpDriver->SendVoiceCommand(spu2::SpuIopCommand::kVoiceVolume, mVoiceCode, static_cast<u32>(mLeft),
                                 static_cast<u32>(mRight), 0);
    mSentLeft = mLeft;
    mSentRight = mRight;
  }
  return 1;
}

// The pitch is the ratio of hz to the output rate in units of kPitchUnity, so 24000 Hz at an
// output rate of 48000 gives half of it. The product is formed in 64 bits to avoid overflow before
// the division, and a negative hz counts as 0. A paused voice returns before mSentFrequency
// changes, so that field keeps naming what was really sent.
s32 CChannel_SPU2::ApplyPitch(s32 hz) {
  if (gEngineOutputRate == 0) return 0;
  if (mPaused) return 1;
  const u32 pitch =
      static_cast<u32>(static_cast<u64>(static_cast<u32>(std::max(hz, 0))) * spu2::kPitchUnity / gEngineOutputRate);
  if (hz != mSentFrequency) {
    if (mpDriver) mpDriver->SendVoiceCommand(spu2::SpuIopCommand::kVoicePitch, mVoiceCode, pitch, 0, 0);
    mSentFrequency = hz;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// The driver

COutput_SPU2::COutput_SPU2() = default;

// Close runs first because it unregisters the reply handler, which holds mpShared. StopMixer
// follows while the semaphore kept in that record can still be reached, and the record itself goes
// last.
COutput_SPU2::~COutput_SPU2() {
  Close();
  StopMixer();
  if (mpShared) {
    mpShared->~CSPUData();
    gSoundFree(mpShared);
    mpShared = nullptr;
  }
}

void COutput_SPU2::StopMixer() {
  // The generation has to move before the signal; a thread woken earlier would still find its own
  // number and run another cycle.
  ++gMixerGeneration;
  if (!mpShared) return;
  // The thread wakes, sees the generation has moved on and leaves without touching the driver.
  if (mpShared->mSemaphore >= 0) {
    ee::SignalSema(mpShared->mSemaphore);
    ee::DeleteSema(mpShared->mSemaphore);
    // With -1 here a second call skips the signal, and the command handler ignores later
    // half-played replies.
    mpShared->mSemaphore = -1;
  }
  mpShared->mThread = -1;
}

void COutput_SPU2::SendOutputCommand(spu2::SpuIopCommand sub, u32 a1, u32 a2, u32 a3, u32 a4) {
  gOutputPacket.sub = static_cast<u32>(sub);
  gOutputPacket.args[0] = a1;
  gOutputPacket.args[1] = a2;
  gOutputPacket.args[2] = a3;
  gOutputPacket.args[3] = a4;
  sceSifSendCmd(spu2::kSpuIopCommand, &gOutputPacket, sizeof gOutputPacket, nullptr, nullptr, 0);
}

// Uses a packet of its own, so a voice change does not overwrite the fields of a driver request.
void COutput_SPU2::SendVoiceCommand(spu2::SpuIopCommand sub, u32 a1, u32 a2, u32 a3, u32 a4) {
  gVoicePacket.sub = static_cast<u32>(sub);
  gVoicePacket.args[0] = a1;
  gVoicePacket.args[1] = a2;
  gVoicePacket.args[2] = a3;
  gVoicePacket.args[3] = a4;
  sceSifSendCmd(spu2::kSpuIopCommand, &gVoicePacket, sizeof gVoicePacket, nullptr, nullptr, 0);
}

// SIF command handlers run in interrupt context, so this one may not block: it stores values, sets
// flags and uses the interrupt form of the semaphore signal.
void COutput_SPU2::SpuCommandHandler(void* packet, void* data) {
  auto* p = static_cast<const spu2::SpuIopPacket*>(packet);
  auto* shared = static_cast<CSPUData*>(data);
  if (!p || !shared) return;
  switch (static_cast<spu2::SpuIopCommand>(p->sub)) {
    case spu2::SpuIopCommand::kHello:
      // The version is stored before the flag, because Init reads mVersion as soon as it sees
      // mHello.
      shared->mVersion = p->args[0];
      shared->mHello = 1;
      break;
    case spu2::SpuIopCommand::kCopyFromIop:
      shared->mTransferDone = 1;
      break;
    case spu2::SpuIopCommand::kQueryFree:
      shared->mFreeMemory = static_cast<s32>(p->args[1]);
      break;
    case spu2::SpuIopCommand::kHalfPlayed:
      if (shared->mSemaphore >= 0) ee::iSignalSema(shared->mSemaphore);
      break;
    default:
      break;
  }
}

// The steps depend on one another: record and semaphore, remote library, reply handler, hello,
// I/O-processor block, then the voices, whose parking upload needs that block. A failed
// allocation, library start or hello returns 0 and leaves what was already made to Close and the
// destructor. A wrong driver version or a missing I/O-processor block stops the program instead.
s32 COutput_SPU2::Init(CSoundI* sound) {
  mBufferLength = mBlockLength = 512;
  if (!sound) return 0;
  mpSound = sound;
  mpShared = SoundNew<CSPUData>("CSPUData");
  if (!mpShared) return 0;
  mpShared->mpSound = sound;
  mpShared->mpDriver = this;
  ee::SemaParam sema;
  // Starting at 1 lets the mixer's first wait pass at once, before a half has been played. The
  // maximum of 1 keeps at most one wake-up pending, so replies that arrive during a slow cycle do
  // not pile up.
  sema.initCount = 1;
  sema.maxCount = 1;
  mpShared->mSemaphore = ee::CreateSema(&sema);
  // The flag is raised only after both calls have run, so an Init that fails here can be tried
  // again.
  if (!gSoundLibraryInitialised) {
    if (sceSdRemoteInit() == -1) {
      gQvPrint(
          "COutput_SPU2::Init() : ERROR : Cant initialize.   (has sceSifInitIopHeap been called? have libsd.irx, "
          "sdrdrv.irx and spu_iop.irx been loaded?)\n");
      return 0;
    }
    sceSdRemote(1, rSdInit, 0);
    gSoundLibraryInitialised = 1;
  }
  // Thread 0 means the caller. Lower numbers run first, so at 50 it gives way to the mixer at 13
  // and the library's callback thread at 2.
  ee::ChangeThreadPriority(0, kDriverCallerPriority);
  mSdrThread = sceSdRemoteCallbackInit(kSdrCallbackPriority);
  // The handler table and the handler have to be in place before the hello below is sent, or its
  // reply would find no receiver. The count matches the size of mHandlers.
  sceSifSetCmdBuffer(mpShared->mHandlers, 16);
  sceSifAddCmdHandler(spu2::kSpuIopReply, SpuCommandHandler, mpShared);

  mpShared->mHello = 0;
  SendOutputCommand(spu2::SpuIopCommand::kHello, 0, 0, 0, 0);
  if (!WaitFor(mpShared->mHello)) {
    gQvPrint("COutput_SPU2::Init() : ERROR : the sound driver does not answer\n");
    return 0;
  }
  mpShared->mHello = 0;
  if (mpShared->mVersion != spu2::kSpuIopVersion) ee::FatalStop("COutput_SPU2::Init() : wrong SPU_IOP version");

  // -1 stands for no answer yet, so a reply of 0 free bytes also ends the wait.
  mpShared->mFreeMemory = -1;
  SendOutputCommand(spu2::SpuIopCommand::kQueryFree, 0, 0, 0, 0);
  for (int i = 0; i < kAnswerPolls && mpShared->mFreeMemory < 0; ++i) {
  }
  const s32 freeBytes = mpShared->mFreeMemory;
  // All but kIopReserve is taken: 1000000 free bytes give a block of 979520. If no answer came,
  // the -1 gives size 0, no block, and the stop below.
  mIopBlockSize = freeBytes > static_cast<s32>(kIopReserve) ? static_cast<u32>(freeBytes) - kIopReserve : 0;
  mIopBlock = mIopBlockSize ? sceSifAllocIopHeap(mIopBlockSize) : 0;
  if (!mIopBlock) ee::FatalStop("COutput_SPU2::Init() : no I/O processor memory for the sound output");

  // Both cores begin silent. SetMasterVolume writes nothing to the chip until the countdown in
  // MixCycle has run out.
  for (int core = 0; core < 2; ++core) {
    for (u32 code : {sdr::kMasterVolumeLeft, sdr::kMasterVolumeRight, sdr::kInputVolumeLeft, sdr::kInputVolumeRight})
      sceSdRemote(1, rSdSetParam, code | static_cast<u32>(core), 0);
  }
  // The development capture file is never opened here: nothing in the program enables capture.
  mCaptureFile = -1;

  // The 64 spare bytes leave room to round the start up to a 64-byte boundary, which moves it by
  // at most 63. The raw pointer is kept because that is the one to free.
  mpTempRaw = gSoundAlloc(kTempBytes + 64, "COutput_SPU2::mTempBufferMem");
  if (!mpTempRaw) return 0;
  mpTemp = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(mpTempRaw) + 63) & ~std::uintptr_t{63});
  mNextSound = kSoundMemoryStart;
  mNextIop = kIopSamplesStart;
  void* voices = gSoundAlloc(kHardwareVoiceCount * static_cast<u32>(sizeof(CChannel_SPU2)), "COutput_SPU2::mChannel");
  if (!voices) return 0;
  mpChannels = static_cast<CChannel_SPU2*>(voices);
  for (s32 i = 0; i < kHardwareVoiceCount; ++i) {
    // The voices are constructed one by one in a raw block, so Close has to destroy them one by
    // one before freeing it.
    new (mpChannels + i) CChannel_SPU2();
    mpChannels[i].mpDriver = this;
    mpChannels[i].mIndex = i;
    mpChannels[i].mVoiceCode = sdr::VoiceCode(i);
  }
  // The silent block must be in sound memory before the loop below points the voices at it, hence
  // the waiting upload. IsPlaying relies on this address to recognise an idle voice.
  UploadToSPU(kSoundMemoryParking, mpShared->mSilentBlock, sizeof mpShared->mSilentBlock, 1);
  for (s32 v = 0; v < kHardwareVoiceCount; ++v) {
    const u32 code = sdr::VoiceCode(v);
    sceSdRemote(1, rSdSetParam, sdr::kVoicePitch | code, 0);
    sceSdRemote(1, rSdSetAddr, sdr::kVoiceNextAddress | code, kSoundMemoryParking);
    sceSdRemote(1, rSdSetAddr, sdr::kVoiceStartAddress | code, kSoundMemoryParking);
    sceSdRemote(1, rSdSetAddr, sdr::kVoiceLoopAddress | code, kSoundMemoryParking);
    sceSdRemote(1, rSdSetParam, sdr::kVoiceAdsr1 | code, kParkedAdsr1);
    sceSdRemote(1, rSdSetParam, sdr::kVoiceAdsr2 | code, kParkedAdsr2);
  }
  SetReverbType(kReverbOff);
  SetReverbVolume(0.0f, 0.5f);
  sceSdRemote(1, rSdSetCoreAttr, sdr::kSpdifMode, 0);
  return 1;
}

void COutput_SPU2::Start() {
  // With a buffer and a block of 512 frames this gives 0, the first half. It is set even when the
  // driver has already started.
  mHalfIndex = mBufferLength / mBlockLength - 1;
  if (mStarted || !mpShared) return;
  gMixerStart = {mpShared, gMixerGeneration.load()};
  ee::ThreadParam param;
  param.func = MixerThread;
  param.stack = mpShared->mStack;
  param.stackSize = sizeof mpShared->mStack;
  param.initPriority = kMixerPriority;
  param.name = "audio mixer";
  mpShared->mThread = ee::CreateThread(&param);
  if (mpShared->mThread > 0) {
    // Lets the thread that signals the semaphore try a cycle itself through MixerTurn; the mixer
    // thread covers the signals that a turn declines.
    ee::SetSemaTurn(mpShared->mSemaphore, mpShared->mThread, MixerTurn, mpShared);
    ee::StartThread(mpShared->mThread, &gMixerStart);
  }
  static const u8 kZeroHalf[kIopHalfBytes] = {};
  // Both copies wait for their DMA, so the halves are filled before kStartStream has SPU_IOP play
  // from them.
  CopyToIOP(kIopDoubleBuffer, kZeroHalf, kIopHalfBytes, 1);
  CopyToIOP(kIopDoubleBuffer + kIopHalfBytes, kZeroHalf, kIopHalfBytes, 1);
  SendOutputCommand(spu2::SpuIopCommand::kStartStream, mIopBlock + kIopDoubleBuffer, static_cast<u32>(mBlockLength), 0,
                    0);
  mStarted = 1;
  // Full volume comes after 30 mix cycles, which is 15360 frames at 512 per block.
  mMasterCountdown = kMasterVolumeDelayBlocks;
}

void COutput_SPU2::MixerThread(void* argument) {
  // Start data and semaphore number are copied to locals, because a later Start overwrites
  // gMixerStart and StopMixer resets mSemaphore to -1.
  const MixerStart start = *static_cast<MixerStart*>(argument);
  CSPUData* shared = start.shared;
  const s32 semaphore = shared->mSemaphore;
  auto stopped = [&] { return gMixerGeneration.load() != start.generation; };
  gAudioLock.Lock();
  if (stopped()) {
    gAudioLock.Unlock();
    return;
  }
  gMixerLoad = {ee::GetCpuCycleCount(), 0, 0};
  for (;;) {
    shared->mMixerRunning = 0;
    gAudioLock.Unlock();
    // From here to the next wait is what MixerTurn does.
    if (ee::WaitSema(semaphore) < 0 || stopped()) return;
    shared->mMixerRunning = 1;
    gAudioLock.Lock();
    // A stop may have come while this thread was waiting for the lock, so the generation is
    // checked again before the driver is touched.
    if (stopped()) {
      gAudioLock.Unlock();
      return;
    }
    MixCycle(shared);
  }
}

// Runs with the audio lock held, which also guards gMixerLoad, since the thread and the turns both
// add to it.
void COutput_SPU2::MixCycle(CSPUData* shared) {
  const u32 mixStart = ee::GetCpuCycleCount();
  COutput_SPU2* driver = shared->mpDriver;
  shared->mpSound->Mix();
  // Flipped after the mix, so the next block goes into the other half.
  driver->mHalfIndex ^= 1;
  if (driver->mMasterCountdown > 0 && --driver->mMasterCountdown == 0) {
    // The -2 has to be set before the call, as SetMasterVolume only stores the value in other
    // states. This is where a volume requested during the delay reaches the chip.
    driver->mMasterCountdown = -2;
    driver->SetMasterVolume(driver->mMasterVolume);
  }
  const u32 end = ee::GetCpuCycleCount();
  MixerLoad& load = gMixerLoad;
  // The counter is 32 bits wide and wraps, but unsigned differences stay right: from 0xFFFFFFF0 to
  // 0x10 is 0x20 cycles.
  load.mixSum += end - mixStart;
  load.cycleSum += end - load.previousEnd;
  load.previousEnd = end;
  // Once more than a second of cycles has gathered, the share spent mixing is published as a
  // percentage: 30 million of 300 million cycles gives 10.
  if (load.cycleSum > ee::kCpuClockHz) {
    shared->mpSound->mMixerLoad =
        static_cast<f32>(static_cast<f64>(load.mixSum) / static_cast<f64>(load.cycleSum) * 100.0);
    load.mixSum = load.cycleSum = 0;
  }
}

bool COutput_SPU2::MixerTurn(void* argument) {
  auto* shared = static_cast<CSPUData*>(argument);
  // A stopping mixer leaves through its own thread; a held lock is waited for there too.
  if (gMixerStart.shared != shared || gMixerGeneration.load() != gMixerStart.generation) return false;
  shared->mMixerRunning = 1;
  // The signalling thread must not block here, so a held lock makes the turn decline with false.
  if (!gAudioLock.TryLock()) {
    shared->mMixerRunning = 0;
    return false;
  }
  MixCycle(shared);
  shared->mMixerRunning = 0;
  gAudioLock.Unlock();
  return true;
}

// Pointers and the block address are cleared as they are released, because the destructor calls
// Close again after an explicit call. The shared record and the mixer's semaphore are left for the
// destructor.
s32 COutput_SPU2::Close() {
  if (!mpShared) return 1;
  gQvPrint("COutput_SPU2::Close\n");
  SetMasterVolume(0.0f);
  if (mIopBlock) sceSifFreeIopHeap(mIopBlock);
  mIopBlock = 0;
  gSoundFree(mpTempRaw);
  mpTempRaw = nullptr;
  mpTemp = nullptr;
  if (mpChannels) {
    for (s32 i = 0; i < kHardwareVoiceCount; ++i) mpChannels[i].~CChannel_SPU2();
    gSoundFree(mpChannels);
    mpChannels = nullptr;
  }
  sceSdRemote(1, rSdBlockTrans, 0, sdr::kBlockTransStop);
  sceSdRemoteCallbackQuit();
  mSdrThread = -1;
  gSoundFree(mpCapture);
  mpCapture = nullptr;
  // No answer may reach the shared record once it is gone.
  sceSifAddCmdHandler(spu2::kSpuIopReply, nullptr, nullptr);
  sceSifSetCmdBuffer(nullptr, 0);
  return 1;
}

// Describes a span of the ring as one or two pieces. In a ring of 2048 bytes, 400 bytes from
// position 1900 give 148 at the end and 252 from the base. A length beyond the ring is cut to the
// ring, and a span that does not wrap gets a null second piece of length 0.
s32 COutput_SPU2::GetWriteRegion(u32 position, u32 bytes, void** p1, void** p2, u32* l1, u32* l2) {
  const u32 ring = static_cast<u32>(mBufferLength) * 4;
  if (!p1 || !p2 || !l1 || !l2 || ring == 0) return 1;
  position %= ring;
  bytes = std::min(bytes, ring);
  auto* base = reinterpret_cast<u8*>(static_cast<std::uintptr_t>(mWriteRegionBase));
  *p1 = base + position;
  if (position + bytes > ring) {
    *l1 = ring - position;
    *p2 = base;
    *l2 = bytes - *l1;
  } else {
    *l1 = bytes;
    *p2 = nullptr;
    *l2 = 0;
  }
  return 1;
}

s32 COutput_SPU2::GetPlayPosition(u32* position) {
  if (!position || *position == 0 || !mpShared) return 0;
  *position = mpShared->mPlayPosition * static_cast<u32>(mBlockLength);
  return 1;
}

void COutput_SPU2::SetReverbType(s32 mode) {
  sceSdRemote(1, rSdSetAddr, sdr::kEffectEndAddress, 0x1FFFFF);
  sceSdRemote(1, rSdSetEffectAttr, 0, mode, 0, 0, 0, 0);
  sceSdRemote(1, rSdSetCoreAttr, sdr::kEffectEnable, 1);
}

// Pan splits the volume linearly and 0x4000 is the cap per side. Volume 1 at pan 0.5 gives 8192 on
// both sides; volume 2 at pan 0 would give 32768 on the left and is cut to 16384.
void COutput_SPU2::SetReverbVolume(f32 volume, f32 pan) {
  volume = std::clamp(volume, 0.0f, 2.0f);
  pan = std::clamp(pan, 0.0f, 1.0f);
  const s32 left = std::min(static_cast<s32>(volume * (1.0f - pan) * 16384.0f), 0x4000);
  const s32 right = std::min(static_cast<s32>(volume * pan * 16384.0f), 0x4000);
  sceSdRemote(1, rSdSetParam, sdr::kEffectVolumeLeft, left);
  sceSdRemote(1, rSdSetParam, sdr::kEffectVolumeRight, right);
}

// The volume is remembered in every case, but reaches the chip only once the countdown has ended
// at -2; MixCycle then calls this again with the stored value.
void COutput_SPU2::SetMasterVolume(f32 volume) {
  mMasterVolume = volume;
  if (mMasterCountdown != -2) return;
  const s32 value = static_cast<s32>(volume * 16383.0f);
  for (u32 core = 0; core < 2; ++core) {
    sceSdRemote(1, rSdSetParam, sdr::kMasterVolumeLeft | core, value);
    sceSdRemote(1, rSdSetParam, sdr::kMasterVolumeRight | core, value);
  }
  // The stream's input gets twice the master value. Volume 1 gives 16383 and so 32766, which still
  // fits a signed 16-bit register; nothing here clamps a larger volume.
  if (mStarted) {
    sceSdRemote(1, rSdSetParam, sdr::kInputVolumeLeft, 2 * value);
    sceSdRemote(1, rSdSetParam, sdr::kInputVolumeRight, 2 * value);
  }
}

CChannel* COutput_SPU2::GetChannel(s32 index) {
  if (!mpChannels || index < 0 || index >= kHardwareVoiceCount) return nullptr;
  return &mpChannels[index];
}

// Turns interleaved 32-bit sums into 16-bit samples by dropping 8 fraction bits and clamping:
// 10000000 becomes 39062 and is cut to 32767. Frame 300 falls in block 1 at index 44, so its left
// sample goes to out[556] and its right to out[812]. The caller keeps frames * 4 within the
// temporary buffer.
void COutput_SPU2::OutputBlock(s32* accumulation, u32 frames) {
  if (!accumulation || !mpTemp || frames == 0) return;
  // Per 256 frames: 256 left samples, then 256 right samples (the layout of an output half).
  auto* out = reinterpret_cast<s16*>(mpTemp);
  for (u32 f = 0; f < frames; ++f) {
    const u32 block = f / 256;
    const u32 i = f % 256;
    for (u32 c = 0; c < 2; ++c) {
      const s32 v = std::clamp(accumulation[2 * f + c] >> 8, -32768, 32767);
      out[block * 512 + c * 256 + i] = static_cast<s16>(v);
    }
  }
  if (mCaptureFile >= 0 && mCaptureEnabled) FileWriteBuffer(mpTemp, frames * 4);
  // The half's offset is built from frames, so it matches kIopHalfBytes only for 512-frame blocks.
  // The copy does not wait, so mpTemp must stay unchanged until the DMA has read it.
  CopyToIOP(static_cast<u32>(mHalfIndex) * frames * 4, mpTemp, frames * 4, 0);
}

// Keeps the first 512 bytes of each 1024, which are the left samples in OutputBlock's layout. When
// the incoming block would not fit behind the stored data, the buffer starts over from the front.
void COutput_SPU2::FileWriteBuffer(const u8* data, u32 bytes) {
  if (!mpCapture) mpCapture = static_cast<u8*>(gSoundAlloc(kCaptureBytes, "COutput_SPU2::FileWriteBuffer"));
  if (!mpCapture) return;
  if (mCaptureCount + bytes > kCaptureBytes) mCaptureCount = 0;
  for (u32 i = 0; i + 512 <= bytes && mCaptureCount + 512 <= kCaptureBytes; i += 1024) {
    std::memcpy(mpCapture + mCaptureCount, data + i, 512);
    mCaptureCount += 512;
  }
}

// Here a is the space to reserve and b the bytes to copy. Sound and I/O-processor memory are
// handed out by moving a mark upward: a first 1000-byte sound sample gets handle 0x20005410 and
// moves the mark to 0x5800. A full region returns 0 and leaves the mark alone.
u32 COutput_SPU2::Upload(const void* source, u32 a, u32 b, u32 kind) {
  if (kind == kMemoryKindSound) {
    if (mNextSound + a > kSoundMemoryEnd) {
      QV_ASSERT(false, "COutput_SPU2::Upload() : SPU-UPLOAD ALLOCATION FALLED!");
      return 0;
    }
    DebugPrinter(8)("COutput_SPU2::Upload() : SPU-UPLOAD %d Byte sample at %08X : (%d)\n", a, mNextSound,
                    mNextSound - kSoundMemoryUsedBase);
    UploadToSPU(mNextSound, source, b, 1);
    const u32 handle = mNextSound | kMemoryKindSound;
    mNextSound = RoundUp64(mNextSound + a);
    return handle;
  }
  // Kind 0 enters only if the sample fits and otherwise falls through to main memory, while an
  // explicit request for this kind fails instead.
  if (kind == kMemoryKindIop || (kind == 0 && mNextIop + a < mIopBlockSize)) {
    if (mNextIop + a >= mIopBlockSize) {
      QV_ASSERT(false, "COutput_SPU2::Upload() : IOP-UPLOAD ALLOCATION FALLED!");
      return 0;
    }
    CopyToIOP(mNextIop, source, b, 1);
    DebugPrinter(8)("COutput_SPU2::Upload() : IOP-UPLOAD %d Byte sample at %08X : (%d)\n", a, mNextIop,
                    mNextIop - kIopSamplesStart);
    const u32 handle = mNextIop | kMemoryKindIop;
    mNextIop = RoundUp64(mNextIop + a);
    return handle;
  }
  if (kind == kMemoryKindMain || kind == 0) {
    void* block = gSoundAlloc(a, "COutput_SPU2::Sample allocation");
    if (block && !ee::InArena(block)) {
      // A main-memory sample is named by its 32-bit address in the arena.
      gSoundFree(block);
      block = nullptr;
    }
    if (!block) {
      gQvPrint("COutput_SPU2::Upload() : EE-UPLOAD ALLOCATION FALLED! size %d : (%d)\n", a, mMainBytes);
      QV_ASSERT(false, "COutput_SPU2::Upload() : EE-UPLOAD ALLOCATION FALLED!");
      return 0;
    }
    mMainBytes += a;
    // A null source reserves the space without filling it, and the smaller of the two sizes keeps
    // the copy inside the block.
    if (source) std::memcpy(block, source, std::min(a, b));
    DebugPrinter(8)("COutput_SPU2::Upload() : EE-UPLOAD %d Byte sample at %08X : (%d)\n", a, ee::ToPhysical(block),
                    mMainBytes);
    return ee::ToPhysical(block) | kMemoryKindMain;
  }
  return 0;
}

void COutput_SPU2::WriteSample(const void* source, u32 handle, u32 offset, u32 bytes) {
  if (!source || !handle) return;
  // Removes the kind bits, so 0x20005410 becomes 0x5410. The offset and length are not checked
  // against the sample's size; keeping inside it is up to the caller.
  const u32 address = (handle & kMemoryAddressMask & 0x0FFFFFFFu) + offset;
  if (handle & kMemoryKindSound) {
    UploadToSPU(address, source, bytes, 1);
  } else if (handle & kMemoryKindIop) {
    CopyToIOP(address, source, bytes, 1);
  } else if (handle & kMemoryKindMain) {
    if (void* target = ee::PhysicalToHost(address, bytes)) std::memcpy(target, source, bytes);
  }
}

// Main-memory samples are freed singly, and bytes should be the size reserved by Upload so that
// the total stays right. For the other two kinds the mark returns to the start, which gives up the
// whole region at once: later uploads overwrite the samples still there.
void COutput_SPU2::FreeSample(u32 handle, u32 bytes) {
  if (handle & kMemoryKindMain) {
    const u32 address = handle & 0x0FFFFFFFu;
    if (address) {
      gSoundFree(ee::PhysicalToHost(address));
      mMainBytes -= std::min(mMainBytes, bytes);
    }
  } else if (handle & kMemoryKindSound) {
    mNextSound = kSoundMemoryStart;
  } else if (handle & kMemoryKindIop) {
    mNextIop = kIopSamplesStart;
  }
}

void COutput_SPU2::GetMemoryUsage(u32* mainBytes, u32* iopUsed, u32* soundUsed, u32* option, u32* iopTotal,
                                  u32* soundTotal) {
  if (mainBytes) *mainBytes = mMainBytes;
  if (iopUsed) *iopUsed = mNextIop - kIopSamplesStart;
  if (iopTotal) *iopTotal = mIopBlockSize > kIopSamplesStart ? mIopBlockSize - kIopSamplesStart : 0;
  // Counting starts below the first sample, so an empty sound memory already reports 0x5410 -
  // 0x4C10 = 2048 bytes.
  if (soundUsed) *soundUsed = mNextSound - kSoundMemoryUsedBase;
  if (soundTotal) *soundTotal = kSoundMemoryTotal;
  if (option) *option = mpSound ? mpSound->mOption : 0;
}

void COutput_SPU2::CopyToIOP(u32 iopOffset, const void* source, u32 bytes, s32 wait) {
  const u8* from = static_cast<const u8*>(source);
  u32 id = 0;
  for (u32 done = 0; done < bytes;) {
    // The console rounds the last piece up to whole words; the copy here takes the exact bytes, so
    // nothing past the source is read.
    const u32 piece = std::min(bytes - done, kTransferPiece);
    SifDmaTransfer transfer;
    transfer.src = from + done;
    transfer.dest = mIopBlock + iopOffset + done;
    transfer.size = static_cast<s32>(piece);
    transfer.attr = 0;
    id = sceSifSetDma(&transfer, 1);
    done += piece;
  }
  // Waiting on the last piece covers the earlier ones, which were queued before it. A negative
  // status means the transfer has finished, and an empty copy leaves id at 0 and skips the wait.
  if (wait && id) {
    while (sceSifDmaStat(id) >= 0) {
    }
  }
}

// A waiting copy first lets an earlier one finish, then clears the flag before sending, so the
// answer it sees is its own. The flag starts at 1, which lets the very first call through.
void COutput_SPU2::CopyFromIOP(void* destination, u32 iopOffset, u32 bytes, s32 wait) {
  if (!mpShared) return;
  if (wait) {
    WaitFor(mpShared->mTransferDone);
    mpShared->mTransferDone = 0;
  }
  SendOutputCommand(spu2::SpuIopCommand::kCopyFromIop, mIopBlock + iopOffset, ee::PointerToAddr32(destination), bytes,
                    wait ? 1u : 0u);
  if (wait) WaitFor(mpShared->mTransferDone);
}

// Data takes two hops, through the staging area and then to the chip. A full piece of 65536 bytes
// from 0x1000 ends exactly at 0x11000, where the samples begin. Pieces reuse the same staging
// bytes, so an upload longer than one piece needs wait set.
void COutput_SPU2::UploadToSPU(u32 soundAddress, const void* source, u32 bytes, s32 wait) {
  const u8* from = static_cast<const u8*>(source);
  for (u32 done = 0; done < bytes;) {
    const u32 piece = std::min(bytes - done, kTransferPiece);
    CopyToIOP(kIopStaging, from + done, piece, 1);
    sceSdRemote(1, rSdVoiceTrans, 1, 0, mIopBlock + kIopStaging, soundAddress + done, piece);
    if (wait) sceSdRemote(1, rSdVoiceTransStatus, 1, 1);
    done += piece;
  }
}

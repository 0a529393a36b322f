/*
 * Turns the sound library's numbered remote calls into direct calls on the SPU2 chip model.
 * sceSdRemote collects its variable arguments into one array and dispatches on the command;
 * parameter and address writes go on to SetParam or SetAddr, which pick the voice or core out of
 * the code's low bits. Calls fail with -1 until both sound modules are loaded. The only state kept
 * here is the callback thread's id.
 */
#include "platform/spu2/libsdr.h"

#include <cstdarg>
#include <cstring>

#include "platform/ee/thread.h"
#include "platform/sif/sif_cmd.h"
#include "platform/spu2/chip.h"
#include "platform/spu2/spu_iop.h"

namespace {

s32 gCallbackThread = -1;

void CallbackThread(void*) {}

// Voice codes are tried first with bits 0-5 removed, then core codes with only bit 0 removed:
// 0x0203 is the pitch of voice 25, 0x0981 the left master volume of core 1.
s32 SetParam(u32 code, u32 value) {
  const int voice = sdr::VoiceFromCode(code);
  const int core = static_cast<int>(code & 1);
  switch (code & ~sdr::kVoiceCodeMask) {
    case sdr::kVoicePitch:
      spu2::SetVoicePitch(voice, static_cast<u16>(value));
      return 0;
    case sdr::kVoiceAdsr1:
      spu2::SetVoiceAdsr1(voice, static_cast<u16>(value));
      return 0;
    case sdr::kVoiceAdsr2:
      spu2::SetVoiceAdsr2(voice, static_cast<u16>(value));
      return 0;
    default:
      break;
  }
  // Core volumes are signed 16-bit values: the upper half is dropped and 0xFFFF arrives as -1.
  const s32 v = static_cast<s32>(static_cast<s16>(value & 0xFFFF));
  switch (code & ~1u) {
    case sdr::kMasterVolumeLeft:
      spu2::SetCoreVolumeSide(core, spu2::CoreVolume::kMaster, 0, v);
      return 0;
    case sdr::kMasterVolumeRight:
      spu2::SetCoreVolumeSide(core, spu2::CoreVolume::kMaster, 1, v);
      return 0;
    case sdr::kEffectVolumeLeft:
      spu2::SetCoreVolumeSide(core, spu2::CoreVolume::kEffectReturn, 0, v);
      return 0;
    case sdr::kEffectVolumeRight:
      spu2::SetCoreVolumeSide(core, spu2::CoreVolume::kEffectReturn, 1, v);
      return 0;
    case sdr::kInputVolumeLeft:
      spu2::SetCoreVolumeSide(core, spu2::CoreVolume::kInput, 0, v);
      return 0;
    case sdr::kInputVolumeRight:
      spu2::SetCoreVolumeSide(core, spu2::CoreVolume::kInput, 1, v);
      return 0;
    default:
      return -1;
  }
}

s32 SetAddr(u32 code, u32 address) {
  const int voice = sdr::VoiceFromCode(code);
  switch (code & ~sdr::kVoiceCodeMask) {
    case sdr::kVoiceStartAddress:
      spu2::SetVoiceStartAddress(voice, address);
      return 0;
    case sdr::kVoiceLoopAddress:
      spu2::SetVoiceLoopAddress(voice, address);
      return 0;
    case sdr::kVoiceNextAddress:
      spu2::SetVoiceNextAddress(voice, address);
      return 0;
    default:
      break;
  }
  if ((code & ~1u) == sdr::kEffectEndAddress) {
    spu2::SetCoreAttribute(static_cast<int>(code & 1), 15, address);
    return 0;
  }
  return -1;
}

}  // namespace

s32 sceSdRemoteInit() { return spu2::LibraryLoaded() ? 0 : -1; }

s32 sceSdRemote(s32 arg, s32 command, ...) {
  if (arg != 1 || !spu2::LibraryLoaded()) return -1;
  va_list args;
  va_start(args, command);
  u32 a[6] = {};
  const int count = command == rSdSetEffectAttr ? 6 : command == rSdVoiceTrans ? 5 : 2;
  for (int i = 0; i < count; ++i) a[i] = va_arg(args, u32);
  va_end(args);
  switch (command) {
    case rSdInit:
      spu2::ChipReset();
      return 0;
    case rSdSetParam:
      return SetParam(a[0], a[1]);
    case rSdSetAddr:
      return SetAddr(a[0], a[1]);
    case rSdGetAddr:
      if ((a[0] & ~sdr::kVoiceCodeMask) != sdr::kVoiceNextAddress) return -1;
      return static_cast<s32>(spu2::VoiceNextAddress(sdr::VoiceFromCode(a[0])));
    case rSdSetCoreAttr:
      // Bit 0 is the core and bits 1-4 the attribute number: 0x0B gives core 1, attribute 5.
      spu2::SetCoreAttribute(static_cast<int>(a[0] & 1), (a[0] >> 1) & 0xF, a[1]);
      return 0;
    case rSdVoiceTrans: {
      // a: channel, mode, I/O-processor address, sound-memory address, bytes.
      const u8* from = sif::IopPointer(a[2], a[4]);
      if (!from || !spu2::WriteSoundMemory(a[3], from, a[4])) return -1;
      return static_cast<s32>(a[4]);
    }
    case rSdBlockTrans:
      // Only the stop mode acts; other modes just return 0, and streams begin with the driver's
      // kStartStream instead.
      if (static_cast<s32>(a[1]) == sdr::kBlockTransStop) spu2::StopStream();
      return 0;
    case rSdVoiceTransStatus:
      // rSdVoiceTrans copies at once, so a transfer is finished by the time its status can be
      // asked for.
      return 1;
    case rSdSetEffectAttr:
      spu2::SetCoreAttribute(static_cast<int>(a[0] & 1), 14, a[1]);
      return 0;
    default:
      return -1;
  }
}

s32 sceSdRemoteCallbackInit(s32 priority) {
  // A second call returns the existing id and ignores the new priority. A negative id from a
  // failed creation does not count as existing, so the next call tries again.
  if (gCallbackThread >= 0) return gCallbackThread;
  ee::ThreadParam param;
  param.func = CallbackThread;
  param.initPriority = priority;
  param.name = "sdr callback";
  // The library's callbacks are never used by this program: the thread is made but not run.
  gCallbackThread = ee::CreateThread(&param);
  return gCallbackThread;
}

s32 sceSdRemoteCallbackQuit() {
  gCallbackThread = -1;
  return 0;
}

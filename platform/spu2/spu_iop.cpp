/*
 * Runs the driver's side of the sound protocol: Receive turns command packets into voice calls on
 * the chip or into stream state, and RenderOutput mixes the frames the sound output pulls. Both
 * meet in one Driver object, whose lock guards the stream fields, while the module flags are
 * atomic and read without it. A stream goes from kStartStream through ReadStream into the chip's
 * input, flipping halves and sending kHalfPlayed after each, until StopStream or ResetForReboot
 * ends it. StartSpuIop hooks up both paths.
 */
#include "platform/spu2/spu_iop.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sound/sound.h"
#include "platform/spu2/chip.h"
#include "platform/spu2/libsdr.h"

namespace spu2 {
namespace {

// Caps a half of the stream and also sizes RenderOutput's stack buffer, so raising it grows that
// buffer: 4096 stereo frames take 16 KB.
constexpr u32 kMaxHalfFrames = 4096;
constexpr u32 kStreamBlockFrames = 256;  // each half holds blocks of 256 left then 256 right samples

struct Driver {
  std::mutex lock;
  std::atomic<bool> library{false};
  std::atomic<bool> sdrdrv{false};
  std::atomic<bool> driver{false};
  bool streaming = false;
  u32 bufferAddress = 0;
  u32 halfFrames = 0;
  u32 half = 0;
  u32 position = 0;  // frames of the current half played
  u64 rendered = 0;
};

Driver& TheDriver() {
  static Driver driver;
  return driver;
}

void Reply(const SpuIopPacket& request, u32 arg1, u32 arg2) {
  SpuIopPacket answer;
  answer.sub = request.sub;
  answer.args[0] = arg1;
  answer.args[1] = arg2;
  sif::SendCommandToEe(kSpuIopReply, &answer, sizeof answer);
}

void Receive(void*, const void* data, s32 size) {
  if (size < static_cast<s32>(sizeof(SpuIopPacket))) return;
  SpuIopPacket p;
  std::memcpy(&p, data, sizeof p);
  const int voice = sdr::VoiceFromCode(p.args[0]);
  switch (static_cast<SpuIopCommand>(p.sub)) {
    case SpuIopCommand::kHello:
      Reply(p, kSpuIopVersion, 0);
      break;
    case SpuIopCommand::kCopyFromIop: {
      // The main-memory address is a 32-bit address, as the console's (the arena lies below 4 GB).
      const u8* from = sif::IopPointer(p.args[0], p.args[2]);
      void* to = reinterpret_cast<void*>(static_cast<std::uintptr_t>(p.args[1]));
      if (from && to) std::memcpy(to, from, p.args[2]);
      Reply(p, 0, 0);
      break;
    }
    case SpuIopCommand::kQueryFree:
      Reply(p, 0, sif::IopHeapFreeBytes());
      break;
    case SpuIopCommand::kVoiceVolume:
      SetVoiceVolume(voice, static_cast<s32>(p.args[1]), static_cast<s32>(p.args[2]));
      break;
    case SpuIopCommand::kVoicePitch:
      // Clamped before narrowing, since a bare cast would turn 0x10000 into pitch 0.
      SetVoicePitch(voice, static_cast<u16>(std::min<u32>(p.args[1], 0xFFFF)));
      break;
    case SpuIopCommand::kKeyOn:
      SetVoiceStartAddress(voice, p.args[1]);
      // A looping sound loops over the whole sample; a one-shot ends on the loop address the
      // driver parked the voice on (its silent block).
      if (p.args[2]) SetVoiceLoopAddress(voice, p.args[1]);
      SetVoiceVolume(voice, static_cast<s32>(p.args[3] >> 16), static_cast<s32>(p.args[3] & 0xFFFF));
      KeyOn(voice);
      break;
    case SpuIopCommand::kKeyOff: {
      // Bit 0 of args[2] is voice 24, so args[2] = 2 releases voice 25.
      const u64 mask = (static_cast<u64>(p.args[2] & 0xFFFFFF) << 24) | (p.args[1] & 0xFFFFFF);
      for (int v = 0; v < kVoiceCount; ++v)
        if (mask & (u64{1} << v)) KeyOff(v);
      break;
    }
    case SpuIopCommand::kStartStream: {
      Driver& d = TheDriver();
      std::lock_guard<std::mutex> hold(d.lock);
      const u32 frames = std::min(p.args[1], kMaxHalfFrames);
      // Frames times 8 covers both halves at 4 bytes a stereo frame. A refused request gets no
      // answer and leaves a running stream as it was.
      if (frames == 0 || frames % kStreamBlockFrames != 0 || !sif::IopPointer(p.args[0], frames * 8)) break;
      d.bufferAddress = p.args[0];
      d.halfFrames = frames;
      d.half = 0;
      d.position = 0;
      d.streaming = true;
      break;
    }
    default:
      break;
  }
}

// One stream sample, zero outside I/O-processor memory.
s16 StreamSample(u32 address) {
  s16 value = 0;
  if (const u8* p = sif::IopPointer(address, 2)) std::memcpy(&value, p, 2);
  return value;
}

// Copies `frames` frames of the current half from position on, interleaved, into out: a block's
// left and right runs at a time.
void ReadStream(const Driver& d, s16* out, u32 frames) {
  const u32 halfBase = d.bufferAddress + d.half * d.halfFrames * 4;
  for (u32 f = 0; f < frames;) {
    const u32 frame = d.position + f;
    // The channels lie apart within each 1024-byte block. Frame 300 is in block 1 at index 44:
    // left at 1024 + 88 bytes, right 512 bytes further on. A run ends with its block, here after
    // 212 frames at most.
    const u32 block = halfBase + (frame / kStreamBlockFrames) * kStreamBlockFrames * 4;
    const u32 index = frame % kStreamBlockFrames;
    const u32 run = std::min(frames - f, kStreamBlockFrames - index);
    const u32 leftAddress = block + index * 2, rightAddress = block + kStreamBlockFrames * 2 + index * 2;
    // Each run is looked up whole; if that fails, its samples are looked up one by one, so the
    // part inside memory still plays and the rest is zero.
    const u8* left = sif::IopPointer(leftAddress, run * 2);
    const u8* right = sif::IopPointer(rightAddress, run * 2);
    for (u32 i = 0; i < run; ++i) {
      s16* o = out + 2 * (f + i);
      if (left) {
        std::memcpy(o, left + 2 * i, 2);
      } else {
        o[0] = StreamSample(leftAddress + 2 * i);
      }
      if (right) {
        std::memcpy(o + 1, right + 2 * i, 2);
      } else {
        o[1] = StreamSample(rightAddress + 2 * i);
      }
    }
    f += run;
  }
}

void SoundSource(void*, s16* out, u32 frames) { RenderOutput(out, frames); }

}  // namespace

void StartLibsd() { TheDriver().library = true; }
void StartSdrDrv() { TheDriver().sdrdrv = true; }

void StartSpuIop() {
  TheDriver().driver = true;
  sif::SetIopCommandReceiver(kSpuIopCommand, Receive, nullptr);
  snd::SetSource(SoundSource, nullptr);
  snd::Attach();
}

void ResetForReboot() {
  Driver& d = TheDriver();
  {
    std::lock_guard<std::mutex> hold(d.lock);
    d.library = false;
    d.sdrdrv = false;
    d.driver = false;
    // Clearing this flag is enough to end the stream, because kStartStream sets address, length,
    // half and position afresh.
    d.streaming = false;
  }
  sif::SetIopCommandReceiver(kSpuIopCommand, nullptr, nullptr);
  ChipReset();
}

bool LibraryLoaded() { return TheDriver().library && TheDriver().sdrdrv; }
bool DriverLoaded() { return TheDriver().driver; }

void RenderOutput(s16* out, u32 frames) {
  Driver& d = TheDriver();
  s16 input[2 * kMaxHalfFrames];
  while (frames > 0) {
    bool halfDone = false;
    u32 n = std::min(frames, kMaxHalfFrames);
    {
      std::lock_guard<std::mutex> hold(d.lock);
      if (d.streaming) {
        // Keeps each pass inside one half: with 1024-frame halves and position 900, a request for
        // 512 frames is rendered as 124 and then 388.
        n = std::min(n, d.halfFrames - d.position);
        ReadStream(d, input, n);
        d.position += n;
        if (d.position == d.halfFrames) {
          d.position = 0;
          d.half ^= 1u;
          halfDone = true;
        }
      }
      Render(d.streaming ? input : nullptr, out, n);
      d.rendered += n;
    }
    out += 2 * n;
    frames -= n;
    // Sent after the lock is released: a handler running on this thread may call StreamHalf or
    // StopStream, which take the same non-recursive mutex.
    if (halfDone) {
      SpuIopPacket played;
      played.sub = static_cast<u32>(SpuIopCommand::kHalfPlayed);
      sif::SendCommandToEe(kSpuIopReply, &played, sizeof played);
    }
  }
}

bool StreamRunning() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> hold(d.lock);
  return d.streaming;
}

u32 StreamHalf() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> hold(d.lock);
  return d.half;
}

// Rendering holds the lock for a whole pass, so a stop takes effect between passes, and a half cut
// short sends no kHalfPlayed.
void StopStream() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> hold(d.lock);
  d.streaming = false;
}

u64 RenderedFrames() {
  Driver& d = TheDriver();
  std::lock_guard<std::mutex> hold(d.lock);
  return d.rendered;
}

}  // namespace spu2

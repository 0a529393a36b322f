#include "platform/sound/sound.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/ee/clock.h"
#include "platform/host/host.h"

namespace snd {
namespace {

constexpr u32 kChunkFrames = 512;

struct State {
  std::mutex produceLock;  // one producer at a time: the clock's thread, the device or a test
  std::atomic<Source> source{nullptr};
  std::atomic<void*> context{nullptr};
  bool attached = false;
  WavWriter wav;
  bool wavWanted = false;
  std::atomic<u64> produced{0};
  int fieldListener = -1;
  SDL_AudioDeviceID device = 0;
  std::atomic<bool> stopWall{false};
  std::thread wall;
};

State& TheState() {
  static State* state = ee::HostNew<State>();  // never destroyed: the device thread may outlive exit
  return *state;
}

// Renders `frames` frames into out (or a scratch buffer) and hands them to the WAV file.
// The WAV file of --wav could not be made or written: the run ends with one line and status 2.
[[noreturn]] void WavFailed(const ee::HostString& error) { HostRefuseRun(("--wav: " + error).c_str()); }

void ProduceLocked(State& s, s16* out, u32 frames) {
  s16 scratch[2 * kChunkFrames];
  while (frames > 0) {
    const u32 n = frames < kChunkFrames ? frames : kChunkFrames;
    s16* target = out ? out : scratch;
    if (Source source = s.source.load()) {
      source(s.context.load(), target, n);
    } else {
      std::fill(target, target + 2 * n, static_cast<s16>(0));
    }
    if (s.wav.IsOpen() && !s.wav.Write(target, n)) WavFailed(s.wav.Error());
    s.produced += n;
    frames -= n;
    if (out) out += 2 * n;
  }
}

void OnField(void*, u64) {
  State& s = TheState();
  const u64 target = FramesOfTime(ee::ClockSeconds());
  std::lock_guard<std::mutex> hold(s.produceLock);
  const u64 now = s.produced;
  if (target > now) ProduceLocked(s, nullptr, static_cast<u32>(std::min<u64>(target - now, 0xFFFFFFFFu)));
}

void DeviceCallback(void*, Uint8* stream, int length) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.produceLock);
  ProduceLocked(s, reinterpret_cast<s16*>(stream), static_cast<u32>(length) / kBytesPerFrame);
}

void WallClockLoop() {
  State& s = TheState();
  const auto start = std::chrono::steady_clock::now();
  const u64 first = s.produced;
  while (!s.stopWall) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const u64 target = first + FramesOfTime(elapsed);
    std::lock_guard<std::mutex> hold(s.produceLock);
    if (target > s.produced) ProduceLocked(s, nullptr, static_cast<u32>(target - s.produced));
  }
}

bool OpenDevice(State& s) {
  // SDL would otherwise take over SIGINT and SIGTERM, and a headless run could not be stopped.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kRate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(kChannels);
  want.samples = kChunkFrames;
  want.callback = DeviceCallback;
  SDL_AudioSpec have{};
  s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (s.device == 0) return false;
  SDL_PauseAudioDevice(s.device, 0);
  return true;
}

const bool kExitHookAdded = (HostAddExitHook(Finish), true);

}  // namespace

u64 FramesOfTime(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<u64>(std::floor(seconds * kRate + 1e-6));
}

void SetSource(Source source, void* context) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.produceLock);
  s.context = context;
  s.source = source;
}

void Attach() {
  State& s = TheState();
  if (s.attached) return;
  s.attached = true;
  // The device, its driver's threads and the wall-clock thread are the platform's, not the game's.
  ee::PlatformMemoryScope platformMemory;
  const HostOptionSet& options = HostOptions();
  {
    std::lock_guard<std::mutex> hold(s.produceLock);
    if (!options.wav.empty()) {
      s.wavWanted = true;
      ee::HostString error;
      if (!s.wav.Open(options.wav, error)) WavFailed(error);
    }
    // Everything before the sound started is silence.
    const u64 now = ee::ClockIsVirtual() ? FramesOfTime(ee::ClockSeconds()) : 0;
    if (s.wav.IsOpen() && !s.wav.WriteSilence(now)) WavFailed(s.wav.Error());
    s.produced = now;
  }
  if (ee::ClockIsVirtual()) {
    s.fieldListener = ee::ClockAddFieldListener(OnField, nullptr);
  } else if (!OpenDevice(s)) {
    std::fprintf(stderr, "sound: no sound device (%s); the mix follows the wall clock\n", SDL_GetError());
    s.wall = std::thread(WallClockLoop);
  }
}

bool Attached() { return TheState().attached; }

u64 FramesProduced() { return TheState().produced; }

void Produce(u32 frames) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.produceLock);
  ProduceLocked(s, nullptr, frames);
}

void Finish() {
  State& s = TheState();
  if (s.device != 0) {
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
  }
  if (s.wall.joinable()) {
    s.stopWall = true;
    s.wall.join();
  }
  if (s.fieldListener >= 0) {
    ee::ClockRemoveFieldListener(s.fieldListener);
    s.fieldListener = -1;
  }
  std::lock_guard<std::mutex> hold(s.produceLock);
  const HostOptionSet& options = HostOptions();
  if (!s.wav.IsOpen() && !s.wavWanted && !options.wav.empty()) {
    s.wavWanted = true;
    ee::HostString error;
    if (!s.wav.Open(options.wav, error)) WavFailed(error);
  }
  if (!s.wav.IsOpen()) return;
  // The rest of the game time, up to the exit, is silence: the sound has been shut down by now.
  if (ee::ClockIsVirtual()) {
    const u64 target = FramesOfTime(ee::ClockSeconds());
    if (target > s.wav.Frames() && !s.wav.WriteSilence(target - s.wav.Frames())) WavFailed(s.wav.Error());
  }
  const u64 frames = s.wav.Frames();
  if (!s.wav.Close()) WavFailed(s.wav.Error());
  std::fprintf(stderr, "sound: %s: %llu frames, %.6f s of game time\n", options.wav.c_str(),
               static_cast<unsigned long long>(frames), static_cast<double>(frames) / kRate);
}

}  // namespace snd

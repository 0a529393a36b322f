// A harness of the real audio engine for tests: the platform's sound modules loaded, the engine
// created on a block of the arena with files from memory (the game's file callbacks), and the
// sound chip's output rendered on demand, so every run is repeatable.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/system_commands.h"
#include "audio/engine/qv_debug.h"
#include "platform/ee/types.h"
#include "tools/mkdisc/audio/audio_writers.h"

namespace audiotest {

constexpr const char* kPrefix = "host0:";
constexpr u32 kFramesPerTick = 960;  // one audio tick (0.02 s) at 48000 Hz
constexpr u32 kSilentStart = 15360;  // 30 blocks of 512 frames before the master volume comes in

// Fails the current test on every engine assertion unless a test expects them.
void ExpectAssertions(bool expect);
u32 AssertionsSeen();

// While alive, the engine's prints are gathered in Text() instead of being written out.
class PrintCapture {
 public:
  PrintCapture();
  ~PrintCapture();
  PrintCapture(const PrintCapture&) = delete;
  PrintCapture& operator=(const PrintCapture&) = delete;
  static const std::string& Text();

 private:
  QvPrintFunction mPrevious;
};

class AudioHarness {
 public:
  AudioHarness();
  ~AudioHarness();
  AudioHarness(const AudioHarness&) = delete;
  AudioHarness& operator=(const AudioHarness&) = delete;

  // A file the engine's callbacks can open (path as the engine names it: the prefix, then the rest).
  void AddFile(const std::string& path, mkdisc::Bytes bytes);
  // Every sound file of the sample disc under the prefix.
  void AddSampleDiscSounds();
  // Creates the engine and runs the game's start commands (group 0 at `group0` percent).
  bool Start(u32 group0 = 100);
  void Stop();
  QvAudioBody* Body() { return mpBody; }
  s32 Execute(QvSysCommand::Command& command) { return mpBody ? mpBody->ExecuteCommand(command) : 0; }
  void UpdateSounds();
  // Renders frames of the chip's output into Output().
  void Render(u32 frames);
  // Audio ticks: UpdateSounds, then one tick of output each; `each` runs before every tick.
  void Run(u32 ticks, const std::function<void(u32 tick)>& each = {});
  const std::vector<s16>& Output() const { return mOutput; }
  // Channel c (0 left, 1 right) of output frames [first, first + count).
  std::vector<double> Channel(u32 c, u32 first, u32 count) const;
  u32 OpenCount() const { return mOpens; }

  std::map<std::string, mkdisc::Bytes> mFiles;
  u32 mOpens = 0;

 private:
  QvAudioBody* mpBody = nullptr;
  void* mpMemory = nullptr;
  std::vector<s16> mOutput;
};

// Signal measures.
double Rms(const std::vector<double>& x);
// The frequency with the most energy (Hz), refined by parabolic interpolation of the spectrum's
// peak; x sampled at `rate`.
double DominantFrequency(const std::vector<double>& x, double rate, double lowest = 20.0);
// The fundamental of a harmonic tone: the dominant frequency, or the one an octave below when
// that one is strong too (the dominant peak is then its second harmonic).
double Pitch(const std::vector<double>& x, double rate, double lowest = 20.0);

}  // namespace audiotest

// The host's sound output: where the console's final mix goes on the PC.
//
// One source renders the mix (the SPU2 unit's output), 48000 Hz, 16-bit stereo. The unit pulls
// frames from it at the pace of one of three clocks and hands them to its sinks:
//   - virtual time (headless without --realtime): at every field the clock crosses, the frames up
//     to the clock's time, so a run's sound is repeatable and the audio clock follows game time;
//   - the SDL2 sound device (--window or --realtime): the device asks for frames and plays them;
//   - the wall clock, when the device cannot be opened in real time.
// Sinks: the WAV file of --wav (every frame since the program started, silence before the source
// starts), and the device. Headless without --wav the frames are made and dropped.
//
// The WAV header is rewritten after every write, so the file is whole at any moment; at exit
// (HostRunExitHooks) the file is filled with silence up to the game time of the exit. A WAV file
// that cannot be made or written (a full disk) ends the run at the first failure with one line
// and status 2: a cut file is never left as if the run had made it.
#pragma once

#include <string>

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"

namespace snd {

constexpr u32 kRate = 48000;
constexpr u32 kChannels = 2;
constexpr u32 kBytesPerFrame = 4;

using Source = void (*)(void* context, s16* out, u32 frames);

// Sets the source (null: silence).
void SetSource(Source source, void* context);
// Chooses the pacing and the sinks from the host options and starts them; later calls do nothing.
void Attach();
bool Attached();
// Frames handed out since the program started (in virtual time: since time 0).
u64 FramesProduced();
// Renders `frames` more frames to the sinks at once (tests and harnesses drive the sound with it
// while the unit is not attached).
void Produce(u32 frames);
// The frame count of a game time in seconds (rounded down).
u64 FramesOfTime(double seconds);
// Ends the output: fills the WAV file up to the current game time and closes it; stops the
// device. Runs at exit.
void Finish();

// A WAV file of 16-bit stereo at kRate; the header always describes the frames written so far.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False (with the reason in error) when the file cannot be made.
  bool Open(const ee::HostString& path, ee::HostString& error);
  bool IsOpen() const { return mFile >= 0; }
  // Appends interleaved frames; false when the write failed (the file is then closed, and Error
  // says why).
  bool Write(const s16* frames, u32 count);
  bool WriteSilence(u64 count);
  u64 Frames() const { return mFrames; }
  // False when the last header or the close failed, or a write failed before.
  bool Close();
  // "cannot write PATH: reason" after a failed write; empty before.
  const ee::HostString& Error() const { return mError; }

 private:
  bool WriteHeader();
  bool Fail();
  int mFile = -1;
  u64 mFrames = 0;
  ee::HostString mPath, mError;
};

}  // namespace snd

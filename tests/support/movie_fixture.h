// The in-game movies as the program plays them, in a test process: a disc in memory holding the
// sample disc's movies under the program's folder, the file layer on it, and an audio engine body
// whose sound object takes the movies' sound. gInGameMovieLinks reaches the body while the
// fixture lives.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/ddlayer/system_commands.h"
#include "audio/qzlayer/qv_audio.h"
#include "core/disc_table.h"
#include "core/file_device.h"
#include "core/heap.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "movie/in_game_movie.h"
#include "platform/cdvd/cdvd.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/iop/iop.h"
#include "platform/sif/sif.h"
#include "platform/sound/sound.h"
#include "platform/spu2/spu_iop.h"
#include "tools/mkdisc/iso_writer.h"
#include "tools/mkdisc/movie/movie_writer.h"

namespace testsupport {

class InGameMovieFixture {
 public:
  static constexpr u32 kEngineBytes = 1024000;
  static constexpr u32 kFileSystemHeapBytes = 8u * 1024u * 1024u;

  InGameMovieFixture() {
    ee::ClockSetVirtual(true);
    // The players' clock ticks come from the kernel's 200 Hz timer, as in the program.
    if (!gSystemClock.mRunning) StartSystemTimer(kSystemTimerHz);
    if (!FileSystemHeap.mOwnsMemory) FileSystemHeap.Open(kFileSystemHeapBytes, "FileSystemHeap");
    mkdisc::IsoBuilder iso;
    for (auto& [path, bytes] : mkdisc::movie::SampleMovieFiles()) iso.AddFile("QZ2002/" + path, bytes);
    ForgetDiscTable();
    cdvd::InsertDisc(cdvd::MemoryImage(iso.Build()));
    StartDiscLibrary();
    SetFileDevicePrefix("cdrom0:\\Qz2002\\");
    iop::ResetForTest();
    for (const char* module : {"LIBSD.IRX", "SDRDRV.IRX", "SPU_IOP.IRX"}) sceSifLoadModule(module, 0, nullptr);
    mpMemory = ee::ArenaAlloc(kEngineBytes, 64);
    QvAudioConfig config;
    config.mUseSoftware = 1;
    config.mDistanceRatio = 64.0f;
    config.mOption5 = 0x200000;
    config.mMemorySize = static_cast<s32>(kEngineBytes);
    config.mpMemory = mpMemory;
    if (mpMemory && CreateAudioBody("host0:", &gBody, config) && gBody) {
      // The program's start-up commands (the game audio module's).
      QvSysCommand::SetGroupVolume0 volume(100);
      gBody->ExecuteCommand(volume);
      QvSysCommand::SetChannelCount channels(16);
      gBody->ExecuteCommand(channels);
      QvSysCommand::SetDistanceScale scale(1.0f);
      gBody->ExecuteCommand(scale);
      QvSysCommand::SetEngineFilterSwitch filters(1);
      gBody->ExecuteCommand(filters);
      const QvSpeaker::Stereo stereo;
      QvSysCommand::SetSpeakerConfig speakers(&stereo);
      gBody->ExecuteCommand(speakers);
      QvSysCommand::StartOutput start;
      gBody->ExecuteCommand(start);
    }
    mSavedLinks = gInGameMovieLinks;
    gInGameMovieLinks.mAudioBody = [] { return gBody; };
    gInGameMovieLinks.mActivateMixer = [] { ++gMixerActivations; };
    gMixerActivations = 0;
    // The sound unit (attached when the sound driver starts) pulls the chip's output a field at a
    // time in virtual time; the fixture keeps what it pulls.
    gOutput.clear();
    snd::SetSource(
        [](void*, s16* out, u32 frames) {
          spu2::RenderOutput(out, frames);
          gOutput.insert(gOutput.end(), out, out + 2 * static_cast<size_t>(frames));
        },
        nullptr);
  }
  ~InGameMovieFixture() {
    InGameMovieResetForTest();
    snd::SetSource([](void*, s16* out, u32 frames) { spu2::RenderOutput(out, frames); }, nullptr);
    gInGameMovieLinks = mSavedLinks;
    if (gBody) gBody->Release();
    gBody = nullptr;
    if (mpMemory) ee::ArenaFree(mpMemory);
    ForgetDiscTable();
    cdvd::EjectDisc();
  }
  InGameMovieFixture(const InGameMovieFixture&) = delete;
  InGameMovieFixture& operator=(const InGameMovieFixture&) = delete;

  bool HasBody() const { return gBody != nullptr; }
  static int MixerActivations() { return gMixerActivations; }
  // The chip's output since the fixture began (48000 Hz stereo).
  static const std::vector<s16>& Output() { return gOutput; }

 private:
  static inline QvAudioBody* gBody = nullptr;
  static inline int gMixerActivations = 0;
  static inline std::vector<s16> gOutput;
  void* mpMemory = nullptr;
  InGameMovieLinks mSavedLinks;
};

}  // namespace testsupport

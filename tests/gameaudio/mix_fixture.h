// The real game audio module and audio engine on the sample disc's game sounds, commentary banks
// (English) and phrase tables, on a disc image with the boot device at the disc (so the race
// registers the commentary); each audio tick of the module is followed by a tick of the chip's
// rendered output, which the tests measure.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio/ddlayer/audio_body.h"
#include "audio/engine/mem_alloc.h"
#include "core/disc_table.h"
#include "core/game_states.h"
#include "core/platform_system.h"
#include "platform/cdvd/cdvd.h"
#include "tests/audio/audio_harness.h"
#include "tests/gameaudio/gameaudio_test_support.h"
#include "tools/mkdisc/gameaudio/commentary_sounds.h"
#include "tools/mkdisc/gameaudio/game_sounds.h"
#include "tools/mkdisc/iso_writer.h"

namespace gatest {

inline std::vector<u8>* gImage = nullptr;
inline bool gDiscStarted = false;

class MixTest : public gatest::GameAudioTest {
 protected:
  static void SetUpTestSuite() {
    mkdisc::IsoBuilder iso;
    for (auto& [path, bytes] : mkdisc::gameaudio::GameSoundFiles(false)) iso.AddFile("QZ2002/" + path, bytes);
    for (auto& [path, bytes] : mkdisc::gameaudio::CommentaryTableFiles()) iso.AddFile("QZ2002/" + path, bytes);
    for (auto& [path, bytes] : mkdisc::gameaudio::CommentaryLanguageFiles(mkdisc::gameaudio::kCommentaryLanguages[0]))
      iso.AddFile("QZ2002/" + path, bytes);
    gImage = new std::vector<u8>(iso.Build());
    // One disc for the whole suite: the disc library and its reader start once a process.
    cdvd::InsertDisc(cdvd::MemoryImage(*gImage));
    gDiscStarted = StartDiscLibrary() == 1;
  }
  static void TearDownTestSuite() {
    delete gImage;
    gImage = nullptr;
  }

  void SetUp() override {
    // The recording body of the base fixture allocates outside the engine lock: only the real
    // engine's assertions count here.
    audiotest::ExpectAssertions(true);
    GameAudioTest::SetUp();
    ASSERT_TRUE(gDiscStarted);
    std::snprintf(DevicePrefix, sizeof DevicePrefix, "%s", "cdrom0:\\Qz2002\\");
    mSettings.mGameState = static_cast<s32>(GameState::kRace);
    mSettings.mCommentaryMusic = CommentaryMusicChoice();
    // The real engine in place of the recording one; the harness loads the sound modules and
    // renders the chip's output.
    CAudioMain& m = Module();
    m.mpBody = nullptr;
    m.mFlags = 0;
    mpBody.reset();
    gAudioHeap.Destroy();
    audiotest::ExpectAssertions(false);
    InitModule();
    ASSERT_NE(m.mpBody, nullptr);
    SetCamera(0, 0.0f, 2.0f, 0.0f);
  }
  void TearDown() override {
    audiotest::ExpectAssertions(true);
    CAudioMain& m = Module();
    m.Clean();
    mInitialised = false;
    if (m.mpBody) m.mpBody->Release();
    m.mpBody = nullptr;
    GameAudioTest::TearDown();
    DevicePrefix[0] = '\0';
  }

  // Audio ticks of the module, each followed by a tick of the chip's output.
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      Tick();
      mHarness.Render(audiotest::kFramesPerTick);
    }
  }
  // The loudness of each tick of output from `from` on.
  std::vector<double> TickLevels(size_t fromTick) const {
    std::vector<double> out;
    const size_t ticks = mHarness.Output().size() / 2 / audiotest::kFramesPerTick;
    for (size_t t = fromTick; t < ticks; ++t)
      out.push_back(audiotest::Rms(
          mHarness.Channel(0, static_cast<u32>(t * audiotest::kFramesPerTick), audiotest::kFramesPerTick)));
    return out;
  }
  size_t OutputTicks() const { return mHarness.Output().size() / 2 / audiotest::kFramesPerTick; }
  // Ticks of speech (level above the floor) and the last of them.
  static size_t Heard(const std::vector<double>& levels, size_t* last = nullptr) {
    size_t n = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
      if (levels[i] > 300.0) {
        ++n;
        if (last) *last = i;
      }
    }
    return n;
  }
  virtual u8 CommentaryMusicChoice() const { return 2; }

  audiotest::AudioHarness mHarness;
};

}  // namespace gatest

// A sentence (an event list made at play time) from streamed PCM banks written as the sample
// disc's commentary banks are, read through game audio's own file functions while another
// streamed bank of the same buffer group plays: both parts are heard, the sound ends and its
// completion retires it.
#include <gtest/gtest.h>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/sound_manager.h"
#include "gameaudio/audio_main.h"
#include "tests/audio/audio_harness.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/gameaudio/commentary_sounds.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

constexpr u32 kRate = 11025;

// A streamed bank of one sound per tone (sound n plays sample n), as the commentary banks are.
void WriteStreamedBank(const testsupport::HostFolder& host, const std::string& name, const std::vector<Pcm>& tones,
                       bool looping = false) {
  std::vector<BankSample> samples;
  SoundMapDesc map;
  for (u32 i = 0; i < tones.size(); ++i) {
    samples.push_back(PcmSample(name + std::to_string(i + 1), kRate, tones[i]));
    SoundDesc s;
    s.id = i + 1;
    s.flags = qvmap::kSoundNonPositional | (looping ? qvmap::kSoundLooping : 0);
    s.priority = 70;
    ElementDesc e;
    SampleDesc entry;
    entry.sample = i + 1;
    entry.duration = static_cast<u32>(tones[i].size() * 1000 / kRate);
    e.samples.push_back(entry);
    s.elements.push_back(e);
    map.sounds.push_back(s);
  }
  host.Write("CM/" + name + qvmap::kBankMapName, WriteBankMap({{name, qvmap::kBankStreamed}}));
  host.Write("CM/" + name + qvmap::kSoundMapName, WriteSoundMap(map));
  host.Write("CM/" + name + qvmap::kBankSuffix, WriteConvertedBank(samples));
}

TEST(StreamedSentence, BothPartsPlayOneAfterTheOtherThenItEndsAndIsRetired) {
  testsupport::EnsureFileSystemHeap();
  testsupport::HostFolder host;
  // The music-like loop opens first, the stitch and main banks after it: the main bank shares the
  // loop's buffer group (files take the two groups in turn).
  WriteStreamedBank(host, "LOOP", {SineTone(200, kRate, kRate, 0.2)}, true);
  WriteStreamedBank(host, "STCH", {SineTone(500, kRate, kRate / 2, 0.4)});
  WriteStreamedBank(host, "MAIN", {SineTone(1200, kRate, kRate / 2, 0.4)});
  AudioHarness h;
  GameAudio::InstallFileCallbacks();
  gStreamDeviceFlag = 0;
  ASSERT_TRUE(h.Start());
  u32 loop = 0, stitch = 0, main = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("CM/", "LOOP", &loop));
  ASSERT_TRUE(h.Body()->RegisterCategory("CM/", "STCH", &stitch));
  ASSERT_TRUE(h.Body()->RegisterCategory("CM/", "MAIN", &main));
  const u32 music = h.Body()->PlayEvent(0, QvAudioEvent(loop, 1));
  ASSERT_NE(music, 0u);
  h.Run(10);
  const QvAudioEventPair pairs[2] = {{stitch, 1}, {main, 1}};
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEventList(pairs, 2));
  ASSERT_NE(handle, 0u);
  const u32 start = static_cast<u32>(h.Output().size() / 2);
  u32 endedAt = 0;
  const QvVector here{};
  h.Run(100, [&](u32 tick) {
    // As the commentary emitter follows its phrase: the body answers 0 once the sound is done.
    if (!endedAt && h.Body()->UpdateHandle(handle, &here, &here) == 0) endedAt = tick;
  });
  // Each part lasts 0.5 s; the looping bed goes on underneath.
  const double first = Pitch(h.Channel(0, start + 4800, 9600), 48000.0, 100.0);
  const double second = Pitch(h.Channel(0, start + 28800, 9600), 48000.0, 100.0);
  EXPECT_NEAR(first, 500.0, 10.0);
  EXPECT_NEAR(second, 1200.0, 20.0);
  EXPECT_GT(Rms(h.Channel(0, start + 28800, 9600)), 2000.0);
  // Both parts over (1 s) and the channel's end timer, then the place holder is retired.
  EXPECT_GE(endedAt, 50u);
  EXPECT_LE(endedAt, 70u);
  EXPECT_EQ(h.Body()->mpPlaceHolderList->Resolve(handle), nullptr);
  EXPECT_NE(h.Body()->mpPlaceHolderList->Resolve(music), nullptr);
}

// Every commentary language is spoken: a voice the synthesiser knows only by its language
// ("en-gb", "fr-fr") is found by it, not left as a tenth of a second of silence.
TEST(StreamedSentence, EveryCommentaryLanguageIsSpoken) {
  for (const auto& language : mkdisc::gameaudio::kCommentaryLanguages) {
    const Pcm pcm = mkdisc::gameaudio::Speak("one two three", language.mVoice);
    EXPECT_GT(pcm.size(), mkdisc::gameaudio::kGameSoundRate / 2) << language.mVoice;
    double peak = 0;
    for (s16 v : pcm) peak = std::max(peak, std::abs(static_cast<double>(v)));
    EXPECT_GT(peak, 1000.0) << language.mVoice;
  }
}

}  // namespace

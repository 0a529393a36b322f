// A list whose next element cannot be built (its sample is not in the bank): the failure is
// reported, the channel ends by itself and nothing is freed twice.
#include <gtest/gtest.h>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/place_holder_list.h"
#include "tests/audio/audio_harness.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

TEST(ListFailure, AnElementThatCannotBeBuiltEndsTheListWithoutFreeingItsStageTwice) {
  AudioHarness h;
  SoundMapDesc map;
  SoundDesc s;
  s.id = 1;
  s.flags = qvmap::kSoundMulti | qvmap::kSoundSequential;
  // The bank below holds samples 1 and 2, so the first element can be built and the second, which
  // names sample 3, cannot.
  for (u32 sample : {1u, 3u}) {
    ElementDesc e;
    SampleDesc entry;
    entry.sample = sample;
    entry.duration = 500;
    e.samples.push_back(entry);
    s.elements.push_back(e);
  }
  map.sounds.push_back(s);
  h.AddFile(std::string(kPrefix) + "LF/LFBank.Map", WriteBankMap({{"LF", qvmap::kBankFileMapped}}));
  h.AddFile(std::string(kPrefix) + "LF/LFsfx.Map", WriteSoundMap(map));
  h.AddFile(std::string(kPrefix) + "LF/LFHD.sdt",
            WriteStaticBank({PcmSample("a", 22050, SineTone(500, 22050, 11025, 0.3)),
                             PcmSample("b", 22050, SineTone(700, 22050, 11025, 0.3))}));
  ASSERT_TRUE(h.Start());
  u32 category = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("LF/", "LF", &category));
  ExpectAssertions(true);
  PrintCapture capture;
  // The event still gets a handle because its first element can be built; the failure comes when
  // the list moves on to the second.
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  ASSERT_NE(handle, 0u);
  // At 20 ms a tick this is 2 s, enough to pass the first element's 500 ms and the failed step
  // after it.
  h.Run(100);
  EXPECT_NE(PrintCapture::Text().find("GetNextSampleFromBank failed"), std::string::npos) << PrintCapture::Text();
  // A second free of the same stage would be refused by AudioFree, which would leave this message
  // in the output.
  EXPECT_EQ(PrintCapture::Text().find("AudioFree() - failed"), std::string::npos) << PrintCapture::Text();
  // Nothing here stops the sound, so a handle that no longer resolves means the channel ended by
  // itself.
  EXPECT_EQ(h.Body()->mpPlaceHolderList->Resolve(handle), nullptr);
}

}  // namespace

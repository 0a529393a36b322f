// Commentary from the director's request to the phrase heard in the mix, through the real game
// audio module and audio engine: the English commentary banks and phrase tables of the sample
// disc on a disc image, the boot device at the disc (so the race registers the commentary), the
// commentary emitter's queue, its stitched sentences and the engine's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/ddlayer/audio_body.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/place_holders.h"
#include "audio/engine/mem_alloc.h"
#include "commentary/commentary_request.h"
#include "core/disc_table.h"
#include "core/game_messages.h"
#include "core/game_states.h"
#include "core/messages.h"
#include "core/platform_system.h"
#include "gameaudio/commentary_playback.h"
#include "platform/cdvd/cdvd.h"
#include "tests/audio/audio_harness.h"
#include "tests/gameaudio/gameaudio_test_support.h"
#include "tests/gameaudio/mix_fixture.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/gameaudio/commentary_sounds.h"
#include "tools/mkdisc/iso_writer.h"

namespace {

using GameUpdateCommentary::CommentaryRequest;
using GameUpdateCommentary::MakeRequest;

// Requests the director sends: on the grid the dry-weather remark (the second commentator's),
// on the last lap the lead commentator's remark, and a remark that names a driver first (the
// name from the stitch bank, then the remark from the main bank: two parts).
constexpr int32_t kWeatherDry = 544;
constexpr int32_t kLastLap = 28;
constexpr int32_t kNamedFlyingLap = 206;

// How many phrases started: the READY_FOR_COMMENTARY messages that reported busy.
long Started(const std::vector<CommentaryReadyRecord>& ready) {
  return std::count_if(ready.begin(), ready.end(), [](const CommentaryReadyRecord& r) { return r.mReady == 0; });
}

class CommentaryMixTest : public gatest::MixTest {
 protected:
  void Request(const CommentaryRequest& r) {
    CommentaryRequest copy = r;
    Send(COMMENTARY_SOUND, &copy);
  }
};

// The same race with the music chosen in place of the commentary.
class InGameMusicTest : public CommentaryMixTest {
 protected:
  u8 CommentaryMusicChoice() const override { return 1; }
};

TEST_F(CommentaryMixTest, GridAndLapRemarksAreHeardInTheMixOneAfterAnother) {
  testsupport::Capture<CommentaryReadyRecord> ready(READY_FOR_COMMENTARY);
  // The emitter loads its tables, then reports itself idle.
  Run(20);
  ASSERT_FALSE(ready.mRecords.empty());
  EXPECT_EQ(ready.mRecords.back().mReady, 1);
  const std::vector<double> before = TickLevels(0);
  EXPECT_EQ(Heard(before), 0u);

  const size_t start = OutputTicks();
  ready.mRecords.clear();
  Request(MakeRequest(kWeatherDry));
  Request(MakeRequest(kLastLap));
  Run(400);
  // Each phrase started once (READY 0), and the emitter was idle again at the end.
  EXPECT_EQ(Started(ready.mRecords), 2);
  EXPECT_EQ(ready.mRecords.back().mReady, 1);
  size_t last = 0;
  const std::vector<double> levels = TickLevels(start);
  const size_t heard = Heard(levels, &last);
  // Two spoken remarks of about a second or more each, and silence after them.
  EXPECT_GT(heard, 60u);
  EXPECT_LT(last, levels.size() - 20);
}

TEST_F(CommentaryMixTest, ANamedRemarkSaysTheNameFromTheStitchBankThenTheRemark) {
  Run(20);
  CommentaryRequest r = MakeRequest(kNamedFlyingLap);
  r.mDriver = 3;
  const size_t start = OutputTicks();
  Request(r);
  Run(2);
  auto* emitter = static_cast<GameAudio::CCommentary*>(Find(GameAudio::EMITTER_COMMENTARY));
  ASSERT_NE(emitter, nullptr);
  ASSERT_NE(emitter->mHandle, 0u);
  // The sentence holds the name (the stitch category) and then the remark (the main category).
  CAudioPlaceHolder* p = Module().mpBody->mpPlaceHolderList->Resolve(emitter->mHandle);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->mpExtra, nullptr);
  const auto* list = static_cast<const CListData*>(p->mpExtra->mpKindData);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->mCount, 2u);
  EXPECT_EQ(list->mpPairs[0].mCategory, GameAudio::Category(GameAudio::kSlotQrnStitch));
  EXPECT_EQ(list->mpPairs[1].mCategory, GameAudio::Category(GameAudio::kSlotQrnMain));
  ASSERT_NE(p->mpSampleEntry, nullptr);
  const u32 nameMs = p->mpSampleEntry->mDuration;
  EXPECT_GT(nameMs, 300u);
  Run(300);
  EXPECT_EQ(emitter->mHandle, 0u);
  // Both parts are heard: the speech goes on well past the name's end, then stops.
  size_t last = 0;
  const std::vector<double> levels = TickLevels(start);
  EXPECT_GT(Heard(levels, &last), nameMs / 20 + 10);
  EXPECT_GT(last, nameMs / 20 + 15);
  EXPECT_LT(last, levels.size() - 20);
}

TEST_F(InGameMusicTest, TheRaceMusicPlaysFromLightsOutAndNoCommentaryIsQueued) {
  testsupport::Capture<CommentaryReadyRecord> ready(READY_FOR_COMMENTARY);
  Run(20);
  // Before the session starts the music bus is closed.
  EXPECT_EQ(Heard(TickLevels(0)), 0u);
  const size_t start = OutputTicks();
  Send(START_OF_SESSION);
  Request(MakeRequest(kLastLap));
  Run(250);
  // The demo builds' race music (the streamed Layer II loop of the music bank) is heard from the
  // session's start on, and the commentary switch is off: the request is dropped.
  const std::vector<double> levels = TickLevels(start);
  EXPECT_GT(Heard(levels), 200u);
  EXPECT_EQ(Started(ready.mRecords), 0);
}

}  // namespace

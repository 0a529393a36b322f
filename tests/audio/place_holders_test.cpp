// Place holders and their list: handles, ranking by importance, priorities on a handle, the list
// kinds, and the volume, pitch, pause and start-time rules.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/map_streamer.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/mixer/sound_object.h"
#include "tests/audio/audio_harness.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

// Builds a small sound bank in memory, plays events from it through the audio body and checks the
// place holders that result. The fixture's SetUp writes the maps and samples, starts the harness
// and registers the category; a test then calls Play for a handle and Get to turn that handle back
// into its place holder. Some tests call place holder methods directly, while others let
// UpdateSounds or Run rank the sounds and give them channels. The ids below tie each test to a
// sound description made in SetUp, so both sides must change together.
constexpr u32 kSingle = 1;
constexpr u32 kRankedFirst = 100;
constexpr u32 kRanked = 33;
constexpr u32 kSequence = 200;
constexpr u32 kLoopingSequence = 201;
constexpr u32 kShuffled = 300;
constexpr u32 kShuffledPair = 301;
constexpr u32 kParameterList = 400;
// UpdateParameter must be called with this same id for the parameter list to react.
constexpr u32 kParameter = 27;

// The weight doubles as a label: tests read it back to tell which element is current or where a
// shuffle moved it. Samples are numbered from 1, and the duration is in milliseconds.
ElementDesc Element(u32 sample, u32 weight, float distance = 1000.0f) {
  ElementDesc e;
  e.weight = weight;
  e.maxDistance = distance;
  SampleDesc s;
  s.sample = sample;
  s.duration = 500;
  e.samples.push_back(s);
  return e;
}

struct PlaceHolderFixture : ::testing::Test {
  AudioHarness h;
  u32 category = 0;
  // Borrowed from the body once the category is registered; the fixture does not free it.
  CAudioPlaceHolderList* list = nullptr;

  void SetUp() override {
    std::vector<BankSample> samples;
    // Each tone has 11025 samples at 22050 Hz, which is the 500 ms that Element writes as its
    // duration. Keep the two in step, since the channel test counts on half-second elements.
    for (u32 i = 0; i < 8; ++i)
      samples.push_back(PcmSample("s" + std::to_string(i), 22050, SineTone(300 + 50 * i, 22050, 11025, 0.3)));
    SoundMapDesc map;
    SoundDesc single;
    single.id = kSingle;
    single.priority = 10;
    single.elements = {Element(1, 65535)};
    map.sounds.push_back(single);
    // Sound kRankedFirst + i has priority i + 1, so id 109 has priority 10. These sounds are
    // looping and non-positional: they do not run out during a test, and distance plays no part in
    // their ranking.
    for (u32 i = 0; i < kRanked; ++i) {
      SoundDesc s;
      s.id = kRankedFirst + i;
      s.priority = i + 1;
      s.flags = qvmap::kSoundLooping | qvmap::kSoundNonPositional;
      // The remainder keeps the sample number within 1 to 8, the samples the bank holds.
      s.elements = {Element(1 + i % 8, 65535)};
      map.sounds.push_back(s);
    }
    for (u32 id : {kSequence, kLoopingSequence}) {
      SoundDesc s;
      s.id = id;
      // Apart from the id, the two sequences differ in the looping flag alone, so that flag
      // accounts for their different endings.
      s.flags = qvmap::kSoundMulti | qvmap::kSoundSequential | (id == kLoopingSequence ? qvmap::kSoundLooping : 0);
      s.elements = {Element(1, 1), Element(2, 2), Element(3, 3)};
      map.sounds.push_back(s);
    }
    SoundDesc shuffled;
    shuffled.id = kShuffled;
    shuffled.flags = qvmap::kSoundMulti | qvmap::kSoundList | qvmap::kSoundShuffled;
    // Weight 100 + i records the element's original index, which the shuffle test recovers by
    // subtracting 100.
    for (u32 i = 0; i < 8; ++i) shuffled.elements.push_back(Element(1 + i, 100 + i));
    map.sounds.push_back(shuffled);
    SoundDesc pair = shuffled;
    pair.id = kShuffledPair;
    // The first two elements stay, with weights 100 and 101.
    pair.elements.resize(2);
    map.sounds.push_back(pair);
    SoundDesc param;
    param.id = kParameterList;
    param.flags = qvmap::kSoundMulti | qvmap::kSoundList | qvmap::kSoundParameterList;
    param.parameter = kParameter;
    // Element 0 leads to element 1 for values 0-40 and to element 2 for 60-100; element 1 and 2
    // lead back by the same ranges.
    ElementDesc e0 = Element(1, 1000), e1 = Element(2, 1000), e2 = Element(3, 1000);
    // A link gives the target element, then the lowest and highest value that select it. Values 41
    // to 59 fall between the two ranges, and the test uses 50 to hit that gap.
    e0.links = {{1, 0, 40}, {2, 60, 100}};
    e1.links = {{1, 0, 40}, {2, 60, 100}};
    e2.links = {{1, 0, 40}, {2, 60, 100}};
    param.elements = {e0, e1, e2};
    map.sounds.push_back(param);
    // The bank map, the sound map and the sample data must be in place before the harness starts
    // and the category is registered from them. A failed ASSERT here keeps the test body from
    // running with a null list.
    h.AddFile(std::string(kPrefix) + "PH/PHBank.Map", WriteBankMap({{"PH", qvmap::kBankFileMapped}}));
    h.AddFile(std::string(kPrefix) + "PH/PHsfx.Map", WriteSoundMap(map));
    h.AddFile(std::string(kPrefix) + "PH/PHHD.sdt", WriteStaticBank(samples));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Body()->RegisterCategory("PH/", "PH", &category));
    list = h.Body()->mpPlaceHolderList;
  }
  // Handle 0 asks for a new place holder; passing an existing handle puts the new sound in
  // competition with the one already there. The result is the handle to use from then on, which
  // may differ from the one passed in.
  u32 Play(u32 sound, u32 handle = 0, QvVector position = {}) {
    return h.Body()->PlayEvent(handle, QvAudioEvent(category, sound, position));
  }
  // Gives null once the handle is retired, so a test that expects an end checks for null.
  CAudioPlaceHolder* Get(u32 handle) { return list->Resolve(handle); }
  // Zero means that no element is current, which is why the sequences' weights start at 1.
  u32 ElementWeight(CAudioPlaceHolder* p) { return p->mpElement ? p->mpElement->mWeight : 0; }
};

TEST_F(PlaceHolderFixture, TheFirstHandleIs65663AndTheSerialWrapsPast16383ToOne) {
  const u32 first = Play(kSingle);
  EXPECT_EQ(first, 65663u);  // serial 1, block 0, slot 127 (the last slot of a block goes first)
  // Setting the counter by hand reaches the wrap in two plays: the first gets serial 16383 and the
  // second gets 1, so serial 0 is skipped.
  list->mSerial = 16382;
  const u32 a = Play(kSingle);
  const u32 b = Play(kSingle);
  EXPECT_EQ(a >> 16, 16383u);
  EXPECT_EQ(b >> 16, 1u);
}

TEST_F(PlaceHolderFixture, ARetiredHandleNoLongerResolvesButItsSlotStillDecodes) {
  const u32 handle = Play(kSingle);
  ASSERT_NE(Get(handle), nullptr);
  EXPECT_TRUE(h.Body()->StopHandle(handle));
  h.UpdateSounds();
  EXPECT_EQ(Get(handle), nullptr);
  // Handle2Ptr finds the slot even though Resolve refuses the handle, so a pointer from it does
  // not prove that the sound is still alive.
  EXPECT_NE(list->Handle2Ptr(handle), nullptr);
  EXPECT_EQ(list->Handle2Ptr(0x1234), nullptr);
  // A request for 40 channels is cut to 32, the upper limit.
  EXPECT_EQ(list->SetChannelCount(40), 32u);
  list->SetChannelCount(16);
}

TEST_F(PlaceHolderFixture, ThirtyThreeAudibleSoundsOnSixteenChannelsStartTheSixteenMostImportant) {
  std::vector<u32> handles;
  for (u32 i = 0; i < kRanked; ++i) handles.push_back(Play(kRankedFirst + i));
  h.UpdateSounds();
  for (u32 i = 0; i < kRanked; ++i) {
    CAudioPlaceHolder* p = Get(handles[i]);
    ASSERT_NE(p, nullptr);
    const bool playing = (p->mState & PHState::kPlaying) != 0;
    // Priorities run from 1 to 33 and 33 - 16 is 17, so 18 to 33 play: exactly sixteen sounds. The
    // other seventeen keep their place holders without a channel.
    EXPECT_EQ(playing, i + 1 > kRanked - 16) << "priority " << i + 1;
  }
}

TEST_F(PlaceHolderFixture, EqualImportanceKeepsTheMostRecentlyCreatedAhead) {
  // With a single channel, the tie between two sounds of the same priority has to be settled, and
  // the loser is visible as not playing.
  list->SetChannelCount(1);
  const u32 older = Play(kRankedFirst + 5);
  const u32 newer = Play(kRankedFirst + 5);
  h.UpdateSounds();
  EXPECT_FALSE(Get(older)->mState & PHState::kPlaying);
  EXPECT_TRUE(Get(newer)->mState & PHState::kPlaying);
}

TEST_F(PlaceHolderFixture, ALowerPriorityKeepsTheSoundOnItsHandleAndAHigherOneReplacesIt) {
  const u32 handle = Play(kRankedFirst + 9);  // priority 10
  h.UpdateSounds();
  EXPECT_EQ(Play(kRankedFirst + 4, handle), handle);  // priority 5: the old one plays on
  EXPECT_EQ(Play(kRankedFirst + 9, handle), handle);  // equal: kept too
  EXPECT_FALSE(Get(handle)->mState & PHState::kRestart);
  const u32 replaced = Play(kRankedFirst + 19, handle);  // priority 20
  EXPECT_NE(replaced, handle);
  EXPECT_NE(replaced, 0u);
  // The old place holder is marked and still resolves at this point, while the new sound already
  // has its own handle. The updates that follow retire the old one.
  EXPECT_TRUE(Get(handle)->mState & PHState::kRestart);
  h.UpdateSounds();
  h.UpdateSounds();
  EXPECT_EQ(Get(handle), nullptr);
}

TEST_F(PlaceHolderFixture, ASequentialListEndsAfterItsLastElementUnlessItLoops) {
  CAudioPlaceHolder* once = Get(Play(kSequence));
  ASSERT_NE(once, nullptr);
  EXPECT_EQ(once->GetType(), PlaceHolderType::kSequence);
  EXPECT_EQ(ElementWeight(once), 1u);
  // NextElement returns false when the list has run out. Here it moves through weights 1, 2 and 3,
  // and the third call finds nothing further.
  EXPECT_TRUE(once->NextElement(1));
  EXPECT_EQ(ElementWeight(once), 2u);
  EXPECT_TRUE(once->NextElement(1));
  EXPECT_EQ(ElementWeight(once), 3u);
  EXPECT_FALSE(once->NextElement(1));
  CAudioPlaceHolder* looping = Get(Play(kLoopingSequence));
  looping->NextElement(1);
  looping->NextElement(1);
  // The third step wraps from the last element back to the first, weight 1, where the sequence
  // without the flag ended.
  EXPECT_TRUE(looping->NextElement(1));
  EXPECT_EQ(ElementWeight(looping), 1u);
}

TEST_F(PlaceHolderFixture, AShuffleWithPivotTwoOfEightSwapsOneAndTwoThenZeroAndFour) {
  // A seed whose first random value picks pivot 2 of 8.
  unsigned seed = 1;
  for (;; ++seed) {
    std::srand(seed);
    if (std::rand() % 8 == 2) break;
  }
  // The search used up the first random value, so the seed is set again and the shuffle draws that
  // same value as its pivot.
  std::srand(seed);
  auto* p = static_cast<CLstShuffle*>(Get(Play(kShuffled)));
  ASSERT_NE(p, nullptr);
  CCategoryContainer* c = QvMapStreamer::Instance().Category(category);
  qvmap::SoundRecord* sound = p->mpSound;
  std::vector<u32> order;
  for (u32 i = 0; i < 8; ++i) order.push_back(c->Element(sound, i)->mWeight - 100);
  // From 0 1 2 3 4 5 6 7, swapping places 1 and 2 gives 0 2 1 3 4 5 6 7, and swapping places 0 and
  // 4 then gives 4 2 1 3 0 5 6 7. The new order is read through the category, so the shuffle
  // rearranges the sound's own elements.
  EXPECT_EQ(order, (std::vector<u32>{4, 2, 1, 3, 0, 5, 6, 7}));
  auto* data = static_cast<CListShuffle*>(p->mpExtra->mpKindData);
  EXPECT_EQ(data->mToggle, 0);
  EXPECT_EQ(data->mPosition, 1u);  // the first element has been taken
}

TEST_F(PlaceHolderFixture, AShuffleOfTwoElementsNeverChangesTheirOrder) {
  // Many seeds are tried because the pivot is random, and the order is checked after every play.
  for (unsigned seed = 1; seed < 40; ++seed) {
    std::srand(seed);
    auto* p = static_cast<CLstShuffle*>(Get(Play(kShuffledPair)));
    CCategoryContainer* c = QvMapStreamer::Instance().Category(category);
    EXPECT_EQ(u32{c->Element(p->mpSound, 0)->mWeight}, 100u);
    EXPECT_EQ(u32{c->Element(p->mpSound, 1)->mWeight}, 101u);
  }
}

TEST_F(PlaceHolderFixture, AParameterListFollowsTheLinksWhoseRangeHoldsTheValue) {
  const u32 handle = Play(kParameterList);
  CAudioPlaceHolder* p = Get(handle);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->GetType(), PlaceHolderType::kParameter);
  CCategoryContainer* c = QvMapStreamer::Instance().Category(category);
  // Reads the current element at each call, so it follows the list as it moves.
  auto index = [&] { return c->ElementIndex(p->mpSound, p->mpElement); };
  h.Body()->UpdateParameter(handle, kParameter, 30);
  EXPECT_TRUE(p->NextElement(1));
  EXPECT_EQ(index(), 1);
  h.Body()->UpdateParameter(handle, kParameter, 80);
  EXPECT_TRUE(p->NextElement(1));
  EXPECT_EQ(index(), 2);
  // 50 lies in no range: the list goes silent until a value matches again.
  h.Body()->UpdateParameter(handle, kParameter, 50);
  // The stored value also goes to 127, which lies outside both ranges.
  EXPECT_FALSE(p->NextElement(1));
  EXPECT_TRUE(p->mState & PHState::kSilenced);
  EXPECT_EQ(p->mpExtra->mValues[0], 127);
  // The list is put back on element 0 by hand, so the move to element 1 below can be seen. No
  // NextElement call follows: on a silenced list, UpdateParameter itself picks the matching link
  // and clears the silence.
  p->mpElement = c->Element(p->mpSound, 0);
  h.Body()->UpdateParameter(handle, kParameter, 10);
  EXPECT_FALSE(p->mState & PHState::kSilenced);
  EXPECT_EQ(index(), 1);
}

TEST_F(PlaceHolderFixture, VolumeAndPitchHelpersScaleAsTheCommandsDo) {
  CAudioPlaceHolder* p = Get(Play(kSingle));
  p->SetVolume127(127);
  EXPECT_EQ(p->mVolume, 100);
  p->SetVolume127(64);
  // 64 x 100 / 127 is 50.4, and the fraction is dropped.
  EXPECT_EQ(p->mVolume, 50);
  p->SetVolumeScale(3.0f);
  // The scale is held in percent and capped at 200, so 3.0 ends as 200 and not 300.
  EXPECT_EQ(p->mVolumeScale, 200);
  p->SetPitchRatio(2.0f);
  // Steps are logarithmic: doubling and halving the ratio give the same distance, 95, with
  // opposite signs, and a ratio of 1 gives 0.
  EXPECT_EQ(p->mPitchSteps, 95);
  p->SetPitchRatio(0.5f);
  EXPECT_EQ(p->mPitchSteps, -95);
  p->SetPitchRatio(1.0f);
  EXPECT_EQ(p->mPitchSteps, 0);
}

TEST_F(PlaceHolderFixture, PausingMovesTheEndTimeByThePauseAndASecondPauseKeepsTheFirstTime) {
  CAudioPlaceHolder* p = Get(Play(kSingle));
  const u32 end = p->mEndTime;
  gEngineTick = 100;  // t = 1000 ms
  p->Pause();
  gEngineTick = 200;
  // This second call comes at 2000 ms. Were it to overwrite the pause time, the end would move by
  // 1000 ms instead of the full 2000 ms between 1000 and 3000.
  p->Pause();
  EXPECT_EQ(p->mPauseTime, 1000u);
  gEngineTick = 300;  // t = 3000 ms
  p->Resume();
  EXPECT_EQ(p->mEndTime, end + 2000);
  EXPECT_EQ(p->mPauseTime, 0u);
  EXPECT_FALSE(p->mState & PHState::kPaused);
}

TEST_F(PlaceHolderFixture, NonPositionalImportanceIsPriorityWithFullCloseness) {
  CAudioPlaceHolder* p = Get(Play(kRankedFirst + 6));
  EXPECT_FLOAT_EQ(p->UpdateImportance(), 0.0f);
  // Priority fills the upper 16 bits and closeness the lower 16, so closeness decides between
  // sounds of equal priority but cannot outweigh a higher one. Here priority 7 gives 7 x 65536 +
  // 65535 = 524287.
  EXPECT_EQ(p->mImportance, (7u << 16) | 0xFFFFu);
  EXPECT_TRUE(p->IsAudible(0));
  EXPECT_FALSE(p->mState & PHState::kOutOfRange);
}

TEST_F(PlaceHolderFixture, AOneShotWithLessThanASecondLeftDoesNotStartButALoopDoes) {
  CAudioPlaceHolder* p = Get(Play(kSingle, 0, {0, 0, 1}));
  ASSERT_NE(p, nullptr);
  p->UpdateImportance();
  const u32 t = 100000;
  p->mpSampleEntry->mDuration = 5000;
  // The sound began 4500 ms before t and lasts 5000 ms, so it ends at 100500 with 500 ms left,
  // less than the second a one-shot needs to start.
  p->mEndTime = (t - 4500) + 5000;
  SampleInfo info;
  info.Clear();
  EXPECT_EQ(p->PrepareStart(t, info), 0);
  p->mState |= PHState::kPersistent | PHState::kLooping;
  // Cleared again so that the fields checked below come from the second call alone.
  info.Clear();
  EXPECT_EQ(p->PrepareStart(t, info), 1);
  EXPECT_EQ(info.mLoopCount, 9999u);
  EXPECT_TRUE(info.mSetMask & InfoBit::kDistances);
}

TEST_F(PlaceHolderFixture, AnElementOfALoopingListPlaysOnceOnTheChannel) {
  const u32 handle = Play(kLoopingSequence);
  h.UpdateSounds();
  CAudioPlaceHolder* p = Get(handle);
  ASSERT_TRUE(p->mState & PHState::kPlaying);
  ASSERT_NE(p->mSampleHandle, 0u);
  // The place holder keeps a handle to its channel's sample, and the store turns it into the
  // channel whose source chain is walked below.
  QvSoundChannel* channel = gpSoundManager->GetSampleStore()->Find(p->mSampleHandle);
  ASSERT_NE(channel, nullptr);
  // A loop count of 1 makes no loop stage: the chain is callback stage, then the codec.
  bool looped = false;
  for (QvSoundSamplePipe* s = channel->mpSource; s; s = s->mpSource)
    looped = looped || dynamic_cast<_QvSoundCodecLoop*>(s) != nullptr;
  EXPECT_FALSE(looped);
  // A looping single sound does loop.
  const u32 single = Play(kRankedFirst + 2);
  h.UpdateSounds();
  channel = gpSoundManager->GetSampleStore()->Find(Get(single)->mSampleHandle);
  ASSERT_NE(channel, nullptr);
  looped = false;
  for (QvSoundSamplePipe* s = channel->mpSource; s; s = s->mpSource)
    looped = looped || dynamic_cast<_QvSoundCodecLoop*>(s) != nullptr;
  EXPECT_TRUE(looped);
}

TEST_F(PlaceHolderFixture, ASequentialListPlaysItsElementsOneAfterAnotherOnOneChannel) {
  const u32 handle = Play(kSequence);
  u32 channels = 0;
  // Each pass sets the bit of the channel in use, so a list that moved to another channel would
  // leave two bits set. The handle is looked up afresh each time because the place holder may have
  // retired.
  h.Run(120, [&](u32) {
    if (CAudioPlaceHolder* p = Get(handle))
      if (p->mSampleHandle) channels |= 1u << HandleIndex(p->mSampleHandle);
  });
  // Three elements of half a second each follow one another on the same channel, then it ends.
  EXPECT_EQ(__builtin_popcount(channels), 1);
  EXPECT_EQ(Get(handle), nullptr);
}

}  // namespace

// The audio body's operations and the command objects.
#include <gtest/gtest.h>

#include <string>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/place_holder_list.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/audio_lock.h"
#include "audio/engine/mem_alloc.h"
#include "audio/mixer/sound_object.h"
#include "audio/qzlayer/derived_audio_body.h"
#include "platform/iop/iop.h"
#include "tests/audio/audio_harness.h"
#include "tests/audio/engine_memory.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

// Registers one category from files in memory: a bank map, a sound map with the single looping
// sound 1, and a bank holding one second of a 440 Hz tone. The file names are built from the
// folder B/ and the name CAT, so these must agree with the RegisterCategory call.
struct BodyFixture : ::testing::Test {
  AudioHarness h;
  u32 category = 0;
  void SetUp() override {
    SoundMapDesc map;
    SoundDesc s;
    s.id = 1;
    s.priority = 10;
    s.flags = qvmap::kSoundLooping | qvmap::kSoundNonPositional;
    ElementDesc e;
    SampleDesc sample;
    e.samples.push_back(sample);
    s.elements.push_back(e);
    map.sounds.push_back(s);
    h.AddFile(std::string(kPrefix) + "B/CATBank.Map", WriteBankMap({{"CAT", qvmap::kBankFileMapped}}));
    h.AddFile(std::string(kPrefix) + "B/CATsfx.Map", WriteSoundMap(map));
    h.AddFile(std::string(kPrefix) + "B/CATHD.sdt",
              WriteStaticBank({PcmSample("a", 22050, SineTone(440, 22050, 22050, 0.3))}));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Body()->RegisterCategory("B/", "CAT", &category));
  }
  CAudioPlaceHolder* Get(u32 handle) { return h.Body()->mpPlaceHolderList->Resolve(handle); }
  QvSoundManager* Manager() { return h.Body()->mpSoundManager; }
};

// With category 0 the handle passed in comes back as it was, even 1234, which no sound was given.
// A missing sound in a real category yields 0 instead.
TEST_F(BodyFixture, PlayingCategoryZeroGivesBackTheHandle) {
  EXPECT_EQ(h.Body()->PlayEvent(1234, QvAudioEvent(0, 1)), 1234u);
  EXPECT_EQ(h.Body()->PlayEvent(0, QvAudioEvent(category, 99)), 0u);  // no such sound
}

TEST_F(BodyFixture, ParameterZeroChangesNothingAndValuesClampToAHundred) {
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  EXPECT_EQ(h.Body()->UpdateParameter(handle, 0x100, 50), handle);
  EXPECT_EQ(h.Body()->UpdateParameter(0, 5, 50), 0u);
  // A place holder whose sound names parameter 5 takes the value clamped to 100.
  Get(handle)->mpSound->mParameter = 5;
  // The line above writes through the first place holder into the sound's own entry, so the second
  // playing of that sound picks up parameter 5. The 250 is then stored in slot 0 as 100.
  const u32 second = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  EXPECT_EQ(h.Body()->UpdateParameter(second, 5, 250), second);
  EXPECT_EQ(Get(second)->mpExtra->mValues[0], 100);
}

TEST_F(BodyFixture, ASetListenerWithTheStoredVectorsSendsNothing) {
  const QvVector p{1, 2, 3}, f{0, 0, 1}, u{0, 1, 0}, v{};
  EXPECT_EQ(h.Body()->SetListener(&p, &f, &u, &v), 1);
  const f32 stored = Manager()->mpListenerPositions[0].x;
  EXPECT_FLOAT_EQ(stored, 1.0f);
  // The 3 is a marker: a call that reaches the manager sets the count to 1. It survives the
  // identical call and is gone after x moves from 1 to 4, while SetListener returns 1 in both
  // cases.
  Manager()->mListenerCount = 3;  // a second identical call must not touch the manager
  EXPECT_EQ(h.Body()->SetListener(&p, &f, &u, &v), 1);
  EXPECT_EQ(Manager()->mListenerCount, 3u);
  const QvVector moved{4, 2, 3};
  EXPECT_EQ(h.Body()->SetListener(&moved, &f, &u, &v), 1);
  EXPECT_EQ(Manager()->mListenerCount, 1u);
}

// The engine bit in the category word does not decide alone: with sound number 1 beside it, the
// handle comes back without the bit and resolves in the place-holder list.
TEST_F(BodyFixture, AnEngineCategoryWordWithASoundNumberPlaysAnOrdinarySound) {
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category | gEngineHandleBit, 1));
  EXPECT_NE(handle, 0u);
  EXPECT_FALSE(handle & gEngineHandleBit);
  EXPECT_NE(Get(handle), nullptr);
}

// Start has already set 16 channels, so 40 is a change and is cut to 32 in the list and the store.
// Asking for 32 then matches what is in force and returns 0.
TEST_F(BodyFixture, ChannelCountsClampToThirtyTwoAndRepeatingOneDoesNothing) {
  QvSysCommand::SetChannelCount forty(40);
  EXPECT_EQ(h.Execute(forty), 1);
  EXPECT_EQ(h.Body()->mpPlaceHolderList->mChannelCount, 32u);
  QvSysCommand::SetChannelCount again(32);
  EXPECT_EQ(h.Execute(again), 0);
  EXPECT_EQ(Manager()->GetSampleStore()->mActiveCount, 32u);
}

TEST_F(BodyFixture, HandleVolumesClampAndTheUnappliedScaleClampsToOne) {
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  QvSysCommand::SetHandleVolume low(-5, handle);
  EXPECT_EQ(h.Execute(low), 1);
  EXPECT_EQ(Get(handle)->mVolume, 0);
  QvSysCommand::SetHandleVolume high(200, handle);
  h.Execute(high);
  EXPECT_EQ(Get(handle)->mVolume, 100);
  // The scale is kept in hundredths: 3.0 would be 300, and this command stops it at 200 while the
  // clamped one below stops it at 100.
  QvSysCommand::SetHandleVolumeScale scale(3.0f, handle);
  h.Execute(scale);
  EXPECT_EQ(Get(handle)->mVolumeScale, 200);
  QvSysCommand::SetHandleVolumeScaleClamped clamped(3.0f, handle);
  EXPECT_EQ(h.Execute(clamped), 1);
  EXPECT_EQ(Get(handle)->mVolumeScale, 100);
  QvSysCommand::SetHandleVolume none(50, 0);
  EXPECT_EQ(h.Execute(none), 0);
  QvSysCommand::StopSound stopNothing(0);
  EXPECT_EQ(h.Execute(stopNothing), 0);
}

// Both take percent: 150 becomes 1.5 for group 3 but is held at 1.0 for group 1.
TEST_F(BodyFixture, GroupOneClampsToOneAndGroupThreeDoesNot) {
  QvSysCommand::SetGroupVolume1 one(150);
  h.Execute(one);
  EXPECT_FLOAT_EQ(Manager()->mGroupVolumes[1], 1.0f);
  QvSysCommand::SetGroupVolume3 three(150);
  h.Execute(three);
  EXPECT_FLOAT_EQ(Manager()->mGroupVolumes[3], 1.5f);
}

TEST_F(BodyFixture, ASixthPreloadedBankIsIgnored) {
  // No bank data is needed, as the test looks at the count alone. The sixth command still returns
  // 1, so its result does not show that the bank was dropped.
  const QvSysCommand::TPreloadedBankInfo info{"bank", nullptr, 16};
  for (int i = 0; i < 6; ++i) {
    QvSysCommand::AddPreloadedBank add(&info);
    EXPECT_EQ(h.Execute(add), 1);
  }
  EXPECT_EQ(Manager()->mPreloadedCount, 5u);
  QvSysCommand::ClearPreloadedBanks clear;
  h.Execute(clear);
  EXPECT_EQ(Manager()->mPreloadedCount, 0u);
}

// The game preloads its frontend music as "sound/fe/mufehd.sdt" and registers the bank as
// "Sound/FE/" "mufe": the bank is found in memory, whatever the case of its name.
TEST_F(BodyFixture, APreloadedBankIsFoundWhateverTheCaseOfItsName) {
  // Static, like the image below, because info holds plain pointers to both, and these must stay
  // valid for as long as the engine lists the bank.
  static const std::string kBankPath = std::string(kPrefix) + "sound/fe/mufehd.sdt";
  const mkdisc::Bytes bank = WriteConvertedBank({PcmSample("m", 22050, SineTone(440, 22050, 2205, 0.3))});
  static mkdisc::Bytes image;
  image = bank;
  const QvSysCommand::TPreloadedBankInfo info{kBankPath.c_str(), image.data(), static_cast<u32>(image.size())};
  QvSysCommand::AddPreloadedBank add(&info);
  ASSERT_EQ(h.Execute(add), 1);
  // The engine opens its files under its lock.
  const s32 taken = gAudioLock.Enter();
  {
    // The inner scope destroys both files before the lock is given up.
    QvFile file;
    EXPECT_EQ(Manager()->FindPreloadedBank((std::string(kPrefix) + "Sound/FE/mufeHD.sdt").c_str(), file), 1);
    EXPECT_TRUE(file.IsOpen());
    QvFile other;
    EXPECT_EQ(Manager()->FindPreloadedBank((std::string(kPrefix) + "Sound/FE/MUSCHD.sdt").c_str(), other), 0);
  }
  if (taken) gAudioLock.Leave();
  QvSysCommand::ClearPreloadedBanks clear;
  h.Execute(clear);
}

TEST_F(BodyFixture, EngineCommandsWithAPlaceHolderHandleDoNothing) {
  const u32 handle = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  // Both commands answer 1 though they change nothing, so the proof is the volume still at 100.
  QvSysCommand::SetEngineVolume volume(0.5f, handle);
  EXPECT_EQ(h.Execute(volume), 1);
  QvSysCommand::SetEngineCurves curves(1, handle);
  EXPECT_EQ(h.Execute(curves), 1);
  EXPECT_EQ(Get(handle)->mVolume, 100);
}

TEST_F(BodyFixture, TheOutputInterfaceIsTheSoundObject) {
  void* object = nullptr;
  QvSysCommand::GetOutputInterface get(&object);
  EXPECT_EQ(h.Execute(get), 1);
  EXPECT_EQ(object, gpSoundI);
}

TEST_F(BodyFixture, StopAllRetiresEveryPlaceHolder) {
  const u32 a = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  const u32 b = h.Body()->PlayEvent(0, QvAudioEvent(category, 1));
  h.UpdateSounds();
  QvSysCommand::StopAllSounds stop;
  h.Execute(stop);
  EXPECT_EQ(Get(a), nullptr);
  EXPECT_EQ(Get(b), nullptr);
  EXPECT_EQ(h.Body()->mpPlaceHolderList->mActiveCount, 0u);
}

TEST(AudioBody, ReleaseWithAllocationsStillHeldReportsTheLeakAndClosesTheHeap) {
  AudioHarness h;
  ASSERT_TRUE(h.Start());
  void* leaked = AudioAllocGuarded(64, "leaked on purpose");
  ASSERT_NE(leaked, nullptr);
  std::string printed;
  {
    // Release prints the report, so the capture must surround Stop. A count of 1 also shows that
    // everything else the engine still held was freed, and the heap closes despite the leak.
    PrintCapture capture;
    h.Stop();
    printed = PrintCapture::Text();
  }
  EXPECT_NE(printed.find("QvAudioBody::Release() : Memeory Leak! - 1 unfreed allocations"), std::string::npos);
  EXPECT_FALSE(gAudioHeap.IsFormatted());
}

TEST(AudioBody, WithoutTheSoundDriverTheEngineDoesNotStart) {
  AudioHarness h;
  // Undoes the module loading of the harness constructor. The failed Start must leave neither a
  // body nor a formatted heap behind.
  iop::ResetForTest();  // the sound modules are gone
  EXPECT_FALSE(h.Start());
  EXPECT_EQ(h.Body(), nullptr);
  EXPECT_FALSE(gAudioHeap.IsFormatted());
}

}  // namespace

namespace {

// A body destroyed as an object (a body the game derives and owns) frees its place-holder list as
// Release does.
TEST(AudioBodyLifetime, DestroyingABodyFreesItsPlaceHolderList) {
  audiotest::EngineMemory memory;
  ASSERT_TRUE(memory.Ready());
  // Differences from this baseline leave out what the memory fixture itself allocated. The check
  // inside the scope makes sure that the body did allocate, so the final equality is not just 0
  // equal to 0.
  const u32 allocs = gAudioHeap.mAllocCount, frees = gAudioHeap.mFreeCount;
  {
    QvAudioBody body;
    ASSERT_NE(body.mpPlaceHolderList, nullptr);
    EXPECT_GT(gAudioHeap.mAllocCount, allocs);
  }
  EXPECT_EQ(gAudioHeap.mAllocCount - allocs, gAudioHeap.mFreeCount - frees);
}

}  // namespace

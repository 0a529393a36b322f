// Sound and bank maps, the map streamer, the sound manager's bank loading and the two bank kinds,
// read back from the writers' files.
#include <gtest/gtest.h>

#include <string>

#include "audio/ddlayer/map_format.h"
#include "audio/ddlayer/map_streamer.h"
#include "audio/ddlayer/sound_manager.h"
#include "audio/engine/mem_alloc.h"
#include "tests/audio/audio_harness.h"

namespace {

using namespace audiotest;
using namespace mkdisc::audio;

// Sample and bank numbers count from 1, the bank being a position in the category's bank map. Each
// element gets a single sample entry, and 0 elements gives a sound that has an id but nothing to
// play.
SoundDesc Sound(u32 id, u32 elements, u32 sample = 1, u16 bank = 1) {
  SoundDesc s;
  s.id = id;
  for (u32 i = 0; i < elements; ++i) {
    ElementDesc e;
    SampleDesc sp;
    sp.sample = sample;
    sp.bank = bank;
    e.samples.push_back(sp);
    s.elements.push_back(e);
  }
  return s;
}

// 2205 frames at 22050 Hz are 100 ms, and at two bytes a frame 4410 bytes; the tests below check
// both figures.
const std::vector<BankSample> kTwoSamples = {PcmSample("one", 22050, SineTone(300, 22050, 2205, 0.3)),
                                             PcmSample("two", 22050, SineTone(500, 22050, 2205, 0.3))};

// Tests write the map and bank files first and register the category afterwards, since registering
// is what reads them. The harness keeps files by full path, so the same prefix goes in front of
// each name.
struct MapFixture : ::testing::Test {
  AudioHarness h;
  // Writes the two maps a category is made of. The bank files they name are added separately with
  // Bank(), so several categories can name the same one.
  void Category(const std::string& folder, const std::string& name, const std::vector<BankMapEntryDesc>& banks,
                const mkdisc::Bytes& map) {
    h.AddFile(std::string(kPrefix) + folder + name + "Bank.Map", WriteBankMap(banks));
    h.AddFile(std::string(kPrefix) + folder + name + "sfx.Map", map);
  }
  void Bank(const std::string& path, const mkdisc::Bytes& bytes) { h.AddFile(std::string(kPrefix) + path, bytes); }
  CCategoryContainer* Container(u32 index) { return QvMapStreamer::Instance().Category(index); }
};

TEST_F(MapFixture, TheSameCategoryTwiceSharesOneIndexAndNeedsTwoUnloads) {
  SoundMapDesc map;
  map.sounds = {Sound(1, 1)};
  Category("M/", "A", {{"A", qvmap::kBankFileMapped}}, WriteSoundMap(map));
  Bank("M/AHD.sdt", WriteStaticBank(kTwoSamples));
  ASSERT_TRUE(h.Start());
  u32 a = 0, b = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "A", &a));
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "A", &b));
  EXPECT_EQ(a, b);
  EXPECT_TRUE(h.Body()->UnloadCategory(a));
  // The first unload only takes back one of the two registrations; the container goes with the
  // second, and a third has nothing left to unload.
  EXPECT_NE(Container(a), nullptr);
  EXPECT_TRUE(h.Body()->UnloadCategory(a));
  EXPECT_EQ(Container(a), nullptr);
  EXPECT_FALSE(h.Body()->UnloadCategory(a));
}

TEST_F(MapFixture, ABankNameWithBackslashesKeepsOnlyItsLastPartAndGlobalBanksLieUnderThePrefix) {
  SoundMapDesc map;
  // Sound 2 names bank 2, the global one, so both entries of the bank map are in use.
  map.sounds = {Sound(1, 1, 1, 1), Sound(2, 1, 1, 2)};
  Category(
      "M/", "B",
      {{"c:\\work\\sounds\\BANKB", qvmap::kBankFileMapped}, {"SHARED", qvmap::kBankFileMapped | qvmap::kBankGlobal}},
      WriteSoundMap(map));
  Bank("M/BANKBHD.sdt", WriteStaticBank(kTwoSamples));
  Bank("Global/SHAREDHD.sdt", WriteStaticBank(kTwoSamples));
  ASSERT_TRUE(h.Start());
  u32 c = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "B", &c));
  const CCategoryContainer* container = Container(c);
  ASSERT_EQ(container->mBankCount, 2u);
  // The folder in the map's own bank name is dropped and the category's folder is put in front:
  // c:\work\sounds\BANKB becomes M/BANKB. A global bank takes Global/ instead of M/. The stored
  // name leaves out the HD.sdt ending.
  EXPECT_STREQ(QvMapStreamer::Instance().BankContainer(container->mBanks[0])->mName, "host0:M/BANKB");
  EXPECT_STREQ(QvMapStreamer::Instance().BankContainer(container->mBanks[1])->mName, "host0:Global/SHARED");
}

TEST_F(MapFixture, VersionTwoReadsTheOldLayoutAndThreeTheNew) {
  SoundMapDesc map;
  map.sounds = {Sound(5, 2), Sound(6, 1)};
  // A weight on the second element of the first sound shows that both layouts step correctly from
  // one element to the next, not just to the first.
  map.sounds[0].elements[1].weight = 4;
  Category("M/", "OLD", {{"OLD", qvmap::kBankFileMapped}}, WriteSoundMapOld(map, 2));
  // This category names bank OLD too, so a single bank file serves both and the two differ in
  // their map layout alone.
  Category("M/", "NEW", {{"OLD", qvmap::kBankFileMapped}}, WriteSoundMap(map, 3));
  Bank("M/OLDHD.sdt", WriteStaticBank(kTwoSamples));
  ASSERT_TRUE(h.Start());
  for (const char* name : {"OLD", "NEW"}) {
    u32 c = 0;
    ASSERT_TRUE(h.Body()->RegisterCategory("M/", name, &c)) << name;
    CCategoryContainer* container = Container(c);
    // mpNewHeader is set for the new layout and stays null for the old one; the lookups below have
    // to give the same answers either way.
    EXPECT_EQ(container->mpNewHeader != nullptr, std::string(name) == "NEW") << name;
    qvmap::SoundRecord* sound = container->FindSound(QvAudioEvent(c, 5));
    ASSERT_NE(sound, nullptr) << name;
    EXPECT_EQ(u32{sound->mElementCount}, 2u);
    EXPECT_EQ(u32{container->Element(sound, 1)->mWeight}, 4u) << name;
    EXPECT_EQ(u32{container->Sample(container->Element(sound, 0), 0)->mSample}, 1u);
    EXPECT_EQ(container->FindSound(QvAudioEvent(c, 7)), nullptr);
  }
}

TEST_F(MapFixture, ASoundWithoutElementsIsNotFoundAndASimpleOldMapPlaysAnyIdDirectly) {
  SoundMapDesc simple;
  SoundDesc only = Sound(1, 1, 1);
  simple.sounds = {only};
  Category("M/", "DIR", {{"DIR", qvmap::kBankFileMapped}}, WriteSoundMapOld(simple, 1));
  SoundMapDesc empty;
  empty.sounds = {Sound(3, 0)};
  Category("M/", "EMP", {{"DIR", qvmap::kBankFileMapped}}, WriteSoundMap(empty));
  Bank("M/DIRHD.sdt", WriteStaticBank(kTwoSamples));
  ASSERT_TRUE(h.Start());
  u32 direct = 0, none = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "DIR", &direct));
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "EMP", &none));
  // The map does hold an entry with id 3, but without elements it is reported like an id that does
  // not exist.
  EXPECT_EQ(Container(none)->FindSound(QvAudioEvent(none, 3)), nullptr);
  CCategoryContainer* c = Container(direct);
  ASSERT_TRUE(c->IsDirect());
  qvmap::SoundRecord* sound = c->FindSound(QvAudioEvent(direct, 17));
  ASSERT_NE(sound, nullptr);
  // In a direct map the event's id is taken as the sample number: event 17 gives sample 17
  // although the map was written with sample 1. The lookup does not compare it with the bank,
  // which holds two samples.
  EXPECT_EQ(u32{c->Sample(c->Element(sound, 0), 0)->mSample}, 17u);
}

TEST_F(MapFixture, AThirteenthBankInOneCategoryIsNotListed) {
  ExpectAssertions(true);
  std::vector<BankMapEntryDesc> banks;
  SoundMapDesc map;
  for (u32 i = 0; i < 13; ++i) {
    banks.push_back({"K" + std::to_string(i), qvmap::kBankFileMapped});
    Bank("M/K" + std::to_string(i) + "HD.sdt", WriteStaticBank(kTwoSamples));
    // Bank numbers stop at 12, so no sound refers to the bank that is left out. A sound naming an
    // unlisted bank would be refused for that reason and hide what is tested here.
    map.sounds.push_back(Sound(i + 1, 1, 1, static_cast<u16>(std::min<u32>(i + 1, 12))));
  }
  Category("M/", "MANY", banks, WriteSoundMap(map));
  ASSERT_TRUE(h.Start());
  QvDebug::ResetFailCount();
  u32 c = 0;
  h.Body()->RegisterCategory("M/", "MANY", &c);
  // A lower bound, because what matters is that the extra bank is reported, not how many
  // assertions follow from it.
  EXPECT_GE(QvDebug::FailCount(), 1u);
}

TEST_F(MapFixture, MalformedMapsAreRefusedAndLeaveNoCategory) {
  ExpectAssertions(true);
  SoundMapDesc map;
  map.sounds = {Sound(1, 1)};
  mkdisc::Bytes cut = WriteSoundMap(map);
  // The bank map of CUT is intact, so the refusal has to come from the sound map, which ends 10
  // bytes early.
  cut.resize(cut.size() - 10);
  Category("M/", "CUT", {{"A", qvmap::kBankFileMapped}}, cut);
  mkdisc::Bytes wrongBank = WriteSoundMap([] {
    SoundMapDesc m;
    m.sounds = {Sound(1, 1, 1, 3)};  // bank 3 of a map that names one
    return m;
  }());
  Category("M/", "BNK", {{"A", qvmap::kBankFileMapped}}, wrongBank);
  mkdisc::Bytes badId = WriteBankMap({{"A", qvmap::kBankFileMapped}});
  // Flips the fourth byte of the bank map, so its id no longer matches, and leaves the rest as
  // written.
  badId[3] ^= 0xFF;
  h.AddFile(std::string(kPrefix) + "M/IDBank.Map", badId);
  h.AddFile(std::string(kPrefix) + "M/IDsfx.Map", WriteSoundMap(map));
  Bank("M/AHD.sdt", WriteStaticBank(kTwoSamples));
  ASSERT_TRUE(h.Start());
  for (const char* name : {"CUT", "BNK", "ID", "MISSING"}) {
    // Starts at a value other than 0 so that the check below proves a failed registration writes 0
    // to the caller's variable.
    u32 c = 77;
    EXPECT_FALSE(h.Body()->RegisterCategory("M/", name, &c)) << name;
    EXPECT_EQ(c, 0u) << name;
  }
  // A refused category must also give back the container it had begun to fill. Index 0 is left out
  // because 0 is what a failed registration returns.
  for (u32 i = 1; i < kMaxCategories; ++i) EXPECT_EQ(Container(i), nullptr);
}

TEST_F(MapFixture, AStaticBankGivesAnEmptySampleLocationZeroAndGoesOn) {
  std::vector<BankSample> samples = kTwoSamples;
  // The empty sample goes in the middle, which makes the order one, empty, two: sample 3 shows
  // that loading went on past the gap, and 4 is one past the end.
  samples.insert(samples.begin() + 1, BankSample{"empty", 22050, 16, 0, {}, 0, 0});
  SoundMapDesc map;
  map.sounds = {Sound(1, 1)};
  Category("M/", "Z", {{"Z", qvmap::kBankFileMapped}}, WriteSoundMap(map));
  Bank("M/ZHD.sdt", WriteStaticBank(samples));
  ASSERT_TRUE(h.Start());
  u32 c = 0;
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "Z", &c));
  QvBank* bank = h.Body()->mpSoundManager->GetBank(Container(c)->mBanks[0])->GetBank();
  SampleHeader buffer{};
  SampleHeader* header = &buffer;
  ASSERT_TRUE(bank->RetrieveSample(header, 2));
  EXPECT_EQ(header->mLocation, 0u);
  EXPECT_EQ(header->mSize, 0u);
  ASSERT_TRUE(bank->RetrieveSample(header, 3));
  EXPECT_NE(header->mLocation, 0u);
  // 2205 frames of two bytes each.
  EXPECT_EQ(header->mSize, 4410u);
  EXPECT_FALSE(bank->RetrieveSample(header, 4));
}

TEST_F(MapFixture, AConvertedBankLoadedAsStaticIsRefusedAndFlagsThreeLoadStatically) {
  ExpectAssertions(true);
  SoundMapDesc map;
  map.sounds = {Sound(1, 1)};
  Category("M/", "CV", {{"CV", qvmap::kBankFileMapped}}, WriteSoundMap(map));
  Bank("M/CVHD.sdt", WriteConvertedBank(kTwoSamples));
  // Both flags together, mapped and streamed: the mapped flag wins, so the file has to be a static
  // bank and IsFileBank() gives 0.
  Category("M/", "F3", {{"F3", qvmap::kBankFileMapped | qvmap::kBankStreamed}}, WriteSoundMap(map));
  Bank("M/F3HD.sdt", WriteStaticBank(kTwoSamples));
  ASSERT_TRUE(h.Start());
  u32 c = 0;
  {
    // The capture ends with this block, but the text it gathered can still be read afterwards.
    PrintCapture capture;
    h.Body()->RegisterCategory("M/", "CV", &c);
  }
  EXPECT_NE(PrintCapture::Text().find("Tried to statically load an SDT file converted to streaming format"),
            std::string::npos);
  ASSERT_TRUE(h.Body()->RegisterCategory("M/", "F3", &c));
  Bank::CBank* handle = h.Body()->mpSoundManager->GetBank(Container(c)->mBanks[0]);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->IsFileBank(), 0);
}

TEST_F(MapFixture, AStreamedBankComesFromThePreloadedTableOrFromTheDiscDevice) {
  SoundMapDesc map;
  map.sounds = {Sound(1, 1)};
  Category("M/", "ST", {{"ST", qvmap::kBankStreamed}}, WriteSoundMap(map));
  const mkdisc::Bytes converted = WriteConvertedBank(kTwoSamples);
  ASSERT_TRUE(h.Start());
  // The entry's name is the full path the bank would otherwise be opened from. It has to be in the
  // table before the category is registered, because the bank is looked up during registration.
  const QvSysCommand::TPreloadedBankInfo info{"host0:M/STHD.sdt", converted.data(), static_cast<u32>(converted.size())};
  QvSysCommand::AddPreloadedBank add(&info);
  h.Execute(add);
  // The message checked below is printed on debug channel 3, so the channel is on just for this
  // registration.
  gpDebugChannels->SetChannel(3, 1);
  u32 c = 0;
  {
    PrintCapture capture;
    ASSERT_TRUE(h.Body()->RegisterCategory("M/", "ST", &c));
  }
  gpDebugChannels->SetChannel(3, 0);
  EXPECT_NE(PrintCapture::Text().find("loading memory stream bank"), std::string::npos);
  Bank::CBank* handle = h.Body()->mpSoundManager->GetBank(Container(c)->mBanks[0]);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->IsFileBank(), 1);
  EXPECT_EQ(handle->GetBank()->GetSampleDuration(1), 100u);
  // From the disc: with the stream-device flag a "host0:" path is opened from "cdrom0:".
  QvSysCommand::ClearPreloadedBanks clear;
  // With the table empty the next streamed bank has to come from a file.
  h.Execute(clear);
  Category("M/", "SD", {{"SD", qvmap::kBankStreamed}}, WriteSoundMap(map));
  h.AddFile("cdrom0:M/SDHD.sdt", converted);
  gStreamDeviceFlag = 1;
  u32 fromDisc = 0;
  // EXPECT and not ASSERT: a failure must not leave the test before the global flag is set back,
  // or later tests would open their streams from the disc device.
  EXPECT_TRUE(h.Body()->RegisterCategory("M/", "SD", &fromDisc));
  gStreamDeviceFlag = 0;
  EXPECT_NE(h.Body()->mpSoundManager->GetBank(Container(fromDisc)->mBanks[0]), nullptr);
}

TEST(AudioBanks, DurationsFollowRateChannelsAndWidth) {
  SampleHeader h{};
  h.mSize = 88200;
  h.mFlags = SampleFlag::kSixteenBit | SampleFlag::kStereo | SampleFlag::k22050;
  // Bytes divided by bytes per second: 22050 * 2 channels * 2 bytes = 88200, so 88200 bytes last
  // 1000 ms. 44100 Hz in mono with 8 bits gives 2000 ms. Without flags the rate is 11025 Hz, mono,
  // 8 bits: 8000 ms.
  EXPECT_EQ(SampleDurationMs(h), 1000u);
  h.mFlags = SampleFlag::k44100;
  EXPECT_EQ(SampleDurationMs(h), 2000u);
  h.mFlags = 0;
  EXPECT_EQ(SampleDurationMs(h), 8000u);
}

TEST(AudioSoundManager, TheRolloffOfOneToSixtyFourAtRatioSixtyFourIsOne) {
  AudioHarness h;
  ASSERT_TRUE(h.Start());
  EXPECT_FLOAT_EQ(h.Body()->mpSoundManager->GetRolloffFactor(1.0f, 64.0f), 1.0f);
}

}  // namespace

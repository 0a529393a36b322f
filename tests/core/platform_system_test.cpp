/*
 * Runs the start-up and main-loop poll of a game's platform layer on simulated devices and checks
 * what they leave behind. The fixture prepares the start-up state, then points the service table
 * at recorders. A test either calls single steps of a local PlatformSystem or runs the whole
 * start-up through InitQuiet; PollTest then steps the loop from there. Results are read from the
 * object, from globals such as BootDevice and NtscDisplay, from the recorded calls and from
 * captured debug text. Those globals outlive a PlatformSystem, so tests that repeat the whole
 * start-up call SetUp and TearDown around each round.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/loading_screen.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "platform/cdvd/cdvd.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/host/host.h"
#include "platform/hostfs/hostfs.h"
#include "platform/iop/iop.h"
#include "platform/mc/mc.h"
#include "platform/pad/host_input.h"
#include "platform/pad/pad.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"
#include "tests/support/launcher_words.h"
#include "tests/support/platform_start_up.h"

namespace {

using testsupport::Args;

const char* kBoot = testsupport::kBootName;

// Stand-ins for the graphics engine's and the input's services: each call is recorded in order,
// and the pad and player keys are the test's.
struct StandInServices {
  // Holds the calls in the order they came, so one comparison checks both which services ran and
  // their sequence.
  std::vector<std::string> mCalls;
  u16 mPadKeys = 0;
  // While this is false the player-keys service returns false and leaves the caller's word
  // unwritten, so mPlayerKeys has no effect.
  bool mController = false;
  // Separate from mPadKeys so that a test can press keys for one service alone: the pad keys feed
  // LastPadWord and the screen grabs, the player keys decide whether the loop ends.
  u16 mPlayerKeys = 0;
  // Dump names are kept out of mCalls, so a grab does not disturb a comparison of the call
  // sequence.
  std::vector<std::string> mDumps;
};
// The service lambdas capture nothing and reach their recorder through this pointer, so it must
// point at a live StandInServices whenever a service is called.
StandInServices* gpStandIn = nullptr;

// Keeps the address of standIn rather than a copy: keys changed in the test afterwards are seen by
// the next service call, and the object must outlive the calls.
void InstallStandInServices(StandInServices* standIn) {
  gpStandIn = standIn;
  PlatformSystemServices& s = gPlatformServices;
  s.mSetVideoMode = [](s32 width, s32 height, s32 standard) {
    gpStandIn->mCalls.push_back("video mode " + std::to_string(width) + "x" + std::to_string(height) + " " +
                                std::to_string(standard));
  };
  s.mShowDisplay = [] { gpStandIn->mCalls.push_back("show display"); };
  s.mUploadVuMicrocode = [] { gpStandIn->mCalls.push_back("microcode"); };
  s.mScreenDump = [](const char* name) { gpStandIn->mDumps.push_back(name); };
  s.mStartControllers = [] { gpStandIn->mCalls.push_back("start controllers"); };
  s.mUpdateControllers = [] { gpStandIn->mCalls.push_back("update controllers"); };
  s.mFirstPadKeys = [] { return gpStandIn->mPadKeys; };
  s.mFirstPlayerKeys = [](u16* keys) {
    if (!gpStandIn->mController) return false;
    *keys = gpStandIn->mPlayerKeys;
    return true;
  };
}

// The recorders go in after the base set-up, so nothing it does to the service table can displace
// them. Some tests call SetUp and TearDown again inside a loop, so both must stay repeatable;
// assigning a fresh StandInServices drops the calls and keys of the round before.
class PlatformSystemTest : public testsupport::PlatformStartUpTest {
 protected:
  void SetUp() override {
    PlatformStartUpTest::SetUp();
    mServices = StandInServices{};
    InstallStandInServices(&mServices);
  }
  // Copies the names into strings in load order, so a comparison with a list also checks the order
  // of loading.
  std::vector<std::string> ModuleNames() const {
    std::vector<std::string> names;
    for (const auto& m : iop::LoadedModules()) names.emplace_back(m.name);
    return names;
  }

  StandInServices mServices;
};

TEST(OptionListTest, AddArgsAndHas) {
  OptionList list;
  Args args({kBoot, "host", "FORCE_NTSC", ""});
  EXPECT_EQ(list.AddArgs(args.argc(), args.argv()), 4);
  EXPECT_EQ(list.mCount, 4);
  EXPECT_STREQ(list.mpWords[1], "host");
  // The slot after the last word is null, so the array can be walked like argv.
  EXPECT_EQ(list.mpWords[4], nullptr);
  EXPECT_EQ(list.Has("force_ntsc"), 1);
  EXPECT_EQ(list.Has("Force_Ntsc"), 1);
  EXPECT_EQ(list.Has("force_nts"), 0);
  // An empty string matches here only because an empty word was added above; a null word matches
  // nothing.
  EXPECT_EQ(list.Has(""), 1);
  EXPECT_EQ(list.Has(nullptr), 0);
  // The words lie one after another with their terminators.
  EXPECT_EQ(list.mpWords[2], list.mpWords[1] + 5);
  list.Clear();
  EXPECT_EQ(list.Has("host"), 0);
  // A count without an array adds nothing rather than reading through a null pointer.
  EXPECT_EQ(list.AddArgs(3, nullptr), 0);
  EXPECT_EQ(list.mCount, 0);
}

// Two separate limits: 100 words, and 1,000 bytes of text counting each terminator. AddArgs
// returns how many words this call added, not the total, so a return of 0 means the list took
// nothing.
TEST(OptionListTest, StopsAtTheWordLimitAndTheTextArea) {
  OptionList words;
  std::vector<std::string> many(120, "w");
  Args manyArgs(many);
  EXPECT_EQ(words.AddArgs(manyArgs.argc(), manyArgs.argv()), 100);
  EXPECT_EQ(words.mpWords[100], nullptr);
  Args more({"x"});
  EXPECT_EQ(words.AddArgs(more.argc(), more.argv()), 0);

  OptionList text;
  // 9 words of 110 bytes (with terminator) fill 990 bytes; a tenth does not fit, and the
  // words after it are not tried.
  std::vector<std::string> longWords(9, std::string(109, 'a'));
  longWords.push_back(std::string(10, 'b'));
  longWords.push_back("c");
  Args longArgs(longWords);
  // After 990 bytes the tenth word needs 10 + 1 = 11 and would reach 1,001. The word "c" needs
  // only 2 and would fit, but adding stops at the first word that does not.
  EXPECT_EQ(text.AddArgs(longArgs.argc(), longArgs.argv()), 9);
  EXPECT_EQ(text.Has("c"), 0);
  Args fits({std::string(7, 'd')});
  EXPECT_EQ(text.AddArgs(fits.argc(), fits.argv()), 1);  // 990 + 8 = 998 bytes
  Args full({"e"});
  EXPECT_EQ(text.AddArgs(full.argc(), full.argv()), 1);  // exactly 1,000
  EXPECT_EQ(text.AddArgs(full.argc(), full.argv()), 0);
}

TEST_F(PlatformSystemTest, BootDeviceAndPrefix) {
  struct Case {
    std::vector<std::string> words;
    s32 device;
    s32 retail;
    const char* prefix;
  };
  // Only the word after the boot name selects a device. One that is not a device word, such as a
  // launcher number or HOST in capitals, means the retail disc, while cddebug is the same disc
  // with RetailDisc 0. On the disc the prefix takes its folder from the boot name: slashes inside
  // the folder stay as they are, and a bare file name gives cdrom0: alone.
  const Case cases[] = {
      {{kBoot}, kBootDeviceDisc, 1, "cdrom0:\\Qz2002\\"},
      {{kBoot, "0", "0", "1", "0", "120"}, kBootDeviceDisc, 1, "cdrom0:\\Qz2002\\"},
      {{kBoot, "host"}, kBootDeviceHost, 0, "host0:"},
      {{kBoot, "cddebug"}, kBootDeviceDisc, 0, "cdrom0:\\Qz2002\\"},
      {{kBoot, "ilink"}, kBootDeviceDebugger, 0, "snfile:"},
      {{kBoot, "host+cd"}, kBootDeviceHostAndCd, 0, "host0:"},
      {{kBoot, "HOST"}, kBootDeviceDisc, 1, "cdrom0:\\Qz2002\\"},  // compared exactly
      {{"GAME.ELF"}, kBootDeviceDisc, 1, "cdrom0:"},
      {{"cdrom0:/a/b/GAME.ELF"}, kBootDeviceDisc, 1, "cdrom0:\\a/b\\"},
      {{"x\\GAME.ELF"}, kBootDeviceDisc, 1, "cdrom0:\\\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    PlatformSystem p;
    Args args(c.words);
    p.ChooseBootDevice(args.argc(), args.argv());
    EXPECT_EQ(BootDevice, c.device);
    EXPECT_EQ(RetailDisc, c.retail);
    EXPECT_STREQ(DevicePrefix, c.prefix);
    EXPECT_STREQ(GetFileDevicePrefix(), c.prefix);
  }
  PlatformSystem p;
  // No boot word in the table leads to the USB device, so its prefix is asked for directly, with
  // no arguments to take a folder from.
  p.GetDevicePrefix(kBootDeviceUsb, 0, nullptr);
  EXPECT_STREQ(DevicePrefix, "usb0:");
  // A count without an array is the disc with no folder, not a read through a null pointer.
  p.ChooseBootDevice(2, nullptr);
  EXPECT_EQ(BootDevice, kBootDeviceDisc);
  EXPECT_EQ(RetailDisc, 1);
  EXPECT_STREQ(DevicePrefix, "cdrom0:");
}

TEST_F(PlatformSystemTest, RegionFromTheBootName) {
  struct Case {
    const char* name;
    s32 region, ntsc, text;
  };
  // Columns are the boot name, the region, NtscDisplay and RegionTextWord. Region 2 shows that the
  // last two are independent: NTSC display, but text word 0. A null name ends as region 0, like a
  // name with no known code.
  const Case cases[] = {
      {kBoot, 0, 0, 0},         {"cdrom0:\\SLES_931.18;1", 1, 0, 0},  {"cdrom0:\\SLUS_931.19;1", 2, 1, 0},
      {"SLPS_931.20", 3, 1, 1}, {"SLPS_931.20 SLES_931.17", 3, 1, 1},  // the later row wins, whatever the text order
      {nullptr, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    PlatformSystem p;
    EXPECT_EQ(p.mRegion, kRegionNone);
    p.DetectRegion(c.name);
    EXPECT_EQ(p.mRegion, c.region);
    EXPECT_EQ(RegionCode, c.region);
    EXPECT_EQ(NtscDisplay, c.ntsc);
    EXPECT_EQ(RegionTextWord, c.text);
  }
}

// The launcher's numbers are not the game's own: 0, 1, 2 and 5 become 1, 2, 4 and 6, and the other
// values tried, up to 65535, fall back to 1, English.
TEST_F(PlatformSystemTest, LanguageFromTheLauncher) {
  const struct {
    u16 launch;
    s32 language;
  } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 1}, {4, 1}, {5, 6}, {6, 1}, {65535, 1}};
  for (const auto& c : cases) {
    PlatformSystem p;
    mLanguage = c.launch;
    p.PickLanguage();
    EXPECT_EQ(p.mLanguage, c.language) << c.launch;
  }
  // Without the link there is no launcher number to read, and the choice falls back to English.
  gPlatformLinks.mpLaunchLanguage = nullptr;
  PlatformSystem p;
  p.PickLanguage();
  EXPECT_EQ(p.mLanguage, kLanguageEnglish);
}

TEST_F(PlatformSystemTest, VideoModeByStandard) {
  PlatformSystem p;
  NtscDisplay = 1;
  p.InitVideoMode();
  EXPECT_EQ(p.mDisplayWidth, 512);
  EXPECT_EQ(p.mDisplayHeight, 448);
  EXPECT_EQ(p.mDisplayStandard, kDisplayStandardNtsc);
  EXPECT_FLOAT_EQ(p.GetFieldRate(), 59.94f);
  // The simulated clock must change rate along with the display, or waits counted in fields would
  // measure the wrong time.
  EXPECT_DOUBLE_EQ(ee::ClockFieldRate(), ee::kNtscFieldHz);
  NtscDisplay = 0;
  p.InitVideoMode();
  EXPECT_EQ(p.mDisplayHeight, 512);
  EXPECT_EQ(p.mDisplayStandard, kDisplayStandardPal);
  EXPECT_FLOAT_EQ(p.GetFieldRate(), 50.0f);
  EXPECT_DOUBLE_EQ(ee::ClockFieldRate(), ee::kPalFieldHz);
  EXPECT_EQ(p.mVideoModeCount, 2);
  // The graphics engine is given each mode as it is chosen.
  EXPECT_EQ(mServices.mCalls, (std::vector<std::string>{"video mode 512x448 2", "video mode 512x512 3"}));
}

TEST_F(PlatformSystemTest, WithoutServicesTheStartUpAndThePollGoOn) {
  // Replaces the recorders that SetUp installed with an empty table, so start-up and poll have to
  // check a service before calling it.
  gPlatformServices = PlatformSystemServices{};
  PlatformSystem p;
  Args args({kBoot, "host"});
  InitQuiet(p, args);
  EXPECT_EQ(p.mVideoModeCount, 1);
  EXPECT_EQ(BootPictureShown, 1);
  EXPECT_EQ(p.Poll(), 1);  // no controller: only the demo's end or the frame limit ends the loop
  EXPECT_EQ(LastPadWord, 0);
  mDemoExit = 1;
  EXPECT_EQ(p.Poll(), 0);
}

TEST_F(PlatformSystemTest, ModulesInOrderAndIopmemOnlyForTheDevelopmentDisc) {
  const std::vector<std::string> kList = {"SIO2MAN.IRX", "MTAPMAN.IRX", "MCMAN.IRX",   "MCSERV.IRX", "PADMAN.IRX",
                                          "LIBSD.IRX",   "SDRDRV.IRX",  "SPU_IOP.IRX", "USBD.IRX",   "WHEEL.IRX"};
  struct Case {
    const char* word;
    bool iopmem;
    const char* image;
  };
  const Case cases[] = {
      {"host", false, "host0:IOPRP24.IMG"},         {"cddebug", true, "cdrom0:\\Qz2002\\IOPRP24.IMG"},
      {"0", false, "cdrom0:\\Qz2002\\IOPRP24.IMG"}, {"ilink", false, "snfile:IOPRP24.IMG"},
      {"host+cd", false, "host0:IOPRP24.IMG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Modules and the reboot count belong to the simulated processor, not to PlatformSystem;
    // without this reset the second case would see the first case's modules and a count of 2.
    iop::ResetForTest();
    PlatformSystem p;
    Args args({kBoot, c.word});
    p.ChooseBootDevice(args.argc(), args.argv());
    ScopedDebugCapture capture;
    p.RebootIopAndLoadModules();
    std::vector<std::string> expected = kList;
    if (c.iopmem) expected.insert(expected.begin(), "IOPMEM.IRX");
    EXPECT_EQ(ModuleNames(), expected);
    EXPECT_EQ(iop::RebootCount(), 1);
    EXPECT_EQ(iop::LastRebootImage(), c.image);
    const std::string log = capture.Text();
    const auto start = log.find("Rebooting IOP Start!\n");
    ASSERT_NE(start, std::string::npos);
    // Searching from the start message onwards proves the order of the two lines, not just their
    // presence.
    EXPECT_NE(log.find("Rebooting IOP Complete!\n", start), std::string::npos);
    EXPECT_TRUE(sif::HasServer(kWheelServerId));
    EXPECT_EQ(UsbKeyboard, 0);
  }
}

// Three failed loads give three messages and then the module loads, so the list is still complete:
// ten modules plus IOPMEM for cddebug. The two refused reboots do not count, which leaves
// RebootCount at 1.
TEST_F(PlatformSystemTest, AFailingLoadIsRepeatedWithItsMessage) {
  PlatformSystem p;
  Args args({kBoot, "cddebug"});
  p.ChooseBootDevice(args.argc(), args.argv());
  iop::FailNextLoads("PADMAN.IRX", 3);
  iop::RefuseNextReboots(2);
  ScopedDebugCapture capture;
  p.RebootIopAndLoadModules();
  const std::string log = capture.Text();
  size_t count = 0;
  // Moves one character past each match before searching again; without that step the same message
  // would be found forever.
  for (size_t at = 0; (at = log.find("FATAL:Can't load module padman\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(iop::RebootCount(), 1);
  EXPECT_EQ(ModuleNames().size(), 11u);
}

using PlatformSystemDeathTest = PlatformSystemTest;

TEST_F(PlatformSystemDeathTest, ADiscBootWithoutAUsableDiscEndsWithOneLine) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // exit statement, so the fixture and the disc change above are repeated there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* word;
    bool disc;
    const char* expected;
  };
  // The expected text is a pattern searched for in the error output, so part of the line is
  // enough. The host+cd case shows that this device needs a disc although its file prefix is
  // host0:, and the last case has a disc whose only folder is OTHER.
  const Case cases[] = {
      {"0", false, "game: no disc: give a disc image with --disc FILE.iso"},
      {"host+cd", false, "game: no disc"},
      {"0", true, "game: the disc a disc image in memory has no program folder Qz2002\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    if (c.disc)
      cdvd::InsertDisc(cdvd::MemoryImage(testsupport::DiscWithFolder("OTHER")));
    else
      cdvd::EjectDisc();
    PlatformSystem p;
    Args args({kBoot, c.word});
    p.ChooseBootDevice(args.argc(), args.argv());
    EXPECT_EXIT(p.RebootIopAndLoadModules(), ::testing::ExitedWithCode(kHostUsageExitCode), c.expected);
  }
  // The host device needs no disc at all.
  cdvd::EjectDisc();
  PlatformSystem host;
  Args args({kBoot, "host"});
  host.ChooseBootDevice(args.argc(), args.argv());
  ScopedDebugCapture capture;
  host.RebootIopAndLoadModules();
  EXPECT_EQ(ModuleNames().size(), 10u);
}

// Retrying is bounded: the three failures in the earlier test are survived, while 1,000 in a row
// end in the fatal exit. The whole sequence runs inside the exit statement, so the pending
// failures exist only in the child process.
TEST_F(PlatformSystemDeathTest, AModuleThatNeverLoadsStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlatformSystem p;
        Args args({kBoot, "cddebug"});
        p.ChooseBootDevice(args.argc(), args.argv());
        iop::FailNextLoads("IOPMEM.IRX", 1000);
        p.RebootIopAndLoadModules();
      },
      ::testing::ExitedWithCode(ee::kFatalExitCode), "Can't load module IOPMEM");
}

TEST_F(PlatformSystemTest, UsbKeyboardMarkerLoadsTheOptionalModuleWithAWarning) {
  const std::filesystem::path root = std::filesystem::path(QZ_BINARY_DIR) / "platform_system_host";
  std::filesystem::create_directories(root / "DEBUG");
  // The temporary stream is destroyed at the end of the statement, so the marker is written and
  // closed before start-up looks for it. The folder holds no USBKB.IRX, which is what produces the
  // warning.
  std::ofstream(root / "DEBUG" / "USBKEY.IRX") << "marker";
  hostfs::SetHostRoot(root.string());
  PlatformSystem p;
  Args args({kBoot, "host"});
  p.ChooseBootDevice(args.argc(), args.argv());
  ScopedDebugCapture capture;
  p.RebootIopAndLoadModules();
  EXPECT_EQ(UsbKeyboardMarkerFound, 1);
  EXPECT_EQ(UsbKeyboard, 1);
  const std::string log = capture.Text();
  const std::string warning = "WARNING: Can't load module host0:DEBUG\\USBKB.IRX (USB keyboard)\n";
  const auto first = log.find(warning);
  ASSERT_NE(first, std::string::npos) << log;
  // Exactly one warning: unlike the required modules, whose message repeats with each failed try,
  // the optional one does not hold up start-up. UsbKeyboard follows the marker and is 1 even so.
  EXPECT_EQ(log.find(warning, first + 1), std::string::npos);
  std::filesystem::remove_all(root);
}

// The boot name alone gives PAL and one mode, as the launcher-number test shows. The option then
// switches to NTSC and sets the mode and boot picture again, hence the counts of 2. The region
// stays 0, so this word changes the display only.
TEST_F(PlatformSystemTest, InitWithForcedNtscSetsTheModeTwice) {
  for (const char* word : {"FORCE_NTSC", "force_ntsc", "Force_Ntsc"}) {
    SCOPED_TRACE(word);
    SetUp();
    PlatformSystem p;
    Args args({kBoot, "host", word});
    InitQuiet(p, args);
    EXPECT_EQ(p.mForceNtsc, 1);
    EXPECT_EQ(NtscDisplay, 1);
    EXPECT_EQ(p.mDisplayWidth, 512);
    EXPECT_EQ(p.mDisplayHeight, 448);
    EXPECT_FLOAT_EQ(p.mFieldRate, 59.94f);
    EXPECT_EQ(p.mVideoModeCount, 2);
    EXPECT_EQ(p.mBootPictureCount, 2);
    EXPECT_EQ(p.mRegion, 0);
    TearDown();
  }
}

TEST_F(PlatformSystemTest, InitWithTheLauncherNumbers) {
  PlatformSystem p;
  mLanguage = 2;
  Args args({kBoot, "2", "0", "1", "0", "120"});
  InitQuiet(p, args);
  EXPECT_EQ(BootDevice, kBootDeviceDisc);
  EXPECT_EQ(RetailDisc, 1);
  EXPECT_STREQ(DevicePrefix, "cdrom0:\\Qz2002\\");
  EXPECT_EQ(p.mVideoModeCount, 1);
  EXPECT_EQ(p.mDisplayHeight, 512);
  EXPECT_FLOAT_EQ(p.GetFieldRate(), 50.0f);
  EXPECT_EQ(p.mLanguage, kLanguageGerman);
  EXPECT_STREQ(gLoadingScreen.mPicture, "screens\\dlegger.ssh");
  EXPECT_EQ(BootPictureShown, 1);
  EXPECT_EQ(LoadingPictureOn, 1);
  EXPECT_DOUBLE_EQ(p.mCpuClock, 294912000.0);
  // The boot name is counted as an option word too: one name and five numbers make 6.
  EXPECT_EQ(p.mOptions.mCount, 6);
  EXPECT_TRUE(mc::LibraryStarted());
  // The services in the start-up's order: the video mode and the boot picture's display, the
  // microcode with the debug channels, then the controllers after the pad libraries.
  EXPECT_EQ(mServices.mCalls,
            (std::vector<std::string>{"video mode 512x512 3", "show display", "microcode", "start controllers"}));
}

// The word sets the same three values as an SLPS boot name: region 3, NTSC and text word 1. It
// does not touch the language, which is still English because launcher number 3 has no language of
// its own.
TEST_F(PlatformSystemTest, InitWithForcedJapaneseAndLanguageThree) {
  PlatformSystem p;
  mLanguage = 3;
  Args args({kBoot, "host", "force_japanese"});
  InitQuiet(p, args);
  EXPECT_EQ(p.mRegion, 3);
  EXPECT_EQ(RegionCode, 3);
  EXPECT_EQ(NtscDisplay, 1);
  EXPECT_EQ(RegionTextWord, 1);
  EXPECT_EQ(p.mDisplayHeight, 448);
  EXPECT_EQ(p.mVideoModeCount, 2);
  EXPECT_EQ(p.mLanguage, kLanguageEnglish);
  EXPECT_STREQ(gLoadingScreen.mPicture, "screens\\dlegeng.ssh");
}

// The picture follows the language picked from the launcher's number, so the unmapped 3 shows the
// English one, just like 0.
TEST_F(PlatformSystemTest, LegalPictureByLanguage) {
  const struct {
    u16 launch;
    const char* picture;
  } cases[] = {{0, "screens\\dlegeng.ssh"},
               {1, "screens\\dlegfre.ssh"},
               {2, "screens\\dlegger.ssh"},
               {5, "screens\\dlegdut.ssh"},
               {3, "screens\\dlegeng.ssh"}};
  for (const auto& c : cases) {
    SetUp();
    mLanguage = c.launch;
    PlatformSystem p;
    Args args({kBoot, "host"});
    InitQuiet(p, args);
    EXPECT_STREQ(gLoadingScreen.mPicture, c.picture) << c.launch;
    TearDown();
  }
}

class PollTest : public PlatformSystemTest {
 protected:
  // Runs the complete start-up first, then drops its recorded calls so that mCalls holds only what
  // the polls did. Keys set before Begin are kept.
  void Begin(const char* device = "host") {
    Args args({kBoot, device});
    InitQuiet(mPlatform, args);
    mServices.mCalls.clear();
  }
  PlatformSystem mPlatform;
};

// Both bits must be down in the same poll; Select or Start alone lets the loop go on. The
// controllers are stepped in all five polls, including the one that returns 0.
TEST_F(PollTest, SelectAndStartOfTheFirstPlayerEndTheLoop) {
  mServices.mController = true;
  Begin();
  EXPECT_EQ(mPlatform.Poll(), 1);
  mServices.mPlayerKeys = kPadWordSelect;
  EXPECT_EQ(mPlatform.Poll(), 1);
  mServices.mPlayerKeys = kPadWordStart;
  EXPECT_EQ(mPlatform.Poll(), 1);
  mServices.mPlayerKeys = kPadWordSelect | kPadWordStart;
  EXPECT_EQ(mPlatform.Poll(), 0);
  // Not while the game-state keeper's start-up word is set.
  mStartup = 1;
  EXPECT_EQ(mPlatform.Poll(), 1);
  // The controllers are stepped once per poll.
  EXPECT_EQ(mServices.mCalls, std::vector<std::string>(5, "update controllers"));
}

// The first pad's word is stored in LastPadWord on each poll, but the same two keys there do not
// end the loop; only the first player's keys do, and only while that player has a controller.
TEST_F(PollTest, ThePadWordIsKeptAndOnlyThePlayersKeysEndTheLoop) {
  Begin();
  mServices.mPadKeys = kPadWordSelect | kPadWordStart;
  EXPECT_EQ(mPlatform.Poll(), 1);  // without a controller for the first player
  EXPECT_EQ(LastPadWord, kPadWordSelect | kPadWordStart);
  mServices.mController = true;
  mServices.mPadKeys = 0;
  mServices.mPlayerKeys = kPadWordSelect | kPadWordStart;
  EXPECT_EQ(mPlatform.Poll(), 0);
  EXPECT_EQ(LastPadWord, 0);
}

TEST_F(PollTest, WithoutAControllerOnlyTheDemoEndEndsTheLoop) {
  Begin();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mPlatform.Poll(), 1);
  mDemoExit = 1;
  EXPECT_EQ(mPlatform.Poll(), 0);
}

TEST_F(PollTest, TheHostFrameLimitEndsTheLoop) {
  Begin();
  // Set relative to the current count, so frames counted before this point do not matter. With
  // three left, two polls go on and the third reaches the limit.
  HostOptions().frames = HostFrameCount() + 3;
  EXPECT_EQ(mPlatform.Poll(), 1);
  EXPECT_EQ(mPlatform.Poll(), 1);
  EXPECT_EQ(mPlatform.Poll(), 0);
}

// One grab is made per poll while both keys are down. The counter supplies the number in the name
// and then goes up, so two polls give grab0 and grab1 and leave it at 2; the third poll, with L1
// alone, adds nothing.
TEST_F(PollTest, ScreenGrabsWhileL1AndL2AreHeldOffTheDisc) {
  mServices.mPadKeys = kPadWordL1 | kPadWordL2;
  Begin();
  ScopedDebugCapture capture;
  mPlatform.Poll();
  mPlatform.Poll();
  mServices.mPadKeys = kPadWordL1;
  mPlatform.Poll();
  EXPECT_EQ(ScreenGrabCounter, 2);
  EXPECT_EQ(mServices.mDumps, (std::vector<std::string>{"host0:silverstone/ScreenGrabs/grab0.tga",
                                                        "host0:silverstone/ScreenGrabs/grab1.tga"}));
  EXPECT_NE(capture.Text().find("ScreenGrab - host0:silverstone/ScreenGrabs/grab0.tga\n"), std::string::npos);
  EXPECT_NE(capture.Text().find("ScreenGrab - host0:silverstone/ScreenGrabs/grab1.tga\n"), std::string::npos);
}

// The word "0" boots from the retail disc, where the same two keys must neither write a dump nor
// advance the counter.
TEST_F(PollTest, NoScreenGrabsOnTheDisc) {
  mServices.mPadKeys = kPadWordL1 | kPadWordL2;
  Begin("0");
  mPlatform.Poll();
  EXPECT_EQ(ScreenGrabCounter, 0);
  EXPECT_TRUE(mServices.mDumps.empty());
}

TEST_F(PlatformSystemTest, GetTimeFollowsTheCycleCounter) {
  PlatformSystem p;
  Args args({kBoot, "host"});
  InitQuiet(p, args);
  // Restarts the timer so that time spent in start-up is not part of the measurement.
  ResetSystemTimer();
  // This boot name gives PAL, so 50 waits at 50 fields a second make about one second. At the NTSC
  // rate they would take about 0.83 seconds and miss the lower bound.
  for (int i = 0; i < 50; ++i) ee::ClockWaitVBlank();
  const f32 t = p.GetTime();
  EXPECT_GT(t, 0.9f);
  EXPECT_LT(t, 1.1f);
  EXPECT_NE(p.mLastCycleCount, 0u);
}

}  // namespace

// A fixture for tests of the platform start-up and poll: every platform unit and program-wide word
// the start-up touches back at its state before start-up, a virtual clock, and the links to the
// words of other modules pointed at the fixture's own.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <string>

#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/loading_screen.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "platform/cdvd/cdvd.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "platform/hostfs/hostfs.h"
#include "platform/iop/iop.h"
#include "platform/pad/host_input.h"
#include "platform/pad/pad.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"
#include "tests/support/launcher_words.h"
#include "tools/mkdisc/iso_writer.h"

namespace testsupport {

// A disc with the program's folder, as the disc boot devices need.
inline std::vector<u8> DiscWithFolder(const char* folder) {
  mkdisc::IsoBuilder iso;
  iso.AddFile(std::string(folder) + "/README.TXT", {'q', 'z'});
  return iso.Build();
}

class PlatformStartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::ClockResetForTest();
    ee::ClockSetVirtual(true);
    SystemClockResetForTest();
    LoadingScreenResetForTest();
    ResetPlatformWordsForTest();
    iop::ResetForTest();
    sif::ResetForTest();
    pad::ResetForTest();
    padhost::ResetHostInputForTest();
    usb::ResetWheelServerForTest();
    hostfs::SetHostRoot("");
    gPlatformServices = PlatformSystemServices{};
    gPlatformLinks.mpLaunchLanguage = &mLanguage;
    gPlatformLinks.mpDemoExitRequested = &mDemoExit;
    gPlatformLinks.mpStartupWord = &mStartup;
    gPlatformLinks.mpTrackFolder = "silverstone/";
    cdvd::InsertDisc(cdvd::MemoryImage(DiscWithFolder("QZ2002")));
  }
  void TearDown() override {
    cdvd::EjectDisc();
    gPlatformServices = PlatformSystemServices{};
    ResetPlatformWordsForTest();
    padhost::ResetHostInputForTest();
    sif::ResetForTest();
    iop::ResetForTest();
    SetFileDevicePrefix("cdrom0:\\Qz2002\\");
    HostOptions().frames = -1;
  }
  // The whole start-up, its debug output kept in mLog.
  void InitQuiet(PlatformSystem& p, Args& args) {
    ScopedDebugCapture capture;
    p.Init(args.argc(), args.argv());
    mLog = capture.Text();
  }

  u16 mLanguage = 0;
  s32 mDemoExit = 0;
  s32 mStartup = 0;
  std::string mLog;
};

}  // namespace testsupport

/*
 * Brings the console from power-on state to a running program, then answers once a frame whether
 * the main loop goes on. Init settles the boot device first, because DevicePrefix is put in front
 * of each module path, and the region next, because NtscDisplay picks the video mode the boot
 * picture is drawn in. The I/O processor is then rebooted and its modules loaded before the pad,
 * multitap and memory-card libraries start. Results are left in the program-wide words, which Poll
 * and the later steps read back. Subsystems above core are reached through function pointers, each
 * tested for null before its call.
 */
#include "core/platform_system.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/debug_output.h"
#include "core/disc_table.h"
#include "core/dma_channel.h"
#include "core/file_device.h"
#include "core/file_io.h"
#include "core/file_system.h"
#include "core/heap.h"
#include "core/loading_screen.h"
#include "core/startup_picture.h"
#include "core/system_clock.h"
#include "platform/cdvd/cdvd.h"
#include "platform/cdvd/disc_check.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/ee/thread.h"
#include "platform/host/host.h"
#include "platform/iop/iop.h"
#include "platform/mc/mc.h"
#include "platform/pad/pad.h"
#include "platform/sif/sif.h"

// DetectRegion applies row 0 before it searches, so whichever row stands first is the region of a
// boot name without a known product code. Reordering the rows changes that default.
const RegionRow kRegionTable[kRegionCount] = {
    {0, "SLES_931.17", 0, 0, 0},
    {1, "SLES_931.18", 1, 0, 0},
    {2, "SLUS_931.19", 2, 1, 0},
    {3, "SLPS_931.20", 3, 1, 1},
};

PlatformSystem* gpPlatformSystem = nullptr;

// ResetPlatformWordsForTest repeats the initial values of these words by hand, so a changed
// default must be changed there too.
s32 BootDevice = kBootDeviceDisc;
s32 RetailDisc = 1;
char DevicePrefix[256] = "";
s32 NtscDisplay = 0;
s32 RegionTextWord = 0;
s32 RegionCode = 0;
u16 LastPadWord = 0;
s32 ScreenGrabCounter = 0;
s16 UsbKeyboard = 0;
s32 BootPictureShown = 0;
s32 UsbKeyboardMarkerFound = 0;
PlatformSystemLinks gPlatformLinks;
PlatformSystemServices gPlatformServices;

namespace {

// "Repeat until it succeeds": the platform's services never fail these requests, so a request
// that keeps failing means the run cannot go on; it stops rather than spin without end.
constexpr int kIopRetryLimit = 16;
// Fields to wait for the disc drive before going on without it (a host run may have no disc).
constexpr int kDiscReadyFields = 300;
// The legal picture is held for a busy count of 400,000,000 passes; at a guessed two cycles a
// pass that is 2.7 seconds of the console's processor, spent here as field waits.
constexpr double kLegalPictureHoldSeconds = kLegalPictureBusyPasses * 2.0 / kPlatformCpuClockHz;

struct ModuleEntry {
  const char* name;
  const char* failure;
};
// Loaded from top to bottom, and the order matters: SIO2MAN serves the multitap, memory-card and
// pad managers, MCSERV works through MCMAN, and SDRDRV through LIBSD. USBD must be in place before
// the USB keyboard module, which is loaded after this table.
constexpr ModuleEntry kModules[] = {
    {"SIO2MAN.IRX", "Can't load module sio2man\n"},
    {"MTAPMAN.IRX", "FATAL:Can't load module mtapman\n"},
    {"MCMAN.IRX", "FATAL:Can't load module mcman\n"},
    {"MCSERV.IRX", "FATAL:Can't load module mcserv\n"},
    {"PADMAN.IRX", "FATAL:Can't load module padman\n"},
    {"LIBSD.IRX", "FATAL:Fatal : Can't load module libsd.irx.\n"},
    {"SDRDRV.IRX", "FATAL:Can't load module sdrdrv.irx.\n"},
    {"SPU_IOP.IRX", "FATAL:Can't load module spu_iop.irx.\n"},
    {"USBD.IRX", "FATAL:Can't load module usbd\n"},
    {"WHEEL.IRX", "FATAL:Can't load module wheel\n"},
};

// Cuts text that is too long and still ends it with a terminator; null gives an empty string.
void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Only a negative result counts as failure. Each failed attempt prints the message, and the 16th
// stops the program with the same text, so a module from kModules is never skipped.
void LoadModuleUntilLoaded(const char* path, const char* failure) {
  for (int attempt = 0; sceSifLoadModule(path, 0, nullptr) < 0; ++attempt) {
    DebugPrintf("%s", failure);
    if (attempt + 1 >= kIopRetryLimit) ee::FatalStop(failure);
  }
}

// The debugger device is left out although its boot starts the disc library too, so such a run is
// neither refused for a missing disc nor held until the drive is ready.
bool NeedsDisc() {
  return BootDevice == kBootDeviceDisc || BootDevice == kBootDeviceUsb || BootDevice == kBootDeviceHostAndCd;
}

// The console waits for its drive without end. Here a run with no usable disc would start a race
// without its data, so it ends at once with one line naming what is missing: no disc at all, or
// (booting from the disc) a disc without the program's folder, the folder of the boot name
// ("cdrom0:\Qz2002\" holds "Qz2002").
void RequireUsableDisc() {
  if (!NeedsDisc()) return;
  if (!cdvd::HasDisc())
    HostRefuseRun("no disc: give a disc image with --disc FILE.iso (there is no sample.iso beside the program)");
  if (BootDevice != kBootDeviceDisc) return;
  // The folder is cut back out of the prefix that GetDevicePrefix built. In "cdrom0:\Qz2002\" the
  // backslashes are at 7 and 14, so 14 - 7 - 1 = 6 characters are taken from position 8. With no
  // backslash, or nothing between the two, there is no folder to look for and the check is passed
  // over.
  const char* first = std::strchr(DevicePrefix, '\\');
  const char* last = std::strrchr(DevicePrefix, '\\');
  if (!first || last <= first + 1) return;
  char folder[256];
  std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(last - first - 1), first + 1);
  if (cdvd::DriveDiscHasRootFolder(folder)) return;
  char line[768];
  std::snprintf(line, sizeof line, "the disc %s has no program folder %s", cdvd::DiscName().c_str(), folder);
  HostRefuseRun(line);
}

// Time is counted in display fields, so the caller scales by the field rate. For the legal picture
// Init rounds 2.71 seconds to 136 fields at 50 Hz or 163 at 59.94 Hz.
void WaitFields(int count) {
  for (int i = 0; i < count; ++i) ee::ClockWaitVBlank();
}

}  // namespace

// The entries of mpWords point into this object's own mText. A member-by-member copy of the list
// would therefore still point into the source's text.
void OptionList::Clear() {
  mCount = 0;
  std::memset(mText, 0, sizeof mText);
  for (auto& word : mpWords) word = nullptr;
}

int OptionList::AddArgs(int argc, char** argv) {
  int used = 0;
  // The end of the used text is not stored but worked out from the last word, so a second call
  // appends after the first. With "a.elf" as the only word, at offset 0, used is 0 + 5 + 1 = 6.
  if (mCount > 0) {
    const char* last = mpWords[mCount - 1];
    used = static_cast<int>(last - mText) + static_cast<int>(std::strlen(last)) + 1;
  }
  int added = 0;
  for (int i = 0; argv && i < argc; ++i) {
    // A null argument is kept as an empty word of one byte, so the words after it keep their
    // positions.
    const char* word = argv[i] ? argv[i] : "";
    const int length = static_cast<int>(std::strlen(word)) + 1;
    if (mCount >= kMaxWords || used + length > kTextSize) break;
    std::memcpy(mText + used, word, static_cast<size_t>(length));
    mpWords[mCount++] = mText + used;
    // The table stays null-ended after each word. With 100 words this writes index 100, which is
    // why the array has kMaxWords + 1 entries.
    mpWords[mCount] = nullptr;
    used += length;
    ++added;
  }
  return added;
}

// Matches whole words only, and a null word is never found. Unlike this, ChooseBootDevice compares
// with case, so "HOST" does not select the host.
int OptionList::Has(const char* word) const {
  if (!word) return 0;
  for (int i = 0; i < mCount; ++i)
    if (!strcasecmp(mpWords[i], word)) return 1;
  return 0;
}

PlatformSystem::PlatformSystem() { mOptions.Clear(); }

// Looks at argv[1] only; a device word further along is not seen. Disc and retail are set first,
// so an unknown or absent word means a normal disc boot. "cddebug" keeps the disc as device and
// clears just RetailDisc, which makes RebootIopAndLoadModules load IOPMEM.IRX as well.
void PlatformSystem::ChooseBootDevice(int argc, char** argv) {
  BootDevice = kBootDeviceDisc;
  RetailDisc = 1;
  if (argc >= 2 && argv && argv[1]) {
    const char* word = argv[1];
    if (!std::strcmp(word, "host")) {
      BootDevice = kBootDeviceHost;
      RetailDisc = 0;
    } else if (!std::strcmp(word, "cddebug")) {
      RetailDisc = 0;
    } else if (!std::strcmp(word, "ilink")) {
      BootDevice = kBootDeviceDebugger;
      RetailDisc = 0;
    } else if (!std::strcmp(word, "host+cd")) {
      BootDevice = kBootDeviceHostAndCd;
      RetailDisc = 0;
    }
  }
  GetDevicePrefix(BootDevice, argc, argv);
}

void PlatformSystem::GetDevicePrefix(s32 device, int argc, char** argv) {
  switch (device) {
    case kBootDeviceHost:
    case kBootDeviceHostAndCd:
      CopyText(DevicePrefix, sizeof DevicePrefix, "host0:");
      break;
    case kBootDeviceUsb:
      CopyText(DevicePrefix, sizeof DevicePrefix, "usb0:");
      break;
    case kBootDeviceDebugger:
      CopyText(DevicePrefix, sizeof DevicePrefix, "snfile:");
      break;
    default: {
      CopyText(DevicePrefix, sizeof DevicePrefix, "cdrom0:");
      // For the disc the prefix takes the folder of the boot file from argv[0]. A name without a
      // separator leaves the plain "cdrom0:".
      const char* name = argc >= 1 && argv && argv[0] ? argv[0] : "";
      const char* first = std::strpbrk(name, "\\/");
      if (first) {
        const char* last = first;
        for (const char* p = first; *p; ++p)
          if (*p == '\\' || *p == '/') last = p;
        // Length of the text between the first and last separator: "cdrom0:\Qz2002\SLES_931.17"
        // has them at 7 and 14, giving 6. With a single separator both pointers are equal, and the
        // 1 must not be subtracted, or the unsigned length would wrap. Nested folders are kept
        // whole, inner separators included.
        const size_t folder = static_cast<size_t>(last - first - (last > first ? 1 : 0));
        const size_t start = std::strlen(DevicePrefix);
        // "\" + folder + "\"; a folder too long for the prefix is cut, never overrun.
        std::snprintf(DevicePrefix + start, sizeof DevicePrefix - start, "\\%.*s\\", static_cast<int>(folder),
                      last > first ? first + 1 : "");
      }
      break;
    }
  }
  SetFileDevicePrefix(DevicePrefix);
}

// Sets the region words from the first row, then from each row whose product code occurs anywhere
// in the name, so the last match wins. It overwrites NtscDisplay, and the caller must run
// InitVideoMode again if that changed.
void PlatformSystem::DetectRegion(const char* bootName) {
  auto apply = [&](const RegionRow& row) {
    mRegion = row.mRegion;
    RegionCode = row.mRegionCode;
    NtscDisplay = row.mNtsc;
    RegionTextWord = row.mTextWord;
  };
  apply(kRegionTable[0]);
  if (!bootName) return;
  for (const auto& row : kRegionTable)
    if (std::strstr(bootName, row.mProductCode)) apply(row);
}

// The launcher's numbers are not the kLanguage numbers: 2 becomes German (4) and 5 becomes Dutch
// (6). Numbers without a case, 3 and 4 among them, give English.
void PlatformSystem::PickLanguage() {
  const u16 launch = gPlatformLinks.mpLaunchLanguage ? *gPlatformLinks.mpLaunchLanguage : 0;
  switch (launch) {
    case 0:
      mLanguage = kLanguageEnglish;
      break;
    case 1:
      mLanguage = kLanguageFrench;
      break;
    case 2:
      mLanguage = kLanguageGerman;
      break;
    case 5:
      mLanguage = kLanguageDutch;
      break;
    default:
      mLanguage = kLanguageEnglish;
      break;
  }
}

// Reads NtscDisplay, so DetectRegion has to come first. mDisplayWidth, mDisplayHeight and
// mFieldRate set here are used by ShowBootPicture and by the length of the legal picture's hold.
void PlatformSystem::InitVideoMode() {
  if (NtscDisplay == 1) {
    mDisplayWidth = 512;
    mDisplayHeight = 448;
    mDisplayStandard = kDisplayStandardNtsc;
    mFieldRate = 59.94f;
  } else {
    mDisplayWidth = 512;
    mDisplayHeight = 512;
    mDisplayStandard = kDisplayStandardPal;
    mFieldRate = 50.0f;
  }
  ++mVideoModeCount;
  // The display clock follows the standard: NTSC fields come at 60000/1001 Hz.
  ee::ClockSetFieldRate(mDisplayStandard == kDisplayStandardNtsc ? ee::kNtscFieldHz : ee::kPalFieldHz);
  if (gPlatformServices.mSetVideoMode) gPlatformServices.mSetVideoMode(mDisplayWidth, mDisplayHeight, mDisplayStandard);
}

// Needs InitVideoMode first for the screen size. When the heap is closed, the work block cannot be
// had or the decode fails, nothing is drawn, but the 32 fields still pass and the picture still
// counts as shown.
void PlatformSystem::ShowBootPicture() {
  FlushDCache();
  ee::ClockWaitVBlank();
  if (gPlatformServices.mShowDisplay) gPlatformServices.mShowDisplay();
  // The picture goes to video memory above the display and Z buffers (the loading pictures' area);
  // its decode takes a 1 MiB work block of FileSystemHeap for its duration.
  bool decoded = false;
  if (FileSystemHeap.IsOpen()) {
    if (void* work = FileSystemHeap.Alloc(kBootPictureWorkSize)) {
      decoded = gPlatformServices.mDecodePicture &&
                gPlatformServices.mDecodePicture(kStartupPicture, work, kStartupPictureWidth, kStartupPictureHeight);
      // The block can go back at once because the decoded picture lies in video memory; only the
      // decoder needs the work area.
      FileSystemHeap.Free(work);
    }
  }
  // Faded in over 32 fields, brightness 0, 4, ..., 124. No display list runs yet, so each field's
  // picture is handed to the display here (whose outputs start now rather than with the render).
  display::DisplayInit();
  for (int step = 0; step < kBootPictureSteps; ++step) {
    if (decoded && gPlatformServices.mDrawPicture)
      gPlatformServices.mDrawPicture(mDisplayWidth, mDisplayHeight, kStartupPictureWidth, kStartupPictureHeight,
                                     kBootPictureAlpha, static_cast<u32>(step) * kBootPictureBrightnessStep);
    display::DisplayPresent();
    ee::ClockWaitVBlank();
  }
  BootPictureShown = 1;
  ++mBootPictureCount;
}

void PlatformSystem::LoadUsbKeyboardModule(const char* path) {
  // Two arguments, each with its own terminator, as the module loader expects them. sizeof counts
  // the inner and the final terminator, 16 bytes in all; strlen would stop after the first
  // argument.
  static const char kArgs[] = "keybd=8\0debug=0";
  if (sceSifLoadModule(path, sizeof kArgs, kArgs) < 0)
    DebugPrintf("WARNING: Can't load module %s (USB keyboard)\n", path);
}

void PlatformSystem::RebootIopAndLoadModules() {
  char path[512];
  sceSifInitRpc(0);
  // On a disc boot the reboot image itself is read from "cdrom0:", so the drive library and the
  // media mode must be set before the reboot.
  if (BootDevice == kBootDeviceDisc) {
    sceCdInit(SCECdINIT);
    sceCdMmode(sceCdGetDiskType() == SCECdPS2DVD ? SCECdDVD : SCECdCD);
  }

  DebugPrintf("Rebooting IOP Start!\n");
  std::snprintf(path, sizeof path, "%sIOPRP24.IMG", DevicePrefix);
  for (int attempt = 0; !sceSifRebootIop(path); ++attempt)
    if (attempt + 1 >= kIopRetryLimit) ee::FatalStop("The I/O processor refused every reboot request");
  // One field passes between two checks, so the new I/O-processor image gets time to come up
  // before the limit of 16 is reached.
  for (int attempt = 0; !sceSifSyncIop(); ++attempt) {
    if (attempt + 1 >= kIopRetryLimit) ee::FatalStop("The I/O processor never synchronised after its reboot");
    ee::ClockWaitVBlank();
  }
  DebugPrintf("Rebooting IOP Complete!\n");

  // The reboot drops the RPC link made at the top of this method, so it is set up again before
  // anything below talks to the I/O processor.
  sceSifInitRpc(0);
  if (BootDevice >= kBootDeviceDisc && BootDevice <= kBootDeviceHostAndCd) StartDiscLibrary();
  // Checked before the module loads, so a run without its disc ends with one clear line instead of
  // 16 failed loads of the first module.
  RequireUsableDisc();
  ee::ChangeThreadPriority(0, 15);
  sceFsReset();
  sceSifInitIopHeap();

  std::snprintf(path, sizeof path, "%sDEBUG/USBKEY.IRX", DevicePrefix);
  {
    cFILEIO marker;
    // The file is opened only to learn whether it exists; nothing is read from it.
    UsbKeyboardMarkerFound = marker.Open(path) ? 1 : 0;
    if (UsbKeyboardMarkerFound) marker.Close();
  }

  if (BootDevice == kBootDeviceDisc && RetailDisc == 0) {
    std::snprintf(path, sizeof path, "%sMODULES\\IOPMEM.IRX", DevicePrefix);
    LoadModuleUntilLoaded(path, "Can't load module IOPMEM\n");
  }
  for (const auto& module : kModules) {
    std::snprintf(path, sizeof path, "%sMODULES\\%s", DevicePrefix, module.name);
    LoadModuleUntilLoaded(path, module.failure);
  }
  // The marker alone decides UsbKeyboard. A failed load of the keyboard module prints a warning
  // and start-up goes on, unlike the modules of the table.
  if (UsbKeyboardMarkerFound) {
    UsbKeyboard = 1;
    std::snprintf(path, sizeof path, "%sDEBUG\\USBKB.IRX", DevicePrefix);
    LoadUsbKeyboardModule(path);
  }
  // Polls the drive once per field for up to 300 fields, 6 seconds at 50 Hz, then refuses the run.
  if (NeedsDisc()) {
    int field = 0;
    for (; field < kDiscReadyFields && sceCdDiskReady(1) != SCECdComplete; ++field) ee::ClockWaitVBlank();
    if (field == kDiscReadyFields) HostRefuseRun("the disc drive is not ready");
  }
}

void PlatformSystem::Init(int argc, char** argv) {
  // 1. Every word, argv[0] included.
  mOptions.AddArgs(argc, argv);
  // 2.
  FlushDCache();
  // The DMA controller and the file devices are set up ahead of the steps that draw pictures and
  // open files.
  InitDmac(1);
  InitFileDevices();
  SetDiscReadsCompleteAtOnce(ee::ClockIsVirtual());
  // 3, 4.
  ChooseBootDevice(argc, argv);
  DetectRegion(argc >= 1 && argv ? argv[0] : nullptr);
  // 5.
  srand(kPlatformRandomSeed);
  // 6.
  FlushDCache();
  ee::ClockWaitVBlank();
  InitVideoMode();
  if (gPlatformServices.mInitImageUnit) gPlatformServices.mInitImageUnit(true);
  ShowBootPicture();
  // 7.
  RebootIopAndLoadModules();
  // 8.
  mForceNtsc = mOptions.Has("force_ntsc");
  mForceJapanese = mOptions.Has("force_japanese");
  // The switches are applied after the first picture is up, so the display is set again only if
  // the standard really changed. An SLES disc with force_ntsc goes from 0 to 1 and shows the boot
  // picture a second time; an SLUS disc is already at 1 and skips this. With both switches
  // DetectRegion writes NtscDisplay last, and the Japanese row holds 1 too.
  const s32 ntscBefore = NtscDisplay;
  if (mForceNtsc) NtscDisplay = 1;
  if (mForceJapanese) DetectRegion("SLPS_931.20");
  if (NtscDisplay != ntscBefore) {
    InitVideoMode();
    ShowBootPicture();
  }
  // 9.
  OpenDebugChannels();
  if (gPlatformServices.mUploadVuMicrocode) gPlatformServices.mUploadVuMicrocode();
  // 10.
  mCpuClock = kPlatformCpuClockHz;
  mLastCycleCount = 0;
  StartSystemTimer(kSystemTimerHz);
  // 11.
  sceMtapInit();
  // The multitap, pad and memory-card libraries call modules on the I/O processor, so they can
  // start only after RebootIopAndLoadModules.
  scePadInit(0);
  if (gPlatformServices.mStartControllers) gPlatformServices.mStartControllers();
  sceMcInit();
  // 12.
  LoadingPictureOn = 1;
  PickLanguage();
  // 13.
  const char* legal = mLanguage == kLanguageFrench   ? "dlegfre.ssh"
                      : mLanguage == kLanguageGerman ? "dlegger.ssh"
                      : mLanguage == kLanguageDutch  ? "dlegdut.ssh"
                                                     : "dlegeng.ssh";
  char picture[64];
  std::snprintf(picture, sizeof picture, "screens\\%s", legal);
  LoadLoadingScreen(picture, 0, 0, 0, 0, 0, 0, 0);
  FadeInLoadingScreen();
  ResetFileSystemHeap();
  SetLoadingProgressRange(0.0f, 10.0f);
  WaitFields(static_cast<int>(kLegalPictureHoldSeconds * mFieldRate + 0.5));
  FadeOutLoadingScreen();
}

// Controllers are updated first so that both key words below belong to this frame.
int PlatformSystem::Poll() {
  const PlatformSystemServices& services = gPlatformServices;
  if (services.mUpdateControllers) services.mUpdateControllers();

  const u16 b = services.mFirstPadKeys ? services.mFirstPadKeys() : 0;
  // Grabs are off for any disc boot, "cddebug" included. While L1 and L2 are held each poll takes
  // the next number, starting with grab0.tga, and the number advances even if no dump service is
  // set.
  if (BootDevice != kBootDeviceDisc && (b & kPadWordL2) && (b & kPadWordL1)) {
    char name[512];
    const char* folder = gPlatformLinks.mpTrackFolder ? gPlatformLinks.mpTrackFolder : "";
    std::snprintf(name, sizeof name, "host0:%sScreenGrabs/grab%d.tga", folder, ScreenGrabCounter++);
    DebugPrintf("ScreenGrab - %s\n", name);
    if (services.mScreenDump) services.mScreenDump(name);
  }
  LastPadWord = b;

  // The host's --frames limit ends the run as the demo's own end does.
  const bool framesDone = HostNoteFrame();
  if (framesDone) return 0;
  if (gPlatformLinks.mpDemoExitRequested && *gPlatformLinks.mpDemoExitRequested) return 0;
  u16 k = 0;
  if (!services.mFirstPlayerKeys || !services.mFirstPlayerKeys(&k)) return 1;
  // A set start-up word blocks only the Select and Start exit below; the frame limit and the
  // demo's end have already been handled.
  if (gPlatformLinks.mpStartupWord && *gPlatformLinks.mpStartupWord) return 1;
  return (k & kPadWordSelect) && (k & kPadWordStart) ? 0 : 1;
}

// Divides as double and narrows last, because a 64-bit cycle count has far more digits than a
// float holds. 294912000 cycles give 1.0. A count of 0 leaves mLastCycleCount as it was.
f32 PlatformSystem::GetTime() {
  const u64 cycles = GetCpuCycles64();
  if (cycles == 0) return 0.0f;
  mLastCycleCount = cycles;
  return static_cast<f32>(static_cast<double>(cycles) / mCpuClock);
}

// gPlatformServices and gpPlatformSystem are left alone, so services a test installs stay until it
// clears them itself.
void ResetPlatformWordsForTest() {
  BootDevice = kBootDeviceDisc;
  RetailDisc = 1;
  DevicePrefix[0] = '\0';
  NtscDisplay = 0;
  RegionTextWord = 0;
  RegionCode = 0;
  LastPadWord = 0;
  ScreenGrabCounter = 0;
  UsbKeyboard = 0;
  BootPictureShown = 0;
  UsbKeyboardMarkerFound = 0;
  gPlatformLinks = PlatformSystemLinks{};
}

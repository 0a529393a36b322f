// The platform object: everything that depends on the console and the boot medium.
//
// PlatformSystem::Init runs the start-up once: the option words of the command line, the boot
// device and the prefix every relative file name is opened under, the region and the display
// standard, the video mode, the I/O-processor reboot and module loads, the pad, multitap,
// steering-wheel and memory-card libraries, the system timer and the language. Poll runs once per
// displayed frame: the pad manager, the wheel exchange and the controller assignment, then the
// decision whether the main loop goes on.
//
// The object is a local of the game's main; gpPlatformSystem points at it from its construction
// until main returns. The start-up's results are program-wide words below; they do not change
// after start-up. Words that other modules own (the demo's exit request, the launcher's language,
// the track folder, the game-state keeper's start-up word) are reached through gPlatformLinks,
// which each owner points at its own word; a null link reads as 0. The services of the graphics
// engine and the input that the start-up and the poll call are reached through
// gPlatformServices, which the program's main fills.
//
// Main thread only.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"

// The option words of the command line, kept as the console kept them: one text area with the
// words one after another (each with its terminator) and a null-ended table of pointers into it.
struct OptionList {
  static constexpr int kTextSize = 1000;
  static constexpr int kMaxWords = 100;

  s32 mCount = 0;
  char mText[kTextSize] = {};
  const char* mpWords[kMaxWords + 1] = {};

  void Clear();
  // Appends argv[0..argc-1] in order; stops at the first word that finds the table full or does
  // not fit in the text area with its terminator. Returns the number of words added.
  int AddArgs(int argc, char** argv);
  // 1 when the list holds the word, compared without regard to case, else 0.
  int Has(const char* word) const;
};

// Boot devices.
constexpr s32 kBootDeviceHost = 0;       // host file server
constexpr s32 kBootDeviceDisc = 1;       // the disc
constexpr s32 kBootDeviceUsb = 2;        // USB storage
constexpr s32 kBootDeviceDebugger = 3;   // debugger file server ("snfile:")
constexpr s32 kBootDeviceHostAndCd = 4;  // host file server, with the disc library started too

// Display standards as the graphics engine numbers them.
constexpr s32 kDisplayStandardNtsc = 2;
constexpr s32 kDisplayStandardPal = 3;

// Region rows; kRegionNone until DetectRegion runs.
constexpr s32 kRegionCount = 4;
constexpr s32 kRegionNone = 4;
constexpr s32 kRegionJapan = 3;

struct RegionRow {
  s32 mRegion;
  const char* mProductCode;
  s32 mRegionCode;
  s32 mNtsc;
  s32 mTextWord;  // 1 only for the Japanese row: eastern font and text set
};
extern const RegionRow kRegionTable[kRegionCount];

// Console language numbers.
constexpr s32 kLanguageJapanese = 0;
constexpr s32 kLanguageEnglish = 1;
constexpr s32 kLanguageFrench = 2;
constexpr s32 kLanguageSpanish = 3;
constexpr s32 kLanguageGerman = 4;
constexpr s32 kLanguageItalian = 5;
constexpr s32 kLanguageDutch = 6;

constexpr double kPlatformCpuClockHz = 294912000.0;
constexpr u32 kPlatformRandomSeed = 825397575u;  // 0x31329147
constexpr float kSystemTimerHz = 200.0f;
constexpr u32 kBootPictureWorkSize = 1048576u;
constexpr int kBootPictureSteps = 32;
constexpr u32 kBootPictureBrightnessStep = 4;
constexpr u32 kBootPictureAlpha = 0x80;
constexpr u32 kLegalPictureBusyPasses = 400000000u;

// Pad word bits (1 = held) of the first pad, as the poll reads them.
constexpr u16 kPadWordL2 = 1u << 0;
constexpr u16 kPadWordL1 = 1u << 2;
constexpr u16 kPadWordSelect = 1u << 8;
constexpr u16 kPadWordStart = 1u << 11;

class PlatformSystem {
 public:
  // Option list emptied, region none, language English, switches 0.
  PlatformSystem();

  // The whole start-up sequence (platform_system.cpp lists its steps).
  void Init(int argc, char** argv);
  // One step per displayed frame: 0 ends the main loop, 1 goes on. Also 0 once the host's --frames
  // limit is reached, so a headless run ends after its frames.
  int Poll();
  // Seconds since the system timer was last reset (0.0 while the cycle count reads 0).
  f32 GetTime();
  f32 GetFieldRate() const { return mFieldRate; }
  void Shutdown() {}

  // Start-up steps, public so tests can run them one at a time.
  void ChooseBootDevice(int argc, char** argv);
  void GetDevicePrefix(s32 device, int argc, char** argv);
  void DetectRegion(const char* bootName);
  void PickLanguage();
  void InitVideoMode();
  void ShowBootPicture();
  void RebootIopAndLoadModules();
  void LoadUsbKeyboardModule(const char* path);

  // Fields in the console object's order; the first two are the command-line switches.
  s32 mMetrics = 0;
  s32 mProfile = 0;
  s32 mForceNtsc = 0;
  s32 mForceJapanese = 0;
  OptionList mOptions;
  s32 mDisplayWidth = 512;
  s32 mDisplayHeight = 512;
  s32 mDisplayStandard = kDisplayStandardPal;
  f32 mFieldRate = 50.0f;
  f64 mCpuClock = kPlatformCpuClockHz;
  u64 mLastCycleCount = 0;
  s32 mRegion = kRegionNone;
  s32 mLanguage = kLanguageEnglish;

  // Host bookkeeping, for tests and diagnostics.
  s32 mVideoModeCount = 0;    // InitVideoMode runs
  s32 mBootPictureCount = 0;  // ShowBootPicture runs
};

extern PlatformSystem* gpPlatformSystem;

// Program-wide platform words, settled by the start-up.
extern s32 BootDevice;
extern s32 RetailDisc;
extern char DevicePrefix[256];
extern s32 NtscDisplay;
extern s32 RegionTextWord;  // 1 only for the Japanese row
extern s32 RegionCode;
extern u16 LastPadWord;
extern s32 ScreenGrabCounter;
extern s16 UsbKeyboard;
extern s32 BootPictureShown;
extern s32 UsbKeyboardMarkerFound;  // the marker file "DEBUG/USBKEY.IRX" could be opened

// Words of other modules that the start-up and the poll read.
struct PlatformSystemLinks {
  const s32* mpDemoExitRequested = nullptr;  // main (the demo's end)
  const u16* mpLaunchLanguage = nullptr;     // main (the launcher's first number)
  const s32* mpStartupWord = nullptr;        // game-state keeper: the poll never ends the loop while set
  const char* mpTrackFolder = nullptr;       // kernel: names the screen grabs
  const s32* mpInGameMenuShown = nullptr;    // in-game menu render: the wheel's mode
  QZ_LINK_ENTRIES(mpDemoExitRequested, mpLaunchLanguage, mpStartupWord, mpTrackFolder, mpInGameMenuShown)
};
extern PlatformSystemLinks gPlatformLinks;

// Services of the subsystems above core, called by the start-up and the poll in their order. An
// empty entry does nothing; an empty query reads as no pad and no controller.
struct PlatformSystemServices {
  // Graphics engine: the video mode with draw environment 0 and a cleared screen (interlaced,
  // frame mode, 32-bit colour and depth), then display buffer 0 shown and cleared.
  void (*mSetVideoMode)(s32 width, s32 height, s32 standard) = nullptr;
  void (*mShowDisplay)() = nullptr;
  void (*mUploadVuMicrocode)() = nullptr;
  // The image-processing unit's start (with its DMA handler when asked); a still image decoded
  // into the picture area of video memory through `work` (1 MiB), true when it was; the decoded
  // picture drawn over the screen modulated by (brightness, brightness, brightness).
  void (*mInitImageUnit)(bool installHandler) = nullptr;
  bool (*mDecodePicture)(const void* image, void* work, s32 width, s32 height) = nullptr;
  void (*mDrawPicture)(s32 screenWidth, s32 screenHeight, s32 width, s32 height, u32 alpha, u32 brightness) = nullptr;
  void (*mScreenDump)(const char* name) = nullptr;
  // Input: the pad manager's start and enumeration with the wheel's start; once per poll the pad
  // manager, the wheel exchange and the controller assignment.
  void (*mStartControllers)() = nullptr;
  void (*mUpdateControllers)() = nullptr;
  // The key word of the first listed pad (1 = held), 0 without one.
  u16 (*mFirstPadKeys)() = nullptr;
  // The first player's combined input: false without a controller; else true, with its key word
  // (0 when it has no input yet) in *keys.
  bool (*mFirstPlayerKeys)(u16* keys) = nullptr;
  QZ_LINK_ENTRIES(mSetVideoMode, mShowDisplay, mUploadVuMicrocode, mInitImageUnit, mDecodePicture, mDrawPicture,
                  mScreenDump, mStartControllers, mUpdateControllers, mFirstPadKeys, mFirstPlayerKeys)
};
extern PlatformSystemServices gPlatformServices;

// Resets every program-wide word above and the links to their values before start-up (tests).
void ResetPlatformWordsForTest();

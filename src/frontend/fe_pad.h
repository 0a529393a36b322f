// The frontend's pad reader: one record per controller port with the buttons in the frontend's
// own bit layout, newly pressed (with auto-repeat) and released words, and a controller-kind
// mask; and the controller snapshot that multiplayer choices check the players against.
//
// The ports are read through a source (the controller assignment by default; tests script it).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kFEPadPorts = 4;

// Frontend button bits.
enum FEButton : uint16_t {
  kFEButtonUp = 0x1,
  kFEButtonDown = 0x2,
  kFEButtonLeft = 0x4,
  kFEButtonRight = 0x8,
  kFEButtonStart = 0x10,
  kFEButtonConfirm = 0x40,
  kFEButtonSquare = 0x80,
  kFEButtonBack = 0x100,
  kFEButtonCircle = 0x200,
  kFEButtonL1 = 0x1000,
  kFEButtonL2 = 0x2000,
  kFEButtonR1 = 0x4000,
  kFEButtonR2 = 0x8000,
};

// Controller-kind mask bits.
enum FEPadKind : int32_t {
  kFEKindPressurePad = 0x1,
  kFEKindAnalogPad = 0x2,
  kFEKindWheelA = 0x4,
  kFEKindWheelB = 0x8,
  kFEKindWheelOff = 0x10,
  kFEKindUnsupported = 0x20,
};
constexpr int32_t kFEKindPad = 0x3, kFEKindWheel = 0xC, kFEKindSupported = 0xF;

constexpr int32_t kFEPadStateNone = 0, kFEPadStateAbsent = 1, kFEPadStateReady = 3;
constexpr uint8_t kFEPadFirstDelay = 24, kFEPadRepeatInterval = 8;
constexpr uint8_t kFEPadCounterHeld = 254, kFEPadCounterUp = 255;

struct FEPadRecord {
  uint16_t mHeld;
  uint16_t mPrevious;
  uint16_t mPressed;
  uint16_t mReleased;
  uint8_t mRepeat[16];
  uint8_t mFirstDelay;
  uint8_t mInterval;
  uint8_t mPort;
  uint8_t mPad;
  int32_t mFlags;  // bit 0: auto-repeat
  int32_t mState;
  int32_t mKind;
};
static_assert(sizeof(FEPadRecord) == 40);
static_assert(offsetof(FEPadRecord, mFlags) == 28);

// What the reader asks of a port. Pad types: -1 none, 1-6 as the pad library reports them;
// wheel kinds: -1 none, 7-10 wheels, 11 a switched-off wheel.
struct FEPadSource {
  uint16_t (*mButtons)(int port) = nullptr;  // the controller assignment's button word
  int32_t (*mPadType)(int port) = nullptr;
  int32_t (*mWheelKind)(int port) = nullptr;
  int32_t (*mMultitap)() = nullptr;  // 1 multitap in port 0, 2 in port 1, else 0
};
// The controller assignment as the source.
FEPadSource DefaultFEPadSource();

// The source the frontend opens its reader on (the default unless replaced).
void SetFEPadSource(const FEPadSource& source);
const FEPadSource& CurrentFEPadSource();

// The frontend's button word of a controller's: one group per frame (directions first).
uint16_t MapFEButtons(uint16_t buttons, bool japanese);
// The kind mask of a port's pad type and wheel kind.
int32_t FEPadKindOf(int32_t padType, int32_t wheelKind);

class FEPadReader {
 public:
  void Open(int ports, const FEPadSource& source);
  void Close();
  void Poll();
  // The record of a port, or null outside the ports (or when closed).
  FEPadRecord* Record(int port);
  int ReadyPorts() const { return mReady; }
  int Ports() const { return mPorts; }

 private:
  FEPadRecord* mpRecords = nullptr;
  int mPorts = 0;
  uint32_t mUpdateMask = 0;
  int mReady = 0;
  FEPadSource mSource;
};

// Snapshot of the four ports when a choice of players begins.
struct FEControllerSnapshot {
  struct Entry {
    FEPadRecord* mpRecord;
    int32_t mKind;
    int32_t mPort;  // -1 when there was no record
  } mEntries[kFEPadPorts];
};
void SnapshotControllers(FEPadReader& reader, FEControllerSnapshot* snapshot);

extern FEPadReader gFEPadReader;

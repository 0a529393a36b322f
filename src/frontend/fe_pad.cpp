/*
 * Turns the raw button word of each controller port into frontend buttons with press, release and
 * auto-repeat. Open copies a source and allocates one record per port; each Poll then asks that
 * source for a port's kind and buttons and updates the record in place. Repeat counters count
 * polls, so the timing depends on how often Poll runs. Record and SnapshotControllers hand out
 * pointers into the same array, which die with the next Open or Close.
 */
#include "frontend/fe_pad.h"

#include <cstring>

#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "input/controller_assignment.h"
#include "input/pad_manager.h"

FEPadReader gFEPadReader;

namespace {

// The controller's button bits (as the input record carries them).
constexpr uint16_t kPadL2 = 0x1, kPadR2 = 0x2, kPadL1 = 0x4, kPadR1 = 0x8;
constexpr uint16_t kPadTriangle = 0x10, kPadCircle = 0x20, kPadCross = 0x40, kPadSquare = 0x80;
constexpr uint16_t kPadStart = 0x800, kPadUp = 0x1000, kPadRight = 0x2000, kPadDown = 0x4000, kPadLeft = 0x8000;
constexpr int32_t kAutoRepeatFlag = 1;

uint16_t AssignmentButtons(int port) {
  // The button word is stored high byte first: bytes 0x10 and 0x40 give 0x1040, Up with Cross. A
  // port without input reads as nothing pressed.
  const u8* in = GetControllerAssignment()->GetInput(port, kSourceCombined);
  return in ? static_cast<uint16_t>((in[2] << 8) | in[3]) : 0;
}
int32_t AssignmentPadType(int port) { return GetControllerAssignment()->GetControllerType(port, kSourcePad); }
int32_t AssignmentWheelKind(int port) { return GetControllerAssignment()->GetControllerType(port, kSourceWheel); }
// A multitap in port 0 wins, so with both connected the answer is 1.
int32_t AssignmentMultitap() {
  if (PadManager().IsMultitapConnected(0)) return 1;
  return PadManager().IsMultitapConnected(1) ? 2 : 0;
}

}  // namespace

FEPadSource DefaultFEPadSource() {
  FEPadSource s;
  s.mButtons = AssignmentButtons;
  s.mPadType = AssignmentPadType;
  s.mWheelKind = AssignmentWheelKind;
  s.mMultitap = AssignmentMultitap;
  return s;
}

namespace {
FEPadSource gSource = DefaultFEPadSource();
}
// Open copies its source, so replacing this one has no effect on a reader already open.
void SetFEPadSource(const FEPadSource& source) { gSource = source; }
const FEPadSource& CurrentFEPadSource() { return gSource; }

// Directions may combine with each other but mask the rest; then one face button wins in the order
// Cross, Triangle, Square, Circle; shoulder buttons and Start combine last. Up with Cross gives
// just Up, so pressing a direction while Cross is held makes Poll report that button as released.
uint16_t MapFEButtons(uint16_t b, bool japanese) {
  uint16_t out = 0;
  if (b & kPadUp) out |= kFEButtonUp;
  if (b & kPadDown) out |= kFEButtonDown;
  if (b & kPadLeft) out |= kFEButtonLeft;
  if (b & kPadRight) out |= kFEButtonRight;
  if (out) return out;
  if (b & kPadCross) return japanese ? kFEButtonBack : kFEButtonConfirm;
  if (b & kPadTriangle) return japanese ? kFEButtonCircle : kFEButtonBack;
  if (b & kPadSquare) return kFEButtonSquare;
  if (b & kPadCircle) return japanese ? kFEButtonConfirm : kFEButtonCircle;
  if (b & kPadL1) out |= kFEButtonL1;
  if (b & kPadR1) out |= kFEButtonR1;
  if (b & kPadL2) out |= kFEButtonL2;
  if (b & kPadR2) out |= kFEButtonR2;
  if (b & kPadStart) out |= kFEButtonStart;
  return out;
}

// A port may hold a pad and a wheel at once (a USB wheel assigned beside the pad): the mask holds
// both. An unsupported pad stops the check; its wheel is not looked at.
int32_t FEPadKindOf(int32_t padType, int32_t wheelKind) {
  int32_t kind = 0;
  switch (padType) {
    case kControllerPressurePad:
      kind = kFEKindPressurePad;
      break;
    case kControllerAnalogPad:
      kind = kFEKindAnalogPad;
      break;
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
      return kFEKindUnsupported;
    default:
      break;
  }
  switch (wheelKind) {
    case 7:
    case 9:
      return kind | kFEKindWheelA;
    case 8:
    case 10:
      return kind | kFEKindWheelB;
    case kControllerWheelOff:
      return kind | kFEKindWheelOff;
    default:
      return kind;
  }
}

void FEPadReader::Open(int ports, const FEPadSource& source) {
  Close();
  if (ports <= 0 || ports > kFEPadPorts) return;
  mpRecords = static_cast<FEPadRecord*>(FEAlloc(sizeof(FEPadRecord) * static_cast<size_t>(ports)));
  if (!mpRecords) return;
  mPorts = ports;
  mSource = source;
  mUpdateMask = (1u << ports) - 1u;
  mReady = 0;
  for (int p = 0; p < ports; ++p) {
    FEPadRecord& r = mpRecords[p];
    r.mFirstDelay = kFEPadFirstDelay;
    r.mInterval = kFEPadRepeatInterval;
    r.mFlags = kAutoRepeatFlag;
    // This matches neither state Poll can find, so the first Poll always takes the state-change
    // branch.
    r.mState = kFEPadStateNone;
    r.mPort = static_cast<uint8_t>(p);
  }
}

void FEPadReader::Close() {
  FEFree(mpRecords);
  mpRecords = nullptr;
  mPorts = 0;
  mReady = 0;
}

FEPadRecord* FEPadReader::Record(int port) {
  return mpRecords && port >= 0 && port < mPorts ? &mpRecords[port] : nullptr;
}

void FEPadReader::Poll() {
  if (!mpRecords) return;
  mReady = 0;
  gFEMultitapWord = mSource.mMultitap ? mSource.mMultitap() : 0;
  for (int p = 0; p < mPorts; ++p) {
    FEPadRecord& r = mpRecords[p];
    const int32_t padType = mSource.mPadType ? mSource.mPadType(p) : -1;
    const int32_t wheel = mSource.mWheelKind ? mSource.mWheelKind(p) : -1;
    r.mKind = FEPadKindOf(padType, wheel);
    // Any nonzero kind counts as ready, even an unsupported pad (0x20), so a caller that needs a
    // usable controller must test mKind too.
    const int32_t state = r.mKind ? kFEPadStateReady : kFEPadStateAbsent;
    if (state != r.mState) {
      // A controller that comes or goes does not repeat what was already held.
      r.mState = state;
      // The counter runs down from 254 like any other delay, which puts the next repeat far beyond
      // the usual 24 polls.
      for (int bit = 0; bit < 16; ++bit)
        if (r.mHeld & (1u << bit)) r.mRepeat[bit] = kFEPadCounterHeld;
      r.mPrevious = r.mHeld;
    }
    // A port that is not ready keeps its last button words, so mState has to be checked before
    // they are read.
    if (r.mState != kFEPadStateReady) continue;
    ++mReady;
    if (!(mUpdateMask & (1u << p))) continue;
    r.mPrevious = r.mHeld;
    r.mPressed = r.mReleased = 0;
    r.mHeld = MapFEButtons(mSource.mButtons ? mSource.mButtons(p) : 0, gFEJapaneseRegion);
    for (int bit = 0; bit < 16; ++bit) {
      const uint16_t m = static_cast<uint16_t>(1u << bit);
      const bool now = r.mHeld & m, before = r.mPrevious & m;
      if (now && !before) {
        // The press is reported at once; the next 24 polls count the delay down and the 25th
        // reports it again. With the interval of 8, later repeats come every ninth poll.
        r.mRepeat[bit] = r.mFirstDelay;
        r.mPressed |= m;
      } else if (!now && before) {
        r.mRepeat[bit] = kFEPadCounterUp;
        r.mReleased |= m;
      } else if (now && (r.mFlags & kAutoRepeatFlag)) {
        if (r.mRepeat[bit]) {
          --r.mRepeat[bit];
        } else {
          r.mRepeat[bit] = r.mInterval;
          r.mPressed |= m;
        }
      }
    }
  }
  // Back on the first controller backs out for everybody.
  FEPadRecord& first = mpRecords[0];
  // Only the pressed word is shared. The other ports' held words stay as read, so no release
  // follows.
  if (first.mState == kFEPadStateReady && (first.mPressed & kFEButtonBack))
    for (int p = 1; p < mPorts; ++p)
      if (mpRecords[p].mState == kFEPadStateReady) mpRecords[p].mPressed |= kFEButtonBack;
}

// All four entries are filled however many ports are open; one that is closed or not ready gets
// null, kind 0 and port -1.
void SnapshotControllers(FEPadReader& reader, FEControllerSnapshot* snapshot) {
  if (!snapshot) return;
  for (int p = 0; p < kFEPadPorts; ++p) {
    FEPadRecord* r = reader.Record(p);
    const bool ready = r && r->mState == kFEPadStateReady;
    snapshot->mEntries[p] = {ready ? r : nullptr, ready ? r->mKind : 0, ready ? p : -1};
  }
}

/*
 * Turns each frame's pad records into a fading panel with two texts, and decides whose input the
 * frontend may use. InspectMessageDialog stores the records in mpPads, which the snapshot, event
 * and dismissal functions read, so it has to run before them in a frame. SnapshotControllers keeps
 * a reference copy; PlayerEvent compares the current records with it and raises mProblem on a
 * mismatch. A later inspection shows that problem if Port0Event last found a supported pad, and
 * DismissMessageDialog clears it.
 */
#include "frontend/fe_message_dialog.h"

#include <initializer_list>

#include "frontend/fe_element.h"
#include "frontend/fe_screen.h"
#include "input/controller_assignment.h"

FEMessageDialog gFEMessageDialog;

namespace {

constexpr int32_t kPanelLayer = 62, kPanelDepth = 0x60020000;
constexpr int32_t kFadeStep = 16;
constexpr int32_t kTextX = 88, kTextCentreY = 218;

intptr_t Msg(FEElement* e, int32_t m, intptr_t a = 0, intptr_t b = 0) { return SendElementMessage(e, m, a, b); }
int32_t Kind(const FEPadRecord* r) { return r ? r->mKind : 0; }

// The port is zero-based and shown one higher: port 0 reads as 1.
void ShowTexts(FEMessageDialog* d, int32_t first, int32_t port, int32_t second) {
  Msg(d->mpText1, FEMSG_SETTEXT, first);
  Msg(d->mpText1, FEMSG_SETTEXTPARAM, kFEPortParamSlot, port + 1);
  Msg(d->mpText2, FEMSG_SETTEXT, second);
}

// Blank text counts as no height, so a lone first text is centred by itself.
int32_t TextHeight(FEElement* t) {
  if (Msg(t, FEMSG_GETTEXTID) == kFEBlankText) return 0;
  return static_cast<int32_t>(Msg(t, FEMSG_GETBOTTOM) - Msg(t, FEMSG_GETY));
}

void DefaultSwap(int a, int b) { GetControllerAssignment()->Swap(a, b); }

}  // namespace

// A replacement for mSwapWheels has to be installed after this call, which puts the default back.
// On a false return, the elements that were made stay in the struct for DestroyMessageDialog.
bool CreateMessageDialog(FEMessageDialog* d, FEFont* font) {
  if (!d) return false;
  *d = FEMessageDialog{};
  d->mSwapWheels = DefaultSwap;
  d->mpPanel = CreateImageElement(nullptr, "New/Dialogs/Small", 0, 0, 512, 512, 0, kPanelLayer);
  Msg(d->mpPanel, FEMSG_SETDEPTH, kPanelDepth);
  Msg(d->mpPanel, FEMSG_SETALPHA, 0);
  d->mpText1 = CreateTextBox(d->mpPanel, kTextX, 158, 336, 100, kFEBlankText, font, 0, -1);
  d->mpText2 = CreateTextBox(d->mpPanel, kTextX, 210, 336, 100, kFEBlankText, font, 0, -1);
  return d->mpPanel && d->mpText1 && d->mpText2;
}

void DestroyMessageDialog(FEMessageDialog* d) {
  if (!d) return;
  DestroyElement(d->mpPanel);
  d->mpPanel = d->mpText1 = d->mpText2 = nullptr;
}

void InspectMessageDialog(FEMessageDialog* d, FEPadRecord* const pads[kFEPadPorts]) {
  if (!d) return;
  int32_t unsupported = -1;
  for (int p = 0; p < kFEPadPorts; ++p) {
    d->mpPads[p] = pads[p];
    // The lowest port with an unsupported pad is the one named in the text.
    if (unsupported < 0 && (Kind(pads[p]) & kFEKindUnsupported)) unsupported = p;
  }
  d->mInputBlocked = unsupported >= 0;
  if (d->mInputBlocked) {
    // With the records dropped, Port0Event and IdleEvent return null, PlayerEvent sees empty ports
    // and back cannot dismiss. The next call fills them again.
    for (FEPadRecord*& r : d->mpPads) r = nullptr;
    d->mAlpha = d->mAlpha + kFadeStep > kFEAlphaFull ? kFEAlphaFull : d->mAlpha + kFadeStep;
    ShowTexts(d, kFETextUnsupportedPad, unsupported, kFEBlankText);
  } else if (d->mProblem && d->mTookInput) {
    d->mAlpha = d->mAlpha + kFadeStep > kFEAlphaFull ? kFEAlphaFull : d->mAlpha + kFadeStep;
    bool anySupported = false;
    // The line about pressing back appears only while some port has a supported pad to press it
    // on.
    for (const FEPadRecord* r : d->mpPads) anySupported = anySupported || (Kind(r) & kFEKindSupported);
    ShowTexts(d, d->mLostWheel ? kFETextLostWheel : kFETextLostPad, d->mPortToShow,
              anySupported ? kFETextPressBack : kFEBlankText);
  } else {
    // The texts are left as they are, so the last message stays readable while it fades out.
    d->mAlpha = d->mAlpha - kFadeStep < 0 ? 0 : d->mAlpha - kFadeStep;
  }
  if (d->mAlpha <= 0) {
    Msg(d->mpPanel, FEMSG_SETALPHA, 0);
    return;
  }
  for (FEElement* e : {d->mpPanel, d->mpText1, d->mpText2}) Msg(e, FEMSG_SETALPHA, d->mAlpha);
  const int32_t h1 = TextHeight(d->mpText1), h2 = TextHeight(d->mpText2);
  // Centres both texts as one block: heights 40 and 20 give y1 = 218 - 30 = 188, and the second
  // text starts at 228.
  const int32_t y1 = kTextCentreY - (h1 + h2) / 2;
  Msg(d->mpText1, FEMSG_SETPOS, kTextX, y1);
  Msg(d->mpText2, FEMSG_SETPOS, kTextX, y1 + h1);
  Msg(d->mpPanel, FEMSG_DRAW);
}

void SnapshotControllers(FEMessageDialog* d) {
  if (!d) return;
  for (int p = 0; p < kFEPadPorts; ++p) {
    FEPadRecord* r = d->mpPads[p];
    // An empty port is stored as null, kind 0, port -1. PlayerEvent compares the stored index with
    // the record's mPort, so the record at index p must carry port p.
    d->mSnapshot.mEntries[p] = {r, Kind(r), r ? p : -1};
  }
}

FEPadRecord* PlayerEvent(FEMessageDialog* d, int32_t player) {
  if (!d || player < 0 || player >= kFEPadPorts) return nullptr;
  const FEControllerSnapshot::Entry& was = d->mSnapshot.mEntries[player];
  FEPadRecord* now = d->mpPads[player];
  const int32_t kind = Kind(now);
  // A pad where a wheel was fails; a port that holds a pad and its wheel together still fits.
  const bool padForWheel = (kind & kFEKindPad) && !(kind & kFEKindWheel) && (was.mKind & kFEKindWheel);
  // Besides a missing or different record, a supported kind bit that the snapshot lacked also
  // fails the player.
  bool failed =
      !now || now != was.mpRecord || now->mPort != was.mPort || padForWheel || (kind & ~was.mKind & kFEKindSupported);
  int32_t failing = player;
  // Lower ports count too: if port 0 has emptied, asking for player 2 fails with port 0 to show
  // and player 2 as the problem's owner.
  for (int32_t j = 0; j < player && !failed; ++j)
    if (d->mSnapshot.mEntries[j].mpRecord && !d->mpPads[j]) {
      failed = true;
      failing = j;
    }
  if (failed) {
    const FEControllerSnapshot::Entry& f = d->mSnapshot.mEntries[failing];
    d->mProblem = 1;
    d->mProblemPlayer = player;
    d->mPortToShow = f.mPort >= 0 ? f.mPort : failing;
    // The wheel text is chosen when either the snapshot or the current record of the failing port
    // has a wheel.
    d->mLostWheel =
        (f.mKind & kFEKindWheel) || ((Kind(d->mpPads[failing]) & kFEKindWheel) && !(f.mKind & kFEKindWheel));
    return nullptr;
  }
  // Only the player whose check raised the problem clears it here, so another player's success
  // doesn't hide the message.
  if (d->mProblem && d->mProblemPlayer == player) d->mProblem = 0;
  return now;
}

// Stops at the first player that fails, leaving that player's problem set; a negative n gives
// null.
FEPadRecord* PlayersUpToEvent(FEMessageDialog* d, int32_t n) {
  FEPadRecord* r = nullptr;
  for (int32_t i = 0; i <= n; ++i)
    if (!(r = PlayerEvent(d, i))) return nullptr;
  return r;
}

FEPadRecord* Port0Event(FEMessageDialog* d) {
  if (!d || d->mInputBlocked) return nullptr;
  FEPadRecord* r = d->mpPads[0];
  FEPadRecord* event = Kind(r) & kFEKindSupported ? r : nullptr;
  d->mTookInput = event != nullptr;
  return event;
}

// Unlike Port0Event, this leaves mTookInput alone.
FEPadRecord* IdleEvent(FEMessageDialog* d, bool idle, int32_t assignedPort) {
  if (!d || !idle || assignedPort != 0) return nullptr;
  FEPadRecord* r = d->mpPads[0];
  return Kind(r) & kFEKindSupported ? r : nullptr;
}

int32_t DismissMessageDialog(FEMessageDialog* d) {
  if (!d) return 0;
  for (const FEPadRecord* r : d->mpPads) {
    if (!r || !(r->mPressed & kFEButtonBack)) continue;
    d->mProblem = 0;
    ReassignControllers(d);
    if (d->mCloseWaitDialog) d->mCloseWaitDialog();
    return 1;
  }
  return 0;
}

// Pads take bits 0-3 and wheels bits 4-7, a wheel winning over a pad on the same port: a pad on
// port 0 and a wheel on port 1 give 1 + 32 = 33.
int32_t SnapshotKindsMask(const FEMessageDialog* d) {
  int32_t mask = 0;
  for (int i = 0; d && i < kFEPadPorts; ++i) {
    const int32_t kind = d->mSnapshot.mEntries[i].mKind;
    if (kind & kFEKindWheel)
      mask |= 1 << (i + 4);
    else if (kind & kFEKindPad)
      mask |= 1 << i;
  }
  return mask;
}

void ReassignControllers(FEMessageDialog* d) {
  if (!d || !d->mSwapWheels) return;
  for (int i = 0; i < kFEPadPorts; ++i) {
    if (d->mpPads[i]) continue;
    for (int32_t want : {kFEKindWheel, static_cast<int32_t>(kFEKindWheelOff)}) {
      int found = -1;
      // Searches from the highest port down to just above the empty one: with port 0 empty and
      // wheels on 1 and 3, ports 0 and 3 are swapped.
      for (int j = kFEPadPorts - 1; j > i && found < 0; --j)
        if (Kind(d->mpPads[j]) & want) found = j;
      if (found >= 0) {
        d->mSwapWheels(i, found);
        break;
      }
    }
  }
}

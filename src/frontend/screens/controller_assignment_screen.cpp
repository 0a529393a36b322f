/*
 * Lets players switch steering wheels off and hand them from one port to another. On entry,
 * switched-off table entries are flipped back and their ports go onto the shelf, so while the
 * screen is open the shelf alone records which wheels are off; leaving either flips the shelved
 * entries again or restores the saved table. Each Update first catches up with table changes made
 * elsewhere, then rebuilds the rows, prunes the shelf, handles input and finally moves wheels out
 * of hidden ports. The shelf and the wheel flags are kept by port, so they must follow whenever
 * entries move.
 */
#include "frontend/screens/controller_assignment_screen.h"

#include <utility>

#include "frontend/fe_element.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_picture_names.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/controller_screens.h"
#include "frontend/screens/screen_kit.h"
#include "input/controller_assignment.h"

namespace {

// The row number is added to the first player text, so the four label ids must be consecutive: 59
// to 62.
constexpr int32_t kFirstPlayerText = 59, kTakeWheelText = 624, kShelveText = 625;
constexpr int32_t kDimAlpha = 32;

// This is the live table and not a copy; a caller that needs the old values must save them first.
int32_t* Table() { return GetControllerAssignment()->mWheelEntry; }
bool HoldsWheel(int32_t port) { return FEPortKind(port) & kFEKindWheel; }
bool HoldsPad(int32_t port) { return FEPortKind(port) & kFEKindPad; }

void Turn(FEElement* e, int32_t alpha, int32_t angle) {
  SendElementMessage(e, FEMSG_SETALPHA, alpha);
  SendElementMessage(e, FEMSG_SETANGLE, angle);
}

int32_t WheelAngleOf(int32_t port) { return FEWheelAngle(gFEWheelGlue.mInput ? gFEWheelGlue.mInput(port) : nullptr); }

}  // namespace

void FEControllerAssignmentScreen::PushShelf(int32_t port) {
  if (mShelfCount < kFEPadPorts) mShelf[mShelfCount++] = port;
}

int32_t FEControllerAssignmentScreen::PopShelf() { return mShelfCount > 0 ? mShelf[--mShelfCount] : -1; }

bool FEControllerAssignmentScreen::OnShelf(int32_t port) const {
  // Only the first mShelfCount slots count; those above them may still hold old ports.
  for (int32_t k = 0; k < mShelfCount; ++k)
    if (mShelf[k] == port) return true;
  return false;
}

int32_t FEControllerAssignmentScreen::Init() {
  BeginScreen(this, 352, kFEOptionsStyle);
  if (!mpRoot) return 0;
  static constexpr int32_t kLabels[] = {59, 60, 61, 62, -1};
  static constexpr int32_t kValues[] = {kFEBlankText, kFEBlankText, kFEBlankText, kFEBlankText, -1};
  mpLabels = CreateMenuWidget(mpRoot, 120, 130, 150, 270, kLabels, FEFontIn(kFEListFontSlot));
  // The labels and values are two lists acting as one: the labels take the input, the values show
  // the bar, and Update copies the highlighted row across.
  SetSelectorBarShown(mpLabels, false);
  bool ok = mpLabels != nullptr;
  for (int32_t i = 0; i < kFEPadPorts; ++i) {
    const int32_t y = SelectorRowY(mpLabels, i);
    // Shelf pictures belong to shelf positions and not to ports, 34 apart from x 316: 316, 350,
    // 384 and 418.
    mpShelf[i] = CreateRotatedImageElement(mpRoot, fe_pictures::kSmallWheel, 316 + 34 * i, 396, 32, 32, 16, 16, 0, 0,
                                           kFEOverBackgroundLayer);
    mpPads[i] = CreateImageElement(mpRoot, fe_pictures::kPad, 300, y - 4, 32, 32, 0, kFEOverBackgroundLayer);
    mpWheels[i] = CreateRotatedImageElement(mpRoot, fe_pictures::kSmallWheel, 356, y + 12, 32, 32, 16, 16, 0, 0,
                                            kFEOverBackgroundLayer);
    ok = ok && mpShelf[i] && mpPads[i] && mpWheels[i];
  }
  mpValues = CreateMenuWidget(mpRoot, 360, 130, 150, 270, kValues, FEFontIn(kFEListFontSlot));
  SetSelectorBarShown(mpValues, true);
  SetSelectorLeftPadding(mpValues, -1);
  SetSelectorAllToggles(mpValues, 1);
  for (int32_t i = 0; i < kFEPadPorts; ++i) {
    SetSelectorRowRightArrowOffset(mpValues, i, 7);
    SetSelectorRowLeftArrowX(mpValues, i, -56);
  }
  return ok && mpValues;
}

void FEControllerAssignmentScreen::OnEnter() {
  SetHintText(kFEHintConfirm, kFETextAccept, true);
  mShelfCount = 0;
  mConfirmed = 0;
  ControllerAssignment* a = GetControllerAssignment();
  for (int32_t i = 0; i < kFEPadPorts; ++i) {
    mWheelFlags[i] = HoldsWheel(i);
    // Saved before the flip below, so backing out also brings back the switched-off entries.
    mSavedEntries[i] = a->mWheelEntry[i];
    // A negative entry is the NOT of the device index: -3 stands for device 2, switched off. Ports
    // are shelved in rising order, so the highest one is the first to be taken back.
    if (a->mWheelEntry[i] < 0) {
      mWheelFlags[i] = 0;
      a->FlipEntryBack(i);
      PushShelf(i);
    }
    // Copied after the flip; otherwise FollowTable would take the flip for a change made
    // elsewhere.
    mCurrentEntries[i] = a->mWheelEntry[i];
  }
  SetHintText(kFEHintLeftRight, kShelveText, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintLeftRight, true, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEControllerAssignmentScreen::OnLeave() {
  ControllerAssignment* a = GetControllerAssignment();
  // Confirming keeps the swaps and switches off what is still shelved. Backing out writes the
  // saved entries over everything, which undoes the swaps too.
  if (mConfirmed) {
    for (int32_t k = 0; k < mShelfCount; ++k) a->FlipEntry(mShelf[k]);
  } else {
    for (int32_t i = 0; i < kFEPadPorts; ++i) a->mWheelEntry[i] = mSavedEntries[i];
  }
  ShowHint(kFEHintUpDown, true, true);
}

// A reassignment or swap elsewhere moved wheels between ports: the shelf and the flags follow
// their wheels.
void FEControllerAssignmentScreen::FollowTable() {
  const int32_t* table = Table();
  bool changed = false;
  for (int32_t i = 0; i < kFEPadPorts; ++i) changed = changed || table[i] != mCurrentEntries[i];
  if (!changed) return;
  // Finds the port that now holds a device, or -1 if no port does, in which case the shelf or flag
  // is left as it was.
  auto portOf = [&](int32_t entry) {
    for (int32_t j = 0; j < kFEPadPorts; ++j)
      if (table[j] == entry) return j;
    return -1;
  };
  for (int32_t k = 0; k < mShelfCount; ++k) {
    // The old entry identifies the wheel. If entries 0 and 1 have changed places and port 0 was
    // shelved, device 0 is now found at port 1, so the shelf slot becomes 1.
    const int32_t j = portOf(mCurrentEntries[mShelf[k]]);
    if (j >= 0) mShelf[k] = j;
  }
  // The flags are built in a copy, because writing them in place would overwrite flags still to be
  // moved.
  int32_t flags[kFEPadPorts];
  for (int32_t i = 0; i < kFEPadPorts; ++i) flags[i] = mWheelFlags[i];
  for (int32_t i = 0; i < kFEPadPorts; ++i) {
    const int32_t j = portOf(mCurrentEntries[i]);
    if (j >= 0) flags[j] = mWheelFlags[i];
  }
  // The remembered entries are replaced last, since both passes above look wheels up through them.
  for (int32_t i = 0; i < kFEPadPorts; ++i) {
    mWheelFlags[i] = flags[i];
    mCurrentEntries[i] = table[i];
  }
}

void FEControllerAssignmentScreen::ShowRows() {
  for (int32_t i = 0; i < kFEPadPorts; ++i) mWheelFlags[i] = !OnShelf(i) && HoldsWheel(i);
  // Counts ports from 0 up to the first one with neither a pad nor an unshelved wheel.
  int32_t n = 0;
  while (n < kFEPadPorts && (mWheelFlags[n] || HoldsPad(n))) ++n;
  const int32_t controllers = gFENav.mPads + gFENav.mWheels;
  if (n > controllers) n = controllers;
  // The extra row gives a shelved wheel somewhere to go. With a pad on port 0 and the only wheel,
  // from port 1, on the shelf, the count stops at 1 and this makes it 2.
  if (mShelfCount > 0) ++n;
  if (n > kFEPadPorts) n = kFEPadPorts;
  for (int32_t row = 0; row < kFEPadPorts; ++row)
    mpLabels->SetItemText(row, row < n ? kFirstPlayerText + row : kFEBlankText);
  // Done after the labels are written: with no controllers the lists keep one row, but its label
  // is blank.
  if (n < 1) n = 1;
  mRows = n;
  SelectorSetCount(mpLabels, n);
  SelectorSetCount(mpValues, n);
  ShowHint(kFEHintUpDown, n >= 2, false);
  for (int32_t i = 0; i < kFEPadPorts; ++i) {
    if (i >= n) {
      SendElementMessage(mpPads[i], FEMSG_SETALPHA, 0);
      SendElementMessage(mpWheels[i], FEMSG_SETALPHA, 0);
      continue;
    }
    const int32_t y = SelectorRowY(mpLabels, i);
    SendElementMessage(mpPads[i], FEMSG_SETPOS, 300, y - 4);
    SendElementMessage(mpWheels[i], FEMSG_SETPOS, 356, y + 12);
    SetSelectorRowDisabled(mpLabels, i, !(mWheelFlags[i] || HoldsPad(i)));
    SendElementMessage(mpPads[i], FEMSG_SETALPHA, HoldsPad(i) ? kFEAlphaFull : kDimAlpha);
    if (mWheelFlags[i] && HoldsWheel(i)) {
      Turn(mpWheels[i], kFEAlphaFull, WheelAngleOf(i));
    } else {
      Turn(mpWheels[i], kDimAlpha, 0);
      mWheelFlags[i] = 0;
    }
  }
}

// Wheels pulled out leave the shelf; the shelf's pictures turn with their wheels.
void FEControllerAssignmentScreen::CleanShelf() {
  for (int32_t k = 0; k < mShelfCount;) {
    // A wheel that is present but switched off also keeps its place. The index does not advance
    // after a removal, because the next port has slid into the same slot.
    if (FEPortKind(mShelf[k]) & (kFEKindWheel | kFEKindWheelOff)) {
      ++k;
      continue;
    }
    for (int32_t m = k + 1; m < mShelfCount; ++m) mShelf[m - 1] = mShelf[m];
    --mShelfCount;
  }
  for (int32_t k = 0; k < kFEPadPorts; ++k) {
    if (k < mShelfCount && HoldsWheel(mShelf[k]))
      Turn(mpShelf[k], kFEAlphaFull, WheelAngleOf(mShelf[k]));
    else
      SendElementMessage(mpShelf[k], FEMSG_SETALPHA, 0);
  }
}

void FEControllerAssignmentScreen::Input(const FEPadRecord* event) {
  const int32_t r = mpLabels->mCurrent;
  const bool rowHasWheel = mWheelFlags[r] && HoldsWheel(r);
  if (MoveSelectorUpDown(mpLabels, event)) {
    // only the highlight moves
  } else if (PressedLeftRight(event) < 0) {
    if (rowHasWheel) {
      PushShelf(r);
      mWheelFlags[r] = 0;
      PlayFESound(kFESoundValueChange);
    }
  } else if (PressedLeftRight(event) > 0) {
    // A row that already has a wheel must shelve it before it can take another.
    if (!rowHasWheel) {
      const int32_t p = PopShelf();
      if (p >= 0) {
        GetControllerAssignment()->Swap(p, r);
        // The remembered entries are swapped along with the table, so that FollowTable does not
        // move the flags and shelf a second time.
        std::swap(mCurrentEntries[p], mCurrentEntries[r]);
        mWheelFlags[r] = 1;
        // If the row's own wheel is still shelved, it now belongs to port p. With ports 0 and 1
        // shelved and row 0 taking a wheel, 1 is popped and the remaining 0 becomes 1.
        for (int32_t k = 0; k < mShelfCount; ++k)
          if (mShelf[k] == r) mShelf[k] = p;
        PlayFESound(kFESoundValueChange);
      }
    }
  } else if (Pressed(event, kFEButtonConfirm)) {
    // Set before going back, because OnLeave decides by it whether to keep or undo the changes.
    mConfirmed = 1;
    GoBackScreen(true);
  } else if (Pressed(event, kFEButtonBack)) {
    mConfirmed = 0;
    GoBackScreen(true);
  }
}

// Wheels of ports beyond the rows shown move down into rows without one.
void FEControllerAssignmentScreen::Compact() {
  int32_t before[kFEPadPorts];
  for (int32_t i = 0; i < kFEPadPorts; ++i) before[i] = Table()[i];
  ReassignControllers(&gFEMessageDialog);
  // If the reassignment moved something, the flags no longer match the table, so compacting waits
  // until FollowTable has caught up.
  for (int32_t i = 0; i < kFEPadPorts; ++i)
    if (Table()[i] != before[i]) return;
  // With two rows and a flagged wheel on port 3, row 1 is tried first; if free, it is swapped with
  // port 3 and the next wheel looks only at row 0. The flags are left for FollowTable to move on
  // the next Update.
  int32_t last = mRows;
  for (int32_t i = kFEPadPorts - 1; i >= mRows; --i) {
    if (!gFENav.mpPads[i] || !mWheelFlags[i]) continue;
    for (int32_t j = last - 1; j >= 0; --j) {
      if (mWheelFlags[j]) continue;
      GetControllerAssignment()->Swap(i, j);
      last = j;
      break;
    }
  }
}

void FEControllerAssignmentScreen::Update(FEPadRecord* event) {
  if (!mpLabels || !mpValues) return;
  // The order matters: the rows rely on a shelf that matches the table, and Input and Compact rely
  // on the flags and row count that ShowRows sets.
  FollowTable();
  ShowRows();
  CleanShelf();
  if (event) Input(event);
  const int32_t r = mpLabels->mCurrent;
  mpValues->mCurrent = r;
  // The arrows and hint offer what left or right would do here: shelve the row's wheel, take one
  // from the shelf, or nothing.
  if (mWheelFlags[r]) {
    mpValues->SetItemToggle(r, 1);
    SetHintText(kFEHintLeftRight, kShelveText, false);
    ShowHint(kFEHintLeftRight, true, false);
  } else if (mShelfCount > 0) {
    mpValues->SetItemToggle(r, 1);
    SetHintText(kFEHintLeftRight, kTakeWheelText, false);
    ShowHint(kFEHintLeftRight, true, false);
  } else {
    mpValues->SetItemToggle(r, 0);
    ShowHint(kFEHintLeftRight, false, false);
  }
  UpdateMenuWidget(mpLabels);
  UpdateMenuWidget(mpValues);
  Compact();
}

/*
 * Edits a calendar held in mOrder (the rounds in sequence) and mChosen (a mark per circuit), which
 * have to change together. Entering loads both from the FE variables, and the done row writes them
 * back. Update works in two modes: in the list, up and down move between rows; while picking, they
 * move mPosition over the free circuits. After the input it settles the prompts and mPosition, and
 * from these come the zoom, the texts and the picture alpha.
 */
#include "frontend/screens/custom_gp_track_select_screen.h"

#include "frontend/fe_element.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"

namespace {

constexpr int32_t kTitleList = 146, kTitlePicking = 572;
constexpr int32_t kCircuitNameFirst = 72, kAddRowText = 572, kDoneRowText = 574, kTickerText = 635;
constexpr int32_t kRoundParam = 21;
constexpr float kListZoom = 420.0f, kPickZoom = 310.0f, kGlobeDepth = 1650.0f;
// 15 units an update: the 110 between the two zooms take eight updates, the last one cut short by
// the clamp.
constexpr float kZoomStep = 90.0f / 6.0f;
constexpr int32_t kInfoAlphaStep = 8;

}  // namespace

int32_t FECustomGPTrackSelectScreen::Init() {
  const int32_t base = FETrackSelectScreen::Init();
  // The rows start blank and the list is closed by -1; RebuildRows gives them their texts whenever
  // the calendar changes.
  int32_t ids[kFECustomGPListRows + 1];
  for (int i = 0; i < kFECustomGPListRows; ++i) ids[i] = kFEBlankText;
  ids[kFECustomGPListRows] = -1;
  // In the panel, the first child the circuit selection made in its root.
  mpRounds = CreateMenuWidget(mpPanel, 120, 137, 150, 238, ids, FEFontIn(kFEFontList));
  mTitle = kTitleList;
  return base && mpRounds != nullptr;
}

void FECustomGPTrackSelectScreen::Shutdown() {
  FETrackSelectScreen::Shutdown();
  DestroyMenuWidget(mpRounds);
  mpRounds = nullptr;
}

void FECustomGPTrackSelectScreen::OnEnter() {
  FETrackSelectScreen::OnEnter();
  for (int32_t& c : mChosen) c = 0;
  // Only distinct circuits of the table count: a damaged calendar cannot hold one twice.
  const int32_t stored = GetFEVariable(kFEVarCustomGPCount);
  mCount = 0;
  for (int32_t i = 0; i < stored && i < kFECircuitCount; ++i) {
    const int32_t c = GetFEVariable(kFEVarCustomGPCalendar + i);
    if (c < 0 || c >= kFECircuitCount || mChosen[c]) continue;
    mOrder[mCount++] = c;
    mChosen[c] = 1;
  }
  RebuildRows();
  if (mCount > 0)
    SelectorSetCurrent(mpRounds, DoneRow());
  else
    SelectorSetCurrent(mpRounds, mPosition);
  // mGlobeX carries the zoom and mYawTarget the depth. Current values and targets are set alike,
  // so the screen opens without a zoom movement.
  mGlobeX = mZoomTarget = kListZoom;
  mGlobeDepth = mYawTarget = kGlobeDepth;
  mGlobeScale = 1.4f;
  if (mpRounds) mpRounds->mFadeTarget = 1.0f;
  mPicking = 0;
  mTitle = kTitleList;
  FEStartTicker(kTickerText);
  FEHintText(kFEHintConfirm, kFESelectHintText);
  FEShowHint(kFEHintConfirm, true);
  FEShowHint(kFEHintSquare, false);
  mInfoAlpha = mCount == 0 ? 0 : kFEAlphaFull;
  // -2 is neither a circuit nor the -1 for none, so the first update is sure to write the text
  // lines.
  mShownPosition = -2;
}

void FECustomGPTrackSelectScreen::OnLeave() {
  FEShowHint(kFEHintSquare, false);
  FEShowHint(kFEHintConfirm, true);
  FEShowHint(kFEHintUpDown, true);
  mGlobeScale = 2.0f;
}

// Lays the list out as rounds, add row, done row. With three rounds, rows 0 to 2 are circuits, row
// 3 offers round 4 and row 4 is done. A full calendar has no add row, and done moves up into its
// place.
void FECustomGPTrackSelectScreen::RebuildRows() {
  FESelector* s = mpRounds;
  if (!s) return;
  for (int32_t i = 0; i < mCount; ++i) s->SetItemText(i, kCircuitNameFirst + mOrder[i]);
  if (AddRow() >= 0) {
    s->SetItemText(AddRow(), kAddRowText);
    s->SendCommand(AddRow(), FEMSG_SETTEXTPARAM, kRoundParam, mCount + 1);
  }
  s->SetItemText(DoneRow(), kDoneRowText);
  for (int32_t i = DoneRow() + 1; i < kFECustomGPListRows; ++i) s->SetItemText(i, kFEBlankText);
  SelectorSetCount(s, DoneRow() + 1);
  auto enable = [s](int32_t row, bool on) {
    s->SendCommand(row, on ? FEMSG_CLEARFLAGS : FEMSG_SETFLAGS, kFERowDisabled, 0);
  };
  // Done is row 1 with no rounds and row 2 with one, so these two lines disable it below the
  // minimum. They also enable the same rows again once they hold something else.
  enable(1, mCount != 0);
  enable(2, mCount != 1);
}

// Tries the circuits in turn with wrap-around and reaches c itself last, after a full lap. The
// added two laps keep the sum from going negative when stepping back, as % would then give a
// negative index. With no circuit free, c is returned.
int32_t FECustomGPTrackSelectScreen::NextFree(int32_t c, int32_t step) const {
  for (int32_t i = 1; i <= kFECircuitCount; ++i) {
    const int32_t n = ((c < 0 ? 0 : c) + step * i + kFECircuitCount * 2) % kFECircuitCount;
    if (!mChosen[n]) return n;
  }
  return c;
}

void FECustomGPTrackSelectScreen::Update(FEPadRecord* event) {
  FESelector* s = mpRounds;
  SendElementMessage(gFEFurniture.mpTitle, FEMSG_SETTEXTPARAM, kRoundParam, mCount + 1);
  event = FEKeptEvent(event, mPlayers - 1, [] { FEUnwindPastDriverSelect(0); });
  const uint16_t pressed = event ? event->mPressed : 0;
  // Taken before up and down are handled, so a confirm in the same update acts on the row that was
  // current when the update began.
  const int32_t row = s ? s->mCurrent : 0;
  if (pressed & kFEButtonUp) {
    if (!mPicking) {
      SelectorPrevious(s, false);
    } else {
      mPosition = NextFree(mPosition, -1);
      PlayFESound(kFEUpSound);
    }
  }
  if (pressed & kFEButtonDown) {
    if (!mPicking) {
      SelectorNext(s, false);
    } else {
      mPosition = NextFree(mPosition, 1);
      PlayFESound(kFEDownSound);
    }
  }
  if (pressed & kFEButtonBack) {
    if (mPicking)
      mPicking = 0;
    else
      GoBackScreen(true);
  }
  // The first confirm opens the picking, the second adds the circuit. The selector stays on the
  // add row meanwhile, so the same row test serves both.
  if ((pressed & kFEButtonConfirm) && row == AddRow()) {
    PlayFESound(kFESoundForward);
    if (!mPicking) {
      mPicking = 1;
      mPosition = NextFree(kFECircuitCount - 1, 1);  // the lowest circuit not yet chosen
    } else if (mPosition >= 0 && !mChosen[mPosition]) {
      mOrder[mCount++] = mPosition;
      mChosen[mPosition] = 1;
      RebuildRows();
      // The old add row now holds the new round; the next row is the new add row, or done once the
      // calendar is full.
      SelectorSetCurrent(s, row + 1);
      mPicking = 0;
    }
  } else if ((pressed & kFEButtonConfirm) && row == DoneRow() && !mPicking) {
    if (mCount >= kFECustomGPMinRounds) {
      SetFEVariable(kFEVarCustomGPCount, mCount);
      for (int32_t i = 0; i < mCount; ++i) SetFEVariable(kFEVarCustomGPCalendar + i, mOrder[i]);
      GotoScreen(FEScreenIn(kFEScreenEventOptions), true);
    } else {
      PlayFESound(kFERefuseSound);
    }
  }
  if ((pressed & kFEButtonSquare) && !mPicking && row < mCount) {
    PlayFESound(kFERefuseSound);
    // The mark must be cleared before the shift overwrites mOrder[row]. Removing row 1 from 4, 7,
    // 9 leaves 4, 9 and frees circuit 7.
    mChosen[mOrder[row]] = 0;
    for (int32_t i = row; i + 1 < mCount; ++i) mOrder[i] = mOrder[i + 1];
    --mCount;
    RebuildRows();
  }
  // Prompts, and the circuit the ring shows.
  const int32_t now = s ? s->mCurrent : 0;
  if (now == DoneRow())
    FEShowHint(kFEHintConfirm, mCount >= kFECustomGPMinRounds);
  else
    FEShowHint(kFEHintConfirm, true);
  if (mPicking) FEShowHint(kFEHintUpDown, mCount != kFECircuitCount - 1);
  if (!mPicking && now < mCount) {
    FEShowHint(kFEHintSquare, true);
    FEShowHint(kFEHintConfirm, false);
    mPosition = mOrder[now];
  } else {
    FEShowHint(kFEHintSquare, false);
    // On the add and done rows the ring shows the last round, or nothing (-1) while the calendar
    // is empty.
    if (!mPicking) mPosition = mCount > 0 ? mOrder[mCount - 1] : -1;
  }
  UpdateMenuWidget(s);
  StepGlobe();
  mTitle = mPicking ? kTitlePicking : kTitleList;
  if (s) s->mFadeTarget = mPicking ? 0.0f : 1.0f;
  const int32_t blank = mPicking ? 0 : 1;
  if (mPosition != mShownPosition || blank != mShownBlank) {
    ShowTextLines(blank != 0);
    mShownPosition = mPosition;
    mShownBlank = blank;
  }
  DisplaySteps();
  StepInfoAlpha();
}

void FECustomGPTrackSelectScreen::StepGlobe() {
  mZoomTarget = mPicking ? kPickZoom : kListZoom;
  mYawTarget = kGlobeDepth;
  if (mGlobeX < mZoomTarget)
    mGlobeX = mGlobeX + kZoomStep > mZoomTarget ? mZoomTarget : mGlobeX + kZoomStep;
  else if (mGlobeX > mZoomTarget)
    mGlobeX = mGlobeX - kZoomStep < mZoomTarget ? mZoomTarget : mGlobeX - kZoomStep;
  mGlobeDepth = mYawTarget;
  // Ties the scale to the zoom: 1.4 at 420, 1.7 at 365 and 2.0 at 310.
  mGlobeScale = ((mGlobeX - kListZoom) / (kPickZoom - kListZoom)) * 0.6f + 1.4f;
}

// Multiplies the alpha the pictures already hold, so it has to run after their alpha has been set
// for the update; otherwise the factor would build up.
void FECustomGPTrackSelectScreen::StepInfoAlpha() {
  const int32_t target = mPosition >= 0 ? kFEAlphaFull : 0;
  mInfoAlpha = mInfoAlpha < target ? (mInfoAlpha + kInfoAlphaStep > target ? target : mInfoAlpha + kInfoAlphaStep)
                                   : (mInfoAlpha - kInfoAlphaStep < target ? target : mInfoAlpha - kInfoAlphaStep);
  for (auto& images : mpInfo)
    for (FEElement* e : images)
      FESetAlpha(e, static_cast<int32_t>(FEMsg(e, FEMSG_GETALPHA)) * mInfoAlpha / kFEAlphaFull);
}

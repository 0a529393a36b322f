/*
 * Takes the player from a list of ports to the settings of one controller: button layout and
 * vibration, plus calibration for a wheel. The options screen stores the chosen port before it
 * opens the next screen, and the others read it on entry, so it has to be set first. A wheel
 * passes through a menu of its own while a pad goes straight to the button screen, which is why
 * the way back has to look at the screen history. The settings screens work on the controller's
 * port and run their input through a check that can dismiss them. Wheel data and calibration
 * commands go through two replaceable functions.
 */
#include "frontend/screens/controller_screens.h"

#include <initializer_list>

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_picture_names.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/screen_kit.h"
#include "input/controller_assignment.h"
#include "input/usb_wheel.h"

namespace {

constexpr int32_t kListX = 120, kListY = 130, kListW = 150, kListH = 270;
// The port is added to these ids, so the port names and wheel titles must each be consecutive.
constexpr int32_t kWheelRowText = 352, kFirstPortText = 353, kFirstWheelTitle = 278;
constexpr int32_t kPortRowCount = 4;
// The layout number is added to this id, so the layout names must follow one another.
constexpr int32_t kLayoutNameText = 361;

const uint8_t* AssignedWheelInput(int port) { return GetControllerAssignment()->GetInput(port, kSourceWheel); }
void CalibrateAssignedWheel(int port, int code) {
  const ControllerAssignment* a = GetControllerAssignment();
  // The table turns the player's port into the device index that calibration needs; the range test
  // guards that lookup.
  if (port >= 0 && port < kFEPadPorts) UsbWheel::Calibrate(a->mWheelEntry[port], code);
}

// Button functions by picture (rows) and layout (columns).
constexpr int32_t kLayoutFunctions[kFEButtonPictureCount][kFELayoutCount] = {
    {63, 64, 63, 63, 64}, {64, 63, 65, 64, 63}, {65, 66, 66, 68, 67}, {66, 65, 64, 67, 68},
    {67, 69, 67, 66, 66}, {68, 67, 69, 69, 69}, {70, 70, 68, 65, 65}, {69, 68, 70, 70, 70},
};

bool IsWheelA(int32_t kind) { return (kind & kFEKindWheelA) != 0; }

// Moves by 8 on each call, so a picture fades in or out over several updates instead of switching
// at once.
void Fade(int32_t& alpha, bool in) { alpha = StepTowards(alpha, in ? kFEAlphaFull : 0, 8); }

}  // namespace

const char* const kFEButtonPictures[kFEButtonPictureCount] = {
    "New/Buttons/x10",       "New/Buttons/square10",  "New/Buttons/triangle10", "New/Buttons/circle10",
    "New/Buttons/l1_button", "New/Buttons/r1_button", "New/Buttons/l2_button",  "New/Buttons/r2_button"};

FEWheelGlue DefaultFEWheelGlue() {
  FEWheelGlue g;
  g.mInput = AssignedWheelInput;
  g.mCalibrate = CalibrateAssignedWheel;
  return g;
}
// The screens test both functions for null before calling them, so either may be left unset.
FEWheelGlue gFEWheelGlue = DefaultFEWheelGlue();

int32_t FEWheelAngle(const uint8_t* input) {
  if (!input) return 0;
  // Steering is a 16-bit value, low byte first, with its centre at 32768. The result runs from
  // -100 to 99: 0 gives -100, 32768 gives 0 and 65535 gives 99, as the division drops the
  // fraction.
  const int32_t steering = input[6] | input[7] << 8;
  return (steering - 32768) * 100 / 32768;
}

int32_t FEPortKind(int32_t port) {
  // A port out of range or without a record gives kind 0, so callers can test flags without
  // checking the port first.
  const FEPadRecord* r = port >= 0 && port < kFEPadPorts ? gFENav.mpPads[port] : nullptr;
  return r ? r->mKind : 0;
}

int32_t FEButtonFunctionText(int32_t button, int32_t layout) {
  if (button < 0 || button >= kFEButtonPictureCount || layout < 0 || layout >= kFELayoutCount) return kFEBlankText;
  return kLayoutFunctions[button][layout];
}

int32_t FEChosenControllerPort() {
  // The cast gives null if the slot holds no screen of this type, and port 0 is then used.
  const auto* s = dynamic_cast<const FEControllerOptionsScreen*>(FEScreenIn(kFEScreenControllerOptions));
  return s ? s->mChosenPort : 0;
}

void FEBackToControllerOptions() {
  // A wheel reaches the settings through its own menu and a pad does not. Dropping that menu from
  // the history makes both land on the controller options.
  if (PeekScreenHistory() == FEScreenIn(kFEScreenControllerConfig)) PopScreenHistory();
  GoBackScreen(true);
}

// Controller options.
int32_t FEControllerOptionsScreen::Init() {
  BeginScreen(this, 333, kFEOptionsStyle);
  // Created with the wheel row and four ports; FollowControllers drops the wheel row when no wheel
  // is connected.
  static constexpr int32_t kRows[] = {kWheelRowText, 353, 354, 355, 356, -1};
  mpList = CreateScreenList(mpRoot, kListX, kListY, kListH, kRows);
  SetSelectorBarShown(mpList, true);
  return mpRoot && mpList;
}

void FEControllerOptionsScreen::OnEnter() {
  SetHintText(kFEHintConfirm, kFETextSelect, true);
  ShowHint(kFEHintLeftRight, false, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEControllerOptionsScreen::OnLeave() { ShowHint(kFEHintConfirm, true, true); }

void FEControllerOptionsScreen::FollowControllers() {
  FESelector* s = mpList;
  const bool wheel = gFENav.mWheels > 0;
  if (wheel) {
    s->SetItemText(0, kWheelRowText);
    // The wheel row is inserted at the top, so the highlight moves down by one to stay on the same
    // port: port 2 goes from row 2 to row 3.
    if (s->mCount == kPortRowCount) {
      SelectorSetCount(s, kPortRowCount + 1);
      ++s->mCurrent;
    }
  } else if (s->mCount == kPortRowCount + 1) {
    s->SetItemText(kPortRowCount, kFEBlankText);
    // The reverse shift when the last wheel goes; a highlight on the wheel row itself stays at 0
    // and lands on the first port.
    if (s->mCurrent > 0) --s->mCurrent;
    SelectorSetCount(s, kPortRowCount);
  }
  // Ports start at row 1 below the wheel row, or at row 0 without it. Their texts are rewritten on
  // each call because the shift changes which row belongs to which port.
  const int32_t first = wheel ? 1 : 0;
  for (int32_t p = 0; p < kPortRowCount; ++p) {
    s->SetItemText(first + p, kFirstPortText + p);
    SetSelectorRowDisabled(s, first + p, true);
  }
  // Stays -1 if no port qualifies, and Update then refuses them all.
  mLastEnabledPort = -1;
  for (int32_t p = 0; p < kPortRowCount; ++p) {
    if (FEPortKind(p) & kFEKindSupported) {
      SetSelectorRowDisabled(s, first + p, false);
      mLastEnabledPort = p;
    } else if (!gFEJapaneseRegion) {
      break;
    }
  }
  if (wheel) SetSelectorRowDisabled(s, 0, false);
}

void FEControllerOptionsScreen::Update(FEPadRecord* event) {
  KeepHintHidden(kFEHintLeftRight);
  if (!mpList) return;
  // Runs before the input is handled, so that row numbers agree with the present wheel count.
  FollowControllers();
  const bool wheel = gFENav.mWheels > 0;
  if (event) {
    if (MoveSelectorUpDown(mpList, event)) {
      // only the highlight moves
    } else if (Pressed(event, kFEButtonConfirm)) {
      const int32_t row = mpList->mCurrent;
      if (wheel && row == 0) {
        GotoScreen(FEScreenIn(kFEScreenControllerAssignment), true);
      } else {
        // Undoes the offset of the wheel row: with a wheel connected, row 3 is port 2.
        const int32_t port = wheel ? row - 1 : row;
        if (port > mLastEnabledPort || !gFENav.mpPads[port]) {
          PlayFESound(kFESoundRefused);
        } else {
          // Stored before the screen change, since the next screen picks the port up in OnEnter.
          mChosenPort = port;
          SnapshotControllers(&gFEMessageDialog);
          // A wheel needs the extra menu for calibration; other controllers have only the button
          // screen.
          const bool onWheel = FEPortKind(port) & kFEKindWheel;
          GotoScreen(FEScreenIn(onWheel ? kFEScreenControllerConfig : kFEScreenControllerButtons), true);
        }
      }
    } else if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    }
  }
  // Worked out after the input, so the hint matches the row now highlighted.
  ShowHint(kFEHintConfirm, !SelectorRowDisabled(mpList, mpList->mCurrent), false);
  UpdateMenuWidget(mpList);
  ReassignControllers(&gFEMessageDialog);
}

// A wheel's menu.
int32_t FEControllerConfigScreen::Init() {
  BeginScreen(this, kFEBlankText, kFEOptionsStyle);
  static constexpr int32_t kRows[] = {358, 359, -1};
  mpList = CreateScreenList(mpRoot, kListX, kListY, kListH, kRows);
  return mpRoot && mpList;
}

void FEControllerConfigScreen::OnEnter() {
  SetHintText(kFEHintConfirm, kFETextSelect, true);
  mPort = FEChosenControllerPort();
  // The title is the same text as the port's row in the options list, for example 355 for port 2.
  mTitle = kFirstPortText + mPort;
  ShowHint(kFEHintLeftRight, false, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEControllerConfigScreen::Update(FEPadRecord* event) {
  KeepHintHidden(kFEHintLeftRight);
  if (!mpList) return;
  bool dismissed = false;
  // The check may replace the event with null, so the result and not the original is tested below.
  event = FECheckedPlayerEvent(event, mPort, &dismissed);
  if (dismissed) GoBackScreen(true);
  if (event) {
    if (MoveSelectorUpDown(mpList, event)) {
      // only the highlight moves
    } else if (Pressed(event, kFEButtonConfirm)) {
      GotoScreen(FEScreenIn(mpList->mCurrent == 0 ? kFEScreenControllerWheel : kFEScreenControllerButtons), true);
    } else if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    }
  }
  UpdateMenuWidget(mpList);
}

// Button layout and vibration.
int32_t FEControllerButtonsScreen::Init() {
  BeginScreen(this, kFEBlankText, kFEOptionsStyle);
  if (!mpRoot) return 0;
  static constexpr int32_t kLabels[] = {360, 357, -1};
  static constexpr int32_t kValues[] = {kLayoutNameText, kFETextOn, -1};
  FEFont* font = FEFontIn(kFEListFontSlot);
  mpLabels = CreateMenuWidget(mpRoot, kListX, 90, kListW, kListH, kLabels, font);
  mpValues = CreateMenuWidget(mpRoot, 330, 90, kListW, kListH, kValues, font);
  bool ok = mpLabels && mpValues;
  for (int i = 0; i < kFEButtonPictureCount; ++i) {
    // Eight buttons fill two columns of four. Button 5 is the second on the right: its picture
    // sits at 300, 290 and its function text at 356, 294.
    const int32_t k = i % 4;
    const bool right = i >= 4;
    const int32_t x = right ? 300 : 120;
    FEElement* picture = CreateImageElement(mpRoot, kFEButtonPictures[i], x, 256 + 34 * k, right ? 64 : 32, 32,
                                            kFEFlagAspectAdjusted, kFEOverBackgroundLayer);
    mpFunctions[i] = CreateTextElement(mpRoot, x + (right ? 56 : 32), 260 + 34 * k, kFEBlankText,
                                       FEFontIn(kFEFontTitleSlot), 0, kFEOverBackgroundLayer);
    ok = ok && picture && mpFunctions[i];
  }
  SetSelectorBarShown(mpValues, true);
  SetSelectorBarShown(mpLabels, false);
  SetSelectorLeftPadding(mpValues, -1);
  SetSelectorAllToggles(mpValues, 1);
  return ok;
}

void FEControllerButtonsScreen::ShowLayout() {
  // Refreshes the layout name and all the button functions together, so it has to be called
  // whenever mLayout changes.
  mpValues->SetItemText(kRowLayout, kLayoutNameText + mLayout);
  for (int i = 0; i < kFEButtonPictureCount; ++i)
    SendElementMessage(mpFunctions[i], FEMSG_SETTEXT, FEButtonFunctionText(i, mLayout));
}

void FEControllerButtonsScreen::OnEnter() {
  SetHintText(kFEHintConfirm, kFETextAccept, true);
  mPort = FEChosenControllerPort();
  mTitle = kFirstPortText + mPort;
  // Each port has its own variable, found by adding the port to the first index. A stored layout
  // out of range falls back to 0.
  mLayout = GetFEVariable(kFEVarButtonLayout + mPort);
  if (mLayout < 0 || mLayout >= kFELayoutCount) mLayout = 0;
  mVibration = GetFEVariable(kFEVarVibration + mPort) != 0;
  const int32_t kind = FEPortKind(mPort);
  if (mpLabels && mpValues) {
    mpLabels->SetItemText(kRowVibration, (kind & kFEKindWheel) ? 366 : 357);
    // This kind of wheel has no choice of layout: the row is disabled in both lists and layout 0
    // is shown whatever was stored.
    const bool fixed = IsWheelA(kind);
    SetSelectorRowDisabled(mpLabels, kRowLayout, fixed);
    SetSelectorRowDisabled(mpValues, kRowLayout, fixed);
    if (fixed) mLayout = 0;
    ShowLayout();
    mpValues->SetItemText(kRowVibration, mVibration ? kFETextOn : kFETextOff);
  }
  SetHintText(kFEHintLeftRight, kFETextLeftRight, true);
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintLeftRight, true, true);
  ShowHint(kFEHintUpDown, true, true);
}

void FEControllerButtonsScreen::Update(FEPadRecord* event) {
  if (!mpLabels || !mpValues) return;
  bool dismissed = false;
  event = FECheckedPlayerEvent(event, mPort, &dismissed);
  // Goes back past the wheel's menu as well, because that menu belongs to the same controller.
  if (dismissed) FEBackToControllerOptions();
  const int32_t kind = FEPortKind(mPort);
  const bool fixed = IsWheelA(kind);
  if (event) {
    const int32_t d = PressedLeftRight(event);
    if (MoveSelectorUpDown(mpLabels, event)) {
      // only the highlight moves
    } else if (d != 0) {
      if (mpLabels->mCurrent == kRowLayout) {
        if (kind && !fixed) {
          // Adding the count keeps the sum from going negative. With five layouts, left from
          // layout 0 gives (0 - 1 + 5) % 5 = 4, and right from 4 gives 0.
          mLayout = (mLayout + d + kFELayoutCount) % kFELayoutCount;
          PlayFESound(kFESoundValueChange);
          ShowLayout();
        } else {
          mpValues->SetItemText(kRowLayout, kLayoutNameText);
        }
      } else {
        mVibration = !mVibration;
        PlayFESound(kFESoundValueChange);
        mpValues->SetItemText(kRowVibration, mVibration ? kFETextOn : kFETextOff);
      }
    } else if (Pressed(event, kFEButtonConfirm)) {
      // Changes stay in the members until this point, so backing out leaves the stored settings as
      // they were.
      SetFEVariable(kFEVarButtonLayout + mPort, mLayout);
      SetFEVariable(kFEVarVibration + mPort, mVibration);
      GoBackScreen(true);
    } else if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    }
  }
  // The arrows and the left-right hint go away on the layout row when the layout is fixed;
  // vibration can still be changed.
  if (mpLabels->mCurrent == kRowLayout) {
    ShowHint(kFEHintLeftRight, !fixed, false);
    mpValues->SetItemToggle(kRowLayout, fixed ? 0 : 1);
  } else {
    ShowHint(kFEHintLeftRight, true, true);
  }
  UpdateLabelAndValueLists(mpLabels, mpValues);
}

// Wheel calibration.
int32_t FEControllerWheelScreen::Init() {
  BeginScreen(this, kFEBlankText, kFEOptionsStyle);
  if (!mpRoot) return 0;
  mpWheel = CreateRotatedImageElement(mpRoot, fe_pictures::kWheel, 300, 288, 256, 256, 128, 128, 0, 0,
                                      kFEOverBackgroundLayer);
  FEElement* leftBar = CreateImageElement(mpRoot, fe_pictures::kPedalBar, 100, 160, 64, 256, 0, kFEOverBackgroundLayer);
  // The filler's full height of 167 reaches from y 210 down to 377, the base line that Update
  // measures from.
  mpLeftFiller = CreateImageElement(mpRoot, "New/filler", 116, 210, 32, 167, 0, kFEOverBackgroundLayer);
  FEElement* rightBar =
      CreateImageElement(mpRoot, fe_pictures::kPedalBar, 436, 160, 64, 256, 0, kFEOverBackgroundLayer);
  mpRightFiller = CreateImageElement(mpRoot, "New/filler", 452, 210, 32, 167, 0, kFEOverBackgroundLayer);
  for (FEElement* f : {mpLeftFiller, mpRightFiller}) {
    SendElementMessage(f, FEMSG_SETALPHA, 96);
    SendElementMessage(f, FEMSG_SETCOLOUR, 0x800000);
  }
  mpCentre = CreateImageElement(mpRoot, fe_pictures::kWheelCentre, 236, 136, 128, 128, 0, kFEOverBackgroundLayer);
  mpLeftTurn = CreateImageElement(mpRoot, fe_pictures::kWheelLeft, 178, 222, 128, 128, 0, kFEOverBackgroundLayer);
  mpRightTurn = CreateImageElement(mpRoot, fe_pictures::kWheelRight, 293, 222, 128, 128, 0, kFEOverBackgroundLayer);
  mpInstruction = CreateTextBox(mpRoot, 164, 74, 272, 400, kFEBlankText, FEFontIn(kFEListFontSlot), kFEFlagCentreLines,
                                kFEOverBackgroundLayer);
  return mpWheel && leftBar && mpLeftFiller && rightBar && mpRightFiller && mpCentre && mpLeftTurn && mpRightTurn &&
         mpInstruction;
}

void FEControllerWheelScreen::OnEnter() {
  SetHintText(kFEHintConfirm, kFETextSelect, true);
  // Calibration starts over on each visit, with the turn and centre pictures faded out.
  mCentreAlpha = mLeftAlpha = mRightAlpha = 0;
  mStep = 0;
  mPort = FEChosenControllerPort();
  mTitle = kFirstWheelTitle + mPort;
  SendElementMessage(mpInstruction, FEMSG_SETTEXT, 283);
  SetHintText(kFEHintConfirm, 290, true);
  ShowHint(kFEHintLeftRight, false, true);
  ShowHint(kFEHintUpDown, false, true);
}

void FEControllerWheelScreen::OnLeave() {
  SetHintText(kFEHintConfirm, kFETextSelect, true);
  // The cancel hint is hidden once calibration begins, so it is shown again here for the screen
  // that follows.
  ShowHint(kFEHintCancel, true, true);
}

void FEControllerWheelScreen::Update(FEPadRecord* event) {
  KeepHintHidden(kFEHintLeftRight);
  KeepHintHidden(kFEHintUpDown);
  bool dismissed = false;
  event = FECheckedPlayerEvent(event, mPort, &dismissed);
  if (dismissed) FEBackToControllerOptions();
  const uint8_t* in = gFEWheelGlue.mInput ? gFEWheelGlue.mInput(mPort) : nullptr;
  // Scales a pedal byte to a bar height of 1 to 167: 0 gives 1, 128 gives 84 and 255 gives 167.
  // Without input the height is 0 and the bar is empty.
  const int32_t r = in ? in[4] * 166 / 255 + 1 : 0;
  const int32_t l = in ? in[5] * 166 / 255 + 1 : 0;
  SendElementMessage(mpWheel, FEMSG_SETANGLE, FEWheelAngle(in));
  // The picture follows the step: left at 1, right at 2, centre at 3. At other steps all three
  // fade out.
  Fade(mLeftAlpha, mStep == 1);
  Fade(mRightAlpha, mStep == 2);
  Fade(mCentreAlpha, mStep == 3);
  SendElementMessage(mpCentre, FEMSG_SETALPHA, mCentreAlpha);
  SendElementMessage(mpLeftTurn, FEMSG_SETALPHA, mLeftAlpha);
  SendElementMessage(mpRightTurn, FEMSG_SETALPHA, mRightAlpha);
  // Position and size change together so that the bar grows upwards from y 377: a height of 167
  // puts its top at 210, a height of 1 at 376.
  SendElementMessage(mpLeftFiller, FEMSG_SETPOS, 116, 377 - l);
  SendElementMessage(mpLeftFiller, FEMSG_SETSIZE, 32, l);
  SendElementMessage(mpRightFiller, FEMSG_SETPOS, 452, 377 - r);
  SendElementMessage(mpRightFiller, FEMSG_SETSIZE, 32, r);
  // Placed after the drawing, so the wheel, bars and fades keep moving when there is no event.
  if (!event) return;
  if (Pressed(event, kFEButtonConfirm)) {
    PlayFESound(kFESoundForward);
    // What a confirm does at a given step: the calibration command that closes the step, and the
    // instruction for the one after it.
    struct StepAction {
      int32_t mCommand;  // 0: none
      int32_t mText;
    };
    // The first confirm sends nothing and shows 285, the prompt for step 1 with the left picture;
    // the next sends command 2 and shows 286. A command therefore goes out only after the player
    // has seen its instruction.
    static constexpr StepAction kSteps[kFinalStep] = {{0, 285}, {2, 286}, {3, 284}, {1, 287}, {4, 288}, {5, 289}};
    // The steps are used up, so this confirm leaves the screen; the test also keeps the index
    // inside the table.
    if (mStep >= kFinalStep) {
      GoBackScreen(false);
      return;
    }
    const StepAction& a = kSteps[mStep];
    // From here on Back is ignored, so its hint is hidden.
    if (mStep == 0) ShowHint(kFEHintCancel, false, false);
    if (a.mCommand && gFEWheelGlue.mCalibrate) gFEWheelGlue.mCalibrate(mPort, a.mCommand);
    // The last entry of the table is being used, so the next confirm will leave and the hint
    // changes to suit.
    if (mStep == kFinalStep - 1) SetHintText(kFEHintConfirm, 8, true);
    SendElementMessage(mpInstruction, FEMSG_SETTEXT, a.mText);
    ++mStep;
  } else if (Pressed(event, kFEButtonBack) && mStep == 0) {
    GoBackScreen(true);
  }
}

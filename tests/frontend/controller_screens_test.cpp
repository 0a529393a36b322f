// The controller set-up screens and the wheel assignment, driven by scripted pads and wheels.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/fe_element.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/controller_assignment_screen.h"
#include "frontend/screens/controller_screens.h"
#include "frontend/screens/screen_kit.h"
#include "input/controller_assignment.h"
#include "tests/frontend/menu_screen_harness.h"

namespace {

using namespace fetest;

// Drives the controller screens with scripted pads and wheels: the options list leads by port to a
// button screen for a pad or a configuration screen for a wheel, and from there to calibration.
// The fixture swaps the wheel glue for fakes that record calibration commands and serve input
// bytes, and puts the glue and the wheel table back afterwards. In that table an entry n is a
// wheel in use and ~n one switched off. The assignment tests move wheels between rows and a shelf,
// and check when the table changes. Devices are set through ScriptedPads, where -1 means nothing
// plugged in.
constexpr int32_t kPadType = 5, kWheelA = 7, kWheelB = 8, kWheelOff = 11;

// The fake glue functions capture nothing, so what they record and what they return has to live in
// globals. Each pair is a port and a command code, in the order sent.
std::vector<std::pair<int, int>> gCalibrations;
// Per port, bytes 4 and 5 are the right and left pedals, and bytes 6 and 7 the steering, low byte
// first, with 32768 as the middle.
uint8_t gWheelInput[4][8] = {};
bool gWheelInputOn[4] = {};

class ControllerScreens : public MenuScreenHarness {
 protected:
  ControllerScreens()
      : MenuScreenHarness({kFEScreenControllerOptions, kFEScreenControllerConfig, kFEScreenControllerButtons,
                           kFEScreenControllerWheel, kFEScreenControllerAssignment}) {}
  void SetUp() override {
    MenuScreenHarness::SetUp();
    gCalibrations.clear();
    // A test may end with its input still on, as the one with the switched-off wheel does, so the
    // flags are cleared for each test. A port whose flag is off returns null, meaning no input.
    for (bool& on : gWheelInputOn) on = false;
    mGlue = gFEWheelGlue;
    gFEWheelGlue.mCalibrate = [](int port, int code) { gCalibrations.emplace_back(port, code); };
    gFEWheelGlue.mInput = [](int port) -> const uint8_t* { return gWheelInputOn[port] ? gWheelInput[port] : nullptr; };
    ControllerAssignment* a = GetControllerAssignment();
    // The table is shared state outside the fixture, so its entries are saved before each port is
    // given its own wheel. Tests can then tell a moved or switched-off wheel from entry i
    // differing from i.
    for (int i = 0; i < 4; ++i) {
      mTable[i] = a->mWheelEntry[i];
      a->mWheelEntry[i] = i;
    }
  }
  void TearDown() override {
    gFEWheelGlue = mGlue;
    for (int i = 0; i < 4; ++i) GetControllerAssignment()->mWheelEntry[i] = mTable[i];
    MenuScreenHarness::TearDown();
  }
  FEControllerOptionsScreen* Options() {
    return static_cast<FEControllerOptionsScreen*>(Slot(kFEScreenControllerOptions));
  }
  FEControllerButtonsScreen* Buttons() {
    return static_cast<FEControllerButtonsScreen*>(Slot(kFEScreenControllerButtons));
  }
  FEControllerWheelScreen* Wheel() { return static_cast<FEControllerWheelScreen*>(Slot(kFEScreenControllerWheel)); }
  FEControllerAssignmentScreen* Assignment() {
    return static_cast<FEControllerAssignmentScreen*>(Slot(kFEScreenControllerAssignment));
  }
  // From the controller options, the row of a port.
  void ChoosePortRow(int row) {
    // The frame lets the list take in the plugged devices before a row is picked. With any wheel
    // plugged in, the assignment row comes first and port p is row p + 1; otherwise it is row p.
    // Sounds are cleared at the end so that a test hears only the screen it reached.
    Enter(kFEScreenControllerOptions);
    Frames(1);
    Options()->mpList->mCurrent = row;
    Press(kPadCross);
    Frames(kSwitchFrames);
    ClearSounds();
  }
  void Down(int n) {
    for (int i = 0; i < n; ++i) Press(kPadDown);
  }
  const int32_t* Table() { return GetControllerAssignment()->mWheelEntry; }
  FEWheelGlue mGlue;
  int32_t mTable[4] = {};
};

TEST_F(ControllerScreens, PluggingAWheelInAddsTheAssignmentRowAndKeepsTheHighlightOnItsPort) {
  ScriptedPads::sPadType[1] = kPadType;
  Enter(kFEScreenControllerOptions);
  Frames(1);
  FESelector* list = Options()->mpList;
  EXPECT_EQ(list->mCount, 4);
  Press(kPadDown);
  EXPECT_EQ(list->mCurrent, 1);
  EXPECT_TRUE(Shows("CONTROLLER 2"));
  // The new row goes in at the top, so the highlight moves from row 1 to row 2 to stay on
  // controller 2, and moves back when the wheel is pulled.
  ScriptedPads::sWheel[2] = kWheelA;
  Frames(2);
  EXPECT_EQ(list->mCount, 5);
  EXPECT_EQ(list->mCurrent, 2);
  EXPECT_TRUE(Shows("CONTROLLER ASSIGNMENT"));
  EXPECT_FALSE(SelectorRowDisabled(list, 0));
  ScriptedPads::sWheel[2] = -1;
  Frames(2);
  EXPECT_EQ(list->mCount, 4);
  EXPECT_EQ(list->mCurrent, 1);
}

TEST_F(ControllerScreens, PortsAfterTheFirstEmptyOneStayDisabledOutsideTheJapaneseRegion) {
  ScriptedPads::sPadType[2] = kPadType;
  ScriptedPads::sPadType[3] = kPadType;
  Enter(kFEScreenControllerOptions);
  Frames(1);
  FESelector* list = Options()->mpList;
  EXPECT_FALSE(SelectorRowDisabled(list, 0));
  for (int row : {1, 2, 3}) EXPECT_TRUE(SelectorRowDisabled(list, row)) << row;
  EXPECT_EQ(Options()->mLastEnabledPort, 0);
  // Disabled rows can still be highlighted, so this lands on row 2, where Confirm is refused with
  // a sound and no screen change.
  Down(2);
  ClearSounds();
  Press(kPadCross);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{9});
  EXPECT_EQ(Current(), Slot(kFEScreenControllerOptions));
  Frames(20);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 0);
  // In this region each port is judged by itself: port 1 stays disabled for being empty, but no
  // longer blocks ports 2 and 3.
  gFEJapaneseRegion = true;
  Frames(1);
  EXPECT_TRUE(SelectorRowDisabled(list, 1));
  EXPECT_FALSE(SelectorRowDisabled(list, 2));
  EXPECT_FALSE(SelectorRowDisabled(list, 3));
  EXPECT_EQ(Options()->mLastEnabledPort, 3);
}

TEST_F(ControllerScreens, APadLeadsToItsButtonScreenAndTheLayoutWrapsBothWays) {
  ChoosePortRow(0);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerButtons));
  EXPECT_EQ(Buttons()->mPort, 0);
  EXPECT_EQ(Current()->mTitle, 353);
  EXPECT_EQ(Buttons()->mLayout, 0);
  EXPECT_TRUE(Shows("LAYOUT A"));
  EXPECT_TRUE(Shows("ACCELERATE"));
  // There are five layouts, 0 to 4, so Left from 0 wraps to 4 and Right from 4 wraps to 0.
  Press(kPadLeft);
  EXPECT_EQ(Buttons()->mLayout, 4);
  EXPECT_TRUE(Shows("LAYOUT E"));
  EXPECT_EQ(SendElementMessage(Buttons()->mpFunctions[0], FEMSG_GETTEXTID), FEButtonFunctionText(0, 4));
  Press(kPadRight);
  EXPECT_EQ(Buttons()->mLayout, 0);
  Press(kPadRight);
  Press(kPadRight);
  Down(1);
  Press(kPadLeft);  // vibration on
  // Four layout changes, one move down and one vibration change, in that order. The two presses of
  // Right just before leave the layout at 2.
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{13, 13, 13, 13, 11, 13}));
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarButtonLayout), 2);
  EXPECT_EQ(GetFEVariable(kFEVarVibration), 1);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenControllerOptions));
}

TEST_F(ControllerScreens, BackingOutOfTheButtonScreenWritesNothing) {
  SetFEVariable(kFEVarButtonLayout, 3);
  SetFEVariable(kFEVarVibration, 0);
  ChoosePortRow(0);
  EXPECT_EQ(Buttons()->mLayout, 3);
  // Both settings are changed on the screen, but they reach the variables only on Confirm, so
  // leaving with Triangle must keep the stored 3 and 0.
  Press(kPadRight);
  Down(1);
  Press(kPadRight);
  Press(kPadTriangle);
  EXPECT_EQ(GetFEVariable(kFEVarButtonLayout), 3);
  EXPECT_EQ(GetFEVariable(kFEVarVibration), 0);
}

TEST_F(ControllerScreens, TheLayoutOfAFirstKindWheelIsFixed) {
  ScriptedPads::sPadType[0] = kPadType;
  ScriptedPads::sPadType[1] = -1;
  ScriptedPads::sWheel[1] = kWheelA;
  // The stored layout 3 is there to be ignored: the screen must show layout 0 for this kind of
  // wheel, with the layout row disabled.
  SetFEVariable(kFEVarButtonLayout + 1, 3);
  ChoosePortRow(2);  // the wheel row first, then ports 0 and 1
  ASSERT_EQ(Current(), Slot(kFEScreenControllerConfig));
  // The wheel's own buttons drive the screens of its port.
  Press(kPadDown, 1);
  Press(kPadCross, 1);
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerButtons));
  EXPECT_EQ(Buttons()->mPort, 1);
  EXPECT_EQ(Buttons()->mLayout, 0);
  EXPECT_TRUE(SelectorRowDisabled(Buttons()->mpLabels, 0));
  EXPECT_TRUE(Shows("FORCE FEEDBACK"));
  ClearSounds();
  // The fixed layout must not move, and the press must not even make a sound.
  Press(kPadRight, 1);
  EXPECT_EQ(Buttons()->mLayout, 0);
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(SendElementMessage(Buttons()->mpValues->mpRows[0], FEMSG_GETTEXTID), 361);
  Frames(20);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintLeftRight]->mVisible, 0);
}

TEST_F(ControllerScreens, TheCalibrationSendsItsCommandsInOrderAndCannotBeLeftOnceStarted) {
  ScriptedPads::sPadType[0] = -1;
  ScriptedPads::sWheel[0] = kWheelB;
  ChoosePortRow(1);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerConfig));
  EXPECT_EQ(Current()->mTitle, 353);
  Press(kPadCross);
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerWheel));
  EXPECT_EQ(Current()->mTitle, 278);
  ClearSounds();
  Press(kPadCross);
  Press(kPadTriangle);  // no way back once started
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenControllerWheel));
  EXPECT_EQ(Wheel()->mStep, 1);
  Frames(16);
  EXPECT_EQ(Wheel()->mLeftAlpha, 128);
  // With the starting press this makes six, yet five commands go out, so one of the steps sends
  // none. The codes do not run in numeric order, which is why the whole sequence is compared.
  for (int i = 0; i < 5; ++i) Press(kPadCross);
  EXPECT_EQ(gCalibrations, (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}, {0, 1}, {0, 4}, {0, 5}}));
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mWantedText, 8);
  EXPECT_EQ(SendElementMessage(Wheel()->mpInstruction, FEMSG_GETTEXTID), 289);
  Press(kPadCross);
  // Seven presses of Cross and no sound for Triangle, which shows that the attempt to leave was
  // ignored.
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0}));
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenControllerConfig));
}

TEST_F(ControllerScreens, ThePedalsAndTheSteeringMoveThePictures) {
  ScriptedPads::sPadType[0] = -1;
  ScriptedPads::sWheel[0] = kWheelB;
  ChoosePortRow(1);
  Press(kPadCross);
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerWheel));
  gWheelInputOn[0] = true;
  gWheelInput[0][4] = 255;  // right pedal fully down
  gWheelInput[0][5] = 0;
  gWheelInput[0][6] = 0;  // steering fully left: 0 - 32768
  gWheelInput[0][7] = 0;
  Frames(1);
  // The filler grows upwards from a fixed bottom at 377, so its top is 377 - 167 = 210 at full
  // travel. A released pedal still leaves a height of 1.
  EXPECT_EQ(SendElementMessage(Wheel()->mpRightFiller, FEMSG_GETH), 167);
  EXPECT_EQ(SendElementMessage(Wheel()->mpRightFiller, FEMSG_GETY), 377 - 167);
  EXPECT_EQ(SendElementMessage(Wheel()->mpLeftFiller, FEMSG_GETH), 1);
  // The angle scales the centred steering to a range of 100 either way: 0 - 32768 = -32768 gives
  // -100.
  EXPECT_EQ(FEWheelAngle(gWheelInput[0]), -100);
  EXPECT_EQ(SendElementMessage(Wheel()->mpWheel, FEMSG_GETANGLE), -100);
  gWheelInputOn[0] = false;
}

TEST_F(ControllerScreens, PullingTheControllerOnTheButtonScreenReturnsToTheOptionsOnceDismissed) {
  ScriptedPads::sPadType[1] = kPadType;
  ChoosePortRow(1);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerButtons));
  ScriptedPads::sPadType[1] = -1;
  Frames(3);
  // The dialog comes up over the button screen, which stays current until the dialog is dismissed;
  // only then does the flow return to the options.
  EXPECT_EQ(gFEMessageDialog.mProblem, 1);
  EXPECT_EQ(Current(), Slot(kFEScreenControllerButtons));
  Press(kPadTriangle);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenControllerOptions));
  EXPECT_EQ(gFEMessageDialog.mProblem, 0);
}

// The wheel assignment.
class WheelAssignment : public ControllerScreens {
 protected:
  void EnterAssignment() {
    // Pads, wheels and table entries have to be set before this, since the screen sorts wheels
    // onto rows or the shelf as it is entered.
    Enter(kFEScreenControllerAssignment);
    Frames(1);
    ClearSounds();
  }
};

// A port's record is a pad or a wheel: the pad reader looks at no wheel on a port with a pad.
TEST_F(WheelAssignment, ASwitchedOffWheelStartsOnTheShelfAndStaysOffWhenBackingOut) {
  ScriptedPads::sWheel[1] = kWheelOff;
  // ~1 is -2, so a switched-off wheel is negative yet still names its entry. It works for wheel 0
  // too, as ~0 is -1, where a plain minus sign would not.
  GetControllerAssignment()->mWheelEntry[1] = ~1;
  EnterAssignment();
  EXPECT_EQ(Assignment()->mShelfCount, 1);
  EXPECT_EQ(Assignment()->mShelf[0], 1);
  EXPECT_EQ(Table()[1], 1);  // switched on while the screen shows
  EXPECT_EQ(Assignment()->Rows(), 2);
  ScriptedPads::sWheel[1] = kWheelA;
  gWheelInputOn[1] = true;
  gWheelInput[1][6] = 0x00;
  // The bytes make 0xC000 = 49152, which is 16384 right of the middle, half of 32768, hence the
  // angle of 50 below.
  gWheelInput[1][7] = 0xC0;  // a quarter right of the middle
  Frames(2);
  EXPECT_EQ(SendElementMessage(Assignment()->mpShelf[0], FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(Assignment()->mpShelf[0], FEMSG_GETANGLE), 50);
  Press(kPadTriangle);
  Frames(kSwitchFrames);
  // Entering had turned the entry into 1, so backing out must put back the value found on entry.
  EXPECT_EQ(Table()[1], ~1);
}

TEST_F(WheelAssignment, LeftShelvesTheRowsWheelAndRightBringsItBack) {
  ScriptedPads::sPadType[0] = -1;
  ScriptedPads::sWheel[0] = kWheelA;
  EnterAssignment();
  EXPECT_EQ(Assignment()->mWheelFlags[0], 1);
  Press(kPadLeft);
  EXPECT_EQ(Assignment()->mShelfCount, 1);
  EXPECT_EQ(Assignment()->mWheelFlags[0], 0);
  Press(kPadRight);
  EXPECT_EQ(Assignment()->mShelfCount, 0);
  EXPECT_EQ(Assignment()->mWheelFlags[0], 1);
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{13, 13}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Table()[i], i);
}

TEST_F(WheelAssignment, RightGivesTheRowTheWheelShelvedLastAndConfirmSwitchesTheShelfOff) {
  ScriptedPads::sWheel[1] = kWheelA;
  ScriptedPads::sWheel[2] = kWheelB;
  EnterAssignment();
  EXPECT_EQ(Assignment()->Rows(), 3);
  Press(kPadDown);
  Press(kPadDown);
  Press(kPadLeft);  // port 2's wheel
  // These counts fit one row for each device in place plus one free row while the shelf holds a
  // wheel: pad, wheel and free row make 3, and with both wheels shelved only pad and free row
  // remain.
  EXPECT_EQ(Assignment()->Rows(), 3);
  Press(kPadUp);
  Press(kPadLeft);  // port 1's wheel, shelved last
  EXPECT_EQ(Assignment()->mShelfCount, 2);
  EXPECT_EQ(Assignment()->Rows(), 2);
  // The shelf gives back its newest wheel first. Taking the oldest would hand port 1 the wheel of
  // port 2 and change the table.
  Press(kPadRight);  // gives port 1 its own wheel back, not port 2's
  EXPECT_EQ(Assignment()->mShelfCount, 1);
  EXPECT_EQ(Assignment()->mShelf[0], 2);
  EXPECT_EQ(Assignment()->mWheelFlags[1], 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Table()[i], i);
  // Shelving alone leaves the table as it was; Confirm is what marks the wheel still on the shelf
  // as off.
  Press(kPadCross);
  Frames(kSwitchFrames);
  EXPECT_EQ(Table()[0], 0);
  EXPECT_EQ(Table()[1], 1);
  EXPECT_EQ(Table()[2], ~2);
  EXPECT_EQ(Table()[3], 3);
}

TEST_F(WheelAssignment, RightOnAPadRowSwapsTheShelvedWheelToIt) {
  ScriptedPads::sWheel[1] = kWheelA;
  EnterAssignment();
  Press(kPadDown);
  Press(kPadLeft);
  Press(kPadUp);
  Press(kPadRight);
  // The two entries trade values, so every wheel still appears exactly once in the table.
  EXPECT_EQ(Table()[0], 1);
  EXPECT_EQ(Table()[1], 0);
  EXPECT_EQ(Assignment()->mShelfCount, 0);
}

TEST_F(WheelAssignment, AnUnpluggedWheelLeavesTheShelf) {
  ScriptedPads::sWheel[1] = kWheelA;
  EnterAssignment();
  Press(kPadDown);
  Press(kPadLeft);
  EXPECT_EQ(Assignment()->mShelfCount, 1);
  ScriptedPads::sWheel[1] = -1;
  Frames(2);
  EXPECT_EQ(Assignment()->mShelfCount, 0);
  EXPECT_EQ(SendElementMessage(Assignment()->mpShelf[0], FEMSG_GETALPHA), 0);
}

TEST_F(WheelAssignment, ASingleRowHidesTheUpDownHint) {
  ScriptedPads::sPadType[0] = -1;
  ScriptedPads::sWheel[0] = kWheelA;
  EnterAssignment();
  // The frames give the hint time to disappear before its visibility is read.
  Frames(20);
  EXPECT_EQ(Assignment()->Rows(), 1);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintUpDown]->mVisible, 0);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintLeftRight]->mWantedText, 625);
  Press(kPadLeft);
  Frames(1);
  EXPECT_EQ(Assignment()->Rows(), 1);
  // The left and right hint changes its text with the row, which held a wheel before the press and
  // is empty after it.
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintLeftRight]->mWantedText, 624);
}

}  // namespace

namespace {

TEST_F(ControllerScreens, TheCalibrationScreenShowsItsWheelPedalsAndInstruction) {
  ScriptedPads::sPadType[0] = -1;
  ScriptedPads::sWheel[0] = kWheelB;
  ChoosePortRow(1);
  Press(kPadCross);
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenControllerWheel));
  // Nothing has been confirmed on this screen yet, so the instruction is still the one for
  // starting.
  EXPECT_TRUE(Shows("PRESS SELECT TO START THE CALIBRATION"));
}

// A layer draws its newest materials first, so a picture or text a screen puts straight on its
// root must sit above the root's background (its last child, made first) to be seen over it.
TEST_F(ControllerScreens, ThePicturesAndTextsOfTheScreensLieAboveTheirBackgrounds) {
  auto backgroundLayer = [](const FEScreen* screen) {
    // The walk to the end of the list finds the child made first, the background. A screen without
    // a root or children gives 99, a high value meant to make the comparison fail instead of
    // passing unnoticed.
    const FEElement* last = screen->mpRoot ? screen->mpRoot->mpFirstChild : nullptr;
    while (last && last->mpNext) last = last->mpNext;
    return last ? last->mLayer : 99;
  };
  const FEControllerWheelScreen* w = Wheel();
  const FEControllerAssignmentScreen* a = Assignment();
  std::vector<std::pair<const FEScreen*, const FEElement*>> own;
  for (const FEElement* e :
       {w->mpWheel, w->mpLeftFiller, w->mpRightFiller, w->mpCentre, w->mpLeftTurn, w->mpRightTurn, w->mpInstruction})
    own.emplace_back(w, e);
  for (const FEElement* e : Buttons()->mpFunctions) own.emplace_back(Buttons(), e);
  for (int i = 0; i < 4; ++i)
    for (const FEElement* e : {a->mpShelf[i], a->mpPads[i], a->mpWheels[i]}) own.emplace_back(a, e);
  for (size_t i = 0; i < own.size(); ++i) {
    // The assertion stops the test before a missing element is dereferenced on the next line, and
    // the index tells which one it was.
    ASSERT_NE(own[i].second, nullptr) << i;
    EXPECT_GT(own[i].second->mLayer, backgroundLayer(own[i].first)) << i;
  }
}

}  // namespace

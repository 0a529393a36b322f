// The controller set-up: the list of the four ports (with the wheel assignment while a wheel is
// connected), a wheel's menu, the button layout and vibration of a port, and the wheel
// calibration. Layout and vibration are FE variables 1294 + port and 1298 + port.
//
// The wheel input and the calibration commands go through gFEWheelGlue (the controller assignment
// and the wheel driver unless replaced).
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"
#include "frontend/screens/screen_kit.h"

struct FESelector;
struct FEElement;

constexpr int32_t kFEVarButtonLayout = 1294;  // + port, 0-4
constexpr int32_t kFEVarVibration = 1298;     // + port, 0/1
constexpr int32_t kFELayoutCount = 5;
constexpr int kFEButtonPictureCount = 8;

struct FEWheelGlue {
  // The 8-byte wheel input of a port's assigned wheel (bytes 4-5 pedals, 6-7 steering), or null.
  const uint8_t* (*mInput)(int port) = nullptr;
  // Sends a calibration command to the wheel assigned to a port.
  void (*mCalibrate)(int port, int code) = nullptr;
};
FEWheelGlue DefaultFEWheelGlue();
extern FEWheelGlue gFEWheelGlue;

// The steering angle of a wheel input, in degrees (0 without input).
int32_t FEWheelAngle(const uint8_t* input);
// The kind mask of a port's record this frame (0 without one).
int32_t FEPortKind(int32_t port);

// The function text of a button picture in a layout.
int32_t FEButtonFunctionText(int32_t button, int32_t layout);
extern const char* const kFEButtonPictures[kFEButtonPictureCount];

// The port the controller options chose last (0 before any).
int32_t FEChosenControllerPort();

class FEControllerOptionsScreen : public FEListScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  int32_t mChosenPort = 0;
  int32_t mLastEnabledPort = -1;

 private:
  void FollowControllers();
};

class FEControllerConfigScreen : public FEListScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  int32_t mPort = 0;
};

class FEControllerButtonsScreen : public FELabelValueScreen {
 public:
  enum Row : int32_t { kRowLayout, kRowVibration };
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  int32_t mVibration = 0;
  int32_t mLayout = 0;
  int32_t mPort = 0;
  FEElement* mpFunctions[kFEButtonPictureCount] = {};

 private:
  void ShowLayout();
};

class FEControllerWheelScreen : public FEScreen {
 public:
  static constexpr int32_t kFinalStep = 6;
  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpWheel = nullptr;
  FEElement* mpCentre = nullptr;
  FEElement* mpLeftTurn = nullptr;
  FEElement* mpRightTurn = nullptr;
  FEElement* mpLeftFiller = nullptr;
  FEElement* mpRightFiller = nullptr;
  FEElement* mpInstruction = nullptr;
  int32_t mCentreAlpha = 0, mLeftAlpha = 0, mRightAlpha = 0;
  int32_t mStep = 0;
  int32_t mPort = 0;
};

// After a dismissal on the button and calibration screens: the wheel menu is dropped from the
// history when it is on top, then the frontend goes back (to the controller options).
void FEBackToControllerOptions();

// The frontend's controller dialog: it freezes the frontend's input while an unsupported pad is
// plugged in, checks that the players of a multiplayer choice keep their controllers, and tells
// the player what went wrong until it is dismissed with back.
//
// Fed the four pad records by the frontend's frame step; main thread only.
#pragma once

#include <cstdint>

#include "core/link_table.h"
#include "frontend/fe_pad.h"

struct FEElement;
struct FEFont;

constexpr int32_t kFETextUnsupportedPad = 818;
constexpr int32_t kFETextLostPad = 534;
constexpr int32_t kFETextLostWheel = 539;
constexpr int32_t kFETextPressBack = 540;
constexpr int32_t kFEPortParamSlot = 19;

struct FEMessageDialog {
  FEElement* mpPanel = nullptr;
  FEElement* mpText1 = nullptr;
  FEElement* mpText2 = nullptr;
  int32_t mTookInput = 0;
  int32_t mAlpha = 0;
  FEPadRecord* mpPads[kFEPadPorts] = {};
  int32_t mInputBlocked = 0;
  int32_t mProblem = 0;
  int32_t mProblemPlayer = 0;
  int32_t mPortToShow = 0;
  int32_t mLostWheel = 0;
  FEControllerSnapshot mSnapshot = {};
  // Swaps two ports' wheel assignments (the controller assignment unless replaced).
  void (*mSwapWheels)(int a, int b) = nullptr;
  // Closes the memory-card wait dialog when the problem is dismissed.
  void (*mCloseWaitDialog)() = nullptr;
  QZ_LINK_ENTRIES(mSwapWheels, mCloseWaitDialog)
};
extern FEMessageDialog gFEMessageDialog;

bool CreateMessageDialog(FEMessageDialog* d, FEFont* font);
void DestroyMessageDialog(FEMessageDialog* d);
// The frame's records (null: no record) and the dialog's fade and drawing.
void InspectMessageDialog(FEMessageDialog* d, FEPadRecord* const pads[kFEPadPorts]);
void SnapshotControllers(FEMessageDialog* d);
FEPadRecord* PlayerEvent(FEMessageDialog* d, int32_t player);
FEPadRecord* PlayersUpToEvent(FEMessageDialog* d, int32_t n);
FEPadRecord* Port0Event(FEMessageDialog* d);
FEPadRecord* IdleEvent(FEMessageDialog* d, bool idle, int32_t assignedPort);
int32_t DismissMessageDialog(FEMessageDialog* d);
int32_t SnapshotKindsMask(const FEMessageDialog* d);
void ReassignControllers(FEMessageDialog* d);

// The wheel assignment: which player uses which steering wheel, and which wheels are switched off.
// Each row is a port with a pad picture and a wheel picture; wheels switched off sit on a shelf
// along the bottom. Left shelves the row's wheel, right gives the row the wheel shelved last.
//
// The assignment is the controller assignment's table (one entry per player: the wheel device's
// index, or its bitwise NOT while switched off); the screen changes it only by Swap, FlipEntry
// and FlipEntryBack, and puts it back as it was when the player backs out.
#pragma once

#include <cstdint>

#include "frontend/fe_pad.h"
#include "frontend/fe_screen.h"
#include "frontend/screens/screen_kit.h"

struct FESelector;
struct FEElement;

class FEControllerAssignmentScreen : public FELabelValueScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  // The shelf, a stack of ports: a push onto a full shelf does nothing, a pop of an empty one
  // gives -1.
  void PushShelf(int32_t port);
  int32_t PopShelf();
  bool OnShelf(int32_t port) const;
  // The number of rows shown this frame.
  int32_t Rows() const { return mRows; }

  FEElement* mpPads[kFEPadPorts] = {};
  FEElement* mpWheels[kFEPadPorts] = {};
  FEElement* mpShelf[kFEPadPorts] = {};
  int32_t mShelfCount = 0;
  int32_t mShelf[kFEPadPorts] = {};
  int32_t mWheelFlags[kFEPadPorts] = {};
  int32_t mCurrentEntries[kFEPadPorts] = {};
  int32_t mSavedEntries[kFEPadPorts] = {};
  int32_t mConfirmed = 0;

 private:
  void FollowTable();
  void ShowRows();
  void CleanShelf();
  void Input(const FEPadRecord* event);
  void Compact();
  int32_t mRows = 1;
};

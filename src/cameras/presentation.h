// Presentation: the camera source for the moments when no driving camera is wanted, the backdrops
// behind the information panels and the shot of a car that has finished. Its grid shots are built
// from the grid the mode manager announces at each session start (GRID_POSITION_DETAILS); before
// that they publish nothing and the view keeps its picture. The camera manager chooses among its
// shots by the panel type and level. Main thread only.
#pragma once

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

// GRID_POSITION_DETAILS: the grid and pits tables (four pointers); the shots read the second, the
// grid slots, each beginning with its world position.
struct PresentationGridSlot {
  f32 mPosition[4];
  f32 mRest[4];
};
static_assert(sizeof(PresentationGridSlot) == 32);
struct GridPositionDetails {
  const void* mHeader;
  const PresentationGridSlot* mSlots;
  const void* mGarages;
  const void* mPitBoxes;
};

class Presentation {
 public:
  static constexpr f32 kDriftStep = 1.5686277e-05f;
  static constexpr f32 kDriftVelocityLimit = 0.006f;
  static constexpr f32 kDriftOffsetLimit = 0.1f;
  static constexpr s32 kGridRows = kCarCount / 2;

  void Init();
  void Reinit();
  void Clean();
  // A drifting shot across two grid slots: it stands above the second and looks at the first.
  void OrbitShot(s32 firstSlot, s32 secondSlot, f32 height, f32 distance);
  void GridPathShot(f32 level);   // information panel type 7
  void GridFrontShot(f32 level);  // information panel type 9
  void FinishedCarShot(s32 car);
  void IntroBackdrop(f32 level);  // panel type 2 in gameplay modes 7-10
  void ModeBackdrop(f32 level);   // panel type 2 in the other modes

  struct GridHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    GridPositionDetails mDetails{};
    s32 mKnown = 0;
  };
  struct FocusHandler : MESSAGE_HANDLER {
    void Handle(void* record) override;
    s32 mCar = 0;
  };
  GridHandler mGrid;
  FocusHandler mFocus;
  Vec4 mDriftVelocity = V4(0.15f, 0.1f, 0.2f);
  Vec4 mDriftOffset = V4(0, 0, 0);
  u32 mDriftState = 0;

 private:
  f32 DriftStep();
  void Drift();
  Vec4 Slot(s32 slot) const;
  void Send(const Vec4& position, const Vec4& direction, f32 fov, s32 shot, s32 car, f32 distance);
  void Backdrop();
};

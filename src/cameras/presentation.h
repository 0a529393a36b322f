// Presentation: the camera source for the moments when no driving camera is wanted, the backdrops
// behind the information panels and the shot of a car that has finished. The camera manager
// chooses among its shots by the panel type and level.
//
// This form keeps the interface the manager calls; its shots film nothing, so a view that one of
// them serves keeps its last picture.
#pragma once

#include "platform/ee/types.h"

class Presentation {
 public:
  void Init() {}
  void Reinit() {}
  void Clean() {}
  // A drifting shot across two grid slots.
  void OrbitShot(s32 firstSlot, s32 secondSlot, f32 height, f32 distance) {}
  void GridPathShot(f32 level) {}   // information panel type 7
  void GridFrontShot(f32 level) {}  // information panel type 9
  void FinishedCarShot(s32 car) {}
  void IntroBackdrop(f32 level) {}  // panel type 2 in gameplay modes 7-10
  void ModeBackdrop(f32 level) {}   // panel type 2 in the other modes
};

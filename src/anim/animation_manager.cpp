#include "anim/animation_manager.h"

void AnimPitStop::CarStoppedHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = *static_cast<const int32_t*>(record);
  if (car >= 0 && car < kCarCount) mCars[car] = 1;
  mAnyCar = 1;
}

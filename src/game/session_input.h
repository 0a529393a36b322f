// The session input record and the press mapping every in-race consumer shares.
#pragma once

#include <cstdint>

#include "input/local_input_record.h"

// Seven press flags: select, up, down, left, right, back, start.
struct SessionInput {
  int32_t mSelect = 0, mUp = 0, mDown = 0, mLeft = 0, mRight = 0, mBack = 0, mStart = 0;
  void Clear() { *this = SessionInput{}; }
  // Sets the flags of the presses present in the record (never clears them).
  void Add(const LocalInputRecord& r) {
    if (r.mMenuPress28) mSelect = 1;  // CROSS
    if (r.mMenuPress24) mUp = 1;
    if (r.mMenuPress25) mDown = 1;
    if (r.mMenuPress26) mLeft = 1;
    if (r.mMenuPress27) mRight = 1;
    if (r.mMenuPress29) mBack = 1;   // TRIANGLE
    if (r.mMenuPress30) mStart = 1;  // START
  }
};

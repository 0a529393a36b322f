// Shared maths constants and the name-pair lookup.
//
// The constant table holds the coefficients of the trigonometric series that the vector-unit
// maths routines (bridge, cameras, physics, AI) evaluate, and a few multiples of pi, as 16-byte
// vectors of four floats. It is computed at compile time, so it is ready before any static
// constructor runs. Each series lists eight coefficients in order of rising power, starting after
// the leading term (1 for cosine, x for the others).
#pragma once

#include <cstdint>

struct alignas(16) MathsConstantTable {
  float mCosine[8];      // -1/2!, 1/4!, ..., 1/16!  (powers 2, 4, ..., 16)
  float mSine[8];        // -1/3!, 1/5!, ..., 1/17!  (powers 3, 5, ..., 17)
  float mTangent[8];     // 1/3, 2/15, 17/315, ...  (powers 3, 5, ..., 17)
  float mArcTangent[8];  // -1/3, 1/5, ..., 1/17    (powers 3, 5, ..., 17)
  float mArcSine[8];     // (2n)! / (4^n (n!)^2 (2n + 1)), n = 1 to 8 (powers 3, 5, ..., 17)
  float mPi;
  float mTwoPi;
  float mHalfPi;
  float mInvPi;
  float mInvTwoPi;
  float mZero;
  float mPad[2];
};
static_assert(sizeof(MathsConstantTable) == 12 * 16);

extern const MathsConstantTable gMathsConstants;

// One {id, name} pair of a table owned by its user (the renderers' texture names).
struct NamePair {
  int32_t mId;
  const char* mpName;
};

// The name of the first pair whose id matches, or null (also for a count of 0 or less).
const char* FindNameById(int32_t id, const NamePair* pairs, int32_t count);

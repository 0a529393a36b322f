/*
 * Computes the series coefficients and pi multiples at compile time, and looks up names by id at
 * run time. BuildTable works in double and narrows each result to float only when storing it. Its
 * tangent entries come from Bernoulli numbers, the others from factorials, powers or plain odd
 * divisors.
 */
#include "core/maths.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Double holds even the largest argument used here, 18!, exactly; a 32-bit integer would overflow
// after 12!.
constexpr double Factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Bernoulli numbers B0..B(n) by the standard recurrence sum_{k<m+1} C(m+1,k) Bk = 0.
struct Bernoulli {
  // The highest index read is 18, for the eighth tangent entry.
  double mB[20] = {};
  constexpr Bernoulli() {
    mB[0] = 1.0;
    for (int m = 1; m < 20; ++m) {
      double sum = 0.0;
      double binomial = 1.0;  // C(m+1, k), starting at k = 0
      for (int k = 0; k < m; ++k) {
        sum += binomial * mB[k];
        // Steps C(m+1, k) to C(m+1, k+1).
        binomial = binomial * (m + 1 - k) / (k + 1);
      }
      mB[m] = -sum / (m + 1);
    }
  }
};

// tan x = sum_{n>=1} (-1)^(n-1) 2^(2n) (2^(2n) - 1) B(2n) / (2n)! x^(2n-1).
constexpr double TangentCoefficient(int n) {
  const Bernoulli b;
  double power = 1.0;
  for (int i = 0; i < 2 * n; ++i) power *= 2.0;
  const double sign = (n % 2 == 1) ? 1.0 : -1.0;
  // For n = 2: -1 * 16 * 15 * (-1/30) / 24 = 1/3.
  return sign * power * (power - 1.0) * b.mB[2 * n] / Factorial(2 * n);
}

constexpr MathsConstantTable BuildTable() {
  MathsConstantTable t{};
  for (int i = 0; i < 8; ++i) {
    const int n = i + 1;
    const double sign = (n % 2 == 1) ? -1.0 : 1.0;
    t.mCosine[i] = static_cast<float>(sign / Factorial(2 * n));
    t.mSine[i] = static_cast<float>(sign / Factorial(2 * n + 1));
    // n + 1 skips the leading term x.
    t.mTangent[i] = static_cast<float>(TangentCoefficient(n + 1));
    t.mArcTangent[i] = static_cast<float>(sign / (2 * n + 1));
    double fourPower = 1.0;
    for (int k = 0; k < n; ++k) fourPower *= 4.0;
    t.mArcSine[i] = static_cast<float>(Factorial(2 * n) / (fourPower * Factorial(n) * Factorial(n) * (2 * n + 1)));
  }
  t.mPi = static_cast<float>(kPi);
  t.mTwoPi = static_cast<float>(2.0 * kPi);
  t.mHalfPi = static_cast<float>(kPi / 2.0);
  t.mInvPi = static_cast<float>(1.0 / kPi);
  t.mInvTwoPi = static_cast<float>(1.0 / (2.0 * kPi));
  t.mZero = 0.0f;
  return t;
}

}  // namespace

// constinit rejects the build if the table would need run-time initialisation.
constinit const MathsConstantTable gMathsConstants = BuildTable();

const char* FindNameById(int32_t id, const NamePair* pairs, int32_t count) {
  if (!pairs) return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (pairs[i].mId == id) return pairs[i].mpName;
  return nullptr;
}

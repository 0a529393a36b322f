/*
 * Builds up damage on a car's breakable parts from forces and moments and decides when a part
 * breaks. SetUpCarParts has to fill the records first; ApplyImpact and ApplyContactDamage then run
 * the same Damage routine with the part's impact or contact rates and limits. The other setters
 * overwrite the state directly. Apart from the set-up, nothing here lowers mChanged or mEvent, so
 * both stay raised until a reader clears them.
 */
#include "physics/car_parts.h"

#include <cmath>
#include <cstring>

namespace {

Vec4 Same(float v) { return V4(v, v, v); }

bool Damage(CarPart& part, const Vec4& force, const Vec4& point, const Vec4& rateF, const Vec4& rateM,
            const Vec4& limitF, const Vec4& limitM) {
  if (part.mBroken) return false;
  Vec4 r = point - part.mCentre;
  Vec4 m = Cross(r, force);
  const float f[3] = {force.x, force.y, force.z}, mm[3] = {m.x, m.y, m.z};
  const float lf[3] = {limitF.x, limitF.y, limitF.z}, lm[3] = {limitM.x, limitM.y, limitM.z};
  const float rf[3] = {rateF.x, rateF.y, rateF.z}, rm[3] = {rateM.x, rateM.y, rateM.z};
  bool broke = false;
  float add = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(f[i]) > lf[i] || std::fabs(mm[i]) > lm[i]) broke = true;
    // With a rate of 1e-4, a force of 4000 along z through mCentre has no moment and adds 0.4. Two
    // such impacts leave 0.8; the third makes 1.2, which is capped at 1 and breaks the part.
    add += std::fabs(f[i] * rf[i]) + std::fabs(mm[i] * rm[i]);
  }
  part.mDamage += add;
  part.mChanged = 1;
  if (part.mDamage > 1.0f) {
    part.mDamage = 1.0f;
    broke = true;
  }
  if (broke) {
    part.mEvent = 1;
    part.mBroken = 1;
  }
  return broke;
}

}  // namespace

void SetUpCarParts(CarPart parts[kCarPartCount]) {
  struct Row {
    int part;
    float cx, cy, cz, impactRate, contactLimit, impactLimit;
  };
  static const Row kRows[] = {
      {0, -0.3f, 0.0f, 1.5f, 9e-7f, 0.0f, 1e8f},
      {1, 0.3f, 0.0f, 1.5f, 9e-7f, 0.0f, 1e8f},
      {2, -0.140904f, -0.174133f, 2.05667f, 1e-4f, 1e5f, 1e4f},
      {3, 0.140904f, -0.174133f, 2.05667f, 1e-4f, 1e5f, 1e4f},
      {4, 0.1f, 0.0f, 2.0f, 1e-4f, 1e5f, 5e4f},
      {6, -0.5f, 0.0f, 0.2f, 1e-4f, 1e5f, 5e4f},
      {7, 0.5f, 0.0f, 0.2f, 1e-4f, 1e5f, 5e4f},
      {8, 0.0f, 0.8f, 0.0f, 0.01f, 1e5f, 5e4f},
      {9, -0.3f, 0.0f, -1.5f, 9e-7f, 0.0f, 1.5e8f},
      {10, 0.3f, 0.0f, -1.5f, 9e-7f, 0.0f, 1.5e8f},
      {12, 0.0f, 0.2f, -2.0f, 8e-5f, 1e5f, 5e4f},
  };
  // The contact rates are in no row and stay zero, so with these values a contact breaks a part
  // only through its limits. A contact limit of 0 lets any non-zero force component do it.
  std::memset(static_cast<void*>(parts), 0, sizeof(CarPart) * kCarPartCount);
  for (const Row& r : kRows) {
    CarPart& p = parts[r.part];
    p.mCentre = V4(r.cx, r.cy, r.cz, 1.0f);
    p.mImpactRateForce = p.mImpactRateMoment = Same(r.impactRate);
    p.mContactLimitForce = p.mContactLimitMoment = Same(r.contactLimit);
    p.mImpactLimitForce = p.mImpactLimitMoment = Same(r.impactLimit);
  }
}

void SetDamage(CarPart& part, float value) {
  part.mDamage = value;
  part.mChanged = 1;
  if (value >= 1.0f) {
    part.mDamage = 1.0f;
    part.mEvent = 1;
    part.mBroken = 1;
  }
}

void SetBroken(CarPart& part, uint32_t flag) {
  if (flag) {
    part.mEvent = 1;
    part.mDamage = 1.0f;
  } else {
    part.mDamage = 0.0f;
  }
  part.mBroken = flag;
}

bool ApplyImpact(CarPart& part, const Vec4& force, const Vec4& point) {
  return Damage(part, force, point, part.mImpactRateForce, part.mImpactRateMoment, part.mImpactLimitForce,
                part.mImpactLimitMoment);
}

bool ApplyContactDamage(CarPart& part, const Vec4& force, const Vec4& point) {
  return Damage(part, force, point, part.mContactRateForce, part.mContactRateMoment, part.mContactLimitForce,
                part.mContactLimitMoment);
}

// mBroken is left alone, so a broken part goes on ignoring forces until SetBroken is called with
// 0.
void ClearDamage(CarPart& part) { part.mDamage = 0.0f; }

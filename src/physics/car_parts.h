// The breakable parts of a car and their damage.
//
// Thirteen part records per car, kept in the chassis: 0 and 1 the front suspensions (wheels 0 and
// 1), 2 and 3 the two halves of the front wing, 9 and 10 the rear suspensions (wheels 2 and 3), 12
// the rear wing; 4, 6, 7 and 8 further body parts; 5 and 11 are left all zero. Damage runs from 0 to
// 1; a part at 1 is broken and ignores further impacts. Forces and points are in the chassis frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/vector4.h"

constexpr int kCarPartCount = 13;

struct CarPart {
  Vec4 mCentre;
  Vec4 mContactRateForce;
  Vec4 mContactRateMoment;
  Vec4 mImpactRateForce;
  Vec4 mImpactRateMoment;
  Vec4 mContactLimitForce;
  Vec4 mContactLimitMoment;
  Vec4 mImpactLimitForce;
  Vec4 mImpactLimitMoment;
  uint32_t mChanged;
  uint32_t mEvent;
  float mDamage;
  uint32_t mBroken;
};
static_assert(sizeof(CarPart) == 160);
static_assert(offsetof(CarPart, mChanged) == 144);
static_assert(offsetof(CarPart, mDamage) == 152);

// The values the chassis geometry set-up gives the thirteen records.
void SetUpCarParts(CarPart parts[kCarPartCount]);

// damage = value, changed; value >= 1 sets damage 1, event and broken.
void SetDamage(CarPart& part, float value);
// Non-zero: event, damage 1, broken; zero: damage 0, not broken.
void SetBroken(CarPart& part, uint32_t flag);
// An impact (force and point in the chassis frame). Breaks the part when a component of |force| or
// |moment about the centre| strictly exceeds the impact limit's; adds the rated damage. Returns
// true when the part broke in this call. Nothing happens to a broken part.
bool ApplyImpact(CarPart& part, const Vec4& force, const Vec4& point);
// The same with the contact-force limits and rates (resting ground contacts).
bool ApplyContactDamage(CarPart& part, const Vec4& force, const Vec4& point);
void ClearDamage(CarPart& part);

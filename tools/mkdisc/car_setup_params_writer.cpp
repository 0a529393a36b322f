#include "tools/mkdisc/car_setup_params_writer.h"

#include <cstring>

#include "physics/car_base_setup.h"
#include "physics/engine.h"

namespace mkdisc {

namespace {

SetupParamsEntry Entry(float key, std::initializer_list<float> data = {}, std::initializer_list<float> rest = {}) {
  SetupParamsEntry e{};
  float d[4] = {};
  size_t i = 0;
  for (float f : data) d[i++] = f;
  std::memcpy(e.mData, d, sizeof d);
  e.mKey = key;
  float r[3] = {};
  i = 0;
  for (float f : rest) r[i++] = f;
  std::memcpy(e.mRest, r, sizeof r);
  return e;
}

template <typename T>
uint32_t Append(Bytes& out, const T* items, size_t count) {
  PadTo(out, 16);
  const auto at = static_cast<uint32_t>(out.size());
  PutRecords(out, items, count);
  return at;
}

}  // namespace

CarSetupParamsContent SampleCarSetupParams() {
  const CarBaseSetup base = DefaultCarBaseSetup();
  CarSetupParamsContent c;
  // The mass block as the car body reads it: inertia (16 floats), G (4), wheelbase, tracks, mass,
  // and the floor coefficient in the word after the block.
  SetupParamsHeader& h = c.mHeader;
  std::memcpy(h.mMassBlock, base.mChassisInertia, 64);
  h.mMassBlock[16] = base.mCentreOfMass.x;
  h.mMassBlock[17] = base.mCentreOfMass.y;
  h.mMassBlock[18] = base.mCentreOfMass.z;
  h.mMassBlock[19] = base.mCentreOfMass.w;
  h.mMassBlock[20] = base.mWheelbase;
  h.mMassBlock[21] = base.mFrontTrack;
  h.mMassBlock[22] = base.mRearTrack;
  h.mMassBlock[23] = base.mMass;
  h.mFloor = base.mFloor.x;

  // Tyre sets 0 (dry) to 3 (wet): the base wheels; the wet sets grip more in the wet (compound
  // value 2) and less on a dry track (value 0). Cold pressures in bar (a guess at the unit).
  for (int set = 0; set < 4; ++set) {
    SetupParamsTyreRow row{};
    const float wetness = static_cast<float>(set) / 3.0f;
    auto wheel = [&](float radius, float width, float wheelMass) {
      WheelParameters b{};
      b.mInertia = Identity4();
      b.mInertia.r[0].x = b.mInertia.r[1].y = kWheelInertiaAcross;
      b.mInertia.r[2].z = kWheelInertiaAxle;
      b.mRadius = radius;
      b.mWidth = width;
      b.mMass = wheelMass;
      const float compound[9] = {0.12f - 0.02f * wetness, 1.0f, 0.7f + 0.25f * wetness, 0.2f, 0, 0, 0, 0, 0};
      static_assert(sizeof compound == sizeof b.mCompound);
      std::memcpy(b.mCompound, compound, sizeof compound);
      return b;
    };
    row.mFront = wheel(base.mFrontRadius, base.mFrontWidth, base.mFrontWheelMass);
    row.mRear = wheel(base.mRearRadius, base.mRearWidth, base.mRearWheelMass);
    row.mColdPressure[0] = 1.3f;
    row.mColdPressure[1] = 1.7f;
    c.mTyreRows.push_back(row);
  }
  for (float lock : {18.0f, 21.0f, 24.0f}) c.mSteering.push_back(Entry(lock));

  // Limits: (value at 1, value at 0) for ride heights, bump and droop limits, front then rear.
  auto pair = [&](int limit, float at1, float at0) {
    h.mLimits[kSetupParamsLimitPairs[limit]] = at1;
    h.mLimits[kSetupParamsLimitPairs[limit] + 1] = at0;
  };
  pair(0, base.mFrontRideHeight + 0.015f, base.mFrontRideHeight - 0.01f);
  pair(1, base.mRearRideHeight + 0.015f, base.mRearRideHeight - 0.01f);
  pair(2, base.mFrontBump * 1.2f, base.mFrontBump * 0.8f);
  pair(3, base.mFrontDroop * 1.2f, base.mFrontDroop * 0.8f);
  pair(4, base.mRearBump * 1.2f, base.mRearBump * 0.8f);
  pair(5, base.mRearDroop * 1.2f, base.mRearDroop * 0.8f);

  // Springs: the key is the stiffness, the next word the damper; then the two spare tables.
  for (float f : {0.6f, 0.8f, 1.0f, 1.2f, 1.4f}) {
    c.mTables[0].push_back(Entry(base.mFrontSpring * f, {}, {base.mFrontDamper * f}));
    c.mTables[1].push_back(Entry(base.mRearSpring * f, {}, {base.mRearDamper * f}));
  }
  for (float k : {0.0f, 0.5f, 1.0f}) {
    c.mTables[2].push_back(Entry(k));
    c.mTables[3].push_back(Entry(k));
  }
  h.mMaxBrakeTorque = base.mFrontBrakeTorque.x;

  // Wings: 8 entries per table; the sub-entries' key is the wing coefficient, the word after it
  // the drag it adds; the entry's second 16 bytes the wing's point.
  for (int t = 0; t < 2; ++t) {
    const Vec4& wing = t == 0 ? base.mFrontWing : base.mRearWing;
    const Vec4& point = t == 0 ? base.mFrontWingPoint : base.mRearWingPoint;
    for (int i = 0; i < 8; ++i) {
      CarSetupParamsContent::Pair p;
      std::memcpy(p.mBody, &point, 16);
      for (int s = 0; s < 5; ++s) {
        const float coefficient = wing.x * (0.6f + 0.1f * static_cast<float>(i) + 0.05f * static_cast<float>(s));
        p.mSub.push_back(Entry(coefficient, {}, {0.05f * coefficient}));
      }
      c.mPairs[t].push_back(p);
    }
  }

  SetupParamsEngineBlock engine{};
  engine.mParameter[0] = base.mCrankInertia;
  engine.mParameter[1] = base.mCurveValue;
  engine.mParameter[2] = base.mClutchStiffness;
  engine.mPointCount = static_cast<uint32_t>(DefaultEngineData::kCurveCount);
  for (int i = 0; i < DefaultEngineData::kCurveCount; ++i) engine.mPoints[i] = DefaultEngineData::kCurve[i];
  engine.mParameter4 = 16000.0f;
  c.mEngines.push_back(engine);
  c.mOther.assign(32, 0);
  for (float capacity : {100.0f, 150.0f}) c.mFuel.push_back(Entry(capacity));
  return c;
}

Bytes WriteCarSetupParams(const CarSetupParamsContent& c) {
  SetupParamsHeader h = c.mHeader;
  Bytes out(sizeof h, 0);
  h.mTyreRows = Append(out, c.mTyreRows.data(), c.mTyreRows.size());
  h.mSteering = Append(out, c.mSteering.data(), c.mSteering.size());
  for (int k = 0; k < 4; ++k)
    h.mTables[k] = {static_cast<uint32_t>(c.mTables[k].size()), Append(out, c.mTables[k].data(), c.mTables[k].size())};
  for (int t = 0; t < 2; ++t) {
    // The entries first (their sub-table offsets are known once the sub-tables follow them).
    std::vector<SetupParamsPairEntry> entries(c.mPairs[t].size());
    const uint32_t at = Append(out, entries.data(), entries.size());
    h.mPairs[t] = {static_cast<uint32_t>(entries.size()), at};
    for (size_t i = 0; i < c.mPairs[t].size(); ++i) {
      SetupParamsPairEntry e{};
      std::memcpy(e.mHead, c.mPairs[t][i].mHead, sizeof e.mHead);
      std::memcpy(e.mBody, c.mPairs[t][i].mBody, sizeof e.mBody);
      e.mSubCount = static_cast<uint32_t>(c.mPairs[t][i].mSub.size());
      e.mSubTable = Append(out, c.mPairs[t][i].mSub.data(), c.mPairs[t][i].mSub.size());
      StoreAt(out, at + i * sizeof e, e);
    }
  }
  h.mEngines = Append(out, c.mEngines.data(), c.mEngines.size());
  h.mOther = Append(out, c.mOther.data(), c.mOther.size());
  h.mFuel = Append(out, c.mFuel.data(), c.mFuel.size());
  PadTo(out, 16);
  StoreAt(out, 0, h);
  return out;
}

void AddCarSetupParamsToPack(PackImageBuilder& pack) {
  pack.AddFile(kCarSetupParamsFile, WriteCarSetupParams(SampleCarSetupParams()));
}

}  // namespace mkdisc

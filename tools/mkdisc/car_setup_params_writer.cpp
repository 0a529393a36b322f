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

void PutF(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

void Align(Bytes& out) {
  while (out.size() % 16) out.push_back(0);
}

template <typename T>
uint32_t Append(Bytes& out, const T* items, size_t count) {
  Align(out);
  const uint32_t at = static_cast<uint32_t>(out.size());
  const auto* b = reinterpret_cast<const u8*>(items);
  out.insert(out.end(), b, b + count * sizeof(T));
  return at;
}

void PutU32At(Bytes& out, size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); }

}  // namespace

CarSetupParamsContent SampleCarSetupParams() {
  const CarBaseSetup base = DefaultCarBaseSetup();
  CarSetupParamsContent c;
  // The mass block as the car body reads it: inertia (16 floats), G (4), wheelbase, tracks, mass,
  // and the floor coefficient in the word after the block.
  float mass[25];
  std::memcpy(mass, base.mChassisInertia, 64);
  mass[16] = base.mCentreOfMass.x;
  mass[17] = base.mCentreOfMass.y;
  mass[18] = base.mCentreOfMass.z;
  mass[19] = base.mCentreOfMass.w;
  mass[20] = base.mWheelbase;
  mass[21] = base.mFrontTrack;
  mass[22] = base.mRearTrack;
  mass[23] = base.mMass;
  mass[24] = base.mFloor.x;
  std::memcpy(c.mHeaderStart.data(), mass, sizeof mass);

  // Tyre sets 0 (dry) to 3 (wet): the base wheels; the wet sets grip more in the wet (compound
  // value 2) and less on a dry track (value 0). Cold pressures in bar (a guess at the unit).
  for (int set = 0; set < 4; ++set) {
    std::array<uint8_t, kSetupParamsTyreRowSize> row{};
    const float wetness = static_cast<float>(set) / 3.0f;
    auto wheelBlock = [&](size_t at, const float* inertia, float radius, float width, float wheelMass) {
      float b[28] = {};
      std::memcpy(b, inertia, 64);
      b[16] = radius;
      b[17] = width;
      b[18] = wheelMass;
      const float compound[9] = {0.12f - 0.02f * wetness, 1.0f, 0.7f + 0.25f * wetness, 0.2f, 0, 0, 0, 0, 0};
      std::memcpy(&b[19], compound, sizeof compound);
      std::memcpy(&row[at], b, kSetupParamsWheelBlockSize);
    };
    wheelBlock(0x10, base.mFrontWheelInertia, base.mFrontRadius, base.mFrontWidth, base.mFrontWheelMass);
    wheelBlock(0x80, base.mRearWheelInertia, base.mRearRadius, base.mRearWidth, base.mRearWheelMass);
    PutF(&row[0xF0], 1.3f);
    PutF(&row[0xF4], 1.7f);
    c.mTyreRows.push_back(row);
  }
  for (float lock : {18.0f, 21.0f, 24.0f}) c.mSteering.push_back(Entry(lock));

  // Limits: (value at 1, value at 0) for ride heights, bump and droop limits, front then rear.
  auto pair = [&](size_t index, float at1, float at0) {
    c.mLimits[index] = at1;
    c.mLimits[index + 1] = at0;
  };
  pair(0, base.mFrontRideHeight + 0.015f, base.mFrontRideHeight - 0.01f);  // 0x80
  pair(4, base.mRearRideHeight + 0.015f, base.mRearRideHeight - 0.01f);    // 0x90
  pair(8, base.mFrontBump * 1.2f, base.mFrontBump * 0.8f);                 // 0xA0
  pair(10, base.mFrontDroop * 1.2f, base.mFrontDroop * 0.8f);              // 0xA8
  pair(12, base.mRearBump * 1.2f, base.mRearBump * 0.8f);                  // 0xB0
  pair(14, base.mRearDroop * 1.2f, base.mRearDroop * 0.8f);                // 0xB8

  // Springs: the key is the stiffness, the next word the damper; then the two spare tables.
  for (float f : {0.6f, 0.8f, 1.0f, 1.2f, 1.4f}) {
    c.mTables[0].push_back(Entry(base.mFrontSpring * f, {}, {base.mFrontDamper * f}));
    c.mTables[1].push_back(Entry(base.mRearSpring * f, {}, {base.mRearDamper * f}));
  }
  for (float k : {0.0f, 0.5f, 1.0f}) {
    c.mTables[2].push_back(Entry(k));
    c.mTables[3].push_back(Entry(k));
  }
  c.mMaxBrakeTorque = base.mFrontBrakeTorque.x;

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
  Bytes out(kSetupParamsHeaderSize, 0);
  std::memcpy(out.data(), c.mHeaderStart.data(), c.mHeaderStart.size());
  std::memcpy(&out[0x80], c.mLimits.data(), sizeof(float) * c.mLimits.size());
  std::memcpy(&out[0xE0], &c.mMaxBrakeTorque, 4);
  PutU32At(out, 0x74, Append(out, c.mTyreRows.data(), c.mTyreRows.size()));
  PutU32At(out, 0x7C, Append(out, c.mSteering.data(), c.mSteering.size()));
  for (int k = 0; k < 4; ++k) {
    PutU32At(out, 0xC0 + 8 * k, static_cast<uint32_t>(c.mTables[k].size()));
    PutU32At(out, 0xC4 + 8 * k, Append(out, c.mTables[k].data(), c.mTables[k].size()));
  }
  for (int t = 0; t < 2; ++t) {
    std::vector<SetupParamsPairEntry> entries(c.mPairs[t].size());
    const uint32_t at = Append(out, entries.data(), entries.size());
    PutU32At(out, 0xF0 + 8 * t, static_cast<uint32_t>(entries.size()));
    PutU32At(out, 0xF4 + 8 * t, at);
    for (size_t i = 0; i < c.mPairs[t].size(); ++i) {
      SetupParamsPairEntry e{};
      std::memcpy(e.mHead, c.mPairs[t][i].mHead, 16);
      std::memcpy(e.mBody, c.mPairs[t][i].mBody, 16);
      e.mSubCount = static_cast<uint32_t>(c.mPairs[t][i].mSub.size());
      e.mSubTable = Append(out, c.mPairs[t][i].mSub.data(), c.mPairs[t][i].mSub.size());
      std::memcpy(&out[at + i * sizeof e], &e, sizeof e);
    }
  }
  PutU32At(out, 0x104, Append(out, c.mEngines.data(), c.mEngines.size()));
  PutU32At(out, 0x110, Append(out, c.mOther.data(), c.mOther.size()));
  PutU32At(out, 0x118, Append(out, c.mFuel.data(), c.mFuel.size()));
  Align(out);
  return out;
}

void AddCarSetupParamsToPack(PackImageBuilder& pack) {
  pack.AddFile(kCarSetupParamsFile, WriteCarSetupParams(SampleCarSetupParams()));
}

}  // namespace mkdisc

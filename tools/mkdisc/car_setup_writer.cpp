#include "tools/mkdisc/car_setup_writer.h"

#include <cstring>
#include <string>

#include "tools/mkdisc/sample_disc.h"

namespace mkdisc {

namespace {

// The sample car (the same numbers as the car code's DefaultCarBaseSetup, which a test holds them
// to). Written out here so that the tool does not link the car code.
CarBaseSetup SampleCar() {
  CarBaseSetup s{};
  s.mWheelbase = 2.8f;
  s.mFrontTrack = 1.45f;
  s.mRearTrack = 1.42f;
  s.mMass = 600.0f;
  s.mCentreOfMass = V4(0.0f, 0.2875f, -0.05f);
  s.mFrontRadius = 0.33f;
  s.mFrontWidth = 0.30f;
  s.mFrontWheelMass = 10.0f;
  s.mRearRadius = 0.33f;
  s.mRearWidth = 0.38f;
  s.mRearWheelMass = 11.0f;
  s.mFrontSpring = 35000.0f;
  s.mFrontDamper = 1800.0f;
  s.mFrontRideHeight = 0.0425f;
  s.mFrontBump = 0.10f;
  s.mFrontDroop = -0.02f;
  s.mRearSpring = 40000.0f;
  s.mRearDamper = 2000.0f;
  s.mRearRideHeight = 0.06f;
  s.mRearBump = 0.10f;
  s.mRearDroop = -0.02f;
  s.mFrontBrakeTorque = V4(1800.0f, 0, 0);
  s.mRearBrakeTorque = V4(1400.0f, 0, 0);
  s.mFrontWing = V4(0.4f, 0, 0);
  s.mFrontWingPoint = V4(0.0f, 0.15f, 2.3f);
  s.mRearWing = V4(0.5f, 0, 0);
  s.mRearWingPoint = V4(0.0f, 0.75f, -2.0f);
  s.mFloor = V4(0.4f, 0, 0);
  s.mFloorPoint = V4(0.0f, 0.0f, -0.1f);
  s.mDrag = V4(1.0f, 0, 0);
  s.mDragPoint = V4(0.0f, 0.3f, 0.0f);
  s.mEngineValue = 0.0f;
  s.mCrankInertia = 0.2f;
  s.mCurveValue = 0.0f;
  s.mClutchStiffness = 10.0f;
  const float ratios[9] = {-0.1f, 0.0f, 0.1085f, 0.1321f, 0.1608f, 0.1958f, 0.2383f, 0.2890f, 0.2890f};
  for (int i = 0; i < 9; ++i) s.mGearRatios[i] = ratios[i];
  return s;
}

}  // namespace

CarBaseSetup SampleCarSetup(int team) {
  CarBaseSetup s = SampleCar();
  if (team <= 0 || team >= kSampleTeamCount) return s;
  // Small per-team differences that leave the gearing, and so the rev-limited top speed, alone.
  const float t = static_cast<float>(team);
  s.mMass += 1.5f * t;
  s.mFrontWing.x += 0.005f * t;
  s.mRearWing.x -= 0.004f * t;
  s.mFrontBrakeTorque.x += 10.0f * t;
  s.mRearBrakeTorque.x += 5.0f * t;
  return s;
}

Bytes WriteCarSetup(const CarBaseSetup& setup) {
  static_assert(sizeof(CarBaseSetup) == 572);
  Bytes out(sizeof(CarBaseSetup));
  std::memcpy(out.data(), &setup, sizeof(CarBaseSetup));
  return out;
}

void AddCarSetupToPack(PackImageBuilder& pack, int team) {
  pack.AddFile(kCarSetupFile, WriteCarSetup(SampleCarSetup(team)));
}

void WriteSampleCarSetups(DiscTree& tree) {
  for (int i = 0; i < kSampleTeamCount; ++i) {
    PackImageBuilder b;
    // The start-up packs' placeholder text, so the team pack keeps what it held.
    b.AddFile("pack.txt", std::string("sample pack ") + kSampleTeamNames[i] + "\n");
    AddCarSetupToPack(b, i);
    tree.AddPack(std::string("teams/") + kSampleTeamNames[i] + ".ccd", b);
  }
  tree.AddFile(kCarSetupFile, WriteCarSetup(SampleCarSetup(0)));
}

}  // namespace mkdisc

#include "tools/mkdisc/car_setup_writer.h"

#include <string>

#include "tools/mkdisc/car_setup_params_writer.h"
#include "tools/mkdisc/sample_disc.h"

namespace mkdisc {

CarBaseSetup SampleCarSetup(int team) {
  CarBaseSetup s = DefaultCarBaseSetup();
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
  Bytes out;
  PutRecord(out, setup);
  return out;
}

void AddCarSetupToPack(PackImageBuilder& pack, int team) {
  pack.AddFile(kCarSetupFile, WriteCarSetup(SampleCarSetup(team)));
  AddCarSetupParamsToPack(pack);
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
  tree.AddFile(kCarSetupParamsFile, WriteCarSetupParams(SampleCarSetupParams()));
}

}  // namespace mkdisc

// mkdisc: writes the sample disc as a host folder and as an ISO 9660 image.
//
//   mkdisc --out DIR --iso FILE.iso
//   mkdisc --challenge-seeds DIR   (the challenge fuzz target's seeds)
//   mkdisc --scenery-seeds DIR   (the circuit packs' scenery files but the track model, loose, as fuzz seeds)
//   mkdisc --tvc-seeds DIR         (the television camera files' fuzz seeds)
//   mkdisc --pc-seeds DIR          (the camera data files' fuzz seeds)
//   mkdisc --anim-placement-seeds DIR (the flag waver's and marshals' placement files)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/mkdisc/anim/anim_placements.h"
#include "tools/mkdisc/camera_script_writer.h"
#include "tools/mkdisc/challenge_writer.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/sample_disc.h"
#include "tools/mkdisc/scenery/scenery_writers.h"
#include "tools/mkdisc/tvc_writer.h"

namespace {
int WriteSeed(const std::string& path, const mkdisc::Bytes& seed) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  if (!file) {
    std::fprintf(stderr, "mkdisc: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int WriteChallengeSeeds(const std::string& folder) {
  for (int d = 0; d < kChallengeDisciplineCount; ++d) {
    const mkdisc::Bytes seed = mkdisc::ChallengeFuzzSeed(mkdisc::SampleChallenge(d, 0));
    if (WriteSeed(folder + "/challenge-" + std::to_string(d), seed)) return 1;
  }
  return 0;
}

int WritePcSeeds(const std::string& folder) {
  const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(false);
  if (WriteSeed(folder + "/intro.pc", mkdisc::WriteScriptCameraFile(mkdisc::SampleIntroCameras(c)))) return 1;
  return WriteSeed(folder + "/pitcams.pc", mkdisc::WriteScriptCameraFile(mkdisc::SamplePitCameras(c)));
}

int WriteTvcSeeds(const std::string& folder) {
  const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(false);
  if (WriteSeed(folder + "/track.tvc", mkdisc::WriteTvc(mkdisc::SampleTrackCameras(c)))) return 1;
  return WriteSeed(folder + "/prescams.tvc", mkdisc::WriteTvc(mkdisc::SamplePresentationCameras(c)));
}
int WriteAnimPlacementSeeds(const std::string& folder) {
  if (WriteSeed(folder + "/cheqflag.plc", mkdisc::WritePlacementFile(mkdisc::SampleCheqFlagPlacements(false))))
    return 1;
  return WriteSeed(folder + "/marshalls.plc", mkdisc::WritePlacementFile(mkdisc::SampleMarshalPlacements(true)));
}
}  // namespace

int main(int argc, char** argv) {
  std::string out, iso, seeds;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      out = argv[++i];
    else if (!std::strcmp(argv[i], "--iso") && i + 1 < argc)
      iso = argv[++i];
    else if (!std::strcmp(argv[i], "--challenge-seeds") && i + 1 < argc)
      return WriteChallengeSeeds(argv[++i]);
    else if (!std::strcmp(argv[i], "--scenery-seeds") && i + 1 < argc)
      seeds = argv[++i];
    else if (!std::strcmp(argv[i], "--tvc-seeds") && i + 1 < argc)
      return WriteTvcSeeds(argv[++i]);
    else if (!std::strcmp(argv[i], "--pc-seeds") && i + 1 < argc)
      return WritePcSeeds(argv[++i]);
    else if (!std::strcmp(argv[i], "--anim-placement-seeds") && i + 1 < argc)
      return WriteAnimPlacementSeeds(argv[++i]);
    else {
      std::fprintf(stderr, "usage: mkdisc [--out DIR] [--iso FILE.iso] [--scenery-seeds DIR]\n");
      return 2;
    }
  }
  if (!seeds.empty()) {
    int n = 0;
    for (bool left : {false, true})
      for (const auto& [path, bytes] : mkdisc::SampleSceneryFiles(left)) {
        const std::string name = std::string(path);
        if (name.ends_with(".cpm")) continue;  // the models have their own target
        const std::string file = seeds + "/" + std::to_string(n++) + "-" + name.substr(name.rfind('/') + 1);
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
          std::fprintf(stderr, "mkdisc: cannot write %s\n", file.c_str());
          return 1;
        }
      }
    if (out.empty() && iso.empty()) return 0;
  }
  if (out.empty() && iso.empty()) {
    std::fprintf(stderr, "usage: mkdisc [--out DIR] [--iso FILE.iso] [--scenery-seeds DIR]\n");
    return 2;
  }
  mkdisc::DiscTree tree;
  mkdisc::BuildSampleDisc(tree);
  if (!out.empty()) {
    std::string error;
    if (!tree.WriteFolder(out, error)) {
      std::fprintf(stderr, "mkdisc: %s\n", error.c_str());
      return 1;
    }
  }
  if (!iso.empty()) {
    const mkdisc::Bytes image = tree.BuildIso("QZ2002");
    const std::string temporary = iso + ".part";
    {
      std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      if (!file) {
        std::fprintf(stderr, "mkdisc: cannot write %s\n", iso.c_str());
        return 1;
      }
    }
    if (std::rename(temporary.c_str(), iso.c_str()) != 0) {
      std::fprintf(stderr, "mkdisc: cannot write %s\n", iso.c_str());
      return 1;
    }
  }
  std::printf("mkdisc: %zu files%s%s%s%s\n", tree.Files().size(), out.empty() ? "" : " in ", out.c_str(),
              iso.empty() ? "" : " and ", iso.c_str());
  return 0;
}

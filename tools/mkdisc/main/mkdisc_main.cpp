// mkdisc: writes the sample disc as a host folder and as an ISO 9660 image.
//
//   mkdisc --out DIR --iso FILE.iso
//   mkdisc --grand-prix-circuit ...  (every circuit the 6 km lap instead of the 2.4 km one)
//   mkdisc --challenge-seeds DIR   (the challenge fuzz target's seeds)
//   mkdisc --scenery-seeds DIR   (the circuit packs' scenery files but the track model, loose, as fuzz seeds)
//   mkdisc --tvc-seeds DIR         (the television camera files' fuzz seeds)
//   mkdisc --pc-seeds DIR          (the camera data files' fuzz seeds)
//   mkdisc --anim-placement-seeds DIR (the flag waver's and marshals' placement files)
//   mkdisc --disc-seeds DIR        (small whole disc images: the program's folder, nested
//                                   folders, a folder of many files, a disc without the folder)
//   mkdisc --mpeg2-seeds DIR       (small coded pictures, 16 x 16 to 48 x 32, in the coding
//                                   variants the decoder takes)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/mkdisc/anim/anim_placements.h"
#include "tools/mkdisc/camera_script_writer.h"
#include "tools/mkdisc/challenge_writer.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/iso_writer.h"
#include "tools/mkdisc/movie/movie_writer.h"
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
// Whole images small enough for a fuzzer to mutate all of them.
int WriteDiscSeeds(const std::string& folder) {
  const mkdisc::Bytes small(100, 0x5A);
  mkdisc::IsoBuilder program;
  program.AddFile("QZ2002/GAME.ELF", small);
  program.AddFile("QZ2002/TRACKS/COMMON.CCD", mkdisc::Bytes(3000, 1));
  program.AddFile("QZ2002/TRACKS/MONZA.CCD", mkdisc::Bytes(5000, 2));
  program.AddFile("QZ2002/MONZA/GAME/PL.DAT", small);
  program.AddDirectory("QZ2002/EMPTY");
  program.AddFile("OTHER/README.TXT", small);
  mkdisc::IsoBuilder nested;
  nested.AddFile("QZ2002/A/B/C/D/E/F.BIN", small);
  nested.AddFile("QZ2002/A/B/G.BIN", mkdisc::Bytes(2049, 3));
  mkdisc::IsoBuilder many;  // directory records over several sectors
  for (int i = 0; i < 120; ++i) many.AddFile("QZ2002/SOUND/S" + std::to_string(i) + ".VAG", small);
  mkdisc::IsoBuilder other;
  other.AddFile("NOTQZ/FILE.BIN", small);
  const std::pair<const char*, const mkdisc::IsoBuilder*> seeds[] = {
      {"program.iso", &program}, {"nested.iso", &nested}, {"many.iso", &many}, {"other.iso", &other}};
  for (const auto& [name, iso] : seeds)
    if (WriteSeed(folder + "/" + name, iso->Build())) return 1;
  return 0;
}

int WriteMpeg2Seeds(const std::string& folder) {
  struct Variant {
    const char* name;
    u32 width, height;
    mkdisc::movie::EncodeOptions options;
  };
  mkdisc::movie::EncodeOptions plain, vlc, scan, interlaced, precision;
  vlc.intraVlc = true;
  vlc.nonLinearQuant = true;
  scan.alternateScan = true;
  interlaced.interlaced = true;
  precision.intraDcPrecision = 2;
  const Variant variants[] = {{"plain", 32, 32, plain},
                              {"vlc", 16, 16, vlc},
                              {"scan", 48, 32, scan},
                              {"interlaced", 32, 32, interlaced},
                              {"precision", 32, 16, precision}};
  for (const Variant& v : variants) {
    const auto pictures = mkdisc::movie::EncodePictures(
        v.width, v.height, 3,
        [](u32 index, mkdisc::movie::Picture& p) {
          p.FromRgb(
              [index](u32 x, u32 y) { return ((x * 8 + index * 40) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8 | 0x40; });
        },
        v.options);
    if (pictures.empty()) continue;
    // The first picture (with the sequence header), and it followed by a predicted one.
    mkdisc::Bytes pair = pictures[0];
    if (pictures.size() > 1) pair.insert(pair.end(), pictures[1].begin(), pictures[1].end());
    if (WriteSeed(folder + "/" + v.name + ".m2v", pictures[0]) || WriteSeed(folder + "/" + v.name + "-pair.m2v", pair))
      return 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  std::string out, iso, seeds;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      out = argv[++i];
    else if (!std::strcmp(argv[i], "--iso") && i + 1 < argc)
      iso = argv[++i];
    else if (!std::strcmp(argv[i], "--grand-prix-circuit"))
      mkdisc::ChooseSampleCircuit(mkdisc::SampleCircuitLength::kGrandPrix);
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
    else if (!std::strcmp(argv[i], "--disc-seeds") && i + 1 < argc)
      return WriteDiscSeeds(argv[++i]);
    else if (!std::strcmp(argv[i], "--mpeg2-seeds") && i + 1 < argc)
      return WriteMpeg2Seeds(argv[++i]);
    else {
      std::fprintf(stderr, "usage: mkdisc [--grand-prix-circuit] [--out DIR] [--iso FILE.iso] [--scenery-seeds DIR]\n");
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
    std::fprintf(stderr, "usage: mkdisc [--grand-prix-circuit] [--out DIR] [--iso FILE.iso] [--scenery-seeds DIR]\n");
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

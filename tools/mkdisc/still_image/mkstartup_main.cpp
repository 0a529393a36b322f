// mkstartup: encodes the built-in start-up picture and writes it as a C++ source file, which the
// build links into the program; or writes seed inputs for the IPU fuzz target.
//
//   mkstartup OUT.cpp
//   mkstartup --ipu-seeds DIR
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ipu/ipu.h"
#include "tools/mkdisc/still_image/startup_picture.h"
#include "tools/mkdisc/still_image/still_image_encoder.h"

namespace {

// Returns true only when every byte was written and the file closed without error.
bool WriteFile(const std::string& path, const mkdisc::Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that the file is closed even after a short write. Its
  // result counts because buffered data may not reach the disk until then.
  return std::fclose(f) == 0 && ok;
}

// A fuzz input: the control word, four command words, then the bit stream.
mkdisc::Bytes Seed(u32 control, const u32 (&commands)[4], const mkdisc::Bytes& stream) {
  // Sized once and copied into: GCC 12 takes an insert after the header for a read past its end.
  mkdisc::Bytes out(20 + stream.size());
  std::memcpy(out.data(), &control, 4);
  std::memcpy(out.data() + 4, commands, 16);
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (!stream.empty()) std::memcpy(out.data() + 20, stream.data(), stream.size());
  return out;
}

// Builds a small test picture, encodes it in both standards and writes one file per seed into
// `dir`, which must already exist because fopen creates no directories. The first failure ends the
// run, and seeds already written stay.
int WriteIpuSeeds(const std::string& dir) {
  using ipu::Command;
  using ipu::MakeCommand;
  constexpr int kW = 64, kH = 32;
  std::vector<u32> pixels(kW * kH);
  for (int i = 0; i < kW * kH; ++i) {
    const int x = i % kW, y = i / kW;
    // Red and green stay within a byte (63 * 4 = 252 and 31 * 8 = 248), but x * y reaches 1953 and
    // needs the mask to keep it out of the alpha byte.
    pixels[i] = static_cast<u32>(x * 4) | static_cast<u32>(y * 8) << 8 | static_cast<u32>((x * y) & 0xFF) << 16;
  }
  const mkdisc::YcbcrPicture picture = mkdisc::RgbaToYcbcr(pixels.data(), kW, kH);
  const u32 intra = static_cast<u32>(ipu::PictureType::kI) << ipu::ctrl::kPctShift;
  const u32 idec = MakeCommand(Command::kIdec, 2u << 16), fdec = MakeCommand(Command::kFdec);
  mkdisc::IntraCoding mpeg1;
  // In field order: MPEG-2, the three switches on, DC precision 1, quantiser code 2. The bits in
  // control2 below describe the same choices to the decoder, so change both together.
  mkdisc::IntraCoding mpeg2{false, true, true, true, 1, 2};
  // The assumed code 2 matches the one in the `idec` command above, so the first macroblock
  // carries no quantiser code.
  const mkdisc::Bytes columns1 = mkdisc::EncodeIntraColumns(picture, mpeg1, 2);
  const mkdisc::Bytes columns2 = mkdisc::EncodeIntraColumns(picture, mpeg2, 2);
  const u32 control2 = intra | ipu::ctrl::kIvf | ipu::ctrl::kAs | ipu::ctrl::kQst | 1u << ipu::ctrl::kIdpShift;
  const u32 vdecIncrement = MakeCommand(Command::kVdec), vdecType = MakeCommand(Command::kVdec, 1u << 26);
  const u32 bdecIntra = MakeCommand(Command::kBdec, 2u << 16 | ipu::cmd::kBdecMbi | ipu::cmd::kBdecDcr);
  mkdisc::Bytes raw(24 * 16 + 64 * 16);
  // The cast wraps at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, every byte value turns up in
  // any 256 bytes in a row.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<u8>(i * 7);
  struct Named {
    const char* name;
    mkdisc::Bytes bytes;
  };
  const Named seeds[] = {
      {"idec_mpeg1", Seed(ipu::ctrl::kMp1 | intra, {idec, fdec, fdec, fdec}, columns1)},
      {"idec_mpeg2", Seed(control2, {idec, fdec, fdec, fdec}, columns2)},
      {"vdec_bdec", Seed(ipu::ctrl::kMp1 | intra, {vdecIncrement, vdecType, bdecIntra, vdecIncrement}, columns1)},
      {"csc_pack", Seed(0,
                        {MakeCommand(Command::kCsc, 1), MakeCommand(Command::kPack, 1 | ipu::cmd::kOfm),
                         MakeCommand(Command::kSetvq), MakeCommand(Command::kPack, 1)},
                        raw)},
  };
  for (const auto& s : seeds)
    if (!WriteFile(dir + "/" + s.name, s.bytes)) {
      std::fprintf(stderr, "mkstartup: cannot write %s/%s\n", dir.c_str(), s.name);
      return 1;
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--ipu-seeds")) return WriteIpuSeeds(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkstartup OUT.cpp | mkstartup --ipu-seeds DIR\n");
    return 2;
  }
  const std::vector<u32> pixels = mkdisc::DrawStartupPicture();
  std::string error;
  const mkdisc::Bytes image =
      mkdisc::EncodeStillImage(pixels.data(), mkdisc::kStartupPictureSide, mkdisc::kStartupPictureSide, 0, &error);
  // An empty result is the encoder's failure signal, and `error` then holds the text to print.
  if (image.empty()) {
    std::fprintf(stderr, "mkstartup: %s\n", error.c_str());
    return 1;
  }
  // The source is written under a temporary name and renamed only after a successful close, so a
  // run that stops halfway does not leave a partial OUT.cpp for the build to pick up.
  const std::string path = argv[1], temporary = path + ".part";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "mkstartup: cannot write %s\n", temporary.c_str());
    return 1;
  }
  std::fprintf(f, "// Made by mkstartup at build time: the start-up picture as a still image.\n");
  std::fprintf(f, "#include \"core/startup_picture.h\"\n\n");
  std::fprintf(f, "alignas(16) const u8 kStartupPicture[%zu] = {\n", image.size());
  // Puts 24 values on a line: the break comes after index 23, 47 and so on, and after the last
  // value.
  for (size_t i = 0; i < image.size(); ++i)
    std::fprintf(f, "%u,%s", image[i], (i % 24 == 23 || i + 1 == image.size()) ? "\n" : "");
  std::fprintf(f, "};\nconst u32 kStartupPictureSize = %zuu;\n", image.size());
  const bool ok = std::fclose(f) == 0;
  // A failed close skips the rename, so the existing output stays as it was.
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "mkstartup: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

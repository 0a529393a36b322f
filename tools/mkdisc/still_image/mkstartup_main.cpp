// mkstartup: encodes the built-in start-up picture and writes it as a C++ source file, which the
// build links into the program.
//
//   mkstartup OUT.cpp
#include <cstdio>
#include <string>

#include "tools/mkdisc/still_image/startup_picture.h"
#include "tools/mkdisc/still_image/still_image_encoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkstartup OUT.cpp\n");
    return 2;
  }
  const std::vector<u32> pixels = mkdisc::DrawStartupPicture();
  std::string error;
  const mkdisc::Bytes image =
      mkdisc::EncodeStillImage(pixels.data(), mkdisc::kStartupPictureSide, mkdisc::kStartupPictureSide, 0, &error);
  if (image.empty()) {
    std::fprintf(stderr, "mkstartup: %s\n", error.c_str());
    return 1;
  }
  const std::string path = argv[1], temporary = path + ".part";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "mkstartup: cannot write %s\n", temporary.c_str());
    return 1;
  }
  std::fprintf(f, "// Made by mkstartup at build time: the start-up picture as a still image.\n");
  std::fprintf(f, "#include \"core/startup_picture.h\"\n\n");
  std::fprintf(f, "alignas(16) const u8 kStartupPicture[%zu] = {\n", image.size());
  for (size_t i = 0; i < image.size(); ++i)
    std::fprintf(f, "%u,%s", image[i], (i % 24 == 23 || i + 1 == image.size()) ? "\n" : "");
  std::fprintf(f, "};\nconst u32 kStartupPictureSize = %zuu;\n", image.size());
  const bool ok = std::fclose(f) == 0;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "mkstartup: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

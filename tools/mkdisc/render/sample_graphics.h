// The sample disc's graphics: the textures render initialisation loads, the legal, feature and
// loading pictures, and every font the program loads, all made here.
#pragma once

#include "tools/mkdisc/disc_tree.h"

namespace mkdisc {

// Every font name the program loads, with the free font and pixel size each is rasterised from.
struct SampleFont {
  const char* path;
  const char* ttf;
  u32 pixelSize;
};
extern const SampleFont kSampleFonts[];
extern const int kSampleFontCount;

// Every picture name the start-up, the kernel's picture shows and the loading screens open.
extern const char* const kSamplePictureNames[];
extern const int kSamplePictureCount;

constexpr u32 kSamplePictureSize = 512;

// A picture as RGBA bytes: a dark gradient, a circuit outline and the caption.
Bytes MakeSamplePicture(const char* caption);

void WriteSampleGraphics(DiscTree& tree);

}  // namespace mkdisc

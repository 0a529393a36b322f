// The still-image encoder: RGBA pixels to the still-image format the IPU decodes (header,
// column-ordered MPEG-1 intra macroblocks at quantiser scale 2, optional alpha plane), as
// docs/formats/still_image.md describes and src/render/engine/still_image.h reads.
#pragma once

#include <string>

#include "tools/mkdisc/still_image/intra_coder.h"

namespace mkdisc {

// `rgba`: width x height pixels 0xAABBGGRR, rows top to bottom, with alpha on the GS's scale
// (0x80 opaque). `alphaBits` 0 (no plane), 4 (each pixel's alpha >> 4, two pixels a byte, the
// first in the low half) or 8 (alpha as it is). Width and height must be multiples of 16.
// Returns the image, or nothing (with the reason in `error` when given) when the arguments do not
// fit or the data would pass the 20-bit length.
Bytes EncodeStillImage(const u32* rgba, int width, int height, int alphaBits, std::string* error = nullptr);

// The quantiser scale code every still image is decoded with (the IDEC command's).
constexpr u32 kStillImageQuantiserCode = 2;

}  // namespace mkdisc

/*
 * Turns an RGBA picture into one block of bytes: header, intra-coded colour stream, padding, then
 * an optional alpha plane. The colour is coded before anything is laid out, because the length of
 * its stream fixes both where the alpha starts and the total that the header records. A failed
 * check returns empty bytes and, when the caller passed a string, the reason.
 */
#include "tools/mkdisc/still_image/still_image_encoder.h"

#include <cstring>

#include "render/engine/still_image.h"

namespace mkdisc {

Bytes EncodeStillImage(const u32* rgba, int width, int height, int alphaBits, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return Bytes{};
  };
  if (!rgba || width <= 0 || height <= 0 || width % 16 || height % 16)
    return fail("still image: width and height must be positive multiples of 16");
  if (alphaBits != 0 && alphaBits != 4 && alphaBits != 8) return fail("still image: alpha depth must be 0, 4 or 8");

  IntraCoding coding;
  coding.quantiserCode = kStillImageQuantiserCode;
  const Bytes stream = EncodeIntraColumns(RgbaToYcbcr(rgba, width, height), coding, kStillImageQuantiserCode);

  const size_t pixels = static_cast<size_t>(width) * height;
  const size_t alphaBytes = alphaBits == 8 ? pixels : alphaBits == 4 ? pixels / 2 : 0;
  // Header and bit stream padded to a quadword, so that the alpha plane is a DMA source as it lies.
  size_t streamEnd = kStillImageHeaderSize + stream.size();
  // Rounds up to a multiple of 16: 1001 becomes 1008, and 1008 stays.
  streamEnd = (streamEnd + 15) & ~size_t{15};
  const size_t total = streamEnd + alphaBytes;
  if (total > kStillImageLengthMask) return fail("still image: the data passes the 20-bit length");

  // The zero fill supplies the padding and lets the 4-bit alpha be ORed in, half a byte at a time.
  Bytes out(total, 0);
  StillImageHeader header{};
  header.mMagic = kStillImageMagic;
  header.mInfo = static_cast<u32>(total);
  if (alphaBits) {
    header.mInfo |= kStillImageHasAlpha;
    if (alphaBits == 4) header.mInfo |= kStillImageAlphaDepth4 << kStillImageAlphaDepthShift;
  }
  std::memcpy(out.data(), &header, sizeof header);
  std::memcpy(out.data() + kStillImageHeaderSize, stream.data(), stream.size());
  u8* alpha = out.data() + streamEnd;
  // At 4 bits, neighbouring alphas 0x80 and 0x40 share the byte 0x48.
  for (size_t i = 0; i < pixels; ++i) {
    const u8 a = static_cast<u8>(rgba[i] >> 24);
    if (alphaBits == 8)
      alpha[i] = a;
    else if (alphaBits == 4)
      alpha[i / 2] = static_cast<u8>(alpha[i / 2] | (a >> 4) << ((i & 1) * 4));
  }
  return out;
}

}  // namespace mkdisc

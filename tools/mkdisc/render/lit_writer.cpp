#include "tools/mkdisc/render/lit_writer.h"

namespace mkdisc {

Bytes WriteLit(const LitContent& c) {
  LitFileRecord r{};
  std::memcpy(r.mMagic, c.tinted ? kMitMagic : kLitMagic, 4);
  r.mAmbientFlag = c.ambientUsed ? 1 : 0;
  r.mLightCount = c.count;
  std::memcpy(r.mAmbient, c.ambient, sizeof(r.mAmbient));
  std::memcpy(r.mColours, c.colours, sizeof(r.mColours));
  std::memcpy(r.mDirections, c.directions, sizeof(r.mDirections));
  Bytes out;
  PutRecord(out, r);
  if (c.tinted) {
    LitTintRecord t{};
    std::memcpy(t.mTint, c.tint, sizeof(t.mTint));
    PutRecord(out, t);
  }
  return out;
}

LitContent SampleLighting(u32 timeOfDay) {
  LitContent c;
  c.count = 2;
  // A low warm sun in the morning and evening from opposite sides, a high white one by day; the
  // second light is a faint sky fill from above.
  struct Sun {
    f32 colour[4], direction[4], ambient[4];
  };
  static const Sun kSuns[3] = {
      {{1.0f, 0.88f, 0.72f, 0.8f}, {0.7f, 0.45f, 0.35f, 0}, {0.8f, 0.82f, 0.9f, 0.9f}},
      {{1.0f, 1.0f, 0.95f, 0.7f}, {0.3f, 0.9f, 0.3f, 0}, {0.85f, 0.88f, 0.92f, 1.0f}},
      {{1.0f, 0.7f, 0.45f, 0.8f}, {-0.7f, 0.35f, -0.4f, 0}, {0.75f, 0.72f, 0.85f, 0.85f}},
  };
  const Sun& s = kSuns[timeOfDay < 3 ? timeOfDay : 2];
  std::memcpy(c.colours[0], s.colour, 16);
  std::memcpy(c.directions[0], s.direction, 16);
  std::memcpy(c.ambient, s.ambient, 16);
  const f32 sky[4] = {0.5f, 0.6f, 0.8f, 0.15f}, up[4] = {0, 1, 0, 0};
  std::memcpy(c.colours[1], sky, 16);
  std::memcpy(c.directions[1], up, 16);
  return c;
}

}  // namespace mkdisc

// The on-screen display's drawing calls: every text and every quad the OSD renderers draw goes
// through these few functions, which draw with the engine (FONT, primitive packets, Scene::Submit)
// and tell an installed recorder what was drawn. The recorder is how tests and harnesses see the
// HUD as data (which text at which pixel in which colour); the program runs without one.
//
// Every OSD quad lies at the nearest depth of the VU programs' range and is submitted with the OSD
// sort key. Main thread only.
#pragma once

#include <cstdint>

#include "render/engine/primitive_packet.h"

class FONT;

constexpr uint32_t kOSDSortKey = 130096;
constexpr uint32_t kOSDMarkerSortKey = 130080;
// The VU programs take depth 3 + z / w, so larger z is nearer and -1.0 is the far end: an OSD quad
// there would fail its greater-or-equal depth test wherever the passes drew anything. At 1.0 it
// passes over everything, as the fade does.
constexpr float kOSDDepth = 1.0f;
// The OSD's material layer: panel art on it, panel fonts one above, the car map above those.
constexpr int32_t kOSDLayer = 52;
constexpr int32_t kMenuFontLayer = 62;

class OSDDrawRecorder {
 public:
  // A text drawn at (x, y) with its left edge at x; units above 255 arrive as '?'.
  virtual void OnText(const FONT* font, float x, float y, uint32_t colour, const char* text) = 0;
  // A packet of `count` vertices (quads as 4, triangles as 3) submitted to `material`.
  virtual void OnShape(int16_t material, const PrimVertex* vertices, int count, uint32_t sortKey) = 0;

 protected:
  ~OSDDrawRecorder() = default;
};
extern OSDDrawRecorder* gpOSDDrawRecorder;

void OSDDrawText(FONT* font, float x, float y, uint32_t colour, const char* text);
void OSDDrawWideText(FONT* font, float x, float y, uint32_t colour, const uint16_t* text);

// A screen-space vertex: pixel position, texture coordinates as 12-bit fixed point (4096 = 1.0),
// colour word.
PrimVertex OSDVertex(float x, float y, int32_t u, int32_t v, uint32_t colour);
// Submits quads (4 vertices each, corners in order around the edge) as one packet; nothing when
// the material is -1 or count is 0.
void OSDSubmitQuads(int16_t material, const PrimVertex* vertices, int quads, uint32_t sortKey = kOSDSortKey);
void OSDSubmitTriangles(int16_t material, const PrimVertex* vertices, int triangles, uint32_t sortKey);
// One axis-aligned quad from (x0, y0) to (x1, y1) with texture coordinates u0..u1, v0..v1.
void OSDSubmitRect(int16_t material, float x0, float y0, float x1, float y1, int32_t u0, int32_t v0, int32_t u1,
                   int32_t v1, uint32_t colour, uint32_t sortKey = kOSDSortKey);

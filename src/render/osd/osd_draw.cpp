/*
 * Turns OSD text and shapes into engine calls, showing each one to the recorder, if there is one,
 * before it is drawn. Rectangles are built from OSDVertex corners and go through OSDSubmitQuads,
 * so they reach the recorder as four-vertex shapes. A shape with a negative material or no
 * primitives stops before both the recorder and the engine.
 */
#include "render/osd/osd_draw.h"

#include "render/engine/font.h"
#include "render/engine/scene.h"

OSDDrawRecorder* gpOSDDrawRecorder = nullptr;

namespace {

// One vertex format for every OSD packet: float positions, 32-bit colours, 16-bit texture
// coordinates (12-bit fixed point).
constexpr uint32_t kOSDFormat = kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUv16;
// Limits only the recorder's copy, to 255 characters and the terminator; the drawn text is not
// cut.
constexpr int kRecordedText = 256;

// room must be at least 1, because the terminator is written even when nothing is copied.
void Narrow(const uint16_t* text, char* out, int room) {
  int n = 0;
  for (; text && text[n] && n < room - 1; ++n) out[n] = text[n] < 256 ? static_cast<char>(text[n]) : '?';
  out[n] = '\0';
}

}  // namespace

void OSDDrawText(FONT* font, float x, float y, uint32_t colour, const char* text) {
  if (!font || !text) return;
  if (gpOSDDrawRecorder) gpOSDDrawRecorder->OnText(font, x, y, colour, text);
  FONT::DrawTextColoured(font, x, y, colour, text, -1);
}

void OSDDrawWideText(FONT* font, float x, float y, uint32_t colour, const uint16_t* text) {
  if (!font || !text) return;
  if (gpOSDDrawRecorder) {
    char narrow[kRecordedText];
    Narrow(text, narrow, kRecordedText);
    gpOSDDrawRecorder->OnText(font, x, y, colour, narrow);
  }
  FONT::DrawWideTextColoured(font, x, y, colour, text, -1);
}

// The casts keep 16 bits, so u and v must stay within -32768 to 32767, which is just under 8.0 at
// 4096 per unit.
PrimVertex OSDVertex(float x, float y, int32_t u, int32_t v, uint32_t colour) {
  PrimVertex p{};
  p.pos.f[0] = x;
  p.pos.f[1] = y;
  p.pos.f[2] = kOSDDepth;
  p.pos.f[3] = 1.0f;
  p.uv.s[0] = static_cast<int16_t>(u);
  p.uv.s[1] = static_cast<int16_t>(v);
  p.colour = colour;
  return p;
}

// vertices must hold 4 * quads entries: with three quads, the last one reads entries 8 to 11.
void OSDSubmitQuads(int16_t material, const PrimVertex* vertices, int quads, uint32_t sortKey) {
  if (material < 0 || quads <= 0) return;
  if (gpOSDDrawRecorder) gpOSDDrawRecorder->OnShape(material, vertices, quads * 4, sortKey);
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kOSDFormat, 0);
  for (int i = 0; i < quads; ++i) PrimitivePacket::AddQuadArray(&p, vertices + 4 * i);
  // A zero address leaves nothing to submit, though the recorder has already been told of the
  // shape.
  const uint32_t address = PrimitivePacket::End(&p);
  if (address) Scene::Submit(material, address, sortKey);
}

// Triangles share no vertices: triangle 2 reads entries 6 to 8.
void OSDSubmitTriangles(int16_t material, const PrimVertex* vertices, int triangles, uint32_t sortKey) {
  if (material < 0 || triangles <= 0) return;
  if (gpOSDDrawRecorder) gpOSDDrawRecorder->OnShape(material, vertices, triangles * 3, sortKey);
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kOSDFormat, 0);
  for (int i = 0; i < triangles; ++i)
    PrimitivePacket::AddTriangle(&p, &vertices[3 * i], &vertices[3 * i + 1], &vertices[3 * i + 2]);
  const uint32_t address = PrimitivePacket::End(&p);
  if (address) Scene::Submit(material, address, sortKey);
}

void OSDSubmitRect(int16_t material, float x0, float y0, float x1, float y1, int32_t u0, int32_t v0, int32_t u1,
                   int32_t v1, uint32_t colour, uint32_t sortKey) {
  const PrimVertex q[4] = {OSDVertex(x0, y0, u0, v0, colour), OSDVertex(x1, y0, u1, v0, colour),
                           OSDVertex(x1, y1, u1, v1, colour), OSDVertex(x0, y1, u0, v1, colour)};
  OSDSubmitQuads(material, q, 1, sortKey);
}

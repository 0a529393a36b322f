/*
 * Turns lines, circles and discs into quads and strips for the installed sink. AudioDebugHook
 * stores the render context and then calls the audio module's DebugDraw; the primitives pass that
 * stored context on, so they are meant to be called from within the hook. Circles are built from
 * thick lines, while discs go out as one strip.
 */
#include "gameaudio/audio_debug.h"

#include <cmath>

#include "gameaudio/audio_links.h"
#include "gameaudio/audio_main.h"

namespace GameAudio {

AudioDebugSink gAudioDebugSink;

namespace {
u16 gMaterial = 0;
void* gContext = nullptr;
constexpr s32 kRimPoints = 20;
// Nineteen steps make 6.2831, one full turn, so a disc's twentieth point closes its rim. A circle
// draws twenty segments, the last lying over the first.
constexpr f32 kRimStep = 0.33069f;
constexpr f32 kLineLift = 0.2f;
constexpr f32 kLineHalfWidth = 0.2f;
}  // namespace

// Halving each channel keeps it below 128: 0xFF8040 becomes 0x4020407F.
u32 DebugColour(u32 rgb) {
  const u32 r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The frame's colour words keep red in the low byte.
  return (r / 2) | (g / 2) << 8 | (b / 2) << 16 | 64u << 24;
}

void CreateAudioDebugMaterial(u16 (*create)()) { gMaterial = create ? create() : 0; }
u16 AudioDebugMaterial() { return gMaterial; }

void AudioDebugHook(void* context) {
  if (!AudioDebugSwitch || !gpAudioMain) return;
  gContext = context;
  gpAudioMain->DebugDraw();
}

void DrawThickLine(const f32* a, const f32* b, u32 colour) {
  if (!gAudioDebugSink.mQuad) return;
  f32 dx = b[0] - a[0], dz = b[2] - a[2];
  const f32 len = std::sqrt(dx * dx + dz * dz);
  // Across the line in the horizontal plane.
  f32 sx = 0.0f, sz = 0.0f;
  // A vertical or zero-length line has no direction in the plane; it keeps a zero width instead of
  // dividing by zero.
  if (len > 0.0f) {
    sx = -dz / len * kLineHalfWidth;
    sz = dx / len * kLineHalfWidth;
  }
  const AudioDebugVertex q[4] = {{{a[0] + sx, a[1] + kLineLift, a[2] + sz}},
                                 {{a[0] - sx, a[1] + kLineLift, a[2] - sz}},
                                 {{b[0] + sx, b[1] + kLineLift, b[2] + sz}},
                                 {{b[0] - sx, b[1] + kLineLift, b[2] - sz}}};
  gAudioDebugSink.mQuad(gContext, q, DebugColour(colour));
}

void DrawCircle(const f32* c, u32 colour, f32 radius) {
  for (s32 i = 0; i < kRimPoints; ++i) {
    const f32 a0 = static_cast<f32>(i) * kRimStep, a1 = static_cast<f32>(i + 1) * kRimStep;
    const f32 p[3] = {c[0] + radius * std::sin(a0), c[1], c[2] + radius * std::cos(a0)};
    const f32 q[3] = {c[0] + radius * std::sin(a1), c[1], c[2] + radius * std::cos(a1)};
    DrawThickLine(p, q, colour);
  }
}

void DrawDisc(const f32* c, u32 colour, f32 radius) {
  if (!gAudioDebugSink.mStrip) return;
  AudioDebugVertex v[2 * kRimPoints];
  for (s32 i = 0; i < kRimPoints; ++i) {
    const f32 a = static_cast<f32>(i) * kRimStep;
    v[2 * i] = {{c[0] + radius * std::sin(a), c[1], c[2] + radius * std::cos(a)}};
    // Alternating rim and centre points makes the strip fill the disc like a fan, with 40
    // vertices.
    v[2 * i + 1] = {{c[0], c[1], c[2]}};
  }
  gAudioDebugSink.mStrip(gContext, v, 2 * kRimPoints, DebugColour(colour));
}

}  // namespace GameAudio

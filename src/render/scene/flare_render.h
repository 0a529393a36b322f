// FLARERENDER: the sun and its lens flare as camera-facing quads, and a glow on the horizon below
// the sun. Each screen keeps a fade that rises over a second of looking towards the sun and falls
// over a second of looking away; the flare shows only under a sky clearer than 0.6 cloud cover.
// The render system calls the draw twice per pass: the first call draws the sun and the flare's
// rings along the axis from the middle of the view to the sun, the second (single full-screen
// passes only) the horizon glow, added where the frame's alpha keeps the sky.
//
// One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;

constexpr int kFlareElements = 4;
constexpr int kFlareScreens = 4;
constexpr s32 kFlareLayer = 41, kFlareSunLayer = 39;
constexpr u32 kFlareTextureFlags = 0x1C0000;
// The folder and the textures of the four elements, in element order.
extern const char* const kFlareFolder;
extern const char* const kFlareTextures[kFlareElements];

struct FlareElement {
  f32 mOffset;  // along the flare axis from the point 20 m ahead of the camera
  f32 mSize;    // the quad's half size
  f32 mScale;   // the fade's weight: max(scale x (1 - fade), floor)
  f32 mFloor;
};
extern const FlareElement kFlareElementTable[kFlareElements];

// What the flare reads of the modules above it; empty entries read as "no".
struct FlareQueries {
  // A single human player whose screen's car is in the pit lane (the garage roof hides the sun).
  bool (*mPlayerInPitLane)(s32 screen) = nullptr;
  s32 (*mHumanPlayers)() = nullptr;  // empty: 1
  // The listener is in an enclosed place (the game audio's active reverb point).
  bool (*mEnclosed)() = nullptr;
  // A car of the circuit's covered stretch is racing (the horizon glow would show through it).
  bool (*mCoveredStretch)() = nullptr;
};
extern FlareQueries gFlareQueries;

class FLARERENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "FLARERENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  void Init() { Load(); }
  void Reinit() override {
    Clean();
    Load();
  }
  // Every screen's fade and its last time to 0.
  void Clean() override;
  // The four textures from kFlareFolder and their A (below the flare layer, blend 7) and B (on
  // the flare layer, blend 13) materials; a texture that fails to load leaves its pair at -1.
  void Load();
  // `call` 0 the sun and flare, 1 the horizon glow; `screen` the pass's player (-1 none); `now`
  // the render time in seconds.
  void Draw(const ScreenPass* pass, s32 screen, s32 call, f32 now);

  s16 mMaterialsA[kFlareElements] = {-1, -1, -1, -1};
  s16 mMaterialsB[kFlareElements] = {-1, -1, -1, -1};
  f32 mFade[kFlareScreens] = {};
  f32 mLastTime[kFlareScreens] = {};
  s32 mDrawn[2] = {};  // quads of the last draw of each call
};

FLARERENDER& TheFlareRender();

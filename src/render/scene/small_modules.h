// The small render modules: the per-circuit grass and gravel colours, the animation-module
// announcer and the two modules whose draw does nothing (PLAINFXRENDER, EMPTYRENDER). Each keeps
// its place in the render system's orders. Static objects; main thread only.
#pragma once

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

// The grass and gravel colours (red in the low byte, then green, then blue) the wheel renderer and
// the particles read; set once per render Init from the round.
extern u32 gGrassColour;
extern u32 gGravelColour;

struct GroundColourRow {
  s32 mRound;
  u32 mColour;
};
constexpr int kGroundColourRows = 18;
extern const GroundColourRow kGrassColours[kGroundColourRows];
extern const GroundColourRow kGravelColours[kGroundColourRows];

// Reads "RoundNumber": missing or 18 and above changes nothing; otherwise each colour takes its
// table's row for the round (no row: the colour keeps its value).
void SetGrassAndGravelColours();

// ANIMATION_MODULE_LOADED's record.
struct AnimationModuleRecord {
  void* mpData;
  s32 mZero;
};

class ANIMMODULELOADER : public RenderModule {
 public:
  const char* ModuleName() const override { return "ANIMMODULELOADER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass*, ScreenPassList*) override {
    if (call == RenderCall::kCars) Draw();
  }
  void Init() { mpAnnounced = nullptr; }
  // Announces the module's data once per Init, when it is present and passes the check.
  void Draw();

  cRESOURCE mResource;
  void* mpAnnounced = nullptr;
};

class PLAINFXRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "PLAINFXRENDER"; }
  void Init(const char*) override { Init(); }
  void Init();
  s16 mMaterials[2] = {-1, -1};
};
constexpr s32 kPlainFxLayers[2] = {36, 45};

ANIMMODULELOADER& TheAnimModuleLoader();
PLAINFXRENDER& ThePlainFxRender();

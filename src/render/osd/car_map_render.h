// CARMAPRENDER: a map of the circuit with arrowhead markers for a few cars. The outline is
// rasterised once per race from the AI centre line into a 256 x 256 4-bit image (start direction
// up); each frame a 3 x 3 grid of quads shows a window of it. Modes 1, 4 and 5 follow a player's
// car and turn with it; modes 2 and 3 show the whole circuit with a place and scale per round.
//
// A render module: Init, Update (the outline, once the AI world is active), Draw once per frame
// after the picture-in-picture window, Clean frees the image. Main thread.
#pragma once

#include <cstdint>

#include "ai/ai_world.h"
#include "core/message_kernel.h"
#include "core/vector4.h"
#include "render/engine/font.h"
#include "render/engine/render_root.h"

constexpr int kCarMapMarkers = 5;
constexpr int kCarMapSize = 256;
constexpr int kCarMapImageBytes = kCarMapSize * kCarMapSize / 2;
constexpr int kCarMapPlacements = 18;

struct CarMapPlacement {
  float mX, mY, mWidth, mHeight, mSpan, mRound;
};
extern const CarMapPlacement kCarMapLarge[kCarMapPlacements];
extern const CarMapPlacement kCarMapSmall[kCarMapPlacements];

struct CarMapKindColours {
  uint32_t mMain, mShade;
};
CarMapKindColours CarMapColoursOf(int32_t kind);

class CARMAPRENDER;
class CarMapHandler : public MESSAGE_HANDLER {
 public:
  explicit CarMapHandler(CARMAPRENDER* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  CARMAPRENDER* mpOwner;
};

class CARMAPRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "CARMAPRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  CARMAPRENDER();
  ~CARMAPRENDER();
  void Init();
  void Reinit() override {}
  void Clean() override;
  void Update() override;
  // `aspect`: the frame's screen aspect (16/9 wide, else 4/3).
  void Draw(float aspect);

  struct Point {
    float u, v;
  };
  void PlotBrush(Point p);
  void DrawOutlineSegment(Point from, Point to);
  void SetPlacement();
  void SelectLargePlacement();
  void SelectSmallPlacement();
  const CarMapPlacement& EntryOf(const CarMapPlacement* table);
  void DrawBackdrop(uint32_t colour, float x0, float y0, float x1, float y1);
  // World point to map coordinates.
  Point ToMap(const Vec4& p) const;
  // The 4-bit pixel of the image (0 outside).
  int Pixel(int x, int y) const;

  CarMapHandler mHandler{this};
  CarMapPositionsRecord mRecord = {};
  float mTransform[4][4] = {};
  Vec4 mMin, mMax;
  int32_t mOutlineDone = 0;
  uint8_t* mpImage = nullptr;
  uint32_t* mpColours = nullptr;
  int16_t mMapMaterial = -1, mMarkerMaterial = -1;
  Vec4 mGrid[16];
  FONT mFont;
  float mSpan = 2000.0f;
  uint8_t mMode = 0;
  int32_t mSplitConfig = 0;
  float mX0 = 0, mX1 = 0, mY0 = 0, mY1 = 0, mW = 0, mH = 0, mBand = 0, mMarkerSize = 0;
  int32_t mRound = 0, mCachedRound = -1, mEntry = 0;
  Vec4 mStart;  // the start direction
  bool mOwnImage = false;
};

CARMAPRENDER& TheCarMapRender();

// INGAMEMENURENDER: draws the in-race menus (the pause menu, the pit-lane and session pages) from
// the interaction record the bridge keeps for one game tick: a panel with its title and footer
// prompts, the page's items with the selected one highlighted, sliders, values and a chart.
// Positions are display fractions (0-1 of the display's width W and height H), on six material
// layers so panels, highlights, items and icons overlap in a fixed order.
//
// A render module: one global instance, Init at race start, Draw once per frame after the car
// map. Main thread only.
#pragma once

#include <cstdint>

#include "render/engine/font.h"
#include "render/engine/render_root.h"
#include "render/osd/in_game_menu.h"

struct EngineTexture;

constexpr int kMenuTextureRoom = 17;
constexpr int kMenuLayerSlots = 6;
constexpr int kMenuItemRoom = 32;
constexpr int kInteractionWords = 15;

// Item classes of the renderer's item table.
enum MenuItemClass : int32_t { kItemPlain = 0, kItemAction = 1, kItemValue = 2, kItemDisabled = 4 };

struct MenuTextureArray {
  struct Entry {
    EngineTexture* mpTexture;
    int16_t mMaterials[kMenuLayerSlots];
    int32_t mWidth, mHeight;
    float mWidth75, mHeightF;
  };
  int32_t mCount = 0;
  float mClip[4] = {0.0f, 1.0f, 0.0f, 1.0f};  // x0, x1, y0, y1
  Entry mEntries[kMenuTextureRoom] = {};
};

struct MenuItemEntry {
  int32_t mText;
  int32_t mClass;
  float mCentreY;
};

// The interaction record as the renderer keeps it: the kind, then the kind's data; the list pages
// carry their page pointer at byte 8.
struct MenuInteraction {
  int32_t mKind;
  int32_t mWord1;
  InGameMenuPage* mpPage;
  int32_t mRest[kInteractionWords - 4];
};

// The menu textures in the order Init adds them.
enum MenuTexture : int32_t {
  kMenuBack,
  kMenuHighlite,
  kMenuCircle,
  kMenuTriangle,
  kMenuCross,
  kMenuLeftRight,
  kMenuUpDown,
  kMenuButtonLittle,
  kMenuPanel,
  kMenuLolite,
  kMenuTextureCount
};
extern const char* const kMenuTextureNames[kMenuTextureCount];

class INGAMEMENURENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "INGAMEMENURENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass*, ScreenPassList*) override {
    if (call == RenderCall::kFrame) Draw();
  }
  INGAMEMENURENDER() = default;
  ~INGAMEMENURENDER();
  void Init();
  void Reinit() override {}
  void Clean() override {}
  void Draw();

  // -1 when the texture is missing; stops the program when the array is full.
  static int32_t AddTexture(MenuTextureArray* array, const char* name, uint32_t blendMode);
  void DrawQuad(int32_t texture, int32_t slot, uint32_t argb, float x0, float y0, float x1, float y1, float u0,
                float v0, float u1, float v1);
  void DrawQuadClipped(int32_t texture, int32_t slot, uint32_t argb, float x0, float y0, float x1, float y1, float u0,
                       float v0, float u1, float v1);
  void DrawPanel(int32_t title, int32_t flags, float x0, float y0, float x1, float y1);
  int32_t DrawItems(MenuItemEntry* items, int32_t count, int32_t selected, float* scroll, float x0, float y0, float x1,
                    float y1);
  void DrawSliderTicks(int32_t selected, int32_t value, int32_t count, float x0, float y0, float x1, float y1);
  void DrawOptionValue(int32_t selected, int32_t value, int32_t count, int32_t label, int32_t lo, int32_t hi,
                       int32_t decimals, float x0, float y0, float x1, float y1, int32_t pageTitle);
  int32_t CountItems(const MenuInteraction& record);

  // Prompts: an icon with its text centred under it, its left edge at x.
  void DrawPrompt(int32_t texture, int32_t text, float x);
  int32_t ConfirmIcon() const;
  int32_t BackIcon() const;

  int32_t mSelected = 0;
  FONT mMenuFont;
  FONT mPromptFont;
  int32_t mInitDone = 0;
  MenuTextureArray mTextures;
  int32_t mTextureIndex[kMenuTextureCount] = {};
  MenuItemEntry mItems[kMenuItemRoom] = {};
  MenuInteraction mCurrent = {};
  MenuInteraction mPrevious = {};

  // Geometry of the last panel, for the items and prompts drawn after it.
  float mPanelX0 = 0, mPanelX1 = 0, mPanelBottom = 0, mPanelShift = 0;
  float mIconScale = 0.75f, mIconOffset = 0.0f;
  float mPauseScroll = 0, mListScroll = 0, mKind9Scroll = 0;

 private:
  void DrawListPage(int32_t kind);
  void DrawChart();
  void DrawChoiceValue(const InGameMenuItem& item, bool selected, float yc, float r);
  int32_t FillFromPage(const InGameMenuPage* page, bool disabledClass);
};

INGAMEMENURENDER& TheInGameMenuRender();

// Set while a menu page other than the pause menu is up (InGameMenuShown, read by the player
// camera, the input and the FIA panels) and while the pause menu is up (the car renderer and the
// car trails read it).
extern int32_t PauseMenuShown;

/*
 * Draws the in-game pause and pit menus. Init has to load the fonts first, or Draw returns early.
 * Each frame Draw copies the pit interaction's record into mCurrent and lets its kind choose a
 * list page or the pit-plan chart. Both begin with DrawPanel, which stores where the panel ended
 * up; prompts, items and the chart are placed from those fields, so it must come first. On a list
 * page DrawItems follows, leaving each row's centre and the clip window for the values and slider
 * ticks drawn after it.
 */
#include "render/osd/menu_renderer.h"

#include <algorithm>
#include <cstring>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/platform_system.h"
#include "core/race_event_messages.h"
#include "platform/ee/fatal.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_panel_render.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

int32_t PauseMenuShown = 0;

// The order is fixed: Init stores each texture's index at the same position in mTextureIndex,
// where the kMenu constants look it up.
const char* const kMenuTextureNames[kMenuTextureCount] = {
    "back", "highlite", "circle", "triangle", "x", "lright", "udown", "button_little", "2002Panel1", "lolite"};

namespace {

constexpr uint32_t kMenuTextureFlags = 0x1C0000;
// Each texture gets one material per entry, and the slot passed to DrawQuad picks the layer, so
// slot 0 draws on layer 61 and slot 2 on 59.
constexpr int32_t kMenuLayers[kMenuLayerSlots] = {61, 60, 59, 58, 57, 56};
constexpr uint32_t kMenuBlend = 2;

constexpr uint32_t kPanelBody = 0x702f3851, kBorderLeft = 0x70394261, kBorderRight = 0x70262c40,
                   kBorderBottom = 0x70212638, kBorderTop = 0x703e4869, kSelectedBar = 0x605e70a2, kTick = 0x70222222,
                   kTickCurrent = 0x80808080, kChartLine = 0x80030e27;
// Handed to the font calls as they stand, with red in the low byte. kChartText is therefore
// kChartLine after ColourWord: 0x80030e27 becomes 0x80270e03. The greys read the same in both
// orders.
constexpr uint32_t kActive = 0x80808080, kInactive = 0x80444444, kChartText = 0x80270e03;
constexpr uint32_t kShadow = 0x80000000, kValueShadow = 0x50000000;
constexpr int32_t kLanguageEastern = 11;
constexpr int32_t kTitleNoPage = 236, kTitleChart = 255, kTitleMinutes = 368;
constexpr int32_t kTextBack = 247, kTextConfirm = 71, kTextUpDown = 416, kTextSelect = 400, kTextChange = 417;

float W() { return static_cast<float>(gScreenSpaceWidth); }
float H() { return static_cast<float>(gScreenSpaceHeight); }

// Alpha-red-green-blue to the colour word (red in the low byte).
uint32_t ColourWord(uint32_t argb) { return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16; }

int32_t ToFixed(float f) { return static_cast<int32_t>(f * 4096.0f); }

// A negative count marks a disabled item, tested before the kind so that it wins, but just for
// callers that ask for the disabled class. The range test relies on the action kinds being
// numbered together, from kMenuItemAction to kMenuItemSubPage.
int32_t ItemClass(const InGameMenuItem& item, bool disabledClass) {
  if (disabledClass && item.mCount < 0) return kItemDisabled;
  if (item.mKind >= kMenuItemAction && item.mKind <= kMenuItemSubPage) return kItemAction;
  if (item.mKind == kMenuItemNumber || item.mKind == kMenuItemChoice) return kItemValue;
  return kItemPlain;
}

}  // namespace

INGAMEMENURENDER& TheInGameMenuRender() {
  static INGAMEMENURENDER render;
  return render;
}

INGAMEMENURENDER::~INGAMEMENURENDER() {
  FONT::Destroy(&mMenuFont, 0);
  FONT::Destroy(&mPromptFont, 0);
}

// Returns the new entry's index, or -1 when the texture doesn't load, in which case the count is
// left alone and the entry stays free for the next one. The check for a full array comes first,
// before anything could be written past its end.
int32_t INGAMEMENURENDER::AddTexture(MenuTextureArray* array, const char* name, uint32_t blendMode) {
  if (array->mCount >= kMenuTextureRoom) {
    DebugPrintf("Increase the texture array count in the header file\n");
    ee::FatalStop("menu texture array full");
  }
  EngineTexture* texture = EngineTextureManager::Load(name, kMenuTextureFlags);
  if (!texture) return -1;
  MenuTextureArray::Entry& e = array->mEntries[array->mCount];
  e.mpTexture = texture;
  for (int slot = 0; slot < kMenuLayerSlots; ++slot) {
    const int16_t m = EngineMaterialManager::Create(texture, kMenuLayers[slot], 0);
    e.mMaterials[slot] = m;
    if (m < 0) continue;
    EngineMaterialManager::SetBlendMode(m, blendMode);
    EngineMaterialManager::SetAlphaTest(m, 0);
    EngineMaterialManager::SetDestAlphaTest(m, 0);
    EngineMaterialManager::SetZTestMethod(m, 1);
  }
  e.mWidth = texture->mWidth;
  e.mHeight = texture->mHeight;
  e.mWidth75 = static_cast<float>(texture->mWidth) * 0.75f;
  e.mHeightF = static_cast<float>(texture->mHeight);
  return array->mCount++;
}

// The folder must be set before the textures are loaded by bare name. A texture that fails leaves
// -1 in mTextureIndex and its quads are later skipped, while mInitDone, which Draw tests, depends
// on the two fonts alone.
void INGAMEMENURENDER::Init() {
  mTextures.mCount = 0;
  EngineTextureManager::SetFolder("gfx/menu/");
  for (int i = 0; i < kMenuTextureCount; ++i)
    mTextureIndex[i] = AddTexture(&mTextures, kMenuTextureNames[i], kMenuBlend);
  const int32_t menu = FONT::Load(&mMenuFont, GetLocaleFontPath(3), 0, kMenuFontLayer);
  const int32_t prompt = FONT::Load(&mPromptFont, GetLocaleFontPath(2), 0, kMenuFontLayer);
  mInitDone = menu == 1 && prompt == 1 ? 1 : 0;
}

// Takes corners as screen fractions and the colour as alpha-red-green-blue. An index of -1, kept
// for a texture that didn't load, ends here without drawing, so callers can pass mTextureIndex
// values unchecked.
void INGAMEMENURENDER::DrawQuad(int32_t texture, int32_t slot, uint32_t argb, float x0, float y0, float x1, float y1,
                                float u0, float v0, float u1, float v1) {
  if (texture < 0 || texture >= mTextures.mCount || slot < 0 || slot >= kMenuLayerSlots) return;
  const int16_t material = mTextures.mEntries[texture].mMaterials[slot];
  OSDSubmitRect(material, x0 * W(), y0 * H(), x1 * W(), y1 * H(), ToFixed(u0), ToFixed(v0), ToFixed(u1), ToFixed(v1),
                ColourWord(argb));
}

// mClip holds left, right, top and bottom in screen fractions. A quad from y 0.30 to 0.40 with v 0
// to 1 against a top of 0.35 keeps its lower half: y starts at 0.35 and v at 0.5, so the picture
// is cut and not squeezed.
void INGAMEMENURENDER::DrawQuadClipped(int32_t texture, int32_t slot, uint32_t argb, float x0, float y0, float x1,
                                       float y1, float u0, float v0, float u1, float v1) {
  const float* c = mTextures.mClip;
  if (x1 < c[0] || x0 > c[1] || y1 < c[2] || y0 > c[3]) return;
  // Cut at each edge, carrying the texture coordinates in proportion.
  float ux0 = u0, ux1 = u1, vy0 = v0, vy1 = v1;
  float ax0 = x0, ax1 = x1, ay0 = y0, ay1 = y1;
  {
    const float span = ax1 - ax0;
    if (span > 0.0f) {
      // Both new coordinates are worked out from the uncut edges; moving ax0 or ax1 first would
      // make the proportions wrong.
      const float nu0 = ax0 < c[0] ? u0 + (u1 - u0) * (c[0] - ax0) / span : u0;
      const float nu1 = ax1 > c[1] ? u1 - (u1 - u0) * (ax1 - c[1]) / span : u1;
      ux0 = nu0;
      ux1 = nu1;
      ax0 = std::max(ax0, c[0]);
      ax1 = std::min(ax1, c[1]);
    }
    const float vspan = ay1 - ay0;
    if (vspan > 0.0f) {
      const float nv0 = ay0 < c[2] ? v0 + (v1 - v0) * (c[2] - ay0) / vspan : v0;
      const float nv1 = ay1 > c[3] ? v1 - (v1 - v0) * (ay1 - c[3]) / vspan : v1;
      vy0 = nv0;
      vy1 = nv1;
      ay0 = std::max(ay0, c[2]);
      ay1 = std::min(ay1, c[3]);
    }
  }
  DrawQuad(texture, slot, argb, ax0, ay0, ax1, ay1, ux0, vy0, ux1, vy1);
}

// Language 11 confirms with the circle and goes back with the cross; the others use the cross and
// the triangle.
int32_t INGAMEMENURENDER::ConfirmIcon() const {
  return mTextureIndex[CurrentLocaleLanguage() == kLanguageEastern ? kMenuCircle : kMenuCross];
}
int32_t INGAMEMENURENDER::BackIcon() const {
  return mTextureIndex[CurrentLocaleLanguage() == kLanguageEastern ? kMenuCross : kMenuTriangle];
}

// Relies on mPanelBottom and the icon fields that DrawPanel sets. The icon is 32 pixels high, and
// its width is 32 * mIconScale / H() as a fraction of the screen width: on a 4:3 picture 0.75 * 4
// / 3 is 1, which makes it look square. The text is centred on the middle of the icon.
void INGAMEMENURENDER::DrawPrompt(int32_t texture, int32_t text, float x) {
  const float ty = mPanelBottom - 4.0f / H() - static_cast<float>(mMenuFont.mLineHeight) / H();
  const float left = x + mIconOffset, top = ty - 32.032f / H();
  DrawQuad(texture, 1, 0x80808080u, left, top, left + 32.0f * mIconScale / H(), top + 32.0f / H(), 0, 0, 1, 1);
  DrawLocaleTextCentred(text, &mPromptFont, 0x80808080u, 1, kShadow, left + 16.0f * mIconScale / H(), ty);
}

void INGAMEMENURENDER::DrawPanel(int32_t title, int32_t flags, float x0, float y0, float x1, float y1) {
  // Widens the panel by a fifth about the screen centre: 0.3 to 0.7 becomes 0.26 to 0.74.
  // DrawItems repeats the sum for its own x, so change both together.
  float px0 = (x0 - 0.5f) * 1.2f + 0.5f, px1 = (x1 - 0.5f) * 1.2f + 0.5f;
  const float bw = 0.01f;
  float bh;
  if (OSDSettingU8("AspectRatio", 0)) {
    // Scaling the border's height by the picture's aspect ratio makes it look as thick as at the
    // sides.
    bh = 0.01f * 1.7777778f;
    mIconScale = 0.56f;
    mIconOffset = 3.04f / H();
  } else {
    bh = 0.01f * 1.3333334f;
    mIconScale = 0.75f;
  }
  px1 = std::max(px1, px0 + 128.0f / W());
  y1 = std::max(y1, y0 + 128.0f / H());
  y0 -= 30.0f / H();
  y1 += 30.0f / H();
  const float grownBottom = y1;
  const float height = y1 - y0;
  // Centres the panel vertically, so the caller's y values fix its height and not its place.
  // Leaving pixel terms aside, 0.2 to 0.6 becomes 0.3 to 0.7 and mPanelShift is 0.1. A panel whose
  // bottom lies below 0.76 is then lifted 43 pixels.
  y0 = 0.5f - height / 2.0f;
  y1 = y0 + height;
  if (y1 > 0.76f) {
    y0 -= 43.0f / H();
    y1 -= 43.0f / H();
  }
  y0 -= 4.0f / H();
  y1 -= 4.0f / H();
  mPanelShift = y1 - grownBottom;
  mPanelX0 = px0;
  mPanelX1 = px1;
  mPanelBottom = y1;

  const int32_t panel = mTextureIndex[kMenuPanel];
  DrawQuad(panel, 2, kPanelBody, px0, y0, px1, y1, 0, 0, 1, 1);
  // The borders index mEntries directly, without DrawQuad's check, so a missing panel texture has
  // to be ruled out here.
  if (panel >= 0) {
    const int16_t m = mTextures.mEntries[panel].mMaterials[2];
    // Each border is a four-cornered strip given as bottom left, top left, top right, bottom
    // right. The outer corners lie bw and bh beyond the panel, so neighbouring strips meet along a
    // slanted edge.
    auto border = [&](uint32_t argb, float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
      const uint32_t c = ColourWord(argb);
      const PrimVertex q[4] = {OSDVertex(ax * W(), ay * H(), 0, 4096, c), OSDVertex(bx * W(), by * H(), 0, 0, c),
                               OSDVertex(cx * W(), cy * H(), 4096, 0, c), OSDVertex(dx * W(), dy * H(), 4096, 4096, c)};
      OSDSubmitQuads(m, q, 1);
    };
    border(kBorderLeft, px0 - bw, y1 + bh, px0 - bw, y0 - bh, px0, y0, px0, y1);
    border(kBorderRight, px1, y1, px1, y0, px1 + bw, y0 - bh, px1 + bw, y1 + bh);
    border(kBorderBottom, px0 - bw, y1 + bh, px0, y1, px1, y1, px1 + bw, y1 + bh);
    border(kBorderTop, px0, y0, px0 - bw, y0 - bh, px1 + bw, y0 - bh, px1, y0);
  }
  const float titleDrop = (NtscDisplay ? 14.0f : 11.0f) / W();
  DrawLocaleTextCentred(title, &mMenuFont, 0x80808080u, 1, kShadow, (px0 + px1) / 2.0f, y0 + 4.0f / H() + titleDrop);
  // Flag 4 adds the back prompt and flag 8 leaves out the up and down prompt.
  if (flags & 4) DrawPrompt(BackIcon(), kTextBack, px0 + 32.0f / W());
  if (title == kTitleChart) DrawPrompt(ConfirmIcon(), kTextConfirm, px1 - 26.0f / W() - 32.0f / H());
  if (!(flags & 8)) {
    const float f = title == kTitleChart ? 0.2f : 0.4f;
    DrawPrompt(mTextureIndex[kMenuUpDown], kTextUpDown, px0 + f * (px1 - px0) - 16.0f / H());
  }
}

// Returns bit 1 when the selected item sticks out above the clip window and bit 2 when it does so
// below. The scroll offset is corrected here too, but this shows in the next frame, because top
// was already worked out from the old value.
int32_t INGAMEMENURENDER::DrawItems(MenuItemEntry* items, int32_t count, int32_t selected, float* scroll, float x0,
                                    float y0, float x1, float y1) {
  (void)x1;
  float* c = mTextures.mClip;
  c[0] = 0.0f;
  c[1] = 1.0f;
  c[2] = y0 + mPanelShift - 34.0f / H();
  c[3] = y1 + mPanelShift - 34.0f / H();
  const float x = (x0 - 0.5f) * 1.2f + 0.5f, textX = x + 32.0f / W();
  const float h = static_cast<float>(mMenuFont.mLineHeight) / H();
  const float gap = 4.0f / W();
  float top = c[2] + *scroll + gap;
  int32_t result = 0;
  for (int32_t i = 0; i < count && i < kMenuItemRoom; ++i) {
    MenuItemEntry& item = items[i];
    const float t = top + 0.0001f * h, b = t + h;
    const float next = b + 0.0001f * h + gap;
    item.mCentreY = (b + 0.0001f * h + top) / 2.0f;
    uint32_t colour = item.mClass == kItemDisabled ? kInactive : kActive;
    if (i == selected) {
      float mx0 = 0, my0 = 0, mx1 = 0, my1 = 0;
      MeasureLocaleText(item.mText, &mMenuFont, &mx0, &my0, &mx1, &my1);
      const float width = mx1 - mx0;
      DrawQuad(mTextureIndex[kMenuHighlite], 2, kSelectedBar, x - 0.014f, t,
               x + 32.0f / W() + width / W() + 24.0f / W() + 0.014f, b + 3.0f / W(), 0, 0, 1, 1);
      // The selected item is drawn in the active colour even when it's disabled.
      colour = kActive;
      if (item.mClass == kItemAction) DrawPrompt(ConfirmIcon(), kTextSelect, mPanelX1 - 32.0f / W() - 32.0f / H());
      if (item.mClass == kItemValue)
        DrawPrompt(mTextureIndex[kMenuLeftRight], kTextChange,
                   mPanelX0 + 0.66f * (mPanelX1 - mPanelX0) - 16.0f / H() + 0.05f);
      if (top - gap < c[2]) result |= 1;
      if (next - gap > c[3]) result |= 2;
      // Covers a fifth of the remaining distance each frame and at least 1 / W(), so the movement
      // slows down but still arrives: 0.05 too far gives a step of 0.01, then 0.008.
      if (result & 1)
        *scroll += std::max(0.2f * (c[2] - (top - gap)), 1.0f / W());
      else if (result & 2)
        *scroll -= std::max(0.2f * ((next - gap) - c[3]), 1.0f / W());
    }
    DrawLocaleTextLeft(item.mText, &mMenuFont, colour, 1, kShadow, textX, t + gap);
    top = next;
  }
  return result;
}

void INGAMEMENURENDER::DrawSliderTicks(int32_t selected, int32_t value, int32_t count, float x0, float y0, float x1,
                                       float y1) {
  (void)selected;
  if (count < 2) return;
  const int32_t back = mTextureIndex[kMenuBack];
  for (int32_t i = 0; i < count; ++i) {
    // Spreads the ticks evenly with 3 pixels kept free at both ends; with five, tick 2 lies in the
    // middle. The early return for fewer than two keeps count - 1 above 0.
    const float xi = x0 + 3.0f / W() + static_cast<float>(i) * (x1 - x0 - 6.0f / W()) / static_cast<float>(count - 1);
    if (i == value)
      DrawQuadClipped(back, 1, kTickCurrent, xi - 2.0f / W(), y0 + 16.0f / W(), xi + 1.0f / W(), y1 - 16.0f / W(), 0, 0,
                      1, 1);
    DrawQuadClipped(back, 2, kTick, xi - 1.0f / W(), y0 + 20.0f / W(), xi + 2.0f / W(), y1 - 20.0f / W(), 0, 0, 1, 1);
  }
}

// With lo equal to hi the raw value is printed, after "1:" on the page titled 368. Otherwise value
// picks one of count even steps from lo to hi: lo 10, hi 20, count 5 and value 3 give 10 + 30 / 4
// = 17 in whole numbers. With decimals 1 this prints as 1.7.
void INGAMEMENURENDER::DrawOptionValue(int32_t selected, int32_t value, int32_t count, int32_t label, int32_t lo,
                                       int32_t hi, int32_t decimals, float x0, float y0, float x1, float y1,
                                       int32_t pageTitle) {
  if (count < 2) return;
  const uint32_t colour = selected ? kActive : kInactive;
  const float yc = (y0 + y1) / 2.0f;
  if (label != 0)
    DrawLocaleTextRightPixels(label, &mMenuFont, static_cast<int32_t>((x1 + 27.0f / W()) * W()),
                              static_cast<int32_t>((yc - 11.0f / W()) * H()), colour, 0, kValueShadow);
  char text[32];
  if (lo == hi) {
    std::snprintf(text, sizeof text, pageTitle == kTitleMinutes ? "1:%02d" : "%d", value);
  } else {
    const int32_t v = lo + value * (hi - lo) / (count - 1);
    static constexpr int32_t kPowers[5] = {1, 10, 100, 1000, 10000};
    static constexpr const char* kForms[5] = {"%d", "%d.%d", "%d.%02d", "%d.%03d", "%d.%04d"};
    if (decimals <= 0)
      std::snprintf(text, sizeof text, "%d", v);
    else if (decimals <= 4)
      std::snprintf(text, sizeof text, kForms[decimals], v / kPowers[decimals], v % kPowers[decimals]);
    else
      std::snprintf(text, sizeof text, "%d", v / kPowers[4] / 10);
  }
  OSDPrint(&mMenuFont, static_cast<int32_t>((x0 - 2.0f / W()) * W()), static_cast<int32_t>((yc - 11.0f / W()) * H()),
           colour, 0, 0, "%s", text);
}

// Copies no more than kMenuItemRoom items into mItems and returns how many; a missing page or a
// negative count gives 0.
int32_t INGAMEMENURENDER::FillFromPage(const InGameMenuPage* page, bool disabledClass) {
  if (!page || !page->mpItems) return 0;
  const int32_t n = std::min<int32_t>(std::max(page->mItemCount, 0), kMenuItemRoom);
  for (int32_t i = 0; i < n; ++i) {
    mItems[i].mText = page->mpItems[i].mLabel;
    mItems[i].mClass = ItemClass(page->mpItems[i], disabledClass);
  }
  return n;
}

int32_t INGAMEMENURENDER::CountItems(const MenuInteraction& record) {
  if (!record.mpPage) {
    mSelected = 0;
    return 0;
  }
  mSelected = record.mpPage->mSelection;
  return FillFromPage(record.mpPage, false);
}

void INGAMEMENURENDER::DrawChoiceValue(const InGameMenuItem& item, bool selected, float yc, float r) {
  // For a choice, mDisplay holds text numbers indexed by the value, hence the bound of 5. For a
  // number the same array holds label, lowest, highest and decimals.
  if (item.mCount < 2 || item.mValue < 0 || item.mValue >= 5) return;
  const float drop = (NtscDisplay ? 7.0f : 11.0f) / W();
  DrawLocaleTextRightPixels(item.mDisplay[item.mValue], &mMenuFont, static_cast<int32_t>((r - 5.0f / W()) * W()),
                            static_cast<int32_t>((yc - drop) * H()), selected ? kActive : kInactive, 0, kValueShadow);
}

namespace {
struct ListLayout {
  int32_t mKind;
  float x0, x1, y0, y1;      // before the pixel terms
  float dx0, dx1, dy0, dy1;  // pixel terms: x in 1/W, y in 1/H
  // kKept lists scroll on from the last frame, and kKept9 does so with an offset of its own; kZero
  // ones start from 0 every frame and lose what DrawItems adds.
  enum Scroll { kKept, kKept9, kZero } mScroll;
  bool mPageItems;  // the page's own items (else CountItems)
};
// An edge is the fraction plus the pixel term: kind 5 runs from 0.3 - 44 / W() to 0.7 + 44 / W()
// across and from 0.8 - 128 / H() to 0.8 down. A kind without a row here draws nothing.
constexpr ListLayout kLists[] = {
    {3, 0.23f, 0.77f, 0.23f, 0.73f, 0, 0, 0, -15, ListLayout::kKept, true},
    {2, 0.13f, 0.87f, 0.2f, 0.77f, 0, 0, -35, -35, ListLayout::kKept, true},
    {6, 0.13f, 0.87f, 0.2f, 0.77f, 0, 0, -35, -35, ListLayout::kKept, true},
    {5, 0.3f, 0.7f, 0.8f, 0.8f, -44, 44, -128, 0, ListLayout::kZero, true},
    {12, 0.3f, 0.7f, 0.8f, 0.8f, -44, 44, -128, 0, ListLayout::kZero, true},
    {8, 0.25f, 0.75f, 0.55f, 0.75f, 0, 0, 0, 0, ListLayout::kZero, false},
    {9, 0.3f, 0.7f, 0.42f, 0.8f, -44, 44, -10, 20, ListLayout::kKept9, true},
    {10, 0.3f, 0.7f, 0.62f, 0.82f, -44, 44, 0, 0, ListLayout::kZero, false},
    {11, 0.3f, 0.7f, 0.8f, 0.8f, -44, 44, -138, -10, ListLayout::kZero, false},
    {13, 0.3f, 0.7f, 0.62f, 0.94f, -44, 44, 0, 0, ListLayout::kZero, false},
};
}  // namespace

void INGAMEMENURENDER::DrawListPage(int32_t kind) {
  const ListLayout* layout = nullptr;
  for (const ListLayout& l : kLists)
    if (l.mKind == kind) layout = &l;
  if (!layout) return;
  const InGameMenuPage* page = mCurrent.mpPage;
  const float x0 = layout->x0 + layout->dx0 / W(), x1 = layout->x1 + layout->dx1 / W();
  const float y0 = layout->y0 + layout->dy0 / H(), y1 = layout->y1 + layout->dy1 / H();
  int32_t flags = 2;
  const bool settingsList = kind == 3 || kind == 2 || kind == 6;
  // 6 is the 2 with bit 4 added, which gives pages below the top level a back prompt.
  if (settingsList && page && page->mDepth >= 1) flags = 6;
  if ((kind == 2 || kind == 6) && page && page->mItemCount <= 1) flags |= 8;
  if (kind == 9 && !page) flags = 3;
  DrawPanel(page ? page->mTitle : kTitleNoPage, flags, x0, y0, x1, y1);

  int32_t count;
  if (layout->mPageItems) {
    count = FillFromPage(page, kind != 5 && kind != 12);
    mSelected = page ? page->mSelection : 0;
  } else {
    count = CountItems(mCurrent);
  }
  float zero = 0.0f;
  float* scroll = layout->mScroll == ListLayout::kZero    ? &zero
                  : layout->mScroll == ListLayout::kKept9 ? &mKind9Scroll
                  : kind == 3                             ? &mPauseScroll
                                                          : &mListScroll;
  DrawItems(mItems, count, mSelected, scroll, x0 + 6.0f / W(), y0 + 43.0f / H(), x1 - 12.0f / W(), y1);
  if (!page || !page->mpItems || kind == 8 || kind == 9 || kind == 10 || kind == 11 || kind == 13) return;
  for (int32_t i = 0; i < count; ++i) {
    const InGameMenuItem& item = page->mpItems[i];
    const float yc = mItems[i].mCentreY;
    const bool selected = i == mSelected;
    // Kinds 2 and 6 write numbers out, while the ones that reach the other branch show them as
    // ticks.
    if (kind == 2 || kind == 6) {
      if (item.mKind == kMenuItemNumber)
        DrawOptionValue(selected, item.mValue, item.mCount, item.mDisplay[0], item.mDisplay[1], item.mDisplay[2],
                        item.mDisplay[3], 0.67f, yc - 0.045f, 0.83f, yc + 0.045f, page->mTitle);
      if (item.mKind == kMenuItemChoice) DrawChoiceValue(item, selected, yc, 0.83f);
    } else {
      if (item.mKind == kMenuItemNumber)
        DrawSliderTicks(selected, item.mValue, item.mCount, 0.55f, yc - 0.045f, 0.73f, yc + 0.045f);
      if (item.mKind == kMenuItemChoice) DrawChoiceValue(item, selected, yc, 0.73f);
    }
  }
}

void INGAMEMENURENDER::Draw() {
  // Cleared before the early return, so the flag can't stay set when nothing is drawn.
  PauseMenuShown = 0;
  if ((gOSDQueries.mDisplayOff && gOSDQueries.mDisplayOff()) || !mInitDone) return;
  mPrevious = mCurrent;
  const void* record = nullptr;
  // Without a record the kind is set to 0, which falls to the default case and draws nothing. The
  // copy takes the smaller of the two sizes, so it neither reads past the record nor writes past
  // mCurrent.
  if (gpBridgeMain && gpBridgeMain->GetPitInteraction()) {
    int32_t fade = 0;
    record = gpBridgeMain->GetPitInteraction()->GetState(&fade);
  }
  if (record)
    std::memcpy(&mCurrent, record, std::min(sizeof mCurrent, static_cast<size_t>(kPitLaneRecordBytes)));
  else
    mCurrent.mKind = 0;
  // Set first and taken back by the kinds that don't count. Kinds 1 and 4 draw nothing but leave
  // it at 1.
  InGameMenuShown = 1;
  const int32_t kind = mCurrent.mKind;
  switch (kind) {
    case 1:
    case 4:
      break;
    case 3:
      DrawListPage(kind);
      InGameMenuShown = 0;
      PauseMenuShown = 1;
      break;
    case 7:
      DrawChart();
      InGameMenuShown = 0;
      break;
    case 2:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      DrawListPage(kind);
      break;
    default:
      InGameMenuShown = 0;
      break;
  }
}

void INGAMEMENURENDER::DrawChart() {
  // The chart reads the bytes of mCurrent as another record type, so that type must fit inside it.
  static_assert(sizeof(PitPlanMenuRecord) <= sizeof(MenuInteraction));
  const PitPlanMenuRecord r = ReadRecord<PitPlanMenuRecord>(&mCurrent);
  DrawPanel(kTitleChart, 3, 0.15f, 0.35f - 10.0f / H(), 0.85f, 0.8f - 10.0f / H());
  const float A = 0.45f - 40.0f / H() + mPanelShift, B = 0.72f - 40.0f / H() + mPanelShift;
  const int32_t back = mTextureIndex[kMenuBack];
  auto headingRight = [&](int32_t id, float x, float y) {
    DrawLocaleTextRightPixels(id, &mMenuFont, static_cast<int32_t>(x * W()), static_cast<int32_t>(y * H()), kChartText,
                              0, kValueShadow);
  };
  headingRight(249, 0.25f - 3.0f / W(), A);
  DrawLocaleTextLeftPixels(250, &mMenuFont, static_cast<int32_t>((0.75f + 3.0f / W()) * W()),
                           static_cast<int32_t>(A * H()), kChartText, 0, kValueShadow);
  headingRight(251, 0.25f - 3.0f / W(), B);
  DrawLocaleTextLeftPixels(252, &mMenuFont, static_cast<int32_t>((0.75f + 3.0f / W()) * W()),
                           static_cast<int32_t>(B * H()), kChartText, 0, kValueShadow);
  const int32_t n = std::clamp(r.mStintCount, 0, kPitStintEntries), highlighted = r.mSelectedNext, g = r.mStep;
  const float L = 0.255f + 5.0f / W(), R = 0.745f - 6.0f / W();
  const int32_t v = n > 0 ? r.mPlan[n - 1].mStopLap : 0;
  // Maps a lap to x with the last stint's stop lap v at the right end: with v = 50, lap 25 lies
  // midway between L and R. A v of 0 puts everything at L and avoids the division.
  auto at = [&](int32_t value) { return v != 0 ? L + static_cast<float>(value) * (R - L) / static_cast<float>(v) : L; };
  int16_t plain = back >= 0 ? mTextures.mEntries[back].mMaterials[1] : -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t end = r.mPlan[i].mStopLap, id = r.mPlan[i].mNext;
    const int32_t start = r.mPlan[i].mFirstLap;
    const bool lit = id == highlighted;
    const uint32_t text = lit ? kChartText : 0x20000000u, quad = lit ? kChartLine : 0x20000000u;
    const float row = A + 0.065f * static_cast<float>(i);
    DrawLocaleTextRightPixels(i == n - 1 ? 253 : 254, &mMenuFont, static_cast<int32_t>((0.25f - 3.0f / W()) * W()),
                              static_cast<int32_t>((row + 0.07f) * H()), text, 0, kValueShadow);
    if (lit && id != -1)
      DrawPrompt(mTextureIndex[kMenuLeftRight], kTextChange,
                 mPanelX0 + 0.5f * (mPanelX1 - mPanelX0) - 16.0f / H() + 0.05f);
    DrawQuad(back, 1, quad, at(start), row + 0.045f, at(end), row + 0.07f, 0, 0, 1, 1);
    const float xe = at(end);
    if (end != v) DrawQuad(back, 1, quad, xe - 1.0f / W(), A, xe + 1.0f / W(), B, 0, 0, 1, 1);
    if (lit) {
      const uint32_t c = ColourWord(quad);
      // Arrow to the left, shown when the stop can move back one step of g. With start 10 and g 5,
      // an end of 16 qualifies because 10 < 11, while 14 fails. The first stint just needs g below
      // its end.
      if (g < end && (i == 0 || (start < end - g && id != -1))) {
        const PrimVertex t[3] = {OSDVertex((xe - 2.0f / W()) * W(), (A - 1.0f / W()) * H(), 0, 0, c),
                                 OSDVertex((xe - 7.0f / W()) * W(), (A + 5.0f / W()) * H(), 0, 0, c),
                                 OSDVertex((xe - 2.0f / W()) * W(), (A + 10.0f / W()) * H(), 0, 0, c)};
        OSDSubmitTriangles(plain, t, 1, kOSDSortKey);
      }
      const int32_t nextEnd = i + 1 < n ? r.mPlan[i + 1].mStopLap : 0, nextId = i + 1 < n ? r.mPlan[i + 1].mNext : 0;
      // Arrow to the right, shown when a step of g keeps the stop before the next one, or when the
      // next stint's id is 0 or less. The last stint gets none, because its end equals v.
      if (id > 0 && end != v && (end + g < nextEnd || nextId <= 0)) {
        const PrimVertex t[3] = {OSDVertex((xe + 2.0f / W()) * W(), A * H(), 0, 0, c),
                                 OSDVertex((xe + 6.0f / W()) * W(), (A + 5.0f / W()) * H(), 0, 0, c),
                                 OSDVertex((xe + 2.0f / W()) * W(), (A + 10.0f / W()) * H(), 0, 0, c)};
        OSDSubmitTriangles(plain, t, 1, kOSDSortKey);
      }
    }
    const int32_t numberY = static_cast<int32_t>((B + 4.0f / W()) * H());
    if (i == 0) OSDPrintCentred(&mMenuFont, static_cast<int32_t>(L * W()), numberY, text, 0, 0, "0");
    OSDPrintCentred(&mMenuFont, static_cast<int32_t>(xe * W()), numberY, text, 0, 0, "%d", end);
  }
  // The scale's frame.
  DrawQuad(back, 1, kChartLine, 0.255f, A, 0.255f + 5.0f / W(), B, 0, 0, 1, 1);
  DrawQuad(back, 1, kChartLine, 0.745f - 1.0f / W(), A, 0.745f, B, 0, 0, 1, 1);
  DrawQuad(back, 1, kChartLine, 0.745f - 6.0f / W(), A, 0.745f - 5.0f / W(), B, 0, 0, 1, 1);
  DrawQuad(back, 1, kChartLine, 0.745f - 6.0f / W(), A, 0.745f, A + 1.0f / W(), 0, 0, 1, 1);
  DrawQuad(back, 1, kChartLine, 0.745f - 6.0f / W(), B, 0.745f, B + 1.0f / W(), 0, 0, 1, 1);
  // Ten rows of half-width blocks, left on even and right on odd ones, form a chequered strip 6
  // pixels wide at the end of the scale.
  for (int s = 0; s < 10; ++s) {
    const float sy0 = A + (B - A) * static_cast<float>(s) / 10.0f,
                sy1 = A + (B - A) * static_cast<float>(s + 1) / 10.0f;
    if (s & 1)
      DrawQuad(back, 1, kChartLine, 0.745f - 3.0f / W(), sy0, 0.745f, sy1, 0, 0, 1, 1);
    else
      DrawQuad(back, 1, kChartLine, 0.745f - 6.0f / W(), sy0, 0.745f - 3.0f / W(), sy1, 0, 0, 1, 1);
  }
  // Opens the clip window to the whole screen, so the last list's limits don't stay behind.
  mTextures.mClip[0] = 0.0f;
  mTextures.mClip[1] = 1.0f;
  mTextures.mClip[2] = 0.0f;
  mTextures.mClip[3] = 1.0f;
}

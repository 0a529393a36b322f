// The in-race menu driver: static page tables and the input steps that move through them.
//
// A page is {header word, item count, selection, title text id, items}; an item is 12 words, of
// which the third is -1 when the item is disabled and the fifth is its text id. The menu keeps a
// stack of pages (the root set by SetPage), the saved selection of each level and four action
// slots. The sessions run Update once per tick with their input and then read the current page's
// selection. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kInGameMenuMaxItems = 10;
constexpr int kInGameMenuMaxDepth = 4;

struct InGameMenuItem {
  int32_t mAction;  // 0 none, 1 raise mArgument in the action slot of this depth
  int32_t mArgument;
  int32_t mEnabled;  // -1 disabled
  int32_t mReserved0;
  int32_t mTextId;
  int32_t mReserved[7];
};
static_assert(sizeof(InGameMenuItem) == 48);
static_assert(offsetof(InGameMenuItem, mEnabled) == 8);
static_assert(offsetof(InGameMenuItem, mTextId) == 16);

struct InGameMenuPage {
  int32_t mHeader;
  int32_t mItemCount;
  int32_t mSelection;
  int32_t mTitleTextId;
  InGameMenuItem mItems[kInGameMenuMaxItems];
};
static_assert(offsetof(InGameMenuPage, mItems) == 16);

// {up, down, left, right, select, back}: non-zero for a press this tick.
struct InGameMenuInput {
  int32_t mUp, mDown, mLeft, mRight, mSelect, mBack;
};

class InGameMenu {
 public:
  // Makes the page the current page and the root of the page stack.
  void SetPage(InGameMenuPage* page);
  // Depth, selection, saved selections and action slots := 0.
  void Reset();
  // One step of input: up and down move the highlight (wrapping, skipping disabled items),
  // select raises the highlighted item's action, back leaves a sub-page. The time (ms) is kept
  // for the display; the driver has no key repeat of its own.
  void Update(const InGameMenuInput& input, float timeMs);
  InGameMenuPage* GetCurrentPage() const { return mpPages[mDepth]; }
  // Opens a sub-page on top of the current one (the current selection is saved).
  void PushPage(InGameMenuPage* page);

  InGameMenuPage* mpPages[kInGameMenuMaxDepth] = {};
  int32_t mDepth = 0;
  int32_t mSavedSelections[kInGameMenuMaxDepth] = {};
  int32_t mActions[kInGameMenuMaxDepth] = {};
  float mTime = 0.0f;
};

// 1 while the in-game menu's render step draws a menu page, else 0.
extern int32_t InGameMenuShown;

#include "render/osd/in_game_menu.h"

int32_t InGameMenuShown = 0;

void InGameMenu::SetPage(InGameMenuPage* page) {
  mpPages[0] = page;
  for (int i = 1; i < kInGameMenuMaxDepth; ++i) mpPages[i] = nullptr;
  mDepth = 0;
}

void InGameMenu::Reset() {
  mDepth = 0;
  for (auto& s : mSavedSelections) s = 0;
  for (auto& a : mActions) a = 0;
  if (mpPages[0]) mpPages[0]->mSelection = 0;
}

void InGameMenu::PushPage(InGameMenuPage* page) {
  if (!page || mDepth + 1 >= kInGameMenuMaxDepth) return;
  if (mpPages[mDepth]) mSavedSelections[mDepth] = mpPages[mDepth]->mSelection;
  ++mDepth;
  mpPages[mDepth] = page;
}

void InGameMenu::Update(const InGameMenuInput& input, float timeMs) {
  mTime = timeMs;
  InGameMenuPage* page = GetCurrentPage();
  if (!page) return;
  const int32_t count = page->mItemCount < 0                     ? 0
                        : page->mItemCount > kInGameMenuMaxItems ? kInGameMenuMaxItems
                                                                 : page->mItemCount;
  if (count == 0) return;
  if (page->mSelection < 0 || page->mSelection >= count) page->mSelection = 0;
  const int step = input.mUp ? -1 : input.mDown ? 1 : 0;
  if (step != 0) {
    int32_t s = page->mSelection;
    for (int tries = 0; tries < count; ++tries) {
      s = (s + step + count) % count;
      if (page->mItems[s].mEnabled != -1) {
        page->mSelection = s;
        break;
      }
    }
  }
  if (input.mSelect) {
    const InGameMenuItem& item = page->mItems[page->mSelection];
    if (item.mEnabled != -1 && item.mAction == 1) mActions[mDepth] = item.mArgument;
  } else if (input.mBack && mDepth > 0) {
    mpPages[mDepth] = nullptr;
    --mDepth;
    if (mpPages[mDepth]) mpPages[mDepth]->mSelection = mSavedSelections[mDepth];
  }
}

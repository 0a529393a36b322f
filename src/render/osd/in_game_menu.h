// The in-race option-list driver: a menu is a tree of static page tables, and one Update applies
// one input step to it (move the highlight, change a value, enter a sub-page, go back, raise an
// action), keeping the items that are bound to settings keys in step with the settings store.
// It draws nothing: the owner publishes the current page and the menu renderer draws that page
// from the page table itself.
//
// Pages and items are static data the owners edit in place (item counts, a negative item count
// to disable an item, sub-page pointers); a page's depth and selection words outlive the menu
// object. The sub-page and key words are host pointers here, so an item is 56 bytes and a page
// 24; the ten words before the pointers keep their offsets. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kInGameMenuMaxDepth = 5;
constexpr int kInGameMenuActionSlots = 8;

// Item kinds; any other kind is inert.
enum InGameMenuItemKind : int32_t {
  kMenuItemAction = 0,
  kMenuItemBack = 1,
  kMenuItemSubPage = 2,
  kMenuItemNumber = 3,  // a slider
  kMenuItemChoice = 4,
};

// FRONTEND_SOUND numbers the driver sends.
enum InGameMenuSound : int32_t {
  kMenuSoundConfirm = 0,
  kMenuSoundBack = 1,
  kMenuSoundSliderLeft = 2,
  kMenuSoundSliderRight = 3,
  kMenuSoundCommentaryLeft = 4,
  kMenuSoundCommentaryRight = 5,
  kMenuSoundUp = 10,
  kMenuSoundDown = 11,
};
constexpr int32_t kMenuSoundMusicLeft = static_cast<int32_t>(0x80000002u);
constexpr int32_t kMenuSoundMusicRight = static_cast<int32_t>(0x80000003u);

struct InGameMenuPage;

struct InGameMenuItem {
  int32_t mValue;             // kinds 3 and 4: the current value index, 0 to count - 1
  int32_t mKind;              // InGameMenuItemKind
  int32_t mCount;             // kinds 3 and 4: number of values; negative: the item is disabled
  int32_t mAction;            // kind 0: the action code raised, 0-7
  int32_t mLabel;             // text id of the label
  int32_t mDisplay[5];        // kind 4: value text ids; kind 3: unit, minimum, maximum, decimals, spare
  InGameMenuPage* mpSubPage;  // kind 2: the page entered
  const char* mpKey;          // null, or the settings key the value is bound to
};
static_assert(offsetof(InGameMenuItem, mCount) == 8);
static_assert(offsetof(InGameMenuItem, mLabel) == 16);
static_assert(offsetof(InGameMenuItem, mpSubPage) == 40);
static_assert(sizeof(InGameMenuItem) == 56);

struct InGameMenuPage {
  int32_t mDepth;      // written by the driver: the menu depth when this page was last current
  int32_t mItemCount;  // owners may lower it at run time to hide trailing items
  int32_t mSelection;  // written by the driver: the highlighted item
  int32_t mTitle;      // text id of the title
  InGameMenuItem* mpItems;
};
static_assert(offsetof(InGameMenuPage, mpItems) == 16);

// One step's input: non-zero for each step requested.
struct InGameMenuInput {
  int32_t mUp, mDown, mLeft, mRight, mConfirm, mBack;
};

class InGameMenu {
 public:
  // Current page and page stack entry 0 := page; depth and selection unchanged.
  void SetPage(InGameMenuPage* page);
  // Depth, selection and the saved selections := 0; the pages and the action slots stay.
  void Reset();
  InGameMenuPage* GetCurrentPage() const { return mpStack[Depth()]; }
  // One input step. number (truncated) goes into the slot of action code 0 or 1 when raised.
  void Update(const InGameMenuInput& input, float number);

  // The action slot of a code (0-7), or null.
  int32_t* ActionSlot(int32_t code);
  int32_t Action(int32_t code) const;
  void ClearAction(int32_t code);

  InGameMenuPage* mpPage = nullptr;
  InGameMenuPage* mpStack[kInGameMenuMaxDepth] = {};
  int32_t mSaved[kInGameMenuMaxDepth] = {};
  int32_t mDepth = 0;
  int32_t mSelection = 0;
  // In slot order: codes 0, 2, 1, 3, 4, 5, 6, 7. Only the owner clears them.
  int32_t mActions[kInGameMenuActionSlots] = {};

 private:
  int32_t Depth() const { return mDepth < 0 ? 0 : mDepth >= kInGameMenuMaxDepth ? kInGameMenuMaxDepth - 1 : mDepth; }
};

// The two pages the driver knows itself (set by their owners, null until then): the car setup's
// gear-ratio preset page, whose selection word the car setup writes, and the pause menu's audio
// page, on which the music plays at its set volume.
extern InGameMenuPage* gpInGameMenuGearPresetPage;
extern InGameMenuPage* gpInGameMenuAudioPage;

// 1 while the in-game menu's render step draws a menu page, else 0.
extern int32_t InGameMenuShown;

#include "render/osd/in_game_menu.h"

#include <cstring>

#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/settings.h"

int32_t InGameMenuShown = 0;
InGameMenuPage* gpInGameMenuGearPresetPage = nullptr;
InGameMenuPage* gpInGameMenuAudioPage = nullptr;

namespace {

void Sound(int32_t number) {
  int32_t value = number;
  gpMessageChains->ExecuteChain(FRONTEND_SOUND, &value);
}

// Truncation toward zero that stays defined outside the int32 range (NaN gives 0).
int32_t Truncate(float v) {
  if (v != v) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

bool Disabled(const InGameMenuPage& page, int32_t i) { return page.mpItems[i].mCount < 0; }

// Moves the selection by step (wrapping) until it rests on an enabled item; false when a whole
// lap of the page found none (the selection is then where the first move put it).
bool SkipDisabled(const InGameMenuPage& page, int32_t count, int32_t step, int32_t* selection) {
  const int32_t first = *selection;
  int32_t s = first;
  for (int32_t tries = 0; tries < count; ++tries) {
    if (!Disabled(page, s)) {
      *selection = s;
      return true;
    }
    s = (s + step + count) % count;
  }
  *selection = first;
  return false;
}

const char* kMusicVolumeKey = "MusicVolume8";
const char* kCommentaryVolumeKey = "CommentaryVolume8";

bool KeyIs(const InGameMenuItem& item, const char* key) { return item.mpKey && std::strcmp(item.mpKey, key) == 0; }

// Only word and byte settings are bound to an item's value; any other key is left alone.
bool BoundToWordOrByte(const InGameMenuItem& item) {
  DataLogType type = DataLogType::Record;
  return item.mpKey && SettingTypeOf(item.mpKey, &type) && (type == DataLogType::Int32 || type == DataLogType::UInt8);
}

void LoadValues(InGameMenuPage& page, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    InGameMenuItem& item = page.mpItems[i];
    if (BoundToWordOrByte(item)) item.mValue = SettingAsWord(item.mpKey);
  }
}

void StoreValues(const InGameMenuPage& page, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const InGameMenuItem& item = page.mpItems[i];
    if (BoundToWordOrByte(item)) SetSettingAsWord(item.mpKey, item.mValue);
  }
}

// One value step of a slider or choice, wrapping both ways.
void StepValue(InGameMenuItem& item, int32_t step) {
  const int32_t count = item.mCount;
  if (count <= 0) return;
  int32_t v = item.mValue + step;
  if (v < 0) v = count - 1;
  if (v >= count) v = 0;
  item.mValue = v;
}

}  // namespace

void InGameMenu::SetPage(InGameMenuPage* page) {
  mpPage = page;
  mpStack[0] = page;
}

void InGameMenu::Reset() {
  mDepth = 0;
  mSelection = 0;
  for (int32_t& s : mSaved) s = 0;
}

namespace {
// Slot of an action code (slot order: codes 0, 2, 1, 3, 4, 5, 6, 7), -1 for a code without one.
int SlotOfCode(int32_t code) {
  static constexpr int kSlotOfCode[kInGameMenuActionSlots] = {0, 2, 1, 3, 4, 5, 6, 7};
  return code >= 0 && code < kInGameMenuActionSlots ? kSlotOfCode[code] : -1;
}
}  // namespace

int32_t* InGameMenu::ActionSlot(int32_t code) {
  const int slot = SlotOfCode(code);
  return slot < 0 ? nullptr : &mActions[slot];
}

int32_t InGameMenu::Action(int32_t code) const {
  const int slot = SlotOfCode(code);
  return slot < 0 ? 0 : mActions[slot];
}

void InGameMenu::ClearAction(int32_t code) {
  if (int32_t* slot = ActionSlot(code)) *slot = 0;
}

void InGameMenu::Update(const InGameMenuInput& input, float number) {
  mDepth = Depth();
  mpPage = mpStack[mDepth];
  InGameMenuPage* const page = mpPage;
  if (!page || !page->mpItems) return;
  if (page == gpInGameMenuGearPresetPage) mSelection = page->mSelection;
  if (page == gpInGameMenuAudioPage) {
    if (SettingExists(kMusicVolumeKey)) {
      int32_t level = Truncate(static_cast<float>(SettingU8(kMusicVolumeKey)) * 12.5f);
      gpMessageChains->ExecuteChain(START_AUDIO_DEGUG9, &level);
      gpMessageChains->ExecuteChain(START_INGAME_MUSIC, nullptr);
    }
  }

  const int32_t count = page->mItemCount;
  // A selection the page no longer holds (its owner hid the trailing items) starts again at 0.
  if (mSelection < 0 || mSelection >= count) mSelection = 0;
  if (count <= 0 || !SkipDisabled(*page, count, 1, &mSelection)) {
    DebugPrintf("MESSED UP EVERTHINGS DISABLED!");
    return;
  }
  LoadValues(*page, count);

  InGameMenuItem& item = page->mpItems[mSelection];
  bool store = true;
  if (input.mBack) {
    if (mDepth == 0) return;
    --mDepth;
    mSelection = mSaved[mDepth];
    Sound(kMenuSoundBack);
    store = false;
  } else if (input.mConfirm) {
    switch (item.mKind) {
      case kMenuItemAction:
        if (int32_t* slot = ActionSlot(item.mAction)) *slot = item.mAction <= 1 ? Truncate(number) : 1;
        Sound(kMenuSoundConfirm);
        store = false;
        break;
      case kMenuItemBack:
        if (mDepth > 0) --mDepth;
        mSelection = mSaved[mDepth];
        Sound(kMenuSoundConfirm);
        store = false;
        break;
      case kMenuItemSubPage:
        // A sub-page beyond the deepest level, or none at all, is entered as an inert item.
        if (item.mpSubPage && mDepth + 1 < kInGameMenuMaxDepth) {
          mSaved[mDepth] = mSelection;
          ++mDepth;
          mpStack[mDepth] = item.mpSubPage;
          mSelection = 0;
          store = false;
        }
        Sound(kMenuSoundConfirm);
        break;
      case kMenuItemNumber:
      case kMenuItemChoice:
        break;
      default:
        Sound(kMenuSoundConfirm);
        break;
    }
  } else if (input.mUp || input.mDown) {
    const int32_t step = input.mUp ? -1 : 1;
    mSelection = (mSelection + step + count) % count;
    SkipDisabled(*page, count, step, &mSelection);
    Sound(input.mUp ? kMenuSoundUp : kMenuSoundDown);
  } else if (input.mLeft || input.mRight) {
    const bool left = input.mLeft != 0;
    if (item.mKind == kMenuItemNumber || item.mKind == kMenuItemChoice) {
      StepValue(item, left ? -1 : 1);
      if (item.mKind == kMenuItemNumber) {
        if (KeyIs(item, kCommentaryVolumeKey))
          Sound(left ? kMenuSoundCommentaryLeft : kMenuSoundCommentaryRight);
        else if (KeyIs(item, kMusicVolumeKey))
          Sound(left ? kMenuSoundMusicLeft : kMenuSoundMusicRight);
        else
          Sound(left ? kMenuSoundSliderLeft : kMenuSoundSliderRight);
      }
    }
  }
  if (store) StoreValues(*page, count);
  page->mSelection = mSelection;
  page->mDepth = mDepth;
}

// The in-race option-list driver: highlight moves and their sounds, values bound to settings,
// sub-pages and back, action slots, disabled items and the pages it knows itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/data_log.h"
#include "core/message_kernel.h"
#include "render/osd/in_game_menu.h"
#include "tests/support/message_capture.h"

namespace {

using Sounds = testsupport::Capture<int32_t>;

// The initialisers are positional, so reordering the fields of InGameMenuInput would still compile
// but give these constants another meaning.
constexpr InGameMenuInput kNone{0, 0, 0, 0, 0, 0};
constexpr InGameMenuInput kUp{1, 0, 0, 0, 0, 0};
constexpr InGameMenuInput kDown{0, 1, 0, 0, 0, 0};
constexpr InGameMenuInput kLeft{0, 0, 1, 0, 0, 0};
constexpr InGameMenuInput kRight{0, 0, 0, 1, 0, 0};
constexpr InGameMenuInput kConfirm{0, 0, 0, 0, 1, 0};
constexpr InGameMenuInput kBack{0, 0, 0, 0, 0, 1};

// Value-initialises the item, so mpKey and mpSubPage are null and mValue is 0 until a test sets
// them. A count of -1, set later by the tests, marks an item as disabled.
InGameMenuItem Item(int32_t kind, int32_t label, int32_t count = 0, int32_t action = 0) {
  InGameMenuItem item{};
  item.mKind = kind;
  item.mLabel = label;
  item.mCount = count;
  item.mAction = action;
  return item;
}

// Settings the tests bind items to, registered once for the executable.
uint8_t gMusicVolume = 4;
uint8_t gCommentaryVolume = 2;
int32_t gWordSetting = 1;
uint8_t gByteSetting = 3;
float gFloatSetting = 0.5f;
// Runs before main and registers the variables by address, which is why they are globals and not
// fixture members. The type passed must match the variable: it also decides whether a bound item
// follows the setting at all, as the float key shows.
struct RegisterKeys {
  RegisterKeys() {
    gpDataLog->Register("MusicVolume8", &gMusicVolume, DataLogType::UInt8);
    gpDataLog->Register("CommentaryVolume8", &gCommentaryVolume, DataLogType::UInt8);
    gpDataLog->Register("MenuTestWord", &gWordSetting, DataLogType::Int32);
    gpDataLog->Register("MenuTestByte", &gByteSetting, DataLogType::UInt8);
    gpDataLog->Register("MenuTestFloat", &gFloatSetting, DataLogType::Float);
  }
} gRegisterKeys;

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    // The action codes 2, 0, 1, 7 deliberately differ from the item indices 0 to 3, so a driver
    // that raised the index instead of the code would fail the confirm test.
    mItems = {Item(kMenuItemAction, 100, 0, 2), Item(kMenuItemAction, 101, 0, 0), Item(kMenuItemAction, 102, 0, 1),
              Item(kMenuItemAction, 103, 0, 7)};
    // The page keeps a raw pointer into the vector's storage. A test that assigns a whole new
    // vector sets mpItems again; one that overwrites single elements need not.
    mPage = InGameMenuPage{0, 4, 0, 50, mItems.data()};
    mMenu.SetPage(&mPage);
    // SetPage leaves depth and selection alone, so Reset is what puts the highlight on item 0.
    mMenu.Reset();
  }
  std::vector<InGameMenuItem> mItems;
  InGameMenuPage mPage{};
  InGameMenu mMenu;
  Sounds mSounds{FRONTEND_SOUND};
};

TEST_F(MenuTest, UpAndDownWrapOverDisabledItemsWithTheirSounds) {
  mItems[3].mCount = -1;
  // The highlight wraps from 0 to 3, finds it disabled and goes on to 2. The skipped item adds no
  // sound of its own.
  mMenu.Update(kUp, 0.0f);  // from item 0 backwards, past the disabled last item
  EXPECT_EQ(mPage.mSelection, 2);
  mMenu.Update(kDown, 0.0f);  // 2 -> 3 is disabled -> 0
  EXPECT_EQ(mPage.mSelection, 0);
  EXPECT_EQ(mSounds.mRecords, (std::vector<int32_t>{kMenuSoundUp, kMenuSoundDown}));
  mMenu.Update(kDown, 0.0f);
  mMenu.Update(kDown, 0.0f);
  EXPECT_EQ(mPage.mSelection, 2);
  EXPECT_EQ(mPage.mDepth, 0);
}

TEST_F(MenuTest, ADisabledHighlightSettlesForwardBeforeTheInput) {
  mItems[0].mCount = -1;
  mItems[1].mCount = -1;
  // Even without input the highlight steps 0 -> 1 -> 2 to the first enabled item. Sounds belong to
  // input moves, so this one is silent.
  mMenu.Update(kNone, 0.0f);
  EXPECT_EQ(mPage.mSelection, 2);
  EXPECT_TRUE(mSounds.mRecords.empty());
}

TEST_F(MenuTest, AllItemsDisabledEndsTheStepWithoutTouchingThePage) {
  for (auto& item : mItems) item.mCount = -1;
  // 77 and 9 are values the driver would not produce for four items at the root, so a write to the
  // page would show. The second pass proves that the first left no altered state behind.
  mPage.mSelection = 77;
  mPage.mDepth = 9;
  mMenu.mSelection = 1;
  for (int step = 0; step < 2; ++step) {
    mMenu.Update(kDown, 0.0f);
    EXPECT_EQ(mPage.mSelection, 77);
    EXPECT_EQ(mPage.mDepth, 9);
    EXPECT_EQ(mMenu.mSelection, 1);
  }
  EXPECT_TRUE(mSounds.mRecords.empty());
}

TEST_F(MenuTest, ConfirmRaisesTheActionInItsSlot) {
  // Codes 0 and 1 take the truncated number; the others 1. Slot order: 0, 2, 1, 3, 4, 5, 6, 7.
  struct Case {
    int32_t mItem;
    int32_t mCode;
    int32_t mSlot;
    int32_t mValue;
  } cases[] = {{0, 2, 1, 1}, {1, 0, 0, 1234}, {2, 1, 2, 1234}, {3, 7, 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mItem);
    mMenu.mSelection = c.mItem;
    // Slots keep their values between updates, so without this the previous case's slot would
    // still be raised and fail the check below.
    for (int32_t& a : mMenu.mActions) a = 0;
    // The fraction .9 tells truncation from rounding: codes 0 and 1 must store 1234, not 1235.
    mMenu.Update(kConfirm, 1234.9f);
    for (int s = 0; s < kInGameMenuActionSlots; ++s) EXPECT_EQ(mMenu.mActions[s], s == c.mSlot ? c.mValue : 0) << s;
    EXPECT_EQ(mMenu.Action(c.mCode), c.mValue);
  }
  EXPECT_EQ(mSounds.mRecords, (std::vector<int32_t>(4, kMenuSoundConfirm)));
  // The driver never clears a slot and Reset leaves them: the owner clears them.
  mMenu.Reset();
  EXPECT_EQ(mMenu.Action(7), 1);
  mMenu.ClearAction(7);
  EXPECT_EQ(mMenu.Action(7), 0);
}

TEST_F(MenuTest, AnActionCodeOfEightOrMoreRaisesNothingButStillSounds) {
  // Valid codes run from 0 to 7, so 8 is the first one without a slot. The loop checks the whole
  // array to catch a write to a neighbouring slot.
  mItems[0].mAction = 8;
  mMenu.Update(kConfirm, 5.0f);
  for (int32_t a : mMenu.mActions) EXPECT_EQ(a, 0);
  EXPECT_EQ(mSounds.mRecords, (std::vector<int32_t>{kMenuSoundConfirm}));
}

TEST_F(MenuTest, SubPagesNestAndBackReturnsToTheSavedSelection) {
  std::vector<InGameMenuItem> subItems = {Item(kMenuItemAction, 200), Item(kMenuItemBack, 201)};
  // The stored selection 5 lies beyond the two items. It survives the entry and is replaced at the
  // next update, where Down gives 1, so the driver counted from its own selection 0 and not from
  // the page's word.
  InGameMenuPage sub{0, 2, 5, 60, subItems.data()};
  mItems[2] = Item(kMenuItemSubPage, 102);
  mItems[2].mpSubPage = &sub;
  mMenu.mSelection = 2;
  mMenu.Update(kConfirm, 0.0f);
  EXPECT_EQ(mMenu.GetCurrentPage(), &sub);
  // The page left gets selection 0 and the new depth; the sub-page's words wait for its update.
  EXPECT_EQ(mPage.mSelection, 0);
  EXPECT_EQ(mPage.mDepth, 1);
  EXPECT_EQ(sub.mSelection, 5);
  mMenu.Update(kDown, 0.0f);
  EXPECT_EQ(sub.mSelection, 1);
  EXPECT_EQ(sub.mDepth, 1);
  mMenu.Update(kConfirm, 0.0f);  // the back item
  EXPECT_EQ(mMenu.GetCurrentPage(), &mPage);
  EXPECT_EQ(mMenu.mSelection, 2);
  // Works only because the return restored selection 2, the sub-page item, so the same confirm
  // enters it again.
  mMenu.Update(kConfirm, 0.0f);  // in again, out with the back input
  mMenu.Update(kBack, 0.0f);
  EXPECT_EQ(mMenu.GetCurrentPage(), &mPage);
  EXPECT_EQ(mMenu.mSelection, 2);
  // The two ways out sound different: the back item is confirmed like any other item, while the
  // back input has its own sound.
  EXPECT_EQ(mSounds.mRecords, (std::vector<int32_t>{kMenuSoundConfirm, kMenuSoundDown, kMenuSoundConfirm,
                                                    kMenuSoundConfirm, kMenuSoundBack}));
}

TEST_F(MenuTest, BackAtTheRootChangesNothingButABackItemWritesThePage) {
  // Markers that differ from the driver's own selection and depth, both 0. The back input leaves
  // them, while the confirmed back item overwrites them with the driver's values.
  mPage.mSelection = 3;
  mPage.mDepth = 4;
  mMenu.Update(kBack, 0.0f);
  EXPECT_EQ(mPage.mSelection, 3);
  EXPECT_EQ(mPage.mDepth, 4);
  EXPECT_TRUE(mSounds.mRecords.empty());
  mItems[0] = Item(kMenuItemBack, 100);
  mMenu.Update(kConfirm, 0.0f);
  EXPECT_EQ(mMenu.GetCurrentPage(), &mPage);
  EXPECT_EQ(mPage.mSelection, 0);
  EXPECT_EQ(mPage.mDepth, 0);
  EXPECT_EQ(mSounds.mRecords, (std::vector<int32_t>{kMenuSoundConfirm}));
}

TEST_F(MenuTest, ChoicesWrapSilentlyAndSlidersSoundByTheirKey) {
  // The four items replace the fixture's, so the page must be pointed at the new storage before
  // the first update.
  mItems = {Item(kMenuItemChoice, 1, 3), Item(kMenuItemNumber, 2, 10), Item(kMenuItemNumber, 3, 10),
            Item(kMenuItemNumber, 4, 10)};
  mItems[2].mpKey = "MusicVolume8";
  mItems[3].mpKey = "CommentaryVolume8";
  mPage.mpItems = mItems.data();
  mMenu.Update(kRight, 0.0f);
  mMenu.Update(kRight, 0.0f);
  mMenu.Update(kRight, 0.0f);
  EXPECT_EQ(mItems[0].mValue, 0);  // 0 -> 1 -> 2 -> 0
  mMenu.Update(kLeft, 0.0f);
  EXPECT_EQ(mItems[0].mValue, 2);
  EXPECT_TRUE(mSounds.mRecords.empty());
  struct Case {
    int32_t mItem;
    int32_t mLeft, mRight;
  } cases[] = {{1, kMenuSoundSliderLeft, kMenuSoundSliderRight},
               {2, kMenuSoundMusicLeft, kMenuSoundMusicRight},
               {3, kMenuSoundCommentaryLeft, kMenuSoundCommentaryRight}};
  // Only the key differs between the three sliders, so it alone selects the pair of sounds. The
  // expected list starts with the right sound because right is pressed first.
  for (const Case& c : cases) {
    mSounds.mRecords.clear();
    mMenu.mSelection = c.mItem;
    mMenu.Update(kRight, 0.0f);
    mMenu.Update(kLeft, 0.0f);
    EXPECT_EQ(mSounds.mRecords, (std::vector<int32_t>{c.mRight, c.mLeft})) << c.mItem;
  }
  // The constant has its top bit set and is -2147483645 as an int32_t, the type in which the
  // capture records it.
  EXPECT_EQ(kMenuSoundMusicRight, static_cast<int32_t>(0x80000003u));
}

TEST_F(MenuTest, BoundValuesFollowTheSettingsBothWays) {
  mItems = {Item(kMenuItemChoice, 1, 4), Item(kMenuItemChoice, 2, 8), Item(kMenuItemChoice, 3, 4),
            Item(kMenuItemChoice, 4, 4)};
  mItems[0].mpKey = "MenuTestWord";
  mItems[1].mpKey = "MenuTestByte";
  mItems[2].mpKey = "MenuTestFloat";  // neither a word nor a byte: never read or written
  mItems[3].mpKey = "NoSuchMenuKey";
  // These stay 2 and 3 to the end, which shows that a float key or an unknown key leaves the
  // item's own value in place.
  mItems[2].mValue = 2;
  mItems[3].mValue = 3;
  mPage.mpItems = mItems.data();
  // The settings are shared by the whole executable, so the test sets its start values instead of
  // relying on the initialisers.
  gWordSetting = 1;
  gByteSetting = 3;
  mMenu.Update(kRight, 0.0f);
  EXPECT_EQ(gWordSetting, 2);
  EXPECT_EQ(mItems[1].mValue, 3);
  // A change made elsewhere shows at the next update, before the input applies.
  gByteSetting = 6;
  // The item still holds 3 from the first update. Reading the setting first gives 6 -> 7; applying
  // the input to the old value would give 4.
  mMenu.mSelection = 1;
  mMenu.Update(kRight, 0.0f);
  EXPECT_EQ(gByteSetting, 7);
  EXPECT_EQ(mItems[2].mValue, 2);
  EXPECT_FLOAT_EQ(gFloatSetting, 0.5f);
  EXPECT_EQ(mItems[3].mValue, 3);
  // Values are not stored after an action, a sub-page or back.
  mItems[0].mKind = kMenuItemAction;
  mMenu.mSelection = 0;
  gWordSetting = 1;
  mItems[0].mValue = 1;
  mMenu.Update(kConfirm, 0.0f);
  EXPECT_EQ(gWordSetting, 1);
}

TEST_F(MenuTest, TheAudioPagePlaysTheMusicAtItsVolume) {
  testsupport::Capture<int32_t> level(START_AUDIO_DEGUG9);
  testsupport::Capture<int32_t> music(START_INGAME_MUSIC);
  // The driver compares its page with this global. It is cleared again below because mPage dies
  // with the fixture, and the third update then shows that nothing more is sent.
  gpInGameMenuAudioPage = &mPage;
  gMusicVolume = 7;
  mMenu.Update(kNone, 0.0f);
  mMenu.Update(kNone, 0.0f);
  gpInGameMenuAudioPage = nullptr;
  mMenu.Update(kNone, 0.0f);
  // Volume 7 gives the level 87, sent at each of the two updates and not only when the volume
  // changes.
  EXPECT_EQ(level.mRecords, (std::vector<int32_t>{87, 87}));
  EXPECT_EQ(music.mRecords.size(), 2u);
}

TEST_F(MenuTest, TheGearPresetPageSelectionComesFromThePage) {
  gpInGameMenuGearPresetPage = &mPage;
  // The driver's own selection is 0, so Down would normally give 1. The expected 3 shows that this
  // page's word is read before the input applies.
  mPage.mSelection = 2;
  mMenu.Update(kDown, 0.0f);
  gpInGameMenuGearPresetPage = nullptr;
  EXPECT_EQ(mPage.mSelection, 3);
}

TEST_F(MenuTest, SetPageKeepsDepthAndSelectionAndResetKeepsThePages) {
  mMenu.mDepth = 0;
  mMenu.mSelection = 3;
  InGameMenuPage other{0, 4, 0, 51, mItems.data()};
  mMenu.SetPage(&other);
  EXPECT_EQ(mMenu.GetCurrentPage(), &other);
  EXPECT_EQ(mMenu.mSelection, 3);
  // A saved selection left from a deeper page must not survive Reset, although the current page
  // does.
  mMenu.mSaved[2] = 5;
  mMenu.Reset();
  EXPECT_EQ(mMenu.mSelection, 0);
  EXPECT_EQ(mMenu.mSaved[2], 0);
  EXPECT_EQ(mMenu.GetCurrentPage(), &other);
}

}  // namespace

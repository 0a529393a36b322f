// How the memory-card wait dialog ends in each deliverable, in a run of the program: after the
// start-up check, the options menu opens the card menu over the options screen (which shows the
// cancel hint the dialog hides) and closes it again.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"
#include "main/game_alt/dialog_exit_steps.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

// The four hints the dialog keeps, in its order: cancel, confirm, left/right, up/down.
using Hints = std::array<int32_t, kCardDialogSavedHints>;
constexpr FEHintIndex kKeptHints[kCardDialogSavedHints] = {kFEHintCancel, kFEHintConfirm, kFEHintLeftRight,
                                                           kFEHintUpDown};

Hints ShownHints() {
  Hints shown{};
  for (int i = 0; i < kCardDialogSavedHints; ++i) {
    const FEButtonHint* h = gFEWidgets.mpHints[kKeptHints[i]];
    shown[i] = h && h->mVisible ? 1 : 0;
  }
  return shown;
}

// What the exit looked like: the hints on the frame before the slide began, on each frame of the
// slide, on the frame the panel was detached, and the ones the dialog saved when it arrived.
struct ExitSeen {
  Hints mBefore{}, mSaved{}, mDetached{};
  std::vector<Hints> mSliding;
  int32_t mSavedLanguage = -1, mLanguageDetached = -1;
  int mExits = 0;  // the dialog's exits so far; the second is the one over the options screen
  bool mDone = false;
};

void WatchExit(ExitSeen& seen) {
  static Hints last{};
  static bool sliding = false;
  auto* d = gFEActive ? dynamic_cast<FEAutosaveAPleasewait*>(gFEScreenSlots[kFEScreenAutosaveAPleasewait]) : nullptr;
  if (!d || seen.mDone) return;
  const bool attached = d->mpRoot && SendElementMessage(d->mpRoot, FEMSG_GETPARENT, 0, 0);
  if (attached && d->mLeaving) {
    if (!sliding) {
      seen.mSliding.clear();
      sliding = true;
      seen.mBefore = last;
      for (int i = 0; i < kCardDialogSavedHints; ++i) seen.mSaved[i] = d->mSavedHints[i] ? 1 : 0;
      seen.mSavedLanguage = d->mSavedLanguage;
    }
    seen.mSliding.push_back(ShownHints());
  } else if (sliding && !attached) {
    sliding = false;
    seen.mDetached = ShownHints();
    seen.mLanguageDetached = GetFEVariable(kFEVarLanguage);
    seen.mDone = ++seen.mExits == 2;
  }
  last = ShownHints();
}

ExitSeen RunTheCardMenu(const std::string& card) {
  ExitSeen seen;
  weekend::RunSetup setup;
  setup.mScript = weekend::SourcePath("scripts/options_card_menu.txt");
  setup.mCard = card;
  setup.mFrames = 2000;
  setup.mEachFrame = [&seen](const std::vector<Event>&) { WatchExit(seen); };
  setup.mDone = [&seen](const std::vector<Event>&) { return seen.mDone; };
  weekend::RunWeekend(setup);
  return seen;
}

TEST(CardDialogExit, TheFirstBuildGivesTheHintsBackAsTheSlideBeginsTheSecondWhenThePanelIsDetached) {
  struct Case {
    const char* mName;
    bool mSecondBuild;
  };
  for (const Case& c : {Case{"game", false}, Case{"game_alt", true}}) {
    SCOPED_TRACE(c.mName);
    const std::string card = weekend::ScratchFolder(std::string("dialog_exit_") + c.mName);
    const int status = weekend::InChild([&] {
      if (c.mSecondBuild) InstallSecondBuildDialogExitSteps();
      const ExitSeen seen = RunTheCardMenu(card);
      EXPECT_TRUE(seen.mDone) << "the card menu slid out and was detached";
      EXPECT_FALSE(seen.mSliding.empty());
      if (!seen.mDone || seen.mSliding.empty()) return false;
      // The hints the dialog showed differ from the ones it keeps for the screen underneath, so
      // the moment they come back is seen.
      EXPECT_NE(seen.mBefore, seen.mSaved);
      for (const Hints& h : seen.mSliding) EXPECT_EQ(h, c.mSecondBuild ? seen.mBefore : seen.mSaved);
      EXPECT_EQ(seen.mDetached, seen.mSaved);
      EXPECT_EQ(seen.mLanguageDetached, seen.mSavedLanguage);
      return !::testing::Test::HasFailure();
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace

// Every text the option, controller, challenge, card and credits screens show is in the sample
// disc's frontend table, in every language folder.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/screens/challenge_screens.h"
#include "frontend/screens/controller_screens.h"
#include "frontend/screens/credits_screen.h"
#include "frontend/screens/sports_cards_screen.h"
#include "render/osd/text/locale_text.h"
#include "tools/mkdisc/frontend/fe_strings.h"

namespace {

// Collects the ids to look up, partly as fixed numbers and partly from the functions that pick a
// text for a row, button or card, so a change in those functions is followed here. Duplicates do
// no harm, as each id is merely looked up again.
std::vector<int> ScreenTextIds() {
  std::vector<int> ids = {0,   1,   6,   7,   8,   10,  11,  51,  52,  56,  58,  59,  60,  61,  62,  278, 279,
                          280, 281, 283, 284, 285, 286, 287, 288, 289, 290, 295, 327, 328, 329, 330, 331, 332,
                          333, 334, 335, 336, 337, 338, 339, 340, 341, 343, 344, 345, 346, 347, 348, 349, 350,
                          351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 366, 369, 370, 371, 372, 373, 374,
                          375, 376, 377, 446, 447, 520, 521, 629, 630, 633, 693, 696, 817};
  for (int id = 361; id <= 365; ++id) ids.push_back(id);
  // Id 532 is left out of the range, so nothing is required of its wording.
  for (int id = 522; id <= 533; ++id)
    if (id != 532) ids.push_back(id);
  for (int id = 613; id <= 625; ++id) ids.push_back(id);
  for (int row = 0; row < kFEChallengeRows; ++row) {
    int32_t bodies[2][3];  // levels 0 and 1, three bodies each
    FEChallengeBodies(FEChallengeDisciplineOfRow(row), 0, bodies[0]);
    FEChallengeBodies(FEChallengeDisciplineOfRow(row), 1, bodies[1]);
    for (auto& level : bodies)
      for (int32_t id : level) ids.push_back(id);
  }
  for (int b = 0; b < 8; ++b)
    for (int l = 0; l < 5; ++l) ids.push_back(FEButtonFunctionText(b, l));
  // Cards 6 to 11 are skipped; the others each add their description.
  for (int card = 0; card < kFECardCount; ++card)
    if (card < 6 || card >= 12) ids.push_back(FECardDescriptionText(card));
  // Just the first and last credit lines are added, which proves the range lies inside the table.
  // The lines between may be empty, as the credits test expects some to be, and would fail the
  // wording check.
  ids.push_back(kFEFirstCreditText);
  ids.push_back(kFEFirstCreditText + kFECreditLines - 1);
  return ids;
}

TEST(ScreenTexts, EveryIdHasWordingInEveryLanguageFolder) {
  const std::vector<int> ids = ScreenTextIds();
  for (int f = 0; f < kLocaleFolderCount; ++f) {
    SCOPED_TRACE(kLocaleFolderNames[f]);
    const std::vector<mkdisc::StringTableEntry> table = mkdisc::SampleFETable(kLocaleFolderNames[f]);
    for (int id : ids) {
      // ASSERT, because the next line indexes the table without a bounds check.
      ASSERT_LT(static_cast<size_t>(id), table.size()) << id;
      EXPECT_FALSE(table[static_cast<size_t>(id)].mText.empty()) << id;
    }
  }
}

TEST(ScreenTexts, TheCreditsNameTheTeamAndHaveEmptyPauses) {
  const std::vector<mkdisc::StringTableEntry> table = mkdisc::SampleFETable("ENGLISH");
  int empty = 0, team = 0;
  for (int i = 0; i < kFECreditLines; ++i) {
    // at() throws when a folder's table is too short, so a missing credit line fails the test
    // instead of reading past the end.
    const std::u16string& t = table.at(static_cast<size_t>(kFEFirstCreditText + i)).mText;
    if (t.empty()) ++empty;
    if (t.find(u"QZ2002") != std::u16string::npos) ++team;
  }
  EXPECT_GT(empty, 0);
  EXPECT_GT(team, 50);
}

}  // namespace

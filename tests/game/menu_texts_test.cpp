// The in-race menu pages and panel titles name ids of the sample disc's "INGAME" table: each id
// needs its wording in every language folder, and the pages' own ids must not borrow an id that
// another page or panel shows with another meaning.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/rules/pit_interaction.h"
#include "game/sessions/session_pages.h"
#include "render/osd/fia_panel_render.h"
#include "render/osd/pause_menu.h"
#include "render/osd/text/locale_text.h"
#include "tests/game/rules_test_support.h"
#include "tools/mkdisc/osd/sample_strings.h"

namespace {

using rulestest::RulesFixture;

// Every id a page tree shows: titles, labels, the value texts of choice items.
void CollectIds(const InGameMenuPage* page, std::set<int32_t>* ids, std::set<const InGameMenuPage*>* seen) {
  if (!page || !seen->insert(page).second) return;
  ids->insert(page->mTitle);
  for (int32_t i = 0; i < page->mItemCount; ++i) {
    const InGameMenuItem& item = page->mpItems[i];
    ids->insert(item.mLabel);
    if (item.mKind == kMenuItemChoice) {
      const int32_t values = item.mCount < 0 || item.mCount > 5 ? 5 : item.mCount;
      for (int32_t v = 0; v < values; ++v)
        if (item.mDisplay[v] != 0) ids->insert(item.mDisplay[v]);
    }
    if (item.mKind == kMenuItemSubPage) CollectIds(item.mpSubPage, ids, seen);
  }
}

std::set<int32_t> IdsOf(std::initializer_list<const InGameMenuPage*> pages) {
  std::set<int32_t> ids;
  std::set<const InGameMenuPage*> seen;
  for (const InGameMenuPage* page : pages) CollectIds(page, &ids, &seen);
  return ids;
}

std::set<int32_t> SessionPageIds() {
  return IdsOf({EndMenuPage(EndMenuOwner::kQualify), EndMenuPage(EndMenuOwner::kPractice),
                EndMenuPage(EndMenuOwner::kWarmup), SessionChoicePage(), QualifyPreSessionPage(), RaceResultsMenuPage(),
                ChallengeEndMenuPage()});
}
// The pages whose ids are this build's own choice.
std::set<int32_t> OwnChoicePageIds() { return IdsOf({DrivingModelPage(), TyreChoicePage()}); }

std::set<int32_t> PauseMenuIds() {
  PauseMenuPages& p = ThePauseMenuPages();
  return IdsOf({&p.root, &p.rootGarage, &p.raceRoot, &p.raceRootRestart, &p.challengeRoot, &p.multiRoot,
                &p.multiSeasonRoot, &p.arrowsOnly, &p.assistsArrows, &p.arrowsTractionAbs, &p.multiAssistsArrows,
                &p.multiArrowsTractionAbs});
}

class MenuTexts : public RulesFixture {
 protected:
  // The pit-box pages in practice (three set-up choices) and in qualifying.
  std::set<int32_t> PitBoxIds() {
    std::set<int32_t> ids;
    for (int32_t session : {2, 3}) {
      Set<int32_t>("SessionType", session);
      mPit.Reset();
      for (int32_t model : {0, 1}) {
        const std::set<int32_t> some = IdsOf({mPit.RootPage(session, model)});
        ids.insert(some.begin(), some.end());
      }
    }
    return ids;
  }
  static std::set<int32_t> FIAPanelIds() {
    const std::vector<int32_t> ids = FIAPanelTextIds();
    return std::set<int32_t>(ids.begin(), ids.end());
  }
  static void ExpectWorded(const std::set<int32_t>& ids, const char* what) {
    for (int i = 0; i < kLocaleFolderCount; ++i)
      for (int32_t id : ids)
        EXPECT_NE(mkdisc::SampleWordingFor(kLocaleFolderNames[i], id), "")
            << what << ": text " << id << " in " << kLocaleFolderNames[i];
  }
  PitInteraction mPit;
};

TEST_F(MenuTexts, EveryIdThePagesAndPanelTitlesNameIsWorded) {
  ExpectWorded(SessionPageIds(), "session pages");
  ExpectWorded(OwnChoicePageIds(), "driving-model and tyre pages");
  ExpectWorded(PauseMenuIds(), "pause menu");
  ExpectWorded(PitBoxIds(), "pit-box menu");
  ExpectWorded(FIAPanelIds(), "FIA panels");
  // The info panel titles the sessions send, and the menu renderer's own titles and prompts.
  ExpectWorded({8,   10,  71,  117, 200, 201, 236, 237, 238, 239, 240, 241,
                242, 243, 244, 245, 246, 247, 255, 257, 368, 400, 416, 417},
               "info panel and menu renderer");
}

// The driving-model and tyre pages use ids of their own: none is shown elsewhere with another
// meaning.
TEST_F(MenuTexts, TheOwnChoicePagesBorrowNoOtherId) {
  const std::set<int32_t> own = OwnChoicePageIds();
  const std::pair<const char*, std::set<int32_t>> others[] = {{"FIA panels", FIAPanelIds()},
                                                              {"pause menu", PauseMenuIds()},
                                                              {"pit-box menu", PitBoxIds()},
                                                              {"session pages", SessionPageIds()}};
  for (const auto& [what, ids] : others)
    for (int32_t id : own) EXPECT_EQ(ids.count(id), 0u) << "text " << id << " is also on the " << what;
}

// The session intros' titles and the session menus' items read as the FIA panel's session names.
TEST_F(MenuTexts, SessionTitlesAndItemsNameTheirSession) {
  struct Same {
    int32_t mId, mSessionName;
  };
  const Same cases[] = {{243, 112}, {188, 112}, {237, 113}, {189, 113}, {242, 114},
                        {190, 114}, {238, 115}, {191, 115}, {117, 117}};
  for (int i = 0; i < kLocaleFolderCount; ++i)
    for (const Same& c : cases)
      EXPECT_EQ(mkdisc::SampleWordingFor(kLocaleFolderNames[i], c.mId),
                mkdisc::SampleWordingFor(kLocaleFolderNames[i], c.mSessionName))
          << "text " << c.mId << " in " << kLocaleFolderNames[i];
}

}  // namespace

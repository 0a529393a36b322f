// The single-player challenge, chosen on three screens: the level, the discipline (each row with
// the medal already won at that level) and the description, from which the race starts. The
// choice is FE variables 120 (discipline) and 121 (level). While the discipline list and the
// description show, the team theme follows the discipline; the player's own theme (FE variable
// 1305) is kept and put back.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"
#include "frontend/screens/screen_kit.h"

struct FESelector;
struct FEElement;

enum FEChallengeVariable : int32_t {
  kFEVarChallengeDiscipline = 120,
  kFEVarChallengeLevel = 121,
  kFEVarChallengeResults = 123,  // + 2 x discipline + level: 0 bronze, 1 silver, 2 gold
  kFEVarGoldSets = 1308,         // the count of complete gold sets from bit 11
};
constexpr int kFEChallengeRows = 13;
constexpr int kFEChallengeTeamRows = 11;
constexpr int32_t kFEChallengeNoTeamTheme = 11;

// The discipline and the theme of a row of the discipline list.
int32_t FEChallengeDisciplineOfRow(int32_t row);
int32_t FEChallengeThemeOfRow(int32_t row);
// The three body texts of a discipline and level (outside 0-12: those of discipline 10).
void FEChallengeBodies(int32_t discipline, int32_t level, int32_t out[3]);

class FEChallengeSelectLevelScreen : public FEListScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
};

class FEChallengeSelectScreen : public FEListScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  int32_t mSavedTheme = kFENoTheme;
  int32_t mHandedOn = 0;
  FEElement* mpCardArt = nullptr;
  FEElement* mpGoldBar = nullptr;
  int32_t mReserved2 = 0;
  int32_t mCardFade = 0;
  FEElement* mpMedals[kFEChallengeRows][3] = {};

 private:
  void ShowMedals();
};

class FEChallengeDescScreen : public FEScreen {
 public:
  static constexpr int32_t kBottomLimit = 370;
  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpHeadings[3] = {};
  FEElement* mpBodies[3] = {};
  int32_t mScroll = 0;
  int32_t mDisciplineTheme = kFENoTheme;
  int32_t mSavedTheme = kFENoTheme;
  int32_t mAtBottom = 0;
  int32_t mFits = 0;

 private:
  void LayOut();
};

// The language screen: the landing screen of the first start. The player picks the game language
// among those the console's region offers and the frontend's texts reload in it when the screen is
// left. Reached from another screen, it can also be backed out of. In the Japanese region it picks
// Japanese by itself and moves on without showing a list.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;

constexpr int kFELanguageRows = 4;

class FELanguageSelectScreen final : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FESelector* mpList = nullptr;
  FEElement* mpCaption = nullptr;
  int32_t mChosen = 0;
  int32_t mItemLanguage[kFELanguageRows] = {};
  int32_t mItemCount = 0;
  bool mLeaveAtOnce = false;  // the Japanese region's screen moves on

 private:
  void ShowRowHints();
};

// The offer of a region for a console language: game languages and their name ids, the console's
// own language first; returns the count (at most four).
int32_t FELanguageOffer(int32_t region, int32_t systemLanguage, int32_t languages[kFELanguageRows],
                        int32_t names[kFELanguageRows]);
// FE variable 1291 (speed units) for a chosen language: 0 miles for English and American, 1
// kilometres for the others; a negative language writes nothing.
void ApplyFESpeedUnits(int32_t language);

FEScreen* CreateFELanguageSelectScreen();

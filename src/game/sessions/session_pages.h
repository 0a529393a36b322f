// The static page tables of the sessions' in-race menus (the option-list driver's pages).
//
// One copy of each page for the program; the owners edit them in place (disabled items, initial
// selections). Text ids name entries of the in-game text table.
#pragma once

#include <cstdint>

#include "render/osd/in_game_menu.h"

// Action codes the session pages raise.
enum SessionMenuAction : int32_t {
  kSessionActionChoose = 0,   // the first action: a choice confirmed
  kSessionActionRestart = 2,  // the race's restart, the challenge's retry
  kSessionActionLeave = 3,    // the challenge's leave
};

// Items of the weekend end menus and the circuit presentation's session menu.
enum EndMenuItem : int32_t {
  kEndMenuPractice = 0,
  kEndMenuQualify = 1,
  kEndMenuWarmup = 2,
  kEndMenuRace = 3,
  kEndMenuSaveAndQuit = 4,
};
constexpr int32_t kEndMenuItemCount = 5;

// A session end menu: title 187; items 188 practice, 189 qualifying, 190 warm-up, 191 race,
// 410 save the weekend and quit. Each weekend kind has its own.
enum class EndMenuOwner : int32_t { kPractice, kQualify, kWarmup, kCount };
InGameMenuPage* EndMenuPage(EndMenuOwner owner);
// Enables every item, then disables those below firstEnabled and any in `alsoDisabled` (bits by
// item), and makes `selection` the page's and the menu's initial selection.
void PrepareEndMenu(InGameMenu& menu, InGameMenuPage* page, int32_t firstEnabled, uint32_t alsoDisabled,
                    int32_t selection);
// Enables or disables one item of a page.
void SetMenuItemEnabled(InGameMenuPage* page, int32_t item, bool enabled);

// The circuit presentation's session menu: title 187, items 188-191.
InGameMenuPage* SessionChoicePage();
// The qualifying pre-session menu: title 194, items 192 and 193.
InGameMenuPage* QualifyPreSessionPage();
// The driving-model menu: two choices, model 0 and model 1.
InGameMenuPage* DrivingModelPage();
// The race's tyre menu: item 0 dry, item 1 wet.
InGameMenuPage* TyreChoicePage();
// The race's post-race menu: item 0 continue (the first action), item 1 restart.
InGameMenuPage* RaceResultsMenuPage();
// The challenge end menu: title 301; item 0 (184) retry, item 1 (185) leave.
InGameMenuPage* ChallengeEndMenuPage();

// The mode manager's shared in-race menus: the first is the driving-model menu that the time
// trial, the circuit presentation and the challenge drive (defined with the mode manager).
InGameMenu& DrivingModelMenu();
InGameMenu& SharedMenu(int index);

// The session input as the menu driver takes it: select or start confirms.
struct SessionInput;
InGameMenuInput MenuInputOf(const SessionInput& input);

// The list menus that choose what the player drives: the main menu (the root of every back path),
// the single-player, quick-race and multiplayer menus. Each writes the game type (FE variable 1)
// and, for the championship modes, resets the mode's block unless it is in progress, then sends
// the player on to the driver selection, a set-up screen or the new/continue question.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;

// The family's common part: a full-screen root, a themed panel and one list in font slot 4 with
// a help-ticker text per row.
class FEMenuScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) final;

  FESelector* mpList = nullptr;
  FEElement* mpPanel = nullptr;

 protected:
  struct Layout {
    int32_t mTitle, mStyle, mX, mY, mW, mH;
    const int32_t* mpRows;  // ends with -1
  };
  explicit FEMenuScreen(const Layout& layout) : mLayout(layout) {}
  // The ticker text of a row.
  virtual int32_t TickerText(int32_t row) const = 0;
  // The frame's steps around the pad event: before it, on any event, confirm on a row, back, and
  // after it (event or none).
  virtual void BeforeEvent() {}
  virtual void OnPadEvent() {}
  virtual void Confirm(int32_t row) = 0;
  virtual void Back();
  virtual void AfterEvent(const FEPadRecord*) {}
  // Up and down (no wrap); the ticker follows. True when the highlight moved.
  bool MoveHighlight(const FEPadRecord* event);
  void ShowRowTicker(bool restart);
  // Snapshot of the connected controllers before a driving choice.
  static void SnapshotPlayers();

  Layout mLayout;
};

class FEMainScreen final : public FEMenuScreen {
 public:
  FEMainScreen();
  int32_t Init() override;
  void OnEnter() override;
  void OnLeave() override;

 protected:
  int32_t TickerText(int32_t row) const override;
  void BeforeEvent() override;
  void OnPadEvent() override;
  void Confirm(int32_t row) override;
  void Back() override;
  void AfterEvent(const FEPadRecord* event) override;
};

class FESinglePlayerScreen final : public FEMenuScreen {
 public:
  FESinglePlayerScreen();
  void OnEnter() override;

 protected:
  int32_t TickerText(int32_t row) const override;
  void Confirm(int32_t row) override;
};

class FEQuickRaceScreen final : public FEMenuScreen {
 public:
  FEQuickRaceScreen();
  void OnEnter() override;

 protected:
  int32_t TickerText(int32_t row) const override;
  void Confirm(int32_t row) override;
};

class FEMultiplayerScreen final : public FEMenuScreen {
 public:
  FEMultiplayerScreen();
  void OnEnter() override;
  void OnLeave() override;

 protected:
  int32_t TickerText(int32_t row) const override;
  void BeforeEvent() override;
  void Confirm(int32_t row) override;
  void AfterEvent(const FEPadRecord* event) override;
};

// The first-entry flag of the main menu (the wait dialog is attached on the first entry only).
extern int32_t gFEMainMenuFirstEntry;

FEScreen* CreateFEMainScreen();
FEScreen* CreateFESinglePlayerScreen();
FEScreen* CreateFEQuickRaceScreen();
FEScreen* CreateFEMultiplayerScreen();

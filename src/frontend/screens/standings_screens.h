// The championship standings: the 22 drivers by place with their points (a table that scrolls
// while up or down is held, with the leader's portrait) and the 11 teams with theirs. Both read
// the standings block of the current game type that the race results fill after each round, and
// tint the frontend in the leader's team colours while shown.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"
#include "frontend/screens/race_setup_flow.h"

// The FE variables of a game type's standings: positions lists hold the seat or team in each
// place from first, points lists that place's points.
struct FEStandingsBlock {
  int32_t mDriverPositions, mDriverPoints, mTeamPositions, mTeamPoints, mRounds;
};
FEStandingsBlock FEStandingsBlockFor(int32_t gameType);
// The FE text of a seat's driver and of a team; -1 outside the roster.
int32_t FEDriverNameText(int32_t seat);
int32_t FETeamNameText(int32_t team);
// The portrait picture of a seat.
const char* FEDriverPortraitName(int32_t seat);

constexpr int32_t kFEStandingsScrollTop = 20, kFEStandingsScrollBottom = -292;

// What the two tables share: the panel, the lists of the standings block they show, the page, and
// the frontend theme they put back when left.
class FEStandingsScreen : public FEScreen {
 public:
  void Shutdown() override {}
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  int32_t mBlockPositions = 0, mBlockPoints = 0, mBlockRounds = 0;
  int32_t mPage = 0;
  int32_t mSavedTheme = kFENoTheme;

 protected:
  // The root and the panel, the screen's title and style 0.
  bool InitTable(int32_t title);
  // Shows the first page of the block's lists and tints the frontend in the leader's team (the
  // positions list holds teams, or seats: seatsPerTeam to a team).
  void EnterTable(int32_t positions, int32_t points, int32_t rounds, int32_t seatsPerTeam);
  virtual void BuildRows() = 0;
};

class FEDriverStandingsScreen : public FEStandingsScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPortraits[kFERosterSeats] = {};
  FEElement* mpBars[kFERosterSeats] = {};
  FEElement* mpName[kFERosterSeats] = {};
  FEElement* mpPoints[kFERosterSeats] = {};
  int32_t mScroll = kFEStandingsScrollTop;

 private:
  void BuildRows() override;
  void PlaceRows();
};

class FEConstructorStandingsScreen : public FEStandingsScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  FEElement* mpName[kFETeamCount] = {};
  FEElement* mpPoints[kFETeamCount] = {};

 private:
  void BuildRows() override;
};

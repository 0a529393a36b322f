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

class FEDriverStandingsScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FEElement* mpPortraits[kFERosterSeats] = {};
  FEElement* mpBars[kFERosterSeats] = {};
  FEElement* mpName[kFERosterSeats] = {};
  FEElement* mpPoints[kFERosterSeats] = {};
  int32_t mBlockPositions = 0, mBlockPoints = 0, mBlockRounds = 0;
  int32_t mPage = 0;
  int32_t mSavedTheme = kFENoTheme;
  int32_t mScroll = kFEStandingsScrollTop;

 private:
  void BuildRows();
  void PlaceRows();
};

class FEConstructorStandingsScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FEElement* mpName[kFETeamCount] = {};
  FEElement* mpPoints[kFETeamCount] = {};
  int32_t mBlockPositions = 0, mBlockPoints = 0, mBlockRounds = 0;
  int32_t mPage = 0;
  int32_t mSavedTheme = kFENoTheme;

 private:
  void BuildRows();
};

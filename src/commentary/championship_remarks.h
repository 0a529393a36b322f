// The remarks over the championship tables shown after a championship race.
//
// CDrvChamp talks over the drivers' standings panel and CConChamp over the constructors'. Each
// keeps the top of the table from the last three panels it saw (across sessions, until a new
// championship starts) to say whether the leader took, regained or kept the lead; in the last
// round it crowns the champion instead.
#pragma once

#include <cstdint>

#include "core/game_limits.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

// Set while the table of each class must be forgotten at its next Init; both start at 1.
extern int32_t DriverTableFresh;
extern int32_t TeamTableFresh;

// What both tables share: they talk once per showing of their panel, while the playback side
// is idle, and stop the speech when the panel goes.
class CStandingsTalk {
 public:
  virtual ~CStandingsTalk() = default;
  void Init(CCommentaryUpdate* director);
  void Reset() { standingsTalk = 0; }
  void Clean() {}
  void Update();

  int32_t lastRace = 0;
  CCommentaryUpdate* mpDirector = nullptr;
  int32_t standingsTalk = 0;

 protected:
  CStandingsTalk(int32_t panelType, int32_t* freshWord, const char* stopText)
      : mPanelType(panelType), mpFreshWord(freshWord), mpStopText(stopText) {}
  virtual void ForgetTable() = 0;
  virtual void UpdateTable() = 0;
  virtual void Remarks() = 0;

 private:
  int32_t mPanelType;
  int32_t* mpFreshWord;
  const char* mpStopText;
};

class CDrvChamp : public CStandingsTalk {
 public:
  static constexpr int kPlaces = 8;
  CDrvChamp();

  int32_t driverTop[kPlaces][3] = {};     // seat now, at the previous panel, two panels ago
  int32_t driverPoints[kPlaces][2] = {};  // points now, at the previous panel

 protected:
  void ForgetTable() override;
  void UpdateTable() override;
  void Remarks() override;
};

class CConChamp : public CStandingsTalk {
 public:
  static constexpr int kPlaces = kTeamCount;
  CConChamp();

  int32_t teamTop[kPlaces][3] = {};
  int32_t teamPoints[kPlaces][2] = {};
  int32_t teamSums[kPlaces][2] = {};  // {points, team}

 protected:
  void ForgetTable() override;
  void UpdateTable() override;
  void Remarks() override;
};

}  // namespace GameUpdateCommentary

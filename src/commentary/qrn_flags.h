// The second commentator over the marshals' flags: waved flags and the flags that cover parts of
// the track. A player shown flag kind 6 for the same car again and again gets a black-flag
// offence event.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CQrnFlags {
 public:
  // Flag kinds of the flag module that the rules test (the names are read from the remarks
  // each kind gets).
  static constexpr int32_t kKindNone = 0, kKindYellow = 1, kKindDoubleYellow = 2, kKindSlippery = 3;
  static constexpr int32_t kKindBlueFlag = 6, kKindWhite = 7, kKindGreen = 9;
  static constexpr int kSectors = 3;

  virtual ~CQrnFlags() = default;
  void Open(CCommentaryUpdate* director);
  void Init(CCommentaryUpdate* director) { Open(director); }
  void Reset();
  void Close();
  void Clean() { Close(); }
  void Update();

  CHandler_WAVE_MARSHALL_FLAG mWaved;
  CHandler_FLAG_COVERAGE_UPDATED mCoverage;
  CCommentaryUpdate* mpDirector = nullptr;
  WaveMarshalFlagRecord lastWaved{};
  int32_t flagsOn = 0;
  int32_t splitOne = -1, splitTwo = -1;
  uint32_t sectorMask[kSectors] = {};
  int32_t playerSector = 0;
  int32_t yellowSaid = 0;
  int32_t kind6Car = -1, kind6Count = 0;
  float kind6Time = 0.0f;
  float kind7Time = 0.0f;

 private:
  void MeasureSectors();
  void WavedFlag();
  void Kind6Rule();
  void Coverage();
};

}  // namespace GameUpdateCommentary

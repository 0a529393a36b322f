// ArrowManager: the braking arrows. It reads the circuit's "game\arrows.txt" once per race (points
// before corners with a side and a corner kind, in lap order), keeps every car's track distance,
// on-track state and event flags from the race messages, and when the panel renderer asks for a
// car it writes the arrow of the last point the car has passed into ArrowTable, which the renderer
// draws and fades.
//
// A member of the game object: Init at race Init, Update (the loader) each game tick, RefreshArrow
// from the render step, Clean at race end. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"
#include "core/message_kernel.h"

constexpr int kMaxArrows = 60;
constexpr const char* kArrowFilePath = "game\\arrows.txt";

enum ArrowSide : int32_t { kArrowNone = 0, kArrowLeft = 1, kArrowRight = 2 };
enum ArrowKind : int32_t { kArrowMild = 0, kArrowTight = 1, kArrowChicane = 2, kArrowHairpin = 3 };

struct ArrowPoint {
  float mDistance;
  int32_t mSide, mSeverity, mKind;
};
static_assert(sizeof(ArrowPoint) == 16);

// One per car; an entry with side 0 shows no arrow.
extern ArrowPoint ArrowTable[kCarCount];

// The side, severity and kind a code of one or two letters gives.
ArrowPoint ArrowFromCode(const char* code);

// Parses the arrow file's text: tokens separated by tab, line feed or carriage return, records of
// five (number, x, y, z, code); at most 60 records. `project` gives a world point's track distance.
// Returns the record count.
int ParseArrowFile(const char* text, size_t size, float (*project)(float x, float y, float z), ArrowPoint* out);

class ArrowDistanceHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};
class ArrowEventOccuredHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};
class ArrowCarCaptureHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
};

class ArrowManager {
 public:
  ArrowManager();
  void Init();
  void Reset();
  void Update();
  void RefreshArrow(int32_t car);
  void Clean();

  ArrowDistanceHandler mDistanceHandler;
  ArrowEventOccuredHandler mEventHandler;
  ArrowCarCaptureHandler mCaptureHandler;
  uint32_t mCount = 0;
  ArrowPoint mPoints[kMaxArrows] = {};
  int8_t mLoadState = 0;  // 0 not loaded, 1 loaded, -1 no file
};

// The race's arrow manager (set at its Init), for the panel renderer.
extern ArrowManager* gpArrowManager;
// Module-wide per-car state (exposed for tests).
extern float ArrowCarDistances[kCarCount];
extern uint16_t ArrowEventFlags[kCarCount];
extern uint16_t ArrowOnTrackFlags[kCarCount];

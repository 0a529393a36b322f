// Car trails: for each of the 22 cars, short histories of points that follow four fixed points of
// the car body, and twelve short-lived puff slots, for the car renderer to draw.
//
// The bridge's car component feeds a car's trails from each interpolated car record (Update, once
// per rendered frame); the car renderer Inits every car's trails at its Init, reads the newest
// point of each trail while drawing and Cleans them at its Clean. Every trail is emptied whenever
// the replay state changes (REPLAY_STATE_CHANGE), so that a replay or its end never joins a trail
// across a jump in time. A trail widens, twists and fades from its newest point back: each new
// point ages the ones already stored.
//
// Random values come from the program's shared generator (rand). The records hold ordinary
// pointers (the link of each point), so a record is wider than the console's 4,592 bytes; the
// fields keep their order. Main thread only.
#pragma once

#include <cstdint>

#include "bridge/car_update_data.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "core/vector4.h"

constexpr int kTrailsPerCar = 4;
constexpr int kTrailPoints = 14;
constexpr int kTrailPuffs = 12;
constexpr uint8_t kTrailEmpty = 255;
constexpr uint8_t kTrailPuffLife = 48;

struct TrailPoint {
  TrailPoint* mpPrevious;  // the trail's previous point; null for its first
  Vec4 mEdge1;
  Vec4 mEdge2;
  uint8_t mIntensity;
};

struct TrailPuff {
  Vec4 mCorners[4];
  uint8_t mLife;
  uint8_t mFree;  // 1 free, 0 in use (the car renderer frees a slot)
};

class Trails;
// Empties its owner's trails on every replay state change.
class TrailsReplayState : public MESSAGE_HANDLER {
 public:
  explicit TrailsReplayState(Trails& owner) : mOwner(owner) {}
  void Handle(void* record) override;

 private:
  Trails& mOwner;
};

class Trails {
 public:
  Trails() { Reset(); }
  Trails(const Trails&) = delete;
  Trails& operator=(const Trails&) = delete;

  // Chains the replay handler, then Reset.
  static void Init(Trails* trails);
  // Unchains the replay handler.
  static void Clean(Trails* trails);
  // Every trail empty, every puff free, the puff toggle 0.
  void Reset();
  // A point at the midpoint of the newest point's edges and the new ones first (unless the trail
  // is empty), then the new point.
  static void AddSegment(Trails* trails, const Vec4& edge1, const Vec4& edge2, int trail, uint8_t intensity);
  // Ages the stored points, then stores the new one.
  static void AddPoint(Trails* trails, const Vec4& edge1, const Vec4& edge2, int trail, uint8_t intensity);
  // The newest point of a trail, null when it is empty.
  static const TrailPoint* CurrentPoint(const Trails* trails, int trail);
  // Feeds the trails and a puff from the car's interpolated record (skipped while the in-race menu
  // shows a page or the challenge holds the trails).
  static void Update(Trails* trails, const CarUpdateData& record);

  uint8_t mNewest[kTrailsPerCar];
  uint8_t mPrevious[kTrailsPerCar];
  uint8_t mCount[kTrailsPerCar];
  TrailsReplayState mReplayHandler{*this};
  TrailPoint mPoints[kTrailsPerCar][kTrailPoints];
  TrailPuff mPuffs[kTrailPuffs];
  int32_t mPuffToggle;
};

// The trails of every car, by car index.
extern Trails gTrails[kCarCount];

// Set by the challenge session while its task has ended: no trail is fed.
extern int32_t TrailStop;

// What the trails read of the on-screen display, filled by the program's wiring.
struct TrailsLinks {
  const int32_t* mpMenuPageShown = nullptr;  // the in-race menu renderer shows a page
  QZ_LINK_ENTRIES(mpMenuPageShown)
};
extern TrailsLinks gTrailsLinks;

// The bridge's per-car hook: Update of that car's trails.
void TrailsBridgeUpdate(int32_t car, const CarUpdateData& record);

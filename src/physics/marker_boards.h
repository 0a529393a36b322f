// The marker boards beside the track that a car can knock over.
//
// The boards are placed objects of the scene; the physics sees them through this table, which the
// game fills from the scene's marker table (every entry null: no boards). A car's box overlapping a
// standing board's box is a hit: the board's moving flag is set and MARKER_BOARD_HIT goes out; the
// physics manager then flies the board as a loose box from where it stood.
#pragma once

#include <cstdint>

#include "core/link_table.h"
#include "physics/collision_geometry.h"

// A board's box: 1 m wide, 0.8 m tall, 0.1 m thick, standing on its base point.
constexpr float kMarkerBoardHalfWidth = 0.5f;
constexpr float kMarkerBoardHalfHeight = 0.4f;
constexpr float kMarkerBoardHalfThickness = 0.05f;
constexpr float kMarkerBoardMass = 10.0f;
// Boards farther than this from the car's box centre are not tested (m).
constexpr float kMarkerBoardRange = 6.0f;

struct MarkerBoardTable {
  // Boards 0 .. count - 1 (none when null).
  int32_t (*mCount)() = nullptr;
  // A standing board's base point (world) and heading (radians about +y, 0 facing +z); false when
  // the board is not present or already moving.
  bool (*mStanding)(int32_t board, Vec4* base, float* heading) = nullptr;
  // Sets the board's moving flag.
  void (*mSetMoving)(int32_t board) = nullptr;
  QZ_LINK_ENTRIES(mCount, mStanding, mSetMoving)
};

// The box of a board standing at base with the heading.
CollisionBox MarkerBoardBox(const Vec4& base, float heading);
// The first standing board the car box overlaps, with the contact point (the board's centre);
// -1 when none.
int32_t FindMarkerBoardHit(const MarkerBoardTable& table, const CollisionBox& carBox, Vec4* point);

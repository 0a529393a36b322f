/*
 * Turns the two loaded circuit images into grids and wires them into the physics world. A
 * successful parse also records the raw image pointer, which Install hands to the world for the
 * edges and SetTrackLength writes through for the ground. File-level globals mirror one circuit's
 * state for code that holds no CircuitCollision. Install looks at the grids' validity at the
 * moment it is called, so parsing has to come first.
 */
#include "physics/circuit_collision.h"

#include <string>

#include "core/debug_output.h"
#include "core/game_states.h"

uint32_t gBarrierEdgeCount = 0;
const CollisionGridVertex* gBarrierEdgeVertices = nullptr;

namespace {

// Not owned: a circuit must be cleared before it is destroyed, or GetGroundHeight would read a
// dead object.
const CircuitCollision* gpInstalled = nullptr;

struct ChallengePoint {
  int32_t mRound;
  float mX, mZ;
};
constexpr ChallengePoint kChallengePoints[] = {
    {0, 0.0f, 0.0f},
    {1, 163.046f, 451.7095f},
    {2, -114.0685f, 17.3435f},
    {3, 281.2861f, 236.143f},
    {4, -257.4155f, -349.4475f},
    {5, -324.3945f, -131.3325f},
    {6, -341.351f, 284.0425f},
    {7, 326.3159f, 227.4855f},
    {8, -305.295f, 646.5135f},
    {9, -415.9265f, -551.6f},
    {10, 51.3595f, -807.5975f},
    {11, 261.2175f, 76.7065f},
    {12, 1118.7111f, 551.7005f},
    {13, 156.899f, 486.524f},
    {14, -684.5575f, -561.964f},
    {15, 550.4528f, 598.1915f},
    {16, 290.43f, 187.9605f},
    {17, -576.01f, -111.034f},
};

// A missing image leaves the flag unset, so a later call can try again. After a refused parse the
// flag makes repeat calls return true, which is why callers also ask the grid whether it is Valid.
bool ParseOne(void* image, int32_t size, int vertices, CollisionGrid* grid, bool* parsed) {
  if (*parsed) return true;
  if (image == nullptr || size <= 0) return false;
  std::string error;
  *parsed = true;  // a malformed file is refused for the whole race, not retried every frame
  if (!grid->ParseAndRelocate(static_cast<uint8_t*>(image), static_cast<size_t>(size), vertices, &error)) {
    DebugPrintf("PHYSICS: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

float GetGroundHeight(const Vec4& point) { return gpInstalled ? gpInstalled->mGround.GetGroundHeight(point) : 0.0f; }

Vec4 ChallengeReferencePoint(int32_t round) {
  for (const ChallengePoint& p : kChallengePoints)
    if (p.mRound == round) return V4(p.mX, 0.0f, p.mZ);
  return V4(0.0f, 0.0f, 0.0f);
}

bool CircuitCollision::ParseGroundGrid(void* image, int32_t size) {
  const bool ok = ParseOne(image, size, 3, &mGroundGrid, &mGroundParsed);
  // A repeat call stores its pointer without parsing, so it must pass the same image again.
  if (ok && mGroundGrid.Valid()) mpGroundImage = static_cast<uint8_t*>(image);
  return ok && mGroundGrid.Valid();
}

bool CircuitCollision::ParseEdges(void* image, int32_t size) {
  const bool ok = ParseOne(image, size, 2, &mEdgeGrid, &mEdgesParsed);
  if (ok && mEdgeGrid.Valid()) {
    mpEdgeImage = static_cast<uint8_t*>(image);
    gBarrierEdgeCount = mEdgeGrid.RecordCount();
    // An empty table has no element 0 to point at.
    gBarrierEdgeVertices = mEdgeGrid.VertexCount() ? &mEdgeGrid.VertexTable()[0] : nullptr;
  }
  return ok && mEdgeGrid.Valid();
}

Vec4 CircuitCollision::ReferencePoint(int32_t sessionKind, int32_t round) const {
  if (sessionKind == StateWord(SessionType::CHALLENGE)) return ChallengeReferencePoint(round);
  if (!mGroundGrid.Valid()) return V4(0, 0, 0);
  const CollisionGridHeader& h = mGroundGrid.Header();
  return V4((h.mMinX + h.mMaxX) / 2.0f, 0.0f, (h.mMinZ + h.mMaxZ) / 2.0f);
}

void CircuitCollision::Install(PhysicsWorld& world, int32_t sessionKind, int32_t round) {
  world.SetGround(mGroundGrid.Valid() ? &mGround : nullptr);
  world.mpEdgeGrid = mEdgeGrid.Valid() ? mpEdgeImage : nullptr;
  // Either grid is enough, because the passes handle ground contacts before they look for edges.
  world.SetCollisionPasses(mGroundGrid.Valid() || mEdgeGrid.Valid() ? &mPasses : nullptr);
  world.mReferencePoint = ReferencePoint(sessionKind, round);
  gpInstalled = this;
}

void CircuitCollision::SetTrackLength(float length) {
  mPasses.SetTrackLength(length);
  // The header gets the length only once the ground is parsed; an earlier call reaches the passes
  // alone.
  if (mpGroundImage) reinterpret_cast<CollisionGridHeader*>(mpGroundImage)->mTrackLength = length;
}

void CircuitCollision::Clear() {
  mGroundParsed = mEdgesParsed = false;
  mGroundGrid = CollisionGrid{};
  mEdgeGrid = CollisionGrid{};
  mpGroundImage = mpEdgeImage = nullptr;
  mPasses.SetTrackLength(0.0f);
  gBarrierEdgeCount = 0;
  gBarrierEdgeVertices = nullptr;
  // Another circuit may have been installed since, and its ground must keep answering.
  if (gpInstalled == this) gpInstalled = nullptr;
}

/*
 * Turns a circuit's list of corner points into one arrow per car. The message handlers copy
 * distances, event flags and a wheel-based on-track flag into global arrays indexed by car. Update
 * parses the file into mPoints when the AI world is active, and RefreshArrow combines the points
 * with the arrays to write one ArrowTable entry. Init has to run first, since it chains the
 * handlers and sets the load state that lets Update read the file.
 */
#include "render/osd/game/arrow_manager.h"

#include <cstdlib>
#include <cstring>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/messages.h"
#include "core/resource.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"

ArrowPoint ArrowTable[kCarCount] = {};
ArrowManager* gpArrowManager = nullptr;
float ArrowCarDistances[kCarCount] = {};
uint16_t ArrowEventFlags[kCarCount] = {};
uint16_t ArrowOnTrackFlags[kCarCount] = {};

namespace {

constexpr int32_t kArrowEventBit = 0x10;
constexpr uint32_t kArrowFileFlags = 7;
constexpr int kTokenRoom = 64;

bool Separator(char c) { return c == '\t' || c == '\n' || c == '\r'; }

float ProjectOnCentreLine(float x, float y, float z) {
  cAI_TrackPosEntry entry{};
  const Vec4 p{x, y, z, 1.0f};
  AIProjectToCentreLine(p, nullptr, entry, 0, 0, 0);
  return entry.mDistance;
}

void ClearSides() {
  for (ArrowPoint& a : ArrowTable) a.mSide = kArrowNone;
}

}  // namespace

// The two letters work independently: "ln" gives left, tight, severity 3, and a lone "r" gives
// right, mild, severity 1. An 'o' returns before the second letter is looked at, so it has no
// side.
ArrowPoint ArrowFromCode(const char* code) {
  ArrowPoint p{0.0f, kArrowNone, 1, kArrowMild};
  if (!code || !code[0]) return p;
  if (code[0] == 'o') return p;
  if (code[0] == 'l') p.mSide = kArrowLeft;
  if (code[0] == 'r') p.mSide = kArrowRight;
  switch (code[1]) {
    case 'n':
      p.mKind = kArrowTight, p.mSeverity = 3;
      break;
    case 'c':
      p.mKind = kArrowChicane, p.mSeverity = 2;
      break;
    case 'u':
      p.mKind = kArrowHairpin, p.mSeverity = 3;
      break;
    default:
      break;
  }
  return p;
}

// A run of separators counts as one, so an empty column does not hold its place and the later
// fields shift. Field 0 is counted but not kept. A record is stored when its fifth token arrives,
// so an incomplete one at the end is dropped.
int ParseArrowFile(const char* text, size_t size, float (*project)(float, float, float), ArrowPoint* out) {
  int count = 0, field = 0;
  float x = 0, y = 0, z = 0;
  size_t i = 0;
  while (i < size) {
    while (i < size && Separator(text[i])) ++i;
    if (i >= size) break;
    char token[kTokenRoom];
    size_t n = 0;
    // A token over 63 characters is cut, but the index still runs on to the separator, so the
    // remainder is not read as the next field.
    for (; i < size && !Separator(text[i]); ++i)
      if (n < sizeof token - 1) token[n++] = text[i];
    token[n] = '\0';
    // A token that is not a number reads as 0 (atof).
    switch (field) {
      case 1:
        x = static_cast<float>(std::atof(token));
        break;
      case 2:
        y = static_cast<float>(std::atof(token));
        break;
      case 3:
        z = static_cast<float>(std::atof(token));
        break;
      default:
        break;
    }
    if (field == 4) {
      if (count == kMaxArrows) break;
      ArrowPoint p = ArrowFromCode(token);
      p.mDistance = project ? project(x, y, z) : 0.0f;
      out[count++] = p;
      field = 0;
      continue;
    }
    ++field;
  }
  return count;
}

void ArrowDistanceHandler::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const CarTrackDistancesRecord*>(record);
  for (int i = 0; i < kCarCount; ++i) ArrowCarDistances[i] = r->mTrackDistance[i];
}

void ArrowEventOccuredHandler::Handle(void* record) {
  if (!record) return;
  const EventOccuredRecord r = ReadRecord<EventOccuredRecord>(record);
  // The flag stays set until RefreshArrow consumes it.
  if ((r.mCode & kArrowEventBit) && r.mCar >= 0 && r.mCar < kCarCount) ArrowEventFlags[r.mCar] = 1;
}

void ArrowCarCaptureHandler::Handle(void* record) {
  const auto* d = static_cast<const CarUpdateData*>(record);
  if (!d || d->mCarIndex < 0 || d->mCarIndex >= kCarCount) return;
  // One wheel that meets both tests is enough, and starting from 0 lets the flag drop again when
  // none does.
  uint16_t on = 0;
  for (const CarWheelState& w : d->mWheelsA)
    if (w.mWord0 < 2 && w.mWord1 != 0) on = 1;
  ArrowOnTrackFlags[d->mCarIndex] = on;
}

ArrowManager::ArrowManager() {
  for (int i = 0; i < kCarCount; ++i) ArrowCarDistances[i] = 0.0f, ArrowEventFlags[i] = 0, ArrowOnTrackFlags[i] = 0;
}

void ArrowManager::Init() {
  gpArrowManager = this;
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &mDistanceHandler);
  gpMessageChains->ChainHandler(EVENT_OCCURED, &mEventHandler);
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCaptureHandler);
  ClearSides();
  mCount = 0;
  mLoadState = 0;
}

void ArrowManager::Reset() { ClearSides(); }

void ArrowManager::Update() {
  // Projecting the points needs the AI track, so loading waits for it. A failed open sets -1,
  // which stops further attempts until Init sets the state back to 0.
  if (mLoadState != 0 || !AIIsWorldActive()) return;
  cRESOURCE file;
  const int32_t size = file.Open(kArrowFilePath, "ArrowManager", "arrows", kArrowFileFlags);
  if (size <= 0 || !file.mpData) {
    mLoadState = -1;
    file.Close();
    return;
  }
  mCount = static_cast<uint32_t>(
      ParseArrowFile(static_cast<const char*>(file.mpData), static_cast<size_t>(size), ProjectOnCentreLine, mPoints));
  mLoadState = 1;
  file.Sync();
  file.Close();
}

void ArrowManager::RefreshArrow(int32_t car) {
  if (mLoadState != 1 || car < 0 || car >= kCarCount) return;
  ArrowPoint& e = ArrowTable[car];
  const int32_t session = OSDSettingS32("SessionType", 0);
  const bool held = gOSDQueries.mCameraView0Held && gOSDQueries.mCameraView0Held();
  const int32_t viewMode = gOSDQueries.mCameraViewMode ? gOSDQueries.mCameraViewMode(0) : 0;
  // Clearing the event flag here makes an event blank the arrow for one refresh; the next one may
  // show it again.
  if (session == 0 || session == 7 || held || viewMode >= 2 || ArrowOnTrackFlags[car] == 0 || ArrowEventFlags[car]) {
    e.mSide = kArrowNone;
    ArrowEventFlags[car] = 0;
    return;
  }
  ArrowPoint r{0.0f, kArrowNone, 0, 0};
  // The early break needs points in rising distance. With points at 100, 400 and 900, a car at 500
  // gets the one at 400, and a car at exactly 400 still gets the one at 100. Before the first
  // point the side stays none.
  for (uint32_t i = 0; i < mCount; ++i) {
    if (!(mPoints[i].mDistance < ArrowCarDistances[car])) break;
    r = mPoints[i];
  }
  e = r;
}

void ArrowManager::Clean() {
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &mDistanceHandler);
  gpMessageChains->UnchainHandler(EVENT_OCCURED, &mEventHandler);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCaptureHandler);
  ClearSides();
  // Another manager's Init may have replaced the pointer, and that one must be left in place.
  if (gpArrowManager == this) gpArrowManager = nullptr;
}

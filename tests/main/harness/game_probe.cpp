// The real program with a probe attached: the same entry, modules, heaps and allocation
// operators as `game`, plus a field listener (set up during static construction) that reports on
// standard output, for the program tests to compare runs:
//   "CAR0 <field> <tick> <x> <y> <z>"  car 0's chassis position every kCarEveryFields fields
//                                while it has a body, with the input tick the scripts count
// and, when the environment asks for it,
//   QZ_PROBE_EXHAUST_FIELD=N     from field N on, allocates from GameSystemHeap through the
//                                global operator new until the heap runs out (a forced fatal stop)
//   QZ_PROBE_EXHAUSTING          printed on standard output just before that
//   "CAR0_RACING"                once, after car 0's fifteenth sample
//   "FE <field> <tick> <slot> <game type> <seat>"  whenever the frontend's current screen (its
//                                slot, -1 none), FE variable 1 or FE variable 3 changes
//   QZ_PROBE_GS_STATS=1          "GS <primitives drawn>" when the run hands back to the launcher:
//                                the platform GS's count, summed field by field over the resets
//                                of the video mode (each reset starts the GS's count again)
// The program itself has no such controls: they exist only in this harness.
#include <cstdio>
#include <cstdlib>

#include "frontend/fe_lifecycle.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/physics_game.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "platform/pad/host_input.h"

namespace {

constexpr unsigned long long kCarEveryFields = 10;

unsigned long long gExhaustField = 0;
int gCarSamples = 0;

// The frontend's screen and the two choices the menu tests follow.
void ReportFrontend(u64 field) {
  static int last[3] = {-2, -2, -2};
  int now[3] = {-1, -1, -1};
  if (gFEActive) {
    for (int s = 0; s < kFEScreenSlotCount; ++s)
      if (gFENav.mpCurrent && gFENav.mpCurrent == gFEScreenSlots[s]) now[0] = s;
    now[1] = GetFEVariable(kFEVarGameMode);
    now[2] = GetFEVariable(3);
  }
  if (now[0] == last[0] && now[1] == last[1] && now[2] == last[2]) return;
  for (int i = 0; i < 3; ++i) last[i] = now[i];
  std::printf("FE %llu %llu %d %d %d\n", static_cast<unsigned long long>(field),
              static_cast<unsigned long long>(padhost::HostInputTick()), now[0], now[1], now[2]);
  std::fflush(stdout);
}

bool gCountPrimitives = false;
unsigned long long gPrimitivesSeen = 0, gPrimitivesTotal = 0;

void CountPrimitives() {
  const unsigned long long now = gs::GsInstance().PrimitivesDrawn();
  gPrimitivesTotal += now >= gPrimitivesSeen ? now - gPrimitivesSeen : now;
  gPrimitivesSeen = now;
}

void ReportGsStatistics() {
  CountPrimitives();
  std::printf("GS %llu\n", gPrimitivesTotal);
  std::fflush(stdout);
}

void OnField(void*, u64 field) {
  if (gExhaustField && field >= gExhaustField) {
    gExhaustField = 0;
    std::printf("QZ_PROBE_EXHAUSTING\n");
    std::fflush(stdout);
    for (;;) {
      void* block = ::operator new(4096);
      // The block escapes, so the compiler cannot drop the allocation.
      asm volatile("" : : "r"(block) : "memory");
    }
  }
  if (gCountPrimitives) CountPrimitives();
  ReportFrontend(field);
  if (field % kCarEveryFields != 0 || !gpPhysicsGame) return;
  PhysicsObject* body = gpPhysicsGame->BodyOfCar(0);
  const PhysicsChassis* chassis = nullptr;
  if (auto* player = dynamic_cast<PhysicsCar*>(body)) chassis = &player->mChassis;
  if (auto* ai = dynamic_cast<PhysicsAICar*>(body)) chassis = &ai->mChassis;
  if (!chassis) return;
  const Vec4 p = chassis->Position();
  std::printf("CAR0 %llu %llu %.4f %.4f %.4f\n", static_cast<unsigned long long>(field),
              static_cast<unsigned long long>(padhost::HostInputTick()), p.x, p.y, p.z);
  // Fields run at the wall clock's pace in a window, so the race starts at a field that depends on
  // how long loading took: a marker after the fifteenth sample says the race has been running.
  if (++gCarSamples == 15) std::printf("CAR0_RACING\n");
  std::fflush(stdout);
}

struct Probe {
  Probe() {
    if (const char* at = std::getenv("QZ_PROBE_EXHAUST_FIELD")) gExhaustField = std::strtoull(at, nullptr, 10);
    if (const char* on = std::getenv("QZ_PROBE_GS_STATS"); on && *on == '1') {
      gCountPrimitives = true;
      HostAddExitHook(ReportGsStatistics);
    }
    ee::ClockAddFieldListener(OnField, nullptr);
  }
} gProbe;

}  // namespace

#include "bridge/bridge_main.h"

namespace {
BRIDGE_Main gBridgeMain;
}  // namespace

BRIDGE_Main* gpBridgeMain = &gBridgeMain;
s32 PlayerSpeedMph = 0;
u8 PlayerGear = 0;

s32 BRIDGE_Car::GetCarRecord(s32 car, CarUpdateData** record) {
  (void)car;
  if (record) *record = nullptr;
  return 0;
}

s32 BRIDGE_ForceFeedback::GetForceFeedback(s32 player, s32* kick, u8* rumble, f32* force) {
  (void)player;
  if (kick) *kick = 0;
  if (rumble) *rumble = 0;
  if (force) *force = 0.0f;
  return 0;
}

const PitLaneInteractionRecord* BRIDGE_PitInteraction::GetState(s32* fade) {
  if (fade) *fade = 0;
  return nullptr;
}

void BRIDGE_RaceTime::GetRaceTime(BridgeRaceTimeRecord* out) {
  if (out) *out = BridgeRaceTimeRecord{};
}

void BRIDGE_Main::Init() { ++mInitCount; }
void BRIDGE_Main::ReInit() {}
void BRIDGE_Main::Clean() {}
void BRIDGE_Main::Update() { ++mUpdateCount; }

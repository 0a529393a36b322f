/*
 * Keeps a small camera record over car 0 and publishes it. Car records set x and z, input records
 * step the height, and Update sends the current state; Init and Clean chain and unchain both
 * handlers.
 */
#include "cameras/game_cameras.h"

#include "bridge/car_update_data.h"
#include "cameras/camera_queries.h"
#include "core/messages.h"
#include "input/local_input_record.h"

ScriptPlayer gScriptPlayer;

BRIDGE_HANDLER_BODY(GameCamCarHandler, OnCar)
BRIDGE_HANDLER_BODY(GameCamInputHandler, OnInput)

void GameCam::Init() {
  gpMessageChains->ChainHandler(CAR_UPDATED, &mCarHandler);
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
}

void GameCam::Clean() {
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCarHandler);
  gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInputHandler);
}

void GameCam::OnCar(const void* record) {
  if (!record) return;
  const auto& r = *static_cast<const CarUpdateData*>(record);
  if (r.mCarIndex != 0) return;  // it follows car 0 only
  mData.mX = r.mPosition[0];
  mData.mZ = r.mPosition[2];
}

void GameCam::OnInput(const void* record) {
  if (!record) return;
  // Accumulates once per input record and has no limit here.
  mData.mHeight += kHeightStep * static_cast<f32>(GameCamLook(*static_cast<const LocalInputRecord*>(record)));
}

void GameCam::Update() {
  // The chain gets a copy, so changes to mData during the send do not reach it.
  mSent = mData;
  gpMessageChains->ExecuteChain(CAMERA_UPDATED, &mSent);
}

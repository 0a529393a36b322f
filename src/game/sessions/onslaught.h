// The run-time message handler and the overtaking onslaught.
//
// OO_MessageHandler is a handler whose message and payload size are chosen when it is opened: it
// copies each payload into a buffer of its own and raises a received flag for its owner to poll.
// The race's OnslaughtController uses five of them to run the overtaking onslaught: the player
// must gain a place before a 15-second countdown runs out, never lose one, and ends the event by
// holding the lead or failing.
#pragma once

#include <cstdint>

#include "core/message_kernel.h"

class OO_MessageHandler : public MESSAGE_HANDLER {
 public:
  OO_MessageHandler() = default;
  // Chains to the id; a positive size gets a buffer from GameSystemHeap. Then Clear.
  void Open(int32_t id, int32_t size);
  void Handle(void* payload) override;
  void Clear();
  // Returns the buffer and unchains.
  void Close();

  uint8_t* mpBuffer = nullptr;
  int32_t mSize = 0;
  int32_t mId = 0;
  int32_t mReceived = 0;
};

// The countdown in ms, never negative (the display reads it).
extern int32_t OnslaughtCountdownMs;

class OnslaughtController {
 public:
  static constexpr int kBindings = 5;
  static constexpr float kCountdown = 15.0f;
  enum Result : int32_t { kNone = 0, kCountdownExpired = 1, kPlaceLost = 2 };

  struct Binding {
    OO_MessageHandler* mpHandler;
    int32_t mId;
    int32_t mSize;
  };

  void Init();
  void Reset();
  void Update();
  void Clean();

  OO_MessageHandler mHandlers[kBindings];
  Binding mBindings[kBindings] = {};
  int32_t mBindingCount = 0;
  int32_t mPlayerCar = 0;
  int32_t mPaused = 0, mReplaying = 0, mDone = 0, mLeadReached = 0, mStarted = 0;
  int32_t mResult = kNone;
  float mCountdown = kCountdown;
  float mStep = 0.0f;
  int32_t mPosition = 22;           // 0-based place of the player's car in the race order
  int32_t mReferencePosition = 22;  // the place it held at the previous update
  int32_t mHaveDistances = 0;
};

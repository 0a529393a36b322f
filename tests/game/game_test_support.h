// Fixtures of the game tests: one Game singleton for the whole executable (built by the test
// environment before any test, with stand-ins for the members other subsystems build), the keys
// its construction registered, a recorder of sent messages and a host folder with the grid file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/data_log.h"
#include "core/message_kernel.h"
#include "game/game.h"

namespace gametest {

// The settings names registered while the singleton was built, in registration order.
const std::vector<std::string>& KeysAtConstruction();
// Everything the construction printed on the debug output.
const std::string& ConstructionDebugText();

// Records every send of the chosen ids: id and the first `words` 32-bit words of the record.
class MessageRecorder {
 public:
  struct Sent {
    int mId;
    std::vector<int32_t> mWords;
    bool mNull;
  };
  // Each id with the number of words its record holds (0: the record is not read).
  MessageRecorder(std::initializer_list<std::pair<int, int>> ids);
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<Sent> Of(int id) const;
  int Count(int id) const { return static_cast<int>(Of(id).size()); }
  void Clear() { mSent.clear(); }
  const std::vector<Sent>& All() const { return mSent; }

 private:
  class Handler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    MessageRecorder* mpOwner = nullptr;
    int mId = 0;
    int mWords = 0;
  };
  std::vector<Handler*> mHandlers;
  std::vector<Sent> mSent;
};

// Settings helpers on the singleton's store.
template <typename T>
T& Key(const char* name) {
  return *static_cast<T*>(gpDataLog->Get(name));
}

// Collects the game module's call trace while it lives.
class CallTrace {
 public:
  CallTrace();
  ~CallTrace();
  std::vector<std::string> mCalls;
  // Only the calls whose name ends with the given suffix ("::Init", "::Clean", ...).
  std::vector<std::string> Ending(const std::string& suffix) const;
};

// Writes "game/GridAndPits.grd" (the bytes given, or the sample) to a host folder served as the
// device, and cleans the game's race state when it is left.
class GridFileOnHost {
 public:
  explicit GridFileOnHost(const std::vector<uint8_t>* bytes = nullptr);
  ~GridFileOnHost();
  GridFileOnHost(const GridFileOnHost&) = delete;
  GridFileOnHost& operator=(const GridFileOnHost&) = delete;

 private:
  struct Impl;
  Impl* mpImpl;
};

}  // namespace gametest

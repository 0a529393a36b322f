/*
 * Stands in for remote calls to the I/O processor with direct function calls inside the program.
 * Servers register a function under an ID, a client binds to that ID, and a call finds the
 * server's record again and runs its function on the calling thread. Bind and call are refused
 * until sceSifInitRpc has run. The table and the counters for forced failures sit in one State
 * behind one mutex, which is released before a server function runs.
 */
#include "platform/sif/sif.h"

#include <mutex>

// One table entry. Clients keep its address, which stays fixed because the table is a plain array.
struct SifRpcServerData {
  u32 id = 0;
  sif::ServerFunction function = nullptr;
  void* context = nullptr;
  bool used = false;
};

namespace {

constexpr int kMaxServers = 32;

struct State {
  std::mutex lock;
  bool started = false;
  SifRpcServerData servers[kMaxServers];
  int failCalls = 0;
  int failBinds = 0;
};

// Built on first use, so servers may register even from static constructors.
State& TheState() {
  static State state;
  return state;
}

// The caller must hold the lock, as the table is read without taking it.
SifRpcServerData* Find(State& s, u32 id) {
  for (auto& server : s.servers)
    if (server.used && server.id == id) return &server;
  return nullptr;
}

}  // namespace

s32 sceSifInitRpc(u32) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  s.started = true;
  return 0;
}

s32 sceSifBindRpc(SifRpcClientData* client, u32 id, s32) {
  if (!client) return -1;
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.started) return -1;
  if (s.failBinds > 0) {
    --s.failBinds;
    return -1;
  }
  client->id = id;
  // An ID without a server still returns 0 and leaves the pointer null, so a client has to check
  // the pointer, and may bind again later.
  client->server = Find(s, id);
  return 0;
}

s32 sceSifCallRpc(SifRpcClientData* client, s32 fno, s32, void* send, s32 sendSize, void* receive, s32 receiveSize,
                  SifEndFunc endFunction, void* endData) {
  if (!client || !client->server) return -1;
  sif::ServerFunction function = nullptr;
  void* context = nullptr;
  {
    State& s = TheState();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.started) return -1;
    if (s.failCalls > 0) {
      --s.failCalls;
      return -1;
    }
    // A reboot since the bind unloaded the server: the record no longer names a live one.
    SifRpcServerData* live = Find(s, client->id);
    // Also fails when the ID was registered again in a different entry; the client must then bind
    // anew.
    if (live != client->server) return -1;
    function = live->function;
    context = live->context;
  }
  if (sendSize < 0 || receiveSize < 0) return -1;
  ++client->calls;
  // Runs without the lock, so the server function may itself use these calls; the mutex is not
  // recursive and would otherwise block.
  const s32 result = function(context, fno, send, sendSize, receive, receiveSize);
  // A negative result goes back to the caller and skips the end function. Any other result becomes
  // 0.
  if (result < 0) return result;
  if (endFunction) endFunction(endData);
  return 0;
}

namespace sif {

void RegisterServer(u32 id, ServerFunction function, void* context) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  // A known ID is overwritten in its own entry, so clients already bound reach the new function.
  SifRpcServerData* slot = Find(s, id);
  if (!slot) {
    for (auto& server : s.servers)
      if (!server.used) {
        slot = &server;
        break;
      }
  }
  if (!slot) return;  // more servers than the I/O processor ever runs
  slot->id = id;
  slot->function = function;
  slot->context = context;
  slot->used = true;
}

void UnregisterServer(u32 id) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  // Clearing the entry makes later calls from bound clients fail, and frees it for another ID.
  if (SifRpcServerData* slot = Find(s, id)) *slot = SifRpcServerData{};
}

bool HasServer(u32 id) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  return Find(s, id) != nullptr;
}

// Empties the table but leaves the started flag and failure counters alone, unlike ResetForTest.
void RemoveAllServers() {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  for (auto& server : s.servers) server = SifRpcServerData{};
}

bool RpcStarted() {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.started;
}

// Replaces the chosen counter rather than adding to it; 0 cancels failures still pending.
void FailNextCalls(int count, bool binds) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  (binds ? s.failBinds : s.failCalls) = count;
}

void ResetForTest() {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.lock);
  s.started = false;
  s.failCalls = 0;
  s.failBinds = 0;
  for (auto& server : s.servers) server = SifRpcServerData{};
}

}  // namespace sif

// Remote calls between the main processor and the I/O processor.
//
// On the console a module on the I/O processor registers a numbered server, the main processor
// binds a client record to it and calls its functions with a send and a reply buffer. Here the
// servers are in-process objects: a platform unit that stands in for an I/O-processor module
// registers a server function under its id, and sceSifCallRpc calls it at once on the caller's
// thread, so every call is synchronous and complete when it returns.
//
// A server registered here lives until it is unregistered or the I/O processor is rebooted
// (iop.h), which removes every server, as a reboot unloads every module.
#pragma once

#include "platform/ee/types.h"

struct SifRpcServerData;

// The client record of one binding. `server` stays null until a bind found the server.
struct SifRpcClientData {
  SifRpcServerData* server = nullptr;
  u32 id = 0;
  u32 calls = 0;  // calls made through this client (diagnostics)
};

// Call modes.
constexpr s32 SIF_RPCM_NOWAIT = 0x01;  // accepted, but every call here completes before returning
constexpr s32 SIF_RPCM_NOWBDC = 0x02;

// Starts the remote-call service (idempotent); 0.
s32 sceSifInitRpc(u32 mode);
// Binds the client to server id. 0 when the call itself went out (client->server stays null when
// no such server is registered, as on the console); negative when the service is not started.
s32 sceSifBindRpc(SifRpcClientData* client, u32 id, s32 mode);
// Calls function fno of the bound server with the send buffer; the server writes the reply.
// 0 on success; negative when the client is not bound, the server is gone or it refused.
using SifEndFunc = void (*)(void* data);
s32 sceSifCallRpc(SifRpcClientData* client, s32 fno, s32 mode, void* send, s32 sendSize, void* receive, s32 receiveSize,
                  SifEndFunc endFunction, void* endData);

namespace sif {

// A server function: reads sendSize bytes of send, writes up to replySize bytes of reply;
// returns 0 when served, negative to refuse.
using ServerFunction = s32 (*)(void* context, s32 fno, const void* send, s32 sendSize, void* reply, s32 replySize);

// Registers (or replaces) the server of id.
void RegisterServer(u32 id, ServerFunction function, void* context);
void UnregisterServer(u32 id);
bool HasServer(u32 id);
// Removes every server (a reboot of the I/O processor).
void RemoveAllServers();
bool RpcStarted();
// Makes the next `count` calls (or binds, with binds = true) fail; for tests of the callers'
// failure paths.
void FailNextCalls(int count, bool binds = false);
// Stops the service and removes every server (tests).
void ResetForTest();

}  // namespace sif

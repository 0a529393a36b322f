// SIF commands and SIF DMA between the main processor and the I/O processor, and the I/O
// processor's memory with its heap.
//
// The I/O processor's 2 MB of memory is a host block here. Its heap hands out blocks above the
// part the kernel and the modules take; SIF DMA copies main-memory bytes into it at once, so a
// transfer has always finished by the time its status is asked for.
//
// Commands: the main processor's side registers numbered handlers in a table it owns
// (sceSifSetCmdBuffer, sceSifAddCmdHandler); a platform unit that stands in for an I/O-processor
// module registers a receiver for the numbers it serves. sceSifSendCmd calls the receiver at once
// on the sender's thread; a receiver answers through SendCommandToEe, which calls the main
// processor's handler as an interrupt would (ee::InterruptScope), on whichever thread answers.
#pragma once

#include "platform/ee/types.h"

// The 16-byte header every command packet starts with; sceSifSendCmd fills it in.
struct SifCmdHeader {
  u32 size = 0;  // bytes of the whole packet
  u32 dest = 0;  // extra data's destination (unused here)
  s32 cid = 0;   // command number
  u32 opt = 0;
};
static_assert(sizeof(SifCmdHeader) == 16);

using SifCmdHandler = void (*)(void* packet, void* data);
struct SifCmdHandlerData {
  SifCmdHandler func = nullptr;
  void* data = nullptr;
};

// Gives the command layer the handler table (count entries, indexed by command number); returns 0.
s32 sceSifSetCmdBuffer(SifCmdHandlerData* table, s32 count);
// Enters a handler in the table; ignored without a table or for a number outside it.
void sceSifAddCmdHandler(s32 cid, SifCmdHandler func, void* data);
// Sends a packet of packetSize bytes (at least the header) to the I/O processor's receiver of cid.
// Returns a positive id, or 0 when the packet is malformed or nothing serves the number.
u32 sceSifSendCmd(s32 cid, void* packet, s32 packetSize, void* srcExtra, void* destExtra, s32 extraSize);

// One SIF DMA transfer from main memory to the I/O processor's memory.
struct SifDmaTransfer {
  const void* src = nullptr;
  u32 dest = 0;  // I/O-processor address
  s32 size = 0;
  s32 attr = 0;
};
// Copies every transfer of the list; returns a positive id, or 0 when one of them does not fit.
u32 sceSifSetDma(SifDmaTransfer* list, s32 count);
// Negative once the transfer has finished (always, here); 0 for an id never given.
s32 sceSifDmaStat(u32 id);

// The I/O processor's heap. An address (never 0), or 0 when no block is large enough.
u32 sceSifAllocIopHeap(u32 size);
// 0 when freed, -1 for an address the heap did not give.
s32 sceSifFreeIopHeap(u32 address);

namespace sif {

constexpr u32 kIopMemorySize = 2u * 1024u * 1024u;
// The kernel and the resident modules take the memory below here.
constexpr u32 kIopHeapStart = 0x00080000u;

// A pointer into the I/O processor's memory for [address, address + length), or null when the
// range does not lie inside it.
u8* IopPointer(u32 address, u32 length);
// Bytes the heap has free (sum of its gaps).
u32 IopHeapFreeBytes();

// The I/O-processor side of commands: a receiver of one command number (replaces an earlier one).
using CommandReceiver = void (*)(void* context, const void* packet, s32 size);
void SetIopCommandReceiver(s32 cid, CommandReceiver receiver, void* context);
void ClearIopCommandReceivers();
// Sends a packet to the main processor's handler of cid; false when none is entered.
bool SendCommandToEe(s32 cid, const void* packet, s32 size);

// A reboot of the I/O processor: the heap is empty again and the receivers are gone.
void ResetIopMemory();

}  // namespace sif

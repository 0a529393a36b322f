// The DMA controller: the channels that carry display lists, uploads and scratchpad copies.
//
// Channel registers (CHCR, MADR, QWC, TADR, ASR0/1, SADR) and the controller's D_CTRL, D_STAT and
// D_PCR are kept as on the console and reached by console address. Writing CHCR with STR set
// starts the transfer, which runs synchronously on the calling thread: normal mode moves QWC
// quadwords from MADR; source chain mode walks the tags CNT, NEXT, REF, REFS, REFE, CALL, RET and
// END from TADR (two CALL levels, as ASR0/ASR1 hold) at physical addresses in the arena, the program
// image or the scratchpad (bit 31). With TTE the upper two words of every tag go to the VIF before
// the tag's data. Channels:
//   VIF0, VIF1  the VIF units (platform/vif); VIF1 also reads GS local-to-host data (DIR 0)
//   GIF         PATH3 of gif::GifInstance()
//   to/from SPR copies between main memory (MADR) and the scratchpad (SADR)
//   to/from IPU the IPU's FIFOs (platform/ipu registers the hooks): a hook takes or gives what the
//               FIFO allows and the channel waits, busy, for the rest; without a hook data is
//               dropped (to) or left as it is (from)
// Stall control (D_CTRL STS and STD, D_STADR): the stall source channel (from-IPU or from-SPR)
// writes the address it has reached to D_STADR; the GIF channel as stall drain moves the data of
// a normal-mode transfer or of a REFS tag only up to D_STADR and waits there for the source.
// A VIF that stalls on a code with the interrupt bit pauses its channel where it stands (the rest
// of the data waits, as in the FIFO); the VIF interrupt is raised after the channel has done what
// it can, so a handler sees the channel idle when the stalling code was the list's last word.
// Cancelling the stall resumes it. A bad tag (unknown ID, a third CALL level, an address that
// names nothing) stops the channel with D_STAT's bus-error bit and a message; nothing is read
// outside the mapped regions.
//
// Reentrancy: a transfer started from an interrupt handler while another runs is queued and run by
// the outermost call, so handlers never nest inside a channel walk.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

namespace dma {

enum class Channel : int { kVif0 = 0, kVif1 = 1, kGif = 2, kFromIpu = 3, kToIpu = 4, kFromSpr = 8, kToSpr = 9 };
constexpr int kChannelCount = 10;

// Console addresses.
namespace addr {
constexpr u32 kChannelBase[kChannelCount] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                             0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30, kAsr0 = 0x40, kAsr1 = 0x50, kSadr = 0x80;
constexpr u32 kDCtrl = 0x1000E000, kDStat = 0x1000E010, kDPcr = 0x1000E020, kDSqwc = 0x1000E030, kDRbsr = 0x1000E040,
              kDRbor = 0x1000E050, kDStadr = 0x1000E060;
constexpr u32 kGifCtrl = 0x10003000, kGifMode = 0x10003010, kGifStat = 0x10003020;
constexpr u32 kVif0Stat = 0x10003800, kVif0Fbrst = 0x10003810, kVif0Err = 0x10003820, kVif0Mark = 0x10003830;
constexpr u32 kVif1Stat = 0x10003C00, kVif1Fbrst = 0x10003C10, kVif1Err = 0x10003C20, kVif1Mark = 0x10003C30;
}  // namespace addr

namespace chcr {
constexpr u32 kDirFromMemory = 0x1, kModeChain = 0x4, kModeInterleave = 0x8, kTte = 0x40, kTie = 0x80, kStr = 0x100;
}

// Source-chain tag IDs.
namespace tag {
constexpr u32 kRefe = 0, kCnt = 1, kNext = 2, kRef = 3, kRefs = 4, kCall = 5, kRet = 6, kEnd = 7;
}

// The low 64 bits of a tag: QWC, ID, IRQ, ADDR (bit 31 of `address` selects the scratchpad).
constexpr u64 MakeTag(u32 qwc, u32 id, u32 address = 0, bool irq = false) {
  return u64(qwc & 0xFFFF) | u64(id & 7) << 28 | u64(irq) << 31 | u64(address & 0x7FFFFFF0u) << 32 |
         u64(address >> 31) << 63;
}
constexpr u32 TagQwc(u64 t) { return u32(t & 0xFFFF); }
constexpr u32 TagId(u64 t) { return u32(t >> 28) & 7; }
constexpr u32 TagAddress(u64 t) { return u32(t >> 32) & 0x7FFFFFF0u; }
constexpr bool TagScratchpad(u64 t) { return t >> 63; }
// The physical address a tag's ADDR and SPR fields name.
constexpr u32 TagPhysical(u64 t) { return TagAddress(t) | (TagScratchpad(t) ? 0x80000000u : 0u); }

struct ChannelRegs {
  u32 chcr = 0, madr = 0, qwc = 0, tadr = 0, asr0 = 0, asr1 = 0, sadr = 0;
};

ChannelRegs& Regs(Channel channel);
bool ChannelBusy(Channel channel);

// Console-address register access (channel registers, D_*, GIF_*, VIF0/VIF1 STAT, FBRST, ERR, MARK).
// D_STAT's interrupt bits are cleared by writing 1, its mask bits toggled by writing 1, as on the
// console. Unknown addresses read 0 and ignore writes.
void WriteRegister(u32 address, u32 value);
u32 ReadRegister(u32 address);
// A channel's MADR, QWC and CHCR written in that order: what the three WriteRegister calls do
// (traced as three writes), under one lock.
void WriteTransfer(Channel channel, u32 madr, u32 qwc, u32 chcr);
// The host memory a normal-mode transfer of `qwords` at `address` started on the idle `channel`
// moves, as the channel reaches it (nullptr while the channel runs, or where a transfer would stop
// on the address).
void* IdleTransferMemory(Channel channel, u32 address, u32 qwords);

// Runs whatever transfers can make progress (called after a stall is cancelled; idempotent).
void Pump();
// Waits for a channel to finish: pumps, then lets the field clock run (vertical blanks release
// stalled lists). Gives up after `maxFields` fields (with a message unless 0: a plain check); true when idle.
bool WaitChannel(Channel channel, u32 maxFields = 600);

// Holds the controller (with the interrupt controller's lock before it, the order every access
// takes) for a run of accesses from one thread: the accesses inside take the held locks again at
// the cost of a count. Another thread's accesses wait until the hold ends, so a hold spans a short
// burst of work (the IPU's decode of one macroblock), never a wait for another thread.
class ControllerHold {
 public:
  ControllerHold();
  ~ControllerHold();
  ControllerHold(const ControllerHold&) = delete;
  ControllerHold& operator=(const ControllerHold&) = delete;
};

// Hooks for the IPU channels: a sink takes `count` quadwords (returns how many it took), a source
// fills up to `count` (returns how many it gave).
using QwordSink = size_t (*)(const u64* qwords, size_t count, void* user);
using QwordSource = size_t (*)(u64* qwords, size_t count, void* user);
void SetToIpuSink(QwordSink sink, void* user);
void SetFromIpuSource(QwordSource source, void* user);

// Register-write trace (tests): records console-address writes in order while on.
struct TraceEntry {
  u32 address = 0, value = 0;
};
void SetTrace(bool on);
size_t TraceCount();
TraceEntry TraceAt(size_t index);

// Transfers that stopped on a bad tag or address since start or the last reset.
u64 ErrorCount();
// Quadwords moved per channel since the last reset.
u64 QwordsMoved(Channel channel);

// Every register back to 0, the VIFs reset, hooks and trace dropped (tests and start-up).
void ResetForTest();

}  // namespace dma

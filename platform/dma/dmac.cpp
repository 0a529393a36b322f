#include "platform/dma/dmac.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/vif/vif.h"

namespace dma {
namespace {

constexpr size_t kTraceCapacity = 4096;
constexpr u32 kStatBusError = 1u << 15;

enum class Phase : u8 { kIdle, kTag, kTagWords, kData };

struct ChannelState {
  ChannelRegs regs;
  Phase phase = Phase::kIdle;
  bool endAfterData = false;
  u32 tagWords[2] = {};
  u32 tagWordsLeft = 0;
  // Where the current tag was read: its data follows it when MADR is the next quadword.
  u32 tagAddress = 0;
  // Words of the current quadword that the VIF did not take before it stalled.
  u32 held[4] = {};
  u32 heldCount = 0;
  u32 heldNext = 0;
  u64 moved = 0;
};

ChannelState gCh[kChannelCount];
u32 gDCtrl = 0, gDStat = 0, gDPcr = 0, gDSqwc = 0, gDRbsr = 0, gDRbor = 0, gDStadr = 0;
u32 gGifMode = 0;
bool gPumping = false;
bool gPumpAgain = false;
// Channels a pump visits: bit n set from channel n's start until a pump finds it stopped with no
// FIFO words left (a superset of those that run or hold words).
u32 gActive = 0;
u64 gErrors = 0;
QwordSink gIpuSink = nullptr;
void* gIpuSinkUser = nullptr;
QwordSource gIpuSource = nullptr;
void* gIpuSourceUser = nullptr;
bool gTraceOn = false;
TraceEntry gTrace[kTraceCapacity];
size_t gTraceCount = 0;
std::recursive_mutex gLock;

// The interrupt controller's lock, then the unit's: a finished transfer raises its interrupt
// with the unit's lock held, and handlers read the unit's registers with the controller's held.
// A thread inside a ControllerHold already has both: its accesses take nothing.
thread_local int tHeld = 0;
struct UnitLock : ee::IntcOrderedLockUnlessHeld {
  UnitLock() : ee::IntcOrderedLockUnlessHeld(gLock, tHeld) {}
};

bool gHooksInstalled = false;

int Index(Channel c) { return static_cast<int>(c); }

// D_CTRL's stall source (STS, bits 4-5) and drain (STD, bits 6-7).
constexpr u32 kStallFromSpr = 2, kStallFromIpu = 3;
constexpr u32 kDrainGif = 2;
u32 StallSource() { return (gDCtrl >> 4) & 3; }
u32 StallDrain() { return (gDCtrl >> 6) & 3; }

// Quadwords the GIF channel may move now: all of them unless it is the stall drain on a
// stall-controlled transfer (normal mode, or a REFS tag in chain mode), which stops at D_STADR.
u32 StalledGifQwords(const ChannelRegs& r, bool chain) {
  if (StallDrain() != kDrainGif || StallSource() == 0) return r.qwc;
  if (chain && ((r.chcr >> 28) & 7) != tag::kRefs) return r.qwc;
  const u32 from = r.madr & ee::kPhysicalMask, upTo = gDStadr & ee::kPhysicalMask;
  if (upTo <= from) return 0;
  const u32 ready = (upTo - from) / 16;
  return ready < r.qwc ? ready : r.qwc;
}

// The controller sees 31 address bits and the scratchpad select bit; the processor's segment
// bits (cached, uncached alias) do not reach it.
void* HostFor(u32 address, u32 length) {
  if (address & ee::kScratchpadFlag) return ee::PhysicalToHost(ee::kScratchpadFlag | (address & 0x3FFF), length);
  return ee::PhysicalToHost(address & ee::kPhysicalMask, length);
}

vif::Vif* VifFor(int ch) {
  if (ch == Index(Channel::kVif1)) return &vif::Vif1Instance();
  if (ch == Index(Channel::kVif0)) return &vif::Vif0Instance();
  return nullptr;
}

void ResumeFromVif(int) { Pump(); }

void InstallHooks() {
  if (gHooksInstalled) return;
  gHooksInstalled = true;
  vif::Vif1Instance().SetResumeHook(ResumeFromVif);
  vif::Vif0Instance().SetResumeHook(ResumeFromVif);
}

void Finish(int ch) {
  ChannelState& s = gCh[ch];
  s.phase = Phase::kIdle;
  s.regs.chcr &= ~chcr::kStr;
  gDStat |= 1u << ch;
  ee::RaiseDmac(ch);
}

void Fail(int ch, const char* what, u32 address) {
  std::fprintf(stderr, "DMA channel %d: %s (0x%08X); transfer stopped\n", ch, what, address);
  ++gErrors;
  gDStat |= kStatBusError;
  gCh[ch].heldCount = 0;
  Finish(ch);
}

// Reads the tag at TADR and sets up the data that follows.
bool ReadTag(int ch) {
  ChannelState& s = gCh[ch];
  ChannelRegs& r = s.regs;
  const auto* p = static_cast<const u64*>(HostFor(r.tadr, 16));
  if (!p || (r.tadr & 0xF)) {
    Fail(ch, "tag address names nothing", r.tadr);
    return false;
  }
  const u64 lo = p[0], hi = p[1];
  const u32 id = TagId(lo);
  const u32 qwc = TagQwc(lo);
  const u32 here = r.tadr;
  const u32 after = here + 16;
  s.tagAddress = here;
  r.chcr = (r.chcr & 0xFFFF) | static_cast<u32>(lo >> 16) << 16;
  r.qwc = qwc;
  s.endAfterData = false;
  switch (id) {
    case tag::kCnt:
      r.madr = after;
      r.tadr = after + qwc * 16;
      break;
    case tag::kNext:
      r.madr = after;
      r.tadr = TagPhysical(lo);
      break;
    case tag::kRef:
    case tag::kRefs:
      r.madr = TagPhysical(lo);
      r.tadr = after;
      break;
    case tag::kRefe:
      r.madr = TagPhysical(lo);
      r.tadr = after;
      s.endAfterData = true;
      break;
    case tag::kCall: {
      const u32 ret = after + qwc * 16;
      const u32 depth = (r.chcr >> 4) & 3;
      if (depth >= 2) {
        Fail(ch, "CALL beyond two levels", here);
        return false;
      }
      if (depth == 0)
        r.asr0 = ret;
      else
        r.asr1 = ret;
      r.chcr = (r.chcr & ~0x30u) | (depth + 1) << 4;
      r.madr = after;
      r.tadr = TagPhysical(lo);
      break;
    }
    case tag::kRet: {
      const u32 depth = (r.chcr >> 4) & 3;
      r.madr = after;
      if (depth == 0) {
        s.endAfterData = true;
        r.tadr = after + qwc * 16;
      } else {
        r.tadr = depth == 2 ? r.asr1 : r.asr0;
        r.chcr = (r.chcr & ~0x30u) | (depth - 1) << 4;
      }
      break;
    }
    case tag::kEnd:
      r.madr = after;
      r.tadr = after + qwc * 16;
      s.endAfterData = true;
      break;
    default:
      Fail(ch, "unknown tag ID", here);
      return false;
  }
  if ((lo >> 31) & 1 && (r.chcr & chcr::kTie)) s.endAfterData = true;
  s.tagWordsLeft = 0;
  if ((r.chcr & chcr::kTte) && VifFor(ch)) {
    s.tagWords[0] = static_cast<u32>(hi);
    s.tagWords[1] = static_cast<u32>(hi >> 32);
    s.tagWordsLeft = 2;
  }
  s.phase = s.tagWordsLeft ? Phase::kTagWords : Phase::kData;
  return true;
}

// Feeds words to a VIF; returns false when it stalled with words left over.
bool FeedVif(vif::Vif& v, ChannelState& s, const u32* words, size_t count, size_t& taken) {
  taken = v.Feed(words, count);
  return taken == count;
}

// Keeps the rest of a quadword the VIF stopped inside (it waits in the FIFO) and moves MADR and
// QWC past the quadwords the VIF started.
void AccountVifData(ChannelState& s, const u32* words, size_t taken, bool all) {
  ChannelRegs& r = s.regs;
  const u32 whole = static_cast<u32>(taken / 4);
  const u32 part = static_cast<u32>(taken % 4);
  if (!all && part) {
    for (u32 i = part; i < 4; ++i) s.held[i - part] = words[whole * 4 + i];
    s.heldCount = 4 - part;
    s.heldNext = 0;
  }
  const u32 advanced = whole + (part ? 1 : 0);
  r.madr += advanced * 16;
  r.qwc -= advanced;
  s.moved += advanced;
}

// A tag whose data follows it (CNT, NEXT, CALL, RET, END) hands the VIF its two words and the data
// in one feed: the words are the same, in the same order, and the channel ends up where the two
// separate steps leave it (kDataCut where the data step would stop: the VIF stalled inside it).
enum class TagFeed : u8 { kApart, kWhole, kDataCut };
TagFeed FeedTagWithData(int ch, vif::Vif& v) {
  ChannelState& s = gCh[ch];
  ChannelRegs& r = s.regs;
  if (s.tagWordsLeft != 2 || r.qwc == 0 || (r.madr & 0xF)) return TagFeed::kApart;
  if (!(r.chcr & chcr::kDirFromMemory) && ch == Index(Channel::kVif1)) return TagFeed::kApart;  // local-to-host
  // A REF's data lies elsewhere: the quadword before it is not the tag and may name nothing.
  if (r.madr != s.tagAddress + 16) return TagFeed::kApart;
  const auto* tag = static_cast<const u32*>(HostFor(s.tagAddress, 16));
  const auto* data = static_cast<const u32*>(HostFor(r.madr, r.qwc * 16));
  if (!tag || !data || tag + 4 != data || tag[2] != s.tagWords[0] || tag[3] != s.tagWords[1]) return TagFeed::kApart;
  const size_t count = 2 + static_cast<size_t>(r.qwc) * 4;
  const size_t taken = v.Feed(tag + 2, count);
  s.tagWordsLeft = 0;
  s.phase = Phase::kData;
  if (taken < 2) {
    // The rest of the tag's words wait in the FIFO: the tag itself has been transferred.
    for (size_t i = taken; i < 2; ++i) s.held[s.heldCount++] = s.tagWords[i];
    s.heldNext = 0;
    return TagFeed::kWhole;
  }
  if (taken == 2) return TagFeed::kWhole;  // stalled on the tag's last word: the data waits
  AccountVifData(s, data, taken - 2, taken == count);
  return taken == count ? TagFeed::kWhole : TagFeed::kDataCut;
}

// Runs one channel as far as it goes. Returns true if it made progress.
bool Step(int ch) {
  ChannelState& s = gCh[ch];
  ChannelRegs& r = s.regs;
  vif::Vif* v = VifFor(ch);
  bool progress = false;
  // Words in the VIF's FIFO go first, whether or not the channel still runs.
  if (v && s.heldCount) {
    size_t taken = 0;
    FeedVif(*v, s, s.held + s.heldNext, s.heldCount, taken);
    s.heldNext += static_cast<u32>(taken);
    s.heldCount -= static_cast<u32>(taken);
    progress |= taken > 0;
  }
  if (!(r.chcr & chcr::kStr) || s.phase == Phase::kIdle) return progress;
  const bool chain = (r.chcr & 0xC) == chcr::kModeChain;
  for (;;) {
    // A transfer whose last words are in the VIF is over even if the VIF stalled on them.
    if (s.phase == Phase::kData && r.qwc == 0 && (!chain || s.endAfterData)) {
      Finish(ch);
      progress = true;
      break;
    }
    if (v && (v->Stalled() || s.heldCount)) break;
    if (s.phase == Phase::kTag) {
      if (!ReadTag(ch)) return true;
      progress = true;
      continue;
    }
    if (s.phase == Phase::kTagWords) {
      const TagFeed fed = FeedTagWithData(ch, *v);
      if (fed != TagFeed::kApart) {
        progress = true;
        if (fed == TagFeed::kDataCut) break;
        continue;
      }
      size_t taken = 0;
      const u32* words = s.tagWords + (2 - s.tagWordsLeft);
      FeedVif(*v, s, words, s.tagWordsLeft, taken);
      // The rest of the tag's words wait in the FIFO: the tag itself has been transferred.
      for (u32 i = static_cast<u32>(taken); i < s.tagWordsLeft; ++i) s.held[s.heldCount++] = words[i];
      s.heldNext = 0;
      s.tagWordsLeft = 0;
      progress = true;
      s.phase = Phase::kData;
      continue;
    }
    // Data phase.
    if (r.qwc == 0) {
      if (!chain || s.endAfterData) {
        Finish(ch);
        progress = true;
        break;
      }
      s.phase = Phase::kTag;
      continue;
    }
    const bool spr = ch == Index(Channel::kFromSpr) || ch == Index(Channel::kToSpr);
    const u32 address = r.madr;
    void* host = HostFor(address, r.qwc * 16);
    if (!host || (address & 0xF)) {
      Fail(ch, "data address names nothing", address);
      return true;
    }
    if (v) {
      if (!(r.chcr & chcr::kDirFromMemory) && ch == Index(Channel::kVif1)) {
        // Local-to-host: the GS's transfer data into memory.
        const size_t got = gif::GifInstance().ReadImage(static_cast<u64*>(host), r.qwc);
        s.moved += r.qwc;
        (void)got;
        r.madr += r.qwc * 16;
        r.qwc = 0;
        progress = true;
        continue;
      }
      const auto* words = static_cast<const u32*>(host);
      const size_t count = static_cast<size_t>(r.qwc) * 4;
      size_t taken = 0;
      const bool all = FeedVif(*v, s, words, count, taken);
      AccountVifData(s, words, taken, all);
      progress |= taken > 0;
      if (!all) break;
      continue;
    }
    if (ch == Index(Channel::kGif)) {
      const u32 allowed = StalledGifQwords(r, chain);
      if (allowed < r.qwc) {
        // Stall control: the GIF takes only what the stall source has already written.
        if (allowed) {
          gif::GifInstance().Write(gif::Path::kPath3, static_cast<const u64*>(host), allowed);
          s.moved += allowed;
          r.madr += allowed * 16;
          r.qwc -= allowed;
          progress = true;
        }
        break;
      }
      gif::GifInstance().Write(gif::Path::kPath3, static_cast<const u64*>(host), r.qwc);
    } else if (spr) {
      void* scratch = HostFor((r.sadr & 0x3FF0) | ee::kScratchpadFlag, r.qwc * 16);
      if (!scratch || (r.sadr & 0x3FF0) + r.qwc * 16 > ee::kScratchpadSize) {
        Fail(ch, "scratchpad range out of bounds", r.sadr);
        return true;
      }
      if (ch == Index(Channel::kToSpr))
        std::memmove(scratch, host, r.qwc * 16);
      else
        std::memmove(host, scratch, r.qwc * 16);
      r.sadr += r.qwc * 16;
      if (ch == Index(Channel::kFromSpr) && StallSource() == kStallFromSpr) gDStadr = r.madr + r.qwc * 16;
    } else if (ch == Index(Channel::kToIpu) || ch == Index(Channel::kFromIpu)) {
      // The IPU's FIFOs take and give what they can; the channel waits for the rest.
      const bool to = ch == Index(Channel::kToIpu);
      size_t done = r.qwc;
      if (to && gIpuSink) done = gIpuSink(static_cast<const u64*>(host), r.qwc, gIpuSinkUser);
      if (!to && gIpuSource) done = gIpuSource(static_cast<u64*>(host), r.qwc, gIpuSourceUser);
      const u32 moved = static_cast<u32>(done < r.qwc ? done : r.qwc);
      s.moved += moved;
      r.madr += moved * 16;
      r.qwc -= moved;
      if (!to && StallSource() == kStallFromIpu) gDStadr = r.madr;
      progress |= moved > 0;
      if (r.qwc) break;
      continue;
    }
    s.moved += r.qwc;
    r.madr += r.qwc * 16;
    r.qwc = 0;
    progress = true;
  }
  return progress;
}

// True when one was raised.
bool DeliverVifInterrupts(vif::Vif& vif1, vif::Vif& vif0) {
  const bool one = vif1.TakeInterrupt();
  if (one) ee::RaiseIntc(ee::kIntcVif1);
  const bool zero = vif0.TakeInterrupt();
  if (zero) ee::RaiseIntc(ee::kIntcVif0);
  return one || zero;
}

void StartChannel(int ch) {
  ChannelState& s = gCh[ch];
  ChannelRegs& r = s.regs;
  const bool chain = (r.chcr & 0xC) == chcr::kModeChain;
  if (chain) {
    r.chcr &= ~0x30u;  // call depth
    s.phase = Phase::kTag;
  } else {
    s.phase = Phase::kData;
    s.endAfterData = true;
  }
  Pump();
}

// The channel whose registers `address` names (-1 for none): the channels' blocks lie in the 1 KB
// pages from 0x10008000, each 0x100 bytes from its base.
int ChannelAt(u32 address) {
  constexpr u32 kFirst = 0x10008000, kEnd = 0x1000E000;
  constexpr s8 kByPage[(kEnd - kFirst) >> 10] = {0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1,
                                                 3, 4,  -1, -1, 5, 6,  7,  -1, 8, 9,  -1, -1};
  if (address < kFirst || address >= kEnd) return -1;
  const int ch = kByPage[(address - kFirst) >> 10];
  if (ch < 0 || address - addr::kChannelBase[ch] >= 0x100) return -1;
  return ch;
}

void WriteChannel(int ch, u32 offset, u32 value) {
  ChannelRegs& r = gCh[ch].regs;
  switch (offset) {
    case addr::kChcr: {
      const bool wasRunning = r.chcr & chcr::kStr;
      r.chcr = value;
      if (value & chcr::kStr) {
        gActive |= 1u << ch;
        if (!wasRunning) StartChannel(ch);
      } else {
        gCh[ch].phase = Phase::kIdle;  // the transfer is suspended, as clearing STR does
      }
      break;
    }
    case addr::kMadr:
      r.madr = value;
      break;
    case addr::kQwc:
      r.qwc = value & 0xFFFF;
      break;
    case addr::kTadr:
      r.tadr = value;
      break;
    case addr::kAsr0:
      r.asr0 = value;
      break;
    case addr::kAsr1:
      r.asr1 = value;
      break;
    case addr::kSadr:
      r.sadr = value & 0x3FFF;
      break;
    default:
      break;
  }
}

void Trace(u32 address, u32 value) {
  if (gTraceOn && gTraceCount < kTraceCapacity) gTrace[gTraceCount++] = {address, value};
}

}  // namespace

ControllerHold::ControllerHold() {
  ee::IntcLock().lock();
  gLock.lock();
  ++tHeld;
}
ControllerHold::~ControllerHold() {
  --tHeld;
  gLock.unlock();
  ee::IntcLock().unlock();
}

ChannelRegs& Regs(Channel channel) { return gCh[Index(channel)].regs; }
bool ChannelBusy(Channel channel) { return gCh[Index(channel)].regs.chcr & chcr::kStr; }

void Pump() {
  const UnitLock lock;
  InstallHooks();
  if (gPumping) {
    gPumpAgain = true;
    return;
  }
  gPumping = true;
  vif::Vif& vif1 = vif::Vif1Instance();
  vif::Vif& vif0 = vif::Vif0Instance();
  // An interrupt a VIF latched before the pump goes in the first channel's place (after its step),
  // as a walk of all ten channels delivers it; during the pump only a VIF channel's step latches
  // one (handlers that write registers only queue pumps), delivered right after that step.
  bool delivered = false;
  do {
    gPumpAgain = false;
    // Channels in order, only those that run or hold FIFO words (a channel a handler starts
    // during the pass is taken up in it where its number comes). A step runs its channel until it
    // waits or ends, so another pass is needed only where a step moved data after an earlier
    // channel of the pass was left waiting (it may wait for that one), or where a handler wrote
    // a register (its pump asks for the pass).
    u32 waiting = 0;
    for (u32 from = 0;;) {
      const u32 pending = from < kChannelCount ? gActive & (~0u << from) : 0;
      const int ch = pending ? __builtin_ctz(pending) : kChannelCount;
      if (!delivered && ch > 0) {
        delivered = true;
        if (DeliverVifInterrupts(vif1, vif0)) {
          from = 1;  // its handler may have started channels
          continue;
        }
      }
      if (ch == kChannelCount) break;
      ChannelState& s = gCh[ch];
      if (((s.regs.chcr & chcr::kStr) || s.heldCount) && Step(ch) && waiting) gPumpAgain = true;
      if ((s.regs.chcr & chcr::kStr) || s.heldCount)
        waiting |= 1u << ch;
      else
        gActive &= ~(1u << ch);
      if (ch <= Index(Channel::kVif1)) DeliverVifInterrupts(vif1, vif0);
      delivered = true;
      from = static_cast<u32>(ch) + 1;
    }
  } while (gPumpAgain);
  gPumping = false;
}

bool WaitChannel(Channel channel, u32 maxFields) {
  for (u32 i = 0; ChannelBusy(channel); ++i) {
    Pump();
    if (!ChannelBusy(channel)) break;
    if (i >= maxFields) {
      if (maxFields) std::fprintf(stderr, "DMA channel %d still busy after %u fields\n", Index(channel), maxFields);
      return false;
    }
    ee::ClockWaitVBlank();
  }
  return true;
}

void WriteRegister(u32 address, u32 value) {
  const UnitLock lock;
  InstallHooks();
  Trace(address, value);
  if (const int ch = ChannelAt(address); ch >= 0) {
    WriteChannel(ch, address - addr::kChannelBase[ch], value);
    return;
  }
  switch (address) {
    case addr::kDCtrl:
      gDCtrl = value;
      break;
    case addr::kDStat:
      gDStat &= ~(value & 0xFFFF);     // interrupt status: write 1 to clear
      gDStat ^= (value & 0xFFFF0000);  // masks: write 1 to toggle
      break;
    case addr::kDPcr:
      gDPcr = value;
      break;
    case addr::kDSqwc:
      gDSqwc = value;
      break;
    case addr::kDRbsr:
      gDRbsr = value;
      break;
    case addr::kDRbor:
      gDRbor = value;
      break;
    case addr::kDStadr:
      gDStadr = value;
      break;
    case addr::kGifCtrl:
      if (value & 1) gif::GifReset();
      break;
    case addr::kGifMode:
      gGifMode = value;
      break;
    case addr::kVif1Mark:
      vif::Vif1Instance().Regs().mark = value & 0xFFFF;
      break;
    case addr::kVif0Mark:
      vif::Vif0Instance().Regs().mark = value & 0xFFFF;
      break;
    case addr::kVif1Err:
      vif::Vif1Instance().Regs().err = value & 7;
      break;
    case addr::kVif0Err:
      vif::Vif0Instance().Regs().err = value & 7;
      break;
    case addr::kVif1Fbrst:
    case addr::kVif0Fbrst: {
      vif::Vif& v = address == addr::kVif1Fbrst ? vif::Vif1Instance() : vif::Vif0Instance();
      if (value & 1) v.Reset();
      if (value & 8) v.CancelStall();
      break;
    }
    default:
      break;
  }
}

u32 ReadRegister(u32 address) {
  const UnitLock lock;
  if (const int ch = ChannelAt(address); ch >= 0) {
    const ChannelRegs& r = gCh[ch].regs;
    switch (address - addr::kChannelBase[ch]) {
      case addr::kChcr:
        return r.chcr;
      case addr::kMadr:
        return r.madr;
      case addr::kQwc:
        return r.qwc;
      case addr::kTadr:
        return r.tadr;
      case addr::kAsr0:
        return r.asr0;
      case addr::kAsr1:
        return r.asr1;
      case addr::kSadr:
        return r.sadr;
      default:
        return 0;
    }
  }
  switch (address) {
    case addr::kDCtrl:
      return gDCtrl;
    case addr::kDStat:
      return gDStat;
    case addr::kDPcr:
      return gDPcr;
    case addr::kDSqwc:
      return gDSqwc;
    case addr::kDRbsr:
      return gDRbsr;
    case addr::kDRbor:
      return gDRbor;
    case addr::kDStadr:
      return gDStadr;
    case addr::kGifMode:
      return gGifMode;
    case addr::kGifStat:
      // APATH (bits 10-11) and OPH (bit 9) while a packet is in progress.
      return gif::GifIdle() ? 0u : (1u << 9 | 3u << 10);
    case addr::kVif1Stat:
      return vif::Vif1Instance().Regs().stat;
    case addr::kVif0Stat:
      return vif::Vif0Instance().Regs().stat;
    case addr::kVif1Mark:
      return vif::Vif1Instance().Regs().mark;
    case addr::kVif0Mark:
      return vif::Vif0Instance().Regs().mark;
    case addr::kVif1Err:
      return vif::Vif1Instance().Regs().err;
    case addr::kVif0Err:
      return vif::Vif0Instance().Regs().err;
    default:
      return 0;
  }
}

void WriteTransfer(Channel channel, u32 madr, u32 qwc, u32 chcr) {
  const UnitLock lock;
  InstallHooks();
  const int ch = Index(channel);
  const u32 base = addr::kChannelBase[ch];
  Trace(base + addr::kMadr, madr);
  WriteChannel(ch, addr::kMadr, madr);
  Trace(base + addr::kQwc, qwc);
  WriteChannel(ch, addr::kQwc, qwc);
  Trace(base + addr::kChcr, chcr);
  WriteChannel(ch, addr::kChcr, chcr);
}

void* IdleTransferMemory(Channel channel, u32 address, u32 qwords) {
  if ((gCh[Index(channel)].regs.chcr & chcr::kStr) || (address & 0xF)) return nullptr;
  return HostFor(address, qwords * 16);
}

void SetToIpuSink(QwordSink sink, void* user) {
  gIpuSink = sink;
  gIpuSinkUser = user;
}
void SetFromIpuSource(QwordSource source, void* user) {
  gIpuSource = source;
  gIpuSourceUser = user;
}

void SetTrace(bool on) {
  gTraceOn = on;
  gTraceCount = 0;
}
size_t TraceCount() { return gTraceCount; }
TraceEntry TraceAt(size_t index) { return index < gTraceCount ? gTrace[index] : TraceEntry{}; }

u64 ErrorCount() { return gErrors; }
u64 QwordsMoved(Channel channel) { return gCh[Index(channel)].moved; }

void ResetForTest() {
  const UnitLock lock;
  for (auto& c : gCh) c = {};
  gActive = 0;
  gDCtrl = gDStat = gDPcr = gDSqwc = gDRbsr = gDRbor = gDStadr = 0;
  gGifMode = 0;
  gErrors = 0;
  gIpuSink = nullptr;
  gIpuSource = nullptr;
  gTraceOn = false;
  gTraceCount = 0;
  vif::Vif1Instance().Reset();
  vif::Vif0Instance().Reset();
  InstallHooks();
}

}  // namespace dma

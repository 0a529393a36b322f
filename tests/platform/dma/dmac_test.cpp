#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/vif/vif.h"
#include "platform/vu/vu.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QZ_POISON(p, n) ((void)(p), (void)(n))
#define QZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using dma::MakeTag;
namespace tag = dma::tag;

u64 Words(u32 a, u32 b) { return u64(a) | u64(b) << 32; }
// A VIF word pair that writes `value` to VU1 address `address` (S-32 unpack, one element).
u64 Poke(u32 address, u32 value) { return Words(vif::MakeUnpack(vif::UnpackFormat::kS32, 1, address, false), value); }

class DmacTest : public ::testing::Test {
 public:
  void SetUp() override {
    ee::ClockResetForTest();
    ee::IntcResetForTest();
    dma::ResetForTest();
    vu::Vu1Instance().Reset();
    gs::GsInstance().Reset();
    gif::GifReset();
    mem = static_cast<u64*>(ee::ArenaAlloc(64 * 1024, 128));
    std::memset(mem, 0, 64 * 1024);
  }
  void TearDown() override {
    ee::ArenaFree(mem);
    ee::IntcResetForTest();
  }
  u32 Phys(const void* p) const { return ee::ToPhysical(p); }
  u64* Q(u32 index) { return mem + index * 2; }
  void StartVif1Chain(u32 at) {
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kTadr, Phys(Q(at)));
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kChcr, 0x145);
  }
  u32 Vu(u32 address) { return vu::Vu1Instance().Data(address).u[0]; }

  u64* mem = nullptr;
};

// Every tag kind walked with tag transfer: each tag's VIF words poke a marker, data pokes more.
TEST_F(DmacTest, SourceChainWalksEveryTagKind) {
  // 0: CNT 1 -> data pokes 1
  Q(0)[0] = MakeTag(1, tag::kCnt);
  Q(0)[1] = Poke(100, 1);
  Q(1)[0] = Poke(101, 11);
  Q(1)[1] = 0;
  // 2: NEXT -> 10
  Q(2)[0] = MakeTag(0, tag::kNext, Phys(Q(10)));
  Q(2)[1] = Poke(102, 2);
  // 10: REF of the data at 30 (1 qword), continues at 11
  Q(10)[0] = MakeTag(1, tag::kRef, Phys(Q(30)));
  Q(10)[1] = Poke(103, 3);
  Q(30)[0] = Poke(104, 33);
  Q(30)[1] = 0;
  // 11: REFS likewise, data at 31
  Q(11)[0] = MakeTag(1, tag::kRefs, Phys(Q(31)));
  Q(11)[1] = Poke(105, 4);
  Q(31)[0] = Poke(106, 44);
  Q(31)[1] = 0;
  // 12: CALL 20 -> 20: CALL 25 -> 25: RET -> 21: RET -> 13
  Q(12)[0] = MakeTag(0, tag::kCall, Phys(Q(20)));
  Q(12)[1] = Poke(107, 5);
  Q(20)[0] = MakeTag(0, tag::kCall, Phys(Q(25)));
  Q(20)[1] = Poke(108, 6);
  Q(25)[0] = MakeTag(0, tag::kRet);
  Q(25)[1] = Poke(109, 7);
  Q(21)[0] = MakeTag(0, tag::kRet);
  Q(21)[1] = Poke(110, 8);
  // 13: REFE of 32 ends the chain; 14 would poke if reached.
  Q(13)[0] = MakeTag(1, tag::kRefe, Phys(Q(32)));
  Q(13)[1] = Poke(111, 9);
  Q(32)[0] = Poke(112, 99);
  Q(32)[1] = 0;
  Q(14)[0] = MakeTag(0, tag::kEnd);
  Q(14)[1] = Poke(113, 0xBAD);
  StartVif1Chain(0);
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1));
  const u32 expect[] = {1, 11, 2, 3, 33, 4, 44, 5, 6, 7, 8, 9, 99};
  for (u32 i = 0; i < 13; ++i) EXPECT_EQ(Vu(100 + i), expect[i]) << "address " << 100 + i;
  EXPECT_EQ(Vu(113), 0u);
  EXPECT_EQ(dma::ErrorCount(), 0u);
}

TEST_F(DmacTest, EndTagTransfersItsDataThenStops) {
  Q(0)[0] = MakeTag(1, tag::kEnd);
  Q(0)[1] = Poke(100, 1);
  Q(1)[0] = Poke(101, 2);
  Q(1)[1] = 0;
  Q(2)[0] = MakeTag(0, tag::kEnd);
  Q(2)[1] = Poke(102, 3);
  StartVif1Chain(0);
  EXPECT_EQ(Vu(100), 1u);
  EXPECT_EQ(Vu(101), 2u);
  EXPECT_EQ(Vu(102), 0u);
}

// A REF-kind tag's data may start a buffer whose previous quadword belongs to nothing (a static
// packet after another global): the channel reads the tag and the data, never the bytes before the
// data. Under AddressSanitizer the quadword before the data is poisoned.
TEST_F(DmacTest, DataElsewhereIsReadWithoutTheQuadwordBeforeIt) {
  for (const u32 id : {tag::kRef, tag::kRefs, tag::kRefe}) {
    dma::ResetForTest();
    vu::Vu1Instance().Reset();
    std::memset(mem, 0, 1024);
    Q(0)[0] = MakeTag(1, id, Phys(Q(41)));
    Q(0)[1] = Poke(100, 1);
    Q(1)[0] = MakeTag(0, tag::kEnd);
    Q(1)[1] = Poke(101, 2);
    // What a stale copy of the tag would look like, were it read.
    Q(40)[0] = 0;
    Q(40)[1] = Poke(100, 1);
    Q(41)[0] = Poke(102, 3);
    Q(41)[1] = 0;
    QZ_POISON(Q(40), 16);
    StartVif1Chain(0);
    QZ_UNPOISON(Q(40), 16);
    EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1)) << id;
    EXPECT_EQ(Vu(100), 1u) << id;
    EXPECT_EQ(Vu(102), 3u) << id;
    EXPECT_EQ(Vu(101), id == tag::kRefe ? 0u : 2u) << id;
    EXPECT_EQ(dma::QwordsMoved(dma::Channel::kVif1), 1u) << id;
    EXPECT_EQ(dma::ErrorCount(), 0u) << id;
  }
}

TEST_F(DmacTest, BadChainsStopTheChannelWithAnError) {
  struct Case {
    const char* what;
    void (*build)(DmacTest&);
  } cases[] = {
      {"third CALL level",
       [](DmacTest& t) {
         t.Q(0)[0] = MakeTag(0, tag::kCall, t.Phys(t.Q(1)));
         t.Q(1)[0] = MakeTag(0, tag::kCall, t.Phys(t.Q(2)));
         t.Q(2)[0] = MakeTag(0, tag::kCall, t.Phys(t.Q(3)));
         t.Q(3)[0] = MakeTag(0, tag::kEnd);
       }},
      {"REF outside memory", [](DmacTest& t) { t.Q(0)[0] = MakeTag(4, tag::kRef, 0x07FFFFF0u); }},
      {"NEXT outside memory", [](DmacTest& t) { t.Q(0)[0] = MakeTag(0, tag::kNext, 0x06000000u); }},
  };
  for (const Case& c : cases) {
    dma::ResetForTest();
    std::memset(mem, 0, 1024);
    c.build(*this);
    StartVif1Chain(0);
    EXPECT_EQ(dma::ErrorCount(), 1u) << c.what;
    EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1)) << c.what;
    EXPECT_TRUE(dma::ReadRegister(dma::addr::kDStat) & (1u << 15)) << c.what;
  }
}

int gInterrupts = 0;
bool gChannelBusyInHandler = false;
u32 gMarkInHandler = 0;

TEST_F(DmacTest, InterruptBitPausesTheChannelUntilTheStallIsCancelled) {
  gInterrupts = 0;
  ee::AddIntcHandler(
      ee::kIntcVif1,
      [](int) {
        ++gInterrupts;
        gMarkInHandler = dma::ReadRegister(dma::addr::kVif1Mark);
        return 0;
      },
      0);
  ee::EnableIntc(ee::kIntcVif1);
  Q(0)[0] = MakeTag(0, tag::kNext, Phys(Q(1)));
  Q(0)[1] = Words(vif::MakeCode(vif::cmd::kMark, 0, 0xFFFD), vif::MakeCode(vif::cmd::kFlusha, 0, 0, true));
  Q(1)[0] = MakeTag(0, tag::kEnd);
  Q(1)[1] = Poke(100, 42);
  StartVif1Chain(0);
  EXPECT_EQ(gInterrupts, 1);
  EXPECT_EQ(gMarkInHandler, 0xFFFDu);
  EXPECT_TRUE(dma::ChannelBusy(dma::Channel::kVif1));
  EXPECT_EQ(Vu(100), 0u);
  dma::WriteRegister(dma::addr::kVif1Fbrst, 8);  // STC
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1));
  EXPECT_EQ(Vu(100), 42u);
}

TEST_F(DmacTest, ListEndInterruptSeesTheChannelIdleAndMayStartTheNext) {
  gInterrupts = 0;
  static DmacTest* self = nullptr;
  self = this;
  ee::AddIntcHandler(
      ee::kIntcVif1,
      [](int) {
        ++gInterrupts;
        gChannelBusyInHandler = dma::ChannelBusy(dma::Channel::kVif1);
        dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
        if (gInterrupts == 1) self->StartVif1Chain(8);  // the pending list
        return 0;
      },
      0);
  ee::EnableIntc(ee::kIntcVif1);
  Q(0)[0] = MakeTag(0, tag::kEnd);
  Q(0)[1] = Words(vif::MakeCode(vif::cmd::kMark, 0, 0xFFFF), vif::MakeCode(vif::cmd::kFlusha, 0, 0, true));
  Q(8)[0] = MakeTag(0, tag::kEnd);
  Q(8)[1] = Poke(100, 7);
  StartVif1Chain(0);
  EXPECT_EQ(gInterrupts, 1);
  EXPECT_FALSE(gChannelBusyInHandler);
  EXPECT_EQ(Vu(100), 7u);
  EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1));
}

// Handlers run one at a time: a VIF1 interrupt raised while the vertical-blank handler releases a
// stalled list is taken after that handler returns, then the vertical-blank end, as on the console.
std::vector<std::string> gOrder;
DmacTest* gSelf = nullptr;

TEST_F(DmacTest, InterruptRaisedInsideAHandlerWaitsUntilItReturns) {
  gOrder.clear();
  gSelf = this;
  ee::AddIntcHandler(
      ee::kIntcVblankStart,
      [](int) {
        gOrder.push_back("vblank start in");
        gSelf->StartVif1Chain(0);  // its FLUSHA with the interrupt bit interrupts at once
        gOrder.push_back("vblank start out");
        return 0;
      },
      0);
  ee::AddIntcHandler(
      ee::kIntcVblankEnd,
      [](int) {
        gOrder.push_back("vblank end");
        return 0;
      },
      0);
  ee::AddIntcHandler(
      ee::kIntcVif1,
      [](int) {
        gOrder.push_back("vif1");
        dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
        return 0;
      },
      0);
  for (int cause : {ee::kIntcVblankStart, ee::kIntcVblankEnd, ee::kIntcVif1}) ee::EnableIntc(cause);
  Q(0)[0] = MakeTag(0, tag::kEnd);
  Q(0)[1] = Words(vif::MakeCode(vif::cmd::kFlusha, 0, 0, true), 0);
  ee::ClockWaitVBlank();
  const std::vector<std::string> expected = {"vblank start in", "vblank start out", "vif1", "vblank end"};
  EXPECT_EQ(gOrder, expected);
  EXPECT_EQ(ee::IntcDeliveredCount(ee::kIntcVif1), 1u);
}

// Two interrupts of one cause raised inside a handler are both delivered, never merged.
int gNested = 0;
TEST_F(DmacTest, RepeatedCauseInsideAHandlerIsDeliveredEachTime) {
  gNested = 0;
  ee::AddIntcHandler(
      ee::kIntcTimer0,
      [](int) {
        if (gNested++ == 0) {
          ee::RaiseIntc(ee::kIntcTimer0);
          ee::RaiseIntc(ee::kIntcTimer0);
        }
        return 0;
      },
      0);
  ee::EnableIntc(ee::kIntcTimer0);
  ee::RaiseIntc(ee::kIntcTimer0);
  EXPECT_EQ(gNested, 3);
  ee::DisableIntc(ee::kIntcTimer0);
  ee::RaiseIntc(ee::kIntcTimer0);
  EXPECT_EQ(gNested, 3);
}

TEST_F(DmacTest, GifNormalTransferFeedsPath3) {
  u64* p = Q(0);
  gif::EncodeTag(gif::MakeTag(1, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p[2] = 0x77;
  p[3] = gs::reg::kFba1;
  dma::WriteRegister(dma::addr::kChannelBase[2] + dma::addr::kMadr, Phys(p));
  dma::WriteRegister(dma::addr::kChannelBase[2] + dma::addr::kQwc, 2);
  dma::WriteRegister(dma::addr::kChannelBase[2] + dma::addr::kChcr, 0x101);
  EXPECT_EQ(gs::GsInstance().Register(gs::reg::kFba1), 0x77u);
  EXPECT_EQ(dma::QwordsMoved(dma::Channel::kGif), 2u);
  EXPECT_EQ(dma::Regs(dma::Channel::kGif).madr, Phys(p) + 32);
}

TEST_F(DmacTest, ScratchpadChannelsCopyBothWays) {
  u8* spr = ee::Scratchpad();
  for (int i = 0; i < 32; ++i) reinterpret_cast<u8*>(mem)[i] = static_cast<u8>(i + 1);
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kSadr, 0x100);
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kMadr, Phys(mem));
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kQwc, 2);
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kChcr, 0x100);
  EXPECT_EQ(spr[0x100], 1);
  EXPECT_EQ(spr[0x11F], 32);
  dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kSadr, 0x100);
  dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kMadr, Phys(Q(10)));
  dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kQwc, 2);
  dma::WriteRegister(dma::addr::kChannelBase[8] + dma::addr::kChcr, 0x100);
  EXPECT_EQ(reinterpret_cast<u8*>(Q(10))[31], 32);
  // A copy that would run off the end of the scratchpad is refused.
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kSadr, 0x3FF0);
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kQwc, 2);
  dma::WriteRegister(dma::addr::kChannelBase[9] + dma::addr::kChcr, 0x100);
  EXPECT_EQ(dma::ErrorCount(), 1u);
}

TEST_F(DmacTest, DStatInterruptBitsClearAndMasksToggleOnWrite) {
  Q(0)[0] = MakeTag(0, tag::kEnd);
  StartVif1Chain(0);
  EXPECT_TRUE(dma::ReadRegister(dma::addr::kDStat) & 2);
  dma::WriteRegister(dma::addr::kDStat, 2);
  EXPECT_FALSE(dma::ReadRegister(dma::addr::kDStat) & 2);
  dma::WriteRegister(dma::addr::kDStat, 1u << 17);
  EXPECT_TRUE(dma::ReadRegister(dma::addr::kDStat) & (1u << 17));
  dma::WriteRegister(dma::addr::kDStat, 1u << 17);
  EXPECT_FALSE(dma::ReadRegister(dma::addr::kDStat) & (1u << 17));
}

TEST(DmaTag, FieldsRoundTrip) {
  const u64 t = MakeTag(0x1234, tag::kCall, 0x00ABCDE0, true);
  EXPECT_EQ(dma::TagQwc(t), 0x1234u);
  EXPECT_EQ(dma::TagId(t), tag::kCall);
  EXPECT_EQ(dma::TagAddress(t), 0x00ABCDE0u);
  EXPECT_TRUE((t >> 31) & 1);
  EXPECT_EQ(dma::TagPhysical(MakeTag(0, tag::kRef, 0x80000100u)), 0x80000100u);
}

}  // namespace

namespace {

// The interrupts of a VIF1 list in the order the handlers see them, with the channel's state.
std::vector<std::string> gEvents;

void LogEvent(const char* what) {
  const dma::ChannelRegs& r = dma::Regs(dma::Channel::kVif1);
  gEvents.push_back(std::string(what) + " mark " + std::to_string(dma::ReadRegister(dma::addr::kVif1Mark)) + " busy " +
                    std::to_string(dma::ChannelBusy(dma::Channel::kVif1)) + " qwc " + std::to_string(r.qwc) +
                    " moved " + std::to_string(dma::QwordsMoved(dma::Channel::kVif1)));
}

// One tag of a list: its two VIF words and its data (whole quadwords of VIF words).
struct Segment {
  u32 tagWords[2];
  std::vector<u32> data;
};

// A channel an end-of-transfer handler starts runs inside the same pump, whether its number comes
// after the finished channel's (taken up in the pass) or before it (the pass after): from-SPR's
// end starts to-SPR, whose end starts a VIF1 list; one register write runs all three to the end.
std::vector<int> gEnds;
DmacTest* gChained = nullptr;
void StartSprCopy(dma::Channel ch, u32 madr, u32 sadr) {
  dma::WriteRegister(dma::addr::kChannelBase[static_cast<int>(ch)] + dma::addr::kSadr, sadr);
  dma::WriteTransfer(ch, madr, 2, dma::chcr::kStr);
}

TEST_F(DmacTest, ChannelsStartedByEndHandlersRunInTheSamePump) {
  gEnds.clear();
  gChained = this;
  u8* pad = ee::Scratchpad();
  std::memset(pad, 0x5A, 32);
  const auto ended = [](int channel) {
    gEnds.push_back(channel);
    if (channel == ee::kDmacFromSpr) StartSprCopy(dma::Channel::kToSpr, gChained->Phys(gChained->Q(20)), 0x100);
    if (channel == ee::kDmacToSpr) gChained->StartVif1Chain(0);
    return 0;
  };
  for (int ch : {ee::kDmacFromSpr, ee::kDmacToSpr}) {
    ee::AddDmacHandler(ch, ended, 0);
    ee::EnableDmac(ch);
  }
  Q(20)[0] = 0x1122334455667788ull;
  Q(0)[0] = MakeTag(0, tag::kEnd);
  Q(0)[1] = Poke(100, 9);
  StartSprCopy(dma::Channel::kFromSpr, Phys(Q(10)), 0);
  EXPECT_EQ(gEnds, (std::vector<int>{ee::kDmacFromSpr, ee::kDmacToSpr}));
  EXPECT_EQ(Q(10)[0], 0x5A5A5A5A5A5A5A5Aull);  // the scratchpad's bytes in memory
  u64 copied = 0;
  std::memcpy(&copied, pad + 0x100, sizeof copied);
  EXPECT_EQ(copied, 0x1122334455667788ull);  // memory's bytes in the scratchpad
  EXPECT_EQ(Vu(100), 9u);
  for (dma::Channel ch : {dma::Channel::kFromSpr, dma::Channel::kToSpr, dma::Channel::kVif1})
    EXPECT_FALSE(dma::ChannelBusy(ch));
}

}  // namespace

// The same VIF words sent with CNT/END tags (the data after each tag) and with REF/REFE tags (the
// data elsewhere): interrupt codes on a tag's last word, inside a quadword of data and inside the
// list's last quadword stall the channel at the same points, the handlers see the same channel state
// in the same order, and the unit's memory ends the same.
TEST_F(DmacTest, DataAfterItsTagOrApartStallsAndInterruptsTheSame) {
  const u32 markInt = vif::MakeCode(vif::cmd::kMark, 0, 1, true);
  const std::vector<Segment> segments = {
      {{vif::MakeCode(vif::cmd::kStcycl, 0, 0x0101), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 2, 20, false)},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {{vif::MakeCode(vif::cmd::kNop), markInt}, {u32(Poke(30, 9)), u32(Poke(30, 9) >> 32), 0, 0}},
      {{vif::MakeCode(vif::cmd::kMark, 0, 2), vif::MakeCode(vif::cmd::kNop)},
       {u32(Poke(31, 10)), u32(Poke(31, 10) >> 32), vif::MakeCode(vif::cmd::kMark, 0, 3, true),
        vif::MakeCode(vif::cmd::kItop, 0, 77), u32(Poke(32, 11)), u32(Poke(32, 11) >> 32), 0, 0}},
      {{vif::MakeCode(vif::cmd::kMark, 0, 5), vif::MakeCode(vif::cmd::kNop)},
       {u32(Poke(33, 12)), u32(Poke(33, 12) >> 32), vif::MakeCode(vif::cmd::kMark, 0, 4, true),
        vif::MakeCode(vif::cmd::kStcycl, 0, 0x0203)}},
  };
  auto run = [&](bool apart) {
    TearDown();
    SetUp();
    gEvents.clear();
    ee::AddIntcHandler(
        ee::kIntcVif1,
        [](int) {
          LogEvent("vif");
          dma::WriteRegister(dma::addr::kVif1Fbrst, 8);
          return 0;
        },
        0);
    ee::EnableIntc(ee::kIntcVif1);
    ee::AddDmacHandler(
        1,
        [](int) {
          LogEvent("dma");
          return 0;
        },
        0);
    ee::EnableDmac(1);
    u32 tagAt = 0, dataAt = 200;
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& g = segments[i];
      const u32 qwc = u32(g.data.size() / 4);
      const bool last = i + 1 == segments.size();
      u32 at = apart ? dataAt : tagAt + 1;
      Q(tagAt)
      [0] = apart ? MakeTag(qwc, last ? tag::kRefe : tag::kRef, Phys(Q(dataAt)))
                  : MakeTag(qwc, last ? tag::kEnd : tag::kCnt);
      Q(tagAt)[1] = Words(g.tagWords[0], g.tagWords[1]);
      for (size_t w = 0; w < g.data.size(); w += 4, ++at) {
        Q(at)[0] = Words(g.data[w], g.data[w + 1]);
        Q(at)[1] = Words(g.data[w + 2], g.data[w + 3]);
      }
      if (apart) {
        ++tagAt;
        dataAt = at;
      } else {
        tagAt = at;
      }
    }
    StartVif1Chain(0);
    for (u32 i = 0; i < 10 && dma::ChannelBusy(dma::Channel::kVif1); ++i) dma::Pump();
    std::vector<u32> memory;
    for (u32 a = 20; a < 34; ++a)
      for (u32 f = 0; f < 4; ++f) memory.push_back(vu::Vu1Instance().Data(a).u[f]);
    // The words after each stall reached the VIF.
    memory.push_back(vif::Vif1Instance().Regs().itops);
    memory.push_back(vif::Vif1Instance().Regs().cycle);
    EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1)) << (apart ? "apart" : "after");
    return std::make_pair(gEvents, memory);
  };
  const auto after = run(false), apart = run(true);
  EXPECT_EQ(after.first, apart.first);
  EXPECT_EQ(after.second, apart.second);
  ASSERT_EQ(after.first.size(), 4u);
  EXPECT_EQ(after.first[0], "vif mark 1 busy 1 qwc 1 moved 2") << "stalled on the tag: its data waits";
  EXPECT_EQ(after.first[1].substr(0, 10), "vif mark 3");
  EXPECT_EQ(std::count_if(after.first.begin(), after.first.end(), [](const std::string& e) { return e[0] == 'd'; }), 1);
  EXPECT_EQ(after.second[1 * 4 + 3], 8u);
  EXPECT_EQ(after.second[(32 - 20) * 4], 11u);
  EXPECT_EQ(after.second[(33 - 20) * 4], 12u);
  EXPECT_EQ(after.second[14 * 4], 77u);
  EXPECT_EQ(after.second[14 * 4 + 1], 0x0203u);
}

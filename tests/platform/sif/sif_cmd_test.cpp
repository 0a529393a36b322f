// SIF commands between the processors, SIF DMA into the I/O processor's memory and its heap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/iop/iop.h"
#include "platform/sif/sif_cmd.h"

namespace {

// The header has to stay the first member, because the SIF reads a command's leading bytes as its
// header; the payload follows. Both handlers copy the whole struct out of raw bytes with memcpy
// instead of casting the pointer.
struct Packet {
  SifCmdHeader header;
  u32 word;
};

struct Received {
  std::vector<u32> words;
  std::vector<s32> ids;
};

TEST(SifCommands, APacketReachesTheReceiverOfItsNumberAndTheAnswerTheMainHandler) {
  iop::ResetForTest();
  // Static, since the handlers are lambdas without captures and can reach only variables of static
  // duration. The assignments below empty both records, so a repeated run starts clean.
  static Received iopSide;
  static Received eeSide;
  iopSide = {};
  eeSide = {};
  sif::SetIopCommandReceiver(
      3,
      [](void*, const void* data, s32 size) {
        Packet p;
        std::memcpy(&p, data, sizeof p);
        iopSide.words.push_back(p.word);
        iopSide.ids.push_back(p.header.cid);
        Packet answer{};
        // The answer goes out from inside the receiver: 41 arrives on number 3 and 42 returns on
        // number 2.
        answer.word = p.word + 1;
        sif::SendCommandToEe(2, &answer, sizeof answer);
      },
      nullptr);
  SifCmdHandlerData table[4];
  sceSifSetCmdBuffer(table, 4);
  sceSifAddCmdHandler(
      2,
      [](void* data, void*) {
        Packet p;
        std::memcpy(&p, data, sizeof p);
        eeSide.words.push_back(p.word);
      },
      nullptr);
  sceSifAddCmdHandler(
      9, [](void*, void*) {}, nullptr);  // outside the table: ignored
  Packet p{};
  p.word = 41;
  // The checks follow without any wait, so the whole round trip, answer included, has to be over
  // when this call returns.
  EXPECT_NE(sceSifSendCmd(3, &p, sizeof p, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(iopSide.words, std::vector<u32>{41});
  EXPECT_EQ(iopSide.ids, std::vector<s32>{3});
  EXPECT_EQ(eeSide.words, std::vector<u32>{42});
  EXPECT_EQ(sceSifSendCmd(5, &p, sizeof p, nullptr, nullptr, 0), 0u);  // nothing serves 5
  EXPECT_EQ(sceSifSendCmd(3, &p, 8, nullptr, nullptr, 0), 0u);         // shorter than a header
  EXPECT_FALSE(sif::SendCommandToEe(1, &p, sizeof p));
  // The table lives on this stack frame and must be unregistered before the test returns.
  sceSifSetCmdBuffer(nullptr, 0);
  sif::ClearIopCommandReceivers();
}

TEST(SifDma, CopiesIntoIopMemoryAndRefusesWhatDoesNotFit) {
  iop::ResetForTest();
  const u32 block = sceSifAllocIopHeap(1024);
  ASSERT_NE(block, 0u);
  const char text[] = "sound data";
  // sizeof counts the terminator, so 11 bytes are copied and the string comparison below finds its
  // end.
  SifDmaTransfer t{text, block, sizeof text, 0};
  const u32 id = sceSifSetDma(&t, 1);
  ASSERT_NE(id, 0u);
  EXPECT_LT(sceSifDmaStat(id), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(sif::IopPointer(block, sizeof text)), text);
  // Starts 4 bytes before the end of memory and wants 11, so 7 would lie outside.
  SifDmaTransfer outside{text, sif::kIopMemorySize - 4, sizeof text, 0};
  EXPECT_EQ(sceSifSetDma(&outside, 1), 0u);
  EXPECT_EQ(sif::IopPointer(sif::kIopMemorySize, 1), nullptr);
}

TEST(SifIopHeap, AllocatesAlignedBlocksReusesFreedOnesAndEmptiesOnReboot) {
  iop::ResetForTest();
  const u32 total = sif::IopHeapFreeBytes();
  const u32 a = sceSifAllocIopHeap(100);
  const u32 b = sceSifAllocIopHeap(100);
  EXPECT_EQ(a % 64, 0u);
  // 100 bytes round up to two units of 64, which is 128 per block and 256 for both.
  EXPECT_EQ(b, a + 128);
  EXPECT_EQ(sif::IopHeapFreeBytes(), total - 256);
  EXPECT_EQ(sceSifFreeIopHeap(a), 0);
  EXPECT_EQ(sceSifFreeIopHeap(a), -1);
  // The freed block is reused from its start, even for a smaller request.
  EXPECT_EQ(sceSifAllocIopHeap(64), a);
  EXPECT_EQ(sceSifAllocIopHeap(sif::kIopMemorySize), 0u);
  sceSifRebootIop("rom0:UDNL");
  EXPECT_EQ(sif::IopHeapFreeBytes(), total);
}

}  // namespace

/*
 * Checks where debug text ends up and in what shape: plain prints, numbered channels, the cuts
 * made to long text, and the fallback when no host is attached. The host flag and the channel
 * records outlive a single test, so the fixture sets them up before each test and again after it.
 * Tests read the text back through a ScopedDebugCapture, either per stream or as a whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/debug_output.h"

namespace {

// Every test leaves the debug host attached and the channels open, as the program runs.
class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the opening, since channels opened without a host stay closed.
    SetDebugHostAttached(true);
    // Swallows the newlines and banners that opening prints.
    ScopedDebugCapture quiet;
    OpenDebugChannels();
  }
  void TearDown() override {
    // Needed because a test may end with the host detached and its channels closed.
    SetDebugHostAttached(true);
    ScopedDebugCapture quiet;
    OpenDebugChannels();
  }
};

TEST_F(DebugOutputTest, DebugPrintfWritesTheFormattedTextUnchanged) {
  ScopedDebugCapture capture;
  DebugPrintf("100%% done, %d of %s\n", 3, "three");
  // A % sign inside an argument is plain text; only the format string is interpreted.
  DebugPrintf("%s", "a text with a % sign");
  EXPECT_EQ(capture.Stream(kDebugPrintStream), "100% done, 3 of three\na text with a % sign");
}

TEST_F(DebugOutputTest, DebugPrintfCutsAt2047Characters) {
  const std::string longText(5000, 'x');
  ScopedDebugCapture capture;
  DebugPrintf("%s", longText.c_str());
  EXPECT_EQ(capture.Text(), std::string(kDebugPrintBufferSize - 1, 'x'));
}

TEST_F(DebugOutputTest, ChannelNumbersOutsideTheRangeMeanChannel0) {
  for (int channel : {12, 10, -1, -100}) {
    ScopedDebugCapture capture;
    // Only the destination falls back to channel 0; the text still shows the number asked for.
    DebugChannelPrintf(channel, "line %d\n", channel);
    EXPECT_EQ(capture.Stream(0), "line " + std::to_string(channel) + "\n") << channel;
  }
}

TEST_F(DebugOutputTest, EachOpenChannelIsItsOwnSink) {
  ScopedDebugCapture capture;
  for (int n = 0; n < kDebugChannelCount; ++n) DebugChannelPrintf(n, "on %d\n", n);
  for (int n = 0; n < kDebugChannelCount; ++n) EXPECT_EQ(capture.Stream(n), "on " + std::to_string(n) + "\n");
  EXPECT_EQ(capture.Stream(kDebugPrintStream), "");
}

TEST_F(DebugOutputTest, WithoutAHostOnlyChannel0IsSeen) {
  SetDebugHostAttached(false);
  ScopedDebugCapture capture;
  OpenDebugChannels();  // the host refuses: every channel stays closed
  // Drops whatever the opening printed, so that only the loop's text is compared.
  capture.Clear();
  for (int n = 0; n < kDebugChannelCount; ++n) DebugChannelPrintf(n, "text %d\n", n);
  EXPECT_EQ(capture.Text(), "text 0\n");
  // With its channel closed, channel 0's text goes to the stream DebugPrintf uses, while the other
  // channels' text is dropped.
  EXPECT_EQ(capture.Stream(kDebugPrintStream), "text 0\n");
  for (int n = 0; n < kDebugChannelCount; ++n) EXPECT_LT(GetDebugChannel(n).mHandle, 0);
}

TEST_F(DebugOutputTest, OpeningPrintsNewlinesThenTheBanners) {
  ScopedDebugCapture capture;
  OpenDebugChannels();
  EXPECT_EQ(capture.Stream(kDebugPrintStream), std::string(10, '\n'));
  for (int n = 0; n < kDebugChannelCount; ++n) {
    EXPECT_EQ(capture.Stream(n),
              "EE" + std::to_string(n) + ":--------------------------------------------------------\n");
    EXPECT_GE(GetDebugChannel(n).mHandle, 0);
  }
}

TEST_F(DebugOutputTest, PacketHeaderFollowsTheHostLayout) {
  ScopedDebugCapture capture;
  DebugChannelPrintf(3, "heap %d\n", 5);
  const DebugChannel& record = GetDebugChannel(3);
  // The length counts the 12 header bytes plus the 7 characters of "heap 5\n", without a
  // terminating null.
  EXPECT_EQ(record.mHeader.mLength, 12 + 7);
  EXPECT_EQ(record.mHeader.mReserved0, 0);
  EXPECT_EQ(record.mHeader.mProtocol, 0x213);
  EXPECT_EQ(record.mPacket[6], 0x45);
  EXPECT_EQ(record.mPacket[7], 0x48);
  EXPECT_EQ(record.mHeader.mReserved1, 0u);
  EXPECT_EQ(std::memcmp(record.mPacket + 12, "heap 5\n", 7), 0);
  EXPECT_LT(record.mPending, 0);  // the send is finished
}

TEST_F(DebugOutputTest, ChannelTextIsCutTo1012Bytes) {
  const std::string longText(3000, 'y');
  ScopedDebugCapture capture;
  DebugChannelPrintf(5, "%s", longText.c_str());
  EXPECT_EQ(capture.Stream(5), std::string(kDebugPacketTextMax, 'y'));
  // A full packet is 12 header bytes and 1012 of text, 1024 together.
  EXPECT_EQ(GetDebugChannel(5).mHeader.mLength, kDebugPacketSize);
}

TEST_F(DebugOutputTest, FormatStringFormatsIntoTheCallersBuffer) {
  char buffer[64];
  // The result counts characters without the null: 7 for mem_out, 1 for the digit and 4 for .csv.
  EXPECT_EQ(FormatString(buffer, "%s%d.csv", "mem_out", 3), 12);
  EXPECT_STREQ(buffer, "mem_out3.csv");
}

TEST_F(DebugOutputTest, CapturesNestAndRestoreTheirSink) {
  ScopedDebugCapture outer;
  {
    ScopedDebugCapture inner;
    DebugPrintf("inner\n");
    EXPECT_EQ(inner.Text(), "inner\n");
  }
  DebugPrintf("outer\n");
  // The inner text is absent here, so a nested capture keeps its text to itself and hands the sink
  // back when its scope ends.
  EXPECT_EQ(outer.Text(), "outer\n");
}

}  // namespace

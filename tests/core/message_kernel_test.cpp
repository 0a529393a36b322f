#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "core/message_kernel.h"

namespace {

// A handler that logs its name and runs an optional action inside Handle.
class LogHandler : public MESSAGE_HANDLER {
 public:
  LogHandler(std::vector<std::string>* log, std::string name) : mpLog(log), mName(std::move(name)) {}
  void Handle(void* record) override {
    mpLog->push_back(mName);
    mpLastRecord = record;
    if (mAction) mAction();
  }
  std::vector<std::string>* mpLog;
  std::string mName;
  void* mpLastRecord = nullptr;
  std::function<void()> mAction;
};

class MessageKernelTest : public ::testing::Test {
 protected:
  MESSAGE_CHAINS mChains;
  std::vector<std::string> mLog;
  LogHandler mH1{&mLog, "H1"};
  LogHandler mH2{&mLog, "H2"};
  LogHandler mH3{&mLog, "H3"};

  void ChainAll(int id) {
    mChains.ChainHandler(id, &mH1);
    mChains.ChainHandler(id, &mH2);
    mChains.ChainHandler(id, &mH3);
  }
  std::vector<std::string> Send(int id, void* record = nullptr) {
    mLog.clear();
    mChains.ExecuteChain(id, record);
    return mLog;
  }
  using Names = std::vector<std::string>;
};

TEST_F(MessageKernelTest, HandlersAreCalledInChainOrderWithTheRecord) {
  ChainAll(CAR_UPDATED);
  int record = 42;
  EXPECT_EQ(Send(CAR_UPDATED, &record), (Names{"H1", "H2", "H3"}));
  EXPECT_EQ(mH1.mpLastRecord, &record);
  EXPECT_EQ(mH3.mpLastRecord, &record);
  // Other ids are untouched.
  EXPECT_TRUE(Send(LAP_COMPLETED).empty());
}

TEST_F(MessageKernelTest, SendingWithNoHandlersDoesNothing) {
  ScopedDebugCapture capture;
  EXPECT_TRUE(Send(QUIT_GAME).empty());
  EXPECT_EQ(capture.Text(), "");
}

// Chaining a handler that is already in the chain, at each position.
class DoubleChainTest : public MessageKernelTest, public ::testing::WithParamInterface<int> {};

TEST_P(DoubleChainTest, SecondChainingIsRefusedAndLeavesOneEntry) {
  ChainAll(LAP_COMPLETED);
  LogHandler* handlers[] = {&mH1, &mH2, &mH3};
  ScopedDebugCapture capture;
  mChains.ChainHandler(LAP_COMPLETED, handlers[GetParam()]);
  EXPECT_EQ(capture.Text(), "# ATTEMPT TO CHAIN HANDLER TWICE MESSAGE\n");
  EXPECT_EQ(Send(LAP_COMPLETED), (Names{"H1", "H2", "H3"}));
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, DoubleChainTest, ::testing::Values(0, 1, 2));

// Chaining a handler that is on another message's chain, at each position of that chain: the last
// handler's link is null like an unchained one's, so only its mark tells that it is on a chain.
class OtherChainTest : public MessageKernelTest, public ::testing::WithParamInterface<int> {};

TEST_P(OtherChainTest, ChainingToASecondMessageIsRefusedAndTheFirstChainStaysWhole) {
  ChainAll(LAP_COMPLETED);
  LogHandler other{&mLog, "other"};
  mChains.ChainHandler(SPLIT_CROSSED, &other);
  LogHandler* handlers[] = {&mH1, &mH2, &mH3};
  LogHandler* h = handlers[GetParam()];
  ScopedDebugCapture capture;
  mChains.ChainHandler(SPLIT_CROSSED, h);
  EXPECT_EQ(capture.Text(), "# ATTEMPT TO CHAIN HANDLER ALREADY CHAINED TO LAP_COMPLETED\n");
  // Every handler after it still hears the first message; the second is unchanged.
  EXPECT_EQ(Send(LAP_COMPLETED), (Names{"H1", "H2", "H3"}));
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"other"}));
  // Unchained from the first message, it may join the second.
  mChains.UnchainHandler(LAP_COMPLETED, h);
  capture.Clear();
  mChains.ChainHandler(SPLIT_CROSSED, h);
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"other", h->mName}));
  Names rest;
  for (LogHandler* x : handlers)
    if (x != h) rest.push_back(x->mName);
  EXPECT_EQ(Send(LAP_COMPLETED), rest);
  mChains.UnchainHandler(SPLIT_CROSSED, &other);
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, OtherChainTest, ::testing::Values(0, 1, 2));

TEST_F(MessageKernelTest, AHandlerUnchainedDuringASendMayJoinAnotherChain) {
  ChainAll(SPLIT_CROSSED);
  mH2.mAction = [&] { mChains.UnchainHandler(SPLIT_CROSSED, &mH2); };
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"H1", "H2", "H3"}));
  mH2.mAction = nullptr;
  // Its link still points at its former successor; chaining it elsewhere starts a fresh link.
  ScopedDebugCapture capture;
  mChains.ChainHandler(LAP_COMPLETED, &mH2);
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(Send(LAP_COMPLETED), (Names{"H2"}));
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"H1", "H3"}));
}

TEST_F(MessageKernelTest, FirstHandlerUnchainingItselfEndsTheRunningSend) {
  ChainAll(SPLIT_CROSSED);
  mH1.mAction = [&] { mChains.UnchainHandler(SPLIT_CROSSED, &mH1); };
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"H1"}));
  EXPECT_EQ(mH1.mpNext, nullptr);
  // The next send reaches the rest.
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"H2", "H3"}));
}

TEST_F(MessageKernelTest, MiddleHandlerUnchainingItselfLetsTheSendGoOn) {
  ChainAll(SPLIT_CROSSED);
  mH2.mAction = [&] { mChains.UnchainHandler(SPLIT_CROSSED, &mH2); };
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"H1", "H2", "H3"}));
  // Its own link stays as it was.
  EXPECT_EQ(mH2.mpNext, &mH3);
  EXPECT_EQ(Send(SPLIT_CROSSED), (Names{"H1", "H3"}));
}

TEST_F(MessageKernelTest, UnchainingOutsideASend) {
  struct Case {
    int remove;
    std::vector<std::string> left;
  };
  const Case cases[] = {{0, {"H2", "H3"}}, {1, {"H1", "H3"}}, {2, {"H1", "H2"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove);
    mChains.Clear();
    ChainAll(GAME_PAUSED);
    LogHandler* handlers[] = {&mH1, &mH2, &mH3};
    ScopedDebugCapture capture;
    mChains.UnchainHandler(GAME_PAUSED, handlers[c.remove]);
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(Send(GAME_PAUSED), c.left);
    // Chaining it again appends it at the end.
    mChains.ChainHandler(GAME_PAUSED, handlers[c.remove]);
    auto expected = c.left;
    expected.push_back(handlers[c.remove]->mName);
    EXPECT_EQ(Send(GAME_PAUSED), expected);
  }
}

TEST_F(MessageKernelTest, UnchainingAHandlerThatIsNotChainedPrintsTheMessageName) {
  mChains.ChainHandler(CAR_UPDATED, &mH1);
  ScopedDebugCapture capture;
  mChains.UnchainHandler(CAR_UPDATED, &mH2);
  EXPECT_EQ(capture.Text(), "# ATTEMPT TO DECOUPLE HANDLER THAT DOES NOT EXIST IN CHAIN CAR_UPDATED\n");
  capture.Clear();
  mChains.UnchainHandler(VOL_SET_DURING_BREAKAWAY_CAM, &mH2);  // empty chain
  EXPECT_EQ(capture.Text(),
            "# ATTEMPT TO DECOUPLE HANDLER THAT DOES NOT EXIST IN CHAIN VOL_SET_DURING_BREAKAWAY_CAM\n");
  EXPECT_EQ(Send(CAR_UPDATED), (Names{"H1"}));
}

TEST_F(MessageKernelTest, IdZeroIsNeverDelivered) {
  // Even a handler placed in chain 0 by hand is not called.
  mChains.mpChains[NO_MESSAGE] = &mH1;
  EXPECT_TRUE(Send(NO_MESSAGE).empty());
}

TEST_F(MessageKernelTest, IdZeroMisuseIsReported) {
  ScopedDebugCapture capture;
  mChains.UnchainHandler(NO_MESSAGE, &mH1);
  EXPECT_EQ(capture.Text(), "# ATTEMPT TO DECOUPLE NONE EXISTANT MESSAGE CHAIN NO_MESSAGE\n");
  capture.Clear();
  // No dynamic chains are handed out: no chain of a real message is touched.
  ChainAll(EXAMPLE_DATA_UPDATED);
  LogHandler extra{&mLog, "extra"};
  mChains.ChainHandler(NO_MESSAGE, &extra);
  EXPECT_EQ(capture.Text(), "# ATTEMPT TO CHAIN HANDLER TO NO_MESSAGE\n");
  EXPECT_EQ(Send(EXAMPLE_DATA_UPDATED), (Names{"H1", "H2", "H3"}));
  for (int id = 0; id < MESSAGE_CHAINS::kChainCount; ++id) {
    if (id == EXAMPLE_DATA_UPDATED) continue;
    EXPECT_EQ(mChains.mpChains[id], nullptr) << id;
  }
}

TEST_F(MessageKernelTest, ALoopedHandlerIsReportedWithTheId) {
  mChains.ChainHandler(CAR_UPDATED, &mH1);
  mH1.mpNext = &mH1;  // a one-element loop, as a corrupted chain would have
  ScopedDebugCapture capture;
  mChains.ChainHandler(CAR_UPDATED, &mH2);
  EXPECT_EQ(capture.Text(), "# MESSAGE CHAIN LOOPED 3\n");
  EXPECT_EQ(mChains.mpChains[CAR_UPDATED], &mH1);
  EXPECT_EQ(mH1.mpNext, &mH1);
  mH1.mpNext = nullptr;
}

TEST_F(MessageKernelTest, HandlerChainedDuringTheSendIsCalledByIt) {
  mChains.ChainHandler(FADE_GENERATED, &mH1);
  mH1.mAction = [&] { mChains.ChainHandler(FADE_GENERATED, &mH2); };
  EXPECT_EQ(Send(FADE_GENERATED), (Names{"H1", "H2"}));
}

TEST_F(MessageKernelTest, NestedSendsRunDepthFirst) {
  mChains.ChainHandler(LAP_COMPLETED, &mH1);
  mChains.ChainHandler(LAP_COMPLETED, &mH2);
  mChains.ChainHandler(PERSONAL_FASTEST_LAP, &mH3);
  mH1.mAction = [&] { mChains.ExecuteChain(PERSONAL_FASTEST_LAP, nullptr); };
  EXPECT_EQ(Send(LAP_COMPLETED), (Names{"H1", "H3", "H2"}));
}

TEST_F(MessageKernelTest, IdsOutsideTheTableAreRefused) {
  for (int id : {-1, MESSAGE_CHAINS::kChainCount, 100000}) {
    SCOPED_TRACE(id);
    ScopedDebugCapture capture;
    mChains.ChainHandler(id, &mH1);
    mChains.ExecuteChain(id, nullptr);
    mChains.UnchainHandler(id, &mH1);
    const std::string line = "# MESSAGE ID OUT OF RANGE " + std::to_string(id) + "\n";
    EXPECT_EQ(capture.Text(), line + line + line);
    EXPECT_TRUE(mLog.empty());
  }
  // Chains between the last message and the table's end are ordinary chains.
  mChains.ChainHandler(255, &mH1);
  EXPECT_EQ(Send(255), (Names{"H1"}));
}

TEST_F(MessageKernelTest, ClearEmptiesEveryChain) {
  ChainAll(CAR_UPDATED);
  mChains.mNextDynamicChain = 17;
  mChains.Clear();
  EXPECT_TRUE(Send(CAR_UPDATED).empty());
  EXPECT_EQ(mChains.mNextDynamicChain, 1);
  // Its handlers are on no chain: each may be chained to any message again.
  ScopedDebugCapture capture;
  ChainAll(LAP_COMPLETED);
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(Send(LAP_COMPLETED), (Names{"H1", "H2", "H3"}));
}

TEST_F(MessageKernelTest, ClearEndsTheWalkOfALoopedChain) {
  mChains.ChainHandler(CAR_UPDATED, &mH1);
  mChains.ChainHandler(CAR_UPDATED, &mH2);
  mH2.mpNext = &mH1;  // a longer loop than the one chaining detects
  mChains.Clear();
  EXPECT_EQ(mChains.mpChains[CAR_UPDATED], nullptr);
  mChains.ChainHandler(LAP_COMPLETED, &mH2);
  EXPECT_EQ(Send(LAP_COMPLETED), (Names{"H2"}));
}

TEST(MessageKernelGlobal, TheProgramTableExistsAndStartsEmpty) {
  ASSERT_NE(gpMessageChains, nullptr);
  EXPECT_EQ(gpMessageChains->mNextDynamicChain, 1);
}

TEST(MessageNames, SampleIdsHaveTheirNames) {
  struct Case {
    int id;
    const char* name;
  };
  const Case cases[] = {
      {0, "NO_MESSAGE"},
      {3, "CAR_UPDATED"},
      {8, "STATUS_REINIT"},
      {9, "STATUS_CLEAN_AND_INIT"},
      {57, "LAP_COMPLETED"},
      {58, "REINIT_GAMESTATE"},
      {67, "EVENT_OCCURED"},
      {68, "STATUS_READY_TO_CLEAN"},
      {100, "QUIT_GAME"},
      {103, "ACCELERATE_TIME"},
      {152, "START_AUDIO_DEGUG0"},
      {165, "START_AUDIO_DEGUG13"},
      {166, "OVERIDE_PRES_CAMERAS"},
      {200, "ZETH_SPORTS_CARD_AWARDED"},
      {212, "VOL_SET_DURING_BREAKAWAY_CAM"},
      // The end marker and everything outside the table are unknown.
      {213, "Unknown Message ID"},
      {-1, "Unknown Message ID"},
      {255, "Unknown Message ID"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetMessageName(c.id), c.name) << c.id;
}

TEST(MessageNames, EveryIdHasADistinctName) {
  std::set<std::string> names;
  for (int id = 0; id < GAMEMESSAGES_LIMIT; ++id) {
    const char* name = GetMessageName(id);
    ASSERT_NE(name, nullptr);
    EXPECT_STRNE(name, "Unknown Message ID") << id;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 213u);
  EXPECT_EQ(kMessageIdCount, 213);
}

}  // namespace

// The two request operations and the say-once table.
#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

// Calls the two request functions directly. An accepted request reaches mpRequests within the
// call, so the tests need a Tick just for the messages that change the player or the say-once
// table.
class RequestTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    Init();
    mpRequests->Clear();
  }
  void Ask(int32_t phrase, int32_t sayOnce, bool ifReady = false) {
    const CommentaryRequest r = MakeRequest(phrase);
    if (ifReady)
      mpDirector->RequestPhraseIfReady(&r, sayOnce);
    else
      mpDirector->RequestPhrase(&r, sayOnce);
  }
};

TEST_F(RequestTest, PhraseIdsOutsideTheTableAreRefusedWithoutTrace) {
  // 654 is the last valid id. Each bad id is tried plainly, with say-once and through the
  // readiness path, where Ready(1) makes sure that the refusal is due to the id.
  for (int32_t id : {-1, -2, 655, 1000, INT32_MIN}) {
    Ask(id, 0);
    Ask(id, 1);
    Ready(1);
    Ask(id, 0, true);
  }
  EXPECT_TRUE(mpRequests->mRequests.empty());
  for (int32_t id : {0, 387, 388, 554, 555, 654}) Ask(id, 0);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{0, 387, 388, 554, 555, 654}));
}

TEST_F(RequestTest, TheRecordReachesTheReceiverWhole) {
  CommentaryRequest r = MakeRequest(300, kKindUrgent);
  r.mCircuit = 7;
  r.mDriver = 12;
  r.mSecondDriver = 13;
  r.mNumber = 2;
  r.mPosition = 5;
  r.mTeam = 6;
  r.mSecondTeam = 4;
  r.mDriverFirstName = 1;
  r.mVariant = 3;
  r.mLaps = 19;
  mpDirector->RequestPhrase(&r, 0);
  ASSERT_EQ(mpRequests->mRequests.size(), 1u);
  // Compares the whole record byte by byte, so a field lost or changed on the way fails the test.
  EXPECT_EQ(std::memcmp(&mpRequests->mRequests[0], &r, sizeof r), 0);
}

TEST_F(RequestTest, SayOnceHoldsUntilThePlayersNextSplit) {
  // The player is moved to car 4 so that a split of car 7 is another car's and leaves phrase 120
  // blocked, while one of car 4 releases it.
  SetPlayer(4);
  Tick();
  Ask(120, 1);
  Ask(120, 1);
  EXPECT_EQ(mpRequests->Phrases().size(), 1u);
  // Another car's split leaves the table alone.
  SendWords(SPLIT_DIFFERENCE_INFO, {7, 30000, 0});
  Tick();
  Ask(120, 1);
  EXPECT_EQ(mpRequests->Phrases().size(), 1u);
  SendWords(SPLIT_DIFFERENCE_INFO, {4, 30000, 0});
  Tick();
  Ask(120, 1);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{120, 120}));
}

TEST_F(RequestTest, APhraseSentWithoutSayOnceStillBlocksALaterSayOnceRequest) {
  // A request without say-once ignores the mark but still sets it: the second goes through, the
  // third is blocked, and ReInit clears the table.
  Ask(50, 0);
  Ask(50, 0);
  Ask(50, 1);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{50, 50}));
  mpDirector->ReInit();
  Ask(50, 1);
  EXPECT_EQ(mpRequests->Phrases().size(), 3u);
}

TEST_F(RequestTest, IfReadyFollowsTheLastReadinessWord) {
  Ask(60, 0, true);  // no READY_FOR_COMMENTARY yet: busy
  EXPECT_TRUE(mpRequests->mRequests.empty());
  Ready(1);
  Ask(60, 0, true);
  Ready(0);  // overwrites the 1 at once
  Ask(61, 0, true);
  Ready(1);
  // The refusal of 61 just before left no mark, so this request passes; the repeat after it is
  // stopped by the say-once table.
  Ask(61, 1, true);
  Ask(61, 1, true);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{60, 61}));
}

TEST_F(RequestTest, ARefusedIfReadyRequestDoesNotMarkThePhrase) {
  // Refused because no readiness has arrived. If the mark were set before the readiness check, the
  // second request would be lost as well.
  Ask(70, 1, true);
  Ready(1);
  Ask(70, 1, true);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{70}));
}

TEST_F(RequestTest, TwoRequestsInOneTickBothReachTheQueue) {
  Ask(80, 1);
  Ask(81, 1);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{80, 81}));
}

TEST_F(RequestTest, ANullRequestIsIgnored) {
  mpDirector->RequestPhrase(nullptr, 0);
  Ready(1);
  mpDirector->RequestPhraseIfReady(nullptr, 1);
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

}  // namespace
}  // namespace commtest

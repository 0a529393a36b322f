// The camera script's grid walk: the director's readiness and its call of a grid slot's driver.
#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

class GridWalkTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    Init();
    mpRequests->Clear();
  }
};

TEST_F(GridWalkTest, ReadyWhileThePlaybackIsIdle) {
  Ready(0);
  EXPECT_FALSE(mpDirector->GridWalkReady());
  Ready(1);
  EXPECT_TRUE(mpDirector->GridWalkReady());
}

TEST_F(GridWalkTest, EachCallNamesTheCarsDriverAtOnceEvenWhenBusy) {
  mpDirector->mStartSeat[3] = 14;
  Ready(0);
  mpDirector->AnnounceGridDriver(3);
  mpDirector->AnnounceGridDriver(3);
  ASSERT_EQ(mpRequests->mRequests.size(), 2u) << "not said once only";
  const CommentaryRequest& r = mpRequests->mRequests[0];
  EXPECT_EQ(r.mDriver, 14);
  EXPECT_EQ(r.mKind, kKindUrgent);
  EXPECT_TRUE(IsValidPhrase(r.mPhraseId));
  EXPECT_LT(r.mPhraseId, kFirstCommentatorPhrase);
}

}  // namespace
}  // namespace commtest

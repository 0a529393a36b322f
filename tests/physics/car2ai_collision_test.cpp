/*
 * Checks a collision handler that reads two positions from a record and writes a push of length
 * 0.1 on the first, directed away from the second. Handle is called directly for the arithmetic,
 * then through the message chain for registration. The captured debug text shows whether the
 * handler ran, and how often.
 */
#include "physics/car2ai_collision.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/debug_output.h"
#include "core/messages.h"

namespace {

GameplayCollCarAICar MakeRecord(const float a[3], const float b[3]) {
  GameplayCollCarAICar r{};
  for (int i = 0; i < 3; ++i) {
    r.FirstPosition()[i] = a[i];
    r.SecondPosition()[i] = b[i];
  }
  // A marker in the fourth component, which shows whether Handle writes past the three it owns.
  r.Response()[3] = 7.0f;
  return r;
}

struct ResponseCase {
  float a[3];
  float b[3];
  float expected[3];
};

class Car2AIResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(Car2AIResponse, PushesFirstAwayFromSecond) {
  const ResponseCase& c = GetParam();
  GameplayCollCarAICar r = MakeRecord(c.a, c.b);
  GameCar2AIColHandler h;
  ScopedDebugCapture capture;
  h.Handle(&r);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.Response()[i], c.expected[i], 1e-6f) << i;
  EXPECT_EQ(r.Response()[3], 7.0f);  // w is the sender's
  EXPECT_EQ(capture.Text(), "Collision\n");
}

INSTANTIATE_TEST_SUITE_P(Positions, Car2AIResponse,
                         testing::Values(ResponseCase{{0, 0, 0}, {1, 0, 0}, {-0.1f, 0, 0}},
                                         ResponseCase{{5, 2, 3}, {4, 2, 3}, {0.1f, 0, 0}},
                                         ResponseCase{{0, 0, 0}, {0, 0, 20}, {0, 0, -0.1f}},
                                         ResponseCase{{1, 1, 1}, {4, 5, 1}, {-0.06f, -0.08f, 0}},
                                         ResponseCase{{0, 0, 0}, {0, 1e-20f, 0}, {0, -0.1f, 0}}));

TEST(Car2AIResponseEdge, CoincidentPositionsLeaveTheResponse) {
  const float p[3] = {3, 4, 5};
  GameplayCollCarAICar r = MakeRecord(p, p);
  // Equal positions have no direction and normalising them would divide by zero, so these values
  // must survive, though the text is still printed.
  r.Response()[0] = 1.5f;
  r.Response()[1] = -2.5f;
  r.Response()[2] = 0.25f;
  GameCar2AIColHandler h;
  ScopedDebugCapture capture;
  h.Handle(&r);
  EXPECT_EQ(r.Response()[0], 1.5f);
  EXPECT_EQ(r.Response()[1], -2.5f);
  EXPECT_EQ(r.Response()[2], 0.25f);
  EXPECT_FALSE(std::isnan(r.Response()[0]));
  EXPECT_EQ(capture.Text(), "Collision\n");
}

TEST(Car2AIHandlerChain, InitChainsCleanUnchains) {
  // A shared instance, so the test has to end with it unchained.
  GameCar2AIColHandler& h = TheGameCar2AIColHandler();
  const float a[3] = {0, 0, 0};
  const float b[3] = {1, 0, 0};
  GameplayCollCarAICar r = MakeRecord(a, b);

  h.Init();
  EXPECT_TRUE(h.mChained);
  h.Init();  // a second Init does not chain twice
  h.Update();
  {
    ScopedDebugCapture capture;
    gpMessageChains->ExecuteChain(GAMEPLAY_COLL_CAR_AICAR, &r);
    EXPECT_EQ(capture.Text(), "Collision\n");  // called once
  }
  EXPECT_NEAR(r.Response()[0], -0.1f, 1e-6f);

  h.Clean();
  EXPECT_FALSE(h.mChained);
  // A value the handler would overwrite if it were still chained.
  r.Response()[0] = 9.0f;
  {
    ScopedDebugCapture capture;
    gpMessageChains->ExecuteChain(GAMEPLAY_COLL_CAR_AICAR, &r);
    EXPECT_EQ(capture.Text(), "");
  }
  EXPECT_EQ(r.Response()[0], 9.0f);
  h.Clean();  // cleaning twice is harmless
}

}  // namespace

/*
 * Turns instructor messages into phrases by table lookup. Init chains four handlers, one per
 * message, and Update polls their received flags, looks up the phrase for the challenge, result or
 * mode in the record, and passes it to Say, which drops empty lookups. The lookups are static and
 * check their index, so an out-of-range number ends in silence and not in a read past a table.
 */
#include "commentary/instructor_remarks.h"

#include "commentary/commentary_update.h"

namespace GameUpdateCommentary {

namespace {

constexpr int32_t kChallengeCount = 37;
constexpr int32_t kFullTextChallenges = 20;  // challenges 20..36 have a short text only

// Per challenge 0..19: {full, short}.
constexpr int32_t kDescriptions[kFullTextChallenges][2] = {
    {564, 565}, {555, 556}, {560, 561}, {557, 558}, {562, 563}, {571, 572}, {569, 570},
    {566, 567}, {573, 574}, {575, 576}, {583, 584}, {578, 579}, {581, 582}, {585, 586},
    {587, 588}, {597, 598}, {603, 604}, {591, 592}, {594, 595}, {600, 601},
};
// Short texts of challenges 20..36.
constexpr int32_t kLateShortDescriptions[kChallengeCount - kFullTextChallenges] = {
    620, 630, 616, 628, 608, 606, 622, 610, 626, 618, 632, 612, 614, 634, 624, 638, 636,
};
// Each challenge's own result phrase.
constexpr int32_t kOwnResults[kChallengeCount] = {
    559, 559, 559, 559, 559, 568, 568, 568, 649, 649, 577, 577, 580, 589, 589, 590, 593, 596, 599,
    602, 619, 629, 615, 627, 607, 605, 621, 609, 625, 617, 631, 611, 613, 633, 623, 637, 635,
};
constexpr int32_t kGameModeDescriptions[10] = {647, 644, 646, 648, 645, 652, 653, 654, 650, 651};

// Result codes of INSTRUCTOR_COMM_PASS_FAIL.
enum ResultCode : int32_t { kResult0 = 0, kResult1, kResult2, kResult3, kResult4, kResult5, kOwnResult };
// The size is kOwnResult, so that code has no entry here and ResultPhrase takes it from the
// per-challenge table. Result 2 has no phrase of its own.
constexpr int32_t kResultPhrases[kOwnResult] = {643, 642, kNoPhrase, 640, 639, 641};

bool InRange(int32_t n, int32_t count) { return n >= 0 && n < count; }

}  // namespace

int32_t CInstructor::FullDescription(int32_t n) {
  return InRange(n, kFullTextChallenges) ? kDescriptions[n][0] : kNoPhrase;
}

// Two tables cover the range: challenge 19 reads the second column of the first table, while
// challenge 20 reads entry 0 of the late table, which is 620.
int32_t CInstructor::ShortDescription(int32_t n) {
  if (InRange(n, kFullTextChallenges)) return kDescriptions[n][1];
  if (InRange(n, kChallengeCount)) return kLateShortDescriptions[n - kFullTextChallenges];
  return kNoPhrase;
}

// The general phrase is looked up first and replaced when the challenge has its own. Challenge 3
// with result 4 gives 639; challenge 15 with result 4 is turned into kOwnResult and gives 590.
// Results 0 and 1 stay general for all challenges.
int32_t CInstructor::ResultPhrase(int32_t n, int32_t result) {
  int32_t phrase = InRange(result, kOwnResult) ? kResultPhrases[result] : kNoPhrase;
  // Challenges 12 and 15..36 answer their own result phrase in place of the three general ones.
  if (result >= kResult3 && result <= kResult5 && (n == 12 || (n >= 15 && n <= 36))) result = kOwnResult;
  if (result == kOwnResult && InRange(n, kChallengeCount)) phrase = kOwnResults[n];
  return phrase;
}

int32_t CInstructor::GameModeDescription(int32_t m) { return InRange(m, 10) ? kGameModeDescriptions[m] : kNoPhrase; }

// Init and Clean both build their list here, so what is chained and what is unchained cannot drift
// apart.
HandlerSet<4> CInstructor::Bindings() {
  return {{{INSTRUCTOR_COMM_CHALLENGE_DESC_FE, &mFrontendDescription},
           {INSTRUCTOR_COMM_CHALLENGE_DESC_IG, &mInGameDescription},
           {INSTRUCTOR_COMM_PASS_FAIL, &mResult},
           {INSTRUCTOR_COMM_GAME_MODE_DESC, &mGameMode}}};
}

void CInstructor::Init(CCommentaryUpdate* director) {
  Bindings().Chain();
  mpDirector = director;
  Reset();
}

// Drops messages still waiting, so Update does not speak them after a reset.
void CInstructor::Reset() {
  mFrontendDescription.mReceived = 0;
  mInGameDescription.mReceived = 0;
  mResult.mReceived = 0;
  mGameMode.mReceived = 0;
}

void CInstructor::Clean() { Bindings().Unchain(); }

void CInstructor::Say(int32_t phrase) {
  if (phrase == kNoPhrase) return;
  const CommentaryRequest r = MakeRequest(phrase);
  mpDirector->RequestPhrase(&r, 1);
}

// The four flags are tested independently, so one tick can request several phrases, in this order.
// A flag is cleared even when the lookup found nothing.
void CInstructor::Update() {
  if (mFrontendDescription.mReceived) {
    Say(FullDescription(mFrontendDescription.mData.mChallenge));
    mFrontendDescription.mReceived = 0;
  }
  if (mInGameDescription.mReceived) {
    Say(ShortDescription(mInGameDescription.mData.mChallenge));
    mInGameDescription.mReceived = 0;
  }
  if (mResult.mReceived) {
    Say(ResultPhrase(mResult.mData.mChallenge, mResult.mData.mResult));
    mResult.mReceived = 0;
  }
  if (mGameMode.mReceived) {
    Say(GameModeDescription(mGameMode.mData.mGameMode));
    mGameMode.mReceived = 0;
  }
}

}  // namespace GameUpdateCommentary

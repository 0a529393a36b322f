// The commentary request: one spoken phrase and the facts it names.
//
// Every remark of the two race commentators and of the driving instructor starts as a
// CommentaryRequest that a topic fills and hands to the director's RequestPhrase or
// RequestPhraseIfReady (commentary_update.h). The director sends it as COMMENTARY_SOUND; the
// record lives only for that send, and the playback side copies it whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GameUpdateCommentary {

// Phrase ids 0..654: the second commentator's, then the first commentator's, then the driving
// instructor's; the playback side picks the voice bank by the range.
constexpr int32_t kPhraseCount = 655;
constexpr int32_t kNoPhrase = -1;
constexpr int32_t kFirstCommentatorPhrase = 388;
constexpr int32_t kFirstInstructorPhrase = 555;

// What the playback side stores with a queued phrase; the director only passes it on.
enum RequestKind : int32_t {
  kKindAside = 1,     // a passing remark (qualifying traffic, leaders, milestones)
  kKindOrdinary = 2,  // most remarks
  kKindUrgent = 3,    // remarks about the player's own race: positions, pit calls, splits
};

struct CommentaryRequest {
  int32_t mPhraseId = kNoPhrase;
  int32_t mKind = kKindOrdinary;
  int32_t mGap = 0;      // index of the "ahead" and "behind" parts
  int32_t mCircuit = 0;  // circuit number 1..17
  int32_t mDriver = 0;   // seat index 0..21 of the driver named first
  int32_t mSecondDriver = 0;
  int32_t mNumber = 0;    // a count, a round number or a variant 1..3
  int32_t mPosition = 0;  // race position 1..22
  int32_t mTeam = 0;      // team index 0..10
  int32_t mSecondTeam = 0;
  int32_t mDriverFirstName = 0;  // non-zero: mDriver may be named by first name
  int32_t mSecondDriverFirstName = 0;
  int32_t mVariant = 0;  // 1..6, pit and penalty phrases
  int32_t mLaps = 0;     // 1..19
};
static_assert(sizeof(CommentaryRequest) == 56);
static_assert(offsetof(CommentaryRequest, mCircuit) == 12);
static_assert(offsetof(CommentaryRequest, mDriver) == 16);
static_assert(offsetof(CommentaryRequest, mPosition) == 28);
static_assert(offsetof(CommentaryRequest, mDriverFirstName) == 40);
static_assert(offsetof(CommentaryRequest, mLaps) == 52);

// A fresh request naming one phrase (every other fact 0, kind ordinary).
inline CommentaryRequest MakeRequest(int32_t phrase, int32_t kind = kKindOrdinary) {
  CommentaryRequest r;
  r.mPhraseId = phrase;
  r.mKind = kind;
  return r;
}

inline bool IsValidPhrase(int32_t phrase) { return phrase >= 0 && phrase < kPhraseCount; }

}  // namespace GameUpdateCommentary

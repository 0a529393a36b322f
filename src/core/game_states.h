// The values of the state keys every module reads: "GameState" and "PreviousGameState" choose
// what the modules run, "SessionType" the session of the race state. The keys hold them as
// 32-bit words; read a word with FromStateWord and write one with StateWord.
#pragma once

#include <cstdint>

enum class GameState : int32_t {
  kRace = 0,
  kFrontend = 1,
  kStartUp = 2,  // the preload before the first state: nothing is mounted or loaded
};

enum class SessionType : int32_t {
  CIRCUIT_PREVIEW = 0,
  TRAINING = 1,
  FREE_PRACTISE = 2,
  QUALIFY = 3,
  WARMUP = 4,
  RACE = 5,
  TIMETRIALS = 6,
  DEMOLOOP = 7,
  CHALLENGE = 8,
};
constexpr int32_t kSessionTypeCount = 9;

constexpr int32_t StateWord(GameState s) { return static_cast<int32_t>(s); }
constexpr int32_t StateWord(SessionType s) { return static_cast<int32_t>(s); }
// A word of a state key as its value (a word outside the enum stays what it is and matches no
// named value).
template <class State>
constexpr State FromStateWord(int32_t word) {
  return static_cast<State>(word);
}

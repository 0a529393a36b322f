// The driving instructor: challenge and game-mode descriptions and challenge results.
//
// CInstructor turns each of four instructor messages into one instructor phrase. It is the only
// topic the director also runs in the frontend.
#pragma once

#include <cstdint>

#include "commentary/commentary_handlers.h"

namespace GameUpdateCommentary {

class CCommentaryUpdate;

class CInstructor {
 public:
  virtual ~CInstructor() = default;
  void Init(CCommentaryUpdate* director);
  void Reset();
  void Clean();
  void Update();

  // The phrase tables (kNoPhrase where there is none).
  static int32_t FullDescription(int32_t challenge);
  static int32_t ShortDescription(int32_t challenge);
  static int32_t ResultPhrase(int32_t challenge, int32_t result);
  static int32_t GameModeDescription(int32_t mode);

  CCommentaryUpdate* mpDirector = nullptr;
  CHandler_INSTRUCTOR_COMM mFrontendDescription;
  CHandler_INSTRUCTOR_COMM mInGameDescription;
  CHandler_INSTRUCTOR_COMM mResult;
  CHandler_INSTRUCTOR_COMM mGameMode;

 private:
  HandlerSet<4> Bindings();
  void Say(int32_t phrase);
};

}  // namespace GameUpdateCommentary

// The program's wiring: every entry of the tables through which a subsystem reaches the ones above
// it is filled. An empty entry does nothing, so a forgotten one would pass unseen in a run.
#include <gtest/gtest.h>

#include "ai/ai_links.h"
#include "anim/anim_queries.h"
#include "cameras/camera_queries.h"
#include "core/kernel.h"
#include "core/platform_system.h"
#include "game/game_clock.h"
#include "game/game_foreign.h"
#include "game/rules/game_breakers.h"
#include "game/rules/race_rules.h"
#include "game/temp_fe.h"
#include "main/app/wiring.h"
#include "render/scene/scenery_links.h"

namespace {

TEST(ModuleWiring, FillsEveryServiceAndLink) {
  InstallModuleWiring();
  const PlatformSystemServices& s = gPlatformServices;
  EXPECT_NE(s.mSetVideoMode, nullptr);
  EXPECT_NE(s.mShowDisplay, nullptr);
  EXPECT_NE(s.mUploadVuMicrocode, nullptr);
  EXPECT_NE(s.mScreenDump, nullptr);
  EXPECT_NE(s.mStartControllers, nullptr);
  EXPECT_NE(s.mUpdateControllers, nullptr);
  EXPECT_NE(s.mFirstPadKeys, nullptr);
  EXPECT_NE(s.mFirstPlayerKeys, nullptr);

  EXPECT_NE(gPlatformLinks.mpDemoExitRequested, nullptr);
  EXPECT_NE(gPlatformLinks.mpLaunchLanguage, nullptr);
  EXPECT_NE(gPlatformLinks.mpTrackFolder, nullptr);
  EXPECT_NE(gPlatformLinks.mpInGameMenuShown, nullptr);

  const GameFrontendLinks& f = gFrontendLinks;
  EXPECT_NE(f.mInit, nullptr);
  EXPECT_NE(f.mReinit, nullptr);
  EXPECT_NE(f.mUpdate, nullptr);
  EXPECT_NE(f.mClean, nullptr);
  EXPECT_NE(f.mVariableTable, nullptr);
  EXPECT_NE(f.mDemoModeSetUp, nullptr);

  // Every member the other subsystems build runs its steps in the game module.
  for (int id = 0; id < static_cast<int>(GameForeignId::Count); ++id) {
    const GameForeignMember& m = GameForeign(static_cast<GameForeignId>(id));
    SCOPED_TRACE(m.mName);
    EXPECT_NE(m.mInit, nullptr);
    EXPECT_NE(m.mReinit, nullptr);
    EXPECT_NE(m.mUpdate, nullptr);
    EXPECT_NE(m.mClean, nullptr);
  }
  EXPECT_NE(gGameClockQueries.mBaseLineLapTime, nullptr);
  EXPECT_NE(gGameClockQueries.mFirstPlayerLapFraction, nullptr);
  EXPECT_NE(gGameClockQueries.mCarRacePosition, nullptr);
  EXPECT_NE(gAIWorldLinks.mGameplayMode, nullptr);
  EXPECT_NE(gAIWorldLinks.mRoundNumber, nullptr);
  EXPECT_NE(gAIWorldLinks.mCarContact, nullptr);
  EXPECT_NE(gAIWorldLinks.mGridAndPits, nullptr);
  EXPECT_NE(gAIWorldLinks.mSplitLines, nullptr);
  EXPECT_NE(gAIWorldLinks.mForecastWetness, nullptr);
  EXPECT_NE(gAIWorldLinks.mTeamMateCarNumber, nullptr);
  EXPECT_NE(gAIWorldLinks.mChallengeTask, nullptr);
  EXPECT_NE(gAIWorldLinks.mFlagMarshalPosition, nullptr);
  // The race rules' world and time sources.
  EXPECT_NE(gGameBreakerQueries.mWheels, nullptr);
  EXPECT_NE(gGameBreakerQueries.mPlayerType, nullptr);
  EXPECT_NE(gGameBreakerQueries.mBlockedStretch, nullptr);
  EXPECT_NE(gGameBreakerQueries.mFrame, nullptr);
  EXPECT_NE(gSlipstreamQueries.mNow, nullptr);
  EXPECT_NE(gSlipstreamQueries.mCar, nullptr);
  EXPECT_NE(gSlipstreamQueries.mAheadCar, nullptr);
  EXPECT_NE(gSlipstreamQueries.mGap, nullptr);
  EXPECT_NE(gSlipstreamQueries.mVibration, nullptr);
  EXPECT_NE(gSlipstreamQueries.mGameplayMode, nullptr);
  EXPECT_NE(gSlipstreamQueries.mBreakawayFinal, nullptr);
  EXPECT_NE(gSlipstreamInputControls, nullptr);
  EXPECT_NE(CBREAKAWAY_MANAGER::sNow, nullptr);
  EXPECT_NE(gInteractivePitsQueries.mBodyPartState, nullptr);
  EXPECT_NE(gFailureQueries.mChallengeEngineDemand, nullptr);
  EXPECT_NE(gCameraQueries.mGameplayMode, nullptr);
  // The scene modules' game-side words.
  EXPECT_NE(gSceneryLinks.PlayerIndexOfCar, nullptr);
  EXPECT_NE(gSceneryLinks.DemoMode, nullptr);
  // The animated people's reads of the race.
  const AnimQueries& a = gAnimQueries;
  for (const void* entry :
       {reinterpret_cast<const void*>(a.mGridSlot), reinterpret_cast<const void*>(a.mGarageSlot),
        reinterpret_cast<const void*>(a.mGround), reinterpret_cast<const void*>(a.mProjectToCentreLine),
        reinterpret_cast<const void*>(a.mCurrentWetness), reinterpret_cast<const void*>(a.mCutScenePlaying),
        reinterpret_cast<const void*>(a.mCarNoseState), reinterpret_cast<const void*>(a.mRaceTime),
        reinterpret_cast<const void*>(a.mRaceFinished), reinterpret_cast<const void*>(a.mLapsCompleted),
        reinterpret_cast<const void*>(a.mPitsOnLeft), reinterpret_cast<const void*>(a.mRoundNumber),
        reinterpret_cast<const void*>(a.mBoxCellMask), reinterpret_cast<const void*>(a.mGameRate),
        reinterpret_cast<const void*>(a.mGameTime)})
    EXPECT_NE(entry, nullptr);
  EXPECT_NE(gCameraQueries.mSlipstreamView, nullptr);
  EXPECT_NE(gGameBreakerQueries.mForceTVDirector, nullptr);
  Kernel::SetModules(nullptr);
}

}  // namespace

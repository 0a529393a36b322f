// The camera director: its rule files and script lists as parsed, and the choice among fake
// out-of-play cameras, the helicopter, the listed scripts and the game views by the rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cameras/camera_director.h"
#include "cameras/camera_queries.h"
#include "core/file_io.h"
#include "tests/cameras/camera_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/camera_script_writer.h"

namespace {

// The rule and script-list parsers are first fed plain strings; the fixture then writes the same
// kinds of text as files, lets a director load them and reads which view Update chose. A camera
// that can see the car starts at 50, each rule adds its weight times its condition, and the
// highest positive score wins. The chosen view may hand a script to the director's player, whose
// published camera record is checked after the player's own Update. The fake cameras ignore their
// arguments and answer visibility from a flag, so a test decides which of them can compete.
class FakeCamera : public COOPCameraBase {
 public:
  FakeCamera(const char* name, OopCameraKind kind = OopCameraKind::kStatic) {
    std::strncpy(mRecord.mName, name, sizeof mRecord.mName - 1);
    mKind = kind;
  }
  s32 IsValid(const Vec4&, s32, s32, s32) override { return mValid; }
  void Update(const Vec4&, const Vec4&, s32, f32) override {}
  s32 mValid = 1;
};

// The text mixes spaces, commas, both line endings and a last line without one, all of which must
// parse alike.
TEST(CameraDirectorRules, RuleLinesGiveConditionViewWeightAndPooledArguments) {
  CameraDirector d;
  const std::string rules =
      "// a comment: focuscaroffraceline helicam 1 1\r\n"
      "FocusCarOffRaceline HeliCam 60 9\n"
      "gamebreakerstage, gamebreakercam, 500, 1, -9999\n"
      "no keyword on this line\n"
      "prescamvalidontrackcam corner_2 -2.5 corner_1\n"
      "playerwonrace currentgameview";
  d.ParseRules(rules.c_str(), static_cast<s32>(rules.size()));
  // Six lines give four rules: the comment is skipped although it contains a keyword, and the line
  // without a keyword is dropped, so later rules move up in index.
  ASSERT_EQ(d.RuleCount(), 4);
  const CameraRule& heli = d.Rule(0);
  EXPECT_EQ(heli.mCondition, kRuleFocusCarOffRaceline);
  EXPECT_STREQ(heli.mViewName, "helicam");  // lower-cased
  EXPECT_FLOAT_EQ(heli.mWeight, 60.0f);
  ASSERT_EQ(heli.mArgCount, 1);
  EXPECT_EQ(heli.mArgKind[0], kRuleArgNumber);
  // Arguments are stored as an index into a shared pool; the kind says whether to look in the
  // numbers or in the names.
  EXPECT_FLOAT_EQ(d.PoolNumber(heli.mArgIndex[0]), 9.0f);
  const CameraRule& gb = d.Rule(1);
  EXPECT_EQ(gb.mCondition, kRuleGameBreakerStage);
  EXPECT_STREQ(gb.mViewName, "gamebreakercam");
  EXPECT_FLOAT_EQ(gb.mWeight, 500.0f);
  EXPECT_FLOAT_EQ(d.PoolNumber(gb.mArgIndex[0]), 1.0f);
  EXPECT_FLOAT_EQ(d.PoolNumber(gb.mArgIndex[1]), -9999.0f);
  const CameraRule& pres = d.Rule(2);
  EXPECT_STREQ(pres.mViewName, "corner_2");
  EXPECT_FLOAT_EQ(pres.mWeight, -2.5f);
  EXPECT_EQ(pres.mArgKind[0], kRuleArgName);
  EXPECT_STREQ(d.PoolName(pres.mArgIndex[0]), "corner_1");
  EXPECT_FLOAT_EQ(d.Rule(3).mWeight, -1.0f);  // the line ended before its weight
}

TEST(CameraDirectorRules, ScriptListLinesOfThreeWordsAreEntries) {
  CameraDirector d;
  const std::string list = "PitShot Scripts//PitCams.txt Scripts//pitcams.pc\r\nonly two\n\nsweep a.txt b.pc";
  d.ParseScriptList(list.c_str(), static_cast<s32>(list.size()));
  // The two-word line and the empty line add nothing, and the last entry counts without a line
  // ending.
  ASSERT_EQ(d.ScriptCount(), 2);
  EXPECT_STREQ(d.Script(0).mName, "pitshot");
  // Paths are lower-cased like names, but the doubled slash is kept.
  EXPECT_STREQ(d.Script(0).mScript, "scripts//pitcams.txt");
  EXPECT_STREQ(d.Script(0).mData, "scripts//pitcams.pc");
  EXPECT_STREQ(d.Script(1).mName, "sweep");
}

// Owns the director and the host files it reads. A test calls Start once, then changes validity,
// pit flags or velocity between calls of Choose.
class CameraDirectorTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mHost = std::make_unique<cameratest::HostFiles>();
  }
  void TearDown() override {
    // The director is cleaned while its files and the base fixture still exist, the reverse of the
    // order in which they were set up.
    if (mDirector) mDirector->Clean();
    mDirector.reset();
    mHost.reset();
    CameraTest::TearDown();
  }
  void Start(const std::string& rules, const std::string& list = "") {
    // Both files must be written before Init, which loads them; the list is written even when
    // empty.
    mHost->Write("Cameras/TCamRule.txt", rules);
    mHost->Write("Cameras/TScrList.txt", list);
    mDirector = std::make_unique<CameraDirector>();
    mDirector->Init();
    // The count must match mCameras. The helicopter is passed separately, as it is not one of the
    // ordinary cameras.
    mDirector->SetCameras(mCameras, 2, &mHeli);
  }
  // Runs one update and returns the chosen view, or null when no score is positive. The lateral
  // offset is what the raceline rules compare with their argument.
  const CameraDirectorView* Choose(f32 lateral = 0.0f) {
    DirectorCars cars{mInPit, mVelocity, lateral};
    mDirector->Update(V4(0, 0, 0, 1), 0, 0, 0, 0, cars);
    return mDirector->Chosen();
  }

  FakeCamera mA{"a"}, mB{"b"}, mHeli{"heli", OopCameraKind::kHelicopter};
  COOPCameraBase* mCameras[2] = {&mA, &mB};
  s32 mInPit[kCarCount] = {};
  Vec4 mVelocity[kCarCount] = {};
  std::unique_ptr<cameratest::HostFiles> mHost;
  std::unique_ptr<CameraDirector> mDirector;
};

// Without rules a and b both stand at 50, and the earlier in the array keeps a tie.
TEST_F(CameraDirectorTest, WithoutRulesTheFirstValidCameraWinsAndTiesKeepTheEarlier) {
  Start("");
  const CameraDirectorView* v = Choose();
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->mName, "a");
  EXPECT_EQ(mDirector->ChosenCamera(), &mA);
  EXPECT_TRUE(mDirector->NewShot());
  mA.mValid = 0;
  EXPECT_STREQ(Choose()->mName, "b");
  mB.mValid = 0;
  EXPECT_STREQ(Choose()->mName, "helicam");  // the helicopter when no camera can see the car
  EXPECT_EQ(mDirector->ChosenCamera(), &mHeli);
}

TEST_F(CameraDirectorTest, RulesAddWeightTimesConditionAndANegativeTimesMinusOneAdds) {
  Start("prescamvalidontrackcam b 10 a\nfocuscaroffraceline a -30 5\n");
  const CameraDirectorView* v = Choose(0.0f);  // on the line: -1 x -30 = +30 for a
  // Camera a is visible, so the first rule lifts b to 60; a gets 50 + 30 = 80 and wins.
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->mName, "a");
  EXPECT_FLOAT_EQ(v->mScore, 80.0f);
  // An offset of 6 exceeds the rule's 5, so the condition turns to +1: a falls to 20 and b wins
  // with 60.
  EXPECT_STREQ(Choose(6.0f)->mName, "b");  // off the line: a 50 - 30, b 50 + 10
}

TEST_F(CameraDirectorTest, NoPositiveScoreChoosesNothing) {
  // On the line each condition is -1, so a and b end at 50 - 100 = -50. The helicopter needs its
  // own rule, since it would otherwise step in when the cameras drop out.
  Start("focuscaroffraceline a 100 5\nfocuscaroffraceline b 100 5\nfocuscaroffraceline helicam 100 5\n");
  EXPECT_EQ(Choose(), nullptr);
  EXPECT_EQ(mDirector->ChosenCamera(), nullptr);
}

TEST_F(CameraDirectorTest, AGameBreakerStageOfMinus9999MatchesAnyStage) {
  // The first argument is the active flag the rule wants, the second the stage. One rule asks for
  // an active game breaker and the other for none, so exactly one of them matches at a time.
  Start("gamebreakerstage chasegameview 100 1 -9999\ngamebreakerstage currentgameview 200 0 -9999\n");
  const CameraDirectorView* v = Choose();
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->mName, "currentgameview");  // none active
  // Stage 0 is included to show that the wildcard does not depend on a non-zero stage.
  for (s32 stage : {0, 3}) {
    cameratest::SendWords(GAMEBREAKER_STAGE_UPDATE, 1, stage);
    v = Choose();
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->mName, "chasegameview");
    EXPECT_EQ(v->mKind, DirectorViewKind::kGameView);
    EXPECT_EQ(v->mGameViewMode, 3);
  }
}

TEST_F(CameraDirectorTest, AStoppedFocusCarInThePitsChoosesTheListedScriptAndLoadsIt) {
  const f32 p[4] = {1, 2, 3, 1}, t[4] = {0, 0, 1, 0};
  mkdisc::ScriptCameraContent content;
  // The camera's name must match the one in the script's fixedcam line, which is how the text
  // finds its data.
  content.cameras.push_back(mkdisc::MakeScriptCamera("pit", p, t, 40.0f, 0));
  const mkdisc::Bytes pc = mkdisc::WriteScriptCameraFile(content);
  mHost->Write("Scripts/pit.pc", pc);
  mHost->Write("Scripts/pit.txt", std::string("fixedcam pit 10\n"));
  // The rule's view name, pitshot, is looked up in the script list, which leads to the two files
  // written above.
  Start("focuscarstoppedinpits pitshot 100 1\n", "pitshot Scripts//pit.txt Scripts//pit.pc\n");
  ASSERT_EQ(mDirector->ScriptCount(), 1);
  mInPit[0] = 1;
  EXPECT_STREQ(Choose()->mName, "a");  // stopped, but not yet for a second
  // The rule waits for a second of standing still; updates serve as the time here, 24 of them to a
  // second.
  for (int i = 0; i < 24; ++i) Choose();
  const CameraDirectorView* v = Choose();
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->mName, "pitshot");
  EXPECT_EQ(v->mKind, DirectorViewKind::kListedScript);
  EXPECT_EQ(mDirector->mPlayer.Loaded(), 1);
  // The capture must be in place before the player updates, as it only sees records sent after
  // that.
  testsupport::Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  mDirector->mPlayer.Update();
  ASSERT_EQ(cameras.mRecords.size(), 1u);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[2], 3.0f);
  // The pit flag stays set, so movement alone ends the stopped state and marks the car as leaving.
  mVelocity[0] = V4(0, 0, 2.0f);  // moving again: leaving, no longer stopped
  EXPECT_STREQ(Choose()->mName, "a");
  EXPECT_EQ(mDirector->mLeaving[0], 1);
}

// The game breaker's replay films with its own cameras: in a stage the rules give, the game-breaker
// view shows the replay's chosen camera standing in the replay's frame, or sweeps the group of a
// script; the script rule matches the replay's script by name.
struct GameBreakerChoice {
  char mName[32] = "mid_front_side_l";
  s32 mState = kGameBreakerReplaying;
} gChoice;

TEST_F(CameraDirectorTest, TheGameBreakerViewFilmsTheReplaysCameraInItsFrame) {
  // Written before Start because the director loads these cameras in Init.
  mHost->Write("scripts/gbcams.pc", mkdisc::WriteScriptCameraFile(mkdisc::SampleGameBreakerCameras()));
  // The choice is a global shared with the hook, so it is put back to its defaults first.
  gChoice = {};
  // The hook is a plain function pointer and cannot capture, so the lambda takes its name and
  // state from gChoice.
  gCameraQueries.mGameBreakerCamera = [](char* name, s32 room, f32 frame[16]) {
    std::snprintf(name, static_cast<size_t>(room), "%s", gChoice.mName);
    const Mat4 m = Identity4();
    std::memcpy(frame, &m, sizeof m);
    frame[12] = 100.0f;  // the car's frame: translated, not turned
    frame[14] = 50.0f;
    return gChoice.mState;
  };
  Start(
      "gamebreakerstage gamebreakercam 500 1 2\n"
      "gamebreakercamscriptactive gamebreakercam 100 gamebreakerscript3\n");
  EXPECT_STREQ(Choose()->mName, "a");  // no game breaker

  f32 frame[16];
  char unused[32];
  gCameraQueries.mGameBreakerCamera(unused, sizeof unused, frame);
  Vec4 p;
  // The frame only translates, so the result is the camera's own position, (3, 7, 9), plus (100,
  // 0, 50).
  ASSERT_TRUE(mDirector->GameBreakerCameraPosition("high_front_r", frame, &p));
  EXPECT_FLOAT_EQ(p.x, 103.0f);
  EXPECT_FLOAT_EQ(p.y, 7.0f);
  EXPECT_FLOAT_EQ(p.z, 59.0f);
  // The lookup is case-sensitive.
  EXPECT_FALSE(mDirector->GameBreakerCameraPosition("HIGH_FRONT_R", frame, &p));

  cameratest::SendWords(GAMEBREAKER_STAGE_UPDATE, 1, 2);
  const CameraDirectorView* v = Choose();
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->mName, "gamebreakercam");
  EXPECT_EQ(v->mKind, DirectorViewKind::kGameBreakerScript);
  ASSERT_EQ(mDirector->mPlayer.Loaded(), 1);
  testsupport::Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  mDirector->mPlayer.Update();
  ASSERT_EQ(cameras.mRecords.size(), 1u);
  // The camera stands at x -5 and z 5 in the replay's frame: 100 - 5 = 95 and 50 + 5 = 55.
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[0], 95.0f);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[2], 55.0f);
  EXPECT_EQ(mDirector->mPlayer.ShotMode(), ScriptPlayer::kShotFixed);

  // Out of the rules' stage, the replay's script names the view by the script rule; a script
  // sweeps its group.
  cameratest::SendWords(GAMEBREAKER_STAGE_UPDATE, 1, 3);
  std::snprintf(gChoice.mName, sizeof gChoice.mName, "%s", "gamebreakerscript2");
  // The added flag says that the name now refers to a script and not to a single camera.
  gChoice.mState = kGameBreakerReplaying | kGameBreakerScriptMode;
  EXPECT_STREQ(Choose()->mName, "a") << "another script's name";
  std::snprintf(gChoice.mName, sizeof gChoice.mName, "%s", "gamebreakerscript3");
  EXPECT_STREQ(Choose()->mName, "gamebreakercam");
  mDirector->mPlayer.Update();
  // The same view now plays a spline shot, where the single camera gave a fixed one.
  EXPECT_EQ(mDirector->mPlayer.ShotMode(), ScriptPlayer::kShotSpline);
  // Cleared so that later tests do not go on reading gChoice through the global hook.
  gCameraQueries.mGameBreakerCamera = nullptr;
}

}  // namespace

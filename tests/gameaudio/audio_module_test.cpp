// The audio module against the recording engine: the banks it registers, the buses, the music,
// the pause and replay mapping, the emitter registry's rules, failures and damage, the start.
#include <gtest/gtest.h>

#include "core/launcher_args.h"
#include "core/messages.h"
#include "core/platform_system.h"
#include "gameaudio/world_emitters.h"
#include "tests/gameaudio/gameaudio_test_support.h"

namespace gatest {
namespace {

using namespace GameAudio;

// Lists the bank names in the order they were registered, so a test can check order as well as
// presence.
std::vector<std::string> Registered(const RecordingBody& b) {
  std::vector<std::string> out;
  for (const Call* c : b.Of("register")) out.push_back(c->mName);
  return out;
}

TEST_F(GameAudioTest, ARaceRegistersItsBanksInTheirOrderWithTheCommentaryWhenTheDemoFlagIsClear) {
  // The state must be set before the module starts, because registration happens inside
  // InitModule.
  mSettings.mGameState = 0;
  InitModule();
  const std::vector<std::string> expected = {"1CE",  "1CI",  "1CO",  "BCKF", "CRSH", "FAIL", "GRID", "DRY",
                                             "WET",  "CRWD", "ENV",  "PITS", "RAIN", "GBRK", "GPI",  "GUI",
                                             "SPVL", "TV_M", "TV_S", "QrnM", "QrnS", "MUSC"};
  EXPECT_EQ(Registered(Body()), expected);
  // Slots 1-3, 0, 4, 17, 13, 14, 15, 5, 6, 12, 16, 25, 26, 7, 10, 20, 21, 18, 19, 24 in that order.
  const s32 slots[] = {1, 2, 3, 0, 4, 17, 13, 14, 15, 5, 6, 12, 16, 25, 26, 7, 10, 20, 21, 18, 19, 24};
  // The recording engine numbers banks from 1 in the order they arrive, so a slot holding i + 1
  // proves both the order of registration and the slot each bank went into. For example, GRID is
  // the seventh bank and slot 13 holds 7.
  for (u32 i = 0; i < sizeof slots / sizeof slots[0]; ++i) EXPECT_EQ(Module().GetCategory(slots[i]), i + 1) << i;
  // A slot without a bank reads 0, which is why the numbering starts at 1.
  for (s32 unused : {8, 9, 11, 22, 23, 27, 40}) EXPECT_EQ(Module().GetCategory(unused), 0u) << unused;
  EXPECT_EQ(Body().Of("register")[17]->mFolder, "Sound/COMM_ENG/");
  EXPECT_NE(mDebug.Text().find("RegisterCategory(SOUND/TV/CARS/, 1CE, 0 (1))\n"), std::string::npos);
  EXPECT_NE(mDebug.Text().find("REGISTERING Kedo COMM\n"), std::string::npos);
}

TEST_F(GameAudioTest, TheDemoFlagLeavesTheCommentaryOutAndTheHostDeviceTheMusicToo) {
  struct Case {
    s32 demo, boot;
    bool commentary, music;
  } cases[] = {
      {1, kBootDeviceDisc, false, true}, {0, kBootDeviceHost, false, false}, {1, kBootDeviceHost, false, false}};
  for (const Case& c : cases) {
    // Registration does nothing while these flags are set, so they are cleared before each row.
    Module().mCategoriesRegistered = Module().mCommentaryRegistered = 0;
    Body().Clear();
    DemoMode = c.demo;
    BootDevice = c.boot;
    Module().RegisterCategories(0);
    const std::vector<std::string> names = Registered(Body());
    EXPECT_EQ(std::count(names.begin(), names.end(), "QrnM"), c.commentary ? 1 : 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "MUSC"), c.music ? 1 : 0);
    // Each row has the demo flag, the host device or both, and either one is enough to leave the
    // commentary out. The music depends on the device alone.
    EXPECT_EQ(Module().GetCategory(kSlotQrnMain), 0u);
    Module().UnloadBanks();
  }
}

TEST_F(GameAudioTest, TheTeamRowAndTheLanguageChooseTheEngineAndCommentaryBanks) {
  GameAudio::gGameAudioQueries.mSinglePlayerMode = [] { return true; };
  // Team 3 in a single-player event selects the 7CE and 7CI engine banks, while the third bank
  // stays 1CO.
  GameAudio::gGameAudioQueries.mPlayerTeam = [](s32) { return 3; };
  mSettings.mLanguage = 11;
  Module().RegisterCategories(0);
  std::vector<std::string> names = Registered(Body());
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "7CE");  // slot 1, the second name
  EXPECT_EQ(names[1], "7CI");  // slot 2, the first name
  EXPECT_EQ(names[2], "1CO");
  EXPECT_EQ(Body().Of("register")[17]->mFolder, "Sound/COMM_JAP/");
  // A second registration without a clean in between registers nothing.
  Body().Clear();
  Module().RegisterCategories(0);
  EXPECT_TRUE(Body().Of("register").empty());
  // Unloading is what allows the next registration to run; without it the second half of the test
  // would see no calls.
  Module().UnloadBanks();
  // A multi-player race with the same team takes the default row; language 5 speaks English.
  GameAudio::gGameAudioQueries.mSinglePlayerMode = [] { return false; };
  mSettings.mLanguage = 5;
  Body().Clear();
  Module().RegisterCategories(0);
  names = Registered(Body());
  // The team query still answers 3 here, so the default bank shows that the single-player answer
  // decides whether the team is used at all.
  EXPECT_EQ(names[0], "1CE");
  EXPECT_EQ(Body().Of("register")[17]->mFolder, "Sound/COMM_ENG/");
  Module().UnloadBanks();
}

TEST_F(GameAudioTest, AFailedBankKeepsItsSlotEmptyAndSaysSo) {
  // The failures are arranged before InitModule because the banks load during it. A failed bank
  // leaves 0 in its slot, the same as a slot that was never used.
  Body().mFailingBanks = {"ENV", "MUSC"};
  InitModule();
  EXPECT_EQ(Module().GetCategory(kSlotEnvironment), 0u);
  EXPECT_NE(mDebug.Text().find("\n**** failed to load commentary file 'SOUND/TV/AUXIL/'\n"), std::string::npos);
  EXPECT_NE(mDebug.Text().find("*******\nFAILED!\n*******\n"), std::string::npos);
}

TEST_F(GameAudioTest, ReInitCreatesTheStandingEmittersAndSetsTheBuses) {
  InitModule();
  EXPECT_NE(Find(EMITTER_CRASH), nullptr);
  EXPECT_NE(Find(EMITTER_FRONTEND), nullptr);
  EXPECT_NE(Find(EMITTER_COMMENTARY), nullptr);  // the commentary banks are there (the flag is clear)
  // Effects at half the effect volume, music silent until the session starts, master last.
  auto last = [&](const char* bus) { return Body().Of(bus).empty() ? ~0u : Body().Of(bus).back()->mValue; };
  EXPECT_EQ(last("SetGroupVolume3"), 50u);
  EXPECT_EQ(last("SetGroupVolume1"), 0u);
  EXPECT_EQ(last("SetGroupVolume0"), 100u);
  EXPECT_EQ(FocusCarStartDelay, 0);  // a one-player event of game type 0 keeps the delay
}

TEST_F(GameAudioTest, MusicVolumeFollowsTheSessionAndOnlyTheLastWordCounts) {
  InitModule();
  Body().Clear();
  // The request is accepted, but the tick still sends 0 because the session has not started.
  SendWord(START_AUDIO_DEGUG9, 80);
  Tick();
  EXPECT_EQ(Body().Of("SetGroupVolume1").back()->mValue, 0u);  // before the session started
  Send(START_OF_SESSION);
  SendWord(START_AUDIO_DEGUG9, 30);
  // Two words arrive before one tick and the later one wins. The record is cleared after sending,
  // so the 60 found below must come from the tick itself.
  SendWord(START_AUDIO_DEGUG9, 60);
  Body().Clear();
  Tick();
  ASSERT_FALSE(Body().Of("SetGroupVolume1").empty());
  EXPECT_EQ(Body().Of("SetGroupVolume1").back()->mValue, 60u);
}

TEST_F(GameAudioTest, CommentaryMusicChoicesDriveTheSwitchAndTheMusic) {
  mSettings.mCommentaryMusic = 1;
  InitModule();
  Body().Clear();
  Tick();
  // Choice 1 plays the in-game music: track 1 is sample 255 of the music bank.
  auto plays = Body().Of("play");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]->mCategory, Module().GetCategory(kSlotMusic));
  EXPECT_EQ(plays[0]->mSound, 255u);
  // The value recorded with a play call is the handle the engine gave out, kept here to prove that
  // the later stop is aimed at this very sample.
  const u32 music = plays[0]->mValue;
  // A new track stops the old sample and starts the new one in the same tick.
  mSettings.mMusicTrack = 3;
  Body().Clear();
  Tick();
  ASSERT_EQ(Body().Of("StopSound").size(), 1u);
  EXPECT_EQ(Body().Of("StopSound")[0]->mHandle, music);
  // Samples follow the track number: track 1 is 255, so track 3 is 257.
  EXPECT_EQ(Body().Of("play").back()->mSound, 257u);
  // From 1 to 2: the music stops and the switch goes off and on again in the same tick.
  mSettings.mCommentaryMusic = 2;
  Body().Clear();
  Tick();
  EXPECT_EQ(Body().Of("StopSound").size(), 1u);
  EXPECT_EQ(CommentarySwitch, 1);
  // Choice 0 keeps the switch off.
  mSettings.mCommentaryMusic = 0;
  // Several ticks run so that a switch which came back on later would be caught.
  Tick(3);
  EXPECT_EQ(CommentarySwitch, 0);
}

TEST_F(GameAudioTest, PauseMovesTheListenerAwayAndAReplayPausesLikeIt) {
  InitModule();
  Body().Clear();
  Send(GAME_PAUSED);
  // Pausing takes effect on the tick, not when the message arrives, so each message here is
  // followed by a tick before its calls are counted.
  Tick();
  EXPECT_EQ(Body().Of("PauseAllSounds").size(), 1u);
  ASSERT_FALSE(Body().Of("listener").empty());
  EXPECT_FLOAT_EQ(Body().Of("listener").back()->mPosition[0], 9999999.0f);
  EXPECT_TRUE(Module().IsPaused());
  Send(GAME_UNPAUSED);
  Tick();
  EXPECT_EQ(Body().Of("ResumeAllSounds").size(), 1u);
  EXPECT_FALSE(Module().IsPaused());
  // Replay state 2 -> 3 pauses, 3 -> 1 resumes.
  SendWord(REPLAY_STATE_CHANGE, 2);
  Tick();
  Body().Clear();
  SendWord(REPLAY_STATE_CHANGE, 3);
  Tick();
  EXPECT_EQ(Body().Of("PauseAllSounds").size(), 1u);
  SendWord(REPLAY_STATE_CHANGE, 1);
  Tick();
  EXPECT_EQ(Body().Of("ResumeAllSounds").size(), 1u);
  // After QUIT_GAME an unpause does not resume.
  Send(GAME_PAUSED);
  Tick();
  Send(QUIT_GAME);
  // Quit and unpause reach the same tick. The quit wins: all sounds stop, nothing resumes and the
  // module still reports itself paused.
  Send(GAME_UNPAUSED);
  Body().Clear();
  Tick();
  EXPECT_EQ(Body().Of("StopAllSounds").size(), 1u);
  EXPECT_TRUE(Body().Of("ResumeAllSounds").empty());
  EXPECT_TRUE(Module().IsPaused());
}

// --- The emitter registry ------------------------------------------------------------------------

TEST_F(GameAudioTest, AnEmitterAskedForTwiceIsRefusedWithItsKindAndTheFirstStays) {
  InitModule();
  AmbienceRecord zones[2] = {};
  EmitterDesc a = MakeDesc(EMITTER_CROWD);
  a.mpAmbienceBegin = zones;
  // The zones are a range whose end is one past the last, so this descriptor has one zone and the
  // second has two. The zone count checked below therefore tells which of the two requests
  // survived.
  a.mpAmbienceEnd = zones + 1;
  EmitterDesc b = a;
  b.mpAmbienceEnd = zones + 2;
  Send(CREATE_SOUND_EMITTER, &a);
  const s32 count = Module().EmitterCount();
  CEmitter* first = Find(EMITTER_CROWD);
  Send(CREATE_SOUND_EMITTER, &b);
  EXPECT_EQ(Module().EmitterCount(), count);
  EXPECT_EQ(Find(EMITTER_CROWD), first);
  EXPECT_EQ(static_cast<CCrowd*>(first)->mZoneCount, 1);
  EXPECT_NE(mDebug.Text().find("*** Emitter requested more than once (crowd)\n"), std::string::npos);
}

TEST_F(GameAudioTest, NearCarsAreOnePerCarAndDestroyingOneLeavesTheOther) {
  InitModule();
  const s32 before = Module().EmitterCount();
  // A near-car emitter is identified by its kind and its car, so cars 3 and 4 can exist together,
  // whereas a second crowd emitter is refused.
  EmitterDesc three = MakeDesc(EMITTER_NEAR_CAR, 3), four = MakeDesc(EMITTER_NEAR_CAR, 4);
  Send(CREATE_SOUND_EMITTER, &three);
  Send(CREATE_SOUND_EMITTER, &four);
  EXPECT_EQ(Module().EmitterCount(), before + 2);
  EmitterDesc destroyFour = MakeDesc(EMITTER_NEAR_CAR, 4);
  Send(DESTROY_SOUND_EMITTER, &destroyFour);
  EXPECT_EQ(Module().EmitterCount(), before + 1);
  EXPECT_NE(Find(EMITTER_NEAR_CAR, 3), nullptr);
  EXPECT_EQ(Find(EMITTER_NEAR_CAR, 4), nullptr);
  // Destroying an absent emitter changes nothing.
  Send(DESTROY_SOUND_EMITTER, &destroyFour);
  EXPECT_EQ(Module().EmitterCount(), before + 1);
}

TEST_F(GameAudioTest, KindsWithoutAClassAreRefusedAndTheLastEmitterFillsAHole) {
  InitModule();
  const s32 before = Module().EmitterCount();
  for (s32 kind : {8, 9, 10, 11, 12, 14, -1}) {
    // Clearing the text for each kind allows an exact comparison: one refusal, one message and
    // nothing else.
    mDebug.Clear();
    EmitterDesc d = MakeDesc(kind);
    Send(CREATE_SOUND_EMITTER, &d);
    EXPECT_EQ(Module().EmitterCount(), before) << kind;
    EXPECT_EQ(mDebug.Text(), "*** Emitter allocation failed\n") << kind;
  }
  ASSERT_EQ(before, 3);  // crash, commentary, frontend
  // Crash stands first of three. Removing it moves the last emitter into index 0 and shrinks the
  // count, so an index is not a lasting reference to an emitter once something has been destroyed.
  CEmitter* third = Module().Emitter(2);
  EmitterDesc crash = MakeDesc(EMITTER_CRASH);
  Send(DESTROY_SOUND_EMITTER, &crash);
  EXPECT_EQ(Module().EmitterCount(), 2);
  EXPECT_EQ(Module().Emitter(0), third);
  EXPECT_EQ(Module().Emitter(2), nullptr);
}

TEST_F(GameAudioTest, WithTheSystemSwitchedOffANewEmitterIsNotKept) {
  InitModule();
  const s32 before = Module().EmitterCount();
  // The same message switches the system off and on again, and the change is made on the next
  // tick. An emitter requested in between is dropped, not queued, so it has to be requested again
  // afterwards.
  Send(ACTIVATE_AUDIO_SYSTEM);
  Tick();
  EXPECT_FALSE(Module().SystemActive());
  EXPECT_EQ(Module().EmitterCount(), before);  // the registered ones stay
  EmitterDesc pits = MakeDesc(EMITTER_PITS);
  Send(CREATE_SOUND_EMITTER, &pits);
  EXPECT_EQ(Module().EmitterCount(), before);
  Send(ACTIVATE_AUDIO_SYSTEM);
  Tick();
  Send(CREATE_SOUND_EMITTER, &pits);
  EXPECT_EQ(Module().EmitterCount(), before + 1);
}

TEST_F(GameAudioTest, AnEmitterThatCannotActivateIsDestroyedWithTheMessage) {
  // No commentary banks: the commentary emitter refuses activation, as in both demo builds.
  DemoMode = 1;
  InitModule();
  EXPECT_EQ(Find(EMITTER_COMMENTARY), nullptr);
  EXPECT_NE(mDebug.Text().find("*** Emitter activation failed\n"), std::string::npos);
  // Without the PITS bank (the frontend) the pit crew emitter cannot start either.
  Module().mCategories[kSlotPits] = 0;
  mDebug.Clear();
  EmitterDesc pits = MakeDesc(EMITTER_PITS);
  Send(CREATE_SOUND_EMITTER, &pits);
  EXPECT_EQ(Find(EMITTER_PITS), nullptr);
  EXPECT_EQ(mDebug.Text(), "*** Emitter activation failed\n");
}

// --- Failures, damage, the start -----------------------------------------------------------------

TEST_F(GameAudioTest, FailuresSoundByKindAndAFailureWithAFifthWordIsIgnored) {
  InitModule();
  mWorld.mCars[5].mValid = 1;
  // The failure message names only the car, so the sound's position has to come from the world's
  // entry for car 5. The 12 is there to be recognised in the play call.
  mWorld.mCars[5].mPosition[0] = 12.0f;
  const struct {
    s32 kind;
    u32 sample;
  } cases[] = {{0, 216}, {1, 218}, {2, 218}, {3, 197}, {6, 198}, {4, 218}};
  for (const auto& c : cases) {
    Body().Clear();
    // The first word is the car and the second the kind of failure. Kinds 1, 2 and 4 share sample
    // 218.
    s32 failure[5] = {5, c.kind, 0, 0, 0};
    Send(CAR_FAILURE, failure);
    Tick();
    auto plays = Body().Of("play");
    ASSERT_EQ(plays.size(), 1u) << c.kind;
    EXPECT_EQ(plays[0]->mSound, c.sample);
    EXPECT_EQ(plays[0]->mCategory, Module().GetCategory(kSlotFailure));
    EXPECT_FLOAT_EQ(plays[0]->mPosition[0], 12.0f);
  }
  Body().Clear();
  s32 ignored[5] = {5, 0, 0, 0, 1};
  Send(CAR_FAILURE, ignored);
  Tick();
  EXPECT_TRUE(Body().Of("play").empty());
}

TEST_F(GameAudioTest, DamageSoundsOncePerPlayerUntilThePitLaneAndAlwaysForOtherCars) {
  InitModule();
  SetCamera(0, 0, 0, 0, 2);
  Tick();  // the listener learns the camera's car
  CarDamageUpdateRecord hit{};
  hit.mCar = 2;
  // A single value above 1 is enough to sound the damage, whichever of the three it is; below, 2.0
  // goes into another of them.
  hit.mValues[2] = 1.5f;
  auto damages = [&]() {
    Body().Clear();
    Send(CAR_DAMAGE_UPDATED, &hit);
    Tick();
    size_t n = 0;
    // Only sample 203 is counted, so other sounds played in the same tick do not disturb the
    // result.
    for (const Call* c : Body().Of("play")) n += c->mSound == 203;
    return n;
  };
  EXPECT_EQ(damages(), 1u);
  EXPECT_EQ(damages(), 0u);
  // Damage to the camera's car is remembered after its first sound. Entering the pit lane forgets
  // it, so the next hit is heard again. Car 9 is never remembered and sounds each time.
  Send(PLAYER_CAR_ENTERED_PITLANE);
  Tick();
  EXPECT_EQ(damages(), 1u);
  hit.mCar = 9;  // nobody's camera car
  EXPECT_EQ(damages(), 1u);
  EXPECT_EQ(damages(), 1u);
  hit.mValues[2] = 0.5f;  // all three values below 1: no sound
  EXPECT_EQ(damages(), 0u);
  // Four records in one tick wrap the ring: none of them is processed.
  hit.mValues[0] = 2.0f;
  Body().Clear();
  for (int i = 0; i < 4; ++i) Send(CAR_DAMAGE_UPDATED, &hit);
  Tick();
  EXPECT_TRUE(Body().Of("play").empty());
}

TEST_F(GameAudioTest, TheStartBeatsAndTheLightsPlayTheGridSamples) {
  InitModule();
  // Sends one beat, runs one tick and returns the samples of the grid bank in the order they were
  // played. Sounds from other banks are left out.
  auto beat = [&](s32 word) {
    Body().Clear();
    SendWord(START_AUDIO_DEGUG4, word);
    Tick();
    std::vector<u32> samples;
    for (const Call* c : Body().Of("play")) {
      if (c->mCategory == Module().GetCategory(kSlotGrid)) samples.push_back(c->mSound);
    }
    return samples;
  };
  // The module counts beats: the first is silent, the second plays 106, and from the third on the
  // word chooses 249 for 1 or 250 for 2. Sample 219 joins on the third and fourth beats only. The
  // calls must stay in this order because each depends on the count so far.
  EXPECT_TRUE(beat(1).empty());
  EXPECT_EQ(beat(1), std::vector<u32>({106}));
  EXPECT_EQ(beat(1), std::vector<u32>({249, 219}));
  EXPECT_EQ(Module().GetStartSequenceFlag(), 1);
  EXPECT_EQ(beat(2), std::vector<u32>({250, 219}));
  EXPECT_EQ(beat(1), std::vector<u32>({249}));  // the fifth beat: no 219
  // 31 -> 5 -> 0: no lights-out sound; 31 -> 0: sample 187.
  auto lights = [&](s32 state) {
    Body().Clear();
    SendWord(START_LIGHT_UPDATE, state);
    Tick();
    size_t n = 0;
    for (const Call* c : Body().Of("play")) n += c->mSound == 187 && c->mCategory == Module().GetCategory(kSlotGrid);
    return n;
  };
  EXPECT_EQ(lights(31), 0u);
  EXPECT_EQ(lights(5), 0u);
  EXPECT_EQ(lights(0), 0u);
  EXPECT_EQ(lights(31), 0u);
  EXPECT_EQ(lights(0), 1u);
  // The flag raised by the third beat is down again once the lights have gone out.
  EXPECT_EQ(Module().GetStartSequenceFlag(), 0);
}

}  // namespace
}  // namespace gatest

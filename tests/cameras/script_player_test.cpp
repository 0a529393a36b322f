// The camera script player: the script language's parser, the camera data files and their
// relocation, and the player's timing, moves, splines and fades on scripts given from memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cameras/script_camera_file.h"
#include "cameras/script_commands.h"
#include "cameras/script_player.h"
#include "tests/cameras/camera_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/bytes.h"
#include "tools/mkdisc/camera_script_writer.h"

namespace {

using testsupport::ArenaCopy;
using testsupport::Capture;

// Runs one line through the parser and hands back the command for the caller to check. The length
// passed leaves out the terminating zero. A refused line is reported with its text, but the test
// goes on with whatever the command then holds.
ScriptCommand Parse(const char* line) {
  ScriptCommand c;
  EXPECT_TRUE(ParseScriptLine(line, static_cast<s32>(std::strlen(line)), &c)) << line;
  return c;
}

// One script line and the command expected from it. Just the first two numbers of a command are
// compared, so the third and fourth of a line such as settint's are parsed here without being
// checked.
struct LineCase {
  const char* mLine;
  s32 mCommand;
  const char* mName0;
  const char* mName1;
  f32 mDuration;
  f32 mValue0;
  f32 mValue1;
  s32 mSymbol;
};

TEST(ScriptCommands, EachLineGivesItsCommandNamesNumbersAndSymbol) {
  // Names come out in lower case, and leading blanks and commas only separate. A negative duration
  // becomes 0 ("sweep -4"), as does setfade's second value (-0.5), while a missing value elsewhere
  // can stay -1, as setblur shows. An unknown word is kept as a name with kSymbolNone, so "nobody"
  // still parses.
  const LineCase cases[] = {
      {"fixedcam CamOne 3", kScriptFixedCam, "camone", "", 3.0f, 0, 0, kSymbolNone},
      {"  movecam a, b, 2.5", kScriptMoveCam, "a", "b", 2.5f, 0, 0, kSymbolNone},
      {"splinecam sweep -4", kScriptSplineCam, "sweep", "", 0.0f, 0, 0, kSymbolNone},
      {"wait 2", kScriptWait, "", "", 2.0f, 0, 0, kSymbolNone},
      {"setfade Black 1 -0.5", kScriptSetFade, "black", "", 0.0f, 1.0f, 0.0f, kSymbolBlack},
      {"playsound heartbeat2 0.5", kScriptPlaySound, "heartbeat2", "", 0.0f, 0.5f, 0, kSymbolHeartbeat2},
      {"trackpc off", kScriptTrackPc, "off", "", 0.0f, 0, 0, kSymbolOff},
      {"setcar grid 3", kScriptSetCar, "grid", "", 0.0f, 3.0f, 0, kSymbolGrid},
      {"setcar nobody 3", kScriptSetCar, "nobody", "", 0.0f, 3.0f, 0, kSymbolNone},
      {"settint 1 0.5 .25 -1", kScriptSetTint, "", "", 0.0f, 1.0f, 0.5f, kSymbolNone},
      {"setblur", kScriptSetBlur, "", "", 0.0f, -1.0f, 0, kSymbolNone},  // no number: -1
      {"startlights 1 2", kScriptStartLights, "", "", 0.0f, 1.0f, 2.0f, kSymbolNone},
      {"wait", kScriptWait, "", "", 0.0f, 0, 0, kSymbolNone},  // -1 made 0
      // The later keyword of the table wins: a camera name holding "wait" makes a wait, its
      // duration read from the text after that keyword ("cam": 0).
      {"fixedcam waitcam 3", kScriptWait, "", "", 0.0f, 0, 0, kSymbolNone},
  };
  // The checks are non-fatal and carry the script line, so one bad case does not hide the others.
  for (const LineCase& k : cases) {
    const ScriptCommand c = Parse(k.mLine);
    EXPECT_EQ(c.mCommand, k.mCommand) << k.mLine;
    EXPECT_STREQ(c.mNames[0], k.mName0) << k.mLine;
    EXPECT_STREQ(c.mNames[1], k.mName1) << k.mLine;
    EXPECT_FLOAT_EQ(c.mDuration, k.mDuration) << k.mLine;
    EXPECT_FLOAT_EQ(c.mValues[0], k.mValue0) << k.mLine;
    EXPECT_FLOAT_EQ(c.mValues[1], k.mValue1) << k.mLine;
    EXPECT_EQ(c.mSymbol, k.mSymbol) << k.mLine;
  }
}

TEST(ScriptCommands, CommentsBlankLinesAndLinesWithoutAKeywordAreSkipped) {
  ScriptCommand c;
  // The length must match the text, here 15 characters. The line holds a full fixedcam command, so
  // it is the comment mark that gets it refused.
  EXPECT_FALSE(ParseScriptLine("// fixedcam a 3", 15, &c));
  EXPECT_FALSE(ParseScriptLine("nothing here", 12, &c));
  // Comment, empty and keyword-free lines stand before the first command, so a single read has to
  // pass over all three. Both line endings occur, and the last line has none, which must not lose
  // its "wait 2". The read after it returns false because the text is used up.
  const char* text = "// intro\r\n\r\nhello\nfixedcam a 1\r\nwait 2";
  const char* cursor = text;
  ASSERT_TRUE(ReadScriptCommand(&cursor, &c));
  EXPECT_EQ(c.mCommand, kScriptFixedCam);
  ASSERT_TRUE(ReadScriptCommand(&cursor, &c));
  EXPECT_EQ(c.mCommand, kScriptWait);
  EXPECT_FALSE(ReadScriptCommand(&cursor, &c));
}

TEST(ScriptCommands, ALongLineIsCutAndItsRestLessOneCharacterReadAsAnotherLine) {
  // 250 blanks and "wait " fill indexes 0 to 254, which are read as the first line. The "1" at
  // index 255 is dropped, and the next read starts at index 256 with " fixedcam x 4". Changing the
  // number of blanks moves the cut and breaks the expectations below.
  std::string line(250, ' ');
  line += "wait 1 fixedcam x 4";  // the cut falls on the "1"
  const char* cursor = line.c_str();
  ScriptCommand c;
  ASSERT_TRUE(ReadScriptCommand(&cursor, &c));
  EXPECT_EQ(c.mCommand, kScriptWait);
  EXPECT_FLOAT_EQ(c.mDuration, 0.0f);  // its number was cut off
  ASSERT_TRUE(ReadScriptCommand(&cursor, &c));
  EXPECT_EQ(c.mCommand, kScriptFixedCam);
  EXPECT_STREQ(c.mNames[0], "x");
  EXPECT_FLOAT_EQ(c.mDuration, 4.0f);
}

// --- Camera data files ---------------------------------------------------------------------------

ScriptCamera Camera(const char* name, f32 x, f32 y, f32 z, f32 fov = 50.0f) {
  // The target lies 10 units further along z than the position, so each camera made here looks
  // along +z, and blending two of them leaves the direction unchanged.
  const f32 p[4] = {x, y, z, 1.0f}, t[4] = {x, y, z + 10.0f, 1.0f};
  return mkdisc::MakeScriptCamera(name, p, t, fov, 1);
}

// The data most of the player tests run on. The x positions 0, 1, 4 and 9 are unevenly spaced so
// that a spline through them differs from straight blending, and the differing fields of view show
// that they are interpolated too.
mkdisc::ScriptCameraContent FourInALine() {
  mkdisc::ScriptCameraContent s;
  // The order matters, since groups refer to cameras by index: a is 0 and d is 3. CamCaps, index
  // 4, belongs to no group and keeps its capitals for the name lookup test.
  s.cameras = {Camera("a", 0, 2, 0, 40.0f), Camera("b", 1, 2, 0, 60.0f), Camera("c", 4, 2, 0, 50.0f),
               Camera("d", 9, 2, 0, 50.0f), Camera("CamCaps", 0, 9, 0)};
  s.groups = {mkdisc::MakeScriptCameraGroup("line", {0, 1, 2, 3}), mkdisc::MakeScriptCameraGroup("pair", {0, 1})};
  return s;
}

TEST(ScriptCameraFile, TheWritersFileRelocatesToItsRecords) {
  const mkdisc::ScriptCameraContent content = FourInALine();
  ArenaCopy image(mkdisc::WriteScriptCameraFile(content));
  // Relocation works in place and returns null on success or a text saying what is wrong. The
  // header's pointers can be followed only once it has succeeded, hence the fatal assertion.
  ASSERT_EQ(RelocateScriptCameraFile(image.Data(), image.Size()), nullptr);
  const auto* h = reinterpret_cast<const ScriptCameraFileHeader*>(image.Data());
  ASSERT_EQ(h->mCameraCount, content.cameras.size());
  ASSERT_EQ(h->mGroupCount, 2u);
  // The camera array starts directly after the header, so its relocated address must be the
  // block's address plus the header size.
  EXPECT_EQ(reinterpret_cast<const u8*>(h->mCameras.Get()), image.Data() + sizeof *h);
  EXPECT_STREQ(h->mCameras.Get()[3].mName, "d");
  EXPECT_FLOAT_EQ(h->mCameras.Get()[2].mPosition[0], 4.0f);
  EXPECT_STREQ(h->mGroups.Get()[0].mName, "line");
  EXPECT_EQ(h->mGroups.Get()[0].mCount, 4);
  EXPECT_EQ(h->mGroups.Get()[1].mCameras[1], 1);
  EXPECT_EQ(h->mRelocationCount, 3u);
  // Opened again from its pack, the same block: accepted as it stands, not relocated twice.
  ASSERT_EQ(RelocateScriptCameraFile(image.Data(), image.Size()), nullptr);
  EXPECT_EQ(reinterpret_cast<const u8*>(h->mCameras.Get()), image.Data() + sizeof *h);
  // Subtracting the block's address from the relocated pointer gives back the file offset it came
  // from. Written over the word at byte 16, it leaves one header word as an offset beside others
  // that are already addresses, a mix that must be refused rather than taken for a fresh or a
  // finished block.
  u32 half = h->mGroups.mValue - Addr32<u8>(image.Data()).mValue;  // one header word put back
  std::memcpy(image.Data() + 16, &half, 4);
  EXPECT_STREQ(RelocateScriptCameraFile(image.Data(), image.Size()), "header offsets partly relocated");
}

TEST(ScriptCameraFile, MalformedFilesAreRefused) {
  // Each malformed file starts as a copy of this valid one, so the damage done to it is the sole
  // reason for its refusal.
  const mkdisc::Bytes good = mkdisc::WriteScriptCameraFile(FourInALine());
  // The file ends with its relocation table: three entries of 4 bytes, hence 12 bytes before the
  // end.
  const u32 relocations = static_cast<u32>(good.size() - 12);
  struct Case {
    const char* mWhat;
    u32 mOffset;  // a word to overwrite, or ~0 to cut the file
    // The new word, or the new file size in bytes when the file is cut.
    u32 mValue;
  };
  // Word 0 is the camera count, word 8 the relocation count and word 16 the offset of the groups.
  // Putting the groups 8 bytes before the end leaves no room for them. An entry equal to the file
  // size is the first position outside it. Entry 1 set to 0 names the camera count instead of a
  // header offset, which then goes unrelocated.
  const Case cases[] = {
      {"shorter than its header", ~0u, 20},
      {"camera array runs past the end", 0, 1000},
      {"group array runs past the end", 16, static_cast<u32>(good.size()) - 8},
      {"relocation table runs past the end", 8, 400},
      {"relocation outside the file", relocations, static_cast<u32>(good.size())},
      {"header offsets not relocated", relocations + 4, 0},
  };
  for (const Case& k : cases) {
    mkdisc::Bytes bad = good;
    if (k.mOffset == ~0u) {
      bad.resize(k.mValue);
    } else {
      std::memcpy(bad.data() + k.mOffset, &k.mValue, 4);
    }
    ArenaCopy image(bad);
    const char* why = RelocateScriptCameraFile(image.Data(), image.Size());
    // Fatal, so a file accepted by mistake stops the test here and names its case.
    ASSERT_NE(why, nullptr) << k.mWhat;
    EXPECT_STREQ(why, k.mWhat);
  }
  // A fourth relocation: of a header word again, or of a word that holds no offset in the file.
  auto withRelocation = [&](u32 at, u32 value) {
    // Builds a file with one more relocation. The table is the last thing in the file, so
    // appending a word extends it, and the count at byte 8 has to rise from 3 to 4 to match.
    mkdisc::Bytes bytes = good;
    const u32 count = 4;
    std::memcpy(bytes.data() + 8, &count, 4);
    mkdisc::PutU32(bytes, at);
    std::memcpy(bytes.data() + sizeof(ScriptCameraFileHeader), &value, 4);  // camera 0's first word
    return bytes;
  };
  // Byte 12 is a header word the table already lists, so adding the load address to it a second
  // time would ruin the pointer.
  ArenaCopy twice(withRelocation(12, 'a'));
  EXPECT_STREQ(RelocateScriptCameraFile(twice.Data(), twice.Size()), "a word relocated twice");
  // The entry itself is valid here, but the word it names is not. The appended entry makes the
  // file 4 bytes longer, so an offset of the old size plus 8 lies 4 bytes past the new end.
  ArenaCopy outside(withRelocation(sizeof(ScriptCameraFileHeader), static_cast<u32>(good.size()) + 8));
  EXPECT_STREQ(RelocateScriptCameraFile(outside.Data(), outside.Size()), "relocated offset outside the file");
  mkdisc::ScriptCameraContent badGroup = FourInALine();
  // With five cameras the valid indexes are 0 to 4.
  badGroup.groups[0].mCameras[2] = 9;
  ArenaCopy a(mkdisc::WriteScriptCameraFile(badGroup));
  EXPECT_STREQ(RelocateScriptCameraFile(a.Data(), a.Size()), "group names a camera that is not in the file");
  // The bad index 9 is still in the group, so the message expected below also shows that the count
  // is checked before the indexes it covers.
  badGroup.groups[0].mCount = 44;
  ArenaCopy b(mkdisc::WriteScriptCameraFile(badGroup));
  EXPECT_STREQ(RelocateScriptCameraFile(b.Data(), b.Size()), "group with a bad camera count");
}

// --- The player -----------------------------------------------------------------------------------

class ScriptPlayerTest : public cameratest::CameraTest {
 protected:
  // Prepares a player with the camera data loaded and no script yet. The base class goes first. A
  // failed load is fatal here, which keeps the test body from running on a player without cameras.
  void SetUp() override {
    CameraTest::SetUp();
    mPlayer.Init();
    // Update takes no argument: the time it advances by is this shared step, and the update counts
    // in the tests rest on it.
    gScriptShared.mStep = kStep;
    ASSERT_EQ(mPlayer.LoadDataFromMem(mImage.Data(), mImage.Size()), 1);
  }
  // Loads a script and rewinds the player to its start. No command has run when this returns, so a
  // test can still change shared state before its first Update.
  void Play(const char* script) {
    mPlayer.LoadScriptFromMem(script, static_cast<s32>(std::strlen(script)));
    mPlayer.Reset();
  }
  // 24 updates make one second, which is why loops are written as 24 times a number of seconds.
  static constexpr f32 kStep = 1.0f / 24.0f;
  // Declared before the player so that it is destroyed after it. Loading relocates this block in
  // place, so tests can also read its records through the header.
  ArenaCopy mImage{mkdisc::WriteScriptCameraFile(FourInALine())};
  ScriptPlayer mPlayer;
};

TEST_F(ScriptPlayerTest, AThreeSecondShotAndATwoSecondWaitLastFiveSecondsAndFadeToBlackInTheLast) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  Capture<f32> fades(FADE_GENERATED);
  // The fade has a length of 1 s and is set before the shot it applies to. The wait opens no shot
  // of its own but extends the camera's, so the shot ends at 3 + 2 = 5 s and its fade out starts
  // at 4 s.
  Play("setfade black 1 0\nfixedcam a 3\nwait 2\n");
  std::vector<f32> clock;
  // The limit of 7 s of updates ends the test with a failure if the player never finishes.
  for (int i = 0; i < 24 * 7 && !mPlayer.Finished(); ++i) {
    // Taken before the update, so that clock[i] is the time at which record i was shown.
    clock.push_back(mPlayer.Clock());
    mPlayer.Update();
  }
  EXPECT_TRUE(mPlayer.Finished());
  EXPECT_EQ(mPlayer.mIntroFinished, 1);
  // One record an update from clock 0 until the clock passes 5 s.
  ASSERT_EQ(cameras.mRecords.size(), fades.mRecords.size());
  const size_t shown = cameras.mRecords.size();
  // Five seconds are about 120 records. The tolerance of one and a half steps allows for rounding
  // in the summed clock at the end of the shot.
  EXPECT_NEAR(static_cast<f32>(shown) * kStep, 5.0f, 1.5f * kStep);
  EXPECT_FLOAT_EQ(mPlayer.ShotEnd(), 5.0f);
  for (size_t i = 0; i < shown; ++i) {
    // The fade level runs from 0, clear, to 1, black. At 4.5 s, for example, it is 0.5.
    const f32 t = clock[i], level = fades.mRecords[i];
    EXPECT_FLOAT_EQ(cameras.mRecords[i].Position[0], 0.0f);
    if (t < ScriptPlayer::kFirstShotFadeIn) {
      EXPECT_NEAR(level, 1.0f - t / ScriptPlayer::kFirstShotFadeIn, 1e-5f) << t;  // the first shot fades in
    } else if (t <= 4.0f) {
      EXPECT_FLOAT_EQ(level, 0.0f) << t;
    } else {
      EXPECT_NEAR(level, t - 4.0f, 1e-4f) << t;  // full black as the shot ends
    }
  }
  EXPECT_GT(fades.mRecords.back(), 0.95f);
  EXPECT_EQ(cameras.mRecords[0].ViewFlags, 8u);  // view class 4
  EXPECT_FLOAT_EQ(cameras.mRecords[0].NearClip, 0.05f);
}

TEST_F(ScriptPlayerTest, AMoveOfNoDurationShowsItsSecondCameraAtOnce) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  // Without a duration there is nothing to divide the elapsed time by, so the move must count as
  // complete from its first frame. The wait gives the shot time to be shown.
  Play("movecam a b 0\nwait 1\n");
  mPlayer.Update();
  ASSERT_EQ(cameras.mRecords.size(), 1u);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].Position[0], 1.0f);
  EXPECT_FLOAT_EQ(cameras.mRecords[0].FieldOfView, 60.0f);
}

TEST_F(ScriptPlayerTest, AMoveBlendsPositionFieldOfViewAndTarget) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  Play("movecam a b 2\n");
  // 25 updates, because the first one shows clock 0. Record 24 is then at 24/24 = 1 s, half of the
  // 2 s move.
  for (int i = 0; i <= 24; ++i) mPlayer.Update();
  const PlayerCameraData& half = cameras.mRecords[24];  // clock 1 s: f = 0.5
  EXPECT_NEAR(half.Position[0], 0.5f, 1e-5f);
  // Halfway between 40 and 60.
  EXPECT_NEAR(half.FieldOfView, 50.0f, 1e-4f);
  EXPECT_NEAR(half.Direction[2], 1.0f, 1e-5f);  // both look along +z
}

TEST_F(ScriptPlayerTest, ASplineOfFourCamerasAtHalfWayIsSegmentOneAtItsMiddle) {
  const auto* h = reinterpret_cast<const ScriptCameraFileHeader*>(mImage.Data());
  // Four cameras make three segments, so 0.5 of the whole is 1.5 segments: segment 1 at u = 0.5.
  const ScriptView v = mPlayer.SplineAt(h->mGroups.Get()[0], 0.5f);
  // Segment 1 (cameras b and c at x 1 and 4, neighbours a and d at 0 and 9), u = 0.5: the cubic
  // Hermite with half-difference tangents gives (9 x1 + 9 x2 - x0 - x3) / 16.
  EXPECT_NEAR(v.mPosition.x, (9.0f * 1 + 9.0f * 4 - 0 - 9) / 16.0f, 1e-5f);
  // This gives 56.25, and the position above 2.25, where straight blending would give 55 and 2.5,
  // so a linear fallback would be noticed.
  EXPECT_NEAR(v.mFieldOfView, (9.0f * 60 + 9.0f * 50 - 40 - 50) / 16.0f, 1e-4f);
  // The ends: the first and the last camera; a group of two moves between them.
  EXPECT_FLOAT_EQ(mPlayer.SplineAt(h->mGroups.Get()[0], -0.1f).mPosition.x, 0.0f);
  // At exactly 1.0 the scaled position is 3, one past the last segment's index, and must give the
  // last camera rather than read beyond the group.
  EXPECT_FLOAT_EQ(mPlayer.SplineAt(h->mGroups.Get()[0], 1.0f).mPosition.x, 9.0f);
  EXPECT_NEAR(mPlayer.SplineAt(h->mGroups.Get()[1], 0.25f).mPosition.x, 0.25f, 1e-6f);
}

TEST_F(ScriptPlayerTest, ACameraNamedInCapitalsInTheFileIsNeverFound) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  // The lookup compares case exactly, while the parser turns script names into lower case.
  // Whatever way a script spells it, it asks for "camcaps" and misses the record "CamCaps".
  EXPECT_EQ(mPlayer.FindCamera("camcaps"), nullptr);
  EXPECT_NE(mPlayer.FindCamera("CamCaps"), nullptr);
  Play("fixedcam CamCaps 1\nfixedcam CAMCAPS 1\n");
  for (int i = 0; i < 10; ++i) mPlayer.Update();
  EXPECT_TRUE(cameras.mRecords.empty());  // no shot: nothing is published
  EXPECT_TRUE(mPlayer.Finished());        // and the skipped commands took no time
}

TEST_F(ScriptPlayerTest, ALoopRepeatsWithItsClockFromZero) {
  Capture<PlayerCameraData> cameras(PLAYER_CAMERA_UPDATED);
  // The shot of camera a stands before startloop and is shown once. The part that repeats is b and
  // c, 2 s long.
  Play("fixedcam a 1\nstartloop\nfixedcam b 1\nfixedcam c 1\n");
  for (int i = 0; i < 24 * 6; ++i) mPlayer.Update();
  EXPECT_FALSE(mPlayer.Finished());
  // The clock restarts with each pass, so after 6 s of updates it is still within the loop's 2 s,
  // give or take a step.
  EXPECT_LT(mPlayer.Clock(), 2.0f + kStep);
  // Runs of equal x are reduced to one entry each, leaving the order of the shots: a, then b, c,
  // b, c and b, one second each.
  std::vector<f32> xs;
  for (const PlayerCameraData& r : cameras.mRecords)
    if (xs.empty() || xs.back() != r.Position[0]) xs.push_back(r.Position[0]);
  EXPECT_EQ(xs, (std::vector<f32>{0.0f, 1.0f, 4.0f, 1.0f, 4.0f, 1.0f}));
}

TEST_F(ScriptPlayerTest, AZeroTimeLoopDoesNotHangAStep) {
  // Nothing in this loop takes time, so a player that kept running commands until the clock was
  // satisfied would never return from Update. The step has to end by itself, with the effect
  // applied and the script still running.
  Play("startloop\nsetblur 0.5\n");
  mPlayer.Update();
  EXPECT_EQ(gScriptShared.mBlur, 128 - 63);
  EXPECT_FALSE(mPlayer.Finished());
}

TEST_F(ScriptPlayerTest, StartLightsSoundsAndAudioSequencesAreSentOnTime) {
  Capture<s32> lights(START_LIGHT_UPDATE);
  Capture<s32> sounds(START_AUDIO_DEGUG4);
  Capture<s32> audio(GP_INTRO_PLAY_SEQUENCE);
  // Effect commands after a camera command wait for its time: these come first.
  Play("playsound heartbeat 1\nstartlights 1 0\ngpaudio 3 4\nfixedcam a 8\n");
  for (int i = 0; i < 24 * 7; ++i) mPlayer.Update();
  ASSERT_EQ(sounds.mRecords.size(), 1u);
  EXPECT_EQ(sounds.mRecords[0], 1);
  ASSERT_EQ(audio.mRecords.size(), 1u);
  EXPECT_EQ(audio.mRecords[0], 3);
  ASSERT_GE(lights.mRecords.size(), 6u);
  EXPECT_EQ(lights.mRecords[0], 0x1);
  // The value is a mask with one bit per light: the first message has one bit set and the fifth
  // all five. The sixth repeats 0x1F instead of setting a further bit.
  EXPECT_EQ(lights.mRecords[4], 0x1F);
  EXPECT_EQ(lights.mRecords[5], 0x1F);  // five lights at most
}

TEST_F(ScriptPlayerTest, AFlippedScriptFrameCameraHasItsXMirrored) {
  mkdisc::ScriptCameraContent s;
  const f32 p[4] = {3, 1, 2, 1}, t[4] = {0, 0, 1, 0};
  // The same position and target in two frames, so any difference between the results comes from
  // the frame.
  s.cameras = {mkdisc::MakeScriptCamera("f", p, t, 50, 0, kScriptFrameScript),
               mkdisc::MakeScriptCamera("g", p, t, 50, 0, kScriptFrameGrid)};
  ArenaCopy image(mkdisc::WriteScriptCameraFile(s));
  ASSERT_EQ(mPlayer.LoadDataFromMem(image.Data(), image.Size()), 1);
  Play("flip left\nfixedcam f 1\n");
  // Row 3 of the matrix is its translation, which moves script frame cameras by 10 along x.
  gScriptShared.mScriptFrame.r[3] = V4(10, 0, 0, 1);
  // Set by hand, because no Update has run and the script's own flip command has not been carried
  // out.
  mPlayer.mFlipSymbol = kSymbolLeft;
  const ScriptCamera& f = *mPlayer.FindCamera("f");
  // The flip negates x before the frame is applied: 10 - 3 = 7.
  EXPECT_FLOAT_EQ(mPlayer.TransformCamera(f).mPosition.x, 7.0f);
  mPlayer.mMirror = 1;
  // The mirror cancels the flip, which gives 10 + 3 = 13.
  EXPECT_FLOAT_EQ(mPlayer.TransformCamera(f).mPosition.x, 13.0f);
  const ScriptView g = mPlayer.TransformCamera(*mPlayer.FindCamera("g"));
  EXPECT_FLOAT_EQ(g.mPosition.z, -2.0f);  // grid cameras: z negated, raised 0.5
  EXPECT_FLOAT_EQ(g.mPosition.y, 1.5f);
  EXPECT_FLOAT_EQ(g.mTarget.z, -1.0f);
  // The shared state is global and would carry the shifted frame into later tests.
  gScriptShared.mScriptFrame = Identity4();
}

}  // namespace

namespace {

// What the script's effects asked of the render side.
struct EffectLog {
  // Each call overwrites the previous values, so a test sees the last request made.
  f32 tint[4] = {};
  u32 cars = 0;
  f32 ambient[3] = {}, sun[3] = {}, sky[4] = {}, direction[4] = {};
  // Counts the calls rather than keeping a flag, so that the rewind and the explicit reset can be
  // told apart.
  int off = 0;
} gEffects;

}  // namespace

// The render-side effects: the tint, the cars shown, the lighting and sky overrides (a third value
// of -1 sets a scale of one), the sun turned by the script frame; a reset undoes them.
TEST_F(ScriptPlayerTest, EffectCommandsReachTheRenderSideAndAResetUndoesThem) {
  ScriptEffectLinks& l = gScriptEffectLinks;
  // Cleared, and the links set, after SetUp has run, so calls made while the player was
  // initialised are not counted.
  gEffects = {};
  l.mScreenTint = [](f32 r, f32 g, f32 b, f32 level) {
    const f32 t[4] = {r, g, b, level};
    std::memcpy(gEffects.tint, t, sizeof t);
  };
  l.mVisibleCars = [](u32 mask) { gEffects.cars = mask; };
  l.mAmbientScale = [](const f32 v[3]) { std::memcpy(gEffects.ambient, v, sizeof gEffects.ambient); };
  l.mSunScale = [](const f32 v[3]) { std::memcpy(gEffects.sun, v, sizeof gEffects.sun); };
  l.mSkyTint = [](const f32 v[4]) { std::memcpy(gEffects.sky, v, sizeof gEffects.sky); };
  l.mSunDirection = [](const f32 v[4]) { std::memcpy(gEffects.direction, v, sizeof gEffects.direction); };
  l.mOverridesOff = [] { ++gEffects.off; };
  // The player's car is asked for through this query. The index 5 becomes bit 5 of the mask, 0x20.
  gScriptPlayerQueries.mPlayerCar = [] { return static_cast<s32>(5); };
  Play(
      "settint 1 0.5 0.25 0.8\nhidecars\nambient 0.5 0.6 0.7\ndiffuse 0.2 0.2 -1\nskytint 0.1 0.2 0.3\n"
      "setsun 90 0\nwait 1\n");
  gScriptShared.mScriptFrame = Identity4();
  // One update is enough: the effect commands take no time, so all of them run before the wait
  // holds the script.
  mPlayer.Update();
  EXPECT_EQ(std::vector<f32>(gEffects.tint, gEffects.tint + 4), (std::vector<f32>{1.0f, 0.5f, 0.25f, 0.8f}));
  EXPECT_EQ(gEffects.cars, 1u << 5) << "only the player's car";
  EXPECT_EQ(std::vector<f32>(gEffects.ambient, gEffects.ambient + 3), (std::vector<f32>{0.5f, 0.6f, 0.7f}));
  // The -1 overrides the other two numbers as well, so 0.2 0.2 -1 gives one in all three places.
  EXPECT_EQ(std::vector<f32>(gEffects.sun, gEffects.sun + 3), (std::vector<f32>{1.0f, 1.0f, 1.0f}));
  // The script gives three numbers and the fourth is filled in as 1.
  EXPECT_EQ(std::vector<f32>(gEffects.sky, gEffects.sky + 4), (std::vector<f32>{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_NEAR(gEffects.direction[0], 1.0f, 1e-6f) << "heading 90 at elevation 0 points along x";
  EXPECT_NEAR(gEffects.direction[1], 0.0f, 1e-6f);
  EXPECT_NEAR(gEffects.direction[2], 0.0f, 1e-6f);

  EXPECT_EQ(gEffects.off, 1) << "the rewind switched the overrides off";
  mPlayer.ResetEffects(0);
  // The neutral tint is white at level 0.
  EXPECT_EQ(std::vector<f32>(gEffects.tint, gEffects.tint + 4), (std::vector<f32>{1.0f, 1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(gEffects.cars, kAllCarsVisible);
  EXPECT_EQ(gEffects.off, 2);
  // The links and the query are globals that outlive this test, so they are cleared to keep later
  // tests from writing into its log.
  l = ScriptEffectLinks{};
  gScriptPlayerQueries.mPlayerCar = nullptr;
}

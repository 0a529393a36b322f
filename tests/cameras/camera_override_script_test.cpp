// The camera override script: each step type on its times, steps of no duration, the level ramps,
// the record it sends while active, and unknown steps that hold it.
#include "cameras/camera_override_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/message_capture.h"

namespace {

// Zero-initialising the step and copying at most one byte less than the buffer keeps mCamera
// terminated, so a longer name is cut short.
CameraOverrideStep Step(OverrideStepType type, const char* camera = "", f32 duration = 0.0f, f32 value = 0.0f,
                        f32 second = 0.0f) {
  CameraOverrideStep s{};
  s.mType = type;
  std::strncpy(s.mCamera, camera, sizeof s.mCamera - 1);
  s.mDuration = duration;
  s.mValue = value;
  s.mSecondDuration = second;
  return s;
}

class OverrideScriptTest : public ::testing::Test {
 protected:
  // Declared before the script, so the capture is listening before the script exists and outlives
  // it. The fixture is built anew for each test, so record counts start at zero.
  testsupport::Capture<PresCameraOverrideData> mSent{OVERIDE_PRES_CAMERAS};
  CameraOverrideScript mScript;
};

// Each Update finishes at most one step, and the next step's time runs from that call, not from
// the moment the last step was due to end.
TEST_F(OverrideScriptTest, CutWaitAndBlendSteps) {
  const CameraOverrideStep steps[] = {
      Step(OverrideStepType::kStart),          Step(OverrideStepType::kCut, "corner_a0"),
      Step(OverrideStepType::kWait, "", 1.0f), Step(OverrideStepType::kBlend, "corner_b1", 2.0f),
      Step(OverrideStepType::kStop),
  };
  mScript.SetSteps(steps, 5);
  mScript.Update(0.0f);  // start
  EXPECT_EQ(mScript.mActive, 1);
  ASSERT_EQ(mSent.mRecords.size(), 1u) << "sent after the call that made it active";
  mScript.Update(0.5f);  // cut
  const PresCameraOverrideData& cut = mScript.mRecord;
  EXPECT_STREQ(cut.FromCamera, "corner_a0");
  EXPECT_STREQ(cut.ToCamera, "corner_a0");
  EXPECT_EQ(cut.Flags, kOverrideFromOnly);
  EXPECT_EQ(cut.Value, 1.0f);
  EXPECT_EQ(cut.Blend, 0.0f);
  EXPECT_EQ(mScript.mStep, 2);
  // The wait is timed from here: at 1.5 exactly 1 s has passed and it still holds, at 1.6 it ends,
  // and the blend then starts at 1.6.
  EXPECT_EQ(mScript.mStart, 0.5f);
  mScript.Update(1.5f);  // a wait of 1 s is over only past 1 s
  EXPECT_EQ(mScript.mStep, 2);
  mScript.Update(1.6f);
  EXPECT_EQ(mScript.mStep, 3);
  // 2.6 - 1.6 is 1 s of the blend's 2 s, hence 0.5. The times have no exact float form, so the
  // check allows a tolerance.
  mScript.Update(2.6f);  // half way through the blend
  EXPECT_STREQ(mScript.mRecord.ToCamera, "corner_b1");
  EXPECT_STREQ(mScript.mRecord.FromCamera, "corner_a0");
  EXPECT_EQ(mScript.mRecord.Flags, 0);
  EXPECT_NEAR(mScript.mRecord.Blend, 0.5f, 1e-6f);
  mScript.Update(3.7f);  // past its end: the to camera alone
  EXPECT_EQ(mScript.mRecord.Blend, 1.0f);
  EXPECT_STREQ(mScript.mRecord.FromCamera, "corner_b1");
  EXPECT_EQ(mScript.mRecord.Flags, kOverrideFromOnly);
  EXPECT_EQ(mScript.mStep, 4);
  // Counted just before the stop step, because the call that clears mActive must itself send
  // nothing.
  const size_t sent = mSent.mRecords.size();
  mScript.Update(4.0f);  // stop
  EXPECT_EQ(mScript.mActive, 0);
  EXPECT_EQ(mSent.mRecords.size(), sent) << "nothing sent once inactive";
  mScript.Update(5.0f);  // past the table: held
  EXPECT_EQ(mScript.mStep, 5);
}

// All four calls use the same time. The first step has 1 s behind it, but each later one starts at
// 1.0 and so completes with no time elapsed. Even then a call runs one step, not the whole table.
TEST_F(OverrideScriptTest, AStepOfNoDurationCompletesAtOnce) {
  const CameraOverrideStep steps[] = {Step(OverrideStepType::kBlend, "a", 0.0f),
                                      Step(OverrideStepType::kBlendCurve, "b", 0.0f, 0.5f),
                                      Step(OverrideStepType::kLevelUp), Step(OverrideStepType::kLevelDown)};
  mScript.SetSteps(steps, 4);
  mScript.Update(1.0f);
  EXPECT_EQ(mScript.mRecord.Blend, 1.0f) << "a blend of 2 is limited to 1";
  EXPECT_EQ(mScript.mStep, 1);
  mScript.Update(1.0f);
  EXPECT_EQ(mScript.mRecord.Blend, 1.0f);
  EXPECT_EQ(mScript.mRecord.Value, 0.5f);
  EXPECT_EQ(mScript.mStep, 2);
  mScript.Update(1.0f);
  EXPECT_EQ(mScript.mLevel, 1.0f);
  EXPECT_EQ(mScript.mStep, 3);
  mScript.Update(1.0f);
  EXPECT_EQ(mScript.mLevel, 0.0f);
  EXPECT_EQ(mScript.mStep, 4);
  // Without a kStart step mActive stays 0: the steps still change the record and the level, but
  // nothing is sent.
  EXPECT_TRUE(mSent.mRecords.empty()) << "never started";
}

TEST_F(OverrideScriptTest, CurvedBlendsCarryTheBendAndTheLevelRamps) {
  const CameraOverrideStep steps[] = {
      Step(OverrideStepType::kBlendCurve, "a", 2.0f, 0.8f), Step(OverrideStepType::kBlendLevel, "b", 4.0f, 0.3f, 1.0f),
      Step(OverrideStepType::kLevelDown, "", 2.0f), Step(OverrideStepType::kLevelUp, "", 2.0f)};
  mScript.SetSteps(steps, 4);
  mScript.Update(1.0f);
  EXPECT_EQ(mScript.mRecord.Flags, kOverrideCurvedXZ);
  EXPECT_EQ(mScript.mRecord.Value, 0.8f);
  EXPECT_NEAR(mScript.mRecord.Blend, 0.5f, 1e-6f);
  mScript.Update(2.5f);  // done, at 2.5
  ASSERT_EQ(mScript.mStep, 1);
  // Times count from 2.5, where the first blend ended. The level rises over the last 1 s of the 4
  // s blend: at 6.0, 3.5 s have passed, so it is (3.5 - 3) / 1 = 0.5.
  struct Probe {
    f32 t;
    f32 level;
  } probes[] = {{4.5f, 0.0f}, {5.5f, 0.0f}, {6.0f, 0.5f}, {6.5f, 1.0f}, {7.0f, 1.0f}};
  for (const Probe& p : probes) {
    mScript.Update(p.t);
    EXPECT_NEAR(mScript.mLevel, p.level, 1e-6f) << p.t;
    EXPECT_EQ(mScript.mRecord.Value, 0.3f);
    // At 6.5 exactly 4 s have passed: the level is already 1 but the blend still runs, so the
    // curved flag stays. Only 7.0 is past the end.
    EXPECT_EQ(mScript.mRecord.Flags, p.t - 2.5f > 4.0f ? kOverrideFromOnly : kOverrideCurvedXZ);
  }
  ASSERT_EQ(mScript.mStep, 2);  // the blend ended at 7
  // One second into the 2 s ramp down that began at 7. The ramp up then begins at 9.5, when the
  // ramp down was found finished, so 10.5 is again half way.
  mScript.Update(8.0f);
  EXPECT_NEAR(mScript.mLevel, 0.5f, 1e-6f);
  mScript.Update(9.5f);
  EXPECT_EQ(mScript.mLevel, 0.0f);
  EXPECT_EQ(mScript.mStep, 3);
  mScript.Update(10.5f);
  EXPECT_NEAR(mScript.mLevel, 0.5f, 1e-6f);
  // A level blend without its second duration: 0 before the blend's end, 1 after.
  const CameraOverrideStep sharp[] = {Step(OverrideStepType::kBlendLevel, "c", 2.0f, 0.0f, 0.0f)};
  // A new table has to rewind the step and its start time: with the old start of 9.5, the elapsed
  // time at 2.0 would be negative and the level could not reach 1.
  mScript.SetSteps(sharp, 1);
  mScript.Update(0.0f);
  mScript.Update(1.9f);
  EXPECT_EQ(mScript.mLevel, 0.0f);
  mScript.Update(2.0f);
  EXPECT_EQ(mScript.mLevel, 1.0f);
}

TEST_F(OverrideScriptTest, UnknownStepsHoldTheScriptAndResetEmptiesIt) {
  CameraOverrideStep odd = Step(OverrideStepType::kStart);
  // The cast puts in a value that the script does not handle as a step.
  odd.mType = static_cast<OverrideStepType>(5);
  const CameraOverrideStep steps[] = {Step(OverrideStepType::kStart), odd, Step(OverrideStepType::kStop)};
  mScript.SetSteps(steps, 3);
  mScript.Update(0.0f);
  mScript.Update(1.0f);
  mScript.Update(2.0f);
  EXPECT_EQ(mScript.mStep, 1);
  // One record from the start step and one from each of the two calls held at the unknown step.
  EXPECT_EQ(mSent.mRecords.size(), 3u) << "sent after every call while active";
  // Reset drops the table and rewinds the step and time but leaves mActive set, so the next Update
  // has to cope with a null table and still send.
  mScript.Reset();
  EXPECT_EQ(mScript.mpSteps, nullptr);
  EXPECT_EQ(mScript.mStep, 0);
  EXPECT_EQ(mScript.mStart, 0.0f);
  mScript.Update(3.0f);  // nothing to run; still active, so the record goes out
  EXPECT_EQ(mSent.mRecords.size(), 4u);
}

}  // namespace

// Engine support: the lock and its guarded entries, assertions, debug channels, reference
// counting, the vector helpers, the records' setters and the bounded text helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "audio/engine/audio_lock.h"
#include "audio/engine/bank.h"
#include "audio/engine/ref_count.h"
#include "audio/engine/sound_core.h"
#include "audio/engine/text.h"
#include "platform/ee/thread.h"
#include "tests/audio/audio_harness.h"
#include "tests/audio/engine_memory.h"

namespace {

// Checks the small pieces the sound engine rests on, mostly one test for each. The lock tests
// watch the semaphore count and the inside counter while guards nest or a second thread waits. The
// others call a helper or record directly and compare its result, often after filling the target
// with a value that the call has to replace. The lock and the assertion settings are global, so a
// test that changes them has to put them back for the next one.
constexpr char kQvSource[] = "tests/audio/test_support";

TEST(AudioLock, AGuardedEntryInsideAnotherTakesTheSemaphoreOnceAndReleasesItOnce) {
  EXPECT_EQ(ee::SemaCount(gAudioLock.mSemaphore), 1);
  {
    AUDIO_GUARD();
    EXPECT_EQ(ee::SemaCount(gAudioLock.mSemaphore), 0);
    EXPECT_EQ(gAudioLock.mInside.load(), 1);
    {
      // The nested guard must not wait on the semaphore, whose count is already 0: the thread
      // would wait for itself. When it ends, the outer guard still holds the lock, as the
      // unchanged counts show.
      AUDIO_GUARD();
      EXPECT_EQ(ee::SemaCount(gAudioLock.mSemaphore), 0);
    }
    EXPECT_EQ(gAudioLock.mInside.load(), 1);
  }
  EXPECT_EQ(ee::SemaCount(gAudioLock.mSemaphore), 1);
  EXPECT_EQ(gAudioLock.mInside.load(), 0);
}

TEST(AudioLock, AGuardedEntryWaitsWhileTheMixerHoldsTheLock) {
  gAudioLock.Lock();  // the mixer's form
  // Stage 1 means that the thread has reached the guard, and stage 2 that it has passed it. It is
  // atomic because both threads use it.
  std::atomic<int> stage{0};
  std::thread entry([&] {
    stage = 1;
    CAudioGuard guard("entry", 1);
    stage = 2;
  });
  while (stage.load() == 0) std::this_thread::yield();
  // Gives the other thread ample chance to run on, so a guard that failed to wait would show up as
  // stage 2.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(stage.load(), 1);
  gAudioLock.Unlock();
  // Joining first ensures that the guard has been destroyed before the semaphore count is read.
  entry.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(ee::SemaCount(gAudioLock.mSemaphore), 1);
}

TEST(AudioDebug, AFailedCheckPrintsAndGoesOnUnderEitherHandler) {
  // Announces to the harness that the failures below are intended.
  audiotest::ExpectAssertions(true);
  QvDebug::ResetFailCount();
  QvDebug::SetHaltOnAssert(1);
  QV_ASSERT(false, "halting");
  QvDebug::SetHaltOnAssert(0);
  QV_ASSERT(false, "continuing");
  QV_ASSERT(true, "never");
  // The two false conditions count, one under each handler setting, and the true one does not. The
  // counter is global, hence the reset above.
  EXPECT_EQ(QvDebug::FailCount(), 2u);
  QvDebug::SetHaltOnAssert(1);
}

TEST(AudioDebug, ChannelNineIsIgnoredAndGivesTheSilentPrinter) {
  CDebugChannels channels;
  EXPECT_EQ(channels.mChannels[0], 1);
  EXPECT_EQ(channels.GetPrinter(0), gQvPrint);
  channels.SetChannel(9, 1);
  for (s32 c : channels.mChannels) (void)c;
  EXPECT_NE(channels.GetPrinter(9), gQvPrint);
  // Channel 4 is a valid channel that starts switched off, so it shares the silent result until it
  // is enabled below.
  EXPECT_NE(channels.GetPrinter(4), gQvPrint);
  channels.SetChannel(4, 1);
  EXPECT_EQ(channels.GetPrinter(4), gQvPrint);
}

// Counts destructions through a pointer to an integer outside the object, which can still be read
// after the object has been freed.
struct Counted : CRefCount {
  explicit Counted(int* destroyed) : mpDestroyed(destroyed) {}
  ~Counted() override { ++*mpDestroyed; }
  int* mpDestroyed;
};

TEST(AudioRefCount, ReleaseAtOneDestroysAndFreesAndAtTwoKeeps) {
  audiotest::EngineMemory memory;
  int destroyed = 0;
  Counted* c = AudioNew<Counted>("Counted", &destroyed);
  c->AddRef();
  // A new object starts with one reference, so AddRef makes two and this release leaves one. The
  // next release reaches zero, destroys the object and returns its memory, after which c must not
  // be used.
  EXPECT_EQ(c->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(MemAllocLiveCount(), 0u);
}

TEST(AudioVectors, HorizontalDistanceIgnoresHeightAndDifferenceIsBitwise) {
  // The differences are 3 in x and 4 in z, so the squared distance is 9 + 16 = 25; the 12 in y is
  // left out.
  EXPECT_FLOAT_EQ(QvVec::HorizontalDistance2({0, 5, 0}, {3, -7, 4}), 25.0f);
  // Zero and minus zero are equal as floats but differ in the sign bit, so a bitwise comparison
  // reports a difference.
  EXPECT_EQ(QvVec::IsDifferent({0.0f, 1, 2}, {-0.0f, 1, 2}), 1);
  EXPECT_EQ(QvVec::IsDifferent({1, 2, 3}, {1, 2, 3}), 0);
}

TEST(AudioSoftwareModule, IsNotMadeWithoutTheSoftwareFlag) {
  audiotest::EngineMemory memory;
  SystemConfig config{};
  config.Init();
  // A pointer that is not null at the start shows that the call itself stores null when it
  // refuses.
  QvOutputModule* module = reinterpret_cast<QvOutputModule*>(1);
  EXPECT_EQ(CreateSoftwareModule(nullptr, &module, config), 0);
  EXPECT_EQ(module, nullptr);
}

TEST(AudioBankHandle, WithoutABankEveryQueryAnswersNothing) {
  Bank::CBank handle(nullptr);
  SampleHeader buffer{};
  SampleHeader* header = &buffer;
  EXPECT_EQ(handle.IsFileBank(), 0);
  EXPECT_EQ(handle.GetSampleOffset(1), 0u);
  EXPECT_EQ(handle.RetrieveSample(header, 1), 0);
  EXPECT_FALSE(handle.GetFile().IsOpen());
}

TEST(AudioRecords, SetSystemConfigAndSampleInfoDefaultsAndMasks) {
  SystemConfig c{};
  // Set beforehand so that the check for 0 proves Init clears the flags.
  c.mFlags = 7;
  c.Init();
  EXPECT_EQ(c.mActiveChannels, 1u);
  EXPECT_EQ(c.mOption4, 524288u);
  EXPECT_EQ(c.mOption5, 33554432u);
  EXPECT_EQ(c.mFlags, 0u);
  const QvSpeaker::Mono mono;
  c.InitSpeaker(&mono);
  // Comparing the whole mask also shows that Init left no other bit set.
  EXPECT_EQ(c.mSetMask, SysBit::kSpeaker);
  SampleInfo info;
  info.Clear();
  EXPECT_FLOAT_EQ(info.m3D[8], 0.25f);
  EXPECT_FLOAT_EQ(info.m3D[11], 1.0f);
  info.SetPriority(5);
  info.SetLoopCount(2);
  EXPECT_EQ(info.mSetMask, InfoBit::kPriority | InfoBit::kLoopCount);
  // The index takes the top 6 bits and the lower 26 are kept: 0x12345678 held index 4 and becomes
  // 0x16345678 with index 5.
  EXPECT_EQ(SetHandleIndex(0x12345678u, 5), (5u << 26) | (0x12345678u & 0x3FFFFFFu));
}

TEST(BoundedText, CopiesAreCutToTheFieldAndAlwaysEnded) {
  char field[6];
  std::memset(field, 'x', sizeof field);
  // Six bytes hold five characters and the ending zero, so the text is cut after e.
  CopyText(field, sizeof field, "abcdefgh");
  EXPECT_STREQ(field, "abcde");
  CopyText(field, sizeof field, nullptr);
  EXPECT_STREQ(field, "");
  std::memset(field, 'x', sizeof field);
  CopyText(field, sizeof field, "ab");
  EXPECT_STREQ(field, "ab");
  EXPECT_EQ(field[3], 'x');  // nothing written past the copied text's end
}

TEST(BoundedText, JoinsSayWhetherTheWholeResultFitted) {
  char path[8];
  // A null part is skipped and the parts after it are still joined.
  EXPECT_TRUE(JoinText(path, sizeof path, "ab", nullptr, "cd"));
  EXPECT_STREQ(path, "abcd");
  EXPECT_TRUE(JoinText(path, sizeof path, "abc", "def", "g"));
  EXPECT_STREQ(path, "abcdefg");
  // Eight characters need nine bytes with the ending zero. The first seven are kept and the result
  // is false, so a caller must check it before using the path.
  EXPECT_FALSE(JoinText(path, sizeof path, "abc", "def", "gh"));
  EXPECT_STREQ(path, "abcdefg");
  // The first part alone overflows here, and the part after it adds nothing.
  EXPECT_FALSE(JoinText(path, sizeof path, "abcdefghij", "k"));
  EXPECT_STREQ(path, "abcdefg");
}

}  // namespace

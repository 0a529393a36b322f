// The host sound output: the WAV file's header at every moment, game time in frames, and the
// frames a source renders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/sound/sound.h"
#include "tests/support/temp_file.h"

namespace {

// Gives an empty vector when the file cannot be opened, so the size check in the test has to come
// before any access by offset.
std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Copies four bytes because the offset need not be aligned. WAV fields are little-endian and the
// bytes are taken in host order, so this suits little-endian hosts. The caller ensures that at + 4
// lies inside the vector.
u32 Word(const std::vector<unsigned char>& b, size_t at) {
  u32 v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(Sound, TheWavHeaderDescribesTheFramesWrittenSoFar) {
  const std::string path = testsupport::TempFile("sound_test.wav");
  snd::WavWriter wav;
  ee::HostString error;
  ASSERT_TRUE(wav.Open(ee::HostString(path.c_str()), error)) << error;
  const s16 frames[6] = {1, -1, 2, -2, 3, -3};
  ASSERT_TRUE(wav.Write(frames, 3));
  ASSERT_TRUE(wav.WriteSilence(5));
  std::vector<unsigned char> b = ReadAll(path);  // readable while open
  // 3 frames and 5 silent ones make 8, at two 16-bit samples each: 32 bytes behind the 44-byte
  // header.
  ASSERT_EQ(b.size(), 44u + 8 * 4);
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  // The RIFF size leaves out its own first 8 bytes: 76 - 8 = 68.
  EXPECT_EQ(Word(b, 4), 36u + 32);
  EXPECT_EQ(Word(b, 24), 48000u);
  EXPECT_EQ(Word(b, 28), 192000u);
  EXPECT_EQ(Word(b, 40), 32u);
  s16 first[2];
  std::memcpy(first, b.data() + 44, 4);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], -1);
  wav.Close();
  EXPECT_EQ(ReadAll(path).size(), 76u);
  std::remove(path.c_str());
  EXPECT_FALSE(wav.Open("/nonexistent/dir/x.wav", error));
  EXPECT_FALSE(error.empty());
}

TEST(Sound, AWavFileThatCannotBeWrittenSaysWhy) {
  // A full disk: the header or the first frames do not go.
  snd::WavWriter full;
  ee::HostString error;
  // The device may refuse the header in Open or the frames later; either way the same message must
  // come out.
  if (full.Open("/dev/full", error)) {
    EXPECT_FALSE(full.WriteSilence(10));
    error = full.Error();
  }
  EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
  // A file size limit stands for a disk that fills during the run.
  const std::string path = testsupport::TempFile("sound_limit.wav");
  // The limit holds for a whole process and its hard part cannot be raised again without
  // privilege, so a child takes it on.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // One second of silence needs 192000 bytes, far over 4096. SIGXFSZ would end the child by
    // default; ignored, it lets the write fail with an error instead.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    snd::WavWriter wav;
    ee::HostString why;
    // _exit leaves without running the exit handlers or flushing the buffers inherited from the
    // test runner. Codes 1 and 2 tell a failed Open from a wrong outcome.
    if (!wav.Open(ee::HostString(path.c_str()), why)) ::_exit(1);
    const bool cut = !wav.WriteSilence(48000) && !wav.IsOpen();
    ::_exit(cut && wav.Error() == ee::HostString("cannot write ") + path.c_str() + ": File too large" && !wav.Close()
                ? 0
                : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::remove(path.c_str());
}

TEST(Sound, GameTimeTurnsIntoWholeFrames) {
  EXPECT_EQ(snd::FramesOfTime(0.0), 0u);
  // 2.4 × 48000 = 115200, while the time of half a frame, below, counts as none.
  EXPECT_EQ(snd::FramesOfTime(2.4), 115200u);
  EXPECT_EQ(snd::FramesOfTime(36.9), 1771200u);
  EXPECT_EQ(snd::FramesOfTime(1.0 / 48000 * 0.5), 0u);
}

TEST(Sound, ProducedFramesComeFromTheSource) {
  static u32 asked = 0;
  snd::SetSource(
      [](void*, s16* out, u32 frames) {
        asked += frames;
        // A frame is a left and a right sample, hence twice as many values as frames.
        for (u32 i = 0; i < 2 * frames; ++i) out[i] = 1;
      },
      nullptr);
  // The count runs on through the process, so the test compares a difference.
  const u64 before = snd::FramesProduced();
  snd::Produce(1500);
  EXPECT_EQ(snd::FramesProduced() - before, 1500u);
  EXPECT_EQ(asked, 1500u);
  snd::SetSource(nullptr, nullptr);
}

}  // namespace

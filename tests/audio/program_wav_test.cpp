// The program itself with --wav: the file holds the whole game time of sound, starts with the
// output's silent delay, and two runs write the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"

namespace {

std::string Path(const char* name) { return std::string(QZ_BINARY_DIR) + "/" + name; }

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the demo headless for `frames` displayed frames; returns the exit status and the standard
// error text.
int RunGame(const std::string& wav, int frames, std::string& log) {
  const std::string logPath = wav + ".log";
  const std::string command = Path("game") + " --disc " + Path("sample.iso") + " --headless --frames " +
                              std::to_string(frames) + " --wav " + wav + " 0 0 1 0 120 >/dev/null 2>" + logPath;
  const int status = std::system(command.c_str());
  std::ifstream in(logPath);
  log.assign(std::istreambuf_iterator<char>(in), {});
  return status;
}

TEST(ProgramWav, HoldsTheGameTimeOfSoundWithASilentStartAndRepeatsExactly) {
  if (!Exists(Path("game")) || !Exists(Path("sample.iso")))
    GTEST_SKIP() << "the program or the sample disc is not built";
  const std::string first = testsupport::TempFile("first.wav");
  const std::string second = testsupport::TempFile("second.wav");
  std::string log;
  ASSERT_EQ(RunGame(first, 60, log), 0) << log;
  // The unit reports the frames it wrote and the game time they cover.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("sound: .*: ([0-9]+) frames, ([0-9.]+) s of game time"))) << log;
  const unsigned long long frames = std::stoull(m[1]);
  const std::vector<unsigned char> a = ReadAll(first);
  ASSERT_GE(a.size(), 44u);
  u_int32_t data = 0;
  std::memcpy(&data, a.data() + 40, 4);
  EXPECT_EQ(data, frames * 4);
  EXPECT_EQ(a.size(), 44 + frames * 4);
  EXPECT_NEAR(static_cast<double>(data), std::stod(m[2]) * 192000.0, 4.0);
  ASSERT_GT(frames, 15360u);
  for (size_t i = 44; i < 44 + 15360 * 4; ++i) ASSERT_EQ(a[i], 0) << "byte " << i;
  ASSERT_EQ(RunGame(second, 60, log), 0) << log;
  EXPECT_TRUE(a == ReadAll(second));
  std::remove(first.c_str());
  std::remove(second.c_str());
}

}  // namespace

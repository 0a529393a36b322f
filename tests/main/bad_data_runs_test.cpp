// The real program on bad data: a damaged circuit pack, an empty host folder and a disc image cut
// short while the program reads it each end the run with one line naming the file and status 3,
// never a run that waits for data for ever; an output that cannot be written ends it with one
// line and status 2.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/disc_table.h"
#include "tests/main/program_runner.h"

namespace {

using hosttest::RunProgram;
using hosttest::RunResult;

using hosttest::With;
const std::vector<std::string>& kDemo = hosttest::kDemoWords;

std::string SampleImage() { return hosttest::ReadFile(hosttest::BinaryDir() + "/sample.iso"); }

const std::string* gImage = nullptr;
bool ImageSector(u32 sector, u8* out, void*) {
  const size_t at = static_cast<size_t>(sector) * kDiscSectorSize;
  if (at + kDiscSectorSize > gImage->size()) return false;
  std::copy_n(gImage->data() + at, kDiscSectorSize, out);
  return true;
}

// Where a file of the image lies: its byte offset and size.
bool FindOnImage(const std::string& image, const char* path, size_t* offset, size_t* size) {
  static DiscFileEntry table[kDiscTableMaxEntries];
  gImage = &image;
  const DiscScanResult scan = ScanDiscDirectory(ImageSector, nullptr, "Qz2002", table, kDiscTableMaxEntries);
  const u32 hash = DiscPathHash(path);
  for (s32 i = 0; i < scan.count; ++i)
    if (table[i].hash == hash) {
      *offset = static_cast<size_t>(table[i].startSector) * kDiscSectorSize;
      *size = table[i].size;
      return true;
    }
  return false;
}

// The one fatal line of a run, with the status 3 it ends with.
void ExpectFatal(const RunResult& r, const std::string& start) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 3);
  std::vector<std::string> fatal;
  for (const std::string& line : hosttest::Lines(r.err))
    if (line.rfind("FATAL: ", 0) == 0) fatal.push_back(line);
  ASSERT_EQ(fatal.size(), 1u) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  EXPECT_EQ(fatal[0].rfind(start, 0), 0u) << fatal[0];
}

class BadDataRuns : public ::testing::Test {
 protected:
  BadDataRuns() : mScratch("bad-data") {}
  hosttest::ScratchFolder mScratch;
};

TEST_F(BadDataRuns, ADamagedCircuitPackEndsTheRunNamingIt) {
  std::string image = SampleImage();
  size_t offset = 0, size = 0;
  ASSERT_TRUE(FindOnImage(image, "/QZ2002/TRACKS/MONZA.CCD", &offset, &size));
  // Damages of the pack that its reader refuses: the race could not start on it.
  for (size_t at : {size_t{40}, size_t{100}}) {
    SCOPED_TRACE(at);
    std::string damaged = image;
    damaged[offset + at] = static_cast<char>(damaged[offset + at] ^ 0xFF);
    const std::string path = mScratch.Path() + "/damaged.iso";
    ASSERT_TRUE(hosttest::WriteFile(path, damaged));
    ExpectFatal(RunProgram(hosttest::ProgramPath("game"), With({"--disc", path}, kDemo)),
                "FATAL: cannot load cdrom0:\\Qz2002\\TRACKS/MONZA.ccd: the pack is missing or damaged and there is "
                "no folder Monza/");
  }
}

TEST_F(BadDataRuns, AHostBootOnAnEmptyFolderEnds) {
  const std::string empty = mScratch.Path() + "/empty";
  std::filesystem::create_directories(empty);
  ExpectFatal(RunProgram(hosttest::ProgramPath("game"), {"--host", empty, "host", "0", "1", "0", "120"}),
              "FATAL: cannot load ps2fe.CCD: the pack is missing or damaged and there is no folder ps2fedir\\");
}

void CutImage(pid_t, void* user) {
  const auto* path = static_cast<const std::string*>(user);
  ASSERT_EQ(::truncate(path->c_str(), 1 << 20), 0);
}

TEST_F(BadDataRuns, ADiscImageCutShortWhileTheProgramRunsIsAReadError) {
  const std::string path = mScratch.Path() + "/cut.iso";
  ASSERT_TRUE(hosttest::WriteFile(path, SampleImage()));
  hosttest::RunOptions cut;
  cut.waitFor = "Rebooting IOP Complete!";
  cut.onText = CutImage;
  cut.user = const_cast<std::string*>(&path);
  ExpectFatal(RunProgram(hosttest::ProgramPath("game"), With({"--disc", path}, kDemo), cut), "FATAL: read error in ");
}

// The one "game:" line of a run that ended with status 2.
void ExpectRefused(const RunResult& r, const std::string& line) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 2);
  std::vector<std::string> told;
  for (const std::string& l : hosttest::Lines(r.err))
    if (l.rfind("game: ", 0) == 0) told.push_back(l);
  ASSERT_EQ(told.size(), 1u) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  EXPECT_EQ(told[0], line);
}

TEST_F(BadDataRuns, AnOutputThatCannotBeWrittenEndsTheRunAtTheFirstFailure) {
  ExpectRefused(RunProgram(hosttest::ProgramPath("game"), With({"--frames", "50", "--wav", "/dev/full"}, kDemo)),
                "game: --wav: cannot write /dev/full: No space left on device");
  const std::string frames = mScratch.Path() + "/frames";
  std::filesystem::create_directories(frames + "/frame_000000.png");  // a folder in the way of the first frame
  ExpectRefused(RunProgram(hosttest::ProgramPath("game"), With({"--frames", "50", "--frames-out", frames}, kDemo)),
                "game: --frames-out: cannot write " + frames + "/frame_000000.png: Is a directory");
  // The PNG writers work side by side: the frames already handed to the others when the first
  // failure is seen may still be written, and no frame after them.
  size_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(frames))
    if (entry.is_regular_file()) ++written;
  EXPECT_LT(written, 16u);
}

void Stop(pid_t child, void*) { ::kill(child, SIGTERM); }

TEST_F(BadDataRuns, LauncherWordsThatAreNotNumbersEndTheRunAndAnEndlessWaitIsTold) {
  ExpectRefused(RunProgram(hosttest::ProgramPath("game"), {"a", "b", "c", "d", "e"}),
                "game: launcher word 1 \"a\" is not a decimal number from 0 to 65535");
  // No controller, no inactivity time-out and no frame limit: the frontend would wait for ever.
  hosttest::RunOptions stop;
  stop.waitFor = "the game waits for a player for ever";
  stop.onText = Stop;
  stop.watchdogSeconds = 60;
  const RunResult waiting = RunProgram(hosttest::ProgramPath("game"), {"0", "0", "0", "0", "120"}, stop);
  EXPECT_FALSE(waiting.timedOut);
  EXPECT_NE(waiting.err.find("game: no controller is plugged in and there is no inactivity time-out: the game waits "
                             "for a player for ever (give --input FILE, --frames N or an inactivity time-out)\n"),
            std::string::npos);
  // The demo race ends by itself: nothing to tell (the line would come before the race is set up).
  hosttest::RunOptions untilTheRace;
  untilTheRace.waitFor = "Gametype : DEMO";
  untilTheRace.onText = Stop;
  const RunResult demo = RunProgram(hosttest::ProgramPath("game"), kDemo, untilTheRace);
  EXPECT_FALSE(demo.timedOut);
  EXPECT_NE(demo.err.find("Gametype : DEMO"), std::string::npos);
  EXPECT_EQ(demo.err.find("waits for a player"), std::string::npos);
}

}  // namespace

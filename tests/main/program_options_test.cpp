// The host options against the real program: every option that cannot be honoured ends the run
// before the game starts with one line on standard error and status 2; every good one runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/main/program_runner.h"
#include "tools/mkdisc/iso_writer.h"

namespace {

using hosttest::Lines;
using hosttest::RunProgram;

// Launcher words of the demo race.
using hosttest::With;
const std::vector<std::string>& kDemo = hosttest::kDemoWords;

// The bytes go into a string because WriteFile takes one and the cut copy needs substr. Building
// it from an iterator pair keeps the zero bytes of the image, at which a C string would end.
std::string ImageBytes(const mkdisc::IsoBuilder& iso) {
  const std::vector<u8> bytes = iso.Build();
  return std::string(bytes.begin(), bytes.end());
}

// The input files are made once and shared by the tests of the suite. Expected messages quote
// their paths, and in one case a size, so a change to a file here has to be carried into those
// texts. The last good case also has the program write its frames, cards and sound under sDir.
class ProgramOptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sScratch = new hosttest::ScratchFolder("options");
    sDir = sScratch->Path();
    // This folder is the wrong kind of path for --disc, --wav and --input, and serves as a valid
    // --host folder in the good cases.
    std::filesystem::create_directories(sDir + "/folder");
    hosttest::WriteFile(sDir + "/file.txt", "not a folder\n");
    hosttest::WriteFile(sDir + "/empty.iso", "");
    // Forty sectors of 2048 bytes make 81920 bytes, so sector 16, at byte 32768, is there but
    // holds filler. The refusal is then for the missing volume descriptor and not for a short
    // file.
    hosttest::WriteFile(sDir + "/noise.iso", std::string(40 * 2048, '\x5a'));
    // A well-formed image without the program folder gets past the option checks and is refused
    // later, at start-up.
    mkdisc::IsoBuilder other;
    other.AddFile("OTHER/README.TXT", {'x'});
    hosttest::WriteFile(sDir + "/other.iso", ImageBytes(other));
    // One large file last on the image; the copy cut short loses the end of it.
    mkdisc::IsoBuilder cut;
    // 102400 bytes are exactly 50 sectors, so the file needs no padding and its end is the end of
    // the image. The expected message relies on this: it adds the 10240 bytes cut off to the size
    // of the cut copy to get the byte at which the file ends.
    cut.AddFile("QZ2002/TRACKS/MONZA.CCD", std::vector<u8>(100 * 1024, 7));
    const std::string whole = ImageBytes(cut);
    hosttest::WriteFile(sDir + "/cut.iso", whole.substr(0, whole.size() - 10 * 1024));
    hosttest::WriteFile(sDir + "/good.txt", "0 plug 0 0 dualshock2\n10 press 0 0 CROSS\n");
    hosttest::WriteFile(sDir + "/bad.txt", "0 plug 0 0 dualshock2\n5 jump 0 0\n");
  }
  static void TearDownTestSuite() {
    delete sScratch;
    sScratch = nullptr;
  }
  // A pointer lets the folder be made when the suite starts. A plain static object would make it
  // during static initialisation, even in a run that selects none of these tests.
  static hosttest::ScratchFolder* sScratch;
  static std::string sDir;
};
hosttest::ScratchFolder* ProgramOptions::sScratch = nullptr;
std::string ProgramOptions::sDir;

struct BadCase {
  std::vector<std::string> words;
  std::string line;  // the whole line the program prints
};

TEST_F(ProgramOptions, EveryOptionThatCannotBeHonouredIsOneLineAndStatusTwo) {
  const std::string& d = sDir;
  // The good cases run with this same image, so the cases here that name it have to fail for the
  // word order or the repeat and not for the disc.
  const std::string disc = hosttest::BinaryDir() + "/sample.iso";
  const BadCase cases[] = {
      {{"--bogus"}, "game: unknown option '--bogus' (game --help lists the options)"},
      {With({"-x", "--disc", disc}, kDemo),
       "game: unknown option '-x': host options begin with -- (game --help lists the options)"},
      {With(kDemo, {"--disc", disc}), "game: option '--disc' comes after the launcher words; host options come first"},
      {{"--frames"}, "game: option --frames needs a whole number of frames from 1"},
      {{"--frames", "ten"}, "game: option --frames needs a whole number of frames from 1, not 'ten'"},
      {{"--seed", "-3"}, "game: option --seed needs a whole number from 0 to 4294967295, not '-3'"},
      {{"--disc", disc, "--disc", disc}, "game: option --disc is given twice"},
      {{"--headless", "--window"}, "game: options --headless and --window cannot be used together"},
      {{"--disc", d + "/missing.iso"}, "game: --disc " + d + "/missing.iso: does not exist"},
      {{"--disc", d + "/folder"}, "game: --disc " + d + "/folder: is a folder, not a disc image file"},
      {{"--disc", d + "/empty.iso"}, "game: --disc " + d + "/empty.iso: is empty"},
      {{"--disc", d + "/noise.iso"},
       "game: --disc " + d + "/noise.iso: is not an ISO 9660 disc image (no volume descriptor at sector 16)"},
      {{"--disc", d + "/cut.iso"},
       "game: --disc " + d +
           "/cut.iso: is cut short: the file /QZ2002/TRACKS/MONZA.CCD lies past the end "
           "of the image (it ends at byte " +
           std::to_string(std::filesystem::file_size(d + "/cut.iso") + 10 * 1024 - 0) + ", the image has " +
           std::to_string(std::filesystem::file_size(d + "/cut.iso")) + ")"},
      {{"--host", d + "/missing"}, "game: --host " + d + "/missing: the folder does not exist"},
      {{"--host", d + "/file.txt"}, "game: --host " + d + "/file.txt: is a file, not a folder"},
      {{"--memcard", d + "/file.txt"}, "game: --memcard " + d + "/file.txt: is a file, not a folder"},
      {{"--frames-out", d + "/file.txt"}, "game: --frames-out " + d + "/file.txt: is a file, not a folder"},
      {{"--frames-out", d + "/missing/deeper"},
       "game: --frames-out " + d + "/missing/deeper: the folder cannot be made: No such file or directory"},
      {{"--wav", d + "/folder"}, "game: --wav " + d + "/folder: is a folder, not a file"},
      {{"--wav", d + "/missing/out.wav"},
       "game: --wav " + d + "/missing/out.wav: the folder " + d + "/missing does not exist"},
      {{"--input", d + "/folder"}, "game: --input " + d + "/folder: is a folder, not a file"},
      {{"--input", d + "/missing.txt"}, "game: --input " + d + "/missing.txt: the file does not exist"},
      {{"--input", d + "/bad.txt"}, "game: --input " + d + "/bad.txt: line 2: unknown command 'jump'"},
  };
  // The checks in the loop are EXPECT, so one failing case does not hide those after it, and the
  // trace names the words of the case that failed.
  for (const BadCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const hosttest::RunResult r = RunProgram(hosttest::ProgramPath("game"), c.words);
    EXPECT_EQ(r.status, 2);
    // Lines drops empty lines, so comparing with a one-element list asks for exactly one line with
    // text in it.
    EXPECT_EQ(Lines(r.err), std::vector<std::string>{c.line});
    EXPECT_EQ(r.out, "");
  }
}

// What only the game's start-up can tell (its boot device and program folder come from the
// launcher words) is told there: after the start-up's own debug lines, one line, status 2.
void ExpectRefusedAtStartUp(const hosttest::RunResult& r, const std::string& line) {
  EXPECT_EQ(r.status, 2);
  // An empty list has no back(), so the ASSERT below leaves the helper first. It returns from this
  // function alone, not from the calling test, and it compiles only because the function returns
  // void.
  const auto lines = Lines(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), line);
  // rfind from position 0 can match at the start of the line only, which makes it a prefix test.
  // The bound i + 1 leaves out the last line, the one already compared.
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("game:", 0), std::string::npos) << lines[i];
}

TEST_F(ProgramOptions, ADiscWithoutTheProgramFolderIsRefusedAtStartUp) {
  const std::string image = sDir + "/other.iso";
  ExpectRefusedAtStartUp(RunProgram(hosttest::ProgramPath("game"), With({"--disc", image}, kDemo)),
                         "game: the disc " + image + " has no program folder Qz2002");
}

TEST_F(ProgramOptions, WindowWithoutADisplayIsOneLineAndStatusTwo) {
  hosttest::RunOptions noDisplay;
  // RunProgram takes an empty value as an order to unset the variable, so the child sees neither
  // display. SDL_VIDEODRIVER goes too, because an inherited choice such as SDL's dummy driver
  // could open a window without a display.
  noDisplay.env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
  const hosttest::RunResult r = RunProgram(hosttest::ProgramPath("game"), With({"--window"}, kDemo), noDisplay);
  EXPECT_EQ(r.status, 2);
  const auto lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err;
  // Only the prefix is compared, so the test does not depend on the wording of the reason that
  // follows it.
  EXPECT_EQ(lines[0].rfind("game: --window: no window can be opened: ", 0), 0u) << lines[0];
}

TEST_F(ProgramOptions, WithoutADiscAndNoSampleDiscBesideTheProgramTheRunDoesNotStart) {
  // A copy of the program in a folder of its own has no sample disc beside it.
  const hosttest::ScratchFolder scratch("alone");
  const std::string& dir = scratch.Path();
  const std::string copy = dir + "/game";
  std::filesystem::copy_file(hosttest::ProgramPath("game"), copy);
  ExpectRefusedAtStartUp(
      RunProgram(copy, kDemo),
      "game: no disc: give a disc image with --disc FILE.iso (there is no sample.iso beside the program)");
  // The host device needs no disc: an empty host folder still starts (and ends at once).
  const hosttest::RunResult host = RunProgram(copy, {"--host", dir, "--frames", "2", "host", "0", "1", "0", "120"});
  // A failure shows at most the last 2000 characters of standard error: for 5000 characters the
  // substring starts at 3000, for 500 at 0.
  EXPECT_EQ(host.status, 0) << host.err.substr(host.err.size() > 2000 ? host.err.size() - 2000 : 0);
}

TEST_F(ProgramOptions, HelpPrintsTheUsageAndEndsWithZero) {
  // On its own --bogus ends with status 2, so this also checks that --help wins over an unknown
  // option after it.
  const hosttest::RunResult r = RunProgram(hosttest::ProgramPath("game"), {"--help", "--bogus"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: game [host options] [launcher words]\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_F(ProgramOptions, GoodOptionsRunTheDemoAndHandBackToTheLauncher) {
  const std::string& d = sDir;
  struct GoodCase {
    std::vector<std::string> words;
  };
  const GoodCase cases[] = {
      {With({"--frames", "3"}, kDemo)},  // the sample disc beside the program
      {With({"--disc", hosttest::BinaryDir() + "/sample.iso", "--headless", "--frames", "3", "--seed", "7"}, kDemo)},
      {With({"--frames", "40", "--frames-out", d + "/frames", "--memcard", d + "/cards", "--wav", d + "/mix.wav",
             "--input", d + "/good.txt", "--host", d + "/folder"},
            kDemo)},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    const hosttest::RunResult r = RunProgram(hosttest::ProgramPath("game"), c.words);
    EXPECT_EQ(r.status, 0);
    // Comparing with npos works both ways here: the launcher line has to be present and FATAL has
    // to be absent.
    EXPECT_NE(r.err.find("launcher: argv[0] = \"cdrom:\\Qz2002\\GAME.ELF;1\"\n"), std::string::npos);
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos);
  }
  // The output folders were made and the frames written.
  EXPECT_TRUE(std::filesystem::is_directory(d + "/cards"));
  // SetUpTestSuite makes neither of the two folders and only the third case names them, so finding
  // them shows that its options took effect.
  EXPECT_TRUE(std::filesystem::exists(d + "/frames/frame_000000.png"));
}

}  // namespace

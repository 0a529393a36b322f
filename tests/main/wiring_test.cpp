// The program's wiring: every entry of the tables through which a subsystem reaches the ones above
// it is filled, except the entries written down with their reasons (src/main/app/empty_links.cpp).
// An empty entry does nothing, so a forgotten one would pass unseen in a run; the check walks the
// tables' own lists of entries, so a member added to a table is checked as well.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_links.h"
#include "core/kernel.h"
#include "main/app/link_check.h"
#include "main/app/wiring.h"
#include "render/engine/render_root.h"
#include "tests/main/program_runner.h"

namespace {

using Problem = std::pair<std::string, std::string>;  // "Table.mEntry", problem

std::vector<Problem> Problems() {
  std::vector<Problem> out;
  CheckModuleWiring(
      [](const char* table, const char* entry, const char* problem, void* user) {
        static_cast<std::vector<Problem>*>(user)->emplace_back(std::string(table) + "." + entry, problem);
      },
      &out);
  return out;
}

std::string Describe(const std::vector<Problem>& problems) {
  std::string s;
  for (const Problem& p : problems) s += p.first + " " + p.second + "\n";
  return s;
}

class ModuleWiring : public ::testing::Test {
 protected:
  // The wiring as the program runs it: installed, then the kernel's first module step (it builds
  // the game singleton, whose construction fills the game's own links).
  static void SetUpTestSuite() {
    InstallModuleWiring();
    Kernel::Modules().mEnsureGame();
  }
  static void TearDownTestSuite() { Kernel::SetModules(nullptr); }
};

TEST_F(ModuleWiring, LeavesNoEntryEmptyThatIsNotWrittenDown) {
  const std::vector<Problem> problems = Problems();
  EXPECT_TRUE(problems.empty()) << Describe(problems);
}

TEST_F(ModuleWiring, NamesAnEmptiedEntryAndAListedEntryThatIsFilled) {
  auto kept = gAIWorldLinks.mSplitLines;
  gAIWorldLinks.mSplitLines = nullptr;
  EXPECT_EQ(Problems(), (std::vector<Problem>{{"AIWorldLinks.mSplitLines", "empty"}}));
  gAIWorldLinks.mSplitLines = kept;

  // A render-world slot left without its renderer, and a listed slot given one.
  RENDERWORLD* world = GetRenderWorld();
  RenderModule* cars = world->Module(RenderModuleId::kCarRender);
  world->Register(RenderModuleId::kCarRender, nullptr);
  EXPECT_EQ(Problems(), (std::vector<Problem>{{"RenderWorld.kCarRender", "empty"}}));
  world->Register(RenderModuleId::kCarRender, cars);
  NamedRenderModule unused{"UNUSED"};
  world->Register(RenderModuleId::kUnusedSlot1, &unused);
  EXPECT_EQ(Problems(), (std::vector<Problem>{{"RenderWorld.kUnusedSlot1", "listed but filled"}}));
  world->Register(RenderModuleId::kUnusedSlot1, nullptr);

  KernelModules modules = Kernel::Modules();
  modules.mOnMount = [](s32, const char*, const char*) {};
  Kernel::SetModules(&modules);
  EXPECT_EQ(Problems(), (std::vector<Problem>{{"KernelModules.mOnMount", "listed but filled"}}));
  InstallModuleWiring();
  EXPECT_TRUE(Problems().empty());
}

TEST_F(ModuleWiring, EveryWrittenEntryHasAReasonAndIsListedOnce) {
  for (int i = 0; i < kWrittenEmptyLinkCount; ++i) {
    const WrittenEmptyLink& a = kWrittenEmptyLinks[i];
    SCOPED_TRACE(std::string(a.mTable) + "." + a.mEntry);
    EXPECT_GT(std::strlen(a.mReason), 10u);
    for (int j = i + 1; j < kWrittenEmptyLinkCount; ++j)
      EXPECT_FALSE(!std::strcmp(a.mTable, kWrittenEmptyLinks[j].mTable) &&
                   !std::strcmp(a.mEntry, kWrittenEmptyLinks[j].mEntry));
  }
  for (int i = 0; i < kWrittenLoneMessageCount; ++i) EXPECT_GT(std::strlen(kWrittenLoneMessages[i].mReason), 10u);
}

// Both programs as they are built: their start-up reports no entry (a line "wiring: ...").
TEST(ModuleWiringRun, BothProgramsStartWithNoEmptyEntry) {
  const std::string disc = hosttest::BinaryDir() + "/sample.iso";
  ASSERT_TRUE(std::filesystem::exists(disc)) << disc << " is made by the build (target sample_disc)";
  for (const char* program : {"game", "game_alt"}) {
    SCOPED_TRACE(program);
    const hosttest::RunResult r =
        hosttest::RunProgram(hosttest::ProgramPath(program), {"--disc", disc, "--headless", "--frames", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("wiring:"), std::string::npos) << r.err;
  }
}

}  // namespace

// The fixed address layout: an executable started with address randomisation on starts itself
// again with it off before any static initialiser runs, and keeps its environment through that.
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kWitness[] = "QZ_LAYOUT_TEST_WITNESS";

// The personality this executable's static initialisers ran with, told on standard output in the
// child of the test below (every process of the chain that ran them says so).
int StaticPersonality() {
  const int p = personality(0xFFFFFFFF);
  if (std::getenv(kWitness)) {
    std::printf("INIT %d\n", (p & ADDR_NO_RANDOMIZE) ? 1 : 0);
    std::fflush(stdout);
  }
  return p;
}
const int gStaticPersonality = StaticPersonality();

// Run only as the child of the test below: reports what it saw on standard output.
TEST(FixedAddressLayoutChild, Report) {
  if (!std::getenv(kWitness))
    GTEST_SKIP() << "run by FixedAddressLayout.ARandomisedStartIsFixedBeforeStaticInitialisers";
  std::printf("STATIC %d NOW %d WITNESS %s\n", (gStaticPersonality & ADDR_NO_RANDOMIZE) ? 1 : 0,
              (personality(0xFFFFFFFF) & ADDR_NO_RANDOMIZE) ? 1 : 0, std::getenv(kWitness));
}

TEST(FixedAddressLayout, ARandomisedStartIsFixedBeforeStaticInitialisers) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // This test process already runs without randomisation, which a child inherits: turn it back
    // on, as a shell would start the program.
    const int current = personality(0xFFFFFFFF);
    personality(static_cast<unsigned long>(current & ~ADDR_NO_RANDOMIZE));
    unsetenv("QZ_LAYOUT_REEXEC");
    setenv(kWitness, "kept", 1);
    dup2(out[1], 1);
    close(out[0]);
    char filter[] = "--gtest_filter=FixedAddressLayoutChild.Report";
    char* argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  EXPECT_NE(text.find("STATIC 1 NOW 1 WITNESS kept"), std::string::npos) << text;
  EXPECT_EQ(text.find("INIT 0"), std::string::npos) << "a static initialiser ran randomised\n" << text;
}

}  // namespace

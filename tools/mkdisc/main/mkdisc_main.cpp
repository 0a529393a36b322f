// mkdisc: builds the sample disc. Placeholder until the writers exist.
#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "mkdisc: nothing to write yet\n");
  return 0;
}

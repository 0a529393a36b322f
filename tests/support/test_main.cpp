// The main of every test executable: the fixed address layout first, then GoogleTest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ee/layout.h"

int main(int argc, char** argv) {
  ee::EnsureFixedAddressLayout(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}

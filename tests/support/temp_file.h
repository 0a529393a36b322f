// A path in the test temporary folder named by the process, so suites of different build folders
// running at once never write one file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string TempFile(const std::string& name) {
  return ::testing::TempDir() + "qz" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace testsupport

// A table through which a subsystem reaches the ones above it names its entries once, here beside
// its members: the program's wiring walks every table at start-up and stops on an entry left empty,
// so a link that nothing fills cannot pass unseen.
#pragma once

#include <tuple>

// Inside a table's body, after its members: QZ_LINK_ENTRIES(mFirst, mSecond, ...). Every entry is a
// function or data pointer.
#define QZ_LINK_ENTRIES(...)                                   \
  static constexpr const char* kLinkEntryNames = #__VA_ARGS__; \
  auto LinkEntries() { return std::tie(__VA_ARGS__); }         \
  auto LinkEntries() const { return std::tie(__VA_ARGS__); }

// The FE variable table.
#include <gtest/gtest.h>

#include "frontend/fe_variables.h"
#include "tests/support/file_test_support.h"

namespace {

// Checks that the variable table owns one zero-filled block from create to free, and that reads
// and writes outside it do no harm: a bad read gives 0 and a bad write is dropped.
TEST(FEVariableTable, CreateZeroFillsAndASecondCreateKeepsTheFirstStorage) {
  testsupport::EnsureFileSystemHeap();
  FEVariableTable t;
  ASSERT_EQ(CreateFEVariableTable(&t, kFEVariableCount), 1);
  for (int i = 0; i < kFEVariableCount; ++i) ASSERT_EQ(GetFEVariable(&t, i), 0) << i;
  int32_t* first = t.mpValues;
  // The refused create asks for 10 values, so an unchanged pointer and count show it neither
  // shrank nor replaced the table.
  EXPECT_EQ(CreateFEVariableTable(&t, 10), 0);
  EXPECT_EQ(t.mpValues, first);
  EXPECT_EQ(t.mCount, kFEVariableCount);
  EXPECT_EQ(FreeFEVariableTable(&t), 1);
  EXPECT_EQ(t.mpValues, nullptr);
  EXPECT_EQ(t.mCount, 0);
}

TEST(FEVariableTable, WritesOutsideTheTableChangeNothing) {
  testsupport::EnsureFileSystemHeap();
  FEVariableTable t;
  ASSERT_EQ(CreateFEVariableTable(&t, kFEVariableCount), 1);
  SetFEVariable(&t, kFEVarTeamTheme, 4);
  // kFEVariableCount is the first index past the end, and -1 the last before the start.
  SetFEVariable(&t, kFEVariableCount, 9);
  SetFEVariable(&t, -1, 9);
  EXPECT_EQ(GetFEVariable(&t, kFEVarTeamTheme), 4);
  EXPECT_EQ(GetFEVariable(&t, kFEVariableCount), 0);
  EXPECT_EQ(GetFEVariable(&t, -1), 0);
  SetFEVariable(&t, kFEVarTeamTheme, 4);  // the same value: untouched
  EXPECT_EQ(GetFEVariable(&t, kFEVarTeamTheme), 4);
  FreeFEVariableTable(&t);
  // A table the heap cannot serve stays without storage.
  EXPECT_EQ(CreateFEVariableTable(&t, 0x1FFFFFFF), 0);
  EXPECT_EQ(t.mpValues, nullptr);
}

}  // namespace

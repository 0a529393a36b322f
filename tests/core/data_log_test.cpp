/*
 * Pins down how the store of named pointers behaves: what a registration keeps, what it refuses
 * and the exact text each refusal prints. Tests register the addresses of their own locals and
 * read them back through Get or GetAs, so those locals have to outlive the last lookup. Printed
 * text is checked with a ScopedDebugCapture, opened after any setup whose output is not under
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_log.h"
#include "core/debug_output.h"

namespace {

// gtest builds a new fixture object for each test, so a store that one test has filled or locked
// cannot affect the next.
class DataLogTest : public ::testing::Test {
 protected:
  DataLog mStore;  // a store of its own; the program's store is left alone
};

TEST_F(DataLogTest, RegisteredKeyIsFoundWithItsType) {
  int32_t round = 7;
  mStore.Register("RoundNumber", &round, DataLogType::Int32);
  // Starts as a type that is not the registered one, so the Int32 seen below can only have been
  // written by Get.
  DataLogType type = DataLogType::Record;
  EXPECT_EQ(mStore.Get("RoundNumber", &type), &round);
  EXPECT_EQ(type, DataLogType::Int32);
  EXPECT_EQ(*mStore.GetAs<int32_t>("RoundNumber"), 7);
  // Readers may write through the pointer.
  *mStore.GetAs<int32_t>("RoundNumber") = 9;
  // The local itself has changed, which shows that the store keeps the caller's address and not a
  // copy of the value.
  EXPECT_EQ(round, 9);
  EXPECT_EQ(mStore.EntryCount(), 1);
}

// The codes are compared as plain numbers, so inserting or reordering enumerators ahead of these
// fails here even though code using the names would still compile.
TEST_F(DataLogTest, TypeCodesKeepTheirNumbers) {
  EXPECT_EQ(static_cast<int32_t>(DataLogType::Record), 0);
  EXPECT_EQ(static_cast<int32_t>(DataLogType::Float), 1);
  EXPECT_EQ(static_cast<int32_t>(DataLogType::Int32), 6);
  EXPECT_EQ(static_cast<int32_t>(DataLogType::State), 7);
  EXPECT_EQ(static_cast<int32_t>(DataLogType::Int8), 10);
  EXPECT_EQ(static_cast<int32_t>(DataLogType::UInt8), 11);
}

TEST_F(DataLogTest, ReRegistrationWithTheSamePointerIsSilent) {
  int32_t round = 0;
  mStore.Register("RoundNumber", &round, DataLogType::Int32);
  // Opened after the first registration, so the empty text speaks for the second call alone.
  ScopedDebugCapture capture;
  mStore.Register("RoundNumber", &round, DataLogType::Int32);
  EXPECT_EQ(capture.Text(), "");
  EXPECT_EQ(mStore.EntryCount(), 1);
}

TEST_F(DataLogTest, ReRegistrationWithAnotherPointerKeepsTheFirst) {
  // As the two registrations of FIAPanels: a byte first, then a word that is refused.
  uint8_t first = 1;
  int32_t second = 2;
  mStore.Register("FIAPanels", &first, DataLogType::UInt8);
  ScopedDebugCapture capture;
  mStore.Register("FIAPanels", &second, DataLogType::Int32);
  EXPECT_EQ(capture.Text(), "DATA 'FIAPanels' LOGGED WITH DIFFERENT POINTER\n");
  DataLogType type = DataLogType::Record;
  EXPECT_EQ(mStore.Get("FIAPanels", &type), &first);
  // The type must stay with the pointer it came with: Int32 paired with the address of a one-byte
  // variable would make a reader take four bytes from it.
  EXPECT_EQ(type, DataLogType::UInt8);
  EXPECT_EQ(mStore.EntryCount(), 1);
}

TEST_F(DataLogTest, NameLengthLimitIs52Characters) {
  struct Case {
    size_t length;
    bool accepted;
  };
  // The cases sit on both sides of the limit: 52 characters are accepted and 53 refused, not
  // counting the terminating null. The accepted names all share one address, so a pointer may be
  // registered under several keys.
  const Case cases[] = {{1, true}, {51, true}, {52, true}, {53, false}, {200, false}};
  int value = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name(c.length, 'k');
    ScopedDebugCapture capture;
    mStore.Register(name.c_str(), &value, DataLogType::Int32);
    if (c.accepted) {
      EXPECT_EQ(capture.Text(), "");
      EXPECT_EQ(mStore.Get(name.c_str()), &value);
    } else {
      EXPECT_EQ(capture.Text(), "DATA '" + name + "' IS TOO LONG TO ADD TO LOG\n");
      EXPECT_EQ(mStore.Get(name.c_str()), nullptr);
    }
  }
}

TEST_F(DataLogTest, The101stKeyIsRefused) {
  // Sized in full at once, because growing the vector later could move its elements and leave the
  // store with stale addresses.
  std::vector<int32_t> values(101);
  std::vector<std::string> names;
  for (int i = 0; i < 101; ++i) names.push_back("Key" + std::to_string(i));
  // Key0 to Key99 take all 100 places, which makes Key100 the 101st.
  for (int i = 0; i < 100; ++i) mStore.Register(names[i].c_str(), &values[i], DataLogType::Int32);
  EXPECT_EQ(mStore.EntryCount(), 100);
  {
    ScopedDebugCapture capture;
    mStore.Register(names[100].c_str(), &values[100], DataLogType::Int32);
    EXPECT_EQ(capture.Text(), "DATA LOG OUT OF SPACE\n");
    EXPECT_EQ(mStore.Get(names[100].c_str()), nullptr);
  }
  {
    // An existing key with the same pointer is still accepted, without a word.
    ScopedDebugCapture capture;
    mStore.Register(names[42].c_str(), &values[42], DataLogType::Int32);
    EXPECT_EQ(capture.Text(), "");
  }
  // The refused key must not have displaced or altered an earlier one.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(mStore.Get(names[i].c_str()), &values[i]) << names[i];
}

TEST_F(DataLogTest, RegistrationAfterTheLockIsRefused) {
  int32_t round = 0;
  int32_t session = 0;
  mStore.Register("RoundNumber", &round, DataLogType::Int32);
  mStore.Lock();
  EXPECT_TRUE(mStore.IsLocked());
  ScopedDebugCapture capture;
  // Even the harmless re-registration prints the locked message.
  mStore.Register("RoundNumber", &round, DataLogType::Int32);
  mStore.Register("ExampleSteering", &session, DataLogType::Float);
  EXPECT_EQ(capture.Text(),
            "###DATA 'RoundNumber' NOT LOGGED, DATA BASE IS LOCKED###\n"
            "###DATA 'ExampleSteering' NOT LOGGED, DATA BASE IS LOCKED###\n");
  EXPECT_EQ(mStore.Get("ExampleSteering"), nullptr);
  // The lock stops registrations only; lookups still work.
  EXPECT_EQ(mStore.Get("RoundNumber"), &round);
  // Reset empties the store but does not unlock it.
  mStore.Reset();
  EXPECT_TRUE(mStore.IsLocked());
  EXPECT_EQ(mStore.Get("RoundNumber"), nullptr);
}

// On a miss the caller's type keeps its old value, so only the returned pointer tells whether the
// key exists. Unlike an empty name, an unknown one prints nothing.
TEST_F(DataLogTest, UnknownNameLeavesTheTypeUntouched) {
  DataLogType type = DataLogType::State;
  ScopedDebugCapture capture;
  EXPECT_EQ(mStore.Get("NoSuchKey", &type), nullptr);
  EXPECT_EQ(type, DataLogType::State);
  EXPECT_EQ(capture.Text(), "");
}

TEST_F(DataLogTest, EmptyOrMissingNameIsABadCall) {
  // The cast gives both list elements the type const char*; a bare nullptr beside a string literal
  // would not let the list's type be deduced.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    ScopedDebugCapture capture;
    EXPECT_EQ(mStore.Get(name), nullptr);
    EXPECT_EQ(capture.Text(), "BAD CALL TO DATALOG GET ENTRY\n");
  }
}

TEST_F(DataLogTest, NamesWithEqualSumsShareABucketAndAreBothFound) {
  // The sum ignores order: 97 + 98 and 98 + 97 both give 195. Lookups therefore have to compare
  // the names themselves.
  EXPECT_EQ(DataLog::Hash("ab"), DataLog::Hash("ba"));
  EXPECT_EQ(DataLog::Hash("AB"), DataLog::Hash("BA"));
  int a = 0, b = 0, c = 0;
  mStore.Register("ab", &a, DataLogType::Int32);
  mStore.Register("ba", &b, DataLogType::Int32);
  mStore.Register("Ab", &c, DataLogType::Int32);  // case counts: another name
  EXPECT_EQ(mStore.Get("ab"), &a);
  EXPECT_EQ(mStore.Get("ba"), &b);
  EXPECT_EQ(mStore.Get("Ab"), &c);
  EXPECT_EQ(mStore.Get("AB"), nullptr);
}

TEST_F(DataLogTest, HashIsTheSignedByteSumKeptTo8Bits) {
  struct Case {
    const char* name;
    int hash;
  };
  // Sums beyond a byte keep their low 8 bits: 891 is 3 * 256 + 123, so GameState gives 123.
  const Case cases[] = {
      {"A", 65},       {"AB", 131}, {"GameState", 891 & 0xFF}, {"\xff", 0xFF},  // -1 as a signed byte
      {"\x80\x80", 0},                                                          // -256
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DataLog::Hash(c.name), c.hash) << c.name;
}

// Needs no fixture, as it looks at the program's own pointer and checks only that it is set.
TEST(DataLogGlobal, TheProgramStoreIsPublished) { ASSERT_NE(gpDataLog, nullptr); }

}  // namespace

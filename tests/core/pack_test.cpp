// Packs: the command forms, the compressor's round trip, the file forms read through the paged
// reader, the tree relocation, and the refusal of malformed streams and trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "core/pack.h"
#include "core/paged_window.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/pack_writer.h"

using mkdisc::Bytes;
using mkdisc::PackStreamWriter;

namespace {

// Header (0x15FB, four-byte size) in front of commands.
Bytes WithHeader(u32 size, const Bytes& commands) {
  // The size is a separate argument and is not worked out from the commands, so a test can promise
  // more bytes than the commands make, as the long-stream refusal test does with 2000.
  return mkdisc::WritePackFile(size, commands, mkdisc::PackForm::k15FB);
}

// Unpacks into a buffer sized from the header, with 64 spare bytes and a fill of 0xEE, so that a
// write past the promised size shows up. The header's own error is not looked at here, because the
// unpacking call reports it again. The cap of 1 MiB keeps a header that promises 256 MiB from
// causing such an allocation.
PackStreamResult Unpack(const Bytes& stream, Bytes& out) {
  const PackStreamResult header = CCDReadStreamHeader(stream.data(), static_cast<u32>(stream.size()));
  out.assign(std::min<u32>(header.unpackedSize, 1u << 20) + 64, 0xEE);
  // The unpacker is given the whole buffer as its room, spare bytes included. Only the size in the
  // header tells it to stop before them, and that is what the 0xEE checks prove.
  return CCDDecompressMemory(stream.data(), static_cast<u32>(stream.size()), out.data(), static_cast<u32>(out.size()));
}

// Which command forms a stream uses: 0 form 1, 1 form 2, 2 form 3, 3 literal run, 4 end.
std::vector<int> FormsUsed(const Bytes& commands) {
  // Walks the stream by command length alone, without unpacking. It has no bounds checks, so it
  // must be given whole commands, such as the compressor's output, and not a cut stream.
  std::vector<int> used(5, 0);
  size_t i = 0;
  while (i < commands.size()) {
    const u8 c0 = commands[i];
    if (c0 < 0x80) {
      ++used[0];
      // Two command bytes, then zero to three literals counted by the low two bits of c0.
      i += 2 + (c0 & 3);
    } else if (c0 < 0xC0) {
      ++used[1];
      // Form 2 keeps its literal count in the top two bits of the second byte, since the low six
      // bits of c0 hold the length.
      i += 3 + (commands[i + 1] >> 6);
    } else if (c0 < 0xE0) {
      ++used[2];
      i += 4 + (c0 & 3);
    } else if (c0 < 0xFC) {
      ++used[3];
      // The count goes in steps of four: 0xE0 gives (0 + 1) * 4 = 4 literals and 0xFB gives (27 +
      // 1) * 4 = 112. From 0xFC on, the byte means the end command.
      i += 1 + ((c0 & 0x1F) + 1) * 4;
    } else {
      ++used[4];
      i += 1 + (c0 & 3);
    }
  }
  return used;
}

// One scripted stream. build issues commands to the writer and, on its own, puts down the bytes
// they must unpack to, so the expectation does not come from the unpacker.
struct CommandCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Returns void because the ASSERT macros inside the lambdas need a void function.
  std::function<void(PackStreamWriter&, Bytes& expected)> build;
};

// A source of literals for the copies; each successful command here takes at most three of them.
const u8 kAbc[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

}  // namespace

class PackCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PackCommandTest, UnpacksToTheExpectedBytes) {
  PackStreamWriter writer;
  Bytes expected;
  GetParam().build(writer, expected);
  // The promised size is the expected size exactly, so a stream that makes one byte more would
  // fail as an overflow.
  const Bytes stream = WithHeader(static_cast<u32>(expected.size()), writer.Commands());
  Bytes out;
  const PackStreamResult r = Unpack(stream, out);
  ASSERT_EQ(r.error, PackStreamError::kNone) << PackStreamErrorText(r.error);
  EXPECT_EQ(r.bytesWritten, expected.size());
  // Cuts off the spare bytes so that the comparison covers just the image.
  out.resize(expected.size());
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PackCommandTest,
    ::testing::Values(CommandCase{"Distance1Length10RepeatsTheLastByte",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    // The arguments are form, literals, literal count, copy length
                                    // and distance. The literals go out before the copy, so
                                    // distance 1 here means the 'a' just written.
                                    ASSERT_TRUE(w.Copy(1, kAbc, 1, 10, 1));  // 'a' then ten copies of it
                                    ASSERT_TRUE(w.End(nullptr, 0));
                                    e.assign(11, 'a');
                                  }},
                      CommandCase{"LiteralRun0xFBCarries112",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    // 112 is the longest run one command can hold: 28 groups of
                                    // four, coded as 0xE0 + 27 = 0xFB.
                                    e = testsupport::Pattern(112, 1);
                                    ASSERT_TRUE(w.LiteralRun(e.data(), 112));
                                    EXPECT_EQ(w.Commands()[0], 0xFB);
                                    ASSERT_TRUE(w.End(nullptr, 0));
                                  }},
                      CommandCase{"End0xFCCarriesNoLiteral",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    ASSERT_TRUE(w.End(nullptr, 0));
                                    // With no literals the end command is the one byte 0xFC, which
                                    // an empty image still needs.
                                    EXPECT_EQ(w.Commands().back(), 0xFC);
                                  }},
                      CommandCase{"End0xFDCarriesOne",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    e = {'x'};
                                    ASSERT_TRUE(w.End(e.data(), 1));
                                  }},
                      CommandCase{"End0xFECarriesTwo",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    e = {'x', 'y'};
                                    ASSERT_TRUE(w.End(e.data(), 2));
                                  }},
                      CommandCase{"End0xFFCarriesThree",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    e = {'x', 'y', 'z'};
                                    ASSERT_TRUE(w.End(e.data(), 3));
                                    EXPECT_EQ(w.Commands()[0], 0xFF);
                                  }},
                      CommandCase{"Form1FarthestDistance",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    e = testsupport::Pattern(1024, 2);
                                    // The history is laid down in 16 runs of 64, because one run
                                    // takes at most 112 bytes and only multiples of four.
                                    for (size_t i = 0; i < 1024; i += 64) ASSERT_TRUE(w.LiteralRun(e.data() + i, 64));
                                    ASSERT_TRUE(w.Copy(1, nullptr, 0, 3, 1024));
                                    // The first three bytes are copied out before the insert:
                                    // growing e can move its storage, which would leave iterators
                                    // into e itself invalid.
                                    const Bytes head(e.begin(), e.begin() + 3);
                                    e.insert(e.end(), head.begin(), head.end());
                                    ASSERT_TRUE(w.End(nullptr, 0));
                                  }},
                      CommandCase{"Form2LongestAndFarthest",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    e = testsupport::Pattern(16384, 3);
                                    for (size_t i = 0; i < e.size(); i += 64)
                                      ASSERT_TRUE(w.LiteralRun(e.data() + i, 64));
                                    // Distance is counted from after the command's own literals.
                                    // With 16384 bytes of history and three literals, the copy
                                    // starts at 16387 - 16384 = 3, not at 0.
                                    ASSERT_TRUE(w.Copy(2, kAbc, 3, 67, 16384));
                                    Bytes tail(kAbc, kAbc + 3);
                                    // e does not hold the three literals yet, so they are added by
                                    // hand.
                                    const size_t start = e.size() + 3 - 16384;
                                    Bytes all = e;
                                    all.insert(all.end(), tail.begin(), tail.end());
                                    for (size_t i = 0; i < 67; ++i) all.push_back(all[start + i]);
                                    e = all;
                                    ASSERT_TRUE(w.End(nullptr, 0));
                                  }},
                      CommandCase{"Form3LongestAndFarthest",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    e = testsupport::Pattern(131072, 4);
                                    for (size_t i = 0; i < e.size(); i += 64)
                                      ASSERT_TRUE(w.LiteralRun(e.data() + i, 64));
                                    // The same rule at form 3's limits: two literals after 131072
                                    // bytes put the start of the copy at 131074 - 131072 = 2.
                                    ASSERT_TRUE(w.Copy(3, kAbc, 2, 1028, 131072));
                                    e.push_back('a');
                                    e.push_back('b');
                                    // Here the literals are already in e, so its size alone gives
                                    // the end point that the distance counts back from.
                                    const size_t start = e.size() - 131072;
                                    for (size_t i = 0; i < 1028; ++i) e.push_back(e[start + i]);
                                    ASSERT_TRUE(w.End(kAbc, 1));
                                    e.push_back('a');
                                  }},
                      CommandCase{"OverlappingCopyRepeatsAPattern",
                                  [](PackStreamWriter& w, Bytes& e) {
                                    // The length is greater than the distance, so the copy reads
                                    // bytes that it has itself just written. Moving all 30 bytes
                                    // as one block would read output that does not exist yet.
                                    ASSERT_TRUE(w.Copy(2, kAbc, 3, 30, 3));  // "abc" then 30 more of "abcabc..."
                                    ASSERT_TRUE(w.End(nullptr, 0));
                                    for (int i = 0; i < 33; ++i) e.push_back(kAbc[i % 3]);
                                  }}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Each call breaks one limit and keeps the others, so a refusal points to that limit: lengths 10,
// 67 and 1028, distances 1024 and 131072, three literals for a copy or an end, and runs in
// multiples of four up to 112.
TEST(PackStreamWriter, RefusesArgumentsOutsideItsForm) {
  PackStreamWriter w;
  EXPECT_FALSE(w.Copy(1, kAbc, 0, 11, 1));
  EXPECT_FALSE(w.Copy(1, kAbc, 0, 3, 1025));
  EXPECT_FALSE(w.Copy(2, kAbc, 0, 68, 1));
  EXPECT_FALSE(w.Copy(3, kAbc, 0, 1029, 1));
  EXPECT_FALSE(w.Copy(3, kAbc, 0, 5, 131073));
  EXPECT_FALSE(w.Copy(1, kAbc, 4, 3, 1));
  EXPECT_FALSE(w.LiteralRun(kAbc, 6));
  // kAbc holds only eight bytes, so the writer has to refuse the count before it reads any
  // literal.
  EXPECT_FALSE(w.LiteralRun(kAbc, 116));
  EXPECT_FALSE(w.End(kAbc, 4));
  // A refused call must add nothing, not even part of a command, or the stream would be spoiled
  // for the calls after it.
  EXPECT_TRUE(w.Commands().empty());
}

// Streams typed byte by byte from the command table, so that a bit-layout error the writer and the
// reader share still fails: the reader must give the bytes worked out by hand, and the writer must
// give the same command bytes for the same commands.
namespace {

// "ABCDEFG" repeated: a period of seven tells every distance bit apart (1, 257, 513 and 769 leave
// different remainders).
Bytes Period7(size_t n) {
  Bytes b;
  for (size_t i = 0; i < n; ++i) b.push_back(static_cast<u8>("ABCDEFG"[i % 7]));
  return b;
}

// Leaves out the terminating zero, which would otherwise count as an image byte.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

TEST(PackStreamByHand, EveryShortFormAndTheLengthAndDistanceBitsInTheControlByte) {
  const Bytes commands = {
      0xE0, 'A',  'B',  'C',  'D',       // literal run: 4 literals
      0xBF, 0xC0, 0x06, 'E',  'F', 'G',  // 0x80-0xBF: 3 literals (c1 >> 6), copy 67 (0x3F + 4) from 7 (6 + 1)
      0xCC, 0x00, 0x06, 0xFF,            // 0xC0-0xDF: copy 1028 ((0x0C << 6) + 0xFF + 5) from 7
      0x7C, 0x00,                        // 0x00-0x7F: copy 10 ((7 + 3) from c0 bits 2-4) from 769 ((0x60 << 3) + 1)
      0x01, 0x01, 'Q',                   // 0x00-0x7F: 1 literal, copy 3 from 2 (overlapping)
      0xFE, 'Y',  'Z',                   // end with 2 literals
  };
  // 4 + 3 + 67 + 1028 = 1102 bytes of the period; 769 back from 1102 is 333, and 333 = 47 x 7 + 4
  // starts at 'E'; then "Q" and the copy of "GQ" from two back; then the end's two literals.
  const Bytes expected = Concat({Period7(1102), Text("EFGABCDEFG"), Text("QGQG"), Text("YZ")});
  // Ties the worked-out length to the size typed into the header below: 1102 + 10 + 4 + 2 = 1118 =
  // 0x45E.
  ASSERT_EQ(expected.size(), 0x45Eu);
  // The header is typed out too, and does not come from WithHeader, so a wrong byte order in the
  // size field cannot cancel out between writer and reader.
  Bytes file = {0x15, 0xFB, 0x00, 0x00, 0x04, 0x5E};
  file.insert(file.end(), commands.begin(), commands.end());
  Bytes out;
  const PackStreamResult r = Unpack(file, out);
  ASSERT_EQ(r.error, PackStreamError::kNone) << PackStreamErrorText(r.error);
  EXPECT_EQ(r.unpackedSize, expected.size());
  EXPECT_EQ(r.bytesWritten, expected.size());
  // The count covers the six header bytes and the two literals after the end command, so the whole
  // file must be used up.
  EXPECT_EQ(r.streamBytesRead, file.size());
  out.resize(expected.size());
  EXPECT_EQ(out, expected);

  // The other half of the check: the same commands given to the writer must come out as the bytes
  // typed above.
  PackStreamWriter w;
  ASSERT_TRUE(w.LiteralRun(reinterpret_cast<const u8*>("ABCD"), 4));
  ASSERT_TRUE(w.Copy(2, reinterpret_cast<const u8*>("EFG"), 3, 67, 7));
  ASSERT_TRUE(w.Copy(3, nullptr, 0, 1028, 7));
  ASSERT_TRUE(w.Copy(1, nullptr, 0, 10, 769));
  ASSERT_TRUE(w.Copy(1, reinterpret_cast<const u8*>("Q"), 1, 3, 2));
  ASSERT_TRUE(w.End(reinterpret_cast<const u8*>("YZ"), 2));
  EXPECT_EQ(w.Commands(), commands);
  EXPECT_EQ(mkdisc::WritePackFile(static_cast<u32>(expected.size()), w.Commands(), mkdisc::PackForm::k15FB), file);
}

// Random commands of every form, with copies from every short distance (the overlapping ones
// repeat the latest bytes) and of every length, and the image they give worked out byte by byte.
struct RandomCommands {
  Bytes commands, image;
};

// The seed alone decides the result, so a failing seed can be run again. The checks inside are
// EXPECT and not ASSERT because the function returns a value.
RandomCommands MakeRandomCommands(u32 seed) {
  u32 x = seed * 2654435761u;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps, and the small remainders taken
    // below depend on them, so the lowest eight are dropped.
    return x >> 8;
  };
  PackStreamWriter w;
  Bytes expected;
  auto literals = [&](u32 n) {
    Bytes b;
    for (u32 i = 0; i < n; ++i) b.push_back(static_cast<u8>(next()));
    return b;
  };
  // The seed also sets the length of the stream: seed 1 gives 500 commands, seed 6 gives 2000 and
  // seed 30 gives 9200, not counting the end.
  const u32 count = 200 + seed * 300;
  for (u32 i = 0; i < count; ++i) {
    // The first command has to be a run: a copy needs history, and with an empty image and no lead
    // literals maxDistance would be 0 and the remainder below would divide by zero.
    if (next() % 8 == 0 || expected.empty()) {
      // Gives 4 to 112 literals in steps of four, the full range of a run.
      const Bytes run = literals(4 * (1 + next() % 28));
      EXPECT_TRUE(w.LiteralRun(run.data(), static_cast<u32>(run.size())));
      expected.insert(expected.end(), run.begin(), run.end());
      continue;
    }
    const int form = 1 + static_cast<int>(next() % 3);
    const Bytes lead = literals(next() % 4);
    // The lead literals go into the image before maxDistance is taken, because the copy may reach
    // back into them.
    expected.insert(expected.end(), lead.begin(), lead.end());
    const u32 maxLength = form == 1 ? 10 : form == 2 ? 67 : 1028;
    // The shortest lengths differ because each form stores the length less its own minimum: 3, 4
    // and 5.
    const u32 minLength = form == 1 ? 3 : form == 2 ? 4 : 5;
    const u32 maxDistance = std::min<u32>(form == 1   ? 1024
                                          : form == 2 ? 16384
                                                      : 131072,
                                          static_cast<u32>(expected.size()));
    // Half the copies from 1 to 20 back: every chunk size's overlap.
    const u32 distance = 1 + (next() % 2 ? next() % std::min<u32>(20, maxDistance) : next() % maxDistance);
    // Both ends can come up: form 1 gives 3 + 0..7, form 2 gives 4 + 0..63 and form 3 gives 5 +
    // 0..1023.
    const u32 length = minLength + next() % (maxLength - minLength + 1);
    EXPECT_TRUE(w.Copy(form, lead.data(), static_cast<u32>(lead.size()), length, distance));
    // The size grows with each byte, so the read position moves along with it and an overlapping
    // copy repeats itself, as the format demands. With distance 1 this repeats the last byte.
    for (u32 k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
  }
  // Seeds 1 to 4 end with 1, 2, 3 and 0 literals, so all four end commands come up in the test
  // below.
  const Bytes tail = literals(seed % 4);
  EXPECT_TRUE(w.End(tail.data(), static_cast<u32>(tail.size())));
  expected.insert(expected.end(), tail.begin(), tail.end());
  return {w.Commands(), expected};
}

// The unpacker moves whole chunks while the output has room and byte-exact steps near its end;
// both must give what the commands say, up to the image's last byte, and nothing past it.
TEST(PackStreamByHand, RandomCommandsOfEveryFormNearAndFarFromTheImageEnd) {
  for (u32 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    const RandomCommands c = MakeRandomCommands(seed);
    const Bytes file = WithHeader(static_cast<u32>(c.image.size()), c.commands);
    Bytes out;
    const PackStreamResult r = Unpack(file, out);
    ASSERT_EQ(r.error, PackStreamError::kNone) << PackStreamErrorText(r.error);
    EXPECT_EQ(r.bytesWritten, c.image.size());
    EXPECT_EQ(r.streamBytesRead, file.size());
    // Unpack caps its buffer at 1 MiB, so this must hold before the comparisons below read as far
    // as the image's length.
    ASSERT_GE(out.size(), c.image.size());
    EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), out.begin())) << "seed " << seed;
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(c.image.size()), out.end(),
                            [](u8 b) { return b == 0xEE; }))
        << "bytes past the image changed, seed " << seed;
  }
}

// A copy from before the start is refused in a long stream as in a short one.
TEST(PackStreamByHand, ACopyBeforeTheStartIsRefusedInALongStream) {
  PackStreamWriter w;
  const Bytes run(112, 0x5A);
  ASSERT_TRUE(w.LiteralRun(run.data(), 112));
  // Only 112 bytes exist, so distance 113 is one byte too far, the smallest possible breach.
  ASSERT_TRUE(w.Copy(3, nullptr, 0, 100, 113));
  // These runs put 448 bytes of commands after the bad copy, so it is met far from the end of the
  // stream.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(w.LiteralRun(run.data(), 112));
  ASSERT_TRUE(w.End(nullptr, 0));
  Bytes out;
  // The commands would make 112 + 100 + 448 = 660 bytes. Promising 2000 leaves plenty of room, so
  // the refusal can come only from the distance.
  const PackStreamResult r = Unpack(WithHeader(2000, w.Commands()), out);
  EXPECT_EQ(r.error, PackStreamError::kCopyBeforeStart);
  // Only the first run was written: the distance is checked before the copy puts out a byte.
  EXPECT_EQ(r.bytesWritten, 112u);
}

TEST(PackStreamByHand, TheFarDistanceBitOfTheLongForm) {
  // 0xC0-0xDF with c0 bit 4 set: distance (0x10 << 12) + (c1 << 8) + c2 + 1 = 65539, and two
  // literals in c0's low bits; 65 copies of 1028 first make the history long enough.
  const Bytes start = {0xE0, 'A', 'B', 'C', 'D', 0xBF, 0xC0, 0x06, 'E', 'F', 'G'};
  const Bytes longCopy = {0xCC, 0x00, 0x06, 0xFF};
  // If bit 4 were ignored, the distance would be 3 and the last five bytes would be "BxyBx" in
  // place of "GABCD", so the comparison would catch it.
  const Bytes far = {0xD2, 0x00, 0x02, 0x00, 'x', 'y'};
  Bytes commands = start;
  for (int i = 0; i < 65; ++i) commands.insert(commands.end(), longCopy.begin(), longCopy.end());
  commands.insert(commands.end(), far.begin(), far.end());
  commands.push_back(0xFC);
  // 74 + 65 x 1028 = 66894 bytes of the period, "xy", then 5 bytes from 66896 - 65539 = 1357, and
  // 1357 = 193 x 7 + 6 starts at 'G'.
  const Bytes expected = Concat({Period7(66894), Text("xy"), Text("GABCD")});
  // 66894 + 2 + 5 = 66901 = 0x10555, the size typed into the header below. It also needs the third
  // byte of the size field.
  ASSERT_EQ(expected.size(), 0x10555u);
  Bytes file = {0x15, 0xFB, 0x00, 0x01, 0x05, 0x55};
  file.insert(file.end(), commands.begin(), commands.end());
  Bytes out;
  const PackStreamResult r = Unpack(file, out);
  ASSERT_EQ(r.error, PackStreamError::kNone) << PackStreamErrorText(r.error);
  EXPECT_EQ(r.bytesWritten, expected.size());
  out.resize(expected.size());
  EXPECT_EQ(out, expected);

  PackStreamWriter w;
  ASSERT_TRUE(w.LiteralRun(reinterpret_cast<const u8*>("ABCD"), 4));
  ASSERT_TRUE(w.Copy(2, reinterpret_cast<const u8*>("EFG"), 3, 67, 7));
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(w.Copy(3, nullptr, 0, 1028, 7));
  ASSERT_TRUE(w.Copy(3, reinterpret_cast<const u8*>("xy"), 2, 5, 65539));
  ASSERT_TRUE(w.End(nullptr, 0));
  EXPECT_EQ(w.Commands(), commands);
}

TEST(PackCompressor, RoundTripsAndUsesEveryForm) {
  struct Input {
    const char* name;
    Bytes bytes;
  };
  Bytes mixed;
  // Text with near repeats (form 1), repeats 5-16 KB back (form 2), long repeats far back (form
  // 3), random stretches (literal runs).
  const std::string phrase = "the quick brown fox jumps over the lazy dog; ";
  for (int i = 0; i < 50; ++i) mixed.insert(mixed.end(), phrase.begin(), phrase.end());
  Bytes noise = testsupport::Pattern(9000, 7);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  // These 40 bytes lie 9000 back, too far for form 1's 1024 and within form 2's 16384.
  mixed.insert(mixed.end(), noise.begin(), noise.begin() + 40);
  Bytes far = testsupport::Pattern(60000, 8);
  mixed.insert(mixed.end(), far.begin(), far.end());
  // The repeat lies 60000 back, which only form 3 can reach, and at 3000 bytes it is longer than
  // one copy of 1028 can cover.
  mixed.insert(mixed.end(), far.begin(), far.begin() + 3000);
  mixed.push_back(1);
  // The empty input must still give an end command, and the zeros and the noise are the two
  // extremes of good and poor matching.
  const std::vector<Input> inputs = {
      {"empty", {}},    {"one byte", {42}}, {"zeros", Bytes(100000, 0)}, {"noise", testsupport::Pattern(70000, 9)},
      {"mixed", mixed},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const Bytes commands = mkdisc::CompressPackCommands(input.bytes);
    const Bytes stream = WithHeader(static_cast<u32>(input.bytes.size()), commands);
    Bytes out;
    const PackStreamResult r = Unpack(stream, out);
    ASSERT_EQ(r.error, PackStreamError::kNone) << PackStreamErrorText(r.error);
    out.resize(input.bytes.size());
    EXPECT_EQ(out, input.bytes);
    if (std::string(input.name) == "mixed") {
      const auto used = FormsUsed(commands);
      // This makes the input prove its worth: if the compressor stopped using a form, the round
      // trip could still pass, but this would fail.
      for (int f = 0; f < 5; ++f) EXPECT_GT(used[f], 0) << "form " << f;
    }
    if (std::string(input.name) == "zeros") {
      // Long copies cover 1028 bytes with four command bytes, so 100000 zeros need at least 98 of
      // them, about 400 bytes. The limit leaves slack but fails if the runs are not joined.
      EXPECT_LT(commands.size(), 1000u);
    }
  }
}

// A whole stream, header included, and the one error it must give.
struct MalformedCase {
  const char* name;
  Bytes stream;
  PackStreamError error;
};

class PackMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(PackMalformedTest, IsRefused) {
  Bytes out;
  // The stream goes through the same 0xEE buffer, so the test checks both the kind of error and
  // that a refused stream has not spilled over.
  const PackStreamResult r = Unpack(GetParam().stream, out);
  EXPECT_EQ(r.error, GetParam().error) << PackStreamErrorText(r.error);
  // Nothing past the unpacked size is touched.
  for (size_t i = std::min<size_t>(r.unpackedSize, out.size()); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
}

// A stream that runs out is kMissingEnd wherever it stops: after a complete command, inside one
// (0xC1 needs four bytes and has two), or inside its literals (0xE1 promises eight and has three).
// The overflow cases go past the promised size, not past the buffer, which has 64 bytes more.
INSTANTIATE_TEST_SUITE_P(
    Streams, PackMalformedTest,
    ::testing::Values(
        MalformedCase{"NoMagic", {0x15, 0xFA, 0, 0, 0, 1, 0xFC}, PackStreamError::kNotCompressed},
        MalformedCase{"HeaderCut", {0x15, 0xFB, 0, 0}, PackStreamError::kTruncatedHeader},
        MalformedCase{"TooLarge", {0x15, 0xFB, 0x10, 0, 0, 0, 0xFC}, PackStreamError::kTooLarge},
        // 'a' then a copy from distance 2: one byte before the start.
        MalformedCase{
            "CopyBeforeStart", {0x15, 0xFB, 0, 0, 0, 20, 0x01, 0x01, 'a', 0xFC}, PackStreamError::kCopyBeforeStart},
        // 4 literals into a 3-byte output.
        MalformedCase{
            "LiteralsPastTheEnd", {0x15, 0xFB, 0, 0, 0, 3, 0xE0, 1, 2, 3, 4, 0xFC}, PackStreamError::kOutputOverflow},
        // 'a' + copy of 10 into a 5-byte output.
        MalformedCase{
            "CopyPastTheEnd", {0x15, 0xFB, 0, 0, 0, 5, 0x1D, 0x00, 'a', 0xFC}, PackStreamError::kOutputOverflow},
        MalformedCase{"NoEndCommand", {0x15, 0xFB, 0, 0, 0, 4, 0xE0, 1, 2, 3, 4}, PackStreamError::kMissingEnd},
        MalformedCase{"CommandCut", {0x15, 0xFB, 0, 0, 0, 4, 0xC1, 0}, PackStreamError::kMissingEnd},
        MalformedCase{"LiteralsCut", {0x15, 0xFB, 0, 0, 0, 8, 0xE1, 1, 2, 3}, PackStreamError::kMissingEnd}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(PackHeader, ReadsEveryHeaderForm) {
  struct Case {
    Bytes stream;
    u32 size;
    u32 commandsAt;
  };
  // The size is stored high byte first. 0x10 has three size bytes, 0x11 has three other bytes in
  // front of them, which are skipped, and 0x15 and 0x16 have four size bytes. commandsAt is where
  // the header ends: 2 + 3, 2 + 3 + 3 and 2 + 4.
  const Case cases[] = {
      {{0x10, 0xFB, 0x01, 0x02, 0x03}, 0x010203, 5},
      {{0x11, 0xFB, 9, 9, 9, 0x00, 0x00, 0x07}, 7, 8},
      {{0x15, 0xFB, 0x00, 0x01, 0x00, 0x00}, 0x10000, 6},
      {{0x16, 0xFB, 0x00, 0x00, 0x00, 0x05}, 5, 6},
  };
  for (const Case& c : cases) {
    const PackStreamResult r = CCDReadStreamHeader(c.stream.data(), static_cast<u32>(c.stream.size()));
    EXPECT_EQ(r.error, PackStreamError::kNone);
    EXPECT_EQ(r.unpackedSize, c.size);
    EXPECT_EQ(r.streamBytesRead, c.commandsAt);
  }
}

TEST(PackHeader, ShortStreamLeavesTheRestZero) {
  // The header promises 8 bytes, the commands make 3: the image is defined, the rest zero.
  Bytes out;
  // 0xFF ends the stream with three literals. The buffer held 0xEE before, so the five zeros can
  // only come from the unpacker clearing what the commands left unfilled.
  const PackStreamResult r = Unpack({0x15, 0xFB, 0, 0, 0, 8, 0xFF, 'a', 'b', 'c'}, out);
  ASSERT_EQ(r.error, PackStreamError::kNone);
  EXPECT_EQ(r.bytesWritten, 3u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{'a', 'b', 'c', 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// Through the paged reader, from files

class PackFileTest : public ::testing::Test {
 protected:
  // Takes a file through the same calls in order: open, test for a pack, ask for the size, unpack,
  // close. It uses EXPECT because it returns a value.
  Bytes UnpackFile(const std::string& name, u32& size) {
    CPagedPtrMem reader;
    const std::string path = "host0:" + name;
    EXPECT_EQ(reader.Open(path.c_str(), CPagedPtrMem::kRead), 1);
    // The offset 0 means that the stream starts at the first byte of the file.
    CCDPosition position{0, &reader};
    EXPECT_EQ(CCDIsCompressed(position), 1);
    size = CCDGetUncompressedSize(position);
    // The buffer is made from the size just read, so the size query has to come before the
    // unpacking.
    Bytes out(size + 16, 0xEE);
    EXPECT_EQ(CCDDecompress(position, out.data()), size);
    // Closed before returning, since callers write the same file name again for their next round.
    reader.Close();
    out.resize(size);
    return out;
  }
  testsupport::HostFolder mHost;
};

TEST_F(PackFileTest, Both16FBAnd15FBFilesGiveTheSameImageWhateverTheGapHolds) {
  Bytes image = testsupport::Pattern(90000, 11);
  for (size_t i = 0; i < image.size(); i += 7) image[i] = 0;  // some matches
  const Bytes commands = mkdisc::CompressPackCommands(image);
  ASSERT_GT(commands.size(), 40000u);
  mHost.Write("a15.ccd", mkdisc::WritePackFile(static_cast<u32>(image.size()), commands, mkdisc::PackForm::k15FB));
  // Read as commands, the fills would mean different things: 0x00 a short copy, 0xFC the end, and
  // 0xE5 a run of 24 literals. A reader that took any of the gap for commands would not give the
  // right image.
  for (u8 fill : {u8{0x00}, u8{0xFC}, u8{0xE5}}) {
    const Bytes file = mkdisc::WritePackFile(static_cast<u32>(image.size()), commands, mkdisc::PackForm::k16FB, fill);
    // Six bytes of header, then the gap of 512, which only the 16FB form has.
    ASSERT_EQ(file.size(), commands.size() + 6 + 512);
    mHost.Write("a16.ccd", file);
    u32 size = 0;
    EXPECT_EQ(UnpackFile("a16.ccd", size), image) << "gap filled with " << int(fill);
  }
  u32 size = 0;
  EXPECT_EQ(UnpackFile("a15.ccd", size), image);
}

// The same random commands read through the paged window, across its pages and the gap.
TEST_F(PackFileTest, RandomCommandsOfEveryFormThroughThePagedWindow) {
  for (u32 seed : {25u, 30u}) {
    const RandomCommands c = MakeRandomCommands(seed);
    // Makes sure the stream is long enough for the window to move. If the generator changed and
    // gave shorter streams, the test would fail here and not pass without testing that.
    ASSERT_GT(c.commands.size(), 33000u);
    for (const mkdisc::PackForm form : {mkdisc::PackForm::k15FB, mkdisc::PackForm::k16FB}) {
      mHost.Write("r.ccd", mkdisc::WritePackFile(static_cast<u32>(c.image.size()), c.commands, form));
      u32 size = 0;
      EXPECT_EQ(UnpackFile("r.ccd", size), c.image) << "seed " << seed;
    }
  }
}

TEST_F(PackFileTest, FirstByte0x10IsReadAs0x15FB) {
  // The file says 0x10FB (a three-byte size) but is read with a four-byte size field.
  const Bytes image = {'h', 'e', 'l', 'l', 'o', '!', '!', '!'};
  Bytes file = mkdisc::PackImage(image);
  // CCDReadStreamHeader does take 0x10 as a three-byte size, but the file functions do not. With
  // three bytes the size here would come out as 0, not 8, and the commands would start one byte
  // early.
  file[0] = 0x10;
  mHost.Write("p.ccd", file);
  u32 size = 0;
  EXPECT_EQ(UnpackFile("p.ccd", size), image);
  EXPECT_EQ(size, 8u);
}

TEST_F(PackFileTest, MalformedFileIsRefusedWithAMessage) {
  // One literal, then a copy from distance 5 + 1 = 6 with only one byte written.
  mHost.Write("bad.ccd", Bytes{0x15, 0xFB, 0, 0, 0, 20, 0x01, 0x05, 'a', 0xFC});
  // Must exist before the unpacking call, or the message would go by uncaptured.
  ScopedDebugCapture capture;
  CPagedPtrMem reader;
  ASSERT_EQ(reader.Open("host0:bad.ccd", CPagedPtrMem::kRead), 1);
  Bytes out(20);
  // The file form has no error code to return, so 0 bytes stands for a refusal and the reason goes
  // to the debug output.
  EXPECT_EQ(CCDDecompress({0, &reader}, out.data()), 0u);
  EXPECT_NE(capture.Stream(2).find("CCD stream refused"), std::string::npos);
  EXPECT_EQ(CCDDecompress({0, nullptr}, out.data()), 0u);
}

// ---------------------------------------------------------------------------------------------
// Relocation

namespace {

// The root gets two files and one subdirectory, "data", which holds a file and the subdirectory
// "deep". The tests below rely on that shape, and on readme.txt being the root's first file.
Bytes SampleImage() {
  mkdisc::PackImageBuilder b;
  b.AddFile("readme.txt", std::string("hello"));
  b.AddFile("data/one.bin", Bytes{1, 2, 3});
  b.AddFile("data/deep/two.bin", Bytes{4, 5});
  b.AddFile("empty.bin", Bytes{});
  return b.Build();
}

// The last byte is made unsigned before the shift, because a byte of 0x80 or more moved up by 24
// would not fit a signed int.
u32 Le(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24; }
void SetLe(Bytes& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace

TEST(PackRelocate, TurnsOffsetsIntoPointersAndClearsOpenCounts) {
  Bytes image = SampleImage();
  // Open counts in the pack hold anything; the loader sets them to 0.
  const u32 rootNode = Le(image, 20);
  const u32 files = Le(image, rootNode);
  // A file entry holds name, data, size and open count, four bytes each, so the count of the first
  // file is at +12.
  SetLe(image, files + 12, 77);
  // Relocation rewrites the offsets in place, so it works on a copy of the image.
  testsupport::ArenaCopy block(image);
  auto* root = reinterpret_cast<PackDirEntry*>(block.Data() + 16);
  ASSERT_TRUE(CCDRelocateEntry(root, block.Data(), block.Size()));
  PackNode* node = root->node;
  ASSERT_EQ(node->fileCount, 2u);
  ASSERT_EQ(node->subdirectoryCount, 1u);
  PackFileEntry* f = node->files;
  EXPECT_STREQ(f[0].name, "readme.txt");
  // Built with the stored size, since file data need not end in a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f[0].data.Get()), f[0].size), "hello");
  EXPECT_EQ(f[0].openCount, 0u);
  EXPECT_EQ(f[1].size, 0u);
  // The name differs in case from the stored "data", and so does "Deep" below: the lookup ignores
  // case.
  char data[] = "DATA";
  PackNode* dataNode = CCDFindSubdirectory(data, node);
  ASSERT_NE(dataNode, nullptr);
  char deep[] = "Deep";
  // The lookup goes down one level at a time, so the node found for "data" is the parent to search
  // next.
  PackNode* deepNode = CCDFindSubdirectory(deep, dataNode);
  ASSERT_NE(deepNode, nullptr);
  EXPECT_EQ(deepNode->files.Get()[0].data.Get()[1], 5);
  char none[] = "nothing";
  EXPECT_EQ(CCDFindSubdirectory(none, node), nullptr);
}

TEST(PackRelocate, RefusesTreesThatDoNotFitTheImage) {
  const Bytes good = SampleImage();
  // These offsets come from the sound image and hold for each spoiled copy too, since a case
  // changes field values but moves nothing.
  const u32 rootNode = Le(good, 20);
  const u32 files = Le(good, rootNode);
  const u32 subdirs = Le(good, rootNode + 4);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> spoil;
  };
  // Each case damages one thing. Offsets in a node: files at +0, subdirectories at +4, file count
  // at +8; in a file entry: name at +0, data at +4, size at +8; in a directory entry: name at +0,
  // node at +4. The unterminated name starts at the last byte and that byte is made 'x', so no
  // zero follows before the image ends.
  const Case cases[] = {
      {"node outside", [&](Bytes& b) { SetLe(b, 20, static_cast<u32>(b.size())); }},
      {"node misaligned", [&](Bytes& b) { SetLe(b, 20, rootNode + 2); }},
      {"name outside", [&](Bytes& b) { SetLe(b, 16, 0xFFFFFF); }},
      {"unterminated name",
       [&](Bytes& b) {
         SetLe(b, files, static_cast<u32>(b.size() - 1));
         b.back() = 'x';
       }},
      {"file data outside", [&](Bytes& b) { SetLe(b, files + 8, 0x7FFFFFFF); }},
      {"file entries past the end", [&](Bytes& b) { SetLe(b, rootNode + 8, 60000); }},
      {"too many files", [&](Bytes& b) { SetLe(b, rootNode + 8, 65536); }},
      {"name on a node", [&](Bytes& b) { SetLe(b, files, rootNode + 8); }},
      {"file data over the entries",
       [&](Bytes& b) {
         SetLe(b, files + 4, files);
         SetLe(b, files + 8, 16);
       }},
      {"entries overlapping the node", [&](Bytes& b) { SetLe(b, rootNode, rootNode + 8); }},
      {"directory reached twice",
       [&](Bytes& b) {
         // The subdirectory entry points back at the root node: a cycle.
         SetLe(b, subdirs + 4, rootNode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the damage from one does not cause the refusal of the
    // next.
    Bytes image = good;
    c.spoil(image);
    testsupport::ArenaCopy block(image);
    // Made anew for each case, so a message from an earlier case cannot satisfy the check below.
    ScopedDebugCapture capture;
    EXPECT_FALSE(CCDRelocateEntry(reinterpret_cast<PackDirEntry*>(block.Data() + 16), block.Data(), block.Size()));
    EXPECT_NE(capture.Stream(2).find("CCD tree refused"), std::string::npos);
  }
  // 20 bytes end right after the root entry's name offset, so its node offset at 20 is already
  // outside. The size must be checked before the entry is read.
  testsupport::ArenaCopy tiny(Bytes(20, 0));
  EXPECT_FALSE(CCDRelocateEntry(reinterpret_cast<PackDirEntry*>(tiny.Data() + 16), tiny.Data(), tiny.Size()));
}

TEST(PackRelocate, RefusesATreeDeeperThanAPathCanName) {
  mkdisc::PackImageBuilder b;
  std::string path;
  // Two levels more than kPackMaxDepth, all sound in themselves, so the depth is the only ground
  // for refusal.
  for (int i = 0; i < kPackMaxDepth + 2; ++i) path += "d/";
  b.AddFile(path + "f", Bytes{1});
  testsupport::ArenaCopy block(b.Build());
  ScopedDebugCapture capture;
  EXPECT_FALSE(CCDRelocateEntry(reinterpret_cast<PackDirEntry*>(block.Data() + 16), block.Data(), block.Size()));
}

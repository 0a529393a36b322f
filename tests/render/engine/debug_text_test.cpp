// Debug text: printing into the 58 x 25 grid, and labels refused past their 256-byte buffer.
#include <gtest/gtest.h>

#include <string>

#include "core/debug_output.h"
#include "render/engine/debug_text.h"

namespace {

class DebugText : public ::testing::Test {
 protected:
  std::string Row(s32 r) const { return std::string(mText.Row(r), kDebugTextColumns); }
  static std::string Spaces(size_t n) { return std::string(n, ' '); }
  DEBUGTEXTRENDER mText;
};

TEST_F(DebugText, RowsAndColumnsWrapAroundTheGrid) {
  EXPECT_EQ(mText.Print(0, -1, "last"), 1);
  EXPECT_EQ(Row(24).substr(0, 4), "last");
  EXPECT_EQ(mText.Print(60, 3, "ab"), 1);
  EXPECT_EQ(Row(3).substr(0, 4), "  ab");
  EXPECT_EQ(mText.Print(-58, 26, "c"), 1);  // column 0, row 1
  EXPECT_EQ(Row(1)[0], 'c');
}

TEST_F(DebugText, ALongLineContinuesOnTheNextRow) {
  const std::string sixty(60, 'x');
  EXPECT_EQ(mText.Print(0, 5, "%s", sixty.c_str()), 1);
  EXPECT_EQ(Row(5), std::string(58, 'x'));
  EXPECT_EQ(Row(6), "xx" + Spaces(56));
}

TEST_F(DebugText, ANewlineBlanksTheRestOfItsRow) {
  mText.Print(0, 7, "%s", std::string(58, '#').c_str());
  EXPECT_EQ(mText.Print(0, 7, "0123456789\nnext"), 1);
  EXPECT_EQ(Row(7), "0123456789" + Spaces(48));
  EXPECT_EQ(Row(8).substr(0, 4), "next");
}

TEST_F(DebugText, TextPastTheGridsEndIsCut) {
  EXPECT_EQ(mText.Print(50, 24, "%s", "ABCDEFGHIJKLMNOPQRST"), 0);
  EXPECT_EQ(Row(24).substr(50), "ABCDEFGH");
  // Nothing wrapped round to the top.
  EXPECT_EQ(Row(0), Spaces(58));
  // More than a grid's worth of text is cut at the print buffer, whatever it asks for.
  const std::string huge(5000, 'z');
  EXPECT_EQ(mText.Print(0, 0, "%s", huge.c_str()), 0);
  EXPECT_EQ(gDebugTextBuffers.mPrintGuard, DebugTextBuffers::kGuard);
  mText.Clear();
  for (s32 r = 0; r < kDebugTextRows; ++r) EXPECT_EQ(Row(r), Spaces(58));
}

TEST_F(DebugText, ALabelOfThreeHundredCharactersReportsItsExcessAndWritesNothingPastItsBuffer) {
  const std::string text(300, 'L');
  const f32 position[4] = {0, 0, 5, 1};
  const f32 matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ScopedDebugCapture capture;
  EXPECT_EQ(mText.DrawText(position, matrix, "%s", text.c_str()), 45);
  EXPECT_NE(capture.Text().find("DEBUGTEXTRENDER::DrawText(): print buffer overflow (45 bytes), crash imminent!"),
            std::string::npos)
      << capture.Text();
  EXPECT_EQ(gDebugTextBuffers.mLabelGuard, DebugTextBuffers::kGuard);
  // 255 characters fit (the buffer's last byte is the terminator).
  EXPECT_EQ(mText.DrawText(position, matrix, "%s", std::string(255, 'L').c_str()), 0);
  EXPECT_EQ(mText.DrawText(position, matrix, "%s", std::string(256, 'L').c_str()), 1);
  EXPECT_EQ(gDebugTextBuffers.mLabelGuard, DebugTextBuffers::kGuard);
}

}  // namespace

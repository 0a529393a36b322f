// The element system: the class registry, factories, trees, messages, texture sets and drawing.
#include <gtest/gtest.h>

#include "core/debug_output.h"
#include "frontend/fe_element.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/support/file_test_support.h"

namespace {

using fetest::AttachFETable;
using fetest::MemoryFont;
using fetest::RecordingRenderer;

// Drives the element system through its creation functions and messages, then checks what the
// tree, the recording renderer and the debug output show afterwards. The class registry, the
// attached text table and the horizontal scale are state shared by all elements, so SetUp
// establishes them before a test body creates anything. The tests that alter the registry also
// restore the handlers themselves. Elements are freed by hand, usually by destroying the root,
// which takes its children with it.
class ElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    RegisterFEElementClassHandlers();
    AttachFETable("ENGLISH", 0);
    // The scale at which the aspect test expects an unshifted image; that test changes it and sets
    // it back.
    SetFEHorizontalScale(0.75f);
  }
  void TearDown() override { fetest::DetachFETable(); }
  RecordingRenderer mRenderer;
  MemoryFont mFont;
};

// Counts direct children by following the sibling links, so grandchildren are left out and a null
// element gives 0.
int Children(const FEElement* e) {
  int n = 0;
  for (const FEElement* c = e ? e->mpFirstChild : nullptr; c; c = c->mpNext) ++n;
  return n;
}

TEST_F(ElementTest, RegistrationOfAnExistingClassWarnsAndReplacesItsHandler) {
  EXPECT_EQ(ElementClassCount(), 4);
  ScopedDebugCapture capture;
  // Answers every message with 77, so a GETX reply of 77 can only mean that this handler replaced
  // the real one.
  auto other = [](FEElement*, int32_t, intptr_t, intptr_t) -> intptr_t { return 77; };
  EXPECT_EQ(RegisterElementClass(kFEClassModel, other, 0, sizeof(FEModelElement)), 1);
  EXPECT_NE(capture.Text().find("FE:RegisterClass: <WARNING> Class Already Registered!\n"), std::string::npos);
  // The count staying at 4 shows that the existing entry was overwritten, not a fifth one added.
  EXPECT_EQ(ElementClassCount(), 4);
  FEElement* m = CreateModelElement(nullptr, 3, 0, 0, 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SendElementMessage(m, FEMSG_GETX), 77);
  RegisterFEElementClassHandlers();
  DestroyElement(m);
}

TEST_F(ElementTest, AMissingClassOrAFullHeapCreatesNothing) {
  // With an empty registry the creation fails at the class lookup, before the question of memory
  // arises.
  ResetElementClasses();
  ScopedDebugCapture capture;
  EXPECT_EQ(CreateContainerElement(nullptr, nullptr, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_NE(capture.Text().find("FE:CreateObject: Object Class Not Found!\n"), std::string::npos);
  RegisterFEElementClassHandlers();
  // Keeps the real text handler and changes only the instance size, to 16 bytes short of 2 GiB, so
  // the lookup succeeds and the allocation is what fails.
  RegisterElementClass(kFEClassText, FETextHandler, 0, 0x7FFFFFF0);
  EXPECT_EQ(CreateTextElement(nullptr, 0, 0, 5, &mFont.mFont, 0, 0), nullptr);
  EXPECT_NE(capture.Text().find("FE:CreateObject: Out Of Memory!\n"), std::string::npos);
  // Puts the normal instance size back, or later text elements would fail in the same way.
  RegisterFEElementClassHandlers();
}

// A layer of -1 means one above the parent, or 0 without a parent; any other value is kept, as b's
// 7 shows. Children go to the front unless flagged, so creating a, b and c gives the order b, a,
// c.
TEST_F(ElementTest, LayersFollowTheParentAndTheEndFlagAppends) {
  FEElement* root = CreateContainerElement(nullptr, nullptr, 0, 0, 0, 0, 0, -1);
  EXPECT_EQ(root->mLayer, 0);
  FEElement* a = CreateImageElement(root, "a", 0, 0, 8, 8, 0, -1);
  FEElement* b = CreateImageElement(root, "b", 0, 0, 8, 8, 0, 7);
  FEElement* c = CreateImageElement(root, "c", 0, 0, 8, 8, kFEFlagAttachAtEnd, -1);
  EXPECT_EQ(a->mLayer, 1);
  EXPECT_EQ(b->mLayer, 7);
  EXPECT_EQ(root->mpFirstChild, b);  // front
  EXPECT_EQ(b->mpNext, a);
  EXPECT_EQ(a->mpNext, c);  // end
  EXPECT_EQ(SendElementMessage(a, FEMSG_GETPARENT), reinterpret_cast<intptr_t>(root));
  EXPECT_EQ(root->mColour, 0x808080);
  EXPECT_EQ(SendElementMessage(a, FEMSG_GETALPHA), 128);
  DestroyElement(root);
}

TEST_F(ElementTest, DestroyingTheFirstSiblingDestroysAllTheLastOnlyItself) {
  FEElement* root = CreateContainerElement(nullptr, nullptr, 0, 0, 0, 0, 0, 0);
  // Front insertion reverses the creation order: making "3", "2", "1" leaves the list as 1, 2, 3,
  // which puts this one last.
  FEElement* third = CreateImageElement(root, "3", 0, 0, 1, 1, 0, -1);
  CreateImageElement(root, "2", 0, 0, 1, 1, 0, -1);
  FEElement* first = CreateImageElement(root, "1", 0, 0, 1, 1, 0, -1);
  ASSERT_EQ(Children(root), 3);
  SendElementMessage(third, FEMSG_DESTROY);
  EXPECT_EQ(Children(root), 2);
  // Destruction runs on through the following siblings when it starts at the first child, so "2"
  // goes along with "1".
  SendElementMessage(first, FEMSG_DESTROY);
  EXPECT_EQ(Children(root), 0);
  EXPECT_EQ(mRenderer.mReleased, 3);  // every image gave its texture back
  // Detached first, an element goes alone.
  FEElement* x = CreateImageElement(root, "x", 0, 0, 1, 1, 0, -1);
  FEElement* y = CreateImageElement(root, "y", 0, 0, 1, 1, 0, -1);
  // y was added last and so stands first; without the detach, destroying it would take x too.
  DetachElement(y);
  EXPECT_EQ(y->mpParent, nullptr);
  DestroyElement(y);
  EXPECT_EQ(root->mpFirstChild, x);
  DestroyElement(root);
}

// Frame indices count from 0 while the file names count from 01, so index 3 belongs to "x04".
// Requests outside 0 to 3 are clamped, not wrapped.
TEST_F(ElementTest, FramesAreClampedAndNamedWithTwoDigits) {
  FEElement* im = CreateImageFramesElement(nullptr, "New/Buttons/x", 4, 0, 0, 24, 32, 0, 0);
  ASSERT_EQ(mRenderer.mLoaded.size(), 4u);
  EXPECT_EQ(mRenderer.mLoaded[0], "New/Buttons/x01");
  EXPECT_EQ(mRenderer.mLoaded[3], "New/Buttons/x04");
  EXPECT_EQ(SendElementMessage(im, FEMSG_GETFRAMECOUNT), 4);
  struct Case {
    int32_t mAsk, mGot;
  } cases[] = {{7, 3}, {-2, 0}, {2, 2}};
  for (const Case& c : cases) {
    SendElementMessage(im, FEMSG_SETFRAME, c.mAsk);
    EXPECT_EQ(SendElementMessage(im, FEMSG_GETFRAME), c.mGot) << c.mAsk;
  }
  DestroyElement(im);
  // The set stops at the first frame that does not load; one frame left is a single texture.
  mRenderer.mLoaded.clear();
  mRenderer.mMissing = {"logo02"};
  FEElement* one = CreateImageFramesElement(nullptr, "logo", 10, 0, 0, 8, 8, 0, 0);
  // The renderer records failed requests as well: "logo01" loads, "logo02" does not, and the other
  // eight are never asked for.
  EXPECT_EQ(mRenderer.mLoaded.size(), 2u);
  EXPECT_EQ(SendElementMessage(one, FEMSG_GETFRAMECOUNT), 1);
  EXPECT_EQ(SendElementMessage(one, FEMSG_GETFRAME), 0);
  DestroyElement(one);
}

// With three frames the draws give 1, 2, then 0. The wrap clears the animate flag, so the fourth
// draw leaves the frame at 0.
TEST_F(ElementTest, AnimationStepsOncePerDrawAndStopsAfterOneLoopWhenAsked) {
  FEElement* im = CreateImageFramesElement(nullptr, "spin", 3, 0, 0, 8, 8, kFEFlagAnimate | kFEFlagAnimateOnce, 0);
  for (int i = 0; i < 2; ++i) SendElementMessage(im, FEMSG_DRAW);
  EXPECT_EQ(SendElementMessage(im, FEMSG_GETFRAME), 2);
  SendElementMessage(im, FEMSG_DRAW);  // wraps
  EXPECT_EQ(SendElementMessage(im, FEMSG_GETFRAME), 0);
  EXPECT_FALSE(SendElementMessage(im, FEMSG_GETFLAGS) & kFEFlagAnimate);
  SendElementMessage(im, FEMSG_DRAW);
  EXPECT_EQ(SendElementMessage(im, FEMSG_GETFRAME), 0);
  DestroyElement(im);
}

TEST_F(ElementTest, ATextShowsTheNewLanguageAtItsNextDraw) {
  FEElement* t = CreateTextElement(nullptr, 10, 20, 5, &mFont.mFont, 0, 0);
  SendElementMessage(t, FEMSG_DRAW);
  EXPECT_TRUE(mRenderer.Drew("BACK"));
  AttachFETable("FRENCH", 2);
  // Forgets the English draw, so the check below sees only what the second draw produced.
  mRenderer.Clear();
  SendElementMessage(t, FEMSG_DRAW);
  EXPECT_TRUE(mRenderer.Drew("RETOUR"));
  DestroyElement(t);
}

TEST_F(ElementTest, ATextBoxReportsItsBoxUnlessItClips) {
  FEElement* box = CreateTextBox(nullptr, 0, 0, 200, 50, 5, &mFont.mFont, 0, 0);
  EXPECT_EQ(SendElementMessage(box, FEMSG_GETW), 200);
  EXPECT_EQ(SendElementMessage(box, FEMSG_GETH), 50);
  FEElement* clipped = CreateClippedTextBox(nullptr, 0, 0, 0, 0, 200, 50, 5, &mFont.mFont, 0, 0);
  // The clipped box reports the size of its text: four glyphs of 7 make 28, and the line is 10
  // high.
  EXPECT_EQ(SendElementMessage(clipped, FEMSG_GETW), 4 * 7);  // "BACK"
  EXPECT_EQ(SendElementMessage(clipped, FEMSG_GETH), 10);
  FEElement* line = CreateTextElement(nullptr, 0, 30, 5, &mFont.mFont, 0, 0);
  SendElementMessage(line, FEMSG_ALIGNRIGHT, 0, 480);
  EXPECT_EQ(SendElementMessage(line, FEMSG_GETLEFT), 480 - 28);
  EXPECT_EQ(SendElementMessage(line, FEMSG_GETRIGHT), 480);
  EXPECT_EQ(SendElementMessage(line, FEMSG_GETBOTTOM), 40);
  // The second number is the right edge, not a width: the span 100 to 200 leaves 72 spare, half of
  // it goes to the left, and x becomes 136.
  SendElementMessage(line, FEMSG_CENTREX, 100, 200);
  EXPECT_EQ(SendElementMessage(line, FEMSG_GETX), 100 + (100 - 28) / 2);
  for (FEElement* e : {box, clipped, line}) DestroyElement(e);
}

TEST_F(ElementTest, NumberParametersFillTheTextsSlot) {
  FEElement* t = CreateTextElement(nullptr, 0, 0, 534, &mFont.mFont, 0, 0);
  // The number is set before the draw and appears as the digit 2 in the drawn string.
  SendElementMessage(t, FEMSG_SETTEXTPARAM, 19, 2);
  SendElementMessage(t, FEMSG_DRAW);
  EXPECT_TRUE(mRenderer.Drew("CONTROLLER 2 DISCONNECTED"));
  DestroyElement(t);
}

TEST_F(ElementTest, AContainerFirstAmongARootsChildrenHidesTheOthers) {
  FEElement* root = CreateContainerElement(nullptr, nullptr, 0, 0, 0, 0, 0, 0);
  CreateTextElement(root, 0, 0, 5, &mFont.mFont, 0, -1);
  SendElementMessage(root, FEMSG_DRAW);
  EXPECT_TRUE(mRenderer.Drew("BACK"));
  mRenderer.Clear();
  // Added at the front, the container comes before the text, which then no longer draws although
  // it drew a moment ago.
  CreateContainerElement(root, nullptr, 0, 0, 0, 0, 0, -1);
  SendElementMessage(root, FEMSG_DRAW);
  EXPECT_TRUE(mRenderer.Texts().empty());
  DestroyElement(root);
}

TEST_F(ElementTest, HiddenElementsDrawNothingButTheirChildrenStillDraw) {
  FEElement* im = CreateImageElement(nullptr, "panel", 5, 6, 30, 40, 0, 3);
  CreateTextElement(im, 0, 0, 5, &mFont.mFont, 0, -1);
  SendElementMessage(im, FEMSG_SETALPHA, 0);
  SendElementMessage(im, FEMSG_DRAW);
  // The image's own quad carries glyph 0 and letters carry other values, so this proves the image
  // is absent while its child's text is present.
  for (const FEQuad& q : mRenderer.mQuads) EXPECT_NE(q.mGlyph, 0);
  EXPECT_TRUE(mRenderer.Drew("BACK"));
  mRenderer.Clear();
  SendElementMessage(im, FEMSG_SETALPHA, 64);
  SendElementMessage(im, FEMSG_DRAW);
  // Must stop the test here, since front() on an empty list is undefined.
  ASSERT_FALSE(mRenderer.mQuads.empty());
  const FEQuad& q = mRenderer.mQuads.front();
  EXPECT_EQ(q.mGlyph, 0);
  EXPECT_FLOAT_EQ(q.mX[0], 5.0f);
  EXPECT_FLOAT_EQ(q.mY[2], 46.0f);
  // Alpha 64 is 0x40 in the top byte, above the default grey 0x808080.
  EXPECT_EQ(q.mColour, 0x40808080u);
  EXPECT_EQ(q.mLayer, 3);
  DestroyElement(im);
}

TEST_F(ElementTest, AspectAdjustedImagesNarrowAndKeepTheirCentreOnWideScreens) {
  FEElement* im = CreateImageElement(nullptr, "pic", 100, 0, 200, 10, kFEFlagAspectAdjusted, 0);
  SetFEHorizontalScale(0.5625f);
  SendElementMessage(im, FEMSG_DRAW);
  // 200 * 0.5625 is 112.5, stored as 112. The shift is half the difference from the 150 wide
  // picture at 0.75: 37.5 / 2 is 18.75, cut to 18.
  EXPECT_EQ(im->mW, 112);
  EXPECT_EQ(im->mX, 100 + 18);
  SetFEHorizontalScale(0.75f);
  SendElementMessage(im, FEMSG_DRAW);
  // The width is worked out again from the original 200, not from the narrowed 112, so repeated
  // scale changes do not accumulate.
  EXPECT_EQ(im->mW, 150);
  EXPECT_EQ(im->mX, 100);
  DestroyElement(im);
}

TEST_F(ElementTest, ABevelledPanelIsABodyAndFourShadedEdgesOnTheMovieBeneath) {
  FEElement* im = CreateThemedImageElement(nullptr, 0, 62, 512, 50, kFEFlagBevelled, 0);
  EXPECT_EQ(mRenderer.mLoaded.back(), "");  // the movie picture
  SendElementMessage(im, FEMSG_DRAW);
  // The body is drawn first and the edges follow, so the indices below depend on this order as
  // well as on the count.
  ASSERT_EQ(mRenderer.mQuads.size(), 5u);
  EXPECT_FLOAT_EQ(mRenderer.mQuads[0].mX[0], 1.0f);  // a low panel's border: 1 across, 2 down
  EXPECT_FLOAT_EQ(mRenderer.mQuads[0].mY[0], 64.0f);
  EXPECT_FLOAT_EQ(mRenderer.mQuads[1].mV[0], 0.0f);  // the top edge starts where the movie does
  // 128 * 0.4 is 51.2, cut to 51; the mask compares only the lowest colour channel of the last
  // edge.
  EXPECT_EQ(mRenderer.mQuads[4].mColour & 0xFF, static_cast<uint32_t>(0x80 * 0.4f));
  DestroyElement(im);
}

}  // namespace

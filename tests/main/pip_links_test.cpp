// The picture-in-picture window's words as the wiring installs them: the render flags word the
// on-screen display reads follows the frame's screen passes.
#include <gtest/gtest.h>

#include "core/kernel.h"
#include "main/app/wiring.h"
#include "render/engine/mirror_window.h"
#include "render/engine/screen_render.h"
#include "render/osd/osd_queries.h"

namespace {

class PipLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallModuleWiring(); }
  static void TearDownTestSuite() { Kernel::SetModules(nullptr); }
};

// The render flags word follows the frame's passes: the picture-in-picture window is on with a
// picture pass, at the top over a single full-screen pass unless the mirror window is there.
TEST_F(PipLinks, TheRenderFlagsFollowTheFramesPasses) {
  struct Case {
    s32 kinds;
    s32 mirrorShown;
    int32_t flags;
  };
  ScreenPassList& list = TheScreenPassList();
  const s32 keptKinds = list.mKinds, keptShown = gMirrorWindowLayout.mShown;
  for (const Case& c :
       {Case{kPassFullScreen, 1, kRenderFlagPipTop},
        Case{kPassFullScreen | kPassPicture, 1, kRenderFlagPip | kRenderFlagPipTop},
        Case{kPassFullScreen | kPassSingleMirror | kPassPicture, 1, kRenderFlagPip | kRenderFlagMpipShown},
        Case{kPassFullScreen | kPassSingleMirror | kPassPicture, 0, kRenderFlagPip | kRenderFlagPipTop},
        Case{kPassHalfScreen | kPassPicture, 1, kRenderFlagPip}}) {
    SCOPED_TRACE(testing::Message() << "kinds " << c.kinds << " mirror shown " << c.mirrorShown);
    list.mKinds = c.kinds;
    gMirrorWindowLayout.mShown = c.mirrorShown;
    EXPECT_EQ(OSDRenderFlags(), c.flags);
  }
  list.mKinds = keptKinds;
  gMirrorWindowLayout.mShown = keptShown;
}

}  // namespace

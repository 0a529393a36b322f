/*
 * Stores the frontend's functions in two sets of links, gFrontendLinks for the game and
 * gRenderWorldQueries for the render system, so that both can call the frontend through pointers.
 */
#include "frontend/frontend_links.h"

#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_engine_renderer.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_model_scene.h"
#include "frontend/fe_variables.h"
#include "frontend/screens/championship_screens.h"
#include "game/temp_fe.h"
#include "render/engine/render_root.h"

void InstallFrontendLinks() {
  // The lambda takes no arguments and drops any result, whatever the wrapped function itself
  // declares.
  gFrontendLinks.mInit = [] { FEGameInit(); };
  gFrontendLinks.mReinit = [] { FEGameReinit(); };
  gFrontendLinks.mUpdate = FEGameUpdate;
  gFrontendLinks.mClean = FEGameClean;
  gFrontendLinks.mVariableTable = GetFEVariableTable;
  gFrontendLinks.mDemoModeSetUp = DemoModeSetUp;
  InstallChampionshipLinks();
}

void InstallFrontendRenderLinks() {
  InstallFEEngineRenderer();
  InstallFEModelScene();
  // Model drawing goes through a hook of its own, apart from the renderer's.
  SetFEModelDrawHook(DrawFEModel);
  gRenderWorldQueries.mFrontendInit = FERenderInit;
  gRenderWorldQueries.mFrontendReinit = FERenderReinit;
  gRenderWorldQueries.mFrontendClean = FERenderClean;
  gRenderWorldQueries.mFrontendUpdate = FERenderUpdate;
}

#include "frontend/frontend_links.h"

#include "frontend/demo_setup.h"
#include "frontend/fe_data_layer.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_variables.h"
#include "frontend/save/memory_card.h"
#include "frontend/screens/championship_screens.h"
#include "game/temp_fe.h"

void InstallFrontendLinks() {
  gFrontendLinks.mInit = [] { FEGameInit(); };
  gFrontendLinks.mReinit = [] { FEGameReinit(); };
  gFrontendLinks.mUpdate = FEGameUpdate;
  gFrontendLinks.mClean = FEGameClean;
  gFrontendLinks.mVariableTable = GetFEVariableTable;
  gFrontendLinks.mDemoModeSetUp = DemoModeSetUp;
  InstallChampionshipLinks();
  InstallFEDataLayer();
  InstallFESaveServices();
}

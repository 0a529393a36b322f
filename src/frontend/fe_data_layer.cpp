/*
 * Points three entries of the shared gFEDataServices table at the race hand-over, the state
 * restore and the kept variable image.
 */
#include "frontend/fe_data_layer.h"

#include "frontend/fe_handover.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_progress.h"

void InstallFEDataLayer() {
  gFEDataServices.TransferFrontendSettingsToRace = TransferFrontendSettingsToRace;
  gFEDataServices.RestoreFrontendState = RestoreFrontendState;
  gFEDataServices.KeptFEVariableImage = [] { return static_cast<const int32_t*>(FEVariableImage()); };
}

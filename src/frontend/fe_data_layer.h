// The frontend's data layer as the program installs it: the hand-over to the race and the rebuild
// of the frontend's state after it.
#pragma once

// Fills the hand-over and restore entries of gFEDataServices.
void InstallFEDataLayer();

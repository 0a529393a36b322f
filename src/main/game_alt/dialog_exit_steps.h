// The second demo build's two exit steps of the memory-card wait dialog.
#pragma once

void InstallSecondBuildDialogExitSteps();

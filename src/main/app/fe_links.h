// The links of what a player reads and watches: the platform's region and language for the
// frontend's boot language, the display's offsets for its screen-position screen, and the replay
// control page's choice of strip.
#pragma once

void InstallFrontendShowLinks();

// The frontend's links to the modules it shows: its background movie through the movie player,
// the platform's region and language for its boot language, and the display's offsets.
#pragma once

void InstallFrontendShowLinks();

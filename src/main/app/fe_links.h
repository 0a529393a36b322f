// The frontend's links to the modules it shows: its background movie through the movie player,
// and the platform's region and language for its boot language.
#pragma once

void InstallFrontendShowLinks();

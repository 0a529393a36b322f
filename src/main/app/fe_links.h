// The frontend's links to the modules it shows: its background movie through the movie player.
#pragma once

void InstallFrontendShowLinks();

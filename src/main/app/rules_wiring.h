// The race rules' query tables and time sources (game breakers, slipstream, breakaway, the
// interactive pit stop, the failures), filled by InstallModuleWiring.
#pragma once

void InstallRuleQueries();

// Placeholder entry until the program entry is built: returns to the launcher at once.
#include "platform/host/host.h"

int GameMain(int argc, char** argv) { LoadExecPS2("cdrom0:\\Morl_DD\\Morl_DD.ELF;1", argc, argv); }

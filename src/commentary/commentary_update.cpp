#include "commentary/commentary_update.h"

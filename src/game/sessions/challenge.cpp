#include "game/sessions/challenge.h"

#include "core/data_log.h"

Challenge::Challenge() { gpDataLog->Register("TIME_CHALLENGE", &mLength, DataLogType::Int32); }

// A trace of the game module's manager calls, for tests of the call orders. Off (null) in the
// program; a test installs a sink that records each "Class::Operation" name as it is called.
#pragma once

extern void (*gpGameTraceSink)(const char* call);

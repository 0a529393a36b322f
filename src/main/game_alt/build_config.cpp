// What makes this deliverable the second demo build.
#include "platform/ee/types.h"

extern const u32 kFileSystemHeapSize = 25241600u;  // 0x1812800

// What makes this deliverable the first demo build.
#include "platform/ee/types.h"

extern const u32 kFileSystemHeapSize = 24729600u;  // 0x1795800

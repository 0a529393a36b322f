#include "platform/ipu/ipu.h"

namespace ipu {

void WriteRegister(u32, u64) {}
u64 ReadRegister(u32) { return 0; }
void Reset() {}

}  // namespace ipu

#include "tools/mkdisc/osd/sample_osd.h"

#include "tools/mkdisc/osd/sample_strings.h"

namespace mkdisc {

void WriteSampleOsd(DiscTree& tree) { WriteSampleStringTables(tree); }

}  // namespace mkdisc

// The loader against its copy from before its input was made faster
// (reference/old_loader.h): the same catalogues loaded by both must give the
// same result, the same table bit for bit and the same console bytes.
#pragma once

#include <ostream>

namespace bench {

// Loads the bundled catalogue, the random one, the mixed one and their LF
// and CR forms with both loaders, each at the program's table size and step
// and into a table of every record, the new loader both reading whole
// records at once (where the processor can) and number by number; reports
// each comparison on `out`. False when any differs.
bool same_loads(std::ostream& out);

}  // namespace bench

// The converter as a whole: command line in, catalogue file out.
#pragma once

#include <ostream>

namespace katalog {

// Runs talvex-katalog: reports on out, messages about failures on err.
// Returns the exit status: 0 done, 1 the input or output failed, 2 bad
// command line.
int run_katalog(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace katalog

// The converter built without libcurl (TALVEX_TAP=OFF): no TAP queries.
#include "katalog/tap/tap_inputs.h"

namespace katalog {

bool tap_inputs(const Options&, TapRun&, std::vector<InputFile>&, std::string& error)
{
    error = "this talvex-katalog was built without TAP queries (libcurl); download the "
            "result and give it with -i";
    return false;
}

}  // namespace katalog

#include "katalog/tap/tap_inputs.h"

namespace katalog {

std::string tap_title_source(const TapOptions& tap)
{
    // The host: between "://" and the next "/", without a user name.
    std::string host = tap.url.substr(tap.url.find("://") + 3);
    host = host.substr(0, host.find('/'));
    if (const size_t at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    return (tap.adql.empty() ? "gaiadr3.gaia_source at " : "an ADQL query at ") + host;
}

}  // namespace katalog

// The inputs of a run that asks a TAP service (--tap, --gaia): one for each
// part of the query, opened by running it, read as a Gaia CSV file is.
#pragma once

#include <string>
#include <vector>

#include "katalog/input/inputs.h"
#include "katalog/options.h"
#include "katalog/tap/tap_run.h"

namespace katalog {

// False with a message when this converter cannot ask TAP services (built
// without libcurl).
bool tap_inputs(const Options& options, TapRun& run, std::vector<InputFile>& files,
                std::string& error);

// What a title says the stars came from: "gaiadr3.gaia_source at
// gea.esac.esa.int", or "an ADQL query at HOST".
std::string tap_title_source(const TapOptions& tap);

}  // namespace katalog

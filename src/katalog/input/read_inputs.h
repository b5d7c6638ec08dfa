// Reading every input into one selection. A plain file of 12 MB or more is
// cut into four pieces (of at most 64 MiB) just after a line end (where,
// depends on the file alone);
// every other file is one piece. Each piece is read by itself into a
// selection of its own, which then joins the selection of all: so what a
// piece gives, and the error it stops at, do not depend on the pieces read
// before it or beside it, and reading them in parallel gives the result of
// reading them one by one, byte for byte. Of the pieces that fail, the first
// in the inputs' order is told, its line counted in its whole file.
#pragma once

#include <string>
#include <vector>

#include "katalog/input/input_format.h"
#include "katalog/input/inputs.h"
#include "katalog/progress.h"
#include "katalog/stars/selection.h"
#include "katalog/input/stars_read.h"

namespace katalog {

struct InputsRead {
    std::vector<Star> chosen;          // the selection, best first
    ReadCounts counts;                 // over all files
    std::vector<InputFormat> formats;  // each file's
    std::string error;                 // the first failing file's message (by file order)
};

struct ReadSettings {
    Selection selection;
    double min_parallax_over_error = 0;
    int jobs = 1;               // files read at once
    bool threaded_gzip = false; // inflate on a thread of its own
};

// How many files (or pieces of a large file) to read at once: those asked
// for, else the cores free for the process (those it may run on, less the
// load already there); and whether a core is left for inflating beside
// each reader of a gzip file.
ReadSettings default_parallelism(ReadSettings settings, size_t files, int jobs_asked);

// False with InputsRead::error set when a file cannot be read or parsed.
bool read_inputs(const std::vector<InputFile>& files, const ReadSettings& settings,
                 ProgressCounts& progress, InputsRead& result);

}  // namespace katalog

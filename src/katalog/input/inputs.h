// The input files of a run: the files named with -i, the files in a
// directory named with -i, and the files a list (-l) names, one a line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "katalog/input/byte_source.h"

#include "katalog/options.h"

namespace katalog {

// The input name that stands for standard input.
inline const std::string standard_input = "-";

struct InputFile {
    std::string name;
    uint64_t size = 0;  // bytes, for the progress line; 0 when not a regular file
    // When set, the bytes come from it instead of the file name (a TAP
    // query's result): null with a message when it cannot open.
    std::function<std::unique_ptr<ByteSource>(std::string& error)> open;
};

// In a directory the files taken are those whose names end in .csv, .ecsv
// or .dat, each maybe followed by .gz, in the order of their names (byte by
// byte): the Gaia archive's GaiaSource_*.csv.gz are all taken, its
// _MD5SUM.txt is not, nor are hidden files.
bool is_catalogue_name(const std::string& name);

// Every input in order, each file once; false with a message when a list or
// a directory cannot be read, or names nothing, or a directory's catalogue
// file cannot be reached (a symbolic link to nothing). notes gets a line for
// each entry passed over (a directory's entry that is no file: a
// directory, a FIFO) and each file given again (read once, where it came
// first).
bool list_inputs(const Options& options, std::vector<InputFile>& files,
                 std::vector<std::string>& notes, std::string& error);

// False with a message when the output is one of the inputs (or an input
// list): the same file by device and inode, through links too, so that
// writing it would destroy what is read.
bool output_is_not_an_input(const std::string& output, const std::vector<InputFile>& files,
                            const std::vector<std::string>& lists, std::string& error);

}  // namespace katalog

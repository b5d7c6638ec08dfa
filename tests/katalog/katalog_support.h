// Helpers of the converter's tests: a scratch directory of one's own, whole
// files as strings, and the converter run in-process.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"

#ifndef KATALOG_TEST_DATA
#error "KATALOG_TEST_DATA names the directory of the fixture files"
#endif

// The fixture file of that name.
std::string fixture(const std::string& name);

using test_support::Scratch;

std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

struct ConverterRun {
    int status;
    std::string out, err;
};

// talvex-katalog with these arguments (the program name comes first by itself).
ConverterRun run_converter(const std::vector<std::string>& arguments);

// gzip members of the text, cut into parts (each part a member, as
// "cat a.gz b.gz" joins them).
std::string gzip(const std::string& text, int parts = 1);

// The lines of a catalogue from the third on: the records.
std::string records_of(const std::string& catalogue);

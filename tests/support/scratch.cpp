/*
 * Makes a uniquely named directory, writes and lists files in it, and removes the tree with the
 * object. A directory or file that cannot be made throws, while errors in removal are dropped.
 */
#include "support/scratch.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {

Scratch::Scratch()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/talvex-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch directory: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

Scratch::~Scratch()
{
    // Removes the tree itself without following symbolic links out of it.
    std::error_code ignored;
    // The error_code form reports instead of throwing, as a destructor must not throw.
    std::filesystem::remove_all(path_, ignored);
}

void Scratch::write(const std::string& name, const std::string& content) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + file(name));
}

std::vector<std::string> Scratch::files() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test_support

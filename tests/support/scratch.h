// A scratch directory of a test's own: made fresh under $TMPDIR (or /tmp),
// removed with everything in it when the object goes.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class Scratch {
public:
    // Throws std::runtime_error when no directory can be made.
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the file of that name (throws when it cannot).
    void write(const std::string& name, const std::string& content) const;
    // The names in the directory, sorted.
    std::vector<std::string> files() const;

private:
    std::string path_;
};

}  // namespace test_support

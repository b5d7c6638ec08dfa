#include "katalog_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "katalog/convert.h"

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(KATALOG_TEST_DATA) + "/" + name; }

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

ConverterRun run_converter(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv = {"talvex-katalog"};
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int status = katalog::run_katalog(int(argv.size()) - 1, argv.data(), out, err);
    return ConverterRun{status, out.str(), err.str()};
}

std::string records_of(const std::string& catalogue)
{
    size_t at = 0;
    for (int line = 0; line < 2 && at != std::string::npos; line++) {
        at = catalogue.find('\n', at);
        if (at != std::string::npos)
            at++;
    }
    return at == std::string::npos ? std::string() : catalogue.substr(at);
}

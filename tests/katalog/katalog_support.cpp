/*
 * Runs the converter inside the test process and makes or takes apart the files it works on. Files
 * are read and written in binary mode, so CRLF line ends and gzip data compare byte for byte.
 */
#include "katalog_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "katalog/convert.h"

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(KATALOG_TEST_DATA) + "/" + name; }

// A file that cannot be opened reads as an empty string, without a test failure.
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
    // The closing null is not counted in argc, hence the size less 1 below.
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int status = katalog::run_katalog(int(argv.size()) - 1, argv.data(), out, err);
    return ConverterRun{status, out.str(), err.str()};
}

// With fewer than two line ends the result is empty.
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

std::string gzip(const std::string& text, int parts)
{
    std::string out;
    // Rounded up: 10 bytes in 3 parts give steps of 4, so members of 4, 4 and 2.
    const size_t step = (text.size() + size_t(parts) - 1) / size_t(parts);
    for (size_t at = 0; at < text.size() || (at == 0 && text.empty()); at += step) {
        const std::string part = text.substr(at, step);
        z_stream z{};
        // Adding 16 to the window bits selects the gzip wrapper instead of zlib's.
        EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string member(deflateBound(&z, uLong(part.size())) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = uInt(part.size());
        z.next_out = reinterpret_cast<Bytef*>(member.data());
        z.avail_out = uInt(member.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        // Cut to the bytes produced, else spare zeros would stand between members.
        member.resize(z.total_out);
        deflateEnd(&z);
        out += member;
        // Empty text still makes one member; its step is 0, so the loop must be left here.
        if (text.empty())
            break;
    }
    return out;
}

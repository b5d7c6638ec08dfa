// Runs the fuzz targets' checks, under the normal compiler and the test
// command's sanitizers, on the seed corpus and on every input that once broke
// a check (fuzz/regressions/<target>/), so a fault found once stays found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks.h"
#include "double/pc_double.h"
#include "program/viewer.h"

namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(const uint8_t*, size_t);

struct Input {
    std::string target;
    fs::path file;
};

void PrintTo(const Input& in, std::ostream* os) { *os << in.file.string(); }

const struct {
    const char* target;
    Check check;
} targets[] = {
    {"loader", fuzz::check_loader},
    {"keys", fuzz::check_keys},
    {"mouse", fuzz::check_mouse},
};

std::vector<Input> inputs()
{
    std::vector<Input> all;
    for (const auto& t : targets)
        for (const char* kind : {"corpus", "regressions"}) {
            const fs::path dir = fs::path(TALVEX_FUZZ_DIR) / kind / t.target;
            if (!fs::is_directory(dir))
                continue;
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.is_regular_file())
                    all.push_back({t.target, entry.path()});
        }
    return all;
}

class Replay : public ::testing::TestWithParam<Input> {};

TEST_P(Replay, EveryPropertyHolds)
{
    const Input& in = GetParam();
    std::ifstream f(in.file, std::ios::binary);
    ASSERT_TRUE(f) << in.file;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const auto& t : targets) {
        if (in.target == t.target) {
            EXPECT_EQ(t.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(inputs()), [](const auto& info) {
    std::string name = info.param.target + "_" + info.param.file.parent_path().parent_path().filename().string() +
                       "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!std::isalnum((unsigned char)c))
            c = '_';
    return name;
});

TEST(Replay, EveryTargetHasInputs)
{
    for (const auto& t : targets) {
        int n = 0;
        for (const Input& in : inputs())
            n += in.target == t.target;
        EXPECT_GE(n, 3) << t.target;
    }
}

// Too big for a fixture: many lines of text that is no number, which once
// made the loader count lines from the buffer's start on every one of them.
TEST(Replay, ManyLinesOfTextThatIsNoNumber)
{
    const fs::path file = fs::temp_directory_path() / ("talvex-junk-" + std::to_string(getpid()) + ".dat");
    {
        std::ofstream out(file, std::ios::binary);
        out << "1 2 3 4\r\n";
        for (int i = 0; i < 200000; i++)
            out << "x\r\n";
        out << "5 6 7 8\r\n";
    }
    pc_double::reset();
    static bod table[2000];
    const int16_t k = nacti(table, (const unsigned char*)file.c_str(), 2000, 0);
    fs::remove(file);
    EXPECT_EQ(k, 2);
    const std::string& console = pc_double::state().console;
    EXPECT_NE(console.find("Chybnych radku vynechano: 200000 (prvni z nich je radek 2)"), std::string::npos)
        << console;
}

}  // namespace

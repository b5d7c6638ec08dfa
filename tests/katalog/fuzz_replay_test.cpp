// The converter's fuzz checks (fuzz/katalog_*_check.cpp) on their seed
// corpus and on every input that once broke one, in the normal test build
// and under the test command's sanitizers.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "checks.h"

namespace {

namespace fs = std::filesystem;

struct Input {
    std::string target;
    fs::path file;
};

void PrintTo(const Input& in, std::ostream* os) { *os << in.file.string(); }

using Check = std::string (*)(const uint8_t*, size_t);
// The target string does two jobs: inputs() takes it as the directory name under corpus and
// regressions, and the replay test finds the check by it.
const struct {
    const char* target;
    Check check;
} targets[] = {
    {"katalog_gzip", fuzz::check_katalog_gzip},
    {"katalog_ecsv", fuzz::check_katalog_ecsv},
};

// Runs while the tests are being registered, before any of them starts, so each file becomes a
// test of its own.
std::vector<Input> inputs()
{
    std::vector<Input> all;
    for (const auto& t : targets)
        for (const char* kind : {"corpus", "regressions"}) {
            const fs::path dir = fs::path(TALVEX_FUZZ_DIR) / kind / t.target;
            // directory_iterator throws on a missing directory; a target with no regressions yet
            // is simply passed over.
            if (fs::is_directory(dir))
                for (const auto& entry : fs::directory_iterator(dir))
                    if (entry.is_regular_file())
                        all.push_back({t.target, entry.path()});
        }
    return all;
}

class KatalogFuzzReplay : public testing::TestWithParam<Input> {};

TEST_P(KatalogFuzzReplay, EveryPropertyHolds)
{
    const Input& in = GetParam();
    std::ifstream f(in.file, std::ios::binary);
    ASSERT_TRUE(f) << in.file;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const auto& t : targets)
        if (in.target == t.target) {
            // A check returns an empty string when its properties hold; any other text appears in
            // the failure.
            EXPECT_EQ(t.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
        }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KatalogFuzzReplay, testing::ValuesIn(inputs()), [](const auto& info) {
    // The kind is two levels above the file: corpus/katalog_gzip/a.gz becomes
    // katalog_gzip_corpus_a_gz.
    std::string name = info.param.target + "_" +
                       info.param.file.parent_path().parent_path().filename().string() + "_" +
                       info.param.file.filename().string();
    // GoogleTest accepts only letters, digits and underscores here, and names must be unique, so
    // files of one directory must differ in more than punctuation.
    for (char& c : name)
        if (!std::isalnum((unsigned char)c))
            c = '_';
    return name;
});

// Catches a wrong or empty directory, which inputs() would pass over silently; corpus and
// regressions count together.
TEST(KatalogFuzzReplay, EveryTargetHasInputs)
{
    for (const auto& t : targets) {
        int n = 0;
        for (const Input& in : inputs())
            n += in.target == t.target;
        EXPECT_GE(n, 3) << t.target;
    }
}

}  // namespace

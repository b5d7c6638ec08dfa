// Screenshots saved under the next free talvexNNNN.png: written once, never
// over a file that is there (also one made at the same moment by someone
// else), and nothing left behind when they cannot be saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "flight/process.h"
#include "pc/capture/capture_files.h"

namespace {

using flight::Scratch;

struct Start {
    const char* name;
    std::vector<int> files;  // talvexNNNN.png already there
    int next;
    const char* saved;       // nullptr: none can be
    int next_after;
};

void PrintTo(const Start& c, std::ostream* out) { *out << c.name; }

class SaveAsNextFree : public ::testing::TestWithParam<Start> {};

TEST_P(SaveAsNextFree, TakesTheFirstFreeNameFromNextOnAndKeepsEveryOther)
{
    const Start& c = GetParam();
    Scratch scratch;
    for (int n : c.files)
        scratch.write(pc::capture_name(n, "png"), "mine " + std::to_string(n));
    // A name taken by a link that points nowhere, or by a directory, is
    // taken too.
    ASSERT_EQ(symlink("nowhere", scratch.file("talvex0004.png").c_str()), 0);
    ASSERT_EQ(mkdir(scratch.file("talvex0005.png").c_str(), 0777), 0);
    const std::string picture(100000, 'p');
    int next = c.next;
    std::string path, why;
    const bool saved = pc::save_as_next_free(scratch.path(), "png", picture, next, path, why);
    std::set<std::string> expected = {"talvex0004.png", "talvex0005.png"};
    for (int n : c.files)
        expected.insert(pc::capture_name(n, "png"));
    if (c.saved) {
        ASSERT_TRUE(saved) << why;
        EXPECT_EQ(path, scratch.file(c.saved));
        EXPECT_EQ(flight::read_file(path), picture);
        expected.insert(c.saved);
    } else {
        EXPECT_FALSE(saved);
        EXPECT_EQ(why, "talvex0001.png to talvex9999.png are all taken");
    }
    EXPECT_EQ(next, c.next_after);
    const std::vector<std::string> files = scratch.files();
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected);
    for (int n : c.files)
        ASSERT_EQ(flight::read_file(scratch.file(pc::capture_name(n, "png"))), "mine " + std::to_string(n));
}

std::vector<int> numbers(int from, int to)
{
    std::vector<int> out;
    for (int n = from; n <= to; n++)
        if (n != 4 && n != 5)
            out.push_back(n);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Directories, SaveAsNextFree,
    ::testing::Values(Start{"empty", {}, 1, "talvex0001.png", 2},
                      Start{"first_ones_taken", {1, 2, 3}, 1, "talvex0006.png", 7},
                      Start{"a_gap_below_next_stays", {1, 3}, 3, "talvex0006.png", 7},
                      Start{"next_free", {1, 2}, 7, "talvex0007.png", 8},
                      // Thousands taken: the directory is read once, not tried
                      // name by name, and the picture is written once.
                      Start{"all_but_the_last_taken", numbers(1, 9998), 1, "talvex9999.png", 10000},
                      Start{"all_taken", numbers(1, 9999), 1, nullptr, 10000},
                      Start{"past_the_last", {}, 10000, nullptr, 10000}),
    [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

// Another process makes talvexNNNN.png files one after another while
// screenshots are saved: each name ends up with one owner's bytes, and
// none of the other's is ever replaced.
TEST(SaveAsNextFreeRace, ANameMadeMeanwhileIsNeverReplaced)
{
    Scratch scratch;
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go)
            std::this_thread::yield();
        for (int n = 1; n <= 400; n++) {
            const int fd = open(scratch.file(pc::capture_name(n, "png")).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                (void)!write(fd, "theirs", 6);
                close(fd);
            }
        }
    });
    std::vector<std::string> ours;
    int next = 1;
    go = true;
    for (int shot = 0; shot < 200; shot++) {
        std::string path, why;
        ASSERT_TRUE(pc::save_as_next_free(scratch.path(), "png", "ours " + std::to_string(shot), next, path, why))
            << why;
        ours.push_back(path);
    }
    other.join();
    for (size_t i = 0; i < ours.size(); i++)
        EXPECT_EQ(flight::read_file(ours[i]), "ours " + std::to_string(i));
    int theirs = 0;
    for (const std::string& name : scratch.files()) {
        ASSERT_EQ(name.rfind("talvex", 0), 0u) << "left behind: " << name;
        const std::string content = flight::read_file(scratch.file(name));
        theirs += content == "theirs";
        EXPECT_TRUE(content == "theirs" || content.rfind("ours ", 0) == 0) << name << ": " << content;
    }
    EXPECT_EQ(theirs + int(ours.size()), int(scratch.files().size()));
}

TEST(SaveAsNextFreeFailure, SaysWhichFileAndLeavesNothing)
{
    Scratch scratch;
    int next = 3;
    std::string path, why;
    EXPECT_FALSE(pc::save_as_next_free(scratch.file("gone"), "png", "picture", next, path, why));
    EXPECT_EQ(why, "cannot write " + scratch.file("gone/talvex0003.png") + ": No such file or directory");
    EXPECT_EQ(next, 3);
    EXPECT_TRUE(scratch.files().empty());
}

}  // namespace

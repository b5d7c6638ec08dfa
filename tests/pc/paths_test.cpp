// The directory a file is in, and which TALVEX_RECORD names mean one GIF:
// the settings check, the recorder and the pictures all go by these.
#include <gtest/gtest.h>

#include <string>

#include "pc/config/paths.h"

namespace {

TEST(Paths, TheDirectoryAFileIsIn)
{
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"talvex0001.png", "."}, {"frames/000001.png", "frames"}, {"/a/b/flight.gif", "/a/b"},
        {"/flight.gif", "/"},    {"frames/deeper/", "frames"},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::directory_of(c.path), c.directory) << c.path;
}

// What TALVEX_RECORD=NAME makes: one animated GIF when the last part of the
// name is a file name ending in ".gif" (as the user would name one),
// otherwise a directory of frames, however the name is spelled before it.
TEST(Paths, ANameEndingInGifIsOneAnimatedGif)
{
    const struct {
        const char* path;
        bool gif;
    } cases[] = {
        {"flight.gif", true},   {"dir/a.gif", true},      {"x.gif", true},
        {"/tmp/.x/f.gif", true}, {".gif", false},          {"dir/.gif", false},
        {"frames", false},      {"flight.GIF", false},    {"flight.gif/", false},
        {"gif", false},         {"flights.gif/frames", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::names_gif(c.path), c.gif) << c.path;
}

}  // namespace

// The pictures folder as xdg-user-dir finds it.
#include <gtest/gtest.h>

#include "pc/capture/pictures_folder.h"

namespace {

// Each row is one call of pictures_folder with /home/u as the home. user_dirs is the text of the
// file itself, not a path to it, and name only labels a failure.
struct Case {
    const char* name;
    const char* user_dirs;
    const char* folder;
};

// A line that is passed over leaves the default, /home/u/Pictures. $HOME counts only as a whole
// name, so $HOMEWORK/x is not read as /home/u with more text behind it.
const Case cases[] = {
    {"no_file", "", "/home/u/Pictures"},
    {"as_xdg_user_dirs_update_writes_it",
     "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "XDG_PICTURES_DIR=\"$HOME/Obr\xc3\xa1zky\"\n",
     "/home/u/Obr\xc3\xa1zky"},
    {"an_absolute_path", "XDG_PICTURES_DIR=\"/data/photos/\"\n", "/data/photos"},
    {"escapes_as_the_shell_reads_them", "XDG_PICTURES_DIR=\"$HOME/my \\\"pics\\\" \\$x\"", "/home/u/my \"pics\" $x"},
    {"spaces_around_and_the_last_line_wins",
     "XDG_PICTURES_DIR=\"$HOME/first\"\n  XDG_PICTURES_DIR = \"$HOME/second\"\n", "/home/u/second"},
    {"home_alone", "XDG_PICTURES_DIR=\"$HOME\"", "/home/u"},
    {"a_relative_path_is_passed_over", "XDG_PICTURES_DIR=\"Pictures2\"\n", "/home/u/Pictures"},
    {"a_name_that_only_begins_like_home", "XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", "/home/u/Pictures"},
    {"unquoted_is_passed_over", "XDG_PICTURES_DIR=$HOME/x\n", "/home/u/Pictures"},
    {"no_closing_quote", "XDG_PICTURES_DIR=\"$HOME/x\n", "/home/u/Pictures"},
    {"another_name", "XDG_PICTURES_DIRS=\"$HOME/x\"\nMY_XDG_PICTURES_DIR=\"/y\"\n", "/home/u/Pictures"},
    {"a_comment", "# XDG_PICTURES_DIR=\"/y\"\n", "/home/u/Pictures"},
};

TEST(PicturesFolder, ReadAsXdgUserDirReadsIt)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc::pictures_folder("/home/u", c.user_dirs), c.folder);
    }
}

TEST(PicturesFolder, NoHomeNoFolder)
{
    // The folder named here is absolute and needs no $HOME to resolve, so the home must be checked
    // in its own right, not just while $HOME is expanded.
    EXPECT_EQ(pc::pictures_folder("", "XDG_PICTURES_DIR=\"/data\""), "");
    EXPECT_EQ(pc::pictures_folder("relative", ""), "");
}

TEST(PicturesFolder, TheFileIsInTheConfigHome)
{
    // An absolute config home such as /etc/cfg is used; a null pointer and the relative cfg both
    // fall back to .config under the home.
    EXPECT_EQ(pc::user_dirs_file("/home/u", nullptr), "/home/u/.config/user-dirs.dirs");
    EXPECT_EQ(pc::user_dirs_file("/home/u", ""), "/home/u/.config/user-dirs.dirs");
    EXPECT_EQ(pc::user_dirs_file("/home/u", "/etc/cfg"), "/etc/cfg/user-dirs.dirs");
    EXPECT_EQ(pc::user_dirs_file("/home/u", "cfg"), "/home/u/.config/user-dirs.dirs");
}

}  // namespace

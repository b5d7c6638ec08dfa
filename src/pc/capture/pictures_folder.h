// The user's pictures folder, where captures go when the current directory
// cannot be written: the XDG user directory for pictures, read from
// user-dirs.dirs as xdg-user-dir reads it, else ~/Pictures.
#pragma once

#include <string>

namespace pc {

// Where user-dirs.dirs is: in $XDG_CONFIG_HOME when that is an absolute
// path, else in ~/.config.
std::string user_dirs_file(const std::string& home, const char* xdg_config_home);

// The pictures folder that the text of a user-dirs.dirs names: the last
// line XDG_PICTURES_DIR="$HOME/..." or XDG_PICTURES_DIR="/..." (the value
// in double quotes, with backslash escapes, as the shell reads it; lines of
// any other form are passed over), without a trailing '/'; home/Pictures
// when there is none. Empty when home is not an absolute path.
std::string pictures_folder(const std::string& home, const std::string& user_dirs);

}  // namespace pc

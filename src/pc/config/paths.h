// What the host's file names name: the directory a file is in, and whether
// TALVEX_RECORD names one animated GIF or a directory of pictures.
#pragma once

#include <string>

namespace pc {

// The directory that holds path (a trailing '/' ignored): "." for a bare
// name, "/" for a name at the root.
std::string directory_of(std::string path);

// A file name ending in ".gif", with a name before it, records the flight as
// one animated GIF; any other name (".gif" alone is a hidden directory's) is
// a directory of PNG frames.
bool names_gif(const std::string& path);

}  // namespace pc

// The files of screenshots and recordings: each is written whole under a
// hidden temporary name in its directory and only then given its name, so
// a name never holds half a file and never replaces a file it should not.
//
// Screenshots and recordings made with PrintScreen are named
// talvex0001.EXT to talvex9999.EXT, the first free number from where the
// last one left off; a file already there is never replaced, even one made
// by someone else between the look and the claim.
#pragma once

#include <string>

namespace pc {

constexpr int first_capture_number = 1;
constexpr int last_capture_number = 9999;

// "talvex0001.png" for 1 and "png".
std::string capture_name(int number, const char* extension);

// Makes a new hidden file of this process's own in directory
// (".talvex-PID-N.EXT.part"), for writing. Returns its descriptor
// (write-only, close-on-exec) with its path in temporary, or -1 with errno.
int create_temporary(const std::string& directory, const char* extension, std::string& temporary);

// Writes bytes into a new temporary file in directory (create_temporary).
// 0 with its path in temporary, or the errno with nothing left behind.
int write_temporary(const std::string& directory, const char* extension, const std::string& bytes,
                    std::string& temporary);

// Gives the temporary file the name path if no file has that name; the
// temporary name is gone then. 0, or the errno (EEXIST: the name is taken;
// the temporary file is left as it was).
int place_without_replacing(const std::string& temporary, const std::string& path);

// What to do when a file of that name is already there.
enum class Existing { replace, keep };

// Gives the temporary file the name path, replacing a file of that name or
// keeping it (place_without_replacing). 0, or the errno (the temporary file
// is left as it was).
int place_temporary(const std::string& temporary, const std::string& path, Existing existing);

// Gives the temporary file in directory the first free name
// talvexNNNN.EXT from number next on. On success path is that name (joined
// to the directory unless it is ".") and next the number after it. On
// failure the temporary file is removed and why says so (all taken, or why
// the name could not be given).
bool claim_next_free(const std::string& temporary, const std::string& directory, const char* extension,
                     int& next, std::string& path, std::string& why);

// Saves bytes (an encoded picture) as the first free talvexNNNN.EXT in
// directory from next on: written once, then named as claim_next_free
// does. Nothing is left behind on failure; why then reads
// "cannot write talvexNNNN.EXT: reason" when the file could not be written.
bool save_as_next_free(const std::string& directory, const char* extension, const std::string& bytes, int& next,
                       std::string& path, std::string& why);

}  // namespace pc

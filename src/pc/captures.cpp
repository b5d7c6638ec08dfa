#include "pc/captures.h"

#include <cerrno>
#include <cstdio>

#include "pc/png.h"
#include "pc/ports.h"

namespace pc {

namespace {

// Makes DIR/talvexNNNN.EXT (a bare name in the current directory: the name
// the title gives it), the next free number from next on, with
// make(path, why, error), which refuses a name already taken with EEXIST;
// next is then the number after it. False, with why, when no file could be
// made.
template <typename Make>
bool make_next_free(const std::string& directory, int& next, const char* extension, std::string& made,
                    std::string& why, Make make)
{
    for (; next <= 9999; next++) {
        char name[32];
        std::snprintf(name, sizeof name, "talvex%04d.%s", next, extension);
        const std::string path = directory == "." ? std::string(name) : directory + "/" + name;
        int error = 0;
        if (make(path, why, error)) {
            next++;
            made = path;
            return true;
        }
        if (error != EEXIST)
            return false;
    }
    why = std::string("talvex0001.") + extension + " to talvex9999." + extension + " are all taken";
    return false;
}

}  // namespace

std::string Captures::screenshot(const unsigned char* frame)
{
    const std::string directory = files_.directory();
    std::string path, why;
    const auto write = [frame](const std::string& file, std::string& reason, int& error) {
        return write_frame_png(file, frame, Existing::keep, reason, error, PictureSize::screen);
    };
    if (!make_next_free(directory, next_screenshot_, "png", path, why, write)) {
        std::fprintf(stderr, "talvex: screenshot not saved: %s\n", why.c_str());
        return "screenshot not saved: " + why;
    }
    files_.saved(path);
    return "saved " + path;
}

std::string Captures::toggle_recording()
{
    if (recording_.recording())
        return finish();
    const std::string directory = files_.directory();
    std::string path, why;
    const auto start = [this](const std::string& file, std::string& reason, int& error) {
        return recording_.start(file, Existing::keep, reason, error);
    };
    if (!make_next_free(directory, next_recording_, "gif", path, why, start)) {
        std::fprintf(stderr, "talvex: cannot record the flight: %s\n", why.c_str());
        return "not recording: " + why;
    }
    recording_path_ = path;
    return "";
}

std::string Captures::frame_shown(const unsigned char* frame)
{
    if (!recording_.recording())
        return "";
    std::string why;
    if (recording_.add(frame, why))
        return "";
    std::fprintf(stderr, "talvex: recording stopped: %s\n", why.c_str());
    recording_.finish();
    files_.saved(recording_path_);
    return "recording stopped: " + why;
}

std::string Captures::finish()
{
    if (!recording_.recording())
        return "";
    recording_.finish();
    files_.saved(recording_path_);
    return "saved " + recording_path_;
}

}  // namespace pc

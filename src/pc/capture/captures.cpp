#include "pc/capture/captures.h"

#include <cstdio>

#include "pc/capture/capture_files.h"
#include "pc/capture/encoders/png.h"
#include "pc/core/ports.h"

namespace pc {

std::string Captures::screenshot(const unsigned char* frame)
{
    std::string png, why;
    const bool encoded = encode_frame_png(frame, png, why, PictureSize::screen);
    return save_screenshot(encoded, png, why);
}

std::string Captures::screenshot_of_console(const unsigned char* brightness)
{
    std::string png, why;
    const bool encoded = encode_console_png(brightness, png, why);
    return save_screenshot(encoded, png, why);
}

std::string Captures::save_screenshot(bool encoded, std::string& png, std::string& why)
{
    std::string path;
    if (encoded && save_as_next_free(files_.directory(), "png", png, next_screenshot_, path, why)) {
        files_.saved(path);
        return "saved " + path;
    }
    std::fprintf(stderr, "talvex: screenshot not saved: %s\n", why.c_str());
    return "screenshot not saved: " + why;
}

std::string Captures::toggle_recording()
{
    if (recording_.recording())
        return finish();
    std::string why;
    if (!recording_.start_as_next_free(files_.directory(), next_recording_, why)) {
        std::fprintf(stderr, "talvex: cannot record the flight: %s\n", why.c_str());
        return "not recording: " + why;
    }
    return "";
}

std::string Captures::frame_shown(const unsigned char* frame)
{
    if (!recording_.recording())
        return "";
    std::string why;
    if (recording_.add(frame, why))
        return "";
    // The file keeps the frames before, and ends there (add has finished it).
    std::fprintf(stderr, "talvex: recording stopped: %s\n", why.c_str());
    if (recording_.frames() > 0)
        files_.saved(recording_.path());
    return "recording stopped: " + why;
}

std::string Captures::finish()
{
    if (!recording_.recording())
        return "";
    recording_.finish();
    // Ended before the flight showed a frame: no file is left.
    if (recording_.frames() == 0)
        return "nothing recorded: no frame was shown";
    files_.saved(recording_.path());
    return "saved " + recording_.path();
}

}  // namespace pc

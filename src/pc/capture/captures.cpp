/*
 * Saves a frame or the console as a numbered PNG and the frames shown as a numbered GIF, wording
 * each outcome as a note. Both screenshot calls encode first, then share one saving step. A
 * recording runs from toggle_recording through frame_shown until a second toggle, finish or a
 * write error ends it. Files that were kept are reported to files_.
 */
#include "pc/capture/captures.h"

#include "pc/capture/capture_files.h"
#include "pc/capture/encoders/png.h"
#include "pc/core/ports.h"

namespace pc {

namespace {

CaptureNote failed(const std::string& text) { return CaptureNote{text, true}; }

}  // namespace

CaptureNote Captures::screenshot(const unsigned char* frame)
{
    std::string png, why;
    const bool encoded = encode_frame_png(frame, png, why, PictureSize::screen);
    return save_screenshot(encoded, png, why);
}

CaptureNote Captures::screenshot_of_console(const unsigned char* brightness)
{
    std::string png, why;
    const bool encoded = encode_console_png(brightness, png, why);
    return save_screenshot(encoded, png, why);
}

CaptureNote Captures::save_screenshot(bool encoded, std::string& png, std::string& why)
{
    if (!encoded)
        return failed("screenshot not saved: " + why);
    CaptureDirectory place = files_.directory();
    std::string path;
    // An empty directory path skips the save and leaves next_screenshot_ alone; a save as
    // talvex0007.png moves it to 8.
    if (!place.path.empty() && save_as_next_free(place.path, "png", png, next_screenshot_, path, why)) {
        files_.saved(path);
        return CaptureNote{"saved " + path};
    }
    return failed("screenshot not saved: " + place.why_not(why));
}

CaptureNote Captures::toggle_recording()
{
    if (recording_.recording())
        return finish();
    CaptureDirectory place = files_.directory();
    std::string why;
    if (place.path.empty() || !recording_.start_as_next_free(place.path, next_recording_, why))
        return failed("not recording: " + place.why_not(why));
    return CaptureNote{};
}

CaptureNote Captures::frame_shown(const unsigned char* frame)
{
    // With no recording open, add returns false and leaves why empty, so without this check every
    // frame would yield a failure note.
    if (!recording_.recording())
        return CaptureNote{};
    std::string why;
    if (recording_.add(frame, why))
        return CaptureNote{};
    // The file keeps the frames before, and ends there (add has finished it).
    if (recording_.frames() > 0)
        files_.saved(recording_.path());
    return failed("recording stopped: " + why);
}

CaptureNote Captures::finish()
{
    if (!recording_.recording())
        return CaptureNote{};
    // The frame count and path outlive this call, so both can still be read below.
    recording_.finish();
    // Ended before the flight showed a frame: no file is left.
    if (recording_.frames() == 0)
        return CaptureNote{"nothing recorded: no frame was shown"};
    files_.saved(recording_.path());
    return CaptureNote{"saved " + recording_.path()};
}

}  // namespace pc

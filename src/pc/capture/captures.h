// The pictures the user asks for: PrintScreen saves the frame as
// talvexNNNN.png (the next free number; a file already there is never
// replaced), 8-bit indexed with the VGA palette, each pixel a block of 5 x 6
// (1600 x 1200) so that every viewer shows the 4:3 shape (the console in a
// window likewise, when it is on the screen); Ctrl+PrintScreen
// starts and stops recording the frames shown as talvexNNNN.gif. Made from
// the frame itself, so they are the same in every backend.
#pragma once

#include <string>

#include "pc/capture/encoders/gif.h"

namespace pc {

class CaptureFiles;

// What a capture has to say: "saved PATH", or why it failed.
struct CaptureNote {
    std::string text;  // "" when there is nothing to say
    bool failed = false;
};

class Captures {
public:
    explicit Captures(CaptureFiles& files) : files_(files) {}

    // Saves the frame; returns what the title says of it ("saved ...", or
    // why not).
    CaptureNote screenshot(const unsigned char* frame);

    // Saves the console as a window shows it (a text-mode picture of
    // console_picture_width x console_picture_height brightnesses) the same
    // way, 1600 x 1200 like the frame's pictures, in the text's light grey.
    CaptureNote screenshot_of_console(const unsigned char* brightness);

    // Starts a recording, or ends the one under way; returns the note for
    // the title ("" when a recording started: the title then says so).
    CaptureNote toggle_recording();

    // Every frame shown, while a recording is under way. Returns "" or, when
    // the recording stopped on an error, the note that says so.
    CaptureNote frame_shown(const unsigned char* frame);

    // Ends a recording under way (the flight ended); returns the note.
    CaptureNote finish();

    bool recording() const { return recording_.recording(); }
    // The recording's file: a bare name in the current directory, the
    // whole path elsewhere (as the title gives it).
    const std::string& recording_path() const { return recording_.path(); }

private:
    CaptureNote save_screenshot(bool encoded, std::string& png, std::string& why);

    CaptureFiles& files_;
    int next_screenshot_ = 1;
    int next_recording_ = 1;
    GifRecording recording_;
};

}  // namespace pc

// Pictures of the frame: with TALVEX_RECORD=DIR every frame shown is written
// as DIR/000001.png, DIR/000002.png, ... (frame n is the one shown during the
// n-th wait); a name ending in ".gif" records one animated GIF of the
// flight instead (pc/gif.h). With TALVEX_FRAME_TIMES=FILE the moment each frame was shown is
// written to FILE, one line a frame, for measuring the frame period.
#pragma once

#include <cstdio>
#include <string>

#include "pc/capture/encoders/gif.h"

namespace pc {

class Recorder {
public:
    // record: TALVEX_RECORD (a directory, NAME.gif, or empty: none);
    // times: TALVEX_FRAME_TIMES (a file, or empty).
    Recorder(const std::string& record, const std::string& times);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Called once for every frame shown, right after it was presented, at
    // now_us on the PC's clock.
    void frame_shown(const unsigned char* frame, long long now_us);

private:
    void record(const unsigned char* frame);
    void record_gif(const unsigned char* frame);
    void note_time(long long now_us);

    std::string directory_;   // empty: no pictures
    bool directory_ready_ = false;
    std::string gif_path_;    // empty: no animated GIF
    GifRecording gif_;
    std::string times_path_;  // empty: no times
    std::FILE* times_ = nullptr;
    long count_ = 0;          // frames shown so far
};

}  // namespace pc

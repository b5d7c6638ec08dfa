// Pictures of the frame: with TALVEX_RECORD=DIR every frame shown is written
// as DIR/000001.png, DIR/000002.png, ... (frame n is the one shown during the
// n-th wait).
#pragma once

#include <string>

namespace pc {

class Recorder {
public:
    Recorder();
    void frame_shown(const unsigned char* frame);

private:
    std::string directory_;
    long count_ = 0;
};

}  // namespace pc

// A flight as one animated GIF, the way users share it: every frame shown,
// 2 centiseconds each (the program's 20 ms frame), the VGA palette as the
// global colour table, only the rectangle that changed stored for a frame
// (its pixels that did not change transparent, so that the few that did
// pack small), looping forever.
//
// The picture is 640 x 480, so that every viewer shows the 4:3 shape of the
// VGA screen with square pixels (the aspect byte of a GIF is ignored by
// most): each frame column takes two picture columns, each frame row two or
// three picture rows (nearest neighbour, 2.4 on average). 5 x 6 blocks
// (1600 x 1200) would keep every star the same size, at six times the bytes.
//
// The file is a complete GIF after every frame (the trailer is written and
// then overwritten by the next frame), so a recording cut short by a signal
// still opens; when a frame cannot be written whole (a full disk), the file
// is cut back to the frames before and ends there. A recording that ends
// before its first frame leaves no file (a GIF without an image is one
// that decoders refuse). A recording starts under
// a hidden temporary name in its directory and takes its name once its
// header is written: a start that fails leaves nothing, and a name that is
// a symbolic link is replaced, never followed.
//
// The pictures are packed by an LZW encoder of our own (pc/gif_lzw.h),
// which takes the long runs of black of the sky at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/dos/frame.h"
#include "pc/capture/encoders/png.h"

namespace pc {

class GifLzw;

constexpr int gif_width = 640;
constexpr int gif_height = 480;

// The frame row shown on picture row y (0..479), and the frame column on x.
constexpr int gif_frame_row(int y) { return y * frame_height / gif_height; }
constexpr int gif_frame_column(int x) { return x * frame_width / gif_width; }

class GifRecording {
public:
    GifRecording();
    ~GifRecording();
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;

    // Starts a recording into path. With Existing::keep a file already
    // there is left alone and the call fails with EEXIST in error_number;
    // with Existing::replace it is replaced (a symbolic link itself, not
    // what it points to). On failure nothing is left at path.
    bool start(const std::string& path, Existing existing, std::string& why, int& error_number);

    // Starts a recording as talvexNNNN.gif in directory, the first free
    // number from next on (pc/capture_files.h); next is then the number
    // after it, and path() the name (joined to the directory unless it is
    // "."). False, with why, when no name is free or none can be made.
    bool start_as_next_free(const std::string& directory, int& next, std::string& why);

    // Adds one frame shown (320 x 200 palette indices). On a write error the
    // recording ends, the file keeping the frames before, and says why.
    bool add(const unsigned char* frame, std::string& why);

    // Ends the recording; the file stays a complete GIF, or is removed when
    // it holds no frame.
    void finish();

    bool recording() const { return fd_ >= 0; }
    // The frames in the file (of the recording under way, or the last one).
    int frames() const { return frames_; }
    const std::string& path() const { return path_; }

    // The size of the file so far (for the figures of a recording).
    long long bytes() const { return end_ + 1; }

private:
    // The header in a new temporary file in directory; the descriptor then
    // is fd_. False, with the errno in error_number, when it cannot be made.
    bool begin(const std::string& directory, std::string& temporary, int& error_number);
    // Writes pending_ (ending with the trailer) where the trailer was.
    bool put_pending(int& error_number);
    // Closes a file that did not become the recording.
    void abandon();

    int fd_ = -1;
    long long end_ = -1;  // where the trailer is: the next frame goes there
    int frames_ = 0;
    std::vector<unsigned char> pending_;
    std::unique_ptr<GifLzw> lzw_;
    std::string path_;
    bool have_previous_ = false;
    unsigned char previous_[frame_bytes] = {};
};

}  // namespace pc

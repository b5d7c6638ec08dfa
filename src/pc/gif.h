// A flight as one animated GIF, the way users share it: every frame shown,
// 2 centiseconds each (the program's 20 ms frame), the VGA palette as the
// global colour table, only the rectangle that changed stored for a frame,
// looping forever.
//
// The picture is 640 x 480, so that every viewer shows the 4:3 shape of the
// VGA screen with square pixels (the aspect byte of a GIF is ignored by
// most): each frame column takes two picture columns, each frame row two or
// three picture rows (nearest neighbour, 2.4 on average). 5 x 6 blocks
// (1600 x 1200) would keep every star the same size, at six times the bytes.
//
// The file is a complete GIF after every frame (the trailer is written and
// then overwritten by the next frame), so a recording cut short by a signal
// still opens.
#pragma once

#include <string>
#include <vector>

#include "pc/frame.h"
#include "pc/png.h"

struct GifFileType;

namespace pc {

constexpr int gif_width = 640;
constexpr int gif_height = 480;

// The frame row shown on picture row y (0..479), and the frame column on x.
constexpr int gif_frame_row(int y) { return y * frame_height / gif_height; }
constexpr int gif_frame_column(int x) { return x * frame_width / gif_width; }

class GifRecording {
public:
    GifRecording() = default;
    ~GifRecording();
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;

    // Starts a recording into path. With Existing::keep a file already
    // there is left alone and the call fails with EEXIST in error_number.
    bool start(const std::string& path, Existing existing, std::string& why, int& error_number);

    // Adds one frame shown (320 x 200 palette indices). On a write error the
    // recording ends, the file keeping the frames before, and says why.
    bool add(const unsigned char* frame, std::string& why);

    // Ends the recording; the file stays a complete GIF.
    void finish();

    bool recording() const { return gif_ != nullptr; }
    const std::string& path() const { return path_; }

    // Bytes written so far (for the figures of a recording).
    long long bytes() const { return bytes_; }

    // giflib's writer calls back with the encoded bytes.
    static int write_bytes(GifFileType* gif, const unsigned char* bytes, int count);

private:
    bool put_header(std::string& why);
    bool put_trailer();

    GifFileType* gif_ = nullptr;
    int fd_ = -1;
    bool failed_ = false;  // a write failed: giflib is told, and stops
    int write_errno_ = 0;
    std::vector<unsigned char> pending_;  // giflib's bytes of the frame being made
    long long bytes_ = 0;
    std::string path_;
    bool have_previous_ = false;
    unsigned char previous_[frame_bytes] = {};
    unsigned char line_[gif_width] = {};
};

}  // namespace pc

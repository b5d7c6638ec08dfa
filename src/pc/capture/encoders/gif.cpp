#include "pc/capture/encoders/gif.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/capture/capture_files.h"
#include "pc/capture/encoders/gif_lzw.h"
#include "pc/core/first_change.h"
#include "pc/core/palette.h"
#include "pc/config/paths.h"
#include "io/write_all.h"

namespace pc {

namespace {

static_assert(gif_width == 2 * frame_width, "each frame column is two picture columns");

constexpr int delay_cs = 2;  // the 20 ms frame
constexpr unsigned char trailer = 0x3B;

void put16(std::vector<unsigned char>& out, int value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8 & 0xFF));
}

// GIF89a, the 640 x 480 screen with the VGA palette as its colour table
// (256 colours, 8 bits a primary), background colour 0; then the NETSCAPE2.0
// application extension with a loop count of 0: for ever.
void put_header(std::vector<unsigned char>& out)
{
    static const unsigned char signature[] = {'G', 'I', 'F', '8', '9', 'a'};
    out.insert(out.end(), signature, signature + sizeof signature);
    put16(out, gif_width);
    put16(out, gif_height);
    out.push_back(0xF7);  // a global colour table of 2^(7+1) colours, 8-bit primaries
    out.push_back(0);     // the background colour
    out.push_back(0);     // no pixel aspect given
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++) {
        out.push_back(vga[i].r);
        out.push_back(vga[i].g);
        out.push_back(vga[i].b);
    }
    static const unsigned char loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                         'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    out.insert(out.end(), loop, loop + sizeof loop);
}

// A frame's graphic control extension (shown for 2 cs, then left in place
// under the next one; with a transparent index, whose pixels leave the one
// below as it was, or none: the index byte, unused, is then 0xFF as giflib
// writes it) and its image descriptor (no colour table of its own, not
// interlaced).
constexpr int no_transparency = -1;
void put_image_start(std::vector<unsigned char>& out, int left, int top, int width, int height, int transparent)
{
    const unsigned char control[] = {0x21,
                                     0xF9,
                                     4,
                                     (unsigned char)(1 << 2 | (transparent >= 0)),
                                     delay_cs,
                                     0,
                                     (unsigned char)(transparent >= 0 ? transparent : 0xFF),
                                     0};
    out.insert(out.end(), control, control + sizeof control);
    out.push_back(0x2C);
    put16(out, left);
    put16(out, top);
    put16(out, width);
    put16(out, height);
    out.push_back(0);
}

// The rows and columns of the frame that differ between a and b; false
// when none do.
struct Span {
    int x0, y0, x1, y1;  // inclusive
};
bool changed_span(const unsigned char* a, const unsigned char* b, Span& s)
{
    s = Span{frame_width, frame_height, -1, -1};
    for (int y = 0; y < frame_height; y++) {
        const unsigned char* ra = a + y * frame_width;
        const unsigned char* rb = b + y * frame_width;
        if (std::memcmp(ra, rb, frame_width) == 0)
            continue;
        if (s.y0 > y)
            s.y0 = y;
        s.y1 = y;
        int x = 0;
        while (ra[x] == rb[x])
            x++;
        if (x < s.x0)
            s.x0 = x;
        x = frame_width - 1;
        while (ra[x] == rb[x])
            x--;
        if (x > s.x1)
            s.x1 = x;
    }
    return s.y1 >= 0;
}

// The first picture row showing frame row r.
int first_row_of(int r) { return (r * gif_height + frame_height - 1) / frame_height; }


// An index that no pixel of the span takes where it changed from before to
// frame, for the pixels that did not change; no_transparency when every
// index is taken.
int free_index(const unsigned char* before, const unsigned char* frame, const Span& s)
{
    bool taken[256] = {};
    for (int r = s.y0; r <= s.y1; r++) {
        const unsigned char* a = before + r * frame_width;
        const unsigned char* b = frame + r * frame_width;
        for (int x = first_change(a, b, s.x0, s.x1 + 1); x <= s.x1; x = first_change(a, b, x + 1, s.x1 + 1))
            taken[b[x]] = true;
    }
    for (int i = 255; i >= 0; i--)
        if (!taken[i])
            return i;
    return no_transparency;
}

// The picture rows of frame rows y0 to y1 over frame columns x0 to x1, to
// the encoder: each frame pixel twice across, each frame row on its two or
// three picture rows. The pixels that are as before are runs of the run
// pixel (also from the end of one row into the next): with before all black
// and run pixel 0 that is the whole picture, with before the frame shown
// and the transparent index what changed. The changes of a frame row are
// found once for all its picture rows.
void pack_rows(const unsigned char* before, const unsigned char* frame, const Span& s, unsigned char run_pixel,
               GifLzw& lzw)
{
    int same = 0;
    short changed[frame_width];
    for (int r = s.y0; r <= s.y1; r++) {
        const unsigned char* a = before + r * frame_width;
        const unsigned char* row = frame + r * frame_width;
        int count = 0;
        for (int x = first_change(a, row, s.x0, s.x1 + 1); x <= s.x1; x = first_change(a, row, x + 1, s.x1 + 1))
            changed[count++] = short(x);
        for (int y = first_row_of(r); y < first_row_of(r + 1); y++) {
            int x = s.x0;
            for (int i = 0; i < count; i++) {
                same += 2 * (changed[i] - x);
                lzw.put_run(run_pixel, same);
                same = 0;
                x = changed[i];
                lzw.put(row[x]);
                lzw.put(row[x]);
                x++;
            }
            same += 2 * (s.x1 + 1 - x);
        }
    }
    lzw.put_run(run_pixel, same);
}

}  // namespace

GifRecording::GifRecording() = default;

GifRecording::~GifRecording() { finish(); }

bool GifRecording::begin(const std::string& directory, std::string& temporary, int& error_number)
{
    fd_ = create_temporary(directory, "gif", temporary);
    if (fd_ < 0) {
        error_number = errno;
        return false;
    }
    if (!lzw_)
        lzw_ = std::make_unique<GifLzw>();
    pending_.clear();
    pending_.reserve(1 << 16);
    put_header(pending_);
    pending_.push_back(trailer);
    end_ = 0;
    frames_ = 0;
    have_previous_ = false;
    if (!put_pending(error_number)) {
        abandon();
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void GifRecording::abandon()
{
    close(fd_);
    fd_ = -1;
    end_ = -1;
}

bool GifRecording::start(const std::string& path, Existing existing, std::string& why, int& error_number)
{
    finish();
    error_number = 0;
    std::string temporary;
    if (!begin(directory_of(path), temporary, error_number)) {
        why = path + ": " + std::strerror(error_number);
        return false;
    }
    const int placed = place_temporary(temporary, path, existing);
    if (placed != 0) {
        abandon();
        unlink(temporary.c_str());
        error_number = placed;
        why = path + ": " + std::strerror(placed);
        return false;
    }
    path_ = path;
    return true;
}

bool GifRecording::start_as_next_free(const std::string& directory, int& next, std::string& why)
{
    finish();
    std::string temporary;
    int error = 0;
    if (!begin(directory, temporary, error)) {
        const std::string name = capture_name(next < first_capture_number ? first_capture_number : next, "gif");
        why = (directory.empty() || directory == "." ? name : directory + "/" + name) + ": " + std::strerror(error);
        return false;
    }
    std::string path;
    if (!claim_next_free(temporary, directory, "gif", next, path, why)) {
        abandon();
        return false;
    }
    path_ = path;
    return true;
}

// The bytes go where the trailer was, the trailer last: the file is a whole
// GIF before and after. When they cannot all be written, what of them got
// there is cut off and the trailer put back: the frames before stay.
bool GifRecording::put_pending(int& error_number)
{
    if (write_all_at(fd_, pending_.data(), pending_.size(), end_)) {
        end_ += (long long)pending_.size() - 1;
        return true;
    }
    error_number = errno;
    // Both fit where the file was before, even on a full disk.
    if (ftruncate(fd_, end_ + 1) != 0 || !write_all_at(fd_, &trailer, 1, end_)) {
        // Nothing more can be done: the recording ends with the error.
    }
    return false;
}

bool GifRecording::add(const unsigned char* frame, std::string& why)
{
    if (fd_ < 0)
        return false;
    // The first frame whole; then what changed, or one pixel when nothing
    // did (so every frame shown keeps its 2 cs).
    Span s{0, 0, frame_width - 1, frame_height - 1};
    const bool unchanged = have_previous_ && !changed_span(previous_, frame, s);
    const int left = unchanged ? 0 : s.x0 * 2;
    const int top = unchanged ? 0 : first_row_of(s.y0);
    const int width = unchanged ? 1 : (s.x1 + 1) * 2 - left;
    const int height = unchanged ? 1 : first_row_of(s.y1 + 1) - top;

    // After the first frame the pixels that did not change are transparent,
    // the few that did (stars gone and come) are written.
    static const unsigned char black[frame_bytes] = {};
    const int transparent = have_previous_ && !unchanged ? free_index(previous_, frame, s) : no_transparency;
    const unsigned char* before = transparent == no_transparency ? black : previous_;
    const unsigned char run_pixel = transparent == no_transparency ? 0 : (unsigned char)transparent;

    pending_.clear();
    put_image_start(pending_, left, top, width, height, transparent);
    lzw_->begin(pending_, run_pixel);
    if (unchanged)
        lzw_->put(frame[0]);
    else
        pack_rows(before, frame, s, run_pixel, *lzw_);
    lzw_->end();
    pending_.push_back(trailer);
    int error = 0;
    if (!put_pending(error)) {
        why = path_ + ": " + std::strerror(error);
        finish();
        return false;
    }
    std::memcpy(previous_, frame, frame_bytes);
    have_previous_ = true;
    frames_++;
    return true;
}

void GifRecording::finish()
{
    if (fd_ < 0)
        return;
    // The trailer is on the disk already. A file without a frame goes, if
    // the name still holds this very file.
    struct stat ours {}, named {};
    const bool remove = frames_ == 0 && fstat(fd_, &ours) == 0 && lstat(path_.c_str(), &named) == 0 &&
                        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino;
    close(fd_);
    fd_ = -1;
    if (remove)
        unlink(path_.c_str());
}

}  // namespace pc

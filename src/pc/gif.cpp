#include "pc/gif.h"

#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>

#include <cerrno>
#include <cstring>

#include "pc/palette.h"
#include "pc/write_all.h"

namespace pc {

namespace {

constexpr int delay_cs = 2;  // the 20 ms frame

// A file error or, failing that, giflib's own message.
std::string gif_error(int write_errno, int gif_error_code)
{
    if (write_errno != 0)
        return std::strerror(write_errno);
    const char* text = GifErrorString(gif_error_code);
    return text ? text : "GIF error " + std::to_string(gif_error_code);
}

// The rows and columns of the frame that differ between a and b; w = 0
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

// The first picture row showing frame row r, and the one after its last.
int first_row_of(int r) { return (r * gif_height + frame_height - 1) / frame_height; }

}  // namespace

// giflib's output is kept until the frame is whole: put_trailer() writes it
// with the trailer in one go, so the file on the disk is a complete GIF at
// every moment a signal can end the program.
int GifRecording::write_bytes(GifFileType* gif, const unsigned char* bytes, int count)
{
    auto* self = static_cast<GifRecording*>(gif->UserData);
    if (self->failed_)
        return 0;
    self->pending_.insert(self->pending_.end(), bytes, bytes + count);
    self->bytes_ += count;
    return count;
}

GifRecording::~GifRecording() { finish(); }

bool GifRecording::start(const std::string& path, Existing existing, std::string& why, int& error_number)
{
    finish();
    error_number = 0;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (existing == Existing::keep ? O_EXCL : O_TRUNC);
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        error_number = errno;
        why = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    failed_ = false;
    pending_.clear();
    pending_.reserve(1 << 16);
    write_errno_ = 0;
    bytes_ = 0;
    have_previous_ = false;
    int error = 0;
    gif_ = EGifOpen(this, write_bytes, &error);
    if (!gif_ || !put_header(why)) {
        if (!gif_)
            why = path + ": " + gif_error(0, error);
        error_number = write_errno_ ? write_errno_ : EIO;
        finish();
        return false;
    }
    return true;
}

// The screen with the palette, and the loop forever.
bool GifRecording::put_header(std::string& why)
{
    GifColorType colours[256];
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++)
        colours[i] = GifColorType{vga[i].r, vga[i].g, vga[i].b};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map) {
        why = "out of memory";
        return false;
    }
    EGifSetGifVersion(gif_, true);
    const int put = EGifPutScreenDesc(gif_, gif_width, gif_height, 8, 0, map);
    GifFreeMapObject(map);
    // The NETSCAPE2.0 application extension: loop count 0, for ever.
    static const unsigned char application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const unsigned char loop[] = {1, 0, 0};
    if (put == GIF_ERROR || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR || !put_trailer()) {
        why = path_ + ": " + gif_error(write_errno_, gif_->Error);
        return false;
    }
    return true;
}

// What giflib gave since the last frame and the trailer byte, then back
// before the trailer: the next frame replaces it.
bool GifRecording::put_trailer()
{
    if (failed_)
        return false;
    pending_.push_back(';');
    const bool written = write_all(fd_, pending_.data(), pending_.size());
    const int error = errno;
    pending_.clear();
    if (!written) {
        failed_ = true;
        write_errno_ = error;
        return false;
    }
    if (::lseek(fd_, -1, SEEK_CUR) < 0) {
        failed_ = true;
        write_errno_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool GifRecording::add(const unsigned char* frame, std::string& why)
{
    if (!gif_)
        return false;
    // The first frame whole; then what changed, or one pixel when nothing
    // did (so every frame shown keeps its 2 cs).
    Span s{0, 0, frame_width - 1, frame_height - 1};
    const bool unchanged = have_previous_ && !changed_span(previous_, frame, s);
    if (unchanged)
        s = Span{0, 0, 0, 0};
    const int left = s.x0 * gif_width / frame_width;
    const int top = first_row_of(s.y0);
    int width = (s.x1 + 1) * gif_width / frame_width - left;
    int height = first_row_of(s.y1 + 1) - top;
    if (unchanged)
        width = height = 1;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extension_size = EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(extension_size), extension) != GIF_ERROR &&
              EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) != GIF_ERROR;
    for (int y = top; ok && y < top + height; y++) {
        const unsigned char* row = frame + gif_frame_row(y) * frame_width;
        for (int x = 0; x < width; x++)
            line_[x] = row[gif_frame_column(left + x)];
        ok = EGifPutLine(gif_, line_, width) != GIF_ERROR;
    }
    ok = ok && put_trailer();
    if (!ok) {
        why = path_ + ": " + gif_error(write_errno_, gif_->Error);
        finish();
        return false;
    }
    std::memcpy(previous_, frame, frame_bytes);
    have_previous_ = true;
    return true;
}

void GifRecording::finish()
{
    if (gif_) {
        // The trailer is on the disk already; giflib's own goes to the
        // pending bytes, which are never written.
        int error = 0;
        EGifCloseFile(gif_, &error);
        gif_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace pc

#include "pc/terminal/pixels/kitty_graphics.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace pc {

namespace {

// Changed rows this close together go in one edit: a command costs some
// 60 bytes, a black row of the picture a few.
constexpr int rows_joined_across = 24;

// kitty_chunk base64 characters carry this many bytes.
constexpr size_t bytes_a_chunk = kitty_chunk / 4 * 3;

void append_base64(const std::string& data, size_t begin, size_t end, std::string& out)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t at = out.size();
    out.resize(at + (end - begin + 2) / 3 * 4);
    char* o = out.data() + at;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data.data());
    size_t i = begin;
    for (; i + 3 <= end; i += 3) {
        const unsigned v = unsigned(d[i]) << 16 | unsigned(d[i + 1]) << 8 | unsigned(d[i + 2]);
        o[0] = digits[v >> 18];
        o[1] = digits[(v >> 12) & 63];
        o[2] = digits[(v >> 6) & 63];
        o[3] = digits[v & 63];
        o += 4;
    }
    if (i < end) {
        unsigned v = unsigned(d[i]) << 16;
        if (i + 1 < end)
            v |= unsigned(d[i + 1]) << 8;
        o[0] = digits[v >> 18];
        o[1] = digits[(v >> 12) & 63];
        o[2] = i + 1 < end ? digits[(v >> 6) & 63] : '=';
        o[3] = '=';
    }
}

// One graphics command with its payload in chunks: the keys go with the
// first, every chunk says whether more follow.
void append_command(const char* keys, const std::string& data, std::string& out)
{
    size_t at = 0;
    bool first = true;
    do {
        const size_t end = std::min(data.size(), at + bytes_a_chunk);
        out += "\x1b_G";
        if (first) {
            out += keys;
            out += ',';
        }
        out += end < data.size() ? "m=1;" : "m=0;";
        append_base64(data, at, end, out);
        out += "\x1b\\";
        at = end;
        first = false;
    } while (at < data.size());
}

}  // namespace

KittyPicture::KittyPicture(const Rgb* palette) : runs_(palette) {}

void KittyPicture::set_pane(const PixelPane& pane)
{
    if (pane == pane_)
        return;
    pane_ = pane;
    picture_ = fit_pixel_picture(pane, pane.rows);
    whole_ = true;
}

static_assert(kitty_image_id == 31262, "the removal below names the image by its number");
const char* KittyPicture::remove_text() { return "\x1b_Ga=d,d=I,i=31262,q=2\x1b\\"; }

void KittyPicture::compress(int first, int end, int left, int right)
{
    deflate_.begin();
    // A row like the one above (a frame row is a block of device rows) is
    // sent as back-references to it, where it has colour.
    const long row_bytes = 3L * (right - left);
    for (int y = first; y < end; y++) {
        deflate_.repeat_from(y > first && runs_.same_as_row_above(y) ? row_bytes : 0);
        int x = left;
        for (const PixelRun& r : runs_.device_row(y)) {
            const int x0 = std::max(r.x0, left), x1 = std::min(r.x1, right);
            if (x0 >= x1)
                continue;
            deflate_.zeros(3L * (x0 - x));
            deflate_.pixels(runs_.palette()[r.colour], x1 - x0);
            x = x1;
        }
        deflate_.zeros(3L * (right - x));
    }
    data_.clear();
    deflate_.finish(data_);
}

void KittyPicture::send_whole(std::string& out)
{
    compress(0, picture_.height, 0, picture_.width);
    // Sent and shown at once, in place of any image of the same numbers; the
    // cursor stays (C=1), and the terminal answers nothing (q=2).
    char keys[160];
    std::snprintf(keys, sizeof keys, "a=T,i=%u,p=%u,f=24,o=z,s=%d,v=%d,X=%d,Y=%d,C=1,q=2", kitty_image_id,
                  kitty_placement_id, picture_.width, picture_.height, picture_.offset_x, picture_.offset_y);
    append_command(keys, data_, out);
}

void KittyPicture::send_edit(int first, int end, int left, int right, std::string& out)
{
    // kitty shows an edit of its image's frame only when it came in one
    // chunk. The rows go in bands that fit one by a rough measure of their
    // runs (a few bytes each, a couple a row), so that most are compressed
    // once; a band that does not fit after all is halved until each does
    // (a row into two halves across, should one row ever be too much: 320
    // runs, the most a row can have, fit).
    int band = first;
    while (band < end) {
        size_t estimate = 0;
        int band_end = band;
        while (band_end < end) {
            const size_t row = 2 + 5 * runs_.device_row(band_end).size();
            if (band_end > band && estimate + row > bytes_a_chunk * 7 / 8)
                break;
            estimate += row;
            band_end++;
        }
        send_band(band, band_end, left, right, out);
        band = band_end;
    }
}

void KittyPicture::send_band(int first, int end, int left, int right, std::string& out)
{
    compress(first, end, left, right);
    if (data_.size() > bytes_a_chunk) {
        if (end - first > 1) {
            const int middle = (first + end) / 2;
            send_band(first, middle, left, right, out);
            send_band(middle, end, left, right, out);
        } else {
            const int middle = (left + right) / 2;
            send_band(first, end, left, middle, out);
            send_band(first, end, middle, right, out);
        }
        return;
    }
    // The rectangle of the image's own frame, replaced. (Written out here,
    // without a format: this is done for every band of every frame.)
    keys_.clear();
    const auto number = [&](const char* key, long v) {
        char digits[24];
        keys_ += key;
        keys_.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    number("a=f,i=", kitty_image_id);
    number(",r=1,x=", left);
    number(",y=", first);
    number(",s=", right - left);
    number(",v=", end - first);
    keys_ += ",f=24,o=z,q=2";
    append_command(keys_.c_str(), data_, out);
}

void KittyPicture::update(const unsigned char* frame, const FrameRows& changed, std::string& out)
{
    if (picture_.width <= 0)
        return;
    if (whole_) {
        whole_ = false;
        runs_.set_size(picture_.width, picture_.height);
        runs_.read(frame, FrameRows().set());
        char place[32];
        std::snprintf(place, sizeof place, "\x1b[%d;%dH", picture_.row + 1, picture_.column + 1);
        out += "\x1b[?2026h\x1b[2J";
        out += place;
        send_whole(out);
        out += "\x1b[?2026l";
        return;
    }
    if (changed.none())
        return;
    runs_.read(frame, changed);
    out += "\x1b[?2026h";
    // Runs of changed frame rows, as device rows; near ones joined.
    int first = -1, end = -1;
    for (int y = 0; y <= frame_height; y++) {
        const bool row_changed = y < frame_height && changed.test(size_t(y));
        if (row_changed) {
            const int b = runs_.device_rows_begin(y), e = runs_.device_rows_end(y);
            if (first >= 0 && b - end > rows_joined_across) {
                send_edit(first, end, 0, picture_.width, out);
                first = -1;
            }
            if (first < 0)
                first = b;
            end = std::max(end, e);
        }
    }
    if (first >= 0)
        send_edit(first, std::min(end, picture_.height), 0, picture_.width, out);
    out += "\x1b[?2026l";
}

}  // namespace pc

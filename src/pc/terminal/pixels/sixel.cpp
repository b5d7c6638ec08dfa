/*
 * Turns a frame's runs of colour into sixel text, sending the whole picture after a pane change or
 * invalidate() and otherwise the cell rows that changed. set_pane() fits the picture; update()
 * reads the frame into runs_, picks spans of cell rows and has send_cell_rows() write each as one
 * image. That assigns colour registers first, then writes the image six pixel rows at a time
 * through band(). The register table and the scratch vectors are members reused from call to call,
 * so their contents hold for one image or band at a time.
 */
#include "pc/terminal/pixels/sixel.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace pc {

namespace {

// Changed cell rows this close together go in one image: an image's start
// (position, raster, colours) costs about as much as a black cell row.
constexpr int cell_rows_joined_across = 2;

// A colour component as a sixel colour's percentage.
int percent(uint8_t v) { return (v * 100 + 127) / 255; }

void append_number(int n, std::string& out)
{
    // Sixteen characters hold any 32-bit int, whose longest form has 11 with its sign, so the
    // conversion cannot run out of room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// count sixels of one pattern, repeated with '!' where that is shorter.
void append_repeated(char sixel, int count, std::string& out)
{
    if (count <= 0)
        return;
    // The repeat form takes at least three characters ("!4~"), so up to three sixels are no longer
    // written plainly.
    if (count <= 3) {
        out.append(size_t(count), sixel);
        return;
    }
    out += '!';
    append_number(count, out);
    out += sixel;
}

}  // namespace

// The palette is kept as a pointer and read at each update, so it has to outlive this object.
SixelPicture::SixelPicture(const Rgb* palette) : palette_(palette), runs_(palette) {}

// Register 0 is black, so two is the least that leaves one for a colour; register_of() relies on
// that.
void SixelPicture::set_registers(int count) { registers_ = std::max(count, 2); }

void SixelPicture::set_pane(const PixelPane& pane)
{
    if (pane == pane_)
        return;
    pane_ = pane;
    picture_ = fit_pixel_picture(pane, pane.rows - 1);
    whole_ = true;
}

int SixelPicture::register_of(uint8_t colour)
{
    // Nearest-colour results are stored here too, so the search below runs once per colour and
    // image.
    if (register_[colour] > 0)
        return register_[colour];
    if (int(defined_.size()) < registers_ - 1) {
        defined_.push_back(colour);
        register_[colour] = int(defined_.size());
        return register_[colour];
    }
    // No register left: the nearest colour that has one.
    const Rgb& want = palette_[colour];
    // -1 means no candidate yet. On equal distances the register defined first wins.
    long best = -1;
    int best_register = 1;
    for (size_t i = 0; i < defined_.size(); i++) {
        const Rgb& c = palette_[defined_[i]];
        const long dr = c.r - want.r, dg = c.g - want.g, db = c.b - want.b;
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
            best = d;
            best_register = int(i) + 1;
        }
    }
    register_[colour] = best_register;
    return best_register;
}

void SixelPicture::band(int top, int rows, int image_width, std::string& out)
{
    // Every pixel black first (register 0), then each colour over it.
    out += "#0";
    // The low bits stand for the band's rows, top row lowest: six rows give 63 + 63, '~'; a last
    // band of two gives 63 + 3, 'B', and paints nothing below the image.
    append_repeated(char(63 + (1 << rows) - 1), image_width, out);
    band_runs_.clear();
    for (int r = 0; r < rows; r++) {
        const int y = top + r - picture_.offset_y;
        if (y < 0 || y >= picture_.height)
            continue;
        for (const PixelRun& run : runs_.device_row(y))
            band_runs_.push_back({run.x0 + picture_.offset_x, run.x1 + picture_.offset_x, register_of(run.colour),
                                  1 << r});
    }
    // Grouping by register lets each colour be written in one pass over the band.
    std::sort(band_runs_.begin(), band_runs_.end(),
              [](const BandRun& a, const BandRun& b) { return a.reg != b.reg ? a.reg < b.reg : a.x0 < b.x0; });
    for (size_t i = 0; i < band_runs_.size();) {
        const int reg = band_runs_[i].reg;
        events_.clear();
        for (; i < band_runs_.size() && band_runs_[i].reg == reg; i++) {
            events_.push_back({band_runs_[i].x0, band_runs_[i].bit});
            events_.push_back({band_runs_[i].x1, band_runs_[i].bit});
        }
        std::sort(events_.begin(), events_.end());
        // '$' goes back to the band's left edge, so this colour is laid over what is already
        // there.
        out += "$#";
        append_number(reg, out);
        // Across the band: the rows this colour covers change only at the
        // ends of its runs.
        int x = 0, mask = 0;
        char pending = '?';
        int pending_count = 0;
        for (size_t e = 0; e < events_.size();) {
            const int at = events_[e].first;
            const char sixel = char(63 + mask);
            if (at > x) {
                if (sixel != pending) {
                    append_repeated(pending, pending_count, out);
                    pending = sixel;
                    pending_count = 0;
                }
                pending_count += at - x;
                x = at;
            }
            // Toggling every event at this column before the next sixel lets touching runs of one
            // row cancel out and go on as one.
            for (; e < events_.size() && events_[e].first == at; e++)
                mask ^= events_[e].second;
        }
        // Trailing empty sixels paint nothing and are dropped.
        if (pending != '?')
            append_repeated(pending, pending_count, out);
    }
}

void SixelPicture::send_cell_rows(int first, int end, std::string& out)
{
    const int top = first * pane_.cell_height;
    // The last cell row may reach below the picture, so the image ends at the picture's last pixel
    // row.
    const int bottom = std::min(end * pane_.cell_height, picture_.offset_y + picture_.height);
    const int image_width = picture_.offset_x + picture_.width;
    if (bottom <= top)
        return;
    // The registers: the colours of these rows, in the order met.
    std::fill(register_, register_ + 256, 0);
    // Cleared together with register_, whose entries point into this list. The loop below fills
    // both before the header is written, because the header must define every register the bands
    // use.
    defined_.clear();
    for (int y = std::max(top - picture_.offset_y, 0); y < bottom - picture_.offset_y; y++)
        for (const PixelRun& run : runs_.device_row(y))
            register_of(run.colour);

    char place[32];
    // Cursor positions count from 1, the picture's cells from 0.
    std::snprintf(place, sizeof place, "\x1b[%d;%dH", picture_.row + first + 1, picture_.column + 1);
    out += place;
    // Pixels of 1:1, the pixels not given left as they are (only the sixels'
    // set bits are painted), and the image's exact size.
    out += "\x1bP9;1;0q\"1;1;";
    append_number(image_width, out);
    out += ';';
    append_number(bottom - top, out);
    out += "#0;2;0;0;0";
    for (size_t i = 0; i < defined_.size(); i++) {
        const Rgb& c = palette_[defined_[i]];
        out += '#';
        append_number(int(i) + 1, out);
        out += ";2;";
        append_number(percent(c.r), out);
        out += ';';
        append_number(percent(c.g), out);
        out += ';';
        append_number(percent(c.b), out);
    }
    for (int y = top; y < bottom; y += 6) {
        if (y > top)
            out += '-';
        band(y, std::min(6, bottom - y), image_width, out);
    }
    out += "\x1b\\";
}

void SixelPicture::update(const unsigned char* frame, const FrameRows& changed, std::string& out)
{
    // whole_ stays set here, so the first pane with room still gets a full picture.
    if (picture_.width <= 0)
        return;
    // Tested before changed, so an invalidated picture is redrawn even when no frame row differs.
    if (whole_) {
        whole_ = false;
        runs_.set_size(picture_.width, picture_.height);
        runs_.read(frame, FrameRows().set());
        out += "\x1b[?2026h\x1b[2J";
        send_cell_rows(0, picture_.rows, out);
        out += "\x1b[?2026l";
        return;
    }
    if (changed.none())
        return;
    runs_.read(frame, changed);
    // The picture's cell rows over the changed frame rows.
    std::vector<bool>& cell_rows = cell_rows_;
    cell_rows.assign(size_t(picture_.rows), false);
    for (int y = 0; y < frame_height; y++) {
        if (!changed.test(size_t(y)))
            continue;
        // A frame row can straddle cells: with cells 16 high and offset 4, device rows 10 to 14
        // touch cell rows 0 and 1.
        const int a = (runs_.device_rows_begin(y) + picture_.offset_y) / pane_.cell_height;
        const int b = (runs_.device_rows_end(y) - 1 + picture_.offset_y) / pane_.cell_height;
        for (int r = a; r <= b && r < picture_.rows; r++)
            cell_rows[size_t(r)] = true;
    }
    out += "\x1b[?2026h";
    int first = -1, last = -1;
    for (int r = 0; r < picture_.rows; r++) {
        if (!cell_rows[size_t(r)])
            continue;
        // Changed rows 2 and 5 share an image, with 3 and 4 sent again between them; 2 and 6 are
        // split.
        if (first >= 0 && r - last > cell_rows_joined_across + 1) {
            send_cell_rows(first, last + 1, out);
            first = -1;
        }
        if (first < 0)
            first = r;
        last = r;
    }
    // The last span has no later row to close it.
    if (first >= 0)
        send_cell_rows(first, last + 1, out);
    out += "\x1b[?2026l";
}

}  // namespace pc

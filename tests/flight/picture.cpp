/*
 * Reads a PNG into a Picture and derives from it what a frame is compared by. read_picture owns
 * the FILE and runs read_png, which fills the Picture through libpng; an error jumps back into
 * read_png, and its text travels out in Reading. The other two functions work only on a filled
 * Picture.
 */
#include "flight/picture.h"

#include <png.h>

#include <algorithm>

#include "pc/core/palette.h"

#include <csetjmp>
#include <cstdio>

namespace flight {

namespace {

struct Reading {
    char message[200];
};

void on_error(png_structp png, png_const_charp message)
{
    // The pointer is the &r given to png_create_read_struct, so the text outlives the jump. libpng
    // requires that an error handler does not return, hence the jump.
    auto* r = static_cast<Reading*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Plain values only in this frame: libpng's jump back skips no destructor.
// The rows go into a buffer the caller sized after reading the header.
bool read_png(std::FILE* file, Picture& p, Reading& r)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // An error in a later libpng call lands here with a nonzero value. png and info were set
    // before setjmp and do not change after it, so both can still be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    p.bit_depth = png_get_bit_depth(png, info);
    p.colour_type = png_get_color_type(png, info);
    p.interlace = png_get_interlace_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) & PNG_INFO_PLTE) {
        p.palette.resize(size_t(count) * 3);
        for (int i = 0; i < count; i++) {
            p.palette[size_t(i) * 3] = colours[i].red;
            p.palette[size_t(i) * 3 + 1] = colours[i].green;
            p.palette[size_t(i) * 3 + 2] = colours[i].blue;
        }
    }
    png_uint_32 ax = 0, ay = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &ax, &ay, &unit) & PNG_INFO_pHYs) {
        p.has_aspect = true;
        p.aspect_x = ax;
        p.aspect_y = ay;
        p.aspect_unit = unit;
    }
    // The header fields are already in p, so they can be inspected after a refusal. The loop below
    // relies on this check: one byte per pixel and one pass over the rows. The limits also cap the
    // buffer at 4096 * 4096 = 16777216 bytes.
    if (p.bit_depth != 8 || p.colour_type != PNG_COLOR_TYPE_PALETTE || p.interlace != PNG_INTERLACE_NONE ||
        p.width == 0 || p.height == 0 || p.width > 4096 || p.height > 4096) {
        std::snprintf(r.message, sizeof r.message, "not an 8-bit indexed picture of a sensible size");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    p.pixels.resize(size_t(p.width) * p.height);
    for (png_uint_32 row = 0; row < p.height; row++)
        png_read_row(png, p.pixels.data() + size_t(row) * p.width, nullptr);
    // Reads on to the end of the PNG, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool read_picture(const std::string& path, Picture& picture, std::string& why)
{
    picture = Picture{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        why = "cannot open " + path;
        return false;
    }
    // This text remains unless on_error or the format check replaces it.
    Reading r{"unknown error"};
    const bool ok = read_png(file, picture, r);
    std::fclose(file);
    if (!ok)
        why = path + ": " + r.message;
    return ok;
}

std::vector<Lit> lit_pixels(const Picture& picture)
{
    std::vector<Lit> lit;
    for (uint32_t y = 0; y < picture.height; y++)
        for (uint32_t x = 0; x < picture.width; x++)
            if (const int c = picture.at(int(x), int(y)))
                lit.push_back(Lit{int(x), int(y), c});
    return lit;
}

std::vector<uint8_t> vga_palette_to_highest_index(const Picture& picture)
{
    // Pixels {0, 3, 1} give 3, so four entries or 12 bytes. Without pixels the result still holds
    // the colour of index 0.
    const int highest = picture.pixels.empty() ? 0 : *std::max_element(picture.pixels.begin(), picture.pixels.end());
    std::vector<uint8_t> colours;
    for (int i = 0; i <= highest; i++)
        colours.insert(colours.end(), {pc::vga_palette8()[i].r, pc::vga_palette8()[i].g, pc::vga_palette8()[i].b});
    return colours;
}

}  // namespace flight

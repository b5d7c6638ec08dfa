#include "pc/capture/encoders/png.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "pc/capture/encoders/deflate.h"
#include "pc/core/palette.h"
#include "pc/config/paths.h"
#include "pc/dos/frame.h"
#include "pc/core/ports.h"

namespace pc {

namespace {

void put_u32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((v >> shift) & 0xFF);
}

// One chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::string& out, const char* type, const std::string& data)
{
    put_u32(out, uint32_t(data.size()));
    const size_t from = out.size();
    out.append(type, 4);
    out += data;
    put_u32(out, crc32_of(reinterpret_cast<const unsigned char*>(out.data() + from), out.size() - from));
}

// An 8-bit indexed picture of width x height, made of a source picture of
// source_width x source_height by repeating each source pixel over the
// picture pixels that fall on it (blocks of 5 x 6 for the frame; of 2 or 3
// x 3 for the console's 640 x 400), with a palette of 256 colours and, for
// the frame itself, the chunk that gives its 5:6 pixel aspect. Every row is
// a filter byte and its pixels: indexed pictures compress best unfiltered,
// but a row the same as the one above (an enlarged picture repeats each
// row) is written as its difference from it (filter 2, up), all zeros. The
// pictures of the frame keep only the palette's entries up to the highest
// index they use: the indices and colours are the same, and most of a
// recorded frame's file was its palette.
struct Indexed {
    const unsigned char* pixels;
    int source_width, source_height;
    int width, height;
    const Rgb* palette;
    bool frame_itself;  // (a pHYs chunk; packed fast, in flight)
    bool trim_palette;
};

constexpr char filter_none = 0, filter_up = 2;

int palette_entries(const Indexed& picture)
{
    if (!picture.trim_palette)
        return 256;
    unsigned char highest = 0;
    const size_t n = size_t(picture.source_width) * size_t(picture.source_height);
    for (size_t i = 0; i < n; i++)
        highest = picture.pixels[i] > highest ? picture.pixels[i] : highest;
    return highest + 1;
}

void encode(const Indexed& picture, std::string& png)
{
    const int width = picture.width, height = picture.height;
    const size_t row_bytes = size_t(width) + 1;
    std::vector<int> column_of(static_cast<size_t>(width));
    for (int x = 0; x < width; x++)
        column_of[size_t(x)] = int(long(x) * picture.source_width / width);
    // Kept from picture to picture (a recording writes one a frame).
    thread_local std::string rows;
    rows.assign(row_bytes * size_t(height), '\0');
    const unsigned char* above = nullptr;
    for (int y = 0; y < height; y++) {
        const unsigned char* line =
            picture.pixels + size_t(long(y) * picture.source_height / height) * size_t(picture.source_width);
        char* out = rows.data() + size_t(y) * row_bytes;
        if (line == above) {
            out[0] = filter_up;  // and zeros
            continue;
        }
        out[0] = filter_none;
        if (width == picture.source_width)
            std::memcpy(out + 1, line, size_t(width));
        else
            for (int x = 0; x < width; x++)
                out[1 + x] = char(line[column_of[size_t(x)]]);
        above = line;
    }

    png.assign("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put_u32(header, uint32_t(width));
    put_u32(header, uint32_t(height));
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed, deflate, no filter choice, no interlace
    put_chunk(png, "IHDR", header);
    std::string colours;
    const int entries = palette_entries(picture);
    for (int i = 0; i < entries; i++)
        colours += {char(picture.palette[i].r), char(picture.palette[i].g), char(picture.palette[i].b)};
    put_chunk(png, "PLTE", colours);
    // A pixel is 5 units wide and 6 high: 320 x 200 shows as 4:3. (The
    // enlarged pictures have square pixels.)
    if (picture.frame_itself) {
        std::string aspect;
        put_u32(aspect, 5);
        put_u32(aspect, 6);
        aspect += '\0';  // the unit is unknown: a ratio only
        put_chunk(png, "pHYs", aspect);
    }
    thread_local std::string data;
    data.clear();
    zlib_compress(reinterpret_cast<const unsigned char*>(rows.data()), rows.size(), row_bytes,
                  picture.frame_itself ? Packing::runs : Packing::smallest, data);
    put_chunk(png, "IDAT", data);
    put_chunk(png, "IEND", "");
}

bool encode_or_say(const Indexed& picture, std::string& png, std::string& why)
{
    try {
        encode(picture, png);
    } catch (const std::bad_alloc&) {
        why = "cannot encode the picture: out of memory";
        return false;
    }
    return true;
}

}  // namespace

bool encode_frame_png(const unsigned char* frame, std::string& png, std::string& why, PictureSize size)
{
    const bool screen = size == PictureSize::screen;
    const int block_w = screen ? screen_block_width : 1;
    const int block_h = screen ? screen_block_height : 1;
    return encode_or_say(Indexed{frame, frame_width, frame_height, frame_width * block_w, frame_height * block_h,
                                 vga_palette8(), !screen, true},
                         png, why);
}

bool encode_console_png(const unsigned char* brightness, std::string& png, std::string& why)
{
    // As the window shows it.
    Rgb greys[256];
    for (int i = 0; i < 256; i++)
        greys[i] = console_grey(i);
    return encode_or_say(Indexed{brightness, console_picture_width, console_picture_height,
                                 frame_width * screen_block_width, frame_height * screen_block_height, greys, false, false},
                         png, why);
}

bool write_frame_png(const std::string& path, const unsigned char* frame, Existing existing,
                     std::string& why, int& error_number, PictureSize size)
{
    error_number = 0;
    std::string bytes;
    if (!encode_frame_png(frame, bytes, why, size))
        return false;

    std::string temporary;
    error_number = write_temporary(directory_of(path), "png", bytes, temporary);
    if (error_number == 0) {
        error_number = place_temporary(temporary, path, existing);
        if (error_number != 0)
            unlink(temporary.c_str());
    }
    if (error_number != 0) {
        why = "cannot write " + path + ": " + std::strerror(error_number);
        return false;
    }
    return true;
}

}  // namespace pc

/*
 * Encodes a frame of palette indices as a PNG in memory with libpng, then puts it on disk. encode
 * drives libpng, whose callbacks append to the caller's string and keep the error text in an
 * Encoder; encode_frame_png turns that into a result and a reason. write_frame_png encodes before
 * it creates any file, writes the bytes under a temporary name in the target's directory, and
 * moves them into place only when they are complete.
 */
#include "pc/png.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

#include "pc/capture_files.h"
#include "pc/palette.h"
#include "pc/paths.h"
#include "pc/frame.h"
#include "pc/write_all.h"

namespace pc {

namespace {

// libpng reports errors by a message and a jump back into the encoder.
struct Encoder {
    // Borrowed from the caller and must outlive the encoding; on_write appends to it.
    std::string* out;
    char message[200];
};

void on_error(png_structp png, png_const_charp message)
{
    // The text is copied before the jump, cut to fit the 200 bytes, because encode's caller reads
    // it afterwards.
    auto* e = static_cast<Encoder*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length)
{
    auto* e = static_cast<Encoder*>(png_get_io_ptr(png));
    // png_error leaves by a jump, which must not be made from inside the handler while the
    // exception is still alive, so the failure is only noted there.
    bool stored = true;
    try {
        e->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored)
        png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// Only plain values live in this frame: the jump back from libpng skips no
// destructor.
bool encode(const unsigned char* frame, PictureSize size, Encoder& e)
{
    const bool screen = size == PictureSize::screen;
    const int block_w = screen ? screen_block_width : 1;
    const int block_h = screen ? screen_block_height : 1;
    // One row of the picture, every pixel widened to its block.
    static unsigned char wide[frame_width * screen_block_width];
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, on_error, on_warning);
    if (!png) {
        std::snprintf(e.message, sizeof e.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(e.message, sizeof e.message, "out of memory");
        return false;
    }
    // From here on, an error inside libpng comes back to this point with the message already
    // filled in. Both pointers were set before setjmp and are not changed after it, so they are
    // still valid for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &e, on_write, on_flush);
    png_set_IHDR(png, info, frame_width * block_w, frame_height * block_h, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    const Rgb* vga = vga_palette8();
    for (int i = 0; i < 256; i++)
        colours[i] = png_color{vga[i].r, vga[i].g, vga[i].b};
    // All 256 colours are stored, used or not, so that every possible pixel value has an entry and
    // the indices need no renumbering.
    png_set_PLTE(png, info, colours, 256);
    // A pixel is 5 units wide and 6 high: 320 x 200 shows as 4:3. (The
    // enlarged picture has square pixels.)
    if (!screen)
        png_set_pHYs(png, info, 5, 6, PNG_RESOLUTION_UNKNOWN);
    // Indexed pictures compress best unfiltered; mostly black frames are
    // quick to pack at a low level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int row = 0; row < frame_height; row++) {
        const unsigned char* line = frame + row * frame_width;
        if (screen) {
            // The buffer is static and shared by all calls, so two encodings at screen size must
            // not overlap in time.
            for (int col = 0; col < frame_width; col++)
                std::memset(wide + col * block_w, line[col], size_t(block_w));
            line = wide;
        }
        // Each row is written block_h times, which makes up the height announced in the header;
        // png_write_end fails if rows are lacking.
        for (int copy = 0; copy < block_h; copy++)
            png_write_row(png, line);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encode_frame_png(const unsigned char* frame, std::string& png, std::string& why, PictureSize size)
{
    // Old contents are dropped first. After a failure the string may hold the beginning of a
    // picture, so only a true result makes it usable.
    png.clear();
    Encoder e{&png, {}};
    if (!encode(frame, size, e)) {
        why = std::string("cannot encode the picture: ") + e.message;
        return false;
    }
    return true;
}

bool write_frame_png(const std::string& path, const unsigned char* frame, Existing existing,
                     std::string& why, int& error_number, PictureSize size)
{
    // Stays 0 when the encoding fails, so a nonzero value means that a file operation failed.
    error_number = 0;
    std::string bytes;
    if (!encode_frame_png(frame, bytes, why, size))
        return false;

    std::string temporary;
    const int fd = create_temporary(directory_of(path), "png", temporary);
    if (fd < 0) {
        error_number = errno;
        why = "cannot write " + path + ": " + std::strerror(error_number);
        return false;
    }
    bool written = write_all(fd, bytes.data(), bytes.size());
    // Taken before close, which may change errno.
    int saved = errno;
    // close can report a write error that came late. It counts only if the writing itself
    // succeeded, so the first error is the one told.
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        error_number = saved;
        why = "cannot write " + path + ": " + std::strerror(error_number);
        return false;
    }
    // Both ways yield 0 or an error number. rename replaces an existing file in one step, so a
    // reader sees either the old picture or the new one.
    const int placed = existing == Existing::keep
                           ? place_without_replacing(temporary, path)
                           : (rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno);
    if (placed != 0) {
        // The picture never got its final name, so the temporary file is removed rather than left
        // in the directory.
        unlink(temporary.c_str());
        error_number = placed;
        why = "cannot write " + path + ": " + std::strerror(error_number);
        return false;
    }
    return true;
}

}  // namespace pc

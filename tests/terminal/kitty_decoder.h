// A kitty graphics decoder for the tests: a terminal that carries out the
// graphics commands the encoder writes, as kitty does. Payloads come in
// chunks of at most 4096 base64 characters (m=1 ... m=0), are inflated with
// zlib (o=z) and must be exactly width x height RGB pixels (f=24). a=T sends
// and places an image at the cursor's cell with a pixel offset (X, Y) within
// it; a=f with r=1 replaces a rectangle of an image's own frame; a=d, d=I
// deletes an image with its placements. An a=f edit must come in one chunk
// (kitty 0.26 does not repaint after one in several). Every command must ask
// for no answer (q=2) and leave the cursor where it is (C=1); anything else
// is a failure.
#pragma once

#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "terminal/pixel_screen.h"

namespace picture_test {

// Pixels are stored row by row without padding, three bytes each in the order red, green, blue, so
// rgb holds width * height * 3 bytes. Both the lookup in at() and the row copy of an edit count on
// that size.
struct KittyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The corner is counted in pixels from the pane's top left, already worked out from the cursor's
// cell and the offset. Size and pixels stay with the image, so an edit shows in every placement of
// it.
struct KittyPlacement {
    unsigned image = 0;
    int left = 0, top = 0;  // pixels
};

class KittyTerminal {
public:
    KittyTerminal(int columns, int rows, int cell_width, int cell_height)
        : screen(columns, rows, cell_width, cell_height)
    {
    }

    // The text's cells: black after a clear, and under the images.
    PixelScreen screen;
    // Every placement's image must be in this map, because at() looks it up with images.at, which
    // throws for a missing id. That is why a deletion clears both maps.
    std::map<unsigned, KittyImage> images;
    std::map<std::pair<unsigned, unsigned>, KittyPlacement> placements;  // (image, placement)
    // A command sent in chunks appears once, with its first chunk's keys. It is recorded before it
    // is checked, so a refused one can be the last entry.
    std::vector<std::map<std::string, std::string>> commands;  // each whole command's keys

    // What the pane shows at (x, y): the images over the text.
    uint32_t at(int x, int y) const
    {
        uint32_t c = screen.at(x, y);
        // The map runs in order of (image, placement) and a later hit overwrites an earlier one,
        // so where images overlap the highest pair is seen.
        for (const auto& [key, p] : placements) {
            const KittyImage& im = images.at(p.image);
            if (x >= p.left && y >= p.top && x < p.left + im.width && y < p.top + im.height) {
                // For an image 10 wide placed at (29, 38), the point (31, 39) is row 1, column 2:
                // 3 * (1 * 10 + 2) = byte 36.
                const size_t i = 3 * (size_t(y - p.top) * size_t(im.width) + size_t(x - p.left));
                c = uint32_t(im.rgb[i]) << 16 | uint32_t(im.rgb[i + 1]) << 8 | im.rgb[i + 2];
            }
        }
        return c;
    }

    // Carries out the text in order and stops at the first failure, with the reason in why; what
    // came before it has already taken effect. A command must be whole within one text, but the
    // chunks of one picture may be spread over several calls, since their state is kept in
    // members.
    bool run(const std::string& text, std::string& why)
    {
        size_t i = 0;
        while (i < text.size()) {
            if (text[i] == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
                if (!screen.control(text, i, why))
                    return false;
            } else if (text[i] == 0x1b && i + 1 < text.size() && text[i + 1] == '_') {
                const size_t end = text.find("\x1b\\", i);
                if (end == std::string::npos) {
                    why = "a graphics command that does not end";
                    return false;
                }
                if (!chunk(text.substr(i + 2, end - i - 2), why))
                    return false;
                i = end + 2;
            } else {
                why = "a byte outside any sequence: " + std::to_string((unsigned char)text[i]);
                return false;
            }
        }
        return true;
    }

private:
    std::map<std::string, std::string> pending_keys_;
    std::string pending_payload_;
    bool in_chunks_ = false;

    // A missing key gives otherwise, so a command without m counts as complete. A value that does
    // not begin with a number makes std::stoi throw.
    static int number(const std::map<std::string, std::string>& keys, const char* key, int otherwise = 0)
    {
        const auto it = keys.find(key);
        return it == keys.end() ? otherwise : std::stoi(it->second);
    }

    // Each group of four digits gives 24 bits, less one byte for each '='. "TWFu" is 19, 22, 5,
    // 46, which makes the three bytes "Man"; "TQ==" gives only "M".
    static bool base64(const std::string& in, std::string& out)
    {
        static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        if (in.size() % 4 != 0)
            return false;
        for (size_t i = 0; i < in.size(); i += 4) {
            unsigned v = 0;
            int pad = 0;
            for (int k = 0; k < 4; k++) {
                const char c = in[i + size_t(k)];
                unsigned d = 0;
                if (c == '=') {
                    pad++;
                } else {
                    const size_t at = digits.find(c);
                    // A digit after a '=' in the same group is refused, as in "TQ=A".
                    if (at == std::string::npos || pad)
                        return false;
                    d = unsigned(at);
                }
                v = v << 6 | d;
            }
            out += char(v >> 16);
            if (pad < 2)
                out += char((v >> 8) & 255);
            if (pad < 1)
                out += char(v & 255);
        }
        return true;
    }

    bool chunk(const std::string& body, std::string& why)
    {
        // G keys ; payload
        if (body.empty() || body[0] != 'G') {
            why = "an APC that is no graphics command";
            return false;
        }
        const size_t semicolon = body.find(';');
        // The count leaves out the leading G: in "Gm=0;AAAA" the semicolon is at 4, so three
        // characters, "m=0", are taken.
        const std::string key_text = body.substr(1, semicolon == std::string::npos ? std::string::npos : semicolon - 1);
        const std::string payload = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
        std::map<std::string, std::string> keys;
        for (size_t at = 0; at < key_text.size();) {
            size_t comma = key_text.find(',', at);
            if (comma == std::string::npos)
                comma = key_text.size();
            const std::string pair = key_text.substr(at, comma - at);
            const size_t eq = pair.find('=');
            if (eq == std::string::npos) {
                why = "a key without a value: " + pair;
                return false;
            }
            keys[pair.substr(0, eq)] = pair.substr(eq + 1);
            at = comma + 1;
        }
        if (payload.size() > 4096) {
            why = "a chunk of " + std::to_string(payload.size()) + " characters";
            return false;
        }
        // The first chunk's keys describe the whole picture and are not touched by later ones;
        // only the payload grows.
        if (in_chunks_) {
            // Later chunks carry only m (and q).
            for (const auto& [k, v] : keys)
                if (k != "m" && k != "q") {
                    why = "a later chunk with the key " + k;
                    return false;
                }
        } else {
            pending_keys_ = keys;
            pending_payload_.clear();
        }
        pending_payload_ += payload;
        // m is read from this chunk's keys, not the pending ones, which still hold the first
        // chunk's m=1.
        if (number(keys, "m") == 1) {
            if (!in_chunks_ && keys.count("a") && keys.at("a") == "f") {
                // kitty answers such an edit but does not show it.
                why = "an edit of the image's frame (a=f) in more than one chunk";
                return false;
            }
            in_chunks_ = true;
            return true;
        }
        in_chunks_ = false;
        return execute(pending_keys_, pending_payload_, why);
    }

    bool execute(const std::map<std::string, std::string>& keys, const std::string& payload, std::string& why)
    {
        commands.push_back(keys);
        if (number(keys, "q") != 2) {
            why = "a command that asks for an answer (no q=2)";
            return false;
        }
        // Without a the action is "t", which is refused further down like any other than d, T and
        // f.
        const std::string action = keys.count("a") ? keys.at("a") : "t";
        const unsigned id = unsigned(number(keys, "i"));
        if (action == "d") {
            if (keys.count("d") == 0 || keys.at("d") != "I") {
                why = "a deletion other than d=I";
                return false;
            }
            // Deleting an id that is not there changes nothing and is no failure.
            images.erase(id);
            for (auto it = placements.begin(); it != placements.end();)
                it = it->first.first == id ? placements.erase(it) : std::next(it);
            return true;
        }
        if (action != "T" && action != "f") {
            why = "an action the encoder should not use: a=" + action;
            return false;
        }
        if (number(keys, "f") != 24 || !keys.count("o") || keys.at("o") != "z") {
            why = "data not as f=24,o=z";
            return false;
        }
        const int width = number(keys, "s"), height = number(keys, "v");
        std::string compressed;
        if (!base64(payload, compressed)) {
            why = "a payload that is not base64";
            return false;
        }
        // The spare byte lets data one byte too long inflate to its end and fail by its count. For
        // 2 x 1 pixels the buffer is 7 bytes: a stream of 7 is caught by got, a longer one by the
        // status.
        std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3 + 1);
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(compressed.data());
        z.avail_in = uInt(compressed.size());
        z.next_out = rgb.data();
        z.avail_out = uInt(rgb.size());
        const int status = inflate(&z, Z_FINISH);
        const size_t got = z.total_out;
        // Input left over after the end of the zlib stream is a failure too.
        const bool all_in = z.avail_in == 0;
        // Comes before the checks, so that no early return leaves zlib's state allocated.
        inflateEnd(&z);
        if (status != Z_STREAM_END || !all_in) {
            why = "zlib data that does not inflate whole (status " + std::to_string(status) + ")";
            return false;
        }
        if (got != size_t(width) * size_t(height) * 3) {
            why = "inflated to " + std::to_string(got) + " bytes for " + std::to_string(width) + " x " +
                  std::to_string(height) + " pixels";
            return false;
        }
        // Drops the spare byte, leaving exactly the pixels.
        rgb.resize(got);
        if (action == "T") {
            if (number(keys, "C") != 1) {
                why = "an image placed so that it moves the cursor (no C=1)";
                return false;
            }
            const int x = number(keys, "X"), y = number(keys, "Y");
            if (x >= screen.cell_width || y >= screen.cell_height) {
                why = "a pixel offset beyond the cell";
                return false;
            }
            // With cells of 8 x 17, the cursor at column 3, row 2 and an offset of (5, 4), the
            // corner is at (29, 38).
            KittyPlacement p{id, screen.cursor_column * screen.cell_width + x, screen.cursor_row * screen.cell_height + y};
            if (p.left + width > screen.width || p.top + height > screen.height) {
                why = "an image beyond the pane";
                return false;
            }
            // An id sent again replaces the image's pixels, and a pair of image and placement used
            // again moves that placement; without p the placement is 0.
            images[id] = KittyImage{width, height, std::move(rgb)};
            placements[{id, unsigned(number(keys, "p"))}] = p;
            return true;
        }
        // a=f: a rectangle of the image's own (first) frame.
        auto it = images.find(id);
        if (it == images.end() || number(keys, "r") != 1) {
            why = "a frame edit of no image, or not of its own frame";
            return false;
        }
        KittyImage& im = it->second;
        const int x0 = number(keys, "x"), y0 = number(keys, "y");
        // Must come before the copy, which checks nothing itself: a rectangle too wide would run
        // on into the next row, one too low past the end of the buffer.
        if (x0 < 0 || y0 < 0 || x0 + width > im.width || y0 + height > im.height) {
            why = "an edit beyond the image";
            return false;
        }
        // Copies row by row, as the rectangle may be narrower than the image. A 2 x 1 edit at (3,
        // 1) of an image 10 wide writes six bytes from 3 * (1 * 10 + 3) = 39.
        for (int y = 0; y < height; y++)
            std::copy(rgb.begin() + 3 * y * width, rgb.begin() + 3 * (y + 1) * width,
                      im.rgb.begin() + 3 * ((y0 + y) * im.width + x0));
        return true;
    }
};

}  // namespace picture_test

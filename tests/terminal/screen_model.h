// A small model of a terminal screen for the tests: it carries out the
// sequences the terminal backend writes (cursor moves, colours, erase,
// synchronized output marks, mode switches) and keeps each cell's character
// and colour. Anything else it does not know is a test failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Replays terminal output onto a grid of cells, so that a test can compare the resulting screen
// with the one it expects. run walks the text, handing each ESC [ sequence to control and each
// printable character to put. Both work on one cursor and one pair of current colours, so how a
// character looks depends on the sequences before it. All of this persists between calls, so an
// update is judged on top of what earlier ones left. The first failure ends the run with its
// reason; what was carried out before it stays.
struct ModelCell {
    uint32_t glyph = ' ';
    std::string foreground;  // the colour parameters last selected, e.g. "38;5;231"
    std::string background;

    bool operator==(const ModelCell&) const = default;
};

class ScreenModel {
public:
    ScreenModel(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {}

    // Carries out text; returns false (with why) at anything it does not know
    // or a write outside the screen.
    bool run(const std::string& text, std::string& why);

    // Cells lie row by row from 0: on 80 columns, column 5 of row 2 is index 165. Nothing is
    // checked here, so the position must be inside the screen.
    const ModelCell& at(int column, int row) const { return cells_[row * columns_ + column]; }
    int sync_begins = 0;
    int sync_ends = 0;
    int erases = 0;

private:
    bool control(const std::string& params, char final_byte, std::string& why);
    bool put(uint32_t glyph, std::string& why);

    int columns_, rows_;
    std::vector<ModelCell> cells_;
    int row_ = 0, column_ = 0;
    std::string foreground_, background_;
};

inline bool ScreenModel::put(uint32_t glyph, std::string& why)
{
    // A cursor move to row or column numbers beyond the screen is accepted by control; it fails
    // only here, once something is written there.
    if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_) {
        why = "write outside the screen at " + std::to_string(column_) + "," + std::to_string(row_);
        return false;
    }
    ModelCell& c = cells_[row_ * columns_ + column_];
    c.glyph = glyph;
    c.foreground = foreground_;
    c.background = background_;
    // In the last column the cursor stays put, so a further character overwrites that same cell.
    if (column_ + 1 < columns_)
        column_++;  // no line wrapping
    return true;
}

inline bool ScreenModel::control(const std::string& params, char final_byte, std::string& why)
{
    if (params == "?2026" && final_byte == 'h') {
        sync_begins++;
        return true;
    }
    if (params == "?2026" && final_byte == 'l') {
        sync_ends++;
        return true;
    }
    // Other private modes are accepted without effect. This must come before the parsing below,
    // where std::stoi would throw on the '?'.
    if (!params.empty() && params[0] == '?')
        return final_byte == 'h' || final_byte == 'l';
    std::vector<int> n;
    size_t i = 0;
    // The <= lets empty parameters through once, so n has at least one entry and n[0] can be read
    // below. An empty part counts as 0: ";5" gives 0 and 5.
    while (i <= params.size()) {
        const size_t end = params.find(';', i);
        const std::string part = params.substr(i, end == std::string::npos ? std::string::npos : end - i);
        n.push_back(part.empty() ? 0 : std::stoi(part));
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    switch (final_byte) {
    case 'H':
        // Sequences count from 1 and the members from 0; a missing or zero parameter means 1.
        // "3;7" gives row 2, column 6, and no parameters give the top-left cell.
        row_ = (n.size() > 0 && n[0] > 0 ? n[0] : 1) - 1;
        column_ = (n.size() > 1 && n[1] > 0 ? n[1] : 1) - 1;
        return true;
    case 'C':
        column_ += n[0] > 0 ? n[0] : 1;
        if (column_ >= columns_)
            column_ = columns_ - 1;
        return true;
    case 'J':
        if (n[0] != 2)
            break;
        // Erased cells take the background selected at that moment, and the cursor does not move.
        for (ModelCell& c : cells_)
            c = ModelCell{' ', "", background_};
        erases++;
        return true;
    case 'm':
        if (params == "0" || params.empty()) {
            foreground_.clear();
            background_.clear();
        } else if (params.rfind("38;", 0) == 0 || (n.size() == 1 && ((n[0] >= 30 && n[0] <= 37) ||
                                                                       (n[0] >= 90 && n[0] <= 97)))) {
            // Kept as text, not decoded. A combined sequence such as "1;31" matches no branch and
            // is refused.
            foreground_ = params;
        } else if (params.rfind("48;", 0) == 0 || (n.size() == 1 && ((n[0] >= 40 && n[0] <= 47) ||
                                                                       (n[0] >= 100 && n[0] <= 107)))) {
            background_ = params;
        } else {
            break;
        }
        return true;
    default:
        break;
    }
    why = "unknown sequence ESC [ " + params + " " + final_byte;
    return false;
}

inline bool ScreenModel::run(const std::string& text, std::string& why)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = (unsigned char)text[i];
        if (b == 0x1b) {
            if (i + 1 >= text.size() || text[i + 1] != '[') {
                why = "ESC without [";
                return false;
            }
            size_t j = i + 2;
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';' || text[j] == '?'))
                j++;
            if (j >= text.size()) {
                why = "sequence cut short";
                return false;
            }
            if (!control(text.substr(i + 2, j - i - 2), text[j], why))
                return false;
            i = j + 1;
        } else if (b == 0xE2) {
            if (i + 2 >= text.size()) {
                why = "character cut short";
                return false;
            }
            // Three-byte UTF-8: the lead byte gives four bits, the others six each, so E2 96 80
            // becomes 0x2580. The masks also remove the sign bits of a negative char.
            const uint32_t glyph = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            if (!put(glyph, why))
                return false;
            i += 3;
        } else if (b >= ' ' && b < 0x7F) {  // a blank, or an ASCII dot
            if (!put(b, why))
                return false;
            i++;
        } else {
            why = "unexpected byte " + std::to_string(b);
            return false;
        }
    }
    return true;
}

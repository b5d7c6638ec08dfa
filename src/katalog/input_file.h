// An input catalogue read as a stream, one line at a time: only the line
// being read is held, so memory does not grow with the file.
#pragma once

#include <cstdio>
#include <string>

// The longest line taken, in bytes without its line end. Star catalogue
// lines are a few hundred bytes; a longer line is no catalogue's (a binary
// file, /dev/zero) and is refused rather than held.
constexpr size_t longest_input_line = 65536;

class InputLines {
public:
    InputLines() = default;
    ~InputLines();
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // Opens the file; false with a message in error when it cannot be opened.
    bool open(const std::string& name, std::string& error);
    // Reads text held in memory instead, as if it were the file name.
    void open_text(const std::string& name, const std::string& text);

    // The next line without its line end (LF or CR LF). False at the end of
    // the input, and when it cannot be read or a line is too long: failed()
    // then tells, and error() says why.
    bool next(std::string& line);

    const std::string& name() const { return name_; }
    long line_number() const { return line_number_; }  // of the line last read
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // "name:line: what" for the line last read, the form of every message
    // about a line of the input.
    std::string message(const std::string& what) const;
    std::string message(long line, const std::string& what) const;

private:
    bool refill();
    // The line being read (line_number_) is too long: the error, and false.
    bool refuse_long_line(std::string& line);

    std::string name_;
    std::FILE* file_ = nullptr;
    std::string text_;       // open_text: the whole text; open: the bytes read, not yet taken
    size_t at_ = 0;          // the next byte of text_ to take
    bool end_ = false;       // nothing more to read into text_
    long line_number_ = 0;
    std::string error_;
};

// True when the line is blank or a "#" comment.
bool is_blank_or_comment(const std::string& line);

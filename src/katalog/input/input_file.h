// An input catalogue read as a stream, one line at a time: only a block of
// the file and the line being read are held, so memory does not grow with
// the file. The file may be gzip-compressed (see byte_source.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "katalog/input/byte_source.h"

namespace katalog {

// The longest line taken, in bytes without its line end. Star catalogue
// lines are a few hundred bytes; a longer line is no catalogue's (a binary
// file, /dev/zero) and is refused rather than held.
constexpr size_t longest_input_line = 65536;

class InputLines {
public:
    InputLines() = default;
    InputLines(const InputLines&) = delete;
    InputLines& operator=(const InputLines&) = delete;

    // Opens the file ("-": standard input, named so in messages); false with
    // a message in error when it cannot be
    // opened. consumed counts the file's bytes read (for the progress line);
    // threaded inflates a gzip file on a thread of its own.
    bool open(const std::string& name, std::string& error,
              std::atomic<uint64_t>* consumed = nullptr, bool threaded = false);
    // Opens bytes from..from + length of a plain file, a piece of it whose
    // lines are numbered from the piece's start; line_base, called when a
    // message is made, tells how many lines the file has before the piece.
    bool open_range(const std::string& name, uint64_t from, uint64_t length,
                    std::function<long()> line_base, std::string& error,
                    std::atomic<uint64_t>* consumed = nullptr);
    // Reads what open gives (a stream that is no file), named name in
    // messages; false with its message when it gives none.
    bool open_stream(const std::string& name,
                     const std::function<std::unique_ptr<ByteSource>(std::string&)>& open,
                     std::string& error);
    // Reads text held in memory instead, as if it were the file name.
    void open_text(const std::string& name, const std::string& text);

    // The next line without its line end (LF or CR LF), valid until the next
    // call. False at the end of the input, and when it cannot be read or a
    // line is too long: failed() then tells, and error() says why.
    bool next(std::string_view& line);

    // The memory an open input takes for its blocks.
    static size_t buffer_bytes();

    const std::string& name() const { return name_; }
    long line_number() const { return line_number_; }  // of the line last read
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // "name:line: what" for the line last read, the form of every message
    // about a line of the input.
    std::string message(const std::string& what) const;
    std::string message(long line, const std::string& what) const;

private:
    // Moves the part line not yet ended to the front and reads behind it;
    // false at the end or on an error.
    bool refill();
    // The line being read (line_number_) is too long: the error, and false.
    bool refuse_long_line();

    std::string name_;
    std::unique_ptr<ByteSource> source_;
    std::vector<char> buffer_;
    size_t at_ = 0, end_ = 0;  // the bytes of buffer_ not yet taken
    bool end_of_input_ = false;
    long line_number_ = 0;
    std::function<long()> line_base_;  // for messages: the lines before a piece
    std::string error_;
};

// True when the line is blank or a "#" comment.
bool is_blank_or_comment(std::string_view line);

}  // namespace katalog

/*
 * Cuts a byte source into lines within one fixed buffer. The open functions set up the source and
 * the buffer; next() then looks for a line end among the bytes from at_ to end_ and calls refill()
 * when there is none, which moves the unfinished line to the front and reads behind it. Lines are
 * handed out as views into that buffer, so a later refill overwrites them. The first error is kept
 * in error_ and stops all further reading.
 */
#include "katalog/input/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace katalog {

namespace {
constexpr size_t read_size = katalog_block_bytes;
// A whole line of the longest length, its CR and LF, and a block behind it.
constexpr size_t buffer_size = read_size + longest_input_line + 2;
}  // namespace

size_t InputLines::buffer_bytes() { return buffer_size; }

bool InputLines::open(const std::string& name, std::string& error,
                      std::atomic<uint64_t>* consumed, bool threaded)
{
    // "-" is standard input, read through a descriptor of its own (the
    // source closes it).
    const bool standard = name == "-";
    name_ = standard ? "standard input" : name;
    // Takes the lowest free descriptor from 3 up, so closing the source leaves standard input
    // itself open.
    const int fd = standard ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                            : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + name_ + ": " + std::strerror(errno);
        return false;
    }
    source_ = open_byte_source(fd, name_, consumed, threaded);
    buffer_.resize(buffer_size);
    return true;
}

bool InputLines::open_range(const std::string& name, uint64_t from, uint64_t length,
                            std::function<long()> line_base, std::string& error,
                            std::atomic<uint64_t>* consumed)
{
    name_ = name;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    source_ = range_byte_source(fd, name, from, length, consumed);
    line_base_ = std::move(line_base);
    buffer_.resize(buffer_size);
    return true;
}

bool InputLines::open_stream(const std::string& name,
                             const std::function<std::unique_ptr<ByteSource>(std::string&)>& open,
                             std::string& error)
{
    name_ = name;
    source_ = open(error);
    if (!source_)
        return false;
    buffer_.resize(buffer_size);
    return true;
}

void InputLines::open_text(const std::string& name, const std::string& text)
{
    name_ = name;
    source_ = text_byte_source(text, name);
    buffer_.resize(buffer_size);
}

bool InputLines::refill()
{
    // An input that was never opened has no source and simply ends at once.
    if (end_of_input_ || !source_)
        return false;
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    size_t got = 0;
    // There is always room here: next() refills with at most longest_input_line + 1 bytes held,
    // which leaves read_size + 1 or more. So got 0 means the end and not a full buffer.
    if (!source_->read(buffer_.data() + end_, buffer_.size() - end_, got, error_)) {
        end_of_input_ = true;
        return false;
    }
    if (got == 0)
        end_of_input_ = true;
    end_ += got;
    return got > 0;
}

bool InputLines::next(std::string_view& line)
{
    if (failed())
        return false;
    // Kept so that a long line arriving in pieces is not searched from its start after each
    // refill.
    size_t searched = at_;  // no LF before this
    for (;;) {
        const char* start = buffer_.data() + at_;
        const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        if (lf) {
            const size_t length = size_t(static_cast<const char*>(lf) - start);
            at_ += length + 1;
            line = std::string_view(start, length);
            break;
        }
        // 65537 bytes without an LF may still be a full line and its CR; one more cannot be. The
        // line is counted first so that the message names it.
        if (end_ - at_ > longest_input_line + 1) {  // + 1: a CR before the LF
            line_number_++;
            return refuse_long_line();
        }
        // Taken before refill(), which changes at_ and end_. With 300 bytes held, the next search
        // starts at 300.
        const size_t have = end_ - at_;
        if (!refill()) {
            // After a read error the unfinished line is dropped, not passed on as a last line.
            if (failed())
                return false;
            if (end_ == at_)
                return false;  // the end, and no last line without a line end
            line = std::string_view(buffer_.data() + at_, end_ - at_);
            at_ = end_;
            break;
        }
        searched = at_ + have;
    }
    // Takes off one CR at most, also from a last line without an LF.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line_number_++;
    // Catches what the test above lets by: 65537 bytes with no CR among them, or a long line whose
    // LF was already in the buffer.
    if (line.size() > longest_input_line)
        return refuse_long_line();
    return true;
}

bool InputLines::refuse_long_line()
{
    error_ = message("line longer than " + std::to_string(longest_input_line) +
                     " bytes; not a star catalogue line");
    return false;
}

std::string InputLines::message(const std::string& what) const
{
    return message(line_number_, what);
}

std::string InputLines::message(long line, const std::string& what) const
{
    const long before = line_base_ ? line_base_() : 0;
    return name_ + ":" + std::to_string(before + line) + ": " + what;
}

bool is_blank_or_comment(std::string_view line)
{
    // The first character that is not white space decides, so an indented "#" is a comment and one
    // after data is not. An empty line counts as blank.
    for (const char c : line) {
        if (c == '#')
            return true;
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    }
    return true;
}

}  // namespace katalog

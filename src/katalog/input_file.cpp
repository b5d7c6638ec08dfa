/*
 * Hands out a file, or a text held in memory, line by line without the line ends. next() copies
 * from text_ at position at_ and calls refill() for another block when it finds no LF there. A
 * read error or an overlong line is recorded in error_, and line_number_ supplies the place for
 * messages.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t read_size = 65536;
}

InputLines::~InputLines()
{
    if (file_)
        std::fclose(file_);
}

bool InputLines::open(const std::string& name, std::string& error)
{
    name_ = name;
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void InputLines::open_text(const std::string& name, const std::string& text)
{
    name_ = name;
    text_ = text;
    // With end_ set refill() returns false at once, so next() serves this text alone.
    end_ = true;
}

bool InputLines::refill()
{
    if (end_ || !file_)
        return false;
    // Drop what was taken, keep the rest, read one more block behind it.
    text_.erase(0, at_);
    at_ = 0;
    const size_t old_size = text_.size();
    text_.resize(old_size + read_size);
    const size_t n = std::fread(text_.data() + old_size, 1, read_size, file_);
    // Cuts off the zero bytes resize() added beyond what fread() delivered, which would otherwise
    // pass for file content.
    text_.resize(old_size + n);
    if (n < read_size) {
        if (std::ferror(file_))
            error_ = "cannot read " + name_ + ": " + std::strerror(errno);
        end_ = true;
    }
    return n > 0;
}

bool InputLines::next(std::string& line)
{
    if (failed())
        return false;
    line.clear();
    for (;;) {
        // Taken anew on each pass, since refill() changes both text_ and at_.
        const char* start = text_.data() + at_;
        const size_t left = text_.size() - at_;
        const void* lf = std::memchr(start, '\n', left);
        const size_t take = lf ? size_t((const char*)lf - start) : left;
        // Tested before appending, so input without line ends cannot grow line without bound. A
        // line one byte too long with no CR still passes here and is refused after the CR check
        // below.
        if (line.size() + take > longest_input_line + 1) {  // + 1: a CR before the LF
            line_number_++;
            return refuse_long_line(line);
        }
        line.append(start, take);
        at_ += take;
        if (lf) {
            at_++;  // the LF
            break;
        }
        if (!refill()) {
            if (failed())
                return false;
            if (line.empty())
                return false;  // the end, and no last line without a line end
            break;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    line_number_++;
    if (line.size() > longest_input_line)
        return refuse_long_line(line);
    return true;
}

bool InputLines::refuse_long_line(std::string& line)
{
    error_ = message("line longer than " + std::to_string(longest_input_line) +
                     " bytes; not a star catalogue line");
    line.clear();
    return false;
}

std::string InputLines::message(const std::string& what) const
{
    return message(line_number_, what);
}

std::string InputLines::message(long line, const std::string& what) const
{
    return name_ + ":" + std::to_string(line) + ": " + what;
}

bool is_blank_or_comment(const std::string& line)
{
    // A "#" behind leading blanks still makes a comment, and an empty line counts as blank.
    const auto first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

#include "io/file_reader.h"

#include "io/read_some.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc {

#if TALVEX_READS_RECORDS

namespace {

bool processor_reads_records()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

}  // namespace

bool FileReader::reads_records_ = processor_reads_records();

void FileReader::read_records(bool on) { reads_records_ = on && processor_reads_records(); }

#else

void FileReader::read_records(bool) {}

#endif


bool FileReader::open(const char* name)
{
    close();
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return false;
    }
    fd_ = fd;
    rereadable_ = S_ISREG(st.st_mode);
    pos_ = len_ = limit_ = 0;
    std::memset(bytes_, 0, front + padding);
    pushed_ = none;
    forget_ahead();
    eof_ = failed_ = false;
    start_ = counted_to_ = 0;
    unended_ = 0;
    counted_ = 0;
    last_counted_ = none;
    return true;
}

void FileReader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int FileReader::get_slowly()
{
    if (pushed_ != none) {
        const int c = pushed_;
        pushed_ = none;
        limit_ = len_;
        return c;
    }
    if (pos_ == len_ && !fill())
        return end;
    return buf()[pos_++];
}

void FileReader::push(int c)
{
    pushed_ = c & 0xFF;
    limit_ = 0;
    forget_ahead();
}

bool FileReader::fill()
{
    forget_ahead();
    if (fd_ >= 0) {
        if (len_ > 0) {
            // A buffer that cannot be read again is counted before it goes.
            if (!rereadable_)
                count_lines(buf(), len_);
            start_ += len_;
            pos_ = len_ = limit_ = 0;
        }
        ssize_t n = read_some(fd_, buf(), buffer_size);
        if (n > 0 && !rereadable_ && !line_ended_in_time(int(n)))
            n = -1;  // an endless line: no catalogue, as if the read failed
        if (n > 0) {
            pos_ = 0;
            len_ = limit_ = int(n);
            std::memset(buf() + len_, 0, padding);
            return true;
        }
        std::memset(buf(), 0, padding);
        if (n < 0)
            failed_ = true;
    }
    eof_ = true;
    return false;
}

bool FileReader::line_ended_in_time(int n)
{
    // The bytes behind the buffer's last line end (usually a few: the scan
    // from its end is short).
    const unsigned char* bytes = buf();
    int i = n;
    while (i > 0 && bytes[i - 1] != '\n' && bytes[i - 1] != '\r')
        i--;
    unended_ = i > 0 ? n - i : unended_ + n;
    return unended_ <= longest_line;
}

namespace {

// Line ends among n bytes, the byte before them being `before`: a CR ends a
// line, and an LF ends one unless it follows a CR.
long line_ends(const unsigned char* bytes, long n, int before)
{
    if (n <= 0)
        return 0;
    const long first = bytes[0] == '\r' || (bytes[0] == '\n' && before != '\r');
    // Branch-free, so that the compiler can take many bytes at a time.
    unsigned long ends = 0;
    for (long i = 1; i < n; i++)
        ends += unsigned(bytes[i] == '\r') | (unsigned(bytes[i] == '\n') & unsigned(bytes[i - 1] != '\r'));
    return first + long(ends);
}

}  // namespace

void FileReader::count_lines(const unsigned char* bytes, long n) const
{
    if (n <= 0)
        return;
    counted_ += line_ends(bytes, n, last_counted_);
    last_counted_ = bytes[n - 1];
    counted_to_ += n;
}

void FileReader::count_lines_before() const
{
    // The bytes between the count and the buffer are read again, a part at
    // a time. Should the file have become shorter meanwhile, its lines are
    // counted as far as it goes.
    unsigned char part[16384];
    while (counted_to_ < start_) {
        const size_t want = size_t(std::min<long long>(start_ - counted_to_, sizeof part));
        const ssize_t n = read_some_at(fd_, part, want, off_t(counted_to_));
        if (n <= 0) {
            counted_to_ = start_;
            last_counted_ = none;
            return;
        }
        count_lines(part, n);
    }
}

long FileReader::line() const
{
    if (counted_to_ < start_ && fd_ >= 0)
        count_lines_before();
    return 1 + counted_ + line_ends(buf(), pos_, last_counted_);
}

}  // namespace pc

// The converter's gzip input (src/katalog/input/byte_source.cpp): whatever the
// bytes, reading never goes wrong, inflating on a thread of its own reads
// what inflating in line reads, and a stream that reads to its end gives
// back exactly the text that was compressed.
//
// The first byte chooses what the rest is: 0 the bytes of a file as they are
// (behind gzip's magic bytes), 1 a text compressed as one to three gzip
// members, 2 the same cut short, 3 the same with one byte changed; bytes 1
// and 2 say where to cut or change, byte 3 how many members.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "katalog/input/byte_source.h"
#include "checks.h"
#include "katalog/input/input_file.h"

using namespace katalog;

namespace fuzz {

namespace {

std::string gzip_members(const std::string& text, int members)
{
    std::string out;
    const size_t step = text.size() / size_t(members) + 1;
    for (size_t at = 0; at == 0 || at < text.size(); at += step) {
        const std::string part = text.substr(at, step);
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        std::string member(deflateBound(&z, uLong(part.size())) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        z.avail_in = uInt(part.size());
        z.next_out = reinterpret_cast<Bytef*>(member.data());
        z.avail_out = uInt(member.size());
        deflate(&z, Z_FINISH);
        member.resize(z.total_out);
        deflateEnd(&z);
        out += member;
    }
    return out;
}

// A descriptor holding the bytes, read from its start.
int file_of(const std::string& bytes)
{
    const int fd = ::memfd_create("fuzz", 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

struct Read {
    bool ok;
    std::string bytes, error;
};

Read read_all(const std::string& file, bool threaded)
{
    auto source = open_byte_source(file_of(file), "f.gz", nullptr, threaded);
    Read r{true, "", ""};
    char buffer[4093];  // odd, so blocks and reads fall out of step
    for (;;) {
        size_t got = 0;
        if (!source->read(buffer, sizeof buffer, got, r.error)) {
            r.ok = false;
            return r;
        }
        if (got == 0)
            return r;
        r.bytes.append(buffer, got);
    }
}

}  // namespace

std::string check_katalog_gzip(const uint8_t* data, size_t size)
{
    if (size < 4)
        return "";
    const int mode = data[0] % 4;
    const size_t where = size_t(data[1]) << 8 | data[2];
    const int members = 1 + data[3] % 3;
    const std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string file;
    switch (mode) {
    case 0:
        file = "\x1f\x8b" + rest;
        break;
    case 1:
        file = gzip_members(rest, members);
        break;
    case 2:
        file = gzip_members(rest, members);
        file.resize(where % (file.size() + 1));
        break;
    default:
        file = gzip_members(rest, members);
        file[where % file.size()] = char(file[where % file.size()] ^ (data[3] | 1));
        break;
    }
    // Without gzip's two magic bytes (cut before them, or one of them
    // changed) the file is read as it is.
    const bool plain = file.size() < 2 || (unsigned char)file[0] != 0x1f ||
                       (unsigned char)file[1] != 0x8b;
    const Read inline_read = read_all(file, false);
    const Read threaded = read_all(file, true);
    if (inline_read.ok != threaded.ok || inline_read.bytes != threaded.bytes ||
        inline_read.error != threaded.error)
        return "threaded inflating reads otherwise: " + inline_read.error + " / " + threaded.error;
    if (plain) {
        if (!inline_read.ok || inline_read.bytes != file)
            return "a file without gzip's magic is not read as it is";
        return "";
    }
    if (mode == 1 && !inline_read.ok)
        return "an intact stream fails: " + inline_read.error;
    // Cut just after a member, the stream is whole: the members before it.
    if (mode == 2 && inline_read.ok && rest.compare(0, inline_read.bytes.size(), inline_read.bytes) != 0)
        return "a stream cut after a member gives other bytes than its members held";
    if ((mode == 1 || mode == 3) && inline_read.ok && inline_read.bytes != rest)
        return "a stream read to its end gives other bytes than were compressed";
    if (!inline_read.ok && inline_read.error.find("f.gz: ") != 0)
        return "a message that does not name the file: " + inline_read.error;
    if (mode == 2 && !inline_read.ok &&
        inline_read.error.find("gzip data cut short at byte " + std::to_string(file.size()) +
                               " ") == std::string::npos &&
        inline_read.error.find("damaged gzip data") == std::string::npos)
        return "a cut stream told otherwise: " + inline_read.error;

    // The lines read through it are the lines of the text.
    if (mode == 1) {
        InputLines packed, plain;
        std::string error;
        const int fd = file_of(file);
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        if (!packed.open(name, error)) {
            ::close(fd);
            return "";
        }
        plain.open_text(name, rest);
        std::string_view a, b;
        for (;;) {
            const bool more_a = packed.next(a), more_b = plain.next(b);
            if (more_a != more_b || (more_a && a != b))
                return "the lines of the gzip stream differ from the text's";
            if (!more_a)
                break;
        }
        if (packed.error() != plain.error())
            return "the lines end otherwise: " + packed.error() + " / " + plain.error();
        ::close(fd);
    }
    return "";
}

}  // namespace fuzz

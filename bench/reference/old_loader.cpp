#include "reference/old_loader.h"

#include "pc/dos/pc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace old_loader {

namespace {

// Significant digits kept of a mantissa. Any float halfway point has fewer, so
// the digits dropped beyond them only matter as "something non-zero follows",
// which one extra sticky digit keeps.
constexpr int kept_digits = 200;

}  // namespace

bool FileReader::open(const char* name)
{
    close();
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    pos_ = len_ = 0;
    buf_[0] = 0;
    pushed_ = none;
    eof_ = failed_ = false;
    lines_before_ = 0;
    last_before_ = none;
    return true;
}

void FileReader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool FileReader::fill()
{
    if (fd_ >= 0) {
        if (len_ > 0) {
            lines_before_ += line_ends(len_);
            last_before_ = buf_[len_ - 1];
            pos_ = len_ = 0;
        }
        ssize_t n;
        do
            n = ::read(fd_, buf_, buffer_size);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            pos_ = 0;
            len_ = int(n);
            buf_[len_] = 0;
            return true;
        }
        buf_[0] = 0;
        if (n < 0)
            failed_ = true;
    }
    eof_ = true;
    return false;
}

void FileReader::unget(int c)
{
    if (c == end)
        return;
    eof_ = false;
    // The byte pushed back is the one just read: step back over it.
    if (pos_ > 0 && buf_[pos_ - 1] == (c & 0xFF)) {
        pos_--;
        return;
    }
    pushed_ = c & 0xFF;
}

long FileReader::line_ends(int n) const
{
    // A CR ends a line; an LF ends one unless it follows a CR.
    if (n <= 0)
        return 0;
    long count = buf_[0] == '\r' || (buf_[0] == '\n' && last_before_ != '\r');
    // Branch-free, so that the compiler can take many bytes at a time.
    unsigned ends = 0;
    for (int i = 1; i < n; i++)
        ends += unsigned(buf_[i] == '\r') | (unsigned(buf_[i] == '\n') & unsigned(buf_[i - 1] != '\r'));
    return count + ends;
}

long FileReader::line() const
{
    return 1 + lines_before_ + line_ends(pos_);
}

int FileReader::skip_space()
{
    int c = get();
    while (is_space(c))
        c = get();
    return c;
}

int FileReader::skip_space_and_sign(bool& negative)
{
    int c = skip_space();
    negative = c == '-';
    if (c == '+' || c == '-')
        c = get();
    return c;
}

bool FileReader::read_any_float(float& value)
{
    bool negative;
    int c = skip_space_and_sign(negative);

    // The number is mantissa x 10^exponent, mantissa an integer of at most
    // kept_digits significant digits (plus a sticky one). The first 19
    // digits are also summed up, for the common short numbers.
    char text[kept_digits + 32];
    int digits = 0;
    uint64_t small = 0;
    bool sticky = false;
    bool any = false;
    long exponent = 0;
    while (is_digit(c)) {
        any = true;
        if (digits == 0 && c == '0') {
        } else if (digits < kept_digits) {
            if (digits < 19)
                small = small * 10 + uint64_t(c - '0');
            text[digits++] = char(c);
        } else {
            exponent++;
            sticky |= c != '0';
        }
        c = get();
    }
    if (c == '.') {
        c = get();
        while (is_digit(c)) {
            any = true;
            if (digits == 0 && c == '0') {
                exponent--;
            } else if (digits < kept_digits) {
                if (digits < 19)
                    small = small * 10 + uint64_t(c - '0');
                text[digits++] = char(c);
                exponent--;
            } else {
                sticky |= c != '0';
            }
            c = get();
        }
    }
    if (!any) {
        unget(c);
        return false;
    }
    if (c == 'e' || c == 'E') {
        c = get();
        bool exponent_negative = false;
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            c = get();
        }
        long e = 0;
        while (is_digit(c)) {
            if (e < 100000000)
                e = e * 10 + (c - '0');
            c = get();
        }
        exponent += exponent_negative ? -e : e;
    }
    unget(c);

    // A mantissa of at most 24 bits and a power of ten that a float holds
    // exactly: one float multiplication or division rounds correctly.
    static const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (digits <= 19 && small <= (uint64_t(1) << 24) && exponent >= -10 && exponent <= 10) {
        const float m = float(small);
        const float v = exponent >= 0 ? m * powers[exponent] : m / powers[-exponent];
        value = negative ? -v : v;
        return true;
    }

    const float zero = negative ? -0.0f : 0.0f;
    const float infinity = negative ? -std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::infinity();
    if (digits == 0) {
        value = zero;
        return true;
    }
    if (sticky) {
        text[digits++] = '1';
        exponent--;
    }
    // Decimal magnitude: the value lies in [10^(m-1), 10^m).
    const long magnitude = exponent + digits;
    if (magnitude > 40) {
        value = infinity;
        return true;
    }
    if (magnitude < -50) {
        value = zero;
        return true;
    }
    // "123e-2" reads as 1.23.
    text[digits] = 'e';
    char* last = std::to_chars(text + digits + 1, text + sizeof text, exponent).ptr;
    float parsed = 0;
#if defined(__EMSCRIPTEN__)
    // The web build's C++ library has no floating-point from_chars; strtof
    // rounds the same digits the same way (it always works in the "C" locale
    // there).
    *last = '\0';  // the exponent leaves room for it
    parsed = std::strtof(text, nullptr);
#else
    const auto result = std::from_chars(text, last, parsed, std::chars_format::scientific);
    if (result.ec == std::errc::result_out_of_range)
        parsed = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
#endif
    value = negative ? -parsed : parsed;
    return true;
}

bool FileReader::read_any_int(int16_t& value)
{
    bool negative;
    int c = skip_space_and_sign(negative);
    bool any = false;
    long n = 0;
    while (is_digit(c)) {
        any = true;
        if (n <= 32768)
            n = n * 10 + (c - '0');
        c = get();
    }
    unget(c);
    if (!any)
        return false;
    if (negative)
        n = -n;
    value = int16_t(std::clamp<decltype(n)>(n, -32768, 32767));
    return true;
}


// src/program/viewer.cpp

namespace {

// Counts are 16 bits wide: no count grows beyond this.
constexpr int most_records = 32767;

// DOS's end-of-text mark, which some editors leave at the end of a file.
constexpr int end_of_text = 0x1A;

// A line ends at a CR, at an LF, or at a CR LF pair: whatever editor wrote
// the catalogue (DOS, Unix or the old Macintosh), its lines read the same.
bool line_end(int c) { return c == '\r' || c == '\n'; }

}  // namespace

void readln(FileReader& vstup, unsigned char* s, int poc)
{
    int n = 0;
    for (;;) {
        const int c = vstup.get();
        if (c == FileReader::end)
            break;
        if (line_end(c)) {
            // Left for the header loop, which so ends at the title's line
            // end in every form, and for the separators after it.
            vstup.unget(c);
            break;
        }
        if (n >= poc)
            break;  // a title too long: the byte past it is dropped
        s[n++] = (unsigned char)c;
    }
    s[n++] = '\n';
    s[n] = 0;
}

void readln(FileReader& vstup)
{
    int c;
    do
        c = vstup.get();
    while (!line_end(c) && c != FileReader::end);
}

int16_t nacti(bod* co, const unsigned char* soubor, int16_t pocet, int16_t krok)
{
    const char* jmeno = (const char*)soubor;
    pc::cprintf("Nacitam ze souboru: %s\n\n\n", jmeno);

    FileReader vstup;
    if (!vstup.open(jmeno)) {
        pc::cprintf("Chyba pri otevirani souboru %s", jmeno);
        return 0;
    }
    if (pocet <= 0) {
        pc::cprintf("Spatne zadana velikost pole");
        return 0;
    }

    // Header: the title line. A '#' line after it is a comment (a dot), unless
    // the title was cut at 256 bytes: then the byte after the one dropped
    // decides.
    unsigned char s[258];
    int c = vstup.get();
    while (c == '#') {
        readln(vstup, s, 256);
        pc::cprintf("%s", (const char*)s);
        c = vstup.get();
    }
    vstup.unget(c);

    int i = 0;  // sampling points passed, also beyond the table
    int j = 0;  // records since the last sampling point
    int k = 0;  // complete records
    long vynechane = 0;        // lines skipped for text that is no number
    long prvni_vynechany = 0;  // the first of them

    while (!vstup.eof()) {
        // Separators and comment lines.
        for (;;) {
            c = vstup.get();
            if (c == '\r' || c == '\n' || c == ' ')
                continue;
            if (c == '#') {
                readln(vstup);
                pc::cprintf(".");
                continue;
            }
            vstup.unget(c);
            break;
        }

        float x, y, z;
        int16_t h;
        if (vstup.read_float(x) && vstup.read_float(y) && vstup.read_float(z) && vstup.read_int(h)) {
            if (k < most_records) {
                if (j >= krok) {
                    if (i < pocet)
                        co[i] = bod{x * 1000.0f, y * 1000.0f, z * 1000.0f};
                    if (i < most_records)
                        i++;
                    j = 0;
                }
                j++;
                k++;
            }
            continue;
        }

        // No record: the numbers read are dropped. Where the reading stopped
        // decides what comes next.
        c = vstup.get();
        if (c == FileReader::end || c == end_of_text)
            break;
        vstup.unget(c);
        if (c == '#')
            continue;  // a comment line, taken by the next pass
        // Text that is no number: the rest of its line is skipped. Its line
        // is counted only for the first such line (counting scans the buffer).
        if (vynechane == 0)
            prvni_vynechany = vstup.line();
        readln(vstup);
        vynechane++;
    }

    if (i >= pocet)
        co[pocet - 1] = bod{0, 0, 0};
    const bool chyba_cteni = vstup.failed();
    vstup.close();

    // A file that could not be read to its end is not a catalogue loaded.
    if (chyba_cteni) {
        pc::cprintf("\nChyba pri cteni souboru %s", jmeno);
        return 0;
    }

    if (vynechane > 0)
        pc::cprintf("\nChybnych radku vynechano: %ld (prvni z nich je radek %ld)", vynechane,
                    prvni_vynechany);
    return int16_t(k);
}

}  // namespace old_loader

// The star viewer: catalogue loader, mode switches and point plotter.
#include "program/viewer.h"

#include <cmath>

namespace {

// Counts are 16 bits wide: no count grows beyond this.
constexpr int most_records = 32767;

// DOS's end-of-text mark, which some editors leave at the end of a file.
constexpr int end_of_text = 0x1A;

// A line ends at a CR, at an LF, or at a CR LF pair: whatever editor wrote
// the catalogue (DOS, Unix or the old Macintosh), its lines read the same.
bool line_end(int c) { return c == '\r' || c == '\n'; }

}  // namespace

void readln(pc::FileReader& vstup, unsigned char* s, int poc)
{
    int n = 0;
    for (;;) {
        const int c = vstup.get();
        if (c == pc::FileReader::end)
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

void readln(pc::FileReader& vstup)
{
    int c;
    do
        c = vstup.get();
    while (!line_end(c) && c != pc::FileReader::end);
}

int16_t nacti(bod* co, const unsigned char* soubor, int16_t pocet, int16_t krok)
{
    const char* jmeno = (const char*)soubor;
    pc::cprintf("Nacitam ze souboru: %s\n\n\n", jmeno);

    pc::FileReader vstup;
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
        if (c == pc::FileReader::end || c == end_of_text)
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

void init_vga()
{
    REGS r = {};
    r.x.ax = 0x0013;
    pc::int86(0x10, &r, &r);
}

void close_vga()
{
    REGS r = {};
    r.x.ax = 0x0003;
    pc::int86(0x10, &r, &r);
}

namespace {

constexpr int sx = 160;
constexpr int sy = 100;

}  // namespace

// Where a projected point lands in the frame, or false when it is not drawn:
// at or behind the depth limit, off the screen by any amount (the test is
// made on the truncated values before they become integers), column 0 or
// row 0, or with a coordinate that is not finite.
bool misto(const obod& o, int& offset)
{
    if (!(o.z > -500.0f) || !std::isfinite(o.z))
        return false;
    const double gx = std::trunc(sx + double(o.x));
    const double gy = std::trunc(sy - double(o.y));
    if (!(gx > 0 && gx < pc::frame_width && gy > 0 && gy < pc::frame_height))
        return false;
    offset = int(gx) + pc::frame_width * int(gy);
    return true;
}

// The colour of a depth: the integer part of depth / 1000, modulo 256.
unsigned char barva(float z)
{
    const double n = std::trunc(double(z) * 0.001);
    return (unsigned char)int(std::fmod(n, 256.0));
}

void kresli(const obod* O, int poc)
{
    int offset;
    for (int i = 0; i < poc; i++)
        if (misto(O[i], offset))
            pc::vmem[offset] = barva(O[i].z);
}

void kresli(const obod* O, int b, int poc)
{
    int offset;
    for (int i = 0; i < poc; i++)
        if (misto(O[i], offset))
            pc::vmem[offset] = (unsigned char)(b & 0xFF);
}

/*
 * Derives colour depth and glyphs from strings passed in, so the choice itself reads no
 * environment; the locale test does, and its result is meant as the last argument. Glyphs and
 * depth are settled separately: TERM=linux with COLORTERM=truecolor gets ASCII dots in 24-bit
 * colour.
 */
#include "pc/terminal/braille/terminal_look.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

bool ends_with(const char* text, const char* end)
{
    // Without the length test first, text + n - m would point before a shorter text.
    const size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

// TERM is the terminal's name, or that name and its variants: vt100,
// vt220-8bit, linux-16color.
bool names(const char* term, const char* name)
{
    const size_t n = std::strlen(name);
    // vt220 counts as vt, but vtx does not.
    return std::strncmp(term, name, n) == 0 &&
           (term[n] == '\0' || term[n] == '-' || std::isdigit((unsigned char)term[n]));
}

// Text consoles (and terminals that take their names): 16 colours, and
// fonts without Braille.
constexpr const char* consoles[] = {"linux", "vt", "ansi", "cons25"};

}  // namespace

TerminalLook terminal_look(const char* no_color, const char* colorterm, const char* term, bool utf8_locale)
{
    TerminalLook look;
    if (!utf8_locale)
        look.glyphs = Glyphs::ascii;
    if (!term)
        term = "";
    bool console = false;
    for (const char* name : consoles)
        console = console || names(term, name);
    if (console)
        look.glyphs = Glyphs::ascii;

    // The first match wins, so the order is the precedence: linux-m has no colour although it is a
    // console.
    if (no_color && *no_color)
        look.depth = ColourDepth::none;
    else if ((colorterm && (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0)) ||
             ends_with(term, "-direct"))
        look.depth = ColourDepth::direct;
    else if (ends_with(term, "-mono") || ends_with(term, "-m"))
        look.depth = ColourDepth::none;
    else if (console || ends_with(term, "-16color") || ends_with(term, "-8color"))
        look.depth = ColourDepth::ansi16;
    return look;
}

bool locale_is_utf8()
{
    // A locale object of its own leaves the program's current locale as it is.
    if (const locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
        // Compared before freelocale, which may invalidate the returned string.
        const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        freelocale(locale);
        return utf8;
    }
    // Not installed: the first of the variables that is set names it.
    const char* name = nullptr;
    // An empty value counts as unset. The search stops at the first value, so LC_ALL=de_DE gives
    // false even with LANG=en_US.UTF-8.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    return name && (strcasestr(name, "utf-8") || strcasestr(name, "utf8"));
}

}  // namespace pc

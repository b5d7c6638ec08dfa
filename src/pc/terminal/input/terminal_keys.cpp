#include "pc/terminal/input/terminal_keys.h"

#include "pc/config/key_map.h"
#include "pc/config/utf8.h"

namespace pc {

namespace {


// Numbers in sequences beyond this read as this: far beyond any key or cell.
constexpr int largest_number = 99999;

int with_digit(int value, uint8_t digit)
{
    const int more = value * 10 + (digit - '0');
    return more > largest_number ? largest_number : more;
}

// Parameters of a control sequence: up to four numbers separated by ';'
// (sub-parameters after ':' are ignored). Returns how many were given.
int parse_parameters(const uint8_t* p, int n, int* out, int max)
{
    int count = 0;
    int value = 0;
    bool in_sub = false;
    bool any = false;
    for (int i = 0; i < n; i++) {
        const uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (!in_sub)
                value = with_digit(value, c);
            any = true;
        } else if (c == ':') {
            in_sub = true;
        } else if (c == ';') {
            if (count < max)
                out[count] = value;
            count++;
            value = 0;
            in_sub = false;
            any = true;
        }
    }
    if (any) {
        if (count < max)
            out[count] = value;
        count++;
    }
    return count;
}

// The numbers of an SGR mouse report: exactly three of digits, separated by
// ';'. Anything else is no report.
bool parse_mouse_report(const uint8_t* p, int n, int* out)
{
    int count = 0;
    int i = 0;
    while (count < 3) {
        if (i >= n || p[i] < '0' || p[i] > '9')
            return false;
        int value = 0;
        for (; i < n && p[i] >= '0' && p[i] <= '9'; i++)
            value = with_digit(value, p[i]);
        out[count++] = value;
        if (count < 3) {
            if (i >= n || p[i] != ';')
                return false;
            i++;
        }
    }
    return i == n;
}

// The scan code of a key of the PC's table (pc/key_map.h).
uint8_t scan_of(const char* name) { return find_named_key(name)->code; }

// CSI n ~ : the editing and function keys.
struct TildeKey {
    int number;
    const char* name;
};
constexpr TildeKey tilde_keys[] = {
    {1, "Home"},  {7, "Home"},  {2, "Insert"}, {3, "Delete"}, {4, "End"},  {8, "End"},
    {5, "PageUp"}, {6, "PageDown"}, {11, "F1"}, {12, "F2"},   {13, "F3"},  {14, "F4"},
    {15, "F5"},   {17, "F6"},   {18, "F7"},    {19, "F8"},    {20, "F9"},  {21, "F10"},
    {23, "F11"},  {24, "F12"},
};

uint8_t tilde_key(int n)
{
    for (const TildeKey& k : tilde_keys)
        if (k.number == n)
            return scan_of(k.name);
    return 0;
}

// The final byte of CSI or SS3 letter keys (arrows, Home, End, F1-F4).
struct LetterKey {
    uint8_t letter;
    const char* name;
};
constexpr LetterKey letter_keys[] = {
    {'A', "ArrowUp"}, {'B', "ArrowDown"}, {'C', "ArrowRight"}, {'D', "ArrowLeft"}, {'H', "Home"},
    {'F', "End"},     {'P', "F1"},        {'Q', "F2"},         {'R', "F3"},        {'S', "F4"},
};

uint8_t letter_key(uint8_t c)
{
    if (c == 'Z')
        return scan::shift_tab;
    for (const LetterKey& k : letter_keys)
        if (k.letter == c)
            return scan_of(k.name);
    return 0;
}

// The Linux console's F1-F5: ESC [ [ A .. E.
constexpr const char* linux_function_keys[] = {"F1", "F2", "F3", "F4", "F5"};

}  // namespace

void TerminalKeys::feed(uint8_t byte, KeyQueue& keys)
{
    bool again = true;
    while (again)
        take(tokens_.feed(byte, again), keys);
    // A character being collected is broken by any sequence.
    if (tokens_.pending())
        utf8_need_ = 0;
}

void TerminalKeys::take(const EscapeToken& token, KeyQueue& keys)
{
    switch (token.kind) {
    case EscapeToken::Kind::none:
    case EscapeToken::Kind::apc:  // a kitty graphics answer: no key is in it
        return;
    case EscapeToken::Kind::byte:
        take_byte(token.final_byte, keys);
        return;
    case EscapeToken::Kind::typed:
        // What looked like the start of a sequence was typed keys; a mouse
        // report cut short was not.
        if (token.length >= 3 && token.bytes[1] == '[' && token.bytes[2] == '<')
            return;
        for (int i = 0; i < token.length; i++)
            keys.push(token.bytes[i]);
        return;
    case EscapeToken::Kind::csi:
        finish_csi(token.bytes, token.length, token.final_byte, keys);
        return;
    case EscapeToken::Kind::ss3:
        if (const uint8_t code = letter_key(token.final_byte))
            keys.push_extended(code);
        return;
    case EscapeToken::Kind::linux_function:
        // The Linux console's F1-F5: ESC [ [ A .. E.
        if (token.final_byte >= 'A' && token.final_byte <= 'E')
            keys.push_extended(scan_of(linux_function_keys[token.final_byte - 'A']));
        return;
    }
}

void TerminalKeys::take_byte(uint8_t byte, KeyQueue& keys)
{
    if (utf8_need_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_[utf8_have_++] = byte;
            if (utf8_have_ == utf8_need_) {
                utf8_need_ = 0;
                // Characters beyond one byte have no DOS code and are
                // dropped; so are the longer forms of small codes (F0 80 80
                // 80 is no NUL).
                char32_t code = 0;
                if (utf8_decode(utf8_, size_t(utf8_have_), code) > 0 && code < 256)
                    keys.push(uint8_t(code));
            }
            return;
        }
        // A broken character: what was collected is dropped, the byte read
        // anew.
        utf8_need_ = 0;
    }
    const int length = utf8_length(byte);
    if (length > 1) {
        utf8_[0] = byte;
        utf8_have_ = 1;
        utf8_need_ = length;
        return;
    }
    if (byte >= 0x80)
        return;  // a stray continuation or an invalid lead byte
    if (byte == 0) {
        // Ctrl+Space (Ctrl+@): the BIOS gives 0 and scan code 3, so a lone 0
        // never makes the next key look like an extended one.
        keys.push_extended(3);
        return;
    }
    keys.push(byte == 0x7F ? 8 : byte);  // the Backspace key sends DEL
}

void TerminalKeys::finish_csi(const uint8_t* p, int n, uint8_t final_byte, KeyQueue& keys)
{
    if (n > 0 && p[0] == '<') {
        // SGR mouse report: ESC [ < button ; column ; row M|m
        int v[3] = {0, 0, 0};
        if ((final_byte == 'M' || final_byte == 'm') && parse_mouse_report(p + 1, n - 1, v) &&
            mouse_sink_)
            mouse_sink_(mouse_context_, TerminalMouse{v[0], v[1], v[2], final_byte == 'm'});
        return;
    }
    if (n > 0 && (p[0] < '0' || p[0] > ';'))
        return;  // other private sequences (terminal replies) are not keys
    // The editing and function keys: CSI n ~, with the modifiers as a second
    // parameter (1 + Shift 1, Alt 2, Ctrl 4); rxvt's CSI n ^ is the key with
    // Ctrl, CSI n @ with Ctrl and Shift. The other keys end in a letter
    // (their modifiers make no other key).
    if (final_byte != '~' && final_byte != '^' && final_byte != '@') {
        if (const uint8_t code = letter_key(final_byte))
            keys.push_extended(code);
        return;
    }
    int v[4] = {0, 0, 0, 0};
    const int count = parse_parameters(p, n, v, 4);
    if (count == 0)
        return;
    constexpr int f5 = 15, f6 = 17, shift = 1, alt = 2, ctrl = 4;
    int modifiers = count >= 2 && v[1] > 0 ? v[1] - 1 : 0;
    if (final_byte == '^')
        modifiers |= ctrl;
    else if (final_byte == '@')
        modifiers |= ctrl | shift;
    // Ctrl+F5 (a picture), and Ctrl+F6, Ctrl+Shift+F5 or Ctrl+Alt+F5 (a
    // recording) belong to the host, as in a window. (kitty keeps
    // Ctrl+Shift+F5 for itself; Ctrl+F6 reaches the program there.)
    if (v[0] == f5 || v[0] == f6) {
        const HostKey host = host_key_of(v[0] == f5 ? WindowKeyName::f5 : WindowKeyName::f6, modifiers & ctrl,
                                         modifiers & alt, modifiers & shift);
        if (host != HostKey::none) {
            if (host_sink_)
                host_sink_(host_context_, host);
            return;
        }
    }
    if (const uint8_t code = tilde_key(v[0]))
        keys.push_extended(code);
}

void TerminalKeys::flush(KeyQueue& keys)
{
    take(tokens_.cut(), keys);
    utf8_need_ = 0;
}

}  // namespace pc

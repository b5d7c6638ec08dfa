#include "pc/window/window_keys.h"

#include <SDL_mouse.h>

namespace pc {

namespace {

struct PlainKey {
    SDL_Keycode key;
    uint8_t code;
};

struct ExtendedKey {
    SDL_Keycode key;
    uint8_t scan;
};

// Keys with a code of their own that text input does not bring.
constexpr PlainKey plain_keys[] = {
    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_ESCAPE, 27},
};

constexpr ExtendedKey extended_keys[] = {
    {SDLK_UP, scan::up},
    {SDLK_DOWN, scan::down},
    {SDLK_LEFT, scan::left},
    {SDLK_RIGHT, scan::right},
    {SDLK_HOME, scan::home},
    {SDLK_END, scan::end},
    {SDLK_PAGEUP, scan::page_up},
    {SDLK_PAGEDOWN, scan::page_down},
    {SDLK_INSERT, scan::insert},
    {SDLK_DELETE, scan::del},
    {SDLK_F1, scan::f1},
    {SDLK_F2, scan::f1 + 1},
    {SDLK_F3, scan::f1 + 2},
    {SDLK_F4, scan::f1 + 3},
    {SDLK_F5, scan::f1 + 4},
    {SDLK_F6, scan::f1 + 5},
    {SDLK_F7, scan::f1 + 6},
    {SDLK_F8, scan::f1 + 7},
    {SDLK_F9, scan::f1 + 8},
    {SDLK_F10, scan::f10},
    {SDLK_F11, scan::f11},
    {SDLK_F12, scan::f12},
};

// The keypad with Num Lock off moves the cursor, as on the PC.
constexpr ExtendedKey keypad_keys[] = {
    {SDLK_KP_8, scan::up},       {SDLK_KP_2, scan::down},     {SDLK_KP_4, scan::left},
    {SDLK_KP_6, scan::right},    {SDLK_KP_7, scan::home},     {SDLK_KP_1, scan::end},
    {SDLK_KP_9, scan::page_up},  {SDLK_KP_3, scan::page_down}, {SDLK_KP_0, scan::insert},
    {SDLK_KP_PERIOD, scan::del},
};

bool is_enter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

}  // namespace

HostKey key_pressed(SDL_Keycode key, uint16_t modifiers, KeyQueue& keys)
{
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    if (alt && is_enter(key))
        return HostKey::toggle_full_screen;
    // PrintScreen takes a picture; with Ctrl it starts or stops a recording.
    if (key == SDLK_PRINTSCREEN)
        return ctrl ? HostKey::record : HostKey::screenshot;
    if (key == SDLK_TAB && shift) {
        keys.push_extended(scan::shift_tab);
        return HostKey::none;
    }
    for (const PlainKey& k : plain_keys)
        if (k.key == key) {
            keys.push(k.code);
            return HostKey::none;
        }
    for (const ExtendedKey& k : extended_keys)
        if (k.key == key) {
            keys.push_extended(k.scan);
            return HostKey::none;
        }
    if (!(modifiers & KMOD_NUM))
        for (const ExtendedKey& k : keypad_keys)
            if (k.key == key) {
                keys.push_extended(k.scan);
                return HostKey::none;
            }
    // Ctrl+letter brings no text: its code is the letter's place, 1 to 26.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z)
        keys.push(uint8_t(key - SDLK_a + 1));
    return HostKey::none;
}

void text_typed(const char* utf8, KeyQueue& keys)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        const unsigned char lead = *p;
        int length;
        uint32_t code;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            p++;  // a stray continuation byte or an invalid lead
            continue;
        }
        int i = 1;
        for (; i < length && (p[i] & 0xC0) == 0x80; i++)
            code = (code << 6) | (p[i] & 0x3F);
        if (i < length) {  // cut short: skip what was there
            p += i;
            continue;
        }
        p += length;
        // Overlong forms are not the characters they seem to spell.
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                              (length == 4 && code < 0x10000);
        if (!overlong && code < 256)
            keys.push(uint8_t(code));
    }
}

unsigned button_bit(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

}  // namespace pc

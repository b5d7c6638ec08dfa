/*
 * Turns SDL key presses and typed text into codes in a KeyQueue, and SDL mouse buttons into bits.
 * A press goes through key_pressed, which asks host_key_of first, then tries the two tables in
 * turn, then Ctrl+letter. Plain characters are left to text_typed, so that one press does not
 * queue two codes. Nothing is kept between calls; the caller's queue is all that changes.
 */
#include "pc/window/window_keys.h"

#include <SDL_mouse.h>

#include <cstring>

#include "pc/config/key_map.h"
#include "pc/config/utf8.h"

namespace pc {

namespace {

// The window's keys that are keys of the PC's table (pc/key_map.h).
struct WindowKey {
    SDL_Keycode key;
    const char* name;
};

// A key that also brings text must stay out of this table: its code would be queued twice.
constexpr WindowKey window_keys[] = {
    {SDLK_RETURN, "Enter"},     {SDLK_KP_ENTER, "Enter"},     {SDLK_BACKSPACE, "Backspace"},
    {SDLK_TAB, "Tab"},          {SDLK_ESCAPE, "Escape"},      {SDLK_UP, "ArrowUp"},
    {SDLK_DOWN, "ArrowDown"},   {SDLK_LEFT, "ArrowLeft"},     {SDLK_RIGHT, "ArrowRight"},
    {SDLK_HOME, "Home"},        {SDLK_END, "End"},            {SDLK_PAGEUP, "PageUp"},
    {SDLK_PAGEDOWN, "PageDown"}, {SDLK_INSERT, "Insert"},     {SDLK_DELETE, "Delete"},
    {SDLK_F1, "F1"},            {SDLK_F2, "F2"},              {SDLK_F3, "F3"},
    {SDLK_F4, "F4"},            {SDLK_F5, "F5"},              {SDLK_F6, "F6"},
    {SDLK_F7, "F7"},            {SDLK_F8, "F8"},              {SDLK_F9, "F9"},
    {SDLK_F10, "F10"},          {SDLK_F11, "F11"},            {SDLK_F12, "F12"},
};

// The keypad with Num Lock off moves the cursor, as on the PC.
constexpr WindowKey keypad_keys[] = {
    {SDLK_KP_8, "ArrowUp"},   {SDLK_KP_2, "ArrowDown"}, {SDLK_KP_4, "ArrowLeft"},
    {SDLK_KP_6, "ArrowRight"}, {SDLK_KP_7, "Home"},     {SDLK_KP_1, "End"},
    {SDLK_KP_9, "PageUp"},    {SDLK_KP_3, "PageDown"},  {SDLK_KP_0, "Insert"},
    {SDLK_KP_PERIOD, "Delete"},
};

// Queues the codes of the named key; false when key is not in the table.
template <size_t n>
bool push_named(const WindowKey (&table)[n], SDL_Keycode key, KeyQueue& keys)
{
    // The result is push_named_key's own, so a key found here still counts as not queued when that
    // call returns false.
    for (const WindowKey& k : table)
        if (k.key == key)
            return push_named_key(k.name, keys);
    return false;
}

bool is_enter(SDL_Keycode key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

}  // namespace

HostKey key_pressed(SDL_Keycode key, uint16_t modifiers, KeyQueue& keys)
{
    const bool alt = modifiers & KMOD_ALT;
    const bool ctrl = modifiers & KMOD_CTRL;
    const bool shift = modifiers & KMOD_SHIFT;
    const WindowKeyName name = is_enter(key)                 ? WindowKeyName::enter
                               : key == SDLK_PRINTSCREEN     ? WindowKeyName::print_screen
                               : key == SDLK_F5              ? WindowKeyName::f5
                               : key == SDLK_F6              ? WindowKeyName::f6
                                                             : WindowKeyName::other;
    // Comes before any push, so a host key leaves the queue untouched. F5 and F6 also stand in
    // window_keys and are queued from there when this gives none.
    if (const HostKey host = host_key_of(name, ctrl, alt, shift); host != HostKey::none)
        return host;
    // Has to precede the table, whose Tab entry takes no notice of Shift.
    if (key == SDLK_TAB && shift) {
        keys.push_extended(scan::shift_tab);
        return HostKey::none;
    }
    if (push_named(window_keys, key, keys))
        return HostKey::none;
    // With Num Lock on, these keys bring their digits as text instead.
    if (!(modifiers & KMOD_NUM) && push_named(keypad_keys, key, keys))
        return HostKey::none;
    // Ctrl+letter brings no text: its code is the letter's place, 1 to 26.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z)
        keys.push(uint8_t(key - SDLK_a + 1));
    // Ctrl+C has queued 3 by now; a plain letter has queued nothing and comes through text_typed.
    return HostKey::none;
}

void text_typed(const char* utf8, KeyQueue& keys)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t left = std::strlen(utf8);
    while (left > 0) {
        char32_t code = 0;
        const size_t length = utf8_decode(p, left, code);
        if (length == 0) {
            // A stray or invalid byte, or a character cut short: skipped.
            p++;
            // One byte is passed over and decoding tries again at the next; without this step the
            // loop would not end.
            left--;
            continue;
        }
        p += length;
        left -= length;
        // The test comes before the cast, which would turn U+0141 (321) into 65, an "A". The bytes
        // C3 A9 give 233 and are queued as one code.
        if (code < 256)
            keys.push(uint8_t(code));
    }
}

// SDL numbers the middle button 2 and the right one 3, so shifting a bit by the number would swap
// them.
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

/*
 * Turns Windows' key presses and typed characters into the codes a KeyQueue holds. A press is
 * tried as a host key first, then as Shift+Tab, then in the table of named keys; what matches none
 * queues nothing here and can still arrive through character_typed. A caller asks taken_as_key
 * before queueing a character, or Shift+Tab would count twice.
 */
#include "pc/windows/window/win_keys.h"

#include "pc/config/key_map.h"

namespace pc {

namespace {

// Windows' virtual-key codes (winuser.h) of the keys without a character,
// by the names of the PC's table (pc/config/key_map.h).
struct VirtualKey {
    unsigned vk;
    const char* name;
};

constexpr VirtualKey virtual_keys[] = {
    {0x26, "ArrowUp"},  {0x28, "ArrowDown"}, {0x25, "ArrowLeft"}, {0x27, "ArrowRight"}, {0x24, "Home"},
    {0x23, "End"},      {0x21, "PageUp"},    {0x22, "PageDown"},  {0x2D, "Insert"},     {0x2E, "Delete"},
    {0x70, "F1"},       {0x71, "F2"},        {0x72, "F3"},        {0x73, "F4"},         {0x74, "F5"},
    {0x75, "F6"},       {0x76, "F7"},        {0x77, "F8"},        {0x78, "F9"},         {0x79, "F10"},
    {0x7A, "F11"},      {0x7B, "F12"},
};

constexpr unsigned vk_tab = 0x09, vk_return = 0x0D, vk_snapshot = 0x2C, vk_f5 = 0x74, vk_f6 = 0x75;

}  // namespace

HostKey virtual_key_pressed(unsigned vk, KeyModifiers modifiers, KeyQueue& keys)
{
    const WindowKeyName name = vk == vk_return     ? WindowKeyName::enter
                               : vk == vk_snapshot ? WindowKeyName::print_screen
                               : vk == vk_f5       ? WindowKeyName::f5
                               : vk == vk_f6       ? WindowKeyName::f6
                                                   : WindowKeyName::other;
    // The host's keys must be tested before the table, which also lists F5 and F6: those are
    // queued only when host_key_of does not claim them with the modifiers held.
    if (const HostKey host = host_key_of(name, modifiers.ctrl, modifiers.alt, modifiers.shift); host != HostKey::none)
        return host;
    if (vk == vk_tab && modifiers.shift) {
        keys.push_extended(scan::shift_tab);
        return HostKey::none;
    }
    for (const VirtualKey& k : virtual_keys)
        if (k.vk == vk) {
            push_named_key(k.name, keys);
            break;
        }
    // None means only that the host has nothing to do; a key may or may not have been queued.
    return HostKey::none;
}

void character_typed(unsigned utf16, KeyQueue& keys)
{
    // For example, 0xE9 is queued as it is, while 0x20AC is dropped rather than cut down to 0xAC.
    if (utf16 < 256)
        keys.push(uint8_t(utf16));
}

bool taken_as_key(unsigned utf16, KeyModifiers modifiers)
{
    return (modifiers.alt && utf16 == '\r') || (modifiers.shift && utf16 == '\t');
}

}  // namespace pc

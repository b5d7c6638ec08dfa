/*
 * Keeps one table of named keys and serves it in two forms: as codes pushed into a key queue, and
 * as JSON text. Both read the same rows, so a key added to the table is known to both.
 */
#include "pc/config/key_map.h"

#include "pc/input/key_queue.h"

namespace pc {

// The header's extern declarations give these constants external linkage; without them a const at
// namespace scope would be private to this file.
const NamedKey named_keys[] = {
    {"Enter", 13, false},
    {"Backspace", 8, false},
    {"Tab", 9, false},
    {"Escape", 27, false},
    {"ArrowUp", scan::up, true},
    {"ArrowDown", scan::down, true},
    {"ArrowLeft", scan::left, true},
    {"ArrowRight", scan::right, true},
    {"Home", scan::home, true},
    {"End", scan::end, true},
    {"PageUp", scan::page_up, true},
    {"PageDown", scan::page_down, true},
    {"Insert", scan::insert, true},
    {"Delete", scan::del, true},
    {"F1", scan::f1, true},
    {"F2", scan::f1 + 1, true},
    {"F3", scan::f1 + 2, true},
    {"F4", scan::f1 + 3, true},
    {"F5", scan::f1 + 4, true},
    {"F6", scan::f1 + 5, true},
    {"F7", scan::f1 + 6, true},
    {"F8", scan::f1 + 7, true},
    {"F9", scan::f1 + 8, true},
    {"F10", scan::f10, true},
    {"F11", scan::f11, true},
    {"F12", scan::f12, true},
};
const int named_key_count = int(sizeof named_keys / sizeof named_keys[0]);

const NamedKey* find_named_key(std::string_view name)
{
    // The comparison is exact, including case: "enter" finds nothing.
    for (const NamedKey& k : named_keys)
        if (name == k.name)
            return &k;
    return nullptr;
}

bool push_named_key(std::string_view name, KeyQueue& keys)
{
    const NamedKey* named = find_named_key(name);
    if (!named)
        return false;
    // An unknown name has returned by now, so it leaves the queue unchanged.
    if (named->extended)
        keys.push_extended(named->code);
    else
        keys.push(named->code);
    return true;
}

std::string named_keys_json()
{
    std::string json = "{";
    for (int i = 0; i < named_key_count; i++) {
        const NamedKey& k = named_keys[i];
        // Every row but the first starts with a comma: {"Enter":[13],"Backspace":[8],... Names are
        // not escaped, so they must contain no quotes or backslashes.
        json += (i ? ",\"" : "\"") + std::string(k.name) + "\":[";
        json += k.extended ? "0," + std::to_string(k.code) : std::to_string(k.code);
        json += "]";
    }
    return json + "}";
}

}  // namespace pc

// The PC's keys that have a code of their own but no character: Enter,
// Backspace, Tab, Esc, and the extended keys (arrows, the editing keys, the
// function keys), which arrive as 0 and their BIOS scan code. One table, by
// the names browsers give the keys (KeyboardEvent.key); the window says which
// of its keys is which name, the page reads the table from the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class KeyQueue;

struct NamedKey {
    const char* name;  // "Enter", "ArrowUp", "F1", ...
    uint8_t code;      // the code, or the scan code of an extended key
    bool extended;     // read as 0 and then the scan code
};

extern const NamedKey named_keys[];
extern const int named_key_count;

// The key of that name; nullptr when there is none.
const NamedKey* find_named_key(std::string_view name);

// Queues the codes of the key of that name; false when there is none.
bool push_named_key(std::string_view name, KeyQueue& keys);

// The table as JSON ({"Enter":[13],"ArrowUp":[0,72],...}), for the page.
std::string named_keys_json();

}  // namespace pc

// Placeholder until the SDL window backend lands.
#include "pc/display.h"

namespace pc {

std::unique_ptr<Display> open_window(std::string& why)
{
    why = "no window can be opened";
    return nullptr;
}

}  // namespace pc

#include "pc/display.h"

namespace pc {

std::unique_ptr<Display> open_display(std::string& why) { return open_window(why); }

}  // namespace pc

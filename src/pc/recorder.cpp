// Placeholder until frame pictures land.
#include "pc/recorder.h"

namespace pc {

Recorder::Recorder() {}
void Recorder::frame_shown(const unsigned char*) { count_++; }

}  // namespace pc

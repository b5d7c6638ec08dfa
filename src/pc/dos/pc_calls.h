// Puts a machine in place for the program's calls (pc/pc.h): the start-up
// of each backend makes its machine and hands it here before the program
// runs. The frame the program draws into is pc::vmem.
#pragma once

namespace pc {

class Machine;

// The machine that answers the program's calls from now on (nullptr: none).
void run_on(Machine* machine);

}  // namespace pc

// The web page's entry point: the PC put together from the page's ports,
// and the program's main (compiled as talvex_program_main in this build)
// run on it as it is. Its exit status is handed to the page here, because a
// main that has slept through Asyncify returns to no one who could read it.
#include "pc/core/machine.h"
#include "pc/dos/pc.h"
#include "pc/dos/pc_calls.h"
#include "pc/web/page_bridge.h"
#include "pc/web/web_ports.h"

int talvex_program_main();

int main()
{
    // The page has no environment: the host's settings are as they come,
    // but for the autopilot, which the page's address may ask for, and the
    // attract mode: a minute without a key at the key wait, and the
    // autopilot flies until the user takes over.
    pc::HostSettings settings;
    uint32_t autopilot[4] = {};
    talvex_page_autopilot(autopilot);
    settings.autopilot = autopilot[0] != 0;
    settings.autopilot_seed_given = autopilot[1] != 0;
    settings.autopilot_seed = autopilot[2];
    settings.attract_after_ms = autopilot[3];
    pc::PageConsole console;
    pc::PageKeys keys;
    pc::PageClock clock;
    pc::PageScreens screens;
    pc::PageCaptures captures;
    pc::start_page();
    pc::Machine machine(settings, pc::Ports{console, keys, clock, screens, captures}, pc::vmem);
    pc::run_on(&machine);
    const int status = talvex_program_main();
    pc::run_on(nullptr);
    talvex_page_ended(status);
    return status;
}

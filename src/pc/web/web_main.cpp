// The web page's entry point: the PC put together from the page's ports,
// and the program's main (compiled as talvex_program_main in this build)
// run on it as it is. Its exit status is handed to the page here, because a
// main that has slept through Asyncify returns to no one who could read it.
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_calls.h"
#include "pc/web/page_bridge.h"
#include "pc/web/web_ports.h"

int talvex_program_main();

int main()
{
    // The page has no environment: the host's settings are as they come.
    const pc::HostSettings settings;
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

// The web page's entry point. The program's main (compiled as talvex_program_main
// in this build) runs as it is; its exit status is handed to the page here,
// because a main that has slept through Asyncify returns to no one who
// could read it.
#include "pc/web/page_bridge.h"

int talvex_program_main();

int main()
{
    const int status = talvex_program_main();
    talvex_page_ended(status);
    return status;
}

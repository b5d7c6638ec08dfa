// Where the process starts. The program's main takes no arguments and reads
// no environment; it is built under the name talvex_program_main, and this
// main of the host runs first: it answers --help and --version, checks the
// host's settings, and then runs the program, whose result is the exit
// status.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/command_line.h"
#include "pc/settings.h"

int talvex_program_main();

int main(int argc, char** argv)
{
    if (pc::answer_command_line(argc, argv, stdout)) {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        std::fprintf(stderr, "talvex: cannot write the answer: %s\n", std::strerror(errno));
        return 2;
    }
    std::string error;
    std::vector<std::string> warnings;
    if (!pc::check_settings(environ, error, warnings)) {
        std::fprintf(stderr, "talvex: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "talvex: %s\n", warning.c_str());
    return talvex_program_main();
}

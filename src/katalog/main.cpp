// talvex-katalog: makes a catalogue for the talvex viewer from a KStars
// stars.dat, a HYG-style CSV or Gaia CSV and ECSV star catalogues.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "katalog/convert.h"

namespace {

// A descriptor 0, 1 or 2 that the converter was started without (as by
// ">&-") would go to the first file it opens, and its messages, or an output
// named /dev/stdout, into that file. /dev/null takes each such place first.
void fill_closed_standard_descriptors()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {  // an earlier place was free after all
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    fill_closed_standard_descriptors();
    return katalog::run_katalog(argc, argv, std::cout, std::cerr);
}

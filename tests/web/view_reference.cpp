// The view the flight shows after the given mouse readings, worked out by
// the program's own code on the test PC (flight/program_view.h): the
// reference the web page's frames are compared with. Each reading is what
// one frame's mouse driver calls returned (motion, and buttons: bit 0 left,
// bit 1 right). The frame drawn after the last reading goes to standard
// output as 64000 palette indices.
//
// usage: web_view_reference CATALOGUE [DX,DY[,BUTTONS] ...]
#include <cstdio>

#include "flight/program_view.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CATALOGUE [DX,DY ...]\n", argv[0]);
        return 2;
    }
    std::vector<flight::Reading> readings;
    for (int i = 2; i < argc; i++) {
        flight::Reading r;
        if (std::sscanf(argv[i], "%d,%d,%u", &r.dx, &r.dy, &r.buttons) < 2) {
            std::fprintf(stderr, "bad motion %s\n", argv[i]);
            return 2;
        }
        readings.push_back(r);
    }
    const std::vector<unsigned char> frame = flight::program_view(argv[1], readings);
    if (frame.empty()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    return 0;
}

// The view the flight shows after the given mouse readings, worked out by
// the program's own code on the test PC (flight/program_view.h): the
// reference the web page's frames are compared with. Each reading is what
// one frame's mouse driver calls returned (motion, and buttons: bit 0 left,
// bit 1 right). The frame drawn after the last reading goes to standard
// output as 64000 palette indices.
//
// usage: web_view_reference CATALOGUE [DX,DY[,BUTTONS] ...]
//        web_view_reference CATALOGUE --each DX,DY ...
// With --each, one frame for each motion, each after that one reading
// alone (the views a search tries, in one run).
#include <cstdio>
#include <cstring>

#include "flight/program_view.h"

namespace {

bool reading_of(const char* text, flight::Reading& r)
{
    if (std::sscanf(text, "%d,%d,%u", &r.dx, &r.dy, &r.buttons) >= 2)
        return true;
    std::fprintf(stderr, "bad motion %s\n", text);
    return false;
}

bool show(const char* catalogue, const std::vector<flight::Reading>& readings)
{
    const std::vector<unsigned char> frame = flight::program_view(catalogue, readings);
    if (frame.empty()) {
        std::fprintf(stderr, "cannot load %s\n", catalogue);
        return false;
    }
    std::fwrite(frame.data(), 1, frame.size(), stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CATALOGUE [DX,DY ...] | --each DX,DY ...\n", argv[0]);
        return 2;
    }
    const bool each = argc > 2 && std::strcmp(argv[2], "--each") == 0;
    std::vector<flight::Reading> readings;
    for (int i = each ? 3 : 2; i < argc; i++) {
        flight::Reading r;
        if (!reading_of(argv[i], r))
            return 2;
        if (each && !show(argv[1], {r}))
            return 2;
        readings.push_back(r);
    }
    if (!each && !show(argv[1], readings))
        return 2;
    return 0;
}

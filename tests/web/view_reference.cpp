// The view the flight shows after the given mouse readings, worked out by
// the program's own code on the test PC: the reference the web page's frames
// are compared with. Each reading is what one frame's mouse driver calls
// returned (motion, and buttons: bit 0 left, bit 1 right), applied as the
// flight applies it: turn by -x * 0.001 rad, tilt by y * 0.001 rad, 0.1
// faster a frame with the left button, 0.1 slower with the right. The frame
// drawn after the last reading goes to standard output as 64000 palette
// indices.
//
// usage: web_view_reference CATALOGUE [DX,DY[,BUTTONS] ...]
#include <cstdio>
#include <cstdlib>

#include "3D.h"
#include "double/pc_double.h"
#include "viewer.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CATALOGUE [DX,DY ...]\n", argv[0]);
        return 2;
    }
    pc_double::reset();
    static bod stars[2000];
    static obod O[2000];
    if (nacti(stars, (const unsigned char*)argv[1], 2000, 8) == 0) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 2;
    }
    const float d = 500.0f;
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    float krok = 0;
    prumet(stars, O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);
    for (int i = 2; i <= argc; i++) {
        kresli(O, 0, 2000);
        prumet(stars, O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);
        kresli(O, 2000);
        if (i == argc)
            break;
        int relative_x = 0, relative_y = 0, buttons = 0;
        if (std::sscanf(argv[i], "%d,%d,%d", &relative_x, &relative_y, &buttons) < 2) {
            std::fprintf(stderr, "bad motion %s\n", argv[i]);
            return 2;
        }
        if (relative_x != 0 || relative_y != 0) {
            kamera.rotate(-relative_x * 0.001);
            kamera.look(relative_y * 0.001);
        }
        if (buttons & 1)
            krok = krok + 0.1;
        if (buttons & 2)
            krok = krok - 0.1;
        kamera.step(krok);
        kamera.aktual();
    }
    std::fwrite(pc::vmem, 1, pc::frame_width * pc::frame_height, stdout);
    return 0;
}

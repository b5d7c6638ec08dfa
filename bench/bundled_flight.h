// The program's flight through the bundled catalogue, on the PC double, for
// the benchmarks: its own loop with 20 times 'i' up to speed 2, then on;
// straight, or turning as the mouse moving right 6 mickeys every frame.
#pragma once

#include <cstdio>

#include "program/3D.h"
#include "double/pc_double.h"
#include "program/viewer.h"

struct BundledFlight {
    bod stars[2000] = {};
    obod O[2000] = {};
    fly kamera;
    float krok = 0;
    int shown = 0;
    bool turning;

    explicit BundledFlight(bool turn = false) : turning(turn)
    {
        pc_double::reset();
        if (nacti(stars, (const unsigned char*)TALVEX_CATALOGUE, 2000, 8) == 0)
            std::fprintf(stderr, "cannot read %s\n", TALVEX_CATALOGUE);
        init_vga();
        kamera.set(0, 0, -500, 0, 0);
        prumet(stars, O, kamera.B, kamera.up, kamera.vp, 500.0f, 0, 2000);
    }

    // One turn of the program's loop, up to the frame shown.
    void frame()
    {
        kresli(O, 0, 2000);
        prumet(stars, O, kamera.B, kamera.up, kamera.vp, 500.0f, 0, 2000);
        kresli(O, 2000);
        if (turning)
            kamera.rotate(-6 * 0.001);
        if (++shown <= 20)
            krok = krok + 0.1;
        kamera.step(krok);
        kamera.aktual();
    }
};

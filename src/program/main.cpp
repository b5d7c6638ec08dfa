// talvex: a flight through a field of stars.
#include "program/3D.h"
#include "program/viewer.h"

// Loads the stars, then flies a camera through them until Esc (27). Each frame erases, projects
// and plots the stars, then reads mouse and keys to set the angles and speed for the next. When no
// records load, it returns 0 before graphics mode is entered.
int main()
{
    bod stars[2000] = {};
    obod O[2000] = {};
    fly kamera;
    float d;
    int poc;
    char c;
    float krok;

    pc::clrscr();
    d = 500.0f;
    poc = nacti(stars, (const unsigned char*)"talvex.dat", 2000, 8);
    if (poc == 0)
        return 0;
    pc::cprintf("\n\n\nNacteno: %d z %d hvezd\n", 2000, poc);
    pc::cprintf("\n");
    pc::cprintf("talvex, 2026, napsali autori projektu talvex <talvex@example.org>");
    pc::getch();

    c = 0;
    init_vga();
    krok = 0;
    mouse mys;
    kamera.set(0, 0, -500, 0, 0);
    mys.set_off();
    mys.aktual();
    prumet(stars, O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);

    while (c != 27) {
        // Erasing needs the old positions, so it comes before prumet overwrites O.
        kresli(O, 0, 2000);
        prumet(stars, O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);
        kresli(O, 2000);
        mys.aktual();
        if (mys.move()) {
            // 100 positive counts lower the heading by 0.1 radian; step then moves along the new
            // angles.
            kamera.rotate(-mys.relative_x * 0.001);
            kamera.look(mys.relative_y * 0.001);
        }
        if (mys.leve)
            krok = krok + 0.1;
        if (mys.prave)
            krok = krok - 0.1;
        if (pc::kbhit()) {
            c = char(pc::getch());
            if (c == 105)
                krok = krok + 0.1;
            if (c == 107)
                krok = krok - 0.1;
            if (c == 32)
                krok = 0;
        }
        kamera.step(krok);
        kamera.aktual();
        pc::delay(20);
    }

    close_vga();
    return 1;
}

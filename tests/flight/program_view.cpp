/*
 * Replays mouse readings through the program's own camera and projection code, then copies the
 * resulting frame out of pc::vmem. The test PC is reset first, so calls do not build on each
 * other's screen.
 */
#include "flight/program_view.h"

#include "program/3D.h"
#include "double/pc_double.h"
#include "program/viewer.h"

namespace flight {

std::vector<unsigned char> program_view(const std::string& catalogue, const std::vector<Reading>& readings)
{
    pc_double::reset();
    static bod stars[2000];
    static obod O[2000];
    if (nacti(stars, reinterpret_cast<const unsigned char*>(catalogue.c_str()), 2000, 8) == 0)
        return {};
    const float d = 500.0f;
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    float krok = 0;
    prumet(stars, O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);
    for (size_t i = 0;; i++) {
        // Uses O as the previous prumet left it; the call before the loop supplies it for the
        // first pass.
        kresli(O, 0, 2000);
        prumet(stars, O, kamera.B, kamera.up, kamera.vp, d, 0, 2000);
        kresli(O, 2000);
        // Leaves after drawing: three readings give four passes, the last showing all three.
        if (i == readings.size())
            break;
        const Reading& r = readings[i];
        if (r.dx != 0 || r.dy != 0) {
            kamera.rotate(-r.dx * 0.001);
            kamera.look(r.dy * 0.001);
        }
        if (r.buttons & 1)
            krok = krok + 0.1;
        if (r.buttons & 2)
            krok = krok - 0.1;
        kamera.step(krok);
        kamera.aktual();
    }
    return std::vector<unsigned char>(pc::vmem, pc::vmem + pc::frame_width * pc::frame_height);
}

}  // namespace flight

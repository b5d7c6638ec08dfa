// Frames of a flight as the program draws them: its own projection and
// plotter on the test PC's frame, the camera flying ahead and turning, so
// every star moves from frame to frame.
#pragma once

#include <cstring>
#include <vector>

#include "program/3D.h"
#include "double/pc_double.h"
#include "double/star_field.h"
#include "pc/dos/frame.h"
#include "program/viewer.h"

namespace picture_test {

inline std::vector<std::vector<unsigned char>> flight_frames(int count, float turn_per_frame = 0.006f)
{
    pc_double::reset();
    const std::vector<bod> stars = pc_double::star_field(1989, 1, 150, 30);
    std::vector<obod> O(2000);
    fly kamera;
    kamera.set(0, 0, -500, 0, 0);
    prumet(stars.data(), O.data(), kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
    std::vector<std::vector<unsigned char>> frames;
    for (int n = 0; n < count; n++) {
        kresli(O.data(), 0, 2000);
        prumet(stars.data(), O.data(), kamera.B, kamera.up, kamera.vp, 500, 0, 2000);
        kresli(O.data(), 2000);
        frames.emplace_back(pc::vmem, pc::vmem + pc::frame_bytes);
        kamera.rotate(-turn_per_frame);
        kamera.step(200);
        kamera.aktual();
    }
    return frames;
}

}  // namespace picture_test

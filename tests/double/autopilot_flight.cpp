#include "double/autopilot_flight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "double/pc_double.h"
#include "program/viewer.h"

namespace autopilot_flight {

namespace {

// The mouse driver the autopilot's counts go to: a mouse is there, no button
// is held, function 11 hands over the counters and clears them.
void mouse_driver(Host& host, REGS& r)
{
    switch (r.x.ax) {
    case 0:
        r.x.ax = 0xFFFF;
        r.x.bx = 3;
        break;
    case 3:
        r.x.bx = 0;
        r.x.cx = 320;
        r.x.dx = 100;
        break;
    case 11:
        r.x.cx = uint16_t(int16_t(std::clamp(host.motion_x, -32768L, 32767L)));
        r.x.dx = uint16_t(int16_t(std::clamp(host.motion_y, -32768L, 32767L)));
        host.motion_x = host.motion_y = 0;
        break;
    default:
        break;
    }
}

// The host while a frame is shown: the autopilot sees it and acts.
void host_wait(Host& host)
{
    host.hands = pc::autopilot_frame(host.pilot, pc::vmem);
    if (host.hands.key != pc::AutopilotHands::no_key)
        pc_double::state().keys.push_back(host.hands.key);
    host.motion_x += host.hands.dx;
    host.motion_y += host.hands.dy;
    host.waits++;
}

}  // namespace

void install_host(Host& host, uint32_t seed)
{
    host = Host();
    pc::autopilot_start(host.pilot, seed);
    pc_double::state().mouse_driver = [&host](REGS& r) { mouse_driver(host, r); };
    pc_double::state().on_delay = [&host] { host_wait(host); };
}

bool start(Flight& flight, const std::string& catalogue, uint32_t seed)
{
    pc_double::reset();
    install_host(flight.host, seed);

    // As main(): load, report, and wait for a key (here the autopilot's).
    flight.d = 500.0f;
    flight.records = nacti(flight.stars, (const unsigned char*)catalogue.c_str(), 2000, 8);
    if (flight.records == 0)
        return false;
    long now_ms = 0;
    int key;
    while ((key = pc::autopilot_key_wait(flight.host.pilot, now_ms)) == pc::AutopilotHands::no_key)
        now_ms += 10;
    flight.waited_ms = now_ms;
    pc_double::state().keys.push_back(key);
    pc::getch();

    // The flight's set-up, as main() makes it.
    flight.c = 0;
    init_vga();
    flight.krok = 0;
    flight.mys.emplace();
    flight.kamera.set(0, 0, -500, 0, 0);
    flight.mys->set_off();
    flight.mys->aktual();
    prumet(flight.stars, flight.O, flight.kamera.B, flight.kamera.up, flight.kamera.vp, flight.d, 0, 2000);
    return true;
}

void frame(Flight& f)
{
    // main()'s frame, statement for statement.
    kresli(f.O, 0, 2000);
    prumet(f.stars, f.O, f.kamera.B, f.kamera.up, f.kamera.vp, f.d, 0, 2000);
    kresli(f.O, 2000);
    f.mys->aktual();
    if (f.mys->move()) {
        f.kamera.rotate(-f.mys->relative_x * 0.001);
        f.kamera.look(f.mys->relative_y * 0.001);
    }
    if (f.mys->leve)
        f.krok = f.krok + 0.1;
    if (f.mys->prave)
        f.krok = f.krok - 0.1;
    if (pc::kbhit()) {
        f.c = char(pc::getch());
        if (f.c == 105)
            f.krok = f.krok + 0.1;
        if (f.c == 107)
            f.krok = f.krok - 0.1;
        if (f.c == 32)
            f.krok = 0;
    }
    f.kamera.step(f.krok);
    f.kamera.aktual();
    pc::delay(20);
    f.frames++;
}

bool shows(const obod& o)
{
    int offset;
    return misto(o, offset) && pc::shows_as_star(barva(o.z));
}

FigureCounter::FigureCounter(long settle_frames)
{
    figures_.settle_frames = settle_frames;
    for (int c = 0; c < 256; c++)
        shown_[c] = pc::shows_as_star((unsigned char)c);
}

void FigureCounter::add(const Flight& flight)
{
    Figures& f = figures_;
    f.frames++;
    int lit = 0;
    for (int i = 0; i < 320 * 200; i++)
        lit += shown_[pc::vmem[i]];
    stars_ = lit;
    star_sum_ += lit;
    f.mean_stars = star_sum_ / f.frames;
    if (f.frames > f.settle_frames && lit < f.fewest_stars) {
        f.fewest_stars = lit;
        f.fewest_at = f.frames;
    }
    if (f.frames == 1)
        f.slowest = f.fastest = flight.krok;
    f.slowest = std::min(f.slowest, flight.krok);
    f.fastest = std::max(f.fastest, flight.krok);
    if (flight.krok < 0)
        f.backward_frames++;
    // The counts sent in this frame's wait turn the view in the next frame.
    const pc::AutopilotHands& hands = flight.host.hands;
    f.largest_turn = std::max(f.largest_turn, std::hypot(double(hands.dx), double(hands.dy)) * 0.001 / 0.020);

    // Movement, from the projection the frame was drawn from: each star
    // shown in this frame and the one before is one star-frame, moving when
    // it moved 0.5 px or more.
    for (int i = 0; i < table; i++) {
        const bool shown = shows(flight.O[i]);
        if (shown && last_shown_[i]) {
            star_frames_++;
            moving_ += std::hypot(double(flight.O[i].x) - last_x_[i], double(flight.O[i].y) - last_y_[i]) >= 0.5;
        }
        last_shown_[i] = shown;
        last_x_[i] = flight.O[i].x;
        last_y_[i] = flight.O[i].y;
    }
    if (++window_frame_ == window_frames) {
        f.windows++;
        const double share = star_frames_ > 0 ? double(moving_) / star_frames_ : 0;
        if (f.windows == 1 || share < f.poorest_window)
            f.poorest_window = share;
        if (star_frames_ > 0 && 3 * moving_ >= star_frames_)
            f.streaming_windows++;
        star_frames_ = moving_ = 0;
        window_frame_ = 0;
    }
}

std::string catalogue_text(const char* title, const Position* positions, int n)
{
    std::string text = std::string("#") + title + "\r\n";
    char line[96];
    for (int i = 0; i < n; i++) {
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f 500\r\n", positions[i].x, positions[i].y,
                      positions[i].z);
        text += line;
    }
    return text;
}

namespace {

constexpr int records = 16001;

// splitmix64, so that the skies are the same on every machine.
struct Random {
    uint64_t state;
    double next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return double(z >> 11) * (1.0 / 9007199254740992.0);
    }
};

}  // namespace

std::string far_cluster_catalogue()
{
    // A ball of radius 2 (2000 world units) whose centre lies 29 units away,
    // 12 degrees left of the starting view and 6 degrees up: in view, small
    // and off the centre.
    static Position p[records];
    Random r{18};
    for (int i = 0; i < records; i++) {
        double x, y, z;
        do {
            x = 2 * r.next() - 1;
            y = 2 * r.next() - 1;
            z = 2 * r.next() - 1;
        } while (x * x + y * y + z * z > 1);
        p[i] = {28.0 + 2 * x, 6.0 + 2 * y, 3.0 + 2 * z};
    }
    return catalogue_text("Far cluster", p, records);
}

std::string thin_disc_catalogue()
{
    // A disc of radius 9 and thickness 0.2 centred at (3.5, 0, 0), turned by
    // 25 degrees about the x axis: the flight starts in its plane, looking
    // along it, so it shows edge-on as a slanted line.
    static Position p[records];
    Random r{25};
    const double tilt = 25 * 3.14159265358979323846 / 180;
    for (int i = 0; i < records; i++) {
        const double radius = 9 * std::sqrt(r.next());
        const double angle = 2 * 3.14159265358979323846 * r.next();
        const double u = radius * std::cos(angle), v = radius * std::sin(angle);
        const double h = 0.2 * r.next() - 0.1;
        p[i] = {3.5 + u, v * std::cos(tilt) - h * std::sin(tilt), v * std::sin(tilt) + h * std::cos(tilt)};
    }
    return catalogue_text("Thin disc", p, records);
}

}  // namespace autopilot_flight

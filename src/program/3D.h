// Geometry of the star flight: points, the camera, the projection, and the
// mouse wrapper the flight steers the camera with.
//
// Every stored quantity is a single-precision float; every expression is
// evaluated in double precision and rounded once, when it is stored.
#pragma once

#include <cmath>
#include <cstdint>

#include "pc/dos/pc.h"

typedef float tip;

struct bod {
    tip x, y, z;
};

struct vektor {
    tip x, y, z;
};

struct obod {
    tip x, y, z;
};

// The camera: a heading, an elevation and a position, from which aktual()
// derives what the projection needs: the position B, the viewing direction up
// and the upward direction vp.
class fly {
public:
    bod B;
    vektor up;
    vektor vp;
    float alfa, beta;
    float x, y, z;

    // Moves along the direction of the current angles (not the last up).
    void step(float t)
    {
        x = x + std::cos(double(alfa)) * std::cos(double(beta)) * t;
        y = y + std::sin(double(alfa)) * std::cos(double(beta)) * t;
        z = z + std::sin(double(beta)) * t;
    }

    // Moves sideways, to the right of the heading, in the horizontal plane.
    void strafe(float t)
    {
        x = x + std::sin(double(alfa)) * t;
        y = y - std::cos(double(alfa)) * t;
    }

    void rotate(float u) { alfa = alfa + u; }
    void look(float u) { beta = beta + u; }

    void set(float a, float b, float px, float py, float pz)
    {
        alfa = a;
        beta = b;
        x = px;
        y = py;
        z = pz;
        aktual();
    }

    void aktual()
    {
        constexpr double pul_pi = 1.5707963267948966;
        const double a = alfa, b = beta;
        B.x = x;
        B.y = y;
        B.z = z;
        up.x = std::cos(a) * std::cos(b);
        up.y = std::sin(a) * std::cos(b);
        up.z = std::sin(b);
        vp.x = std::cos(a) * std::cos(b + pul_pi);
        vp.y = std::sin(a) * std::cos(b + pul_pi);
        vp.z = std::sin(b + pul_pi);
    }
};

// det(a, b, c): the determinant of the matrix with columns a, b, c.
inline double det(const vektor& a, const vektor& b, const vektor& c)
{
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    const double cx = c.x, cy = c.y, cz = c.z;
    return ax * by * cz + bx * cy * az + cx * ay * bz - cx * by * az - ax * cy * bz - bx * ay * cz;
}

// Projects A[odk] .. A[poc-1] into O through the camera at B looking along up
// with vp upward. d is the distance from the eye to the view plane; d == 0
// gives the parallel projection. The coordinates solve 3x3 systems over the
// camera frame by Cramer's rule, so oblique frames give oblique coordinates.
inline void prumet(const bod* A, obod* O, bod B, vektor up, vektor vp, float d, int odk, int poc)
{
    const float su = double(up.x) * up.x + double(up.y) * up.y + double(up.z) * up.z;
    const float lu = std::sqrt(double(su));
    const vektor u = {float(up.x / double(lu)), float(up.y / double(lu)), float(up.z / double(lu))};
    const float sv = double(vp.x) * vp.x + double(vp.y) * vp.y + double(vp.z) * vp.z;
    const float lv = std::sqrt(double(sv));
    const vektor v = {float(vp.x / double(lv)), float(vp.y / double(lv)), float(vp.z / double(lv))};
    const vektor w = {float(double(u.y) * v.z - double(u.z) * v.y),
                      float(double(u.z) * v.x - double(u.x) * v.z),
                      float(double(u.x) * v.y - double(u.y) * v.x)};
    const float D = 1.0 / det(u, v, w);

    if (d == 0.0f) {
        for (int i = odk; i < poc; i++) {
            const vektor p = {float(double(A[i].x) - B.x), float(double(A[i].y) - B.y),
                              float(double(A[i].z) - B.z)};
            const float k = det(p, v, w) * D;
            const float l = det(u, p, w) * D;
            const float m = det(u, v, p) * D;
            O[i].x = m;
            O[i].y = l;
            O[i].z = k;
        }
        return;
    }

    const bod P = {float(B.x - double(u.x) * d), float(B.y - double(u.y) * d), float(B.z - double(u.z) * d)};
    for (int i = odk; i < poc; i++) {
        const vektor r = {float(double(A[i].x) - P.x), float(double(A[i].y) - P.y),
                          float(double(A[i].z) - P.z)};
        const vektor p = {float(double(A[i].x) - B.x), float(double(A[i].y) - B.y),
                          float(double(A[i].z) - B.z)};
        const float k = det(p, v, w) * D;
        const double dr = det(r, v, w);
        float l, m;
        if (dr != 0.0) {
            const float E = 1.0 / dr;
            l = det(r, p, w) * E;
            m = det(r, v, p) * E;
        } else {
            // The eye ray runs parallel to the view plane: no crossing, and
            // a coordinate the plotter never draws.
            l = m = NAN;
        }
        O[i].x = m;
        O[i].y = l;
        O[i].z = k;
    }
}

// The mouse driver (INT 33h) as the flight uses it. Without a driver every
// call after the reset is skipped and the fields keep what they hold.
class mouse {
public:
    int exist = 0;
    int kursor_x = 0;
    int kursor_y = 0;
    int relative_x = 0;
    int relative_y = 0;
    int leve = 0;
    int stredni = 0;
    int prave = 0;
    int kursor = 0;
    REGS reg = {};

    void funkce(int f)
    {
        reg.x.ax = uint16_t(f);
        if (exist)
            pc::int86(0x33, &reg, &reg);
    }

    int mys_init()
    {
        reg.x.ax = 0;
        pc::int86(0x33, &reg, &reg);
        return reg.x.ax == 0xFFFF ? -1 : 0;
    }

    mouse()
    {
        exist = mys_init();
        set_on();
        aktual();
    }

    void set_on()
    {
        kursor = 1;
        funkce(1);
    }

    void set_off()
    {
        kursor = 0;
        funkce(2);
    }

    void aktual()
    {
        funkce(3);
        kursor_x = int16_t(reg.x.cx);
        kursor_y = int16_t(reg.x.dx);
        leve = reg.x.bx & 1;
        stredni = reg.x.bx & 4;
        prave = reg.x.bx & 2;
    }

    // Moves the cursor (function 4).
    void set_xy(int px, int py)
    {
        reg.x.cx = uint16_t(px);
        reg.x.dx = uint16_t(py);
        funkce(4);
    }

    // Limits the cursor to 0..mx horizontally and 0..my vertically
    // (functions 7 and 8).
    void set_maxxy(int mx, int my)
    {
        reg.x.cx = 0;
        reg.x.dx = uint16_t(mx);
        funkce(7);
        reg.x.cx = 0;
        reg.x.dx = uint16_t(my);
        funkce(8);
    }

    int move()
    {
        funkce(11);
        relative_x = int16_t(reg.x.cx);
        relative_y = int16_t(reg.x.dx);
        return (relative_x != 0 || relative_y != 0) ? 1 : 0;
    }

    int get_x() { return kursor_x; }
    int get_y() { return kursor_y; }
    int get_left() { return leve; }
    int get_center() { return stredni; }
    int get_right() { return prave; }
    int get_curs() { return kursor; }
    int get_exist() { return exist; }
    int get_relativex() { return relative_x; }
    int get_relativey() { return relative_y; }
};

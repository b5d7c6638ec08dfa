// The mouse wrapper against a driver whose answers the test chooses.
#include <gtest/gtest.h>

#include "program/3D.h"
#include "double/pc_double.h"

namespace {

// A driver that is present and answers function 3 and 11 with chosen
// registers.
struct Driver {
    uint16_t buttons = 0, x = 0, y = 0, motion_x = 0, motion_y = 0;

    void install()
    {
        // The lambda holds a pointer to this Driver, so fields changed after install() show in the
        // next call. The Driver must outlive the calls made through it, which is why the tests
        // declare it before the mouse.
        pc_double::state().mouse_driver = [this](REGS& r) {
            switch (r.x.ax) {
            // 0xFFFF read as a signed 16-bit number is -1, the value
            // ConstructorResetsShowsAndReads expects in exist.
            case 0: r.x.ax = 0xFFFF; r.x.bx = 3; break;
            case 3: r.x.bx = buttons; r.x.cx = x; r.x.dx = y; break;
            case 11: r.x.cx = motion_x; r.x.dx = motion_y; break;
            default: break;
            }
        };
    }
};

// Lists the function numbers sent to interrupt 0x33, in call order. It reads the registers as they
// went in, since the driver overwrites ax when it answers a reset.
std::vector<int> functions_called()
{
    std::vector<int> f;
    for (const auto& c : pc_double::state().calls)
        if (c.number == 0x33)
            f.push_back(c.in.x.ax);
    return f;
}

TEST(Mouse, WithoutADriverOnlyTheResetIsCalled)
{
    pc_double::reset();
    mouse mys;
    EXPECT_EQ(mys.exist, 0);
    const int first = mys.move();
    mys.set_off();
    mys.aktual();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(mys.move(), first);
    mys.set_on();
    EXPECT_EQ(mys.kursor, 1);
    mys.set_off();
    EXPECT_EQ(mys.kursor, 0);
    // The 0 is the constructor's reset. kursor still follows set_on and set_off, though neither
    // reaches the driver.
    EXPECT_EQ(functions_called(), std::vector<int>{0});
    // The block started at zero: no buttons, no motion.
    EXPECT_EQ(mys.leve + mys.prave + mys.stredni, 0);
    EXPECT_EQ(first, 0);
}

TEST(Mouse, ConstructorResetsShowsAndReads)
{
    pc_double::reset();
    Driver driver;
    driver.buttons = 1;
    driver.x = 320;
    driver.y = 100;
    driver.install();
    mouse mys;
    EXPECT_EQ(mys.exist, -1);
    EXPECT_EQ(mys.kursor, 1);
    EXPECT_EQ(mys.leve, 1);
    EXPECT_EQ(mys.kursor_x, 320);
    EXPECT_EQ(mys.kursor_y, 100);
    mys.set_off();
    EXPECT_EQ(mys.kursor, 0);
    // Reset, show and read come from the constructor, the final hide (2) from set_off.
    EXPECT_EQ(functions_called(), (std::vector<int>{0, 1, 3, 2}));
}

TEST(Mouse, ButtonsKeepTheirMaskedBits)
{
    // A pressed button keeps its bit's own weight, not 1: bx = 7 gives 1, 2 and 4. Bit 3 belongs
    // to none of them, so 8 reads as no button.
    struct {
        uint16_t bx;
        int leve, prave, stredni;
    } cases[] = {{7, 1, 2, 4}, {2, 0, 2, 0}, {8, 0, 0, 0}, {0xFFFF, 1, 2, 4}};
    for (const auto& c : cases) {
        pc_double::reset();
        Driver driver;
        driver.buttons = c.bx;
        driver.install();
        mouse mys;
        EXPECT_EQ(mys.leve, c.leve) << c.bx;
        EXPECT_EQ(mys.prave, c.prave) << c.bx;
        EXPECT_EQ(mys.stredni, c.stredni) << c.bx;
    }
}

TEST(Mouse, MotionIsSignedSixteenBit)
{
    struct {
        uint16_t cx, dx;
        int rx, ry, moved;
    } cases[] = {{0, 0, 0, 0, 0}, {0xFFFF, 0, -1, 0, 1}, {0, 5, 0, 5, 1}, {0x8000, 0x7FFF, -32768, 32767, 1}};
    for (const auto& c : cases) {
        pc_double::reset();
        Driver driver;
        driver.install();
        mouse mys;
        // Set after the constructor has run, so move() itself must fetch the counts. 0x8000 must
        // come out as -32768, and one non-zero axis is enough for move() to return 1.
        driver.motion_x = c.cx;
        driver.motion_y = c.dx;
        EXPECT_EQ(mys.move(), c.moved);
        EXPECT_EQ(mys.relative_x, c.rx);
        EXPECT_EQ(mys.relative_y, c.ry);
    }
}

}  // namespace

// The window's gamepad: what each control does (the table), and the window
// itself in SDL's offscreen driver with SDL's virtual game controller plugged
// in, read through its pump into the PC's input, and through the PC into the
// mouse driver the program reads.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/fake_ports.h"
#include "pc/core/machine.h"
#include "pc/native/native_ports.h"
#include "pc/core/text_console.h"
#include "pc/window/gamepad_map.h"
#include "pc/window/window.h"
#include "support/scratch.h"

namespace {

// ---------------------------------------------------------------------------
// The table

struct ControlCase {
    const char* name;
    bool trigger;
    int id;
    bool does_something;
    uint8_t key;
    unsigned mouse_button;
};

class PadControlOf : public ::testing::TestWithParam<ControlCase> {};

TEST_P(PadControlOf, IsWhatThePageMakesOfIt)
{
    const ControlCase& c = GetParam();
    const pc::PadControl* control = c.trigger ? pc::pad_trigger(c.id) : pc::pad_button(c.id);
    ASSERT_EQ(control != nullptr, c.does_something);
    if (!control)
        return;
    EXPECT_EQ(control->flight_key, c.key);
    EXPECT_EQ(control->mouse_button, c.mouse_button);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, PadControlOf,
    ::testing::Values(ControlCase{"a_is_space", false, SDL_CONTROLLER_BUTTON_A, true, 32, 0},
                      ControlCase{"start_is_esc", false, SDL_CONTROLLER_BUTTON_START, true, 27, 0},
                      ControlCase{"right_shoulder_is_the_left_button", false, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                  true, 0, 1},
                      ControlCase{"left_shoulder_is_the_right_button", false, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                  true, 0, 2},
                      ControlCase{"right_trigger_is_the_left_button", true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true, 0,
                                  1},
                      ControlCase{"left_trigger_is_the_right_button", true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, true, 0,
                                  2},
                      ControlCase{"b_is_nothing_in_the_flight", false, SDL_CONTROLLER_BUTTON_B, false, 0, 0},
                      ControlCase{"back_is_nothing", false, SDL_CONTROLLER_BUTTON_BACK, false, 0, 0},
                      ControlCase{"the_d_pad_is_nothing", false, SDL_CONTROLLER_BUTTON_DPAD_UP, false, 0, 0},
                      ControlCase{"the_stick_is_no_trigger", true, SDL_CONTROLLER_AXIS_LEFTX, false, 0, 0}),
    [](const ::testing::TestParamInfo<ControlCase>& i) { return std::string(i.param.name); });

TEST(TriggerPulled, IsMoreThanHalfWay)
{
    EXPECT_FALSE(pc::trigger_pulled(0));
    EXPECT_FALSE(pc::trigger_pulled(16383));
    EXPECT_TRUE(pc::trigger_pulled(16384));
    EXPECT_TRUE(pc::trigger_pulled(32767));
}

struct StickCase {
    const char* name;
    int16_t x, y;
    float steer_x, steer_y;
};

class StickSteer : public ::testing::TestWithParam<StickCase> {};

TEST_P(StickSteer, HasADeadZoneThenRisesToFullAlongTheStick)
{
    const StickCase& c = GetParam();
    const pc::Steer s = pc::stick_steer(c.x, c.y);
    EXPECT_NEAR(s.x, c.steer_x, 1e-3);
    EXPECT_NEAR(s.y, c.steer_y, 1e-3);
}

// Deflections in SDL's units (32767 is full): 0.15 of full is 4915.
INSTANTIATE_TEST_SUITE_P(
    Sticks, StickSteer,
    ::testing::Values(StickCase{"centred", 0, 0, 0, 0},
                      StickCase{"inside_the_dead_zone", 3000, -3000, 0, 0},
                      StickCase{"at_its_edge", 4915, 0, 0, 0},
                      StickCase{"half_way_from_it_to_full", 18841, 0, 0.5f, 0},
                      StickCase{"full_right", 32767, 0, 1, 0},
                      StickCase{"full_left_one_step_further", -32768, 0, -1, 0},
                      StickCase{"toward_the_user_tilts_up", 0, 32767, 0, 1},
                      StickCase{"away_tilts_down", 0, -32767, 0, -1},
                      // Beyond full deflection (a square gate's corner):
                      // full, along the stick.
                      StickCase{"right_and_a_little_toward_the_user", 32767, 16384, 0.8944f, 0.4472f},
                      StickCase{"corner", 32767, 32767, 0.7071f, 0.7071f}),
    [](const ::testing::TestParamInfo<StickCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The window with a virtual gamepad

// SDL's virtual game controller: the standard layout, its axes and buttons
// numbered as SDL's game controller names them.
class VirtualPad {
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc d = {};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = "talvex test pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        if (index < 0)
            return;
        joystick_ = SDL_JoystickOpen(index);
        // Triggers at rest are at the far end of a joystick's axis.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool plugged() const { return joystick_ != nullptr; }
    void axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
    // A trigger pulled all the way, or let go.
    void trigger(SDL_GameControllerAxis a, bool pulled)
    {
        axis(a, pulled ? SDL_JOYSTICK_AXIS_MAX : SDL_JOYSTICK_AXIS_MIN);
    }
    void unplug()
    {
        if (!joystick_)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* joystick_ = nullptr;
};

// The codes the keyboard buffer holds, in order.
std::string keys_of(pc::Input& input)
{
    std::string codes;
    while (!input.keys.empty())
        codes += char(input.keys.pop());
    return codes;
}

// A window of SDL's offscreen driver: nobody sees it, and it never has the
// focus, so SDL is told to let gamepads count without it (its own hint).
void show_nothing_and_let_pads_count()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

class WindowPad : public ::testing::Test {
protected:
    void SetUp() override
    {
        show_nothing_and_let_pads_count();
        open(false);
    }
    void TearDown() override
    {
        pad_.reset();
        window_.reset();
    }

    void open(bool console)
    {
        std::string why;
        window_ = console ? pc::open_console_window(why) : pc::open_window(why);
        ASSERT_TRUE(window_) << why;
        pump();  // the first look for input starts the gamepads
    }
    void plug()
    {
        pad_ = std::make_unique<VirtualPad>();
        ASSERT_TRUE(pad_->plugged()) << SDL_GetError();
    }
    void pump() { window_->pump(input_); }

    std::unique_ptr<pc::Screen> window_;
    std::unique_ptr<VirtualPad> pad_;  // goes before the window
    pc::Input input_;
};

TEST_F(WindowPad, APadPluggedInDuringTheFlightSteersWithItsLeftStick)
{
    plug();
    pump();
    EXPECT_EQ(input_.steer_x, 0.0f);
    EXPECT_EQ(input_.steer_y, 0.0f);
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    pump();
    EXPECT_FLOAT_EQ(input_.steer_x, 1.0f);
    EXPECT_FLOAT_EQ(input_.steer_y, 0.0f);
    // Half way from the dead zone to full, to the left and toward the user
    // (tilting up): half the rate, along the stick.
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, -13325);
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTY, 13325);
    pump();
    EXPECT_NEAR(input_.steer_x, -0.3536f, 0.001);
    EXPECT_NEAR(input_.steer_y, 0.3536f, 0.001);
    // The right stick steers nothing; a stick inside the dead zone neither.
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, 2000);
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad_->axis(SDL_CONTROLLER_AXIS_RIGHTX, SDL_JOYSTICK_AXIS_MAX);
    pump();
    EXPECT_EQ(input_.steer_x, 0.0f);
    EXPECT_EQ(input_.steer_y, 0.0f);
}

TEST_F(WindowPad, TriggersAndShouldersHoldTheMouseButtonsBesideTheMouse)
{
    plug();
    pump();
    EXPECT_EQ(input_.mouse.buttons, 0u);
    pad_->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true);
    pump();
    EXPECT_EQ(input_.mouse.buttons, 1u);  // left: faster
    pad_->button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pump();
    EXPECT_EQ(input_.mouse.buttons, 3u);  // and right: slower
    pad_->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, false);
    pump();
    EXPECT_EQ(input_.mouse.buttons, 2u);
    pad_->button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    pad_->axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);  // pulled less than half way
    pump();
    EXPECT_EQ(input_.mouse.buttons, 0u);
    EXPECT_EQ(keys_of(input_), "");  // buttons of the mouse, no keys
}

TEST_F(WindowPad, AIsSpaceAndStartIsEscInTheFlightOtherButtonsNothing)
{
    plug();
    pump();
    for (const SDL_GameControllerButton b :
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START}) {
        pad_->button(b, true);
        pump();
        pad_->button(b, false);
        pump();
    }
    // Held is one press.
    pad_->button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    pump();
    EXPECT_EQ(keys_of(input_), "\x20\x1b\x20");
}

TEST_F(WindowPad, UnpluggedItLetsGoOfTheStickAndTheButtons)
{
    plug();
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    pad_->button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    pump();
    EXPECT_FLOAT_EQ(input_.steer_y, -1.0f);
    EXPECT_EQ(input_.mouse.buttons, 1u);
    pad_->unplug();
    pump();
    EXPECT_EQ(input_.steer_y, 0.0f);
    EXPECT_EQ(input_.mouse.buttons, 0u);
    // Plugged in again, it is found again.
    plug();
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    pump();
    EXPECT_FLOAT_EQ(input_.steer_x, 1.0f);
}

TEST_F(WindowPad, TwoPadsSteerNoFasterThanOne)
{
    plug();
    VirtualPad second;
    ASSERT_TRUE(second.plugged()) << SDL_GetError();
    pump();
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    second.axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    second.button(SDL_CONTROLLER_BUTTON_START, true);
    pump();
    EXPECT_FLOAT_EQ(input_.steer_x, 1.0f);
    EXPECT_EQ(keys_of(input_), "\x1b");
    second.unplug();
}

class ConsoleWindowPad : public WindowPad {
protected:
    void SetUp() override
    {
        show_nothing_and_let_pads_count();
        open(true);
    }
};

TEST_F(ConsoleWindowPad, AnyButtonOrTriggerPassesTheKeyWaitAndNothingSteers)
{
    pc::TextConsole console;
    window_->show_console(console);
    plug();
    pump();
    pad_->button(SDL_CONTROLLER_BUTTON_B, true);
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    pump();
    pad_->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, true);
    pump();
    pad_->button(SDL_CONTROLLER_BUTTON_START, true);
    pump();
    EXPECT_EQ(keys_of(input_), "\r\r\r");  // Enter, as the page's gamepad and the end of piped input give
    EXPECT_EQ(input_.steer_x, 0.0f);
    EXPECT_EQ(input_.mouse.buttons, 0u);
}

// A pad plugged in before the window opens is found when it does.
TEST(WindowPadAtTheStart, APadPluggedInBeforeTheWindowOpensIsFound)
{
    show_nothing_and_let_pads_count();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    {
        VirtualPad pad;
        ASSERT_TRUE(pad.plugged()) << SDL_GetError();
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MAX);
        std::string why;
        std::unique_ptr<pc::Screen> window = pc::open_window(why);
        ASSERT_TRUE(window) << why;
        pc::Input input;
        window->pump(input);
        EXPECT_FLOAT_EQ(input.steer_y, 1.0f);
        pad.unplug();
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// ---------------------------------------------------------------------------
// Through the PC: the window's pump, the PC's steering, the mouse driver.

// The host's settings with the flight in a window.
pc::HostSettings window_only()
{
    pc::HostSettings s;
    s.display = pc::HostSettings::Display::window;
    return s;
}

class PadThroughThePc : public ::testing::Test {
protected:
    void SetUp() override
    {
        show_nothing_and_let_pads_count();
        captures_.dir = scratch_.path();
        pipe_.ends = false;
        machine_ = std::make_unique<pc::Machine>(pc::HostSettings{},
                                                 pc::Ports{console_, pipe_, clock_, screens_, captures_}, frame_);
        REGS r = {};
        r.x.ax = 0x13;
        machine_->int86(0x10, &r, &r);
        r = {};
        machine_->int86(0x33, &r, &r);  // the program resets the mouse driver
        ASSERT_EQ(r.x.ax, 0xFFFF);
        machine_->delay(20);
    }
    void TearDown() override
    {
        pad_.reset();
        machine_.reset();
    }
    std::pair<int, int> motion()
    {
        REGS r = {};
        r.x.ax = 11;
        machine_->int86(0x33, &r, &r);
        return {int16_t(r.x.cx), int16_t(r.x.dx)};
    }
    unsigned buttons()
    {
        REGS r = {};
        r.x.ax = 3;
        machine_->int86(0x33, &r, &r);
        return r.x.bx;
    }

    test_support::Scratch scratch_;
    fake::Console console_;
    fake::Clock clock_;  // moves 20 ms a frame, as the flight waits
    fake::Pipe pipe_{clock_};
    pc::NativeScreens screens_{window_only()};
    fake::Captures captures_;
    unsigned char frame_[pc::frame_bytes] = {};
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<VirtualPad> pad_;
};

TEST_F(PadThroughThePc, TheStickTurnsAtItsShareOfARadianASecondAndTheTriggerSpeedsUp)
{
    pad_ = std::make_unique<VirtualPad>();
    ASSERT_TRUE(pad_->plugged()) << SDL_GetError();
    machine_->delay(20);
    motion();
    // Full right, and a quarter toward the user: 1000 counts a second along
    // the stick.
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTY, 8192);
    pad_->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true);
    for (int f = 0; f < 51; f++)
        machine_->delay(20);
    EXPECT_EQ(buttons(), 1u);
    const auto [dx, dy] = motion();
    // 50 frames of 20 ms after the first that saw the stick: 1000 counts
    // along (1, 0.25), whose length is 1.031.
    EXPECT_NEAR(dx, 970, 2);
    EXPECT_NEAR(dy, 243, 2);
    // Let go: the view stands still, and A stops the flight.
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pad_->axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    pad_->trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, false);
    pad_->button(SDL_CONTROLLER_BUTTON_A, true);
    machine_->delay(20);
    motion();
    for (int f = 0; f < 10; f++)
        machine_->delay(20);
    EXPECT_EQ(motion(), std::make_pair(0, 0));
    EXPECT_EQ(buttons(), 0u);
    EXPECT_EQ(machine_->kbhit(), 1);
    EXPECT_EQ(machine_->getch(), ' ');
}

}  // namespace

// The desktop's keys and sticks beside the autoplayer's and a script's axes: a person's input
// sets the axes while it is in use and once more to let go; otherwise what was set holds, so
// the autoplayer can play in a window.
#include "platform/desktop/desktop_input.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/desktop/ui_view.hpp"
#include "platform/desktop/window.hpp"
#include "platform/settings.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct DesktopInputTest : testing::GameTest {
    desktop::UiView ui;
    desktop::Window window;
    desktop::DesktopInput in{ui, window};

    void key(SDL_Scancode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = k;  // the keyboard's place; the layout's key is not read
        in.handle(e);
    }
    void pad(SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<uint8_t>(b);
        in.handle(e);
    }
    void trigger(SDL_GameControllerAxis a, int16_t value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<uint8_t>(a);
        e.caxis.value = value;
        in.handle(e);
    }
};

TEST_F(DesktopInputTest, KeysSetTheAxesWhileHeldAndOtherwiseLeaveThemAlone) {
    world().create_object("Stick").add_component<Joystick>();  // "Horizontal", "Vertical"
    struct Case {
        const char* axis;
        SDL_Scancode key;
        float held;
    };
    for (const Case& c :
         {Case{"Vertical", SDL_SCANCODE_W, 1.0f}, Case{"Horizontal", SDL_SCANCODE_A, -1.0f},
          Case{"LookVertical", SDL_SCANCODE_R, 1.0f},
          Case{"LookVertical", SDL_SCANCODE_F, -1.0f}}) {
        SCOPED_TRACE(c.axis);
        input().set_axis(c.axis, 0.8f);  // as the autoplayer steers
        in.begin_frame();
        EXPECT_FLOAT_EQ(input().axis(c.axis), 0.8f);
        key(c.key, true);
        in.begin_frame();
        EXPECT_FLOAT_EQ(input().axis(c.axis), c.held);
        key(c.key, false);
        in.begin_frame();
        EXPECT_FLOAT_EQ(input().axis(c.axis), 0.0f);  // let go once
        input().set_axis(c.axis, 0.5f);
        in.begin_frame();
        EXPECT_FLOAT_EQ(input().axis(c.axis), 0.5f);
    }
}

// Only a window out of sight is the background: an alt-tab away and back tells the ad network
// nothing, so no app-open ad comes up; a minimise and restore does.
TEST_F(DesktopInputTest, TheBackgroundIsAMinimisedOrHiddenWindowNotALostFocus) {
    std::vector<bool> reports;
    ad_network().add_app_state_listener([&](bool fg) { reports.push_back(fg); });
    auto window_event = [&](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        in.handle(e);
        frames(1);
    };
    struct Case {
        Uint8 away, back;
        bool is_background;
    };
    for (const Case& c : {Case{SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, false},
                          Case{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, true},
                          Case{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN, true}}) {
        SCOPED_TRACE(static_cast<int>(c.away));
        reports.clear();
        window_event(c.away);
        EXPECT_EQ(app_state().is_foreground(), !c.is_background);
        window_event(c.back);
        EXPECT_TRUE(app_state().is_foreground());
        const std::vector<bool> want =
            c.is_background ? std::vector<bool>{false, true} : std::vector<bool>{};
        EXPECT_EQ(reports, want);
    }
}

// Under a full-screen ad a key reaches the ad alone: Escape closes it, the buttons beneath stay.
TEST_F(DesktopInputTest, KeysUnderAFullScreenAdReachOnlyTheAd) {
    int clicks = 0;
    auto& b = world().create_object("Fly").add_component<Button>();
    b.shortcut = "Space";
    b.on_click.push_back(Binding::call([&] { ++clicks; }));
    ad_network().set_mode(NetworkMode::Manual);
    ad_network().request_show(AdFormat::Interstitial, "unit", true, {});
    frames(1);
    ASSERT_TRUE(ad_network().full_screen());
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(clicks, 0);
    key(SDL_SCANCODE_ESCAPE, true);
    key(SDL_SCANCODE_ESCAPE, false);
    frames(1);
    EXPECT_FALSE(ad_network().full_screen());
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(clicks, 1);
}

// The window hands the next key to a rebind and plays the keys as bound: J kicks, K no more.
TEST_F(DesktopInputTest, KeysFollowTheBindingsAndOnePressRebinds) {
    settings().open_in_memory();
    int kicks = 0;
    auto& b = world().create_object("Kick").add_component<Button>();
    b.shortcut = "K";
    b.on_click.push_back(Binding::call([&] { ++kicks; }));
    settings().begin_rebind("Kick");
    key(SDL_SCANCODE_J, true);  // taken by the rebind, not played
    key(SDL_SCANCODE_J, false);
    EXPECT_FALSE(settings().is_rebinding());
    EXPECT_EQ(kicks, 0);
    key(SDL_SCANCODE_K, true);
    key(SDL_SCANCODE_K, false);
    EXPECT_EQ(kicks, 0);
    key(SDL_SCANCODE_J, true);
    key(SDL_SCANCODE_J, false);
    EXPECT_EQ(kicks, 1);
    settings().open_in_memory();
}

// Keys beyond letters and digits are bound as well, by their places' names; Escape cancels.
TEST_F(DesktopInputTest, AnyKeyButEscapeCanBeBound) {
    struct Case {
        SDL_Scancode pressed;
        const char* bound;  // the Kick key afterwards
    };
    const Case cases[] = {{SDL_SCANCODE_F5, "F5"},
                          {SDL_SCANCODE_LCTRL, "Left Ctrl"},
                          {SDL_SCANCODE_SEMICOLON, ";"},
                          {SDL_SCANCODE_KP_5, "Keypad 5"},
                          {SDL_SCANCODE_ESCAPE, "K"}};
    for (const Case& c : cases) {
        settings().open_in_memory();
        settings().begin_rebind("Kick");
        key(c.pressed, true);
        key(c.pressed, false);
        EXPECT_FALSE(settings().is_rebinding()) << c.bound;
        for (const auto& k : settings().get().keys) {
            if (k.action == "Kick") {
                EXPECT_EQ(k.key, c.bound);
            }
        }
    }
    settings().open_in_memory();
}

// Controller buttons follow their bindings as keys do, rebound by one press; a key the player
// gave an action (F11 here) does the action instead of its own work.
TEST_F(DesktopInputTest, ControllerButtonsAndTheMenusKeysFollowTheBindings) {
    settings().open_in_memory();
    int kicks = 0;
    auto& b = world().create_object("Kick").add_component<Button>();
    b.shortcut = "K";
    b.on_click.push_back(Binding::call([&] { ++kicks; }));
    pad(SDL_CONTROLLER_BUTTON_X, true);  // the default
    pad(SDL_CONTROLLER_BUTTON_X, false);
    EXPECT_EQ(kicks, 1);
    settings().begin_rebind("Kick");
    pad(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);  // taken by the rebind, not played
    pad(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false);
    EXPECT_FALSE(settings().is_rebinding());
    pad(SDL_CONTROLLER_BUTTON_X, true);
    pad(SDL_CONTROLLER_BUTTON_X, false);
    EXPECT_EQ(kicks, 1) << "X kicks no more";
    pad(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    pad(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false);
    EXPECT_EQ(kicks, 2);

    settings().begin_rebind("Kick");
    key(SDL_SCANCODE_F11, true);
    key(SDL_SCANCODE_F11, false);
    EXPECT_FALSE(settings().get().is_fullscreen) << "the rebind took F11, not the window";
    key(SDL_SCANCODE_F11, true);
    key(SDL_SCANCODE_F11, false);
    EXPECT_EQ(kicks, 3);
    EXPECT_FALSE(settings().get().is_fullscreen);
    settings().open_in_memory();
}

// A trigger pulled past half is held like a button: the left one blocks while held, the right
// one dodges once per pull.
TEST_F(DesktopInputTest, TheTriggersBlockAndDodge) {
    settings().open_in_memory();
    auto& block = world().create_object("Block").add_component<Button>();
    block.shortcut = "B";
    int dodges = 0;
    auto& dodge = world().create_object("Dodge").add_component<Button>();
    dodge.shortcut = "G";
    dodge.on_press.push_back(Binding::call([&] { ++dodges; }));
    trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8000);  // a light touch is no pull
    EXPECT_FALSE(block.is_pressed());
    trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
    EXPECT_TRUE(block.is_pressed());
    trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 31000);  // still held
    EXPECT_TRUE(block.is_pressed());
    trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    EXPECT_FALSE(block.is_pressed());
    for (int16_t v : {20000, 32000, 25000, 0, 30000, 0})
        trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, v);
    EXPECT_EQ(dodges, 2);
}

// The tilt settings apply to the look keys: inverted and at half sensitivity.
TEST_F(DesktopInputTest, TheTiltFollowsItsSettings) {
    struct Case {
        bool inverted;
        float sensitivity, up;
    };
    for (const Case& c : {Case{false, 1.0f, 1.0f}, Case{true, 1.0f, -1.0f}, Case{false, 0.5f, 0.5f},
                          Case{true, 0.5f, -0.5f}}) {
        Settings s;
        s.is_tilt_inverted = c.inverted;
        s.tilt_sensitivity = c.sensitivity;
        settings().set(s);
        key(SDL_SCANCODE_R, true);
        in.begin_frame();
        EXPECT_FLOAT_EQ(input().axis("LookVertical"), c.up);
        key(SDL_SCANCODE_R, false);
        in.begin_frame();
    }
    settings().open_in_memory();
}

// Keys go by their place on the keyboard: on a French layout the key that prints Z, where W is
// on a US keyboard, still flies forward.
TEST_F(DesktopInputTest, KeysGoByTheirPlaceNotTheLayoutsLetter) {
    world().create_object("Stick").add_component<Joystick>();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_W;
    e.key.keysym.sym = SDLK_z;  // what the layout makes of it
    in.handle(e);
    in.begin_frame();
    EXPECT_FLOAT_EQ(input().axis("Vertical"), 1.0f);
    e.type = SDL_KEYUP;
    in.handle(e);
    in.begin_frame();
    EXPECT_FLOAT_EQ(input().axis("Vertical"), 0.0f);
}

SDL_Keycode french_layout(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_W: return SDLK_z;
        case SDL_SCANCODE_Q: return SDLK_a;
        case SDL_SCANCODE_1: return SDLK_AMPERSAND;
        case SDL_SCANCODE_M: return SDLK_COMMA;
        case SDL_SCANCODE_K: return SDLK_UNKNOWN;  // a layout that leaves a key out
        default: return SDLK_a + (code - SDL_SCANCODE_A);
    }
}

// The controls list names each key as the layout prints it; the game's words stay for the rest.
TEST(KeyLabel, LettersAndDigitsAsTheLayoutPrintsThem) {
    struct Case {
        const char* key;
        const char* shown;
    };
    const Case cases[] = {
        {"W", "Z"}, {"Q", "A"},         {"E", "E"},         {"1", "&"},         {"M", ","},
        {"K", "K"}, {"Space", "Space"}, {"Enter", "Enter"}, {"Shift", "Shift"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::key_label(c.key, &french_layout), c.shown) << c.key;
}

// Every key name the game knows stands for one place, and that place for the name.
TEST(KeyName, EachNameAndItsPlaceGoBothWays) {
    for (const char* name : {"Enter", "Escape", "Space", "Left", "Right", "Up", "Down", "Tab",
                             "Backspace", "Shift", "F9", "F11", "A", "Z", "0", "1", "9",
                             // Keys the game gives no word of its own: by their places' names.
                             "F5", "Left Ctrl", "Right Alt", ";", "Keypad 5", "Insert"}) {
        const SDL_Scancode code = desktop::scancode_for(name);
        EXPECT_NE(code, SDL_SCANCODE_UNKNOWN) << name;
        EXPECT_EQ(desktop::key_name(code), name);
    }
    EXPECT_EQ(desktop::key_name(SDL_SCANCODE_KP_ENTER), "Enter");
    EXPECT_EQ(desktop::key_name(SDL_SCANCODE_RSHIFT), "Shift");
    EXPECT_EQ(desktop::scancode_for("Kick"), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(desktop::scancode_for(""), SDL_SCANCODE_UNKNOWN);
}

}  // namespace
}  // namespace sky

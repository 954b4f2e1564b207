// The desktop's keys and sticks beside the autoplayer's and a script's axes: a person's input
// sets the axes while it is in use and once more to let go; otherwise what was set holds, so
// the autoplayer can play in a window.
#include "platform/desktop/desktop_input.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/desktop/ui_view.hpp"
#include "platform/desktop/window.hpp"
#include "tests/support/game_fixture.hpp"

namespace sky {
namespace {

struct DesktopInputTest : testing::GameTest {
    desktop::UiView ui;
    desktop::Window window;
    desktop::DesktopInput in{ui, window};

    void key(SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = k;
        in.handle(e);
    }
};

TEST_F(DesktopInputTest, KeysSetTheAxesWhileHeldAndOtherwiseLeaveThemAlone) {
    world().create_object("Stick").add_component<Joystick>();  // "Horizontal", "Vertical"
    struct Case {
        const char* axis;
        SDL_Keycode key;
        float held;
    };
    for (const Case& c :
         {Case{"Vertical", SDLK_w, 1.0f}, Case{"Horizontal", SDLK_a, -1.0f},
          Case{"LookVertical", SDLK_r, 1.0f}, Case{"LookVertical", SDLK_f, -1.0f}}) {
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

}  // namespace
}  // namespace sky

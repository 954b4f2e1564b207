// Real input for the game: SDL events to UI pointer presses, keyboard shortcuts bound to buttons
// in content, WASD/arrows and a game controller's left stick to the joystick axes, controller
// buttons to shortcut keys, a mouse drag to one finger, R/F and the right stick to looking up
// and down ("LookVertical"), window size to the device, a minimised or hidden window to the app
// state (a lost focus is not the background); while a full-screen ad is up, keys reach only the ad
// (Escape closes it). Depends on SDL2, platform input, ui, device, app_state and the UI view. Does
// not draw or run frames.
#pragma once

#include <SDL2/SDL.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.hpp"
#include "platform/ui.hpp"

namespace sky::desktop {

class UiView;
class Window;

// The shortcut name a key has in content ("Enter", "Escape", "Space", "Left", "K"); any other
// key by its place's name ("F5", "Left Ctrl", ";"); empty for none. Keys go by position (scan
// code): "W" is the key left of E's place on a US keyboard, whatever the layout prints on it.
std::string key_name(SDL_Scancode key);
SDL_Scancode scancode_for(std::string_view name);  // SDL_SCANCODE_UNKNOWN for no key of ours
// The name the player sees for a key: one that prints a character as the layout prints it ("Z"
// for "W" on a French layout, through `key_of`), the others by their names.
std::string key_label(std::string_view name,
                      SDL_Keycode (*key_of)(SDL_Scancode) = &SDL_GetKeyFromScancode);

class DesktopInput {
public:
    DesktopInput(UiView& ui, Window& window) : ui_(ui), window_(window) {}
    ~DesktopInput();

    void open_controllers();  // the ones plugged in at start; later ones arrive as events
    // After the frame's events: touch movement, and the joystick axes from the dragged stick,
    // the controller's left stick or the keys (arrows count as W A S D), while any of them is in
    // use; otherwise the axes keep what the autoplayer or a script set.
    void begin_frame();
    // Handles one event; false when it asks the game to end (window closed).
    bool handle(const SDL_Event& e);
    std::function<void()> on_save_replay;  // F9: the front end writes the session's replay

private:
    void shortcut_down(const std::string& key);
    void shortcut_up(const std::string& key);
    void pad_button(const std::string& button, bool down);
    void update_axes();

    UiView& ui_;
    Window& window_;
    std::map<std::string, Ref<Button>> held_;  // key -> button it pressed
    bool keys_[8] = {};                        // left, right, up, down (arrows and WASD)
    std::set<std::string, std::less<>> down_;  // key names held now
    std::vector<Joystick*> sticks_;            // this frame's, kept to save an allocation
    float stick_x_ = 0, stick_y_ = 0;
    bool is_dragging_ = false;
    bool is_drag_on_ui_ = false;                     // the drag began on a UI element
    float look_y_ = 0;                               // the controller's right stick, up +1
    bool was_looking_ = false, was_moving_ = false;  // in use last frame: let go once
    float drag_dx_ = 0, drag_dy_ = 0;
    bool triggers_[2] = {};  // the left and right triggers, pulled past half: held like buttons
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace sky::desktop

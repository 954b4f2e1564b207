#include "platform/desktop/desktop_input.hpp"

#include <algorithm>
#include <cmath>

#include "platform/ad_libraries/ad_network.hpp"
#include "platform/app_state.hpp"
#include "platform/desktop/ui_view.hpp"
#include "platform/desktop/window.hpp"
#include "platform/device.hpp"
#include "platform/input.hpp"
#include "platform/settings.hpp"

namespace sky::desktop {

namespace {

// A controller button by the name the settings keep; empty for one the game does not use.
std::string pad_name(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return "A";
        case SDL_CONTROLLER_BUTTON_B: return "B";
        case SDL_CONTROLLER_BUTTON_X: return "X";
        case SDL_CONTROLLER_BUTTON_Y: return "Y";
        case SDL_CONTROLLER_BUTTON_BACK: return "Back";
        case SDL_CONTROLLER_BUTTON_START: return "Start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "LeftStick";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "RightStick";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "LeftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "RightShoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "DPadUp";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "DPadDown";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "DPadLeft";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "DPadRight";
        default: return {};
    }
}

}  // namespace

namespace {
// These values index keys_, and the first four also index kWasd in handle(), so their order must
// stay in step with that array.
enum Dir { kLeft, kRight, kUp, kDown, kLookUp, kLookDown };
// Smaller readings become zero, so a stick at rest does not count as in use. The rest of the range
// is not stretched: the first value to get through is about 0.2.
constexpr float kStickDeadZone = 0.2f;
}  // namespace

namespace {

// The keys by position (scan code), named as content and the settings name them: the same key
// whatever the layout prints on it.
struct NamedKey {
    const char* name;
    SDL_Scancode code;
};
constexpr NamedKey kNamedKeys[] = {
    {"Enter", SDL_SCANCODE_RETURN},
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Space", SDL_SCANCODE_SPACE},
    {"Left", SDL_SCANCODE_LEFT},
    {"Right", SDL_SCANCODE_RIGHT},
    {"Up", SDL_SCANCODE_UP},
    {"Down", SDL_SCANCODE_DOWN},
    {"Tab", SDL_SCANCODE_TAB},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Shift", SDL_SCANCODE_LSHIFT},
    {"F9", SDL_SCANCODE_F9},
    {"F11", SDL_SCANCODE_F11},
};

}  // namespace

std::string key_name(SDL_Scancode code) {
    if (code == SDL_SCANCODE_KP_ENTER) return "Enter";
    if (code == SDL_SCANCODE_RSHIFT) return "Shift";
    for (const auto& k : kNamedKeys)
        if (k.code == code) return k.name;
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return std::string(1, static_cast<char>('A' + (code - SDL_SCANCODE_A)));
    // The digit row runs 1..9, then 0.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return std::string(1, static_cast<char>('1' + (code - SDL_SCANCODE_1)));
    if (code == SDL_SCANCODE_0) return "0";
    // Every other key by its place's own name ("F5", "Left Ctrl", ";"), so that any key can be
    // bound; empty for a key the keyboard sends without a place.
    const char* place = SDL_GetScancodeName(code);
    return place ? std::string(place) : std::string();
}

SDL_Scancode scancode_for(std::string_view name) {
    for (const auto& k : kNamedKeys)
        if (name == k.name) return k.code;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (name[0] - 'A'));
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9')
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (name[0] - '1'));
    if (name == "0") return SDL_SCANCODE_0;
    if (name.empty()) return SDL_SCANCODE_UNKNOWN;
    return SDL_GetScancodeFromName(std::string(name).c_str());
}

std::string key_label(std::string_view name, SDL_Keycode (*key_of)(SDL_Scancode)) {
    const SDL_Scancode code = scancode_for(name);
    // Keys that print a character show it as the layout has it; the others keep their names.
    const bool is_printed = name.size() == 1 && code != SDL_SCANCODE_UNKNOWN;
    if (!is_printed || !key_of) return std::string(name);
    const SDL_Keycode key = key_of(code);
    if (key >= SDLK_a && key <= SDLK_z)
        return std::string(1, static_cast<char>('A' + (key - SDLK_a)));
    if (key > SDLK_SPACE && key < 0x7f) return std::string(1, static_cast<char>(key));
    // Beyond ASCII the library's own name of the key (UTF-8), else the position's name.
    const char* shown = key != SDLK_UNKNOWN ? SDL_GetKeyName(key) : "";
    return shown && *shown ? std::string(shown) : std::string(name);
}

// The handles belong to this object, so it must be destroyed while SDL's controller support is
// still running.
DesktopInput::~DesktopInput() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
}

void DesktopInput::open_controllers() {
    // The loop counts device indices, which shift as controllers come and go. The map is keyed by
    // instance id instead, because that is what the removal event carries.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (auto* c = SDL_GameControllerOpen(i))
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
}

void DesktopInput::begin_frame() {
    auto& t = input().touches;
    t.count = is_dragging_ ? 1 : 0;
    // The player's tilt settings apply to every way of tilting: drag, keys and right stick.
    const Settings& player = settings().get();
    // With a sensitivity of 1.5 and inversion on, tilt is -1.5, so a drag of 10 up the screen is
    // reported as -15.
    const float tilt = player.tilt_sensitivity * (player.is_tilt_inverted ? -1.0f : 1.0f);
    t.delta_x = drag_dx_;
    t.delta_y = drag_dy_ * tilt;
    t.is_on_ui = is_drag_on_ui_;
    // Motion events add to these sums until the next frame, so without the reset old travel would
    // be reported again.
    drag_dx_ = drag_dy_ = 0;
    // A person's keys and sticks set the axes while they are in use and once more to let go;
    // in between, the values the autoplayer or a script set hold.
    // Looking up and down: R/F or the controller's right stick (a dragged finger is the other).
    const bool is_looking = keys_[kLookUp] || keys_[kLookDown] || look_y_ != 0;
    if (is_looking || was_looking_) {
        float look = (keys_[kLookUp] ? 1.0f : 0.0f) - (keys_[kLookDown] ? 1.0f : 0.0f);
        // The stronger source wins. R held with the stick at 0.5 gives 1, while R and F together
        // cancel to 0 and leave the stick in charge.
        if (std::fabs(look_y_) > std::fabs(look)) look = look_y_;
        // A sensitivity above 1 could push the product past the axis range, hence the clamp.
        input().set_axis("LookVertical", std::clamp(look * tilt, -1.0f, 1.0f));
    }
    // After R is let go, this frame still passes the test above through the old value and writes
    // 0. The next frame leaves the axis alone.
    was_looking_ = is_looking;
    float dh = 0, dv = 0;
    Joystick* dragged = ui_.dragged_joystick(dh, dv);
    bool is_stick = stick_x_ != 0 || stick_y_ != 0;
    const bool is_moving = !down_.empty() || is_stick || dragged;
    const bool is_feeding = is_moving || was_moving_;
    was_moving_ = is_moving;
    if (!is_feeding) return;
    auto& sticks = Joystick::live();
    // With no live joystick to carry the values, the axes are written directly.
    if (sticks.empty()) {
        update_axes();
        return;
    }
    // The set's transparent comparison lets a string_view be looked up without building a string.
    auto is_down = [this](std::string_view key) { return down_.count(key) > 0; };
    sticks_.assign(sticks.begin(), sticks.end());  // a copy: feeding one may wake another
    for (Joystick* j : sticks_) {
        // A joystick under the pointer follows the drag, and the others follow the controller or
        // the keys. On the frame that lets go, the last branch runs with no key held.
        if (j == dragged)
            j->set_value(dh, dv);
        else if (is_stick)
            j->set_value(stick_x_, stick_y_);
        else
            j->feed_keys(is_down);
    }
}

// Presses the button bound to this key and remembers it for shortcut_up(). A key that is already
// held is ignored, so the keyboard's Enter and the controller's Start cannot both press the same
// button.
void DesktopInput::shortcut_down(const std::string& key) {
    if (key.empty() || held_.count(key)) return;
    // A full-screen ad covers the game: its keys reach the ad, never the buttons beneath.
    if (const auto& shown = ad_network().full_screen()) {
        // Escape dismisses an ad, but a consent form stays up.
        if (key == "Escape" && shown->format != AdFormat::ConsentForm) ad_network().close_showing();
        return;
    }
    Button* b = Button::find_by_shortcut(key);
    // Only an accepted press is recorded, so a button that refused it gets no release or click
    // later.
    if (b && b->press()) held_[key].reset(b);
}

// Completes the press begun in shortcut_down(). The button found then is used again, even if the
// key would now lead to a different one.
void DesktopInput::shortcut_up(const std::string& key) {
    auto it = held_.find(key);
    if (it == held_.end()) return;
    Button* b = it->second.get();
    // The pointer is read first because erasing ends the iterator. The entry goes before the
    // click, so whatever the click sets off finds the key already free.
    held_.erase(it);
    // The reference may have become null since the press, and then there is nothing left to click.
    if (!b) return;
    b->release();
    b->click();
}

// Opposite keys cancel out, and the stick replaces a key value only when it is further from zero:
// Right held with the stick at -0.4 stays at 1.
void DesktopInput::update_axes() {
    float x = (keys_[kRight] ? 1.0f : 0.0f) - (keys_[kLeft] ? 1.0f : 0.0f);
    float y = (keys_[kUp] ? 1.0f : 0.0f) - (keys_[kDown] ? 1.0f : 0.0f);
    if (std::fabs(stick_x_) > std::fabs(x)) x = stick_x_;
    if (std::fabs(stick_y_) > std::fabs(y)) y = stick_y_;
    input().set_axis("Horizontal", x);
    input().set_axis("Vertical", y);
}

bool DesktopInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    int w = 0, h = 0;
                    window_.drawable_size(w, h);
                    device().set_screen_size(static_cast<float>(w), static_cast<float>(h));
                    break;
                }
                // The background is a window out of sight, as a phone's app behind another;
                // a lost focus (alt-tab with the window still shown) is not.
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: app_state().set_foreground(true); break;
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED: app_state().set_foreground(false); break;
                default: break;
            }
            return true;
        case SDL_MOUSEMOTION:
            ui_.pointer_move(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            if (is_dragging_) {
                drag_dx_ += static_cast<float>(e.motion.xrel);
                drag_dy_ -= static_cast<float>(e.motion.yrel);  // finger deltas run up the screen
            }
            return true;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            is_dragging_ = true;
            is_drag_on_ui_ =
                ui_.pointer_down(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return true;
            is_dragging_ = false;
            ui_.pointer_up(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            // By position (scan code): the defaults stay where they are on any layout.
            const SDL_Scancode k = e.key.keysym.scancode;
            // F9 and F11 do their own work unless the player gave them an action.
            const std::string pressed = key_name(k);
            const bool is_bound = settings().is_bound_key(pressed);
            if (k == SDL_SCANCODE_F9 && !is_bound && !settings().is_rebinding()) {
                if (down && !e.key.repeat && on_save_replay) on_save_replay();
                return true;
            }
            if (k == SDL_SCANCODE_F11 && !is_bound && !settings().is_rebinding()) {
                // the fullscreen setting, applied by the front end
                if (down && !e.key.repeat) {
                    Settings s = settings().get();
                    s.is_fullscreen = !s.is_fullscreen;
                    settings().set(s);
                }
                return true;
            }
            // Rebinding takes the next press whole (Escape cancels it).
            if (settings().is_rebinding()) {
                if (down && !e.key.repeat) settings().press_key(pressed);
                return true;
            }
            // The player's bindings: the key pressed stands for the content key of its action.
            const std::string name = settings().content_key_for(pressed);
            int dir = -1;
            // The arrows steer too, unless the player bound one to an action.
            if (name == "Left" || name == "A") dir = kLeft;
            if (name == "Right" || name == "D") dir = kRight;
            if (name == "Up" || name == "W") dir = kUp;
            if (name == "Down" || name == "S") dir = kDown;
            if (dir >= 0) keys_[dir] = down;
            if (name == "R") keys_[kLookUp] = down;
            if (name == "F") keys_[kLookDown] = down;
            static const char* kWasd[] = {"A", "D", "W", "S"};
            for (const std::string& n : {name, std::string(dir >= 0 ? kWasd[dir] : "")})
                if (!n.empty()) down ? (void)down_.insert(n) : (void)down_.erase(n);
            if (e.key.repeat) return true;
            down ? shortcut_down(name) : shortcut_up(name);
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (auto* c = SDL_GameControllerOpen(e.cdevice.which))
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
                stick_x_ = stick_y_ = look_y_ = 0;
            }
            return true;
        case SDL_CONTROLLERAXISMOTION: {
            float v = static_cast<float>(e.caxis.value) / 32767.0f;
            if (std::fabs(v) < kStickDeadZone) v = 0;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                stick_x_ = v;
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                stick_y_ = -v;  // stick up is +1
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY)
                look_y_ = -v;
            // A trigger is a button to the player: pulled past half it is held.
            const bool is_left = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
            if (is_left || e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                bool& held = triggers_[is_left ? 0 : 1];
                if ((v > 0.5f) != held) {
                    held = !held;
                    pad_button(is_left ? "LeftTrigger" : "RightTrigger", held);
                }
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            const std::string button = pad_name(e.cbutton.button);
            if (!button.empty()) pad_button(button, down);
            return true;
        }
        default: return true;
    }
}

void DesktopInput::pad_button(const std::string& button, bool down) {
    // Rebinding takes the next button whole (B or Back cancels it).
    if (settings().is_rebinding()) {
        if (down) settings().press_pad(button);
        return;
    }
    std::string key = settings().content_key_for_pad(button);
    // A confirms where a panel has an Enter button, whatever it is bound to.
    if (button == "A" &&
        (down ? Button::find_by_shortcut("Enter") != nullptr : held_.count("Enter") > 0))
        key = "Enter";
    if (key.empty()) {  // the menus' own buttons, where no action took them
        if (button == "B" || button == "Back") key = "Escape";
        if (button == "Start") key = "Enter";
        if (button == "DPadLeft") key = "Left";
        if (button == "DPadRight") key = "Right";
        if (button == "DPadUp") key = "Up";
        if (button == "DPadDown") key = "Down";
    }
    if (key.empty()) return;
    down ? shortcut_down(key) : shortcut_up(key);
}

}  // namespace sky::desktop

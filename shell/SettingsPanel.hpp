// The settings panel of the menu: one row per setting (volumes, window, frame pace, graphics,
// camera tilt, the controls list, privacy choices), changed by its arrow buttons with the mouse
// or, on the focused row, by the arrow keys, the pad and Enter (the controller's A). The
// controls list shows the keyboard and controller keys and rebinds a key with one press.
// Settings are the player's own file (platform/settings.hpp), never the saved values.
#pragma once

#include <string>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class SettingsPanel : public Component {
public:
    // Row i: its value text and its focus mark, in the order of kRows in the .cpp ("master",
    // "music", "effects", "fullscreen", "window", "framecap", "vsync", "quality", "invert",
    // "sensitivity", "controls", "privacy").
    List<Ref<Text>> Values;
    List<Ref<SceneObject>> Marks;
    Ref<SceneObject> ControlsPenal;  // the controls list, over the rows
    List<Ref<Text>> KeyValues;       // the key of each action, in Settings::default_keys() order
    List<Ref<SceneObject>> KeyMarks;
    Ref<Text> Message;  // what the last rebind did, or what to press

    void on_enable() override;
    void on_frame() override;

    void Change(std::string row);   // "master+", "quality-", "fullscreen": a step of that row
    void MoveFocus(int32_t delta);  // up -1, down +1 (rows, or actions in the controls list)
    void Step(int32_t delta);       // left -1, right +1 on the focused row
    void Activate();                // Enter: toggles, opens the controls list, rebinds
    void ShowControls();
    void HideControls();
    void Rebind(std::string action);  // the next key pressed becomes the action's key
    void PrivacyChoices();            // the consent form again, to change the answer

private:
    void refresh();
    int32_t focus_ = 0, key_focus_ = 0;
    uint64_t shown_version_ = 0;
    std::string shown_message_;
};

}  // namespace sky

// The fail panel's "+10 s": after a time-out the player may watch a rewarded video once per try
// for ten more seconds (the timer's starton_failtime); the panel goes and time runs again. A
// knock-out is not offered it: ten seconds do not stand the hero up. Without a video ready the
// note says so and nothing else happens.
#pragma once

#include <string>

#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class TimeController;

class LevelContinue : public Component {
public:
    Ref<SceneObject> button;     // the "+10 s" button, shown while the continue is on offer
    Ref<Text> note;              // "no video ready", under the button
    Ref<TimeController> timer;   // the level's clock
    Ref<SceneObject> failPanel;  // hidden when the ten seconds are granted
    std::string noVideoText = "No video ready yet: try again in a moment";
    std::string rewardText = "10 more seconds";

    bool is_used() const { return is_used_; }

    void on_enable() override;   // the fail panel came up
    void on_destroy() override;  // a grant still asked for goes with the level
    void Continue();             // the button: the video, if one is ready
    void Granted();              // the video's reward: ten seconds and play on

private:
    bool is_used_ = false;   // once per try (a scene load is a new try)
    bool is_asked_ = false;  // a video was asked for and has not paid yet
};

void register_continue_type();

}  // namespace sky

// What the player is told while a level plays, worked out from what the level already switches:
// an objective line with the distance to the current goal (the guide arrow's target), a message
// and a sound at a pick-up, a drop and a thug down, a sound at a win and a fail (whose panels
// say it), the fail's reason on the fail panel (a mission that lost the level writes its own, which
// stays), and a light column over the current goal. It only
// reads the mission's state (the carried figure, the panels, "Enemy", the arrow's target); nothing
// the missions use changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class ArrowController;

class LevelFeedback : public Component {
public:
    Ref<SceneObject> hero;           // the player object the distance is measured from; the
                                     // active hero (tagged "Player") when one is on
    Ref<ArrowController> arrow;      // whose target is the current goal: the active hero's own
    Ref<SceneObject> carried;        // on while the hero carries someone
    Ref<SceneObject> hud;            // the objective line shows only while the HUD is on
    Ref<SceneObject> completePanel;  // a win
    Ref<SceneObject> failPanel;      // a fail
    Ref<SceneObject> pausePanel;     // hides the objective line
    Ref<Text> objective;             // the objective line
    Ref<Text> message;               // the short message after an event
    Ref<Text> reason;                // on the fail panel
    Ref<SceneObject> beacon;         // moved over the current goal, off without one
    Ref<SceneObject> sparkle;        // shown at the hero for a moment at a pick-up and a drop
    Ref<Image> hitFlash;      // flashes when the hero is hurt (sprite "edge": round the screen)
    Ref<AudioSource> sounds;  // plays the event clips
    AudioClip pickUpClip, dropClip, defeatClip, winClip, failClip;
    float messageSeconds = 2.5f;  // real seconds a message stays
    float sparkleSeconds = 0.8f;  // real seconds the sparkle shows
    float flashSeconds = 0.3f;    // real seconds the hit flash takes to fade
    float lowHealthShare = 0.3f;  // under this share of its health the hero's flash pulses
    float beaconHeight = 30;      // metres from the goal's foot to the column's middle
    Color goalColor{1.0f, 1.0f, 1.0f, 1.0f};  // the current goal's mark on the minimap
    std::string reachText = "Reach the person in danger";
    std::string carryText = "Carry them to safety";
    std::string fightText = "Defeat the thugs";
    std::string pickUpText = "Got them! Now to safety";
    std::string dropText = "Rescued! Well done";
    std::string defeatText = "Thug down";
    std::string timeUpText = "Time's up";
    std::string knockedOutText = "You were knocked out";

    void on_start() override;
    void on_frame() override;

private:
    void say(const std::string& text, const AudioClip& clip);
    void show_objective(Transform* goal);  // the arrow's goal of this frame, or null
    void follow_active_hero();
    void mark_goal_on_map(Transform* goal);
    void gather_thugs();  // the level's own thugs, once its layout is on

    bool was_carrying_ = false, was_complete_ = false, was_failed_ = false;
    int32_t street_down_ = 0;   // "Enemy" less the level's own thugs reported, as last seen
    int32_t thugs_needed_ = 0;  // the level's quota of its own thugs; 0: not a fight level
    int32_t thugs_down_ = 0;    // of the level's own thugs, as last seen (at most the quota)
    bool thugs_gathered_ = false;
    std::string levelReach_;           // the level's own way to say reachText, from its layout
    std::vector<Ref<EnemyAI>> thugs_;  // the level's own thugs, gathered once
    double message_until_ = 0;         // real time
    double sparkle_until_ = 0;         // real time
    double flash_at_ = -1e9;           // real time of the last hurt
    float flash_alpha_ = 0;            // the flash's colour alpha as content gave it
    float health_ = -1;                // the hero's health as last seen
    double next_objective_ = 0;        // real time of the next objective refresh
    char line_[160] = {};
    Transform* marked_goal_ = nullptr;  // the goal whose map item wears goalColor
    Ref<MinimapItem> marked_item_;      // that item, and its own colour to give back
    Color marked_color_{};
};

// Registers LevelFeedback with the component registry (called with the level's types).
void register_feedback_types();

}  // namespace sky

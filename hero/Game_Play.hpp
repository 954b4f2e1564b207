// The level scene's gameplay controller: the hero's power buttons (fly and land, run, kick,
// electric blast, laser), held while pressed, and the in-level menu buttons (pause, resume,
// restart, next, home) routed through OnClickFunction by name. While the run is held it moves
// the hero forward every frame. Its static flags are read by the flight components. Block (held)
// and dodge (a quick sidestep) answer a thug's told blow through the hero's "block" and "dodge".
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"
#include "shell/LevelListRequest.hpp"

namespace sky {

class Game_Play : public Component {
public:
    static inline Shared<bool> Fly{"Game_Play.Fly", false};      // asks to toggle flying/walking
    static inline Shared<bool> Force{"Game_Play.Force", false};  // the run power is held
    static inline Shared<bool> CurrentForce{"Game_Play.CurrentForce", false};  // blast is held
    // 1: the menu opens level selection (with Main_Menu.C == 1); held in the shell for the menu.
    static inline Shared<int32_t>& N = LevelListRequest::N;
    static inline Ref<Game_Play> Instance;  // set at start

    Ref<SceneObject> ElectricPartical;  // the electric blast effects
    Ref<SceneObject> ElectricPartical1;
    Ref<SceneObject> Pause_Penal;          // the pause panel
    Ref<SceneObject> PauseButton;          // off once the level's outcome is decided; may be empty
    Ref<SceneObject> Effect_image;         // shown by the blast and the laser
    Ref<SceneObject> Partical_Effect;      // the run's particles
    Ref<SceneObject> FlyCamera;            // the flight camera
    Ref<SceneObject> PlayerCam;            // the walking camera
    Ref<AudioSource> current;              // the run sound
    Ref<AudioSource> Elctric;              // the electric and laser sound
    Ref<AudioSource> Hit;                  // the hit sound, played when an enemy is hurt
    Ref<SceneObject> WindEffectImage;      // the run's wind image
    Ref<SceneObject> JoyStick_FlyControl;  // the flight joystick
    Ref<SceneObject> lazerEffect;          // the laser beam
    List<Ref<SceneObject>> Button;         // buttons whose images hide while flying
    float speed = 1000.0f;                 // run speed, units per game second
    float dodgeDistance = 3.0f;            // units the sidestep carries the hero to its right
    float dodgeTime = 0.35f;               // game seconds the hero slips blows ("dodge" is on)
    Ref<SceneObject> rb;                   // the hero (tag "Player"), found at start
    std::string LanternUrl;                // store pages of the maker's other games
    std::string KiteUrl;
    std::string AnvilUrl;

    void on_start() override;
    void on_frame() override;
    void on_disable() override;  // a sidestep cut short by the HUD going ends its slip too

    void fly();
    void flyNot();
    void flyfreez();
    void Run();
    void Runfreez();
    void kick();
    void kickfreez();
    void block();       // block button press: "block" on, blows that land do little
    void blockfreez();  // its release
    void dodge();       // dodge button: a sidestep; a second press while it lasts does nothing
    bool is_dodging() const { return is_dodging_; }
    void Elactric();
    void Elactricfreez();
    void LazerOn();
    void LazerOff();
    void Fire();
    void OnClickFunction(std::string Name);
    void CrossPromition(std::string GameName);
    void buttonClicked();

private:
    void set_hero_bool(const char* name, bool value);  // on the object tagged "Player"
    void set_button_images(bool enabled);
    Routine sidestep();
    Ref<AudioSource> click_;
    bool is_dodging_ = false;
};

}  // namespace sky

/*
 * Turns HUD button presses into hero animator flags, effect objects, cameras and the static flags
 * that other components read. Starting up caches the hero and takes its effects from the active
 * hero's rig, so the power methods rely on on_start having run. Held powers come as pairs of
 * methods, one for the press and one for the release that undoes it. Two actions reach beyond the
 * press: the run sets a flag that on_frame turns into movement, and the dodge is a routine spread
 * over several frames. Menu clicks arrive as names in one function, which changes the global time
 * scale and volume or loads a scene.
 */
#include "hero/Game_Play.hpp"

#include <algorithm>

#include "ads/AdsManager.hpp"
#include "hero/HeroRig.hpp"
#include "level/AmbulanceRescue.hpp"
#include "missions/LevelOutcome.hpp"
#include "missions/Level_Complete.hpp"
#include "platform/animation.hpp"
#include "platform/device.hpp"
#include "platform/physics.hpp"
#include "platform/saved_values.hpp"
#include "platform/time.hpp"
#include "platform/ui.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void Game_Play::on_start() {
    Instance = this;
    // Pause sets the time scale to 0, and Restart and Home load a scene without restoring it; this
    // line gets a restarted level moving again.
    time().time_scale = 1.0f;
    rb.reset(world().find_with_tag("Player"), "rb");
    // The hero's own effects and flight camera, whichever player object is the hero.
    if (HeroRig* rig = HeroRig::of_active_hero()) {
        // The rig's objects replace whatever the scene put in these fields; with no rig the
        // scene's own values stay.
        ElectricPartical = rig->ElectricBlast;
        ElectricPartical1 = rig->ElectricBlast1;
        Partical_Effect = rig->RunParticles;
        FlyCamera = rig->FlyCam;
        lazerEffect = rig->Laser;
    }
    click_.reset(object().get_component<AudioSource>(),
                 "the click AudioSource on the controller's object");
    AdsManager::instance->ShowBannerAd();
}

void Game_Play::on_frame() {
    // One panel at a time: once the level is won, failed or its hero down, no pause panel can
    // come under the complete or fail panel (the button and its key go with it).
    if (SceneObject* pause = PauseButton.get()) {
        const bool live = !LevelOutcome::is_decided();
        // Compared first, so set_active is called only when the state changes, not every frame.
        if (pause->active_self() != live) pause->set_active(live);
    }
    if (!Force) return;
    // Scaled by the frame's time and taken along the hero's own forward: at speed 1000 a frame of
    // 0.02 seconds moves it 20 units.
    rb->transform().translate(Vec3::forward() * (speed * time().delta()), Space::Self);
}

void Game_Play::on_disable() {
    if (!is_dodging_) return;
    // Left true, this would make dodge() refuse every later press.
    is_dodging_ = false;
    // A missing hero or Animator is passed over here, whereas set_hero_bool requires both.
    if (SceneObject* hero = world().find_with_tag("Player"))
        if (auto* anim = hero->get_component<Animator>())
            anim->set_bool_if_declared("dodge", false);
}

// Looks the tag up on each call, unlike rb, which is fixed at start.
void Game_Play::set_hero_bool(const char* name, bool value) {
    world()
        .require_with_tag("Player")
        .require_component<Animator>("Animator")
        .set_bool(name, value);
}

void Game_Play::set_button_images(bool enabled) {
    for (size_t i = 0; i < Button.size(); ++i) {
        SceneObject& entry = *Button.at(static_cast<long long>(i));
        auto* image = entry.get_component<Image>();
        // Throws at the first entry without an Image, naming its index and path; the entries
        // before it have already been switched.
        if (!image)
            throw AccessError("Button[" + std::to_string(i) + "] '" + entry.path() +
                              "' has no Image");
        image->set_enabled(enabled);
    }
}

void Game_Play::fly() {
    JoyStick_FlyControl->set_active(true);
    set_hero_bool("IdleFly", true);
    world()
        .require_with_tag("Player")
        .require_component<RigidBody>("RigidBody")
        .set_use_gravity(false);
    Transform& t = rb->transform();
    // A jump of 7 units up the world's y, so a hero at y 0.5 starts its flight at 7.5.
    t.set_position(t.position() + Vec3{0.0f, 7.0f, 0.0f});
    // The flight camera goes on before the walking one goes off; flyNot keeps the same order in
    // reverse.
    FlyCamera->set_active(true);
    PlayerCam->set_active(false);
    Fly = true;
    set_button_images(false);
}

void Game_Play::flyNot() {
    JoyStick_FlyControl->set_active(false);
    // Both flight flags are cleared, though fly() sets only "IdleFly": the flight joystick
    // switches "fly" while it is in use.
    set_hero_bool("fly", false);
    set_hero_bool("IdleFly", false);
    world()
        .require_with_tag("Player")
        .require_component<RigidBody>("RigidBody")
        .set_use_gravity(true);
    FlyCamera->set_active(false);
    PlayerCam->set_active(true);
    Effect_image->set_active(false);
    Fly = true;  // the same request as take-off: the flying behaviour toggles back to walking
    set_button_images(true);
}

void Game_Play::flyfreez() { Effect_image->set_active(false); }

void Game_Play::Run() {
    set_hero_bool("waik", true);
    WindEffectImage->set_active(true);
    current->play();
    Partical_Effect->set_active(true);
    // From here on_frame carries the hero forward until Runfreez clears the flag.
    Force = true;
}

void Game_Play::Runfreez() {
    set_hero_bool("waik", false);
    Force = false;
    WindEffectImage->set_active(false);
    Partical_Effect->set_active(false);
}

void Game_Play::kick() { set_hero_bool("kick", true); }
void Game_Play::kickfreez() { set_hero_bool("kick", false); }

void Game_Play::block() { set_hero_bool("block", true); }
void Game_Play::blockfreez() { set_hero_bool("block", false); }

void Game_Play::dodge() {
    // A second routine running beside the first would add its own distance to the step.
    if (is_dodging_) return;
    start_routine(sidestep());
}

Routine Game_Play::sidestep() {
    is_dodging_ = true;
    // With the defaults the hero moves for 0.2 seconds and "dodge" stays on for 0.15 more, 0.35 in
    // all.
    set_hero_bool("dodge", true);
    // The step is quick, the slip lasts a little longer: a blow told a moment ago finds nobody.
    const float step_time = std::min(0.2f, dodgeTime);
    float moved = 0.0f;
    // A dodgeTime of zero skips this loop, so the division by step_time below is not reached.
    while (moved < step_time) {
        co_await next_frame();
        // The last frame is cut to the time left, so the step covers dodgeDistance whatever the
        // frame rate: frames of 0.08 give 0.08, 0.08 and 0.04, or 1.2, 1.2 and 0.6 units.
        const float dt = std::min(time().delta(), step_time - moved);
        moved += dt;
        Transform& t = rb->transform();
        t.translate(Vec3::right() * (dodgeDistance * dt / step_time), Space::Self);
    }
    if (dodgeTime > step_time) co_await game_seconds(dodgeTime - step_time);
    set_hero_bool("dodge", false);
    is_dodging_ = false;
}

void Game_Play::Elactric() {
    Elctric->play();
    set_hero_bool("Elc", true);
    ElectricPartical->set_active(true);
    ElectricPartical1->set_active(true);
    CurrentForce = true;
    Effect_image->set_active(true);
}

void Game_Play::Elactricfreez() {
    set_hero_bool("Elc", false);
    CurrentForce = false;
    ElectricPartical->set_active(false);
    ElectricPartical1->set_active(false);
    Effect_image->set_active(false);
}

// Uses the same sound and Effect_image as the blast, but plays the sound on release as well.
void Game_Play::LazerOn() {
    Elctric->play();
    lazerEffect->set_active(true);
    Effect_image->set_active(true);
}

void Game_Play::LazerOff() {
    Elctric->play();
    lazerEffect->set_active(false);
    Effect_image->set_active(false);
}

void Game_Play::Fire() {}

void Game_Play::buttonClicked() { click_->play(); }

void Game_Play::OnClickFunction(std::string Name) {
    buttonClicked();
    // Tested ahead of the plain "Pause" branch, which would otherwise open the panel over the
    // outcome's.
    if (Name == "Pause" && LevelOutcome::is_decided()) {
        return;  // the outcome's panel is the one on screen
    } else if (Name == "Pause") {
        Pause_Penal->set_active(true);
        AdsManager::instance->ShowMediationAd();
        audio().volume = 0.0f;
        time().time_scale = 0.0f;
    } else if (Name == "Resume") {
        Pause_Penal->set_active(false);
        audio().volume = 1.0f;
        time().time_scale = 1.0f;
    } else if (Name == "Restart") {
        audio().volume = 1.0f;
        world().load_scene("Gameplay");
    } else if (Name == "Home") {
        N = 1;  // the menu opens on the level list of the mode played
        world().load_scene("Main_Menu");
        audio().volume = 1.0f;
        AdsManager::instance->RemoveBannerAd();
    } else if (Name == "Next" && AmbulanceRescue::playing()) {
        AmbulanceRescue::playing()->Next();  // the next ambulance level; "Levels" stays
        time().time_scale = 1.0f;
        Level_Complete::Adss = true;
    } else if (Name == "Next") {
        const int32_t level = saved_values().get(keys::Levels);
        // Level 9 is saved as 10 and played; at 10 the saved value stays and the menu opens.
        if (level < 10) {
            audio().volume = 1.0f;
            saved_values().set(keys::Levels, level + 1);
            world().load_scene("Gameplay");
        } else {
            N = 1;  // after the last level: back to the level list
            world().load_scene("Main_Menu");
        }
        time().time_scale = 1.0f;
        Level_Complete::Adss = true;  // re-arms the enemy quota for the next level
    }
}

void Game_Play::CrossPromition(std::string GameName) {
    const std::string* url = nullptr;
    if (GameName == "Lantern")
        url = &LanternUrl;
    else if (GameName == "Kite")
        url = &KiteUrl;
    else if (GameName == "Anvil")
        url = &AnvilUrl;
    // An unknown name leaves the pointer null, and neither that nor an empty address opens
    // anything.
    if (url && !url->empty()) device().open_url(*url);
}

}  // namespace sky

/*
 * Copies the stick's axes into CharacterMovement's static inputs each frame, then lets the forward
 * axis choose between flying forward, hovering, and a single return to hovering once the stick is
 * let go. The Animator and the wind belong to whichever object is tagged "Player", and
 * hero_animator() refreshes both when that object changes.
 */
#include "hero/FlyControl.hpp"

#include "hero/HeroRig.hpp"
#include "platform/input.hpp"
#include "platform/packages/character.hpp"

namespace sky {

Animator& FlyControl::hero_animator() {
    // Cached while the same object carries the tag; looked up again when the hero changes.
    SceneObject* hero = &world().require_with_tag("Player");
    if (hero_.get() != hero || !hero_anim_) {
        hero_.reset(hero);
        hero_anim_.reset(hero->get_component<Animator>(),
                         "the Animator of the object tagged \"Player\"");
        // The wind is the hero's own: each player object has its rig.
        if (HeroRig* rig = hero->get_component<HeroRig>()) WindEffect = rig->Wind;
    }
    return hero_anim_.checked();
}

void FlyControl::on_disable() {
    if (SceneObject* wind = WindEffect.get()) wind->set_active(false);
}

void FlyControl::on_frame() {
    CharacterMovement::turn_input = input().axis("Horizontal_1");
    CharacterMovement::forward_input = input().axis("Vertical_1");
    const float v = input().axis("Vertical_1");
    const float h = CharacterMovement::turn_input;
    if (v > 0.1f) {
        // hero_animator() has to come before WindEffect is used, because it may replace WindEffect
        // with the new hero's wind.
        Animator& a = hero_animator();
        a.set_bool("fly", true);
        a.set_bool("IdleFly", false);
        WindEffect->set_active(true);
        // Remembered for the release: at v = 0.05 neither branch above runs, so the last one
        // switches to hovering once and clears the flag.
        not_ = true;
    } else if (v < 0.0f) {
        Animator& a = hero_animator();
        a.set_bool("fly", false);
        a.set_bool("IdleFly", true);
        WindEffect->set_active(false);
    } else if (not_ && h <= 0.1f) {
        hero_animator().set_bool("IdleFly", true);
        not_ = false;
        WindEffect->set_active(false);
    }
}

}  // namespace sky

/*
 * Finds the hero by its tag on every call, so the rig lookup and the carried figure follow a
 * change of player object.
 */
#include "hero/HeroRig.hpp"

namespace sky {

HeroRig* HeroRig::of_active_hero() {
    SceneObject* hero = world().find_with_tag("Player");
    return hero ? hero->get_component<HeroRig>() : nullptr;
}

void CarriedFigure::on_late_frame() {
    SceneObject* hero = world().find_with_tag("Player");
    if (!hero) return;
    transform().set_position(hero->transform().transform_point(offset));
    transform().set_rotation(hero->transform().rotation() * Quat::euler(turn));
}

}  // namespace sky

#include "hero/HeroRig.hpp"

namespace sky {

HeroRig* HeroRig::of_active_hero() {
    static const TagLookup player("Player");  // one per vehicle: whichever is on
    SceneObject* hero = player.find();
    return hero ? hero->get_component<HeroRig>() : nullptr;
}

void CarriedFigure::on_late_frame() {
    static const TagLookup player("Player");  // one per vehicle: whichever is on
    SceneObject* hero = player.find();
    if (!hero) return;
    transform().set_position(hero->transform().transform_point(offset));
    transform().set_rotation(hero->transform().rotation() * Quat::euler(turn));
}

}  // namespace sky

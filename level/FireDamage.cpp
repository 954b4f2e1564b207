/*
 * Spaces out the repeated trigger calls through next_burn_, which leaving the fire does not reset,
 * so stepping back in early burns no sooner.
 */
#include "level/FireDamage.hpp"

#include "platform/packages/character.hpp"
#include "platform/time.hpp"

namespace sky {

void FireDamage::on_trigger_stay(Collider& other) {
    if (!other.object().has_tag("Player")) return;
    Health* health = other.object().get_component<Health>();
    if (!health || time().game_time() < next_burn_) return;
    next_burn_ = time().game_time() + interval;
    health->take_damage(damage);
}

}  // namespace sky

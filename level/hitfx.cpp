/*
 * Puts a fresh, unrotated explosion at the prop for each collision, whatever body hit it.
 */
#include "level/hitfx.hpp"

namespace sky {

void hitfx::on_collision_enter(Collider&) {
    SceneObject* copy = world().copy(*explosion, transform().position(), Quat{});
    if (copy) world().destroy(*copy, kEffectSeconds);
}

}  // namespace sky

/*
 * Looks up the parent's Health once at wake, then polls it each frame until it reports dead.
 */
#include "level/EnemyMarker.hpp"

namespace sky {

void EnemyMarker::on_wake() {
    enemy_.field = "Health (on the marked enemy, the marker's parent)";
    if (SceneObject* parent = object().parent()) enemy_.reset(parent->get_component<Health>());
}

void EnemyMarker::on_frame() {
    if (enemy_->is_dead()) object().set_active(false);
}

}  // namespace sky

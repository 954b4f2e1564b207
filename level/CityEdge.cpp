/*
 * Clamps the player's x and z to the square in the physics step, leaving height free. The two
 * callbacks share one deadline, shown_until_: the physics step pushes it on whenever the clamp
 * moves the player, and the frame compares it with real time to switch the message.
 */
#include "level/CityEdge.hpp"

#include <algorithm>
#include <cmath>

#include "platform/content.hpp"
#include "platform/physics.hpp"
#include "platform/time.hpp"

namespace sky {

void CityEdge::on_physics_step() {
    // One player object per vehicle: the edge holds whichever is on.
    static const TagLookup player("Player");
    SceneObject* o = player.find();
    if (!o) o = target.get();
    if (!o || !o->active_in_hierarchy()) return;
    Transform& t = o->transform();
    const Vec3 at = t.position();
    const Vec3 held{std::clamp(at.x, -halfSize, halfSize), at.y,
                    std::clamp(at.z, -halfSize, halfSize)};
    if (held.x == at.x && held.z == at.z) return;
    t.set_position(held);
    if (RigidBody* body = o->get_component<RigidBody>()) {
        Vec3 v = body->velocity();
        // Just the blocked axis loses its speed, so the player slides along the edge: with
        // halfSize 165, x 170 becomes 165 and v.x 0, while v.z stays.
        if (held.x != at.x) v.x = 0;
        if (held.z != at.z) v.z = 0;
        body->set_velocity(v);
    }
    shown_until_ = time().real_time() + 1.5;
}

void CityEdge::on_frame() {
    Text* m = message.get();
    if (!m) return;
    const bool shown = time().real_time() < shown_until_;
    if (shown && m->text != text) m->text = text;
    if (m->object().active_self() != shown) m->object().set_active(shown);
}

void register_city_edge_type() {
    registry()
        .add<CityEdge>("CityEdge")
        .field("target", &CityEdge::target)
        .field("halfSize", &CityEdge::halfSize)
        .field("message", &CityEdge::message)
        .field("text", &CityEdge::text);
}

}  // namespace sky

// Physics::push_out: a probe shape at the asked pose, tested against the static solid colliders
// near it by Bullet's narrow phase, moved out of the deepest overlap a pass at a time.
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/physics_impl.hpp"

namespace sky {

namespace {

// The deepest overlap of the probe with a static solid collider, as a push for the probe.
struct DeepestOverlap final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    btScalar depth = 0;  // above 0 once an overlap is found
    btVector3 normal{0, 0, 0};

    DeepestOverlap() {
        m_collisionFilterGroup = kKinematicGroup;
        m_collisionFilterMask = kStaticGroup;  // walls and ground; never volumes or bodies
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const btScalar d = -cp.getDistance();
        if (d <= depth) return 0;
        depth = d;
        // The normal points from the second object to the first: the push for the probe.
        normal = a->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        return 0;
    }
};

}  // namespace

Vec3 Physics::push_out(const PushOutDef& def) {
    if (!within(def.centre, kPositionLimit) || !std::isfinite(def.radius) || def.radius <= 0 ||
        !std::isfinite(def.height) || def.height < 0 || !std::isfinite(def.skin) || def.skin < 0) {
        log().error("physics: push out at " + text(def.centre) + " with radius " +
                    text(def.radius) + " and height " + text(def.height) +
                    " asks for a finite centre, a radius above 0 and a height and skin of at "
                    "least 0; the shape stays where it is");
        return def.centre;
    }
    Impl& m = *impl_;
    if (!m.bullet) return def.centre;
    m.sync();  // a collider moved since the step keeps its old bounds till the next; buildings stay
    if (!m.bullet) return def.centre;

    const btScalar segment = std::max<btScalar>(0, def.height - 2 * def.radius);
    btSphereShape sphere(def.radius);
    btCapsuleShape capsule(def.radius, segment);
    btCollisionObject probe;
    probe.setCollisionShape(segment > 0 ? static_cast<btCollisionShape*>(&capsule) : &sphere);
    btVector3 at = to_bt(def.centre);
    for (int pass = 0; pass < def.passes; ++pass) {
        probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        DeepestOverlap overlap;
        overlap.probe = &probe;
        m.bullet->contactTest(&probe, overlap);
        if (overlap.depth <= 0 || overlap.normal.length2() < 1e-12f) break;
        at += overlap.normal.normalized() * (overlap.depth + def.skin);
    }
    return to_sky(at);
}

}  // namespace sky

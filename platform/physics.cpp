#include "platform/physics.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/content.hpp"
#include "platform/log.hpp"

namespace sky {

namespace {

// A kinematic body meeting a static collider (a car driven into a prop, a flying hero into a
// wall) reports collision entry to both, as a kinematic body entering a volume does; neither
// pushes the other, since both are moved only by their transforms.
constexpr bool kKinematicMeetsStatic = true;

// Collision groups: who may meet whom. Static things never meet static things; volumes report
// bodies only; kinematic bodies are moved, so they only push dynamic ones, enter volumes and
// (kKinematicMeetsStatic) touch static colliders.
constexpr int kDynamicGroup = 1, kKinematicGroup = 2, kStaticGroup = 4, kTriggerGroup = 8;
constexpr int kDynamicMask = kDynamicGroup | kKinematicGroup | kStaticGroup | kTriggerGroup;
constexpr int kKinematicMask =
    kDynamicGroup | kTriggerGroup | (kKinematicMeetsStatic ? kStaticGroup : 0);
constexpr int kStaticMask = kDynamicGroup | (kKinematicMeetsStatic ? kKinematicGroup : 0);
constexpr int kTriggerMask = kDynamicGroup | kKinematicGroup;

constexpr float kPositionLimit = 1e6f;  // beyond this a float pose is meaningless for contacts
constexpr float kExtentLimit = 1e5f;    // Bullet gives up on moving boxes wider than about 1e6
constexpr float kMinMass = 1e-6f, kMaxMass = 1e9f;  // kg; outside this the solver only blows up
constexpr float kMinExtent = 1e-3f;                 // degenerate shapes are kept this thick
constexpr float kBoxMargin = 0.04f;

btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 to_sky(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat to_sky(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

bool same_bits(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}
bool same_bits(Vec3 a, Vec3 b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

bool is_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool within(Vec3 v, float limit) {
    return is_finite(v) && std::fabs(v.x) <= limit && std::fabs(v.y) <= limit &&
           std::fabs(v.z) <= limit;
}
bool is_finite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

std::string text(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}
std::string text(Vec3 v) { return "[" + text(v.x) + ", " + text(v.y) + ", " + text(v.z) + "]"; }

const char* shape_type_name(ColliderShape s) {
    switch (s) {
        case ColliderShape::Box: return "BoxCollider";
        case ColliderShape::Sphere: return "SphereCollider";
        case ColliderShape::Capsule: return "CapsuleCollider";
    }
    return "Collider";
}

// Scene order of a collider: its object's creation serial, then its place on the object.
struct ColliderKey {
    uint64_t object = 0;
    uint32_t component = 0;
    auto operator<=>(const ColliderKey&) const = default;
};

struct BodyParams {
    float mass = 0;
    bool is_kinematic = false, uses_gravity = true, is_rotation_locked = false;
};
BodyParams params_of(const RigidBody& b) {
    return {b.mass(), b.is_kinematic(), b.uses_gravity(), b.is_rotation_locked()};
}

// One collider as built in Bullet.
struct Part {
    Collider* collider = nullptr;
    ColliderKey key;
    bool is_trigger = false;
    bool in_body = false;  // a piece of the body's shape; else its own collision object
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // static or trigger
    btTransform local;  // from the object's pose (own object) or from the body's centre of mass
    // The scaled shape, for the overlap query.
    btVector3 half{0, 0, 0};
    float radius = 0;
    float half_segment = 0;
};

// Everything physics knows of one scene object.
struct Record {
    SceneObject* object = nullptr;
    std::vector<Collider*> colliders;     // attached, in component order
    std::vector<ColliderParams> applied;  // what each was last built from
    RigidBody* rigid_body = nullptr;      // attached, or null: the colliders are static
    BodyParams applied_body;
    Vec3 applied_scale = Vec3::one();
    uint64_t version_sum = 0, chain_mix = 0;  // the transform chain last seen

    std::vector<Part> parts;
    std::vector<int32_t> body_parts;  // parts inside the body, in compound order
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btTransform com = btTransform::getIdentity();  // centre of mass in the object's space
    btTransform com_inv = btTransform::getIdentity();

    bool is_live = false;
    bool is_dirty = true;      // membership or fields changed: rebuild before use
    bool is_valid = false;     // content good and built
    bool is_pose_bad = false;  // transform not finite: kept out until fixed
    bool in_world = false;     // its Bullet objects are in the Bullet world
};

struct Contact {
    ColliderKey a, b;  // a < b
    Handle ha, hb;
    bool is_deep = false;  // really overlapping, not only within the contact margin
    bool operator<(const Contact& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool same_pair(const Contact& o) const { return a == o.a && b == o.b; }
};

enum class EventKind : uint8_t { Enter, Stay, Exit, Collision };
struct Event {
    EventKind kind;
    Handle a, b;
};

// What the world pose of an object depends on: the versions of its and its ancestors'
// transforms (they only grow, so the sum moves on any write) and who the ancestors are.
void chain_key(const SceneObject& o, uint64_t& sum, uint64_t& mix) {
    sum = o.transform().version();
    mix = 0xcbf29ce484222325ull;
    for (const SceneObject* p = o.parent(); p; p = p->parent()) {
        sum += p->transform().version();
        mix = (mix ^ reinterpret_cast<uintptr_t>(p)) * 0x100000001b3ull;
    }
}

// Two parts of one object never meet; otherwise the groups decide.
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        return o0->getUserIndex() != o1->getUserIndex();
    }
};

struct ProxyCollector final : btBroadphaseAabbCallback {
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

Collider* collider_at(Handle h) { return static_cast<Collider*>(resolve_component(h)); }

}  // namespace

// ---------------------------------------------------------------- Bullet's side

struct Physics::Impl {
    Physics& owner;
    explicit Impl(Physics& p) : owner(p) {}
    ~Impl() { drop_all(); }

    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> bullet;
    PairFilter filter;
    btEmptyShape empty_shape;

    std::vector<Record> records;
    std::vector<int32_t> free_records;
    size_t live_records = 0;

    std::vector<Contact> triggers, triggers_now, solids, solids_now;
    std::vector<Event> events;
    std::vector<const btCollisionObject*> candidates;
    std::vector<std::pair<ColliderKey, Collider*>> hits;

    // A fresh Bullet world whenever the last collider has left (a scene change that keeps
    // nothing physical), so that a rebuilt scene replays bit for bit.
    void ensure_world() {
        if (bullet) return;
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        bullet = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                           solver.get(), config.get());
        bullet->setGravity(to_bt(owner.gravity_));
        // Sleeping and static things keep their bounds; we refresh them when we move them.
        bullet->setForceUpdateAllAabbs(false);
        triggers.reserve(256);
        triggers_now.reserve(256);
        solids.reserve(256);
        solids_now.reserve(256);
        events.reserve(512);
        candidates.reserve(64);
        hits.reserve(64);
    }

    void destroy_world() {
        bullet.reset();
        solver.reset();
        broadphase.reset();
        dispatcher.reset();
        config.reset();
        triggers.clear();
        solids.clear();
        events.clear();
    }

    void drop_all() {
        for (auto& r : records) {
            if (!r.is_live) continue;
            teardown(r);
            for (Collider* c : r.colliders) c->record_ = -1;
            if (r.rigid_body) r.rigid_body->record_ = -1;
        }
        records.clear();
        free_records.clear();
        live_records = 0;
        destroy_world();
    }

    // ---- records

    int32_t record_of(SceneObject& o) {
        for (auto& c : o.components()) {
            if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->record_ >= 0)
                return col->record_;
            if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->record_ >= 0)
                return rb->record_;
        }
        int32_t index;
        if (!free_records.empty()) {
            index = free_records.back();
            free_records.pop_back();
        } else {
            index = static_cast<int32_t>(records.size());
            records.emplace_back();
        }
        Record& r = records[index];
        r = Record{};
        r.object = &o;
        r.is_live = true;
        ++live_records;
        ensure_world();
        return index;
    }

    void release_if_empty(int32_t index) {
        Record& r = records[index];
        if (!r.colliders.empty() || r.rigid_body) return;
        teardown(r);
        r = Record{};
        free_records.push_back(index);
        if (--live_records == 0) {
            records.clear();
            free_records.clear();
            destroy_world();
        }
    }

    Part* part_of(const btCollisionObject* o, int child) {
        Record& r = records[o->getUserIndex()];
        int p = o->getUserIndex2();
        if (p >= 0) return &r.parts[p];
        if (r.body_parts.empty()) return nullptr;
        int k = child >= 0 && child < static_cast<int>(r.body_parts.size()) ? child : 0;
        return &r.parts[r.body_parts[k]];
    }

    // ---- building

    static int group_of(const Part& p) { return p.is_trigger ? kTriggerGroup : kStaticGroup; }
    static int mask_of(const Part& p) { return p.is_trigger ? kTriggerMask : kStaticMask; }

    // Wakes bodies near a box of the world, so that nothing sleeps in the air when the ground
    // under it goes or moves.
    void wake_around(const btCollisionObject& o) {
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        btVector3 pad(0.1f, 0.1f, 0.1f);
        candidates.clear();
        ProxyCollector collect;
        collect.out = &candidates;
        broadphase->aabbTest(lo - pad, hi + pad, collect);
        for (const btCollisionObject* c : candidates)
            if (c != &o && !c->isStaticOrKinematicObject())
                const_cast<btCollisionObject*>(c)->activate(true);
    }

    void add_to_world(Record& r) {
        if (r.in_world || !r.is_valid || r.is_pose_bad) return;
        for (auto& p : r.parts) {
            if (p.in_body) continue;
            bullet->addCollisionObject(p.object.get(), group_of(p), mask_of(p));
            if (!p.is_trigger) {
                // Static like Bullet's own static bodies; volumes stay awake so that a resting
                // body inside still counts.
                p.object->setActivationState(ISLAND_SLEEPING);
                wake_around(*p.object);
            }
        }
        if (r.body) {
            bool kinematic = r.applied_body.is_kinematic;
            bool touches = !r.body_parts.empty();
            bullet->addRigidBody(r.body.get(), kinematic ? kKinematicGroup : kDynamicGroup,
                                 touches ? (kinematic ? kKinematicMask : kDynamicMask) : 0);
            if (kinematic) r.body->forceActivationState(DISABLE_DEACTIVATION);
            if (!kinematic && !r.applied_body.uses_gravity) r.body->setGravity(btVector3(0, 0, 0));
        }
        r.in_world = true;
    }

    void remove_from_world(Record& r) {
        if (!r.in_world) return;
        for (auto& p : r.parts) {
            if (p.in_body || !p.object) continue;
            if (!p.is_trigger) wake_around(*p.object);
            bullet->removeCollisionObject(p.object.get());
        }
        if (r.body) {
            wake_around(*r.body);
            bullet->removeRigidBody(r.body.get());
        }
        r.in_world = false;
    }

    // Takes the object's Bullet objects apart; a dynamic body's velocity is kept for the rebuild.
    void teardown(Record& r) {
        remove_from_world(r);
        if (r.body && r.rigid_body && !r.applied_body.is_kinematic)
            r.rigid_body->pending_velocity_ = to_sky(r.body->getLinearVelocity());
        r.body.reset();
        r.compound.reset();
        r.parts.clear();
        r.body_parts.clear();
        r.is_valid = false;
    }

    bool check_collider(const Record& r, const ColliderParams& p) {
        const char* type = shape_type_name(p.shape);
        auto bad = [&](const std::string& what) {
            log().error(std::string(type) + " on " + r.object->path() + ": " + what +
                        "; the object stays out of the physics world until it is fixed");
            return false;
        };
        auto length = [&](const char* field, float v) {
            if (std::isfinite(v) && v >= 0 && v <= kExtentLimit) return true;
            return bad(std::string(field) + " must be a number from 0 to " + text(kExtentLimit) +
                       ", got " + text(v));
        };
        bool ok = true;
        if (!within(p.center, kExtentLimit))
            ok = bad("center must be finite and within " + text(kExtentLimit) + ", got " +
                     text(p.center));
        switch (p.shape) {
            case ColliderShape::Box:
                if (!(within(p.size, kExtentLimit) && p.size.x >= 0 && p.size.y >= 0 &&
                      p.size.z >= 0))
                    ok = bad("size must not be negative (each from 0 to " + text(kExtentLimit) +
                             "), got " + text(p.size));
                break;
            case ColliderShape::Sphere: ok = length("radius", p.radius) && ok; break;
            case ColliderShape::Capsule:
                ok = length("radius", p.radius) && ok;
                ok = length("height", p.height) && ok;
                break;
        }
        return ok;
    }

    // Bullet stops simulating bodies whose bounds grow past about 1e6, so the scaled shape must
    // stay well below that.
    bool check_scaled(const Record& r, const ColliderParams& p, Vec3 object_scale) {
        Vec3 s = abs3(object_scale);
        float across = 0;
        switch (p.shape) {
            case ColliderShape::Box: {
                Vec3 d = sky::scale(abs3(p.size), s);
                across = std::max({d.x, d.y, d.z});
                break;
            }
            case ColliderShape::Sphere: across = 2.0f * p.radius * std::max({s.x, s.y, s.z}); break;
            case ColliderShape::Capsule:
                across = std::max(2.0f * p.radius * std::max(s.x, s.z), p.height * s.y);
                break;
        }
        if (across <= kExtentLimit && within(sky::scale(p.center, object_scale), kExtentLimit))
            return true;
        log().error(std::string(shape_type_name(p.shape)) + " on " + r.object->path() +
                    ": with the object's scale " + text(object_scale) + " it is " + text(across) +
                    " units across or lies that far off, more than " + text(kExtentLimit) +
                    "; the object stays out of the physics world until it is fixed");
        return false;
    }

    bool check_body(const Record& r, const BodyParams& b) {
        if (std::isfinite(b.mass) && b.mass >= kMinMass && b.mass <= kMaxMass) return true;
        log().error("RigidBody on " + r.object->path() + ": mass must be above 0 (from " +
                    text(kMinMass) + " to " + text(kMaxMass) + " kg), got " + text(b.mass) +
                    "; the object stays out of the physics world until it is fixed");
        return false;
    }

    bool pose_of(Record& r, btTransform& pose, bool report) {
        const Transform& t = r.object->transform();
        Vec3 pos = t.position();
        Quat rot = t.rotation();
        if (within(pos, kPositionLimit) && is_finite(rot)) {
            pose = btTransform(to_bt(rot), to_bt(pos));
            return true;
        }
        if (report)
            log().error("physics on " + r.object->path() + ": position " + text(pos) +
                        (is_finite(rot) ? "" : " or its rotation") +
                        " is not finite or lies beyond " + text(kPositionLimit) +
                        "; the object stays out of the physics world until it is moved back");
        return false;
    }

    void build_part(Part& p, const ColliderParams& c, Vec3 object_scale) {
        Vec3 s = abs3(object_scale);
        switch (c.shape) {
            case ColliderShape::Box: {
                Vec3 h = sky::scale(abs3(c.size), s) * 0.5f;
                btVector3 half(std::max(h.x, kMinExtent), std::max(h.y, kMinExtent),
                               std::max(h.z, kMinExtent));
                auto box = std::make_unique<btBoxShape>(half);
                // Bullet rounds box edges by the margin; thin boxes get a thinner one.
                box->setMargin(
                    std::min(kBoxMargin, 0.5f * std::min({half.x(), half.y(), half.z()})));
                p.half = half;
                p.shape = std::move(box);
                break;
            }
            case ColliderShape::Sphere: {
                float r = std::max(c.radius * std::max({s.x, s.y, s.z}), kMinExtent);
                p.radius = r;
                p.shape = std::make_unique<btSphereShape>(r);
                break;
            }
            case ColliderShape::Capsule: {
                float r = std::max(c.radius * std::max(s.x, s.z), kMinExtent);
                float cylinder = std::max(0.0f, c.height * s.y - 2.0f * r);
                p.radius = r;
                p.half_segment = cylinder * 0.5f;
                p.shape = std::make_unique<btCapsuleShape>(r, cylinder);
                break;
            }
        }
        p.local =
            btTransform(btQuaternion::getIdentity(), to_bt(sky::scale(c.center, object_scale)));
    }

    static float volume_of(const Part& p, ColliderShape s) {
        switch (s) {
            case ColliderShape::Box: return 8.0f * p.half.x() * p.half.y() * p.half.z();
            case ColliderShape::Sphere: return 4.18879f * p.radius * p.radius * p.radius;
            case ColliderShape::Capsule:
                return kPi * p.radius * p.radius * (2.0f * p.half_segment) +
                       4.18879f * p.radius * p.radius * p.radius;
        }
        return 0;
    }

    void rebuild(int32_t index) {
        Record& r = records[index];
        teardown(r);
        r.is_dirty = false;
        r.applied.resize(r.colliders.size());
        for (size_t k = 0; k < r.colliders.size(); ++k) r.applied[k] = r.colliders[k]->params();
        bool was_kinematic = r.applied_body.is_kinematic;
        if (r.rigid_body) {
            r.applied_body = params_of(*r.rigid_body);
            // A body made dynamic starts at rest rather than at the speed it was moved with.
            if (was_kinematic && !r.applied_body.is_kinematic) r.rigid_body->pending_velocity_ = {};
        } else {
            r.applied_body = {};
        }
        const Transform& t = r.object->transform();
        chain_key(*r.object, r.version_sum, r.chain_mix);
        r.applied_scale = t.lossy_scale();

        bool ok = true;
        for (auto& p : r.applied) ok = check_collider(r, p) && ok;
        if (r.rigid_body) ok = check_body(r, r.applied_body) && ok;
        if (!is_finite(r.applied_scale)) {
            log().error(
                "physics on " + r.object->path() + ": scale " + text(r.applied_scale) +
                " is not finite; the object stays out of the physics world until it is fixed");
            ok = false;
        }
        if (!ok) return;
        for (auto& p : r.applied) ok = check_scaled(r, p, r.applied_scale) && ok;
        if (!ok) return;

        r.parts.resize(r.colliders.size());
        float weight = 0;
        btVector3 centre_sum(0, 0, 0);
        for (size_t k = 0; k < r.colliders.size(); ++k) {
            Part& p = r.parts[k];
            const ColliderParams& c = r.applied[k];
            p.collider = r.colliders[k];
            p.key = {r.object->order(), p.collider->order_};
            p.is_trigger = c.is_trigger;
            p.in_body = r.rigid_body && !c.is_trigger;
            build_part(p, c, r.applied_scale);
            if (p.in_body) {
                r.body_parts.push_back(static_cast<int32_t>(k));
                float v = std::max(volume_of(p, c.shape), 1e-9f);
                weight += v;
                centre_sum += p.local.getOrigin() * v;
            } else {
                auto o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(p.shape.get());
                int flags = btCollisionObject::CF_STATIC_OBJECT;
                if (p.is_trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                o->setCollisionFlags(flags);
                o->setUserIndex(index);
                o->setUserIndex2(static_cast<int>(k));
                p.object = std::move(o);
            }
        }

        if (r.rigid_body) {
            // The body turns about the centre of its solid shapes.
            btVector3 com(0, 0, 0);
            if (r.body_parts.size() == 1)
                com = r.parts[r.body_parts[0]].local.getOrigin();
            else if (weight > 0)
                com = centre_sum / weight;
            r.com = btTransform(btQuaternion::getIdentity(), com);
            r.com_inv = r.com.inverse();
            btCollisionShape* shape = &empty_shape;
            if (r.body_parts.size() == 1) {
                shape = r.parts[r.body_parts[0]].shape.get();
                r.parts[r.body_parts[0]].local.setIdentity();
            } else if (!r.body_parts.empty()) {
                r.compound =
                    std::make_unique<btCompoundShape>(false, static_cast<int>(r.body_parts.size()));
                for (int32_t k : r.body_parts) {
                    Part& p = r.parts[k];
                    p.local.setOrigin(p.local.getOrigin() - com);
                    r.compound->addChildShape(p.local, p.shape.get());
                }
                shape = r.compound.get();
            }
            const BodyParams& b = r.applied_body;
            btVector3 inertia(0, 0, 0);
            float mass = b.is_kinematic ? 0.0f : b.mass;
            if (!b.is_kinematic) {
                if (shape == &empty_shape) {
                    float i = 0.1f * mass;  // a solid ball half a unit across
                    inertia = btVector3(i, i, i);
                } else {
                    shape->calculateLocalInertia(mass, inertia);
                }
            }
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            r.body = std::make_unique<btRigidBody>(info);
            r.body->setUserIndex(index);
            r.body->setUserIndex2(-1);
            if (b.is_kinematic)
                r.body->setCollisionFlags(r.body->getCollisionFlags() |
                                          btCollisionObject::CF_KINEMATIC_OBJECT);
            if (!b.uses_gravity) r.body->setFlags(r.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            if (b.is_rotation_locked) r.body->setAngularFactor(0.0f);
            if (!b.is_kinematic) r.body->setLinearVelocity(to_bt(r.rigid_body->pending_velocity_));
            r.rigid_body->pending_velocity_ = {};
        }
        r.is_valid = true;

        btTransform pose;
        r.is_pose_bad = !pose_of(r, pose, true);
        if (r.is_pose_bad) return;
        place(r, pose, false);
        add_to_world(r);
    }

    // Puts the object's Bullet objects at its pose; refresh_bounds when no step follows.
    void place(Record& r, const btTransform& pose, bool refresh_bounds) {
        for (auto& p : r.parts) {
            if (p.in_body) continue;
            p.object->setWorldTransform(pose * p.local);
            if (r.in_world) {
                bullet->updateSingleAabb(p.object.get());
                if (!p.is_trigger) wake_around(*p.object);
            }
        }
        if (!r.body) return;
        btTransform t = pose * r.com;
        if (r.applied_body.is_kinematic) {
            // Bullet derives the kinematic velocity from the last pose, so only the pose moves.
            r.body->setWorldTransform(t);
            if (!r.in_world) r.body->setInterpolationWorldTransform(t);
        } else {
            r.body->setCenterOfMassTransform(t);
            r.body->activate(true);
        }
        if (r.in_world && refresh_bounds) bullet->updateSingleAabb(r.body.get());
    }

    // Brings one record up to date with its components and its transform.
    void refresh(int32_t index, bool refresh_bounds) {
        Record& r = records[index];
        if (r.is_dirty) return rebuild(index);

        uint64_t sum, mix;
        chain_key(*r.object, sum, mix);
        if (sum == r.version_sum && mix == r.chain_mix) return;
        r.version_sum = sum;
        r.chain_mix = mix;
        if (!same_bits(r.object->transform().lossy_scale(), r.applied_scale)) return rebuild(index);
        if (!r.is_valid) return;
        btTransform pose;
        if (!pose_of(r, pose, !r.is_pose_bad)) {
            if (!r.is_pose_bad) {
                r.is_pose_bad = true;
                remove_from_world(r);
            }
            return;
        }
        place(r, pose, refresh_bounds);
        if (r.is_pose_bad) {
            r.is_pose_bad = false;
            add_to_world(r);
        }
    }

    void sync(bool refresh_bounds) {
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].is_live) refresh(static_cast<int32_t>(i), refresh_bounds);
    }

    // Dynamic bodies' poses flow back into their transforms.
    void write_back() {
        for (auto& r : records) {
            if (!r.is_live || !r.in_world || !r.body || r.applied_body.is_kinematic) continue;
            if (!r.body->isActive()) continue;
            btTransform t = r.body->getWorldTransform() * r.com_inv;
            Vec3 pos = to_sky(t.getOrigin());
            Quat rot = to_sky(t.getRotation());
            if (!within(pos, kPositionLimit) || !is_finite(rot)) {
                log().error("physics on " + r.object->path() + ": the simulation moved it to " +
                            text(pos) + ", beyond the world; it stays out until it is moved back");
                r.is_pose_bad = true;
                remove_from_world(r);
                r.body->setLinearVelocity(btVector3(0, 0, 0));  // not thrown out again when back
                r.body->setAngularVelocity(btVector3(0, 0, 0));
                continue;
            }
            Transform& tr = r.object->transform();
            tr.set_position(pos);
            tr.set_rotation(rot);
            chain_key(*r.object, r.version_sum, r.chain_mix);  // our own write is no teleport
            for (auto& p : r.parts) {
                if (p.in_body) continue;
                p.object->setWorldTransform(t * p.local);
                bullet->updateSingleAabb(p.object.get());
            }
        }
    }

    // Contacts of the step, paired per collider in scene order, then compared with the last
    // step's into events.
    void gather() {
        triggers_now.clear();
        solids_now.clear();
        int n = dispatcher->getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            int points = m->getNumContacts();
            if (points == 0) continue;
            const btManifoldPoint& first = m->getContactPoint(0);
            Part* p0 = part_of(m->getBody0(), first.m_index0);
            Part* p1 = part_of(m->getBody1(), first.m_index1);
            if (!p0 || !p1 || (p0->is_trigger && p1->is_trigger)) continue;
            bool deep = false;
            for (int k = 0; k < points && !deep; ++k)
                deep = m->getContactPoint(k).getDistance() <= 0;
            Contact c;
            if (p1->key < p0->key) std::swap(p0, p1);
            c.a = p0->key;
            c.b = p1->key;
            c.ha = p0->collider->handle();
            c.hb = p1->collider->handle();
            c.is_deep = deep;
            (p0->is_trigger || p1->is_trigger ? triggers_now : solids_now).push_back(c);
        }
        events.clear();
        diff(triggers, triggers_now, true);
        diff(solids, solids_now, false);
    }

    // A pair starts when it really overlaps and lasts while Bullet keeps a contact for it.
    void diff(std::vector<Contact>& before, std::vector<Contact>& now, bool is_trigger) {
        std::sort(now.begin(), now.end());
        size_t w = 0;
        for (size_t j = 0; j < now.size(); ++j) {  // one entry per pair, deep if any is
            if (w > 0 && now[w - 1].same_pair(now[j])) {
                now[w - 1].is_deep = now[w - 1].is_deep || now[j].is_deep;
                continue;
            }
            now[w++] = now[j];
        }
        now.resize(w);
        size_t i = 0, j = 0;
        w = 0;
        while (i < before.size() || j < now.size()) {
            if (j == now.size() || (i < before.size() && before[i] < now[j])) {
                if (is_trigger) events.push_back({EventKind::Exit, before[i].ha, before[i].hb});
                ++i;
            } else if (i == before.size() || now[j] < before[i]) {
                if (now[j].is_deep) {
                    if (is_trigger) {
                        events.push_back({EventKind::Enter, now[j].ha, now[j].hb});
                        events.push_back({EventKind::Stay, now[j].ha, now[j].hb});
                    } else {
                        events.push_back({EventKind::Collision, now[j].ha, now[j].hb});
                    }
                    now[w++] = now[j];
                }
                ++j;
            } else {
                if (is_trigger) events.push_back({EventKind::Stay, now[j].ha, now[j].hb});
                now[w++] = now[j];
                ++i;
                ++j;
            }
        }
        now.resize(w);
        before.swap(now);
    }

    void purge(Handle h) {
        auto involves = [h](const Contact& c) { return c.ha == h || c.hb == h; };
        std::erase_if(triggers, involves);
        std::erase_if(solids, involves);
    }

    // ---- delivery

    static void send(SceneObject& receiver, Collider& other, EventKind kind) {
        static constexpr const char* names[] = {"trigger enter", "trigger stay", "trigger exit",
                                                "collision enter"};
        const auto& comps = receiver.components();
        const size_t count = comps.size();
        for (size_t i = 0; i < count && i < comps.size(); ++i) {
            Component& c = *comps[i];
            if (!c.is_active_and_enabled() || other.record_ < 0) continue;
            world().guarded(c, names[static_cast<int>(kind)], [&] {
                switch (kind) {
                    case EventKind::Enter: c.on_trigger_enter(other); break;
                    case EventKind::Stay: c.on_trigger_stay(other); break;
                    case EventKind::Exit: c.on_trigger_exit(other); break;
                    case EventKind::Collision: c.on_collision_enter(other); break;
                }
            });
        }
    }

    void deliver(const Event& e) {
        // Either collider may have left the world in an earlier callback: then it is not heard.
        Collider* a = collider_at(e.a);
        Collider* b = collider_at(e.b);
        if (!a || !b || a->record_ < 0 || b->record_ < 0) return;
        send(a->object(), *b, e.kind);
        a = collider_at(e.a);
        b = collider_at(e.b);
        if (!a || !b || a->record_ < 0 || b->record_ < 0) return;
        send(b->object(), *a, e.kind);
    }

    // ---- the overlap query

    bool touches(const Part& p, const btTransform& world_pose, const btVector3& c, float radius,
                 ColliderShape shape) const {
        btVector3 local = world_pose.invXform(c);
        switch (shape) {
            case ColliderShape::Box: {
                btVector3 q(std::clamp(local.x(), -p.half.x(), p.half.x()),
                            std::clamp(local.y(), -p.half.y(), p.half.y()),
                            std::clamp(local.z(), -p.half.z(), p.half.z()));
                return (local - q).length2() <= radius * radius;
            }
            case ColliderShape::Sphere: {
                float reach = radius + p.radius;
                return local.length2() <= reach * reach;
            }
            case ColliderShape::Capsule: {
                btVector3 q(0, std::clamp(local.y(), -p.half_segment, p.half_segment), 0);
                float reach = radius + p.radius;
                return (local - q).length2() <= reach * reach;
            }
        }
        return false;
    }
};

// ---------------------------------------------------------------- Physics

Physics::Physics() : impl_(std::make_unique<Impl>(*this)) {}
Physics::~Physics() = default;

Physics& physics() {
    // Never destroyed: the world's own teardown at exit still disables colliders.
    static Physics* instance = new Physics();
    return *instance;
}

void Physics::set_gravity(Vec3 g) {
    if (!is_finite(g)) {
        log().error("physics: gravity must be finite, got " + text(g));
        return;
    }
    gravity_ = g;
    Impl& m = *impl_;
    if (!m.bullet) return;
    m.bullet->setGravity(to_bt(g));
    for (auto& r : m.records)
        if (r.is_live && r.body && !r.applied_body.is_kinematic && r.applied_body.uses_gravity) {
            r.body->setGravity(to_bt(g));
            r.body->activate(true);
        }
}

size_t Physics::object_count() const {
    return impl_->bullet ? static_cast<size_t>(impl_->bullet->getNumCollisionObjects()) : 0;
}

void Physics::reset() { impl_->drop_all(); }

void Physics::simulate(float dt) {
    Impl& m = *impl_;
    m.events.clear();
    if (!m.bullet) return;
    m.sync(false);
    if (!m.bullet) return;
    m.bullet->stepSimulation(dt, 0, dt);  // exactly one step of dt
    m.write_back();
    m.gather();
}

void Physics::dispatch() {
    Impl& m = *impl_;
    // Callbacks may query or switch objects; the gathered list is ours and stays put.
    for (size_t i = 0; i < m.events.size(); ++i) m.deliver(m.events[i]);
    m.events.clear();
}

size_t Physics::overlap_sphere(Vec3 centre, float radius, std::vector<Collider*>& out,
                               bool include_triggers) {
    out.clear();
    if (!within(centre, kPositionLimit) || !std::isfinite(radius) || radius < 0) {
        log().error("physics: overlap sphere at " + text(centre) + " with radius " + text(radius) +
                    " asks for a finite centre and a radius of at least 0; nothing found");
        return 0;
    }
    Impl& m = *impl_;
    if (!m.bullet) return 0;
    m.sync(true);
    if (!m.bullet) return 0;
    btVector3 c = to_bt(centre);
    btVector3 reach(radius, radius, radius);
    m.candidates.clear();
    ProxyCollector collect;
    collect.out = &m.candidates;
    m.broadphase->aabbTest(c - reach, c + reach, collect);
    m.hits.clear();
    for (size_t i = 0; i < m.candidates.size(); ++i) {
        const btCollisionObject* o = m.candidates[i];
        Record& r = m.records[o->getUserIndex()];
        auto test = [&](const Part& p, const btTransform& pose) {
            if (p.is_trigger && !include_triggers) return;
            size_t k = static_cast<size_t>(&p - r.parts.data());
            if (m.touches(p, pose, c, radius, r.applied[k].shape))
                m.hits.push_back({p.key, p.collider});
        };
        int pi = o->getUserIndex2();
        if (pi >= 0) {
            test(r.parts[pi], o->getWorldTransform());
        } else {
            for (int32_t k : r.body_parts)
                test(r.parts[k], o->getWorldTransform() * r.parts[k].local);
        }
    }
    std::sort(m.hits.begin(), m.hits.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& h : m.hits) out.push_back(h.second);
    return out.size();
}

void Physics::attach(Collider& c) {
    if (c.record_ >= 0) return;
    Impl& m = *impl_;
    SceneObject& o = c.object();
    const auto& comps = o.components();
    for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == &c) c.order_ = static_cast<uint32_t>(i);
    int32_t index = m.record_of(o);
    Record& r = m.records[index];
    auto at = std::lower_bound(
        r.colliders.begin(), r.colliders.end(), &c,
        [](const Collider* a, const Collider* b) { return a->order_ < b->order_; });
    r.colliders.insert(at, &c);
    r.is_dirty = true;
    c.record_ = index;
}

void Physics::detach(Collider& c) {
    if (c.record_ < 0) return;
    Impl& m = *impl_;
    int32_t index = c.record_;
    Record& r = m.records[index];
    m.teardown(r);
    std::erase(r.colliders, &c);
    r.is_dirty = true;
    c.record_ = -1;
    m.purge(c.handle());  // no exit is owed to what leaves the world
    m.release_if_empty(index);
}

void Physics::attach(RigidBody& b) {
    if (b.record_ >= 0) return;
    Impl& m = *impl_;
    int32_t index = m.record_of(b.object());
    Record& r = m.records[index];
    if (r.rigid_body) {
        log().error("RigidBody on " + b.object().path() +
                    ": the object already has an active rigid body; this one is ignored");
        if (r.colliders.empty()) m.release_if_empty(index);
        return;
    }
    r.rigid_body = &b;
    r.is_dirty = true;
    b.record_ = index;
}

void Physics::detach(RigidBody& b) {
    if (b.record_ < 0) return;
    Impl& m = *impl_;
    int32_t index = b.record_;
    Record& r = m.records[index];
    m.teardown(r);
    r.rigid_body = nullptr;
    r.is_dirty = true;
    b.record_ = -1;
    b.pending_velocity_ = {};  // back at rest when it is next switched on
    m.release_if_empty(index);
}

// ---------------------------------------------------------------- RigidBody

RigidBody::RigidBody(const RigidBodyDef& def)
    : mass_(def.mass),
      is_kinematic_(def.is_kinematic),
      uses_gravity_(def.uses_gravity),
      is_rotation_locked_(def.is_rotation_locked) {}

RigidBody::~RigidBody() { physics().detach(*this); }

void RigidBody::on_enable() { physics().attach(*this); }
void RigidBody::on_disable() { physics().detach(*this); }

void RigidBody::changed() {
    if (record_ >= 0) physics().impl_->records[record_].is_dirty = true;
}

void RigidBody::set_mass(float kg) {
    if (same_bits(kg, mass_)) return;
    mass_ = kg;
    changed();
}

// The flight sets these every frame; only a real change rebuilds the body.
void RigidBody::set_kinematic(bool value) {
    if (value == is_kinematic_) return;
    is_kinematic_ = value;
    changed();
}

void RigidBody::set_use_gravity(bool value) {
    if (value == uses_gravity_) return;
    uses_gravity_ = value;
    changed();
}

void RigidBody::set_rotation_locked(bool value) {
    if (value == is_rotation_locked_) return;
    is_rotation_locked_ = value;
    changed();
}

Vec3 RigidBody::velocity() const {
    if (record_ < 0) return pending_velocity_;
    Physics::Impl& m = *physics().impl_;
    m.refresh(record_, true);
    const Record& r = m.records[record_];
    return r.body ? to_sky(r.body->getLinearVelocity()) : pending_velocity_;
}

void RigidBody::set_velocity(Vec3 v) {
    if (!is_finite(v)) {
        log().error("RigidBody on " + object().path() + ": velocity must be finite, got " +
                    text(v));
        return;
    }
    if (is_kinematic_) return;
    if (record_ < 0) {
        pending_velocity_ = v;
        return;
    }
    Physics::Impl& m = *physics().impl_;
    m.refresh(record_, true);
    Record& r = m.records[record_];
    if (r.body) {
        r.body->setLinearVelocity(to_bt(v));
        r.body->activate(true);
    } else {
        pending_velocity_ = v;
    }
}

void RigidBody::add_impulse(Vec3 impulse) {
    if (!is_finite(impulse)) {
        log().error("RigidBody on " + object().path() + ": impulse must be finite, got " +
                    text(impulse));
        return;
    }
    if (is_kinematic_) return;
    Record* r = nullptr;
    if (record_ >= 0) {
        Physics::Impl& m = *physics().impl_;
        m.refresh(record_, true);
        r = &m.records[record_];
    }
    if (r && r->body) {
        r->body->applyCentralImpulse(to_bt(impulse));
        r->body->activate(true);
    } else if (std::isfinite(mass_) && mass_ > 0) {
        pending_velocity_ += impulse / mass_;
    }
}

bool RigidBody::is_in_world() const {
    if (record_ < 0) return false;
    Physics::Impl& m = *physics().impl_;
    m.refresh(record_, true);
    return m.records[record_].in_world;
}

// ---------------------------------------------------------------- colliders

Collider::~Collider() { physics().detach(*this); }

void Collider::on_enable() { physics().attach(*this); }
void Collider::on_disable() { physics().detach(*this); }

void Collider::changed() {
    if (record_ >= 0) physics().impl_->records[record_].is_dirty = true;
}

void Collider::set_trigger(bool value) {
    if (value == is_trigger_) return;
    is_trigger_ = value;
    changed();
}

void Collider::set_center(Vec3 offset) {
    if (same_bits(offset, center_)) return;
    center_ = offset;
    changed();
}

RigidBody* Collider::body() const {
    if (record_ < 0) return nullptr;
    return physics().impl_->records[record_].rigid_body;
}

bool Collider::is_in_world() const {
    if (record_ < 0) return false;
    Physics::Impl& m = *physics().impl_;
    m.refresh(record_, true);
    return m.records[record_].in_world;
}

BoxCollider::BoxCollider(const BoxColliderDef& def) : size_(def.size) {
    set_center(def.center);
    set_trigger(def.is_trigger);
}

void BoxCollider::set_size(Vec3 size) {
    if (same_bits(size, size_)) return;
    size_ = size;
    changed();
}

ColliderParams BoxCollider::params() const {
    ColliderParams p;
    p.shape = ColliderShape::Box;
    p.center = center();
    p.size = size_;
    p.is_trigger = is_trigger();
    return p;
}

SphereCollider::SphereCollider(const SphereColliderDef& def) : radius_(def.radius) {
    set_center(def.center);
    set_trigger(def.is_trigger);
}

void SphereCollider::set_radius(float radius) {
    if (same_bits(radius, radius_)) return;
    radius_ = radius;
    changed();
}

ColliderParams SphereCollider::params() const {
    ColliderParams p;
    p.shape = ColliderShape::Sphere;
    p.center = center();
    p.radius = radius_;
    p.is_trigger = is_trigger();
    return p;
}

CapsuleCollider::CapsuleCollider(const CapsuleColliderDef& def)
    : radius_(def.radius), height_(def.height) {
    set_center(def.center);
    set_trigger(def.is_trigger);
}

void CapsuleCollider::set_radius(float radius) {
    if (same_bits(radius, radius_)) return;
    radius_ = radius;
    changed();
}

void CapsuleCollider::set_height(float height) {
    if (same_bits(height, height_)) return;
    height_ = height;
    changed();
}

ColliderParams CapsuleCollider::params() const {
    ColliderParams p;
    p.shape = ColliderShape::Capsule;
    p.center = center();
    p.radius = radius_;
    p.height = height_;
    p.is_trigger = is_trigger();
    return p;
}

// ---------------------------------------------------------------- registration

void register_physics_types() {
    if (registry().find("RigidBody")) return;
    registry()
        .add<RigidBody>("RigidBody")
        .field("mass", &RigidBody::mass_)
        .field("isKinematic", &RigidBody::is_kinematic_)
        .field("useGravity", &RigidBody::uses_gravity_)
        .op("set_kinematic", &RigidBody::set_kinematic)
        .op("set_use_gravity", &RigidBody::set_use_gravity);
    registry()
        .add<BoxCollider>("BoxCollider")
        .field("size", &BoxCollider::size_)
        .field<Vec3>("center", &BoxCollider::center_)
        .field<bool>("isTrigger", &BoxCollider::is_trigger_);
    registry()
        .add<SphereCollider>("SphereCollider")
        .field("radius", &SphereCollider::radius_)
        .field<Vec3>("center", &SphereCollider::center_)
        .field<bool>("isTrigger", &SphereCollider::is_trigger_);
    registry()
        .add<CapsuleCollider>("CapsuleCollider")
        .field("radius", &CapsuleCollider::radius_)
        .field("height", &CapsuleCollider::height_)
        .field<Vec3>("center", &CapsuleCollider::center_)
        .field<bool>("isTrigger", &CapsuleCollider::is_trigger_);
}

void install_physics(World& w) {
    register_physics_types();
    w.hooks.physics_simulate = [](float dt) { physics().simulate(dt); };
    w.hooks.physics_dispatch = [] { physics().dispatch(); };
}

void uninstall_physics(World& w) {
    w.hooks.physics_simulate = nullptr;
    w.hooks.physics_dispatch = nullptr;
    physics().reset();
}

}  // namespace sky

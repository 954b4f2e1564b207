// What the physics files share: the Bullet world behind physics.hpp, one record per scene
// object with colliders, the contacts of a step and the events they become. Private to
// physics.cpp (queries and components), physics_build.cpp (records and their Bullet objects)
// and physics_contacts.cpp (stepping, contacts and their delivery).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/fallbacks.hpp"
#include "platform/physics.hpp"
#include "platform/slot_pool.hpp"

namespace sky::physics_detail {

// A kinematic body meeting a static collider (a car driven into a prop, a flying hero into a
// wall) reports collision entry to both, as a kinematic body entering a volume does; neither
// pushes the other, since both are moved only by their transforms.
inline constexpr bool kKinematicMeetsStatic = true;

// Collision groups: who may meet whom. Static things never meet static things; volumes report
// bodies only; kinematic bodies are moved, so they only push dynamic ones, enter volumes and
// (kKinematicMeetsStatic) touch static colliders.
inline constexpr int kDynamicGroup = 1, kKinematicGroup = 2, kStaticGroup = 4, kTriggerGroup = 8;
inline constexpr int kDynamicMask = kDynamicGroup | kKinematicGroup | kStaticGroup | kTriggerGroup;
inline constexpr int kKinematicMask =
    kDynamicGroup | kTriggerGroup | (kKinematicMeetsStatic ? kStaticGroup : 0);
inline constexpr int kStaticMask = kDynamicGroup | (kKinematicMeetsStatic ? kKinematicGroup : 0);
inline constexpr int kTriggerMask = kDynamicGroup | kKinematicGroup;

// Beyond this a float pose is meaningless for contacts.
inline constexpr float kPositionLimit = 1e6f;
// Bullet gives up on moving boxes wider than about 1e6.
inline constexpr float kExtentLimit = 1e5f;
// Kilograms; outside this the solver only blows up.
inline constexpr float kMinMass = 1e-6f, kMaxMass = 1e9f;
inline constexpr float kMinExtent = 1e-3f;  // degenerate shapes are kept this thick
inline constexpr float kBoxMargin = 0.04f;

inline btVector3 to_bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion to_bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 to_sky(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat to_sky(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

inline bool same_bits(float a, float b) { return bit_cast<uint32_t>(a) == bit_cast<uint32_t>(b); }
inline bool same_bits(Vec3 a, Vec3 b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

inline bool same_bits(Quat a, Quat b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z) && same_bits(a.w, b.w);
}

// A comparison with a NaN is false, so these need no test of their own for it.
inline bool within(Vec3 v, float limit) {  // limit finite
    return (std::fabs(v.x) <= limit) & (std::fabs(v.y) <= limit) & (std::fabs(v.z) <= limit);
}
inline bool is_finite(Vec3 v) { return within(v, std::numeric_limits<float>::max()); }
inline bool is_finite(Quat q) {
    constexpr float kMax = std::numeric_limits<float>::max();
    return (std::fabs(q.x) <= kMax) & (std::fabs(q.y) <= kMax) & (std::fabs(q.z) <= kMax) &
           (std::fabs(q.w) <= kMax);
}
inline Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

inline std::string text(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}
inline std::string text(Vec3 v) {
    return "[" + text(v.x) + ", " + text(v.y) + ", " + text(v.z) + "]";
}

inline const char* shape_type_name(ColliderShape s) {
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
inline BodyParams params_of(const RigidBody& b) {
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
    // The object's world pose its Bullet objects stand at: a write of the same pose moves
    // nothing and wakes nothing.
    Vec3 placed_position;
    Quat placed_rotation;
    // The basis last built from a rotation, and that rotation: a car driving straight on turns
    // to the same bits frame after frame, and the basis is the same for them.
    Quat basis_rotation;
    btMatrix3x3 basis;
    bool has_basis = false;

    std::vector<Part> parts;
    std::vector<int32_t> body_parts;  // parts inside the body, in compound order
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btTransform com = btTransform::getIdentity();  // centre of mass in the object's space
    btTransform com_inv = btTransform::getIdentity();
    // Every solid part of the body lies within this distance of its centre of mass: the query
    // passes a moved body that is further off without testing its parts.
    float body_reach = 0;

    bool is_live = false;
    bool is_dirty = true;      // membership or fields changed: rebuild before use
    bool is_pending = false;   // dirty or moved since it was last brought up to date: listed
    bool is_valid = false;     // content good and built
    bool is_pose_bad = false;  // transform not finite: kept out until fixed
    bool in_world = false;     // its Bullet objects are in the Bullet world
    bool was_awake = false;    // the body was awake after the last step
    // The body or a volume was moved since the last step, which alone refreshes their bounds:
    // the overlap query tests them by their pose rather than by their broadphase boxes.
    bool is_bounds_stale = false;
    uint32_t query_mark = 0;  // the last overlap query that tested it
};

struct Contact {
    ColliderKey a, b;  // a < b
    Handle ha, hb;
    bool is_deep = false;  // really overlapping, not only within the contact margin
    uint32_t at = 0;       // its place in the step's list as Bullet gave it
    bool operator<(const Contact& o) const { return a != o.a ? a < o.a : b < o.b; }
    bool same_pair(const Contact& o) const { return a == o.a && b == o.b; }
};

// What one kind of contacts (trigger or solid) looked like at the last step. Bullet mostly
// reports the same pairs in the same order step after step; then they sort and merge as they
// did, and only their depth is new.
struct ContactMemory {
    std::vector<std::pair<ColliderKey, ColliderKey>> given;  // the list as Bullet gave it
    std::vector<uint32_t> pair_of;  // for each entry of it, its place in `pairs`
    std::vector<Contact> pairs;     // sorted, one per pair
    std::vector<uint8_t> is_kept;   // for each pair, whether it goes on (deep once)
    std::vector<uint8_t> is_deep;   // scratch
    bool is_valid = false;          // false once the kept pairs changed outside a step
    bool repeats(const std::vector<Contact>& now) const;
};

enum class EventKind : uint8_t { Enter, Stay, Exit, Collision };
struct Event {
    EventKind kind;
    Handle a, b;
};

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

inline Collider* collider_at(Handle h) { return static_cast<Collider*>(resolve_component(h)); }

}  // namespace sky::physics_detail

namespace sky {

// Only the physics files, and the level bench that mirrors their Bullet world, include this header.
using namespace physics_detail;

// A new Bullet world in the settings the engine plays in, made of the given pieces and keeping
// apart what the filter keeps apart; sleeping and static things keep their bounds.
void make_bullet_world(std::unique_ptr<btDefaultCollisionConfiguration>& config,
                       std::unique_ptr<btCollisionDispatcher>& dispatcher,
                       std::unique_ptr<btDbvtBroadphase>& broadphase,
                       std::unique_ptr<btSequentialImpulseConstraintSolver>& solver,
                       std::unique_ptr<btDiscreteDynamicsWorld>& bullet, PairFilter& filter,
                       const btVector3& gravity);

struct Physics::Impl final : TransformWatcher {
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

    SlotPool<Record> records;  // by the index its Bullet objects carry

    std::vector<Contact> triggers, triggers_now, solids, solids_now;
    ContactMemory trigger_memory, solid_memory;
    std::vector<Event> events;
    std::vector<const btCollisionObject*> candidates;
    std::vector<std::pair<ColliderKey, Collider*>> hits;
    std::vector<int32_t> stale_bodies;  // records with is_bounds_stale
    std::vector<int32_t> near_stale;    // of them, those near the spheres of one query
    // The records with a dynamic body in the world, in slot order, for the step's write-back;
    // listed again after a body comes or goes.
    std::vector<int32_t> dynamic_bodies;
    bool are_bodies_changed = true;
    // Records that were made dirty or whose object (or an ancestor) was written since they were
    // last brought up to date, a bit per slot: only these are looked at before a step or a
    // query, in slot order. A bit whose record is no longer live is passed over.
    std::vector<uint64_t> pending;
    bool has_pending = false;
    int32_t quiet_key = -1;  // the record whose transform physics itself is writing
    uint32_t query_serial = 0;

    // ---- the Bullet world, records and building (physics_build.cpp)

    void ensure_world();
    void destroy_world();
    void drop_all();

    int32_t record_of(SceneObject& o);
    void release_if_empty(int32_t index);
    Part* part_of(const btCollisionObject* o, int child);
    static int group_of(const Part& p) { return p.is_trigger ? kTriggerGroup : kStaticGroup; }
    static int mask_of(const Part& p) { return p.is_trigger ? kTriggerMask : kStaticMask; }
    void wake_around(const btCollisionObject& o);
    void add_to_world(Record& r);
    void remove_from_world(Record& r);
    void teardown(Record& r);
    bool check_collider(const Record& r, const ColliderParams& p);
    bool check_scaled(const Record& r, const ColliderParams& p, Vec3 object_scale);
    bool check_body(const Record& r, const BodyParams& b);
    bool pose_of(Record& r, btTransform& pose, bool report);
    void build_part(Part& p, const ColliderParams& c, Vec3 object_scale);
    static float volume_of(const Part& p, ColliderShape s);
    void rebuild(int32_t index);
    void place(Record& r, const btTransform& pose);
    void refresh(int32_t index);
    // refresh for a record that may be up to date already: the usual case, handled inline.
    void refresh_if_written(int32_t index) {
        const Record& r = records[index];
        if (r.is_dirty || r.is_pending) refresh(index);
    }
    void note(int32_t index);
    void mark_dirty(int32_t index) {
        records[index].is_dirty = true;
        note(index);
    }
    void transform_moved(int32_t key) override;
    void sync();
    void write_back();
    void bounds_refreshed();

    // ---- contacts and their delivery (physics_contacts.cpp)

    void gather();
    void diff(std::vector<Contact>& before, std::vector<Contact>& now, bool is_trigger,
              ContactMemory& memory);
    void purge(Handle h);
    static void send(SceneObject& receiver, Collider& other, EventKind kind);
    void deliver(const Event& e);

    // ---- the overlap query (physics.cpp)

    bool touches(const Part& p, const btTransform& world_pose, const btVector3& c, float radius,
                 ColliderShape shape) const;
    void test_object(Record& r, const btCollisionObject& o, const btVector3& c, float radius,
                     bool include_triggers);
    void collect_hits(const btVector3& c, float radius, bool include_triggers,
                      bool filter_candidates, const std::vector<int32_t>& moved);
};

}  // namespace sky

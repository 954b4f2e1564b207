/*
 * Ties rigid bodies and colliders to Bullet and answers which colliders a sphere touches. Enabling
 * a component attaches it to the record of its scene object, and disabling or destroying it
 * detaches it; these and the setters mark the record dirty. Calls that need the present state run
 * sync or refresh_if_written before they read it. A query takes candidates from the broadphase and
 * tests their parts exactly, while bodies moved since the last step are found by their pose. The
 * world drives the step and the contacts through two frame phases set in install_physics.
 */
#include "platform/physics.hpp"

#include "platform/content.hpp"
#include "platform/log.hpp"
#include "platform/physics_impl.hpp"

namespace sky {

// Takes the sphere's centre into the part's own space, finds the nearest point of the shape there
// and compares squared distances, which saves a square root. The pose turns and moves but does not
// scale, so the radius holds in both spaces. Just touching counts as a hit.
bool Physics::Impl::touches(const Part& p, const btTransform& world_pose, const btVector3& c,
                            float radius, ColliderShape shape) const {
    btVector3 local = world_pose.invXform(c);
    switch (shape) {
        case ColliderShape::Box: {
            // A centre inside the box is its own nearest point, so the distance is 0 and even a
            // radius of 0 hits. With a half size of 1, a centre at x = 1.5 has its nearest point
            // at 1, half a unit away.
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
            // The nearest point on the line between the two cap centres, along local y. With a
            // half segment of 0.5, a centre at y = 0.9 is 0.4 away, within reach of radii 0.2 and
            // 0.3.
            btVector3 q(0, std::clamp(local.y(), -p.half_segment, p.half_segment), 0);
            float reach = radius + p.radius;
            return (local - q).length2() <= reach * reach;
        }
    }
    return false;
}

void Physics::Impl::test_object(Record& r, const btCollisionObject& o, const btVector3& c,
                                float radius, bool include_triggers) {
    auto test = [&](const Part& p, const btTransform& pose) {
        if (p.is_trigger && !include_triggers) return;
        // The index comes from the part's address, so `p` must refer into r.parts and not to a
        // copy. `applied` is read by that same index and must stay in step with `parts`.
        size_t k = static_cast<size_t>(&p - r.parts.data());
        if (touches(p, pose, c, radius, r.applied[k].shape)) hits.push_back({p.key, p.collider});
    };
    // An index of 0 or more names the one part this object stands for. A negative one means the
    // record's body, whose parts are tested one by one, each at its local pose on the body.
    int pi = o.getUserIndex2();
    if (pi >= 0) {
        test(r.parts[pi], o.getWorldTransform());
    } else {
        for (int32_t k : r.body_parts) test(r.parts[k], o.getWorldTransform() * r.parts[k].local);
    }
}

// ---------------------------------------------------------------- Physics

Physics::Physics() : impl_(std::make_unique<Impl>(*this)) {}
// Defined here because the owning pointer needs the complete Impl to delete it.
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
    // Kept even when there is no Bullet world yet. A value that is not finite was turned away
    // above and leaves the old gravity in force.
    gravity_ = g;
    Impl& m = *impl_;
    if (!m.bullet) return;
    m.bullet->setGravity(to_bt(g));
    for (auto& r : m.records)
        if (r.is_live && r.body && !r.applied_body.is_kinematic && r.applied_body.uses_gravity) {
            r.body->setGravity(to_bt(g));
            // Wakes the body too; one asleep under the old gravity would otherwise stay where it
            // is when the pull changes.
            r.body->activate(true);
        }
}

// Counts Bullet's collision objects, not components: several colliders on one body are a single
// object.
size_t Physics::object_count() const {
    return impl_->bullet ? static_cast<size_t>(impl_->bullet->getNumCollisionObjects()) : 0;
}

void Physics::reset() { impl_->drop_all(); }

// The hits of one sphere, in scene order, from the broadphase candidates gathered for it or
// for a box around several spheres (then only those whose leaf box meets this sphere's, which
// are exactly the ones a search of this sphere's own box finds).
void Physics::Impl::collect_hits(const btVector3& c, float radius, bool include_triggers,
                                 bool filter_candidates, const std::vector<int32_t>& moved) {
    // `hits` is shared by the queries and holds one sphere's result at a time, so a caller copies
    // it out before the next call.
    hits.clear();
    const btVector3 reach(radius, radius, radius);
    const btDbvtVolume box = btDbvtVolume::FromMM(c - reach, c + reach);
    // A fresh number per call marks the records already tested below, so one listed twice in
    // `moved` is tested once and no marks need clearing.
    const uint32_t mark = ++query_serial;
    for (const btCollisionObject* o : candidates) {
        if (filter_candidates &&
            !Intersect(static_cast<const btDbvtProxy*>(o->getBroadphaseHandle())->leaf->volume,
                       box))
            continue;
        Record& r = records[o->getUserIndex()];
        // A body or a volume moved since the step: its box is from before the move.
        if (r.is_bounds_stale && (o == r.body.get() || r.parts[o->getUserIndex2()].is_trigger))
            continue;
        test_object(r, *o, c, radius, include_triggers);
    }
    // Bodies and volumes moved since the step, found by their pose: the step refreshes their
    // bounds.
    for (int32_t i : moved) {
        // The loop above passed over the body and volumes of these stale records, so testing them
        // here reports none of them twice.
        Record& r = records[i];
        if (!r.is_live || !r.in_world || !r.is_bounds_stale || r.query_mark == mark) continue;
        r.query_mark = mark;
        if (include_triggers)
            for (const Part& p : r.parts)
                if (p.is_trigger && p.object) test_object(r, *p.object, c, radius, true);
        if (!r.body) continue;
        // body_reach bounds the parts around the body's origin, which makes this a cheap first
        // test: with radius 1 and a reach of 2, a body 3.5 away is skipped.
        const float body_reach = radius + r.body_reach;
        if ((r.body->getWorldTransform().getOrigin() - c).length2() > body_reach * body_reach)
            continue;
        test_object(r, *r.body, c, radius, include_triggers);
    }
    // The order of the candidates depends on how the broadphase tree has grown; sorting by key
    // gives the same scene the same list.
    std::sort(hits.begin(), hits.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

size_t Physics::overlap_sphere(Vec3 centre, float radius, std::vector<Collider*>& out,
                               bool include_triggers) {
    // Cleared before the checks, so a refused query leaves an empty list and not the last one's
    // hits. A radius of 0 is allowed and asks about a point.
    out.clear();
    if (!within(centre, kPositionLimit) || !std::isfinite(radius) || radius < 0) {
        log().error("physics: overlap sphere at " + text(centre) + " with radius " + text(radius) +
                    " asks for a finite centre and a radius of at least 0; nothing found");
        return 0;
    }
    Impl& m = *impl_;
    if (!m.bullet) return 0;
    // Changes are merely marked when they are made, so sync has to run before the search. The
    // world is tested again afterwards, before its broadphase is used.
    m.sync();
    if (!m.bullet) return 0;
    btVector3 c = to_bt(centre);
    btVector3 reach(radius, radius, radius);
    m.candidates.clear();
    ProxyCollector collect;
    collect.out = &m.candidates;
    // Finds objects whose boxes meet the sphere's box, which can be more than the sphere touches;
    // collect_hits sorts that out. The box is this sphere's own, so no further filter is needed.
    m.broadphase->aabbTest(c - reach, c + reach, collect);
    m.collect_hits(c, radius, include_triggers, false, m.stale_bodies);
    for (auto& h : m.hits) out.push_back(h.second);
    return out.size();
}

// Does one broadphase search for all the spheres, which pays off when they lie close together. The
// hits of sphere i end at ends[i] and begin at ends[i - 1], or at 0 for the first: 2, 0 and 3 hits
// give ends of 2, 2 and 5. A collider touching two spheres is listed for both.
size_t Physics::overlap_spheres(std::span<const Vec3> centres, float radius,
                                std::vector<Collider*>& out, std::vector<size_t>& ends,
                                bool include_triggers) {
    out.clear();
    ends.assign(centres.size(), 0);
    bool ok = std::isfinite(radius) && radius >= 0;
    // One bad centre refuses the whole call; `ends` then holds a 0 for each centre.
    for (Vec3 c : centres) ok = ok && within(c, kPositionLimit);
    if (!ok) {
        log().error("physics: overlap spheres with radius " + text(radius) +
                    " ask for finite centres and a radius of at least 0; nothing found");
        return 0;
    }
    Impl& m = *impl_;
    if (!m.bullet || centres.empty()) return 0;
    m.sync();
    if (!m.bullet) return 0;
    const btVector3 reach(radius, radius, radius);
    // Grows to the box around all the spheres, radius included.
    btVector3 lo = to_bt(centres[0]) - reach, hi = to_bt(centres[0]) + reach;
    for (Vec3 c : centres) {
        lo.setMin(to_bt(c) - reach);
        hi.setMax(to_bt(c) + reach);
    }
    m.candidates.clear();
    ProxyCollector collect;
    collect.out = &m.candidates;
    m.broadphase->aabbTest(lo, hi, collect);
    // The moved bodies that may reach into the box round the spheres: only these can touch one.
    m.near_stale.clear();
    for (int32_t i : m.stale_bodies) {
        const Record& r = m.records[i];
        if (!r.body) {  // moved volumes alone: tested only when volumes are asked for
            if (include_triggers) m.near_stale.push_back(i);
            continue;
        }
        const btVector3& o = r.body->getWorldTransform().getOrigin();
        // Clamping the origin to the box gives the box's nearest point to the body.
        btVector3 q = o;
        q.setMax(lo);
        q.setMin(hi);
        // The small extra keeps rounding from dropping a body that the exact test would accept.
        // This filter may keep too many, but must not lose one.
        const float reach_box = (radius + r.body_reach) * 1.001f + 1e-3f;
        if ((o - q).length2() <= reach_box * reach_box) m.near_stale.push_back(i);
    }
    for (size_t i = 0; i < centres.size(); ++i) {
        m.collect_hits(to_bt(centres[i]), radius, include_triggers, true, m.near_stale);
        for (auto& h : m.hits) out.push_back(h.second);
        ends[i] = out.size();
    }
    return out.size();
}

void Physics::attach(Collider& c) {
    // A record_ of 0 or more means attached, so a second call changes nothing.
    if (c.record_ >= 0) return;
    Impl& m = *impl_;
    SceneObject& o = c.object();
    const auto& comps = o.components();
    // Finds the collider's place among the object's components. The record keeps its colliders in
    // that order, whichever was switched on first: enabling component 1 after 0 and 2 puts it
    // between them.
    for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == &c) c.order_ = static_cast<uint32_t>(i);
    int32_t index = m.record_of(o);
    Record& r = m.records[index];
    auto at = std::lower_bound(
        r.colliders.begin(), r.colliders.end(), &c,
        [](const Collider* a, const Collider* b) { return a->order_ < b->order_; });
    r.colliders.insert(at, &c);
    m.mark_dirty(index);
    c.record_ = index;
}

// Reached from on_disable and again from the destructor; record_ makes the second call do nothing.
// The teardown comes first, while the record still lists the collider. Releasing comes last, as
// neither the index nor `r` may be used after it.
void Physics::detach(Collider& c) {
    if (c.record_ < 0) return;
    Impl& m = *impl_;
    int32_t index = c.record_;
    Record& r = m.records[index];
    m.teardown(r);
    std::erase(r.colliders, &c);
    m.mark_dirty(index);
    c.record_ = -1;
    m.purge(c.handle());  // no exit is owed to what leaves the world
    m.release_if_empty(index);
}

void Physics::attach(RigidBody& b) {
    if (b.record_ >= 0) return;
    Impl& m = *impl_;
    int32_t index = m.record_of(b.object());
    Record& r = m.records[index];
    // A record takes one rigid body. The one turned away keeps a negative record_, so it acts as
    // if detached: its velocity is just stored, and detaching it leaves the first body alone.
    if (r.rigid_body) {
        log().error("RigidBody on " + b.object().path() +
                    ": the object already has an active rigid body; this one is ignored");
        if (r.colliders.empty()) m.release_if_empty(index);
        return;
    }
    r.rigid_body = &b;
    m.mark_dirty(index);
    b.record_ = index;
}

void Physics::detach(RigidBody& b) {
    if (b.record_ < 0) return;
    Impl& m = *impl_;
    int32_t index = b.record_;
    Record& r = m.records[index];
    m.teardown(r);
    // Colliders of the object stay in the record, which is marked for a rebuild without the body;
    // it is released only if nothing is left in it.
    r.rigid_body = nullptr;
    m.mark_dirty(index);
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

// Detaching here covers a body destroyed while still attached; after on_disable it does nothing.
RigidBody::~RigidBody() { physics().detach(*this); }

void RigidBody::on_enable() { physics().attach(*this); }
void RigidBody::on_disable() { physics().detach(*this); }

// Without a record there is nothing to mark; attaching marks it later, and the values are kept in
// the fields until then.
void RigidBody::changed() {
    if (record_ >= 0) physics().impl_->mark_dirty(record_);
}

// Stores the number without judging it; add_impulse makes its own test before it divides by the
// mass.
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
    // A change still waiting may rebuild or remove the Bullet body, so it is dealt with before the
    // body is read.
    m.refresh_if_written(record_);
    const Record& r = m.records[record_];
    return r.body ? to_sky(r.body->getLinearVelocity()) : pending_velocity_;
}

void RigidBody::set_velocity(Vec3 v) {
    if (!is_finite(v)) {
        log().error("RigidBody on " + object().path() + ": velocity must be finite, got " +
                    text(v));
        return;
    }
    // Ignored for a kinematic body, which is moved by its transform and not by a velocity.
    if (is_kinematic_) return;
    if (record_ < 0) {
        // Kept until there is a Bullet body to take it; velocity() gives this value back
        // meanwhile.
        pending_velocity_ = v;
        return;
    }
    Physics::Impl& m = *physics().impl_;
    m.refresh_if_written(record_);
    Record& r = m.records[record_];
    if (r.body) {
        // The same velocity again (zero on a resting body) leaves a sleeping body asleep. An
        // awake body set going at resting speed is left to fall asleep as it would on its own:
        // only a faster one starts its rest over.
        const btVector3& now = r.body->getLinearVelocity();
        if (now.x() == v.x && now.y() == v.y && now.z() == v.z) return;
        const btVector3 next = to_bt(v);
        r.body->setLinearVelocity(next);
        const float rest = r.body->getLinearSleepingThreshold();
        // With a threshold of 0.8, an awake body set to 0.5 keeps its rest timer and one set to
        // 1.0 has it restarted. A sleeping body is woken at either speed, or it would not move.
        if (!r.body->isActive() || next.length2() > rest * rest) r.body->activate(true);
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
    // Stays null for a detached body, whose impulse then goes into the pending velocity.
    Record* r = nullptr;
    if (record_ >= 0) {
        Physics::Impl& m = *physics().impl_;
        m.refresh_if_written(record_);
        r = &m.records[record_];
    }
    if (r && r->body) {
        r->body->applyCentralImpulse(to_bt(impulse));
        r->body->activate(true);
    } else if (std::isfinite(mass_) && mass_ > 0) {
        // The same change of speed Bullet would make: an impulse of 10 on 5 kg adds 2. Without a
        // usable mass the impulse is dropped.
        pending_velocity_ += impulse / mass_;
    }
}

bool RigidBody::is_in_world() const {
    if (record_ < 0) return false;
    Physics::Impl& m = *physics().impl_;
    m.refresh_if_written(record_);
    return m.records[record_].in_world;
}

bool RigidBody::is_sleeping() const {
    if (record_ < 0) return false;
    Physics::Impl& m = *physics().impl_;
    m.refresh_if_written(record_);
    const Record& r = m.records[record_];
    // A kinematic body is not reported as sleeping, nor is one that is out of the world.
    return r.in_world && r.body && !r.applied_body.is_kinematic && !r.body->isActive();
}

// ---------------------------------------------------------------- colliders

Collider::~Collider() { physics().detach(*this); }

void Collider::on_enable() { physics().attach(*this); }
void Collider::on_disable() { physics().detach(*this); }

void Collider::changed() {
    if (record_ >= 0) physics().impl_->mark_dirty(record_);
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

// Needs no refresh, unlike is_in_world: attach and detach set this pointer directly, not at a
// rebuild.
RigidBody* Collider::body() const {
    if (record_ < 0) return nullptr;
    return physics().impl_->records[record_].rigid_body;
}

bool Collider::is_in_world() const {
    if (record_ < 0) return false;
    Physics::Impl& m = *physics().impl_;
    m.refresh_if_written(record_);
    return m.records[record_].in_world;
}

BoxCollider::BoxCollider(const BoxColliderDef& def) : size_(def.size) {
    // The setters reach changed(), which does nothing yet, as a collider under construction has no
    // record.
    set_center(def.center);
    set_trigger(def.is_trigger);
}

void BoxCollider::set_size(Vec3 size) {
    if (same_bits(size, size_)) return;
    size_ = size;
    changed();
}

// A copy of the values, with the shape telling which of them count; radius and height keep their
// defaults for a box.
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

// Height is handed on as it was set; the overlap test works with the part's half_segment and not
// with this number.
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
    // The rotation lock is not among these fields; it comes from the RigidBodyDef or from
    // set_rotation_locked.
    registry()
        .add<RigidBody>("RigidBody")
        .field("mass", &RigidBody::mass_)
        .field("isKinematic", &RigidBody::is_kinematic_)
        .field("useGravity", &RigidBody::uses_gravity_)
        .op("set_kinematic", &RigidBody::set_kinematic)
        .op("set_use_gravity", &RigidBody::set_use_gravity);
    // center_ and is_trigger_ belong to the base class, so pointers to them have the base's type;
    // naming the value type spares the call from deducing it.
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
    // Holds the world by reference, so uninstall_physics has to run before the world goes away.
    // fixed_step is read at each step, and a later change to it takes effect.
    w.set_phase(FramePhase::PhysicsStep, [&w] { physics().simulate(w.fixed_step); });
    w.set_phase(FramePhase::PhysicsContacts, [] { physics().dispatch(); });
}

// Clears the phases before the reset, so no step can follow it. There is one Physics for the whole
// program, and the reset empties it for whoever else uses it.
void uninstall_physics(World& w) {
    w.set_phase(FramePhase::PhysicsStep, nullptr);
    w.set_phase(FramePhase::PhysicsContacts, nullptr);
    physics().reset();
}

}  // namespace sky

#include <optional>

#include "platform/log.hpp"
#include "platform/physics_impl.hpp"

namespace sky {

void make_bullet_world(std::unique_ptr<btDefaultCollisionConfiguration>& config,
                       std::unique_ptr<btCollisionDispatcher>& dispatcher,
                       std::unique_ptr<btDbvtBroadphase>& broadphase,
                       std::unique_ptr<btSequentialImpulseConstraintSolver>& solver,
                       std::unique_ptr<btDiscreteDynamicsWorld>& bullet, PairFilter& filter,
                       const btVector3& gravity) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    bullet = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                       solver.get(), config.get());
    bullet->setGravity(gravity);
    bullet->setForceUpdateAllAabbs(false);
}

// A fresh Bullet world whenever the last collider has left (a scene change that keeps
// nothing physical), so that a rebuilt scene replays bit for bit.
void Physics::Impl::ensure_world() {
    if (bullet) return;
    // Sleeping and static things keep their bounds; we refresh them when we move them.
    make_bullet_world(config, dispatcher, broadphase, solver, bullet, filter,
                      to_bt(owner.gravity_));
    triggers.reserve(256);
    triggers_now.reserve(256);
    solids.reserve(256);
    solids_now.reserve(256);
    events.reserve(512);
    stale_bodies.reserve(256);
    dynamic_bodies.reserve(256);
    are_bodies_changed = true;
    near_stale.reserve(256);
    pending.reserve(16);
    candidates.reserve(64);
    hits.reserve(64);
}

void Physics::Impl::destroy_world() {
    bullet.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
    triggers.clear();
    solids.clear();
    trigger_memory.is_valid = solid_memory.is_valid = false;
    events.clear();
    stale_bodies.clear();
    pending.clear();
    has_pending = false;
    dynamic_bodies.clear();
    are_bodies_changed = true;
}

void Physics::Impl::drop_all() {
    for (auto& r : records) {
        if (!r.is_live) continue;
        teardown(r);
        r.object->transform().set_watcher(nullptr, -1);
        for (Collider* c : r.colliders) c->record_ = -1;
        if (r.rigid_body) r.rigid_body->record_ = -1;
    }
    records.clear();
    destroy_world();
}

int32_t Physics::Impl::record_of(SceneObject& o) {
    for (auto& c : o.components()) {
        if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->record_ >= 0)
            return col->record_;
        if (auto* rb = dynamic_cast<RigidBody*>(c.get()); rb && rb->record_ >= 0)
            return rb->record_;
    }
    const int32_t index = static_cast<int32_t>(records.acquire().index);
    Record& r = records[index];
    r = Record{};
    r.object = &o;
    r.is_live = true;
    ensure_world();
    o.transform().set_watcher(this, index);
    note(index);
    return index;
}

void Physics::Impl::release_if_empty(int32_t index) {
    Record& r = records[index];
    if (!r.colliders.empty() || r.rigid_body) return;
    teardown(r);
    r.object->transform().set_watcher(nullptr, -1);
    r = Record{};
    records.release(static_cast<uint32_t>(index));
    if (records.live() == 0) {
        records.clear();
        destroy_world();
    }
}

Part* Physics::Impl::part_of(const btCollisionObject* o, int child) {
    Record& r = records[o->getUserIndex()];
    int p = o->getUserIndex2();
    if (p >= 0) return &r.parts[p];
    if (r.body_parts.empty()) return nullptr;
    int k = child >= 0 && child < static_cast<int>(r.body_parts.size()) ? child : 0;
    return &r.parts[r.body_parts[k]];
}

// Wakes bodies near a box of the world, so that nothing sleeps in the air when the ground
// under it goes or moves.
void Physics::Impl::wake_around(const btCollisionObject& o) {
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

void Physics::Impl::add_to_world(Record& r) {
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
        are_bodies_changed = true;
    }
    r.in_world = true;
}

void Physics::Impl::remove_from_world(Record& r) {
    if (!r.in_world) return;
    for (auto& p : r.parts) {
        if (p.in_body || !p.object) continue;
        if (!p.is_trigger) wake_around(*p.object);
        bullet->removeCollisionObject(p.object.get());
    }
    if (r.body) {
        wake_around(*r.body);
        bullet->removeRigidBody(r.body.get());
        are_bodies_changed = true;
    }
    r.in_world = false;
}

// Takes the object's Bullet objects apart; a dynamic body's velocity is kept for the rebuild.
void Physics::Impl::teardown(Record& r) {
    remove_from_world(r);
    if (r.body && r.rigid_body && !r.applied_body.is_kinematic)
        r.rigid_body->pending_velocity_ = to_sky(r.body->getLinearVelocity());
    r.body.reset();
    r.compound.reset();
    r.parts.clear();
    r.body_parts.clear();
    r.is_valid = false;
}

bool Physics::Impl::check_collider(const Record& r, const ColliderParams& p) {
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
            if (!(within(p.size, kExtentLimit) && p.size.x >= 0 && p.size.y >= 0 && p.size.z >= 0))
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
bool Physics::Impl::check_scaled(const Record& r, const ColliderParams& p, Vec3 object_scale) {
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

bool Physics::Impl::check_body(const Record& r, const BodyParams& b) {
    if (std::isfinite(b.mass) && b.mass >= kMinMass && b.mass <= kMaxMass) return true;
    log().error("RigidBody on " + r.object->path() + ": mass must be above 0 (from " +
                text(kMinMass) + " to " + text(kMaxMass) + " kg), got " + text(b.mass) +
                "; the object stays out of the physics world until it is fixed");
    return false;
}

bool Physics::Impl::pose_of(Record& r, btTransform& pose, bool report) {
    const Transform& t = r.object->transform();
    Vec3 pos = t.position();
    Quat rot = t.rotation();
    if (within(pos, kPositionLimit) && is_finite(rot)) {
        pose = btTransform(to_bt(rot), to_bt(pos));
        return true;
    }
    if (report)
        log().error("physics on " + r.object->path() + ": position " + text(pos) +
                    (is_finite(rot) ? "" : " or its rotation") + " is not finite or lies beyond " +
                    text(kPositionLimit) +
                    "; the object stays out of the physics world until it is moved back");
    return false;
}

void Physics::Impl::build_part(Part& p, const ColliderParams& c, Vec3 object_scale) {
    Vec3 s = abs3(object_scale);
    switch (c.shape) {
        case ColliderShape::Box: {
            Vec3 h = sky::scale(abs3(c.size), s) * 0.5f;
            btVector3 half(std::max(h.x, kMinExtent), std::max(h.y, kMinExtent),
                           std::max(h.z, kMinExtent));
            auto box = std::make_unique<btBoxShape>(half);
            // Bullet rounds box edges by the margin; thin boxes get a thinner one.
            box->setMargin(std::min(kBoxMargin, 0.5f * std::min({half.x(), half.y(), half.z()})));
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
    p.local = btTransform(btQuaternion::getIdentity(), to_bt(sky::scale(c.center, object_scale)));
}

float Physics::Impl::volume_of(const Part& p, ColliderShape s) {
    switch (s) {
        case ColliderShape::Box: return 8.0f * p.half.x() * p.half.y() * p.half.z();
        case ColliderShape::Sphere: return 4.18879f * p.radius * p.radius * p.radius;
        case ColliderShape::Capsule:
            return kPi * p.radius * p.radius * (2.0f * p.half_segment) +
                   4.18879f * p.radius * p.radius * p.radius;
    }
    return 0;
}

void Physics::Impl::rebuild(int32_t index) {
    Record& r = records[index];
    teardown(r);
    r.is_dirty = false;
    r.is_pending = false;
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
    r.applied_scale = t.lossy_scale();  // read at once: the transform tells of its next move

    bool ok = true;
    for (auto& p : r.applied) ok = check_collider(r, p) && ok;
    if (r.rigid_body) ok = check_body(r, r.applied_body) && ok;
    if (!is_finite(r.applied_scale)) {
        log().error("physics on " + r.object->path() + ": scale " + text(r.applied_scale) +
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
        r.body_reach = 0;
        for (int32_t k : r.body_parts) {
            const Part& p = r.parts[k];
            const float extent = p.half.length() + p.radius + p.half_segment;
            r.body_reach = std::max(r.body_reach, p.local.getOrigin().length() + extent);
        }
        r.body_reach = r.body_reach * 1.001f + 1e-3f;  // clear of rounding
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
    r.placed_position = t.position();
    r.placed_rotation = t.rotation();
    place(r, pose);
    add_to_world(r);
}

// A part's offset and a body's centre of mass never turn (their basis is the identity), so
// the pose moved by one keeps its basis: the full product would only multiply by ones and zeros.
static btTransform moved_by(const btTransform& pose, const btTransform& offset) {
    return btTransform(pose.getBasis(), pose(offset.getOrigin()));
}

// Puts the object's Bullet objects at its pose. A moved body's bounds, and a moved volume's,
// wait for the step, which refreshes them anyway (both are awake, so a step moves them once for
// all the frames since the last); until then the overlap query tests them by their pose. Static
// solid colliders sleep: theirs are refreshed at once.
void Physics::Impl::place(Record& r, const btTransform& pose) {
    bool is_left_to_step = false;
    int32_t index = -1;
    for (auto& p : r.parts) {
        if (p.in_body) continue;
        p.object->setWorldTransform(moved_by(pose, p.local));
        index = p.object->getUserIndex();
        if (!r.in_world) continue;
        if (p.is_trigger && p.object->isActive()) {
            is_left_to_step = true;
            continue;
        }
        bullet->updateSingleAabb(p.object.get());
        if (!p.is_trigger) wake_around(*p.object);
    }
    if (r.body) {
        btTransform t = moved_by(pose, r.com);
        if (r.applied_body.is_kinematic) {
            // Bullet derives the kinematic velocity from the last pose, so only the pose moves.
            r.body->setWorldTransform(t);
            if (!r.in_world) r.body->setInterpolationWorldTransform(t);
        } else {
            r.body->setCenterOfMassTransform(t);
            r.body->activate(true);
        }
        index = r.body->getUserIndex();
        is_left_to_step = true;
    }
    if (!is_left_to_step || !r.in_world || r.is_bounds_stale) return;
    r.is_bounds_stale = true;
    if (stale_bodies.size() >= 2 * records.size() + 16) {
        // No step for a long while (time stopped) and slots reused: keep one entry each.
        const uint32_t mark = ++query_serial;
        std::erase_if(stale_bodies, [&](int32_t i) {
            Record& s = records[i];
            if (!s.is_bounds_stale || s.query_mark == mark) return true;
            s.query_mark = mark;
            return false;
        });
    }
    stale_bodies.push_back(index);
}

// Brings one record up to date with its components and its transform.
void Physics::Impl::refresh(int32_t index) {
    Record& r = records[index];
    if (r.is_dirty) return rebuild(index);
    if (!r.is_pending) return;  // nothing written since it was last brought up to date
    r.is_pending = false;
    // Every way out reads the transform, so that its next write is heard.
    const Transform& t = r.object->transform();
    if (!same_bits(t.lossy_scale(), r.applied_scale)) return rebuild(index);
    if (!r.is_valid) return;
    const Vec3 position = t.position();
    const Quat rotation = t.rotation();
    // Written again where it stands (an enemy facing the same way): nothing moves.
    if (!r.is_pose_bad && same_bits(position, r.placed_position) &&
        same_bits(rotation, r.placed_rotation))
        return;
    btTransform pose;
    if (within(position, kPositionLimit) && is_finite(rotation)) {
        if (!r.has_basis || !same_bits(rotation, r.basis_rotation)) {
            r.basis = btMatrix3x3(to_bt(rotation));
            r.basis_rotation = rotation;
            r.has_basis = true;
        }
        pose = btTransform(r.basis, to_bt(position));
    } else if (!pose_of(r, pose, !r.is_pose_bad)) {
        if (!r.is_pose_bad) {
            r.is_pose_bad = true;
            remove_from_world(r);
        }
        return;
    }
    r.placed_position = position;
    r.placed_rotation = rotation;
    place(r, pose);
    if (r.is_pose_bad) {
        r.is_pose_bad = false;
        add_to_world(r);
    }
}

void Physics::Impl::note(int32_t index) {
    Record& r = records[index];
    if (r.is_pending) return;
    r.is_pending = true;
    const size_t word = static_cast<size_t>(index) / 64;
    if (word >= pending.size()) pending.resize(word + 1, 0);  // only as slots are made
    pending[word] |= uint64_t{1} << (index % 64);
    has_pending = true;
}

void Physics::Impl::transform_moved(int32_t key) {
    if (key == quiet_key) return;
    if (key >= 0 && static_cast<size_t>(key) < records.size() && records[key].is_live) note(key);
}

// The listed records in slot order, as a walk over all of them would meet them: the order of
// rebuilds and moves is the order Bullet sees them in.
void Physics::Impl::sync() {
    if (!has_pending) return;
    has_pending = false;
    for (size_t word = 0; word < pending.size(); ++word) {
        while (const uint64_t bits = pending[word]) {
            pending[word] = bits & (bits - 1);
            const size_t i = word * 64 + static_cast<size_t>(std::countr_zero(bits));
            if (i < records.size() && records[i].is_live) refresh(static_cast<int32_t>(i));
        }
    }
}

// The step has refreshed the bounds of every awake body, and every moved body is awake.
void Physics::Impl::bounds_refreshed() {
    for (int32_t i : stale_bodies)
        if (static_cast<size_t>(i) < records.size()) records[i].is_bounds_stale = false;
    stale_bodies.clear();
}

// Dynamic bodies' poses flow back into their transforms.
void Physics::Impl::write_back() {
    if (are_bodies_changed) {  // a body came or went since the last step: list them again
        are_bodies_changed = false;
        dynamic_bodies.clear();
        for (size_t i = 0; i < records.size(); ++i) {
            const Record& r = records[i];
            if (r.is_live && r.in_world && r.body && !r.applied_body.is_kinematic)
                dynamic_bodies.push_back(static_cast<int32_t>(i));
        }
    }
    for (int32_t i : dynamic_bodies) {
        Record& r = records[i];
        if (!r.is_live || !r.in_world || !r.body || r.applied_body.is_kinematic) continue;
        // A body that fell asleep in this step still moved in it.
        const bool awake = r.body->isActive();
        const bool moved = awake || r.was_awake;
        r.was_awake = awake;
        if (!moved) continue;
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
        quiet_key = i;  // our own write is no teleport: it does not list the record
        // As set_position then set_rotation, in one write that keeps the world values.
        tr.move_and_turn(pos, [&](Vec3) { return std::optional<Quat>(rot); });
        quiet_key = -1;
        r.placed_position = tr.position();
        r.placed_rotation = tr.rotation();
        for (auto& p : r.parts) {
            if (p.in_body) continue;
            p.object->setWorldTransform(t * p.local);
            bullet->updateSingleAabb(p.object.get());
        }
    }
}

}  // namespace sky

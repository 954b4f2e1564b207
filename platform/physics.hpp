// Physics: rigid bodies, box/sphere/capsule colliders, trigger volumes, collision entry and the
// overlap-sphere query, simulated by Bullet 3 in fixed steps of the world's physics loop.
// Depends on scene, content (registration) and log; Bullet stays inside the physics .cpp files.
// Does not do ray casts, sweeps, joints, friction materials or continuous collision (push_out
// moves a shape out of static colliders once it has moved); it never calls game code from
// inside Bullet: contacts are gathered after each step and delivered in a fixed order.
//
// Model:
//   - A collider on an object with an active RigidBody is part of that body; without one it is
//     static (it still follows its transform when code moves it). Colliders of one object never
//     meet each other; a child object's colliders are its own, not its parent's body's.
//   - Transform writes reach Bullet before each step and each query (a write to the object or an
//     ancestor tells physics through the transform's watcher, so only moved objects are looked
//     at): kinematic bodies follow, dynamic bodies are teleported (velocity kept).
//     After each step dynamic bodies write their pose back into their transforms.
//   - Trigger volumes report bodies (dynamic or kinematic), not static colliders or other
//     volumes: entry on the first step of an overlap, stay on every step of it (the entry step
//     included, after the entry), exit on the first step without it. Collision entry needs one
//     dynamic body, or a kinematic body meeting a static collider (a car driven into a prop;
//     neither is pushed), and fires once per contact start. Both objects' active+enabled components
//     that override a contact callback hear every event, with the other collider, in scene order
//     of the pair.
//   - Deactivating a collider's object takes it out of the world at once; no exit is owed.
//     Re-activation brings it back at the next step and a new entry fires.
//   - Bad content (negative size, radius, height, mass; a pose that is not finite) is an error
//     line naming the object; the object stays out of the world until it is fixed.
//   - Shape and body fields are set through setters (content sets them by name before the
//     object wakes), so a step never has to poll them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/scene.hpp"

namespace sky {

class RigidBody;
class Collider;
void register_physics_types();

// How a rigid body is created from code: obj.add_component<RigidBody>(RigidBodyDef{.mass = 70}).
struct RigidBodyDef {
    float mass = 1.0f;                // kg, above 0; a hero is about 70
    bool is_kinematic = false;        // moved only by its transform; physics does not move it
    bool uses_gravity = true;         // false: floats where it is put
    bool is_rotation_locked = false;  // true: contacts never turn it (upright characters)
};

// A body that physics moves (dynamic) or that its transform moves (kinematic). Its object's
// solid colliders give it its shape and it turns about their centre; without one it is a point
// mass that touches nothing. Content fields: mass, isKinematic, useGravity. Operations:
// set_kinematic, set_use_gravity. Setters take effect before the next step or query.
class RigidBody final : public Component {
public:
    RigidBody() = default;
    explicit RigidBody(const RigidBodyDef& def);
    ~RigidBody() override;

    float mass() const { return mass_; }  // kg
    void set_mass(float kg);              // above 0; otherwise an error line and no body
    bool is_kinematic() const { return is_kinematic_; }
    void set_kinematic(bool value);  // a body made dynamic starts at rest
    bool uses_gravity() const { return uses_gravity_; }
    void set_use_gravity(bool value);
    bool is_rotation_locked() const { return is_rotation_locked_; }
    void set_rotation_locked(bool value);

    Vec3 velocity() const;      // world units per game second; kinematic: from its motion
    void set_velocity(Vec3 v);  // dynamic bodies only; ignored while kinematic
    // Adds a world impulse (kg * units / s) at the centre of mass: velocity changes by
    // impulse / mass at once. Ignored while kinematic.
    void add_impulse(Vec3 impulse);
    bool is_in_world() const;  // false while inactive, or kept out by bad content
    // At rest and left out of the steps until something moves it, touches it or sets it going.
    bool is_sleeping() const;

    void on_enable() override;
    void on_disable() override;

private:
    friend class Physics;
    friend void register_physics_types();
    void changed();
    float mass_ = 1.0f;
    bool is_kinematic_ = false;  // content "isKinematic"
    bool uses_gravity_ = true;   // content "useGravity"
    bool is_rotation_locked_ = false;
    int32_t record_ = -1;      // the physics record of its object, while attached
    Vec3 pending_velocity_{};  // velocity until the body exists in Bullet
};

enum class ColliderShape { Box, Sphere, Capsule };

// The shape a collider gives Bullet, in the collider's own space before the object's scale.
struct ColliderParams {
    ColliderShape shape = ColliderShape::Box;
    Vec3 center{};
    Vec3 size{};       // box: full edge lengths
    float radius = 0;  // sphere, capsule
    float height = 0;  // capsule: full height along own y, caps included
    bool is_trigger = false;
};

// The base of the three colliders: a trigger flag and a centre offset in the object's own space.
// Content fields on every collider: isTrigger, center. Setters take effect before the next
// step or query.
class Collider : public Component {
public:
    ~Collider() override;

    bool is_trigger() const { return is_trigger_; }  // reports overlaps, never pushes
    void set_trigger(bool value);
    Vec3 center() const { return center_; }  // offset in own space, scaled with the object
    void set_center(Vec3 offset);
    ColliderShape shape() const { return params().shape; }
    RigidBody* body() const;   // the active rigid body on its object (it moves with it), or null
    bool is_in_world() const;  // false while inactive, or kept out by bad content

    void on_enable() override;
    void on_disable() override;

protected:
    void changed();  // a field changed: the object is rebuilt before the next step or query

private:
    friend class Physics;
    friend void register_physics_types();
    virtual ColliderParams params() const = 0;
    bool is_trigger_ = false;  // content "isTrigger"
    Vec3 center_{};            // content "center"
    int32_t record_ = -1;      // the physics record of its object, while attached
    uint32_t order_ = 0;       // place among its object's components, for the scene order of events
};

struct BoxColliderDef {
    Vec3 size = Vec3::one();  // full edge lengths in units, not negative
    Vec3 center{};
    bool is_trigger = false;
};

// A box. Content fields: size, center, isTrigger.
class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    explicit BoxCollider(const BoxColliderDef& def);
    Vec3 size() const { return size_; }  // full edge lengths in units
    void set_size(Vec3 size);            // not negative

private:
    friend void register_physics_types();
    ColliderParams params() const override;
    Vec3 size_ = Vec3::one();
};

struct SphereColliderDef {
    float radius = 0.5f;  // units, not negative
    Vec3 center{};
    bool is_trigger = false;
};

// A sphere. Content fields: radius, center, isTrigger.
class SphereCollider final : public Collider {
public:
    SphereCollider() = default;
    explicit SphereCollider(const SphereColliderDef& def);
    float radius() const { return radius_; }  // units
    void set_radius(float radius);            // not negative

private:
    friend void register_physics_types();
    ColliderParams params() const override;
    float radius_ = 0.5f;
};

struct CapsuleColliderDef {
    float radius = 0.5f;  // units, not negative; a hero is about 0.4
    float height = 2.0f;  // full height along own y, caps included; below 2 * radius a sphere
    Vec3 center{};        // a hero standing on its origin has about (0, 0.9, 0)
    bool is_trigger = false;
};

// A capsule along the object's own y axis. Content fields: radius, height, center, isTrigger.
class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() = default;
    explicit CapsuleCollider(const CapsuleColliderDef& def);
    float radius() const { return radius_; }  // units
    void set_radius(float radius);            // not negative
    float height() const { return height_; }  // full height, caps included
    void set_height(float height);            // not negative

private:
    friend void register_physics_types();
    ColliderParams params() const override;
    float radius_ = 0.5f;
    float height_ = 2.0f;
};

// A shape to move out of the static colliders it overlaps (Physics::push_out): a sphere, or a
// capsule standing along world y. PushOutDef{.centre = c, .radius = 0.4f, .height = 1.8f}.
struct PushOutDef {
    Vec3 centre{};        // world units: the shape's middle
    float radius = 0.5f;  // units, above 0; a hero is about 0.4
    float height = 0.0f;  // full height along world y, caps included; up to 2 * radius: a sphere
    float skin = 0.01f;   // units left between the shape and what it was pushed out of
    int passes = 4;       // at most this many pushes, each out of the deepest overlap left
};

// The physics world service: one per process, driven by the world's physics steps.
class Physics {
public:
    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    Vec3 gravity() const { return gravity_; }  // units per second squared, (0, -9.81, 0)
    void set_gravity(Vec3 g);

    // Every collider that touches a sphere (centre in world units, radius in units), in scene
    // order, into out (cleared first); returns the count. Trigger volumes are left out unless
    // include_triggers: the flight lift must stop on walls and ground, not on goal volumes.
    // Touching counts: a wall 0.85 from the centre is found with radius 0.9, one at 0.95 not.
    size_t overlap_sphere(Vec3 centre, float radius, std::vector<Collider*>& out,
                          bool include_triggers = false);
    // overlap_sphere for each of several centres with one search of the world: out holds the
    // colliders of each sphere in turn, each sphere's in scene order, and ends[i] is where the
    // i-th sphere's colliders end in out (both cleared first). Returns out's size. For probes
    // along a line (a camera coming in to its target).
    size_t overlap_spheres(std::span<const Vec3> centres, float radius, std::vector<Collider*>& out,
                           std::vector<size_t>& ends, bool include_triggers = false);

    // Where def's shape must move to stop overlapping static solid colliders (not trigger
    // volumes, not bodies): the centre after up to def.passes pushes, each along the normal of
    // the deepest overlap left by its depth plus def.skin; def.centre when nothing overlaps. A
    // corner of two walls takes two passes. Kinematic flight uses it to stop at walls and
    // slide along them; a shape deeper than half a collider comes out on the nearer side.
    Vec3 push_out(const PushOutDef& def);

    // One fixed step: transform writes in, Bullet step, poses out, contacts gathered.
    void simulate(float dt);
    // Delivers the contacts of the last step: trigger entry/stay/exit, then collision entry.
    void dispatch();

    // Drops every body and collider and the Bullet world (tests). Attached
    // components are let go; they come back when they are next enabled.
    void reset();
    size_t object_count() const;  // collision objects in the Bullet world (tests, benchmarks)

    // Components report their enable/disable here.
    void attach(Collider& c);
    void detach(Collider& c);
    void attach(RigidBody& b);
    void detach(RigidBody& b);

    struct Impl;  // Bullet's side
    // Bullet's side itself, complete only where platform/physics_impl.hpp is included (the
    // physics files, and the level bench, whose mirror reads the Bullet world).
    Impl& bullet_side() { return *impl_; }

private:
    friend class RigidBody;
    friend class Collider;
    Vec3 gravity_{0.0f, -9.81f, 0.0f};
    std::unique_ptr<Impl> impl_;
};

Physics& physics();  // the process's one physics world; never destroyed

// Registers RigidBody, BoxCollider, SphereCollider and CapsuleCollider with the component
// registry under those names. Safe to call more than once.
void register_physics_types();
// Registers the types and sets w's PhysicsStep and PhysicsContacts phases.
void install_physics(World& w);
// Clears those phases and resets the physics (tests).
void uninstall_physics(World& w);

}  // namespace sky

// A frame of the shipped level scene "Gameplay" played headless, against a bare Bullet world
// built from the same scene's colliders. The game starts as the binary starts it (content,
// physics, the ad service, saved values in a temporary file), "Levels" picks the level, the cut
// scene is skipped, the briefing confirmed and the hero lifted into a hover with the level's
// HUD, enemies, traffic and scripts running, at fixed 1/60 s frames. Then the mirror: every
// collider in the Bullet world of the game, built again in a world of its own with the same
// shapes, poses, groups and masks, bodies with the same mass, kinematic switch, gravity and
// velocity, and stepped the same way (one fixed 0.02 s step whenever 1/60 s frames add up to it).
// Kinematic bodies stay where they are in the mirror: nothing drives them there.
//
// Each benchmark plays 600 frames (10 s, well inside every level's countdown). Instructions per
// frame come from callgrind (bench/README.md, Level): measured_frame and mirror_frame are the
// functions to read.
//
// BM_PlayLevels and BM_PlayMirror (below) measure the level in play instead: the eleven levels
// won by the autoplayer, against a bare Bullet mirror kept beside the game's world step by step;
// play_frame and play_mirror_frame are theirs.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.hpp"
#include "app/game.hpp"
#include "app/script.hpp"
#include "bench/allocation_count.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/physics.hpp"
#include "platform/physics_impl.hpp"  // the groups and masks the mirror copies
#include "platform/saved_values.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace {

using namespace sky;
using namespace sky::physics_detail;

constexpr int kFrames = 600;
constexpr double kFrame = 1.0 / 60.0;
constexpr float kStep = 0.02f;

std::string into_the_level(int level) {
    return "wait 5\nclick /CutScenes/CutScene" + std::to_string(level) +
           "/Canvas/Skip\nwait 5\nclick /Briefing/Panel/OK\nwait 30\npress /HUD/Fly\nwait 1\n"
           "release /HUD/Fly\nwait 10\naxis Vertical_1 1\nwait 60\naxis Vertical_1 0\nwait 30\n";
}

// The engine stopped, with no input, a quiet log and time read from the given clock.
void restart_quietly(FixedClock& clock) {
    stop_engine();
    input().clear();
    log().set_echo(false);
    time().reset();
    time().set_clock(&clock);
}

// Starts the game and plays into the level; false with the reason when it does not come up.
bool start_level(int level, std::string& why) {
    static char save[] = "/tmp/level_bench_XXXXXX";
    static bool is_made = false;
    if (!is_made) {
        int fd = mkstemp(save);
        if (fd >= 0) close(fd);
        is_made = true;
    }
    static FixedClock clock;
    restart_quietly(clock);
    GameOptions options;
    options.save_path = save;
    if (!start_engine(options) || !world().copy_prototype("AdsService", {}, {})) {
        why = "the engine did not start";
        return false;
    }
    world().run_frame();
    saved_values().set("Levels", level);
    Script script;
    if (!world().load_scene_now("Gameplay") ||
        !parse_script("into-the-level", into_the_level(level), script, why))
        return false;
    ScriptRunner runner(std::move(script));
    while (!runner.is_finished()) {
        if (!runner.step()) {
            why = runner.failure();
            return false;
        }
        world().run_frame();
        runner.frame_done();
    }
    return true;
}

// noipa: never folded with play_frame, which does the same, so callgrind tells them apart.
[[gnu::noipa]] void measured_frame() { world().run_frame(); }

// FNV-1a over the bits of every object's world position and rotation, in scene order: engine
// work that must not change what happens keeps it to the bit. 32 bits, so a counter holds it.
void hash_floats(uint32_t& h, std::initializer_list<float> values) {
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 4; ++k) h = (h ^ ((bits >> (8 * k)) & 0xffu)) * 16777619u;
    }
}
void hash_tree(uint32_t& h, const SceneObject& o) {
    const Vec3 p = o.transform().position();
    const Quat q = o.transform().rotation();
    hash_floats(h, {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    for (const SceneObject* c : o.children()) hash_tree(h, *c);
}
uint32_t pose_hash() {
    uint32_t h = 2166136261u;
    for (const SceneObject* r : world().roots()) hash_tree(h, *r);
    for (const SceneObject* r : world().kept_roots()) hash_tree(h, *r);
    return h;
}

// The bare Bullet world of the game's colliders at one moment.
struct Mirror {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld bullet{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    double accumulator = 0;
    int bodies = 0, statics = 0, volumes = 0;

    // What the game moves by transforms (the cars and the volumes they carry), for the driven
    // mirror: its Bullet object, and where it sits in its scene object.
    struct Driven {
        const SceneObject* object;
        btCollisionObject* mirror;
        btTransform local;
        bool is_body, is_trigger;
    };
    std::vector<Driven> driven;
    // Per frame, the driven objects whose pose the game changed in it, with their new pose.
    std::vector<std::vector<std::pair<int, btTransform>>> script;
    size_t frame_index = 0;

    PairFilter filter;  // the engine's: two parts of one object never meet
    int next_object = 0;

    Mirror() {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        bullet.setGravity(btVector3(0, -9.81f, 0));
        bullet.setForceUpdateAllAabbs(false);
    }
    ~Mirror() {
        for (auto& o : objects) bullet.removeCollisionObject(o.get());
    }

    static btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }

    static ColliderParams params_of(const Collider& c) {
        ColliderParams p;
        p.shape = c.shape();
        p.center = c.center();
        p.is_trigger = c.is_trigger();
        if (auto* box = dynamic_cast<const BoxCollider*>(&c)) p.size = box->size();
        if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) p.radius = sphere->radius();
        if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
            p.radius = capsule->radius();
            p.height = capsule->height();
        }
        return p;
    }

    // The shape as the engine builds it from the collider and the object's scale.
    btCollisionShape* shape_of(const ColliderParams& c, Vec3 object_scale, btVector3& centre) {
        Vec3 s{std::fabs(object_scale.x), std::fabs(object_scale.y), std::fabs(object_scale.z)};
        centre = bt(sky::scale(c.center, object_scale));
        switch (c.shape) {
            case ColliderShape::Box: {
                Vec3 h =
                    sky::scale(Vec3{std::fabs(c.size.x), std::fabs(c.size.y), std::fabs(c.size.z)},
                               s) *
                    0.5f;
                btVector3 half(std::max(h.x, kMinExtent), std::max(h.y, kMinExtent),
                               std::max(h.z, kMinExtent));
                auto box = std::make_unique<btBoxShape>(half);
                box->setMargin(
                    std::min(kBoxMargin, 0.5f * std::min({half.x(), half.y(), half.z()})));
                shapes.push_back(std::move(box));
                break;
            }
            case ColliderShape::Sphere:
                shapes.push_back(std::make_unique<btSphereShape>(
                    std::max(c.radius * std::max({s.x, s.y, s.z}), kMinExtent)));
                break;
            case ColliderShape::Capsule: {
                float r = std::max(c.radius * std::max(s.x, s.z), kMinExtent);
                shapes.push_back(
                    std::make_unique<btCapsuleShape>(r, std::max(0.0f, c.height * s.y - 2 * r)));
                break;
            }
        }
        return shapes.back().get();
    }

    void add_object(const SceneObject& o) {
        std::vector<const Collider*> solids, triggers;
        const RigidBody* body = nullptr;
        for (auto& c : o.components()) {
            auto* col = dynamic_cast<const Collider*>(c.get());
            if (!col || !col->is_in_world()) continue;
            (col->is_trigger() ? triggers : solids).push_back(col);
            if (!body) body = col->body();
        }
        if (auto* rb = o.get_component<RigidBody>(); rb && rb->is_in_world()) body = rb;
        const Transform& t = o.transform();
        const btTransform pose(
            btQuaternion(t.rotation().x, t.rotation().y, t.rotation().z, t.rotation().w),
            bt(t.position()));
        const Vec3 object_scale = t.lossy_scale();
        const int id = next_object++;
        auto add_static = [&](const Collider& c, bool is_trigger) {
            btVector3 centre;
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(shape_of(params_of(c), object_scale, centre));
            obj->setWorldTransform(pose * btTransform(btQuaternion::getIdentity(), centre));
            int flags = btCollisionObject::CF_STATIC_OBJECT;
            if (is_trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            obj->setCollisionFlags(flags);
            obj->setUserIndex(id);
            bullet.addCollisionObject(obj.get(), is_trigger ? kTriggerGroup : kStaticGroup,
                                      is_trigger ? kTriggerMask : kStaticMask);
            if (!is_trigger) obj->setActivationState(ISLAND_SLEEPING);
            driven.push_back({&o, obj.get(), btTransform(btQuaternion::getIdentity(), centre),
                              false, is_trigger});
            objects.push_back(std::move(obj));
            ++(is_trigger ? volumes : statics);
        };
        for (auto* c : triggers) add_static(*c, true);
        if (!body) {
            for (auto* c : solids) add_static(*c, false);
            return;
        }
        // One body of the solid colliders, turning about their centre.
        btCollisionShape* shape = nullptr;
        btVector3 com(0, 0, 0);
        if (solids.size() == 1) {
            shape = shape_of(params_of(*solids[0]), object_scale, com);
        } else if (!solids.empty()) {
            auto compound = std::make_unique<btCompoundShape>(false, int(solids.size()));
            std::vector<std::pair<btCollisionShape*, btVector3>> parts;
            for (auto* c : solids) {
                btVector3 centre;
                parts.push_back({shape_of(params_of(*c), object_scale, centre), centre});
                com += centre;
            }
            com /= btScalar(parts.size());
            for (auto& [s, centre] : parts)
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), centre - com), s);
            shapes.push_back(std::move(compound));
            shape = shapes.back().get();
        } else {
            shapes.push_back(std::make_unique<btEmptyShape>());
            shape = shapes.back().get();
        }
        const bool kinematic = body->is_kinematic();
        const float mass = kinematic ? 0.0f : body->mass();
        btVector3 inertia(0, 0, 0);
        if (!kinematic && !solids.empty()) shape->calculateLocalInertia(mass, inertia);
        auto rb = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
        rb->setWorldTransform(pose * btTransform(btQuaternion::getIdentity(), com));
        if (kinematic)
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (!body->uses_gravity()) rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (body->is_rotation_locked()) rb->setAngularFactor(0.0f);
        rb->setUserIndex(id);
        bullet.addRigidBody(rb.get(), kinematic ? kKinematicGroup : kDynamicGroup,
                            solids.empty() ? 0 : (kinematic ? kKinematicMask : kDynamicMask));
        if (kinematic) rb->forceActivationState(DISABLE_DEACTIVATION);
        if (!kinematic) {
            if (!body->uses_gravity()) rb->setGravity(btVector3(0, 0, 0));
            rb->setLinearVelocity(bt(body->velocity()));
        }
        if (kinematic)
            driven.push_back(
                {&o, rb.get(), btTransform(btQuaternion::getIdentity(), com), true, false});
        objects.push_back(std::move(rb));
        ++bodies;
    }

    void add_tree(const SceneObject& o) {
        if (!o.active_in_hierarchy()) return;
        add_object(o);
        for (auto* c : o.children()) add_tree(*c);
    }

    static btTransform pose_of(const SceneObject& o) {
        const Transform& t = o.transform();
        return btTransform(
            btQuaternion(t.rotation().x, t.rotation().y, t.rotation().z, t.rotation().w),
            bt(t.position()));
    }

    // Plays the game on for `frames` frames and keeps how it moved the driven objects.
    void record(int frames) {
        std::vector<btTransform> last(driven.size());
        for (size_t i = 0; i < driven.size(); ++i) last[i] = pose_of(*driven[i].object);
        script.assign(static_cast<size_t>(frames), {});
        for (auto& moves : script) {
            world().run_frame();
            for (size_t i = 0; i < driven.size(); ++i) {
                const btTransform now = pose_of(*driven[i].object);
                if (now == last[i]) continue;
                last[i] = now;
                moves.push_back({static_cast<int>(i), now * driven[i].local});
            }
        }
    }

    // The recorded moves of this frame, applied as the engine applies them: a kinematic body's
    // pose for Bullet to derive its velocity from, a moved static box refreshed at once (it
    // sleeps, so the step would not), a volume left to the step (it is awake).
    [[gnu::noinline]] void drive() {
        if (frame_index >= script.size()) return;
        for (const auto& [i, pose] : script[frame_index]) {
            Driven& d = driven[static_cast<size_t>(i)];
            d.mirror->setWorldTransform(pose);
            if (!d.is_body && !d.is_trigger) bullet.updateSingleAabb(d.mirror);
        }
        ++frame_index;
    }

    [[gnu::noinline]] void frame() {
        accumulator += kFrame;
        while (accumulator + 1e-9 >= kStep) {
            accumulator -= kStep;
            bullet.stepSimulation(kStep, 0, kStep);
        }
    }
};

[[gnu::noinline]] void mirror_frame(Mirror& m) { m.frame(); }
[[gnu::noinline]] void driven_mirror_frame(Mirror& m) {
    m.drive();
    m.frame();
}

void BM_LevelFrame(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::string why;
    if (!start_level(level, why)) {
        state.SkipWithError(("the level did not come up: " + why).c_str());
        return;
    }
    const uint64_t steps0 = world().physics_steps();
    bench::reset();
    for (auto _ : state) {
        bench::counting = true;
        measured_frame();
        bench::counting = false;
    }
    const double frames = double(state.iterations());
    state.counters["steps_per_frame"] = double(world().physics_steps() - steps0) / frames;
    state.counters["allocs_per_frame"] = double(bench::allocations) / frames;
    state.counters["objects"] = double(world().object_count());
    state.counters["bullet_objects"] = double(physics().object_count());
    state.counters["pose_hash"] = double(pose_hash());
}

// The level of the bench's argument in play, and `mirror` built from its colliders; false (the
// bench skipped with the reason) when the level did not come up.
bool start_mirror(benchmark::State& state, Mirror& mirror) {
    std::string why;
    if (!start_level(static_cast<int>(state.range(0)), why)) {
        state.SkipWithError(("the level did not come up: " + why).c_str());
        return false;
    }
    for (auto* r : world().roots()) mirror.add_tree(*r);
    for (auto* r : world().kept_roots()) mirror.add_tree(*r);
    return true;
}

void BM_BareMirror(benchmark::State& state) {
    Mirror mirror;
    if (!start_mirror(state, mirror)) return;
    bench::reset();
    for (auto _ : state) {
        bench::counting = true;
        mirror_frame(mirror);
        bench::counting = false;
    }
    const double frames = double(state.iterations());
    state.counters["allocs_per_frame"] = double(bench::allocations) / frames;
    state.counters["bullet_objects"] = double(mirror.bullet.getNumCollisionObjects());
    state.counters["bodies"] = mirror.bodies;
}

// The same mirror with the cars and their volumes moved as the game moved them in the frames
// that BM_LevelFrame measures (recorded first), so that Bullet does the same work for them.
void BM_DrivenMirror(benchmark::State& state) {
    Mirror mirror;
    if (!start_mirror(state, mirror)) return;
    mirror.record(kFrames);
    size_t moves = 0;
    for (auto& f : mirror.script) moves += f.size();
    bench::reset();
    for (auto _ : state) {
        bench::counting = true;
        driven_mirror_frame(mirror);
        bench::counting = false;
    }
    const double frames = double(state.iterations());
    state.counters["allocs_per_frame"] = double(bench::allocations) / frames;
    state.counters["bullet_objects"] = double(mirror.bullet.getNumCollisionObjects());
    state.counters["moves_per_frame"] = double(moves) / double(kFrames);
}

// ---------------------------------------------------------------- the eleven levels in play
//
// The autoplayer plays every level as `--autoplay levels` does (headless, fixed 1/60 s frames,
// a fresh save and config); the frames whose scene is "Gameplay" are measured. The mirror is a
// bare Bullet world kept beside the game's by what Bullet alone would be told: a first play
// watches the game's own Bullet world at every step (its objects stamped in their spare user
// index), noting the objects that came and went and what the game changed between one step's
// end and the next step's start (a pose, a velocity, a wake-up); a fresh world is made whenever
// the game made one. The mirror then plays those steps in the same frames, measured as well.

// One object of the game's Bullet world, as the mirror builds it again.
struct MirrorState {
    btTransform pose;
    btVector3 linear{0, 0, 0}, angular{0, 0, 0};
    int activation = 0;
    float deactivation = 0;
};

struct MirrorDef {
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> children;
    bool is_body = false;
    int collision_flags = 0, flags = 0, group = 0, mask = 0, user_index = -1;
    btScalar inv_mass = 0;
    btVector3 inv_inertia{0, 0, 0}, gravity{0, 0, 0}, angular_factor{1, 1, 1},
        linear_factor{1, 1, 1};
    btScalar linear_damping = 0, angular_damping = 0, linear_sleep = 0, angular_sleep = 0;
    btScalar friction = 0, restitution = 0;
    MirrorState state;
    btTransform interpolation;
};

// What the game changed of one object between two steps.
enum : uint8_t { kMovedPose = 1, kMovedLinear = 2, kMovedAngular = 4, kMovedActivation = 8 };
struct MirrorMove {
    uint32_t serial;
    uint8_t what;
    MirrorState state;
};

// One step of the game's Bullet world; its lists are ranges of the script's.
struct MirrorStep {
    uint32_t frame = 0;
    bool is_new_world = false;
    uint32_t removed_end = 0, added_end = 0, moves_end = 0;
};

btCollisionShape* clone_shape(const btCollisionShape& s, MirrorDef& def) {
    std::unique_ptr<btCollisionShape> out;
    switch (s.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const auto& box = static_cast<const btBoxShape&>(s);
            auto copy = std::make_unique<btBoxShape>(box.getHalfExtentsWithMargin());
            copy->setMargin(box.getMargin());
            out = std::move(copy);
            break;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            out = std::make_unique<btSphereShape>(static_cast<const btSphereShape&>(s).getRadius());
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(s);
            out =
                std::make_unique<btCapsuleShape>(capsule.getRadius(), 2 * capsule.getHalfHeight());
            break;
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            const auto& compound = static_cast<const btCompoundShape&>(s);
            auto copy = std::make_unique<btCompoundShape>(false, compound.getNumChildShapes());
            for (int i = 0; i < compound.getNumChildShapes(); ++i)
                copy->addChildShape(compound.getChildTransform(i),
                                    clone_shape(*compound.getChildShape(i), def));
            out = std::move(copy);
            break;
        }
        default: out = std::make_unique<btEmptyShape>(); break;
    }
    def.children.push_back(std::move(out));
    return def.children.back().get();
}

MirrorState state_of(const btCollisionObject& o) {
    MirrorState s;
    s.pose = o.getWorldTransform();
    if (auto* b = btRigidBody::upcast(&o)) {
        s.linear = b->getLinearVelocity();
        s.angular = b->getAngularVelocity();
    }
    s.activation = o.getActivationState();
    s.deactivation = o.getDeactivationTime();
    return s;
}

bool same_pose(const btTransform& a, const btTransform& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same_vector(const btVector3& a, const btVector3& b) {
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

// The first play: the game's Bullet world watched at every step, into the mirror's script.
struct MirrorRecorder {
    std::vector<MirrorDef> defs;          // by serial
    std::vector<MirrorState> after_step;  // by serial: as the last step left it
    std::vector<uint32_t> present, seen;  // serials in the world at the last step; scratch
    std::vector<uint8_t> is_present;      // by serial
    std::vector<MirrorStep> steps;
    std::vector<uint32_t> removed, added;
    std::vector<MirrorMove> moves;
    const btDiscreteDynamicsWorld* world_ = nullptr;
    bool is_new_world = false;
    uint32_t frame = 0;

    // Before each of the game's steps: hooks a world the game made since.
    void hook() {
        btDiscreteDynamicsWorld* w = physics().bullet_side().bullet.get();
        if (!w || w->getWorldUserInfo() == this) return;
        w->setInternalTickCallback(&MirrorRecorder::before_step, this, true);
        w->setInternalTickCallback(&MirrorRecorder::after_step_of, this, false);
        world_ = w;
        is_new_world = true;
        for (uint32_t s : present) is_present[s] = 0;
        present.clear();
    }

    static void before_step(btDynamicsWorld* w, btScalar) {
        static_cast<MirrorRecorder*>(w->getWorldUserInfo())->note_step(*w);
    }
    static void after_step_of(btDynamicsWorld* w, btScalar) {
        auto& self = *static_cast<MirrorRecorder*>(w->getWorldUserInfo());
        const auto& objects = w->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i)
            self.after_step[static_cast<size_t>(objects[i]->getUserIndex3())] =
                state_of(*objects[i]);
    }

    void note_step(btDynamicsWorld& w) {
        MirrorStep step;
        step.frame = frame;
        step.is_new_world = is_new_world;
        is_new_world = false;
        auto& objects = w.getCollisionObjectArray();
        seen.clear();
        for (int i = 0; i < objects.size(); ++i) {
            btCollisionObject& o = *objects[i];
            if (o.getUserIndex3() < 0) {
                o.setUserIndex3(static_cast<int>(defs.size()));
                defs.push_back(def_of(o));
                after_step.push_back(defs.back().state);
                is_present.push_back(0);
            }
            seen.push_back(static_cast<uint32_t>(o.getUserIndex3()));
        }
        for (uint32_t s : present)
            if (std::find(seen.begin(), seen.end(), s) == seen.end()) {
                removed.push_back(s);
                is_present[s] = 0;
            }
        for (int i = 0; i < objects.size(); ++i) {
            const btCollisionObject& o = *objects[i];
            const uint32_t s = static_cast<uint32_t>(o.getUserIndex3());
            const MirrorState now = state_of(o);
            if (!is_present[s]) {
                is_present[s] = 1;
                added.push_back(s);
                // Where it stands when it comes (again) is the game's: a move with everything.
                moves.push_back(
                    {s, kMovedPose | kMovedLinear | kMovedAngular | kMovedActivation, now});
                continue;
            }
            const MirrorState& was = after_step[s];
            uint8_t what = 0;
            if (!same_pose(now.pose, was.pose)) what |= kMovedPose;
            const auto* body = btRigidBody::upcast(&o);
            if (body && !body->isStaticOrKinematicObject()) {
                if (!same_vector(now.linear, was.linear)) what |= kMovedLinear;
                if (!same_vector(now.angular, was.angular)) what |= kMovedAngular;
            }
            if (now.activation != was.activation || now.deactivation != was.deactivation)
                what |= kMovedActivation;
            if (what) moves.push_back({s, what, now});
        }
        present.swap(seen);
        step.removed_end = static_cast<uint32_t>(removed.size());
        step.added_end = static_cast<uint32_t>(added.size());
        step.moves_end = static_cast<uint32_t>(moves.size());
        steps.push_back(step);
    }

    static MirrorDef def_of(const btCollisionObject& o) {
        MirrorDef d;
        d.shape.reset();
        clone_shape(*o.getCollisionShape(), d);
        d.collision_flags = o.getCollisionFlags();
        d.group = o.getBroadphaseHandle()->m_collisionFilterGroup;
        d.mask = o.getBroadphaseHandle()->m_collisionFilterMask;
        d.user_index = o.getUserIndex();
        d.friction = o.getFriction();
        d.restitution = o.getRestitution();
        d.state = state_of(o);
        d.interpolation = o.getInterpolationWorldTransform();
        if (const auto* b = btRigidBody::upcast(&o)) {
            d.is_body = true;
            d.flags = b->getFlags();
            d.inv_mass = b->getInvMass();
            d.inv_inertia = b->getInvInertiaDiagLocal();
            d.gravity = b->getGravity();
            d.angular_factor = b->getAngularFactor();
            d.linear_factor = b->getLinearFactor();
            d.linear_damping = b->getLinearDamping();
            d.angular_damping = b->getAngularDamping();
            d.linear_sleep = b->getLinearSleepingThreshold();
            d.angular_sleep = b->getAngularSleepingThreshold();
        }
        return d;
    }
};

// The bare Bullet world that plays the recorded steps.
struct PlayMirror {
    const MirrorRecorder& script;
    PairFilter filter;  // the engine's: two parts of one object never meet
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> bullet;
    std::vector<std::unique_ptr<btCollisionObject>> objects;  // by serial, once made
    std::vector<uint8_t> is_in_world;
    size_t next_step = 0;
    size_t prepared_step = SIZE_MAX;  // a new world's first step, put in by prepare

    explicit PlayMirror(const MirrorRecorder& s) : script(s) {
        objects.resize(s.defs.size());
        is_in_world.assign(s.defs.size(), 0);
    }
    ~PlayMirror() { drop_world(); }

    void drop_world() {
        if (!bullet) return;
        for (size_t i = 0; i < objects.size(); ++i)
            if (is_in_world[i]) {
                bullet->removeCollisionObject(objects[i].get());
                is_in_world[i] = 0;
            }
        bullet.reset();
        solver.reset();
        broadphase.reset();
        dispatcher.reset();
        config.reset();
    }

    // The engine's world settings.
    void new_world() {
        drop_world();
        make_bullet_world(config, dispatcher, broadphase, solver, bullet, filter,
                          to_bt(physics().gravity()));
    }

    void make(uint32_t serial) {
        if (objects[serial]) return;
        const MirrorDef& d = script.defs[serial];
        btCollisionShape* shape = d.children.back().get();
        if (d.is_body) {
            const btScalar mass = d.inv_mass > 0 ? 1 / d.inv_mass : 0;
            auto inv = [](btScalar x) { return x != 0 ? 1 / x : 0; };
            const btVector3 inertia(inv(d.inv_inertia.x()), inv(d.inv_inertia.y()),
                                    inv(d.inv_inertia.z()));
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_linearDamping = d.linear_damping;
            info.m_angularDamping = d.angular_damping;
            info.m_linearSleepingThreshold = d.linear_sleep;
            info.m_angularSleepingThreshold = d.angular_sleep;
            info.m_friction = d.friction;
            info.m_restitution = d.restitution;
            info.m_startWorldTransform = d.state.pose;
            auto b = std::make_unique<btRigidBody>(info);
            b->setFlags(d.flags);
            b->setAngularFactor(d.angular_factor);
            b->setLinearFactor(d.linear_factor);
            objects[serial] = std::move(b);
        } else {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape);
            o->setFriction(d.friction);
            o->setRestitution(d.restitution);
            objects[serial] = std::move(o);
        }
        btCollisionObject& o = *objects[serial];
        o.setCollisionFlags(d.collision_flags);
        o.setUserIndex(d.user_index);
        o.setWorldTransform(d.state.pose);
        o.setInterpolationWorldTransform(d.interpolation);
    }

    void add(uint32_t serial) {
        const MirrorDef& d = script.defs[serial];
        btCollisionObject* o = objects[serial].get();
        if (d.is_body) {
            auto* b = static_cast<btRigidBody*>(o);
            bullet->addRigidBody(b, d.group, d.mask);
            b->setGravity(d.gravity);
        } else {
            bullet->addCollisionObject(o, d.group, d.mask);
        }
        is_in_world[serial] = 1;
    }

    // What is not Bullet's stepping: a new world and its objects made and put in (the game's
    // scene load, outside the level frames), the objects of the frame's steps made.
    void prepare(uint32_t frame) {
        for (size_t k = next_step; k < script.steps.size() && script.steps[k].frame == frame; ++k) {
            const MirrorStep& s = script.steps[k];
            const uint32_t added_begin = k > 0 ? script.steps[k - 1].added_end : 0;
            for (uint32_t a = added_begin; a < s.added_end; ++a) make(script.added[a]);
            if (s.is_new_world && k == next_step) {
                new_world();
                for (uint32_t a = added_begin; a < s.added_end; ++a) add(script.added[a]);
                prepared_step = k;
            }
        }
    }

    // What Bullet alone is told in a frame: objects that came and went, the game's moves, and
    // each step.
    void frame(uint32_t frame_index) {
        for (; next_step < script.steps.size() && script.steps[next_step].frame == frame_index;
             ++next_step) {
            const MirrorStep& s = script.steps[next_step];
            const MirrorStep* before = next_step > 0 ? &script.steps[next_step - 1] : nullptr;
            const bool is_prepared = prepared_step == next_step;
            if (s.is_new_world && !is_prepared) new_world();
            for (uint32_t k = before ? before->removed_end : 0; k < s.removed_end; ++k) {
                const uint32_t serial = script.removed[k];
                if (!is_in_world[serial]) continue;
                bullet->removeCollisionObject(objects[serial].get());
                is_in_world[serial] = 0;
            }
            if (!is_prepared)
                for (uint32_t k = before ? before->added_end : 0; k < s.added_end; ++k)
                    add(script.added[k]);
            for (uint32_t k = before ? before->moves_end : 0; k < s.moves_end; ++k)
                apply(script.moves[k]);
            bullet->stepSimulation(kStep, 0, kStep);
        }
    }

    void apply(const MirrorMove& m) {
        btCollisionObject& o = *objects[m.serial];
        auto* body = btRigidBody::upcast(&o);
        const bool is_dynamic = body && !body->isStaticOrKinematicObject();
        if (m.what & kMovedPose) {
            if (is_dynamic) {
                body->setCenterOfMassTransform(m.state.pose);
            } else {
                o.setWorldTransform(m.state.pose);
                // A sleeping object keeps its bounds through a step: they move with it.
                if (!body && !o.isActive()) bullet->updateSingleAabb(&o);
            }
        }
        if (is_dynamic && (m.what & kMovedLinear)) body->setLinearVelocity(m.state.linear);
        if (is_dynamic && (m.what & kMovedAngular)) body->setAngularVelocity(m.state.angular);
        if (m.what & kMovedActivation) {
            o.forceActivationState(m.state.activation);
            o.setDeactivationTime(m.state.deactivation);
        }
    }
};

// Plays the levels goal from the first scene on a fresh save and config; frame(f) plays frame
// f. A level frame is one that begins in "Gameplay" and applies no scene load at its end (a
// retry's or the menu's build is not the level's frame). The transcript goes to `transcript`
// (or nowhere).
struct PlayResult {
    bool ok = false;
    std::string why;
    uint32_t frames = 0, level_frames = 0;
    uint64_t steps = 0;
    uint32_t pose_hash = 2166136261u;  // every 30th frame's poses, chained
    std::vector<uint8_t> is_level;     // by frame
};

template <class Frame>
PlayResult play_levels(const char* transcript, Frame&& frame, MirrorRecorder* recorder) {
    PlayResult result;
    char dir[] = "/tmp/level_bench_play_XXXXXX";
    if (!mkdtemp(dir)) {
        result.why = "no temporary folder";
        return result;
    }
    static FixedClock clock;
    clock = FixedClock();
    restart_quietly(clock);
    GameOptions options;
    options.save_path = std::string(dir) + "/save.db";
    options.config_dir = std::string(dir) + "/config";
    std::fflush(stdout);
    const int out = dup(1);
    const int to = open(transcript ? transcript : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (to >= 0) {
        dup2(to, 1);
        close(to);
    }
    if (start_engine(options) && world().load_scene_now(world().build_list().front())) {
        if (recorder)
            world().replace_phase(FramePhase::PhysicsStep, [recorder] {
                recorder->hook();
                physics().simulate(world().fixed_step);
            });
        bool is_loaded = false;
        auto heard = world().listeners.scene_changed;
        world().listeners.scene_changed = [&](const std::string& name) {
            is_loaded = true;
            if (heard) heard(name);
        };
        // LEVEL_BENCH_LEVELS=A-B plays only those levels (a quicker look while working).
        int first = 0, last = 10;
        std::string why;
        if (const char* levels = std::getenv("LEVEL_BENCH_LEVELS"))
            if (!Autoplayer::parse_levels(levels, first, last, why)) first = 0, last = 10;
        Autoplayer player("levels", first, last);
        const uint64_t steps0 = world().physics_steps();
        while (true) {
            player.step();
            if (player.is_finished()) break;
            const bool is_gameplay = world().current_scene() == "Gameplay";
            if (recorder) recorder->frame = result.frames;
            is_loaded = false;
            frame(result.frames);
            const bool is_level = is_gameplay && !is_loaded;
            result.is_level.push_back(is_level);
            ++result.frames;
            if (is_level && ++result.level_frames % 30 == 0)
                hash_floats(result.pose_hash, {std::bit_cast<float>(pose_hash())});
        }
        world().listeners.scene_changed = heard;
        result.steps = world().physics_steps() - steps0;
        result.ok = autoplay_exit_code(player) == 0;
        if (!result.ok) result.why = "the autoplayer did not win every level";
    } else {
        result.why = "the engine did not start";
    }
    std::fflush(stdout);
    dup2(out, 1);
    close(out);
    stop_engine();
    std::filesystem::remove_all(dir);
    return result;
}

[[gnu::noipa]] void play_frame() { world().run_frame(); }
[[gnu::noinline]] void play_mirror_frame(PlayMirror& m, uint32_t frame) { m.frame(frame); }

using Clock = std::chrono::steady_clock;

// The first play, once: the mirror's script and which frames are the level's.
struct PlayPlan {
    MirrorRecorder recorder;
    PlayResult result;
};
const PlayPlan& play_plan() {
    static const PlayPlan* plan = [] {
        auto* p = new PlayPlan;
        p->result = play_levels(
            nullptr, [](uint32_t) { world().run_frame(); }, &p->recorder);
        return p;
    }();
    return *plan;
}

// The level frames of the eleven levels played by the autoplayer.
void BM_PlayLevels(benchmark::State& state) {
    const PlayPlan& plan = play_plan();
    if (!plan.result.ok)
        return state.SkipWithError(("the play failed: " + plan.result.why).c_str());
    for (auto _ : state) {
        double seconds = 0;
        bench::reset();
        PlayResult r = play_levels(
            std::getenv("LEVEL_BENCH_TRANSCRIPT"),
            [&](uint32_t f) {
                if (f >= plan.result.is_level.size() || !plan.result.is_level[f])
                    return world().run_frame();
                const auto t0 = Clock::now();
                bench::counting = true;
                play_frame();
                bench::counting = false;
                seconds += std::chrono::duration<double>(Clock::now() - t0).count();
            },
            nullptr);
        if (!r.ok) return state.SkipWithError(("the play failed: " + r.why).c_str());
        if (r.is_level != plan.result.is_level || r.pose_hash != plan.result.pose_hash)
            return state.SkipWithError("the second play went otherwise than the first");
        state.SetIterationTime(seconds);
        state.counters["level_frames"] = r.level_frames;
        state.counters["us_per_level_frame"] = seconds * 1e6 / r.level_frames;
        state.counters["allocs_per_level_frame"] = double(bench::allocations) / r.level_frames;
        state.counters["steps"] = double(r.steps);
        state.counters["pose_hash"] = double(r.pose_hash);
        char label[32];
        std::snprintf(label, sizeof label, "pose hash %08x", r.pose_hash);
        state.SetLabel(label);
    }
}

// The same frames of a bare Bullet mirror of the game's world, recorded by the first play.
void BM_PlayMirror(benchmark::State& state) {
    const PlayPlan& plan = play_plan();
    if (!plan.result.ok)
        return state.SkipWithError(("the play failed: " + plan.result.why).c_str());
    const MirrorRecorder& recorder = plan.recorder;
    for (auto _ : state) {
        PlayMirror mirror(recorder);
        double seconds = 0;
        uint32_t level_frames = 0;
        bench::reset();
        for (uint32_t f = 0; f < plan.result.frames; ++f) {
            mirror.prepare(f);
            if (!plan.result.is_level[f]) {
                mirror.frame(f);
                continue;
            }
            ++level_frames;
            const auto t0 = Clock::now();
            bench::counting = true;
            play_mirror_frame(mirror, f);
            bench::counting = false;
            seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        state.SetIterationTime(seconds);
        state.counters["level_frames"] = level_frames;
        state.counters["us_per_level_frame"] = seconds * 1e6 / level_frames;
        state.counters["allocs_per_level_frame"] = double(bench::allocations) / level_frames;
        state.counters["steps"] = double(recorder.steps.size());
        state.counters["objects_made"] = double(recorder.defs.size());
        state.counters["moves_per_step"] =
            double(recorder.moves.size()) / double(std::max<size_t>(1, recorder.steps.size()));
    }
}

}  // namespace

BENCHMARK(BM_LevelFrame)->DenseRange(0, 10)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareMirror)->DenseRange(0, 10)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrivenMirror)->DenseRange(0, 10)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayMirror)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayLevels)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop_engine();
    return 0;
}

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
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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
    stop_engine();
    input().clear();
    log().set_echo(false);
    time().reset();
    time().set_clock(&clock);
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

[[gnu::noinline]] void measured_frame() { world().run_frame(); }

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

}  // namespace

BENCHMARK(BM_LevelFrame)->DenseRange(0, 10)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareMirror)->DenseRange(0, 10)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrivenMirror)->DenseRange(0, 10)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stop_engine();
    return 0;
}

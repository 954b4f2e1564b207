// Physics in a city: 400 static buildings on a ground box, 100 kinematic cars driven round
// their blocks every step, 30 dynamic capsules standing in the cars' way and 60 trigger volumes
// at the crossings, read every step. Built once through the engine (scene objects, components,
// the frame loop) and once directly in Bullet with the same shapes, groups and settings, so that
// the engine's cost per step can be set against the bare Bullet step in the same run.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.hpp"
#include "platform/physics.hpp"
#include "platform/physics_impl.hpp"  // the groups and masks the bare world copies
#include "platform/scene.hpp"
#include "platform/time.hpp"

// Counts heap allocations while a measured loop runs: ours through operator new, Bullet's
// through its own allocator hook.
namespace {
std::atomic<long> g_bullet_allocations{0};

void* bullet_alloc(size_t n) {
    if (bench::counting.load(std::memory_order_relaxed))
        g_bullet_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}
void bullet_free(void* p) { std::free(p); }
// Before any Bullet object exists.
const bool g_hooked = [] {
    btAlignedAllocSetCustom(&bullet_alloc, &bullet_free);
    return true;
}();
}  // namespace

namespace {

using namespace sky;

constexpr float kStep = 0.02f;   // game seconds per physics step
constexpr int kGrid = 20;        // 20 x 20 blocks
constexpr float kPitch = 16.0f;  // block 10 wide, road 6 wide
constexpr int kCars = 100, kCapsules = 30, kVolumes = 60;
constexpr float kCarSpeed = 10.0f;  // units per second round the block

Vec3 block_centre(int b) {
    int i = b % kGrid, j = b / kGrid;
    return {(static_cast<float>(i) - (kGrid - 1) * 0.5f) * kPitch, 0,
            (static_cast<float>(j) - (kGrid - 1) * 0.5f) * kPitch};
}
float building_height(int b) { return 8.0f + static_cast<float>((b * 37) % 33); }
int car_block(int c) { return (c * 4 + c / 5) % (kGrid * kGrid); }

// A car's pose on the road ring round its block (half side 8), s units along it.
void car_pose(int c, long step, Vec3& pos, Quat& rot) {
    Vec3 centre = block_centre(car_block(c));
    float s = std::fmod(static_cast<float>(c) * 7.0f + kCarSpeed * kStep * static_cast<float>(step),
                        64.0f);
    int side = static_cast<int>(s / 16.0f);
    float t = s - static_cast<float>(side) * 16.0f - 8.0f;
    static const Vec3 starts[4] = {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}};
    static const Vec3 dirs[4] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
    pos = centre + starts[side] + dirs[side] * (t + 8.0f) + Vec3{0, 0.75f, 0};
    rot = Quat::angle_axis(90.0f - 90.0f * static_cast<float>(side), Vec3::up());
}
Vec3 capsule_spot(int k) {
    Vec3 centre = block_centre(car_block(k * 3));
    return centre + Vec3{static_cast<float>(k % 5) * 2.0f - 4.0f, 0.9f, -8.0f};
}
Vec3 volume_spot(int k) {
    Vec3 centre = block_centre(car_block(k / 4 * 6));
    static const Vec3 corners[4] = {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8}};
    return centre + corners[k % 4] + Vec3{0, 2, 0};
}

// ---------------------------------------------------------------- through the engine

long g_stays = 0;

struct CarDriver : Component {
    int car = 0;
    long step = 0;
    void on_physics_step() override {
        Vec3 p;
        Quat q;
        car_pose(car, ++step, p, q);
        transform().set_position(p);
        transform().set_rotation(q);
    }
};

struct VolumeReader : Component {
    void on_trigger_stay(Collider&) override { ++g_stays; }
};

FixedClock g_step_clock(kStep);
FixedClock g_frame_clock(1.0 / 60.0);

void build_engine_city() {
    world().clear();
    world().clear_phases();  // each city installs its physics anew
    physics().reset();
    install_physics(world());
    time().reset();
    SceneObject& ground = world().create_object("Ground");
    ground.transform().set_position({0, -0.5f, 0});
    ground.add_component<BoxCollider>(BoxColliderDef{.size = {400, 1, 400}});
    for (int b = 0; b < kGrid * kGrid; ++b) {
        SceneObject& o = world().create_object("Building" + std::to_string(b));
        float h = building_height(b);
        o.transform().set_position(block_centre(b) + Vec3{0, h * 0.5f, 0});
        o.add_component<BoxCollider>(BoxColliderDef{.size = {10, h, 10}});
    }
    for (int c = 0; c < kCars; ++c) {
        SceneObject& o = world().create_object("Car" + std::to_string(c));
        Vec3 p;
        Quat q;
        car_pose(c, 0, p, q);
        o.transform().set_position(p);
        o.transform().set_rotation(q);
        o.add_component<RigidBody>(RigidBodyDef{.mass = 1200, .is_kinematic = true});
        o.add_component<BoxCollider>(BoxColliderDef{.size = {2, 1.5f, 4}});
        o.add_component<CarDriver>().car = c;
    }
    for (int k = 0; k < kCapsules; ++k) {
        SceneObject& o = world().create_object("Walker" + std::to_string(k));
        o.transform().set_position(capsule_spot(k));
        o.add_component<RigidBody>(RigidBodyDef{.mass = 70});
        o.add_component<CapsuleCollider>(CapsuleColliderDef{.radius = 0.4f, .height = 1.8f});
    }
    for (int k = 0; k < kVolumes; ++k) {
        SceneObject& o = world().create_object("Crossing" + std::to_string(k));
        o.transform().set_position(volume_spot(k));
        o.add_component<BoxCollider>(BoxColliderDef{.size = {6, 4, 6}, .is_trigger = true});
        o.add_component<VolumeReader>();
    }
}

// ---------------------------------------------------------------- directly in Bullet

// The engine's groups and masks: its cars also touch the buildings and the ground.
using physics_detail::kDynamicGroup, physics_detail::kKinematicGroup, physics_detail::kStaticGroup,
    physics_detail::kTriggerGroup, physics_detail::kDynamicMask, physics_detail::kKinematicMask,
    physics_detail::kStaticMask, physics_detail::kTriggerMask;

struct BareCity {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld bullet{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btRigidBody*> cars, walkers;
    std::vector<btTransform> walker_poses;  // read back every step, as a renderer would
    std::vector<long> stays;
    long step = 0;

    btRigidBody* body(float mass, btCollisionShape* shape, Vec3 p, Quat q, int group, int mask) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        auto b = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape, inertia));
        b->setWorldTransform(
            btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
        btRigidBody* raw = b.get();
        objects.push_back(std::move(b));
        bullet.addRigidBody(raw, group, mask);
        return raw;
    }

    BareCity() {
        bullet.setGravity(btVector3(0, -9.81f, 0));
        bullet.setForceUpdateAllAabbs(false);
        auto box = [&](Vec3 size) {
            shapes.push_back(
                std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
            return shapes.back().get();
        };
        body(0, box({400, 1, 400}), {0, -0.5f, 0}, {}, kStaticGroup, kStaticMask);
        for (int b = 0; b < kGrid * kGrid; ++b) {
            float h = building_height(b);
            body(0, box({10, h, 10}), block_centre(b) + Vec3{0, h * 0.5f, 0}, {}, kStaticGroup,
                 kStaticMask);
        }
        for (int c = 0; c < kCars; ++c) {
            Vec3 p;
            Quat q;
            car_pose(c, 0, p, q);
            btRigidBody* car = body(0, box({2, 1.5f, 4}), p, q, kKinematicGroup, kKinematicMask);
            car->setCollisionFlags(car->getCollisionFlags() |
                                   btCollisionObject::CF_KINEMATIC_OBJECT);
            car->forceActivationState(DISABLE_DEACTIVATION);
            cars.push_back(car);
        }
        shapes.push_back(std::make_unique<btCapsuleShape>(0.4f, 1.0f));
        btCollisionShape* capsule = shapes.back().get();
        for (int k = 0; k < kCapsules; ++k)
            walkers.push_back(body(70, capsule, capsule_spot(k), {}, kDynamicGroup, kDynamicMask));
        walker_poses.resize(walkers.size());
        for (int k = 0; k < kVolumes; ++k) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(box({6, 4, 6}));
            Vec3 p = volume_spot(k);
            o->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 btCollisionObject::CF_NO_CONTACT_RESPONSE);
            o->setUserIndex(k + 1);  // which volume; 0 for everything else
            bullet.addCollisionObject(o.get(), kTriggerGroup, kTriggerMask);
            objects.push_back(std::move(o));
        }
        stays.assign(kVolumes + 1, 0);
    }

    ~BareCity() {
        for (int i = bullet.getNumCollisionObjects() - 1; i >= 0; --i)
            bullet.removeCollisionObject(bullet.getCollisionObjectArray()[i]);
    }

    void run_step() {
        ++step;
        for (int c = 0; c < kCars; ++c) {
            Vec3 p;
            Quat q;
            car_pose(c, step, p, q);
            cars[c]->setWorldTransform(
                btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)));
        }
        bullet.stepSimulation(kStep, 0, kStep);
        for (size_t k = 0; k < walkers.size(); ++k)
            walker_poses[k] = walkers[k]->getWorldTransform();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0) continue;
            int v = m->getBody0()->getUserIndex() + m->getBody1()->getUserIndex();
            if (v > 0) ++stays[v];
        }
    }
};

// ---------------------------------------------------------------- benchmarks

void warm_up(BareCity* bare) {
    for (int i = 0; i < 100; ++i) {
        world().run_frame();
        if (bare) bare->run_step();
    }
}

void start_counting() {
    bench::allocations = 0;
    g_bullet_allocations = 0;
    bench::counting = true;
}
void stop_counting(benchmark::State& state) {
    bench::counting = false;
    double n = static_cast<double>(state.iterations());
    state.counters["allocs"] = static_cast<double>(bench::allocations.load()) / n;
    state.counters["bullet_allocs"] = static_cast<double>(g_bullet_allocations.load()) / n;
}

// One frame with exactly one physics step (frames of 0.02 s): the engine's step.
void BM_CityEngineStep(benchmark::State& state) {
    time().set_clock(&g_step_clock);
    build_engine_city();
    warm_up(nullptr);
    uint64_t steps = world().physics_steps();
    start_counting();
    for (auto _ : state) world().run_frame();
    stop_counting(state);
    state.counters["steps_per_frame"] =
        benchmark::Counter(static_cast<double>(world().physics_steps() - steps) /
                           static_cast<double>(state.iterations()));
    state.counters["bullet_objects"] = static_cast<double>(physics().object_count());
    world().clear();
}
BENCHMARK(BM_CityEngineStep)->Unit(benchmark::kMicrosecond);

void BM_CityBulletStep(benchmark::State& state) {
    auto bare = std::make_unique<BareCity>();
    for (int i = 0; i < 100; ++i) bare->run_step();
    start_counting();
    for (auto _ : state) bare->run_step();
    stop_counting(state);
    state.counters["bullet_objects"] = static_cast<double>(bare->bullet.getNumCollisionObjects());
}
BENCHMARK(BM_CityBulletStep)->Unit(benchmark::kMicrosecond);

// The game's frame at 60 frames per second: five physics steps every six frames.
void BM_CityEngineFrame60(benchmark::State& state) {
    time().set_clock(&g_frame_clock);
    build_engine_city();
    warm_up(nullptr);
    for (auto _ : state) world().run_frame();
    world().clear();
}
BENCHMARK(BM_CityEngineFrame60)->Unit(benchmark::kMicrosecond);

// Both worlds stepped in turn in one loop, so that they meet the same machine; the ratio is
// the engine step over the bare Bullet step.
void BM_CityEngineOverBullet(benchmark::State& state) {
    time().set_clock(&g_step_clock);
    build_engine_city();
    auto bare = std::make_unique<BareCity>();
    warm_up(bare.get());
    using clock = std::chrono::steady_clock;
    double engine_s = 0, bullet_s = 0;
    long engine_stays = g_stays, bullet_stays = 0;
    for (long v : bare->stays) bullet_stays -= v;
    for (auto _ : state) {
        auto t0 = clock::now();
        world().run_frame();
        auto t1 = clock::now();
        bare->run_step();
        auto t2 = clock::now();
        engine_s += std::chrono::duration<double>(t1 - t0).count();
        bullet_s += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["engine_us"] = engine_s / n * 1e6;
    state.counters["bullet_us"] = bullet_s / n * 1e6;
    state.counters["ratio"] = engine_s / bullet_s;
    // The same world does the same work: volumes hear about as many bodies in both (Bullet
    // also counts contacts still inside the margin).
    for (long v : bare->stays) bullet_stays += v;
    state.counters["engine_stays"] = static_cast<double>(g_stays - engine_stays) / n;
    state.counters["bullet_stays"] = static_cast<double>(bullet_stays) / n;
    world().clear();
}
BENCHMARK(BM_CityEngineOverBullet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The flight lift's contact test in the city: a 0.9 sphere beside a building.
void BM_CityOverlapSphere(benchmark::State& state) {
    time().set_clock(&g_step_clock);
    build_engine_city();
    warm_up(nullptr);
    std::vector<Collider*> found;
    found.reserve(16);
    Vec3 at = block_centre(210) + Vec3{5.5f, 3, 0};
    start_counting();
    for (auto _ : state) benchmark::DoNotOptimize(physics().overlap_sphere(at, 0.9f, found));
    stop_counting(state);
    state.counters["found"] = static_cast<double>(found.size());
    world().clear();
}
BENCHMARK(BM_CityOverlapSphere);

// The flying hero kept out of a wall: its capsule 0.1 into a building's side, pushed out.
void BM_CityPushOut(benchmark::State& state) {
    time().set_clock(&g_step_clock);
    build_engine_city();
    warm_up(nullptr);
    const PushOutDef def{
        .centre = block_centre(210) + Vec3{5.3f, 3, 0}, .radius = 0.4f, .height = 1.8f};
    Vec3 out{};
    start_counting();
    for (auto _ : state) benchmark::DoNotOptimize(out = physics().push_out(def));
    stop_counting(state);
    state.counters["moved"] = static_cast<double>(distance(out, def.centre));
    world().clear();
}
BENCHMARK(BM_CityPushOut);

}  // namespace

BENCHMARK_MAIN();

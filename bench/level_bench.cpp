// One frame of level play headless beside the bare physics step of the same world, in one run:
// the city of the level scene (ground, 132 buildings, props), its 12 traffic cars on looping
// paths with their stop volumes, horns and spinning wheels, 10 enemies chasing the hero, the
// hero flying in circles with the follow camera and the objective arrow. Each frame is one
// fixed physics step (frame = 0.02 s). The physics floor is timed inside the same frames (the
// simulate and dispatch hooks), so both figures come from the same world in the same state;
// stepping physics alone would let the chasers and the hero drift off, unsteered.
//
// The bench links the engine alone, so the level's traffic components are compiled in from
// their sources here; they depend on nothing but the engine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "level/ArrowController.cpp"
#include "level/avoidtrafic.cpp"
#include "level/hitfx.cpp"
#include "level/playhorn.cpp"
#include "level/rotatetyre.cpp"
#include "platform/builtin_types.hpp"
#include "platform/packages/character.hpp"
#include "platform/packages/path_follower.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace {

using namespace sky;

constexpr float kFrame = 0.02f;  // one physics step per frame
const int kBlocks[] = {-100, -60, -20, 20, 60, 100};

SceneObject& solid_box(const char* name, Vec3 at, Vec3 size, SceneObject* parent = nullptr) {
    SceneObject& o = world().create_object(name, parent);
    o.transform().set_position(at);
    o.add_component<MeshRenderer>().size = size;
    o.add_component<BoxCollider>(BoxColliderDef{.size = size});
    return o;
}

SceneObject& character(const char* name, Vec3 at, const char* tag) {
    SceneObject& o = world().create_object(name);
    o.set_tag(tag);
    o.transform().set_position(at);
    o.add_component<RigidBody>(RigidBodyDef{.mass = 70, .is_rotation_locked = true});
    o.add_component<CapsuleCollider>(
        CapsuleColliderDef{.radius = 0.4f, .height = 1.8f, .center = {0, 0.9f, 0}});
    auto& anim = o.add_component<Animator>();
    for (const char* p : {"isFlying", "fly", "IdleFly", "kick", "waik", "Elc", "hit", "isChasing"})
        anim.declare(p);
    o.add_component<Health>();
    return o;
}

void build_level() {
    world().clear();
    physics().reset();
    time().reset();
    time().time_scale = 1;
    solid_box("Ground", {0, -0.5f, 0}, {400, 1, 400});
    int h = 0;
    for (int bx : kBlocks)
        for (int bz : kBlocks) {
            if (bx == 60 && bz == 60) continue;  // the hospital's block
            for (int dx : {-8, 8})
                for (int dz : {-8, 8}) {
                    h = (h * 7 + 11) % 29;
                    const float height = 10.0f + static_cast<float>(h);
                    solid_box("Building", {float(bx + dx), height / 2, float(bz + dz)},
                              {11, height, 11});
                }
        }
    solid_box("Hospital", {60, 7, 60}, {24, 14, 18});
    SceneObject& explosion = world().create_object("Explosion");
    explosion.transform().set_position({0, -60, 0});
    for (int k = 0; k < 8; ++k)
        solid_box("Prop", {float(-77 + 20 * k), 0.7f, 3}, {1.4f, 1.4f, 1.4f})
            .add_component<hitfx>()
            .explosion = &explosion;

    const int loops[][2] = {{-20, -20},   {20, 20},   {-60, 60}, {60, -60},
                            {-100, -100}, {100, 100}, {20, -60}, {-60, 20}};
    int car_index = 0;
    for (int k = 0; k < 8; ++k) {
        const float cx = float(loops[k][0]), cz = float(loops[k][1]), r = 17;
        const std::vector<Vec3> path{
            {cx - r, 0, cz - r}, {cx + r, 0, cz - r}, {cx + r, 0, cz + r}, {cx - r, 0, cz + r}};
        for (int m = 0; m < (k < 4 ? 2 : 1); ++m, ++car_index) {
            SceneObject& car = world().create_object("TrafficCar");
            car.transform().set_position(path[size_t(m * 2)]);
            car.add_component<RigidBody>(
                RigidBodyDef{.mass = 1200, .is_kinematic = true, .uses_gravity = false});
            car.add_component<BoxCollider>(
                BoxColliderDef{.size = {2, 1.4f, 4.2f}, .center = {0, 0.8f, 0}});
            car.add_component<MeshRenderer>();
            auto& follower = car.add_component<PathFollower>();
            follower.set_waypoints(path);
            SceneObject& volume = world().create_object("Volume", &car);
            volume.add_component<BoxCollider>(
                BoxColliderDef{.size = {5, 3, 9}, .center = {0, 1.5f, 0}, .is_trigger = true});
            volume.add_component<avoidtrafic>().car = &car;
            SceneObject& horn = world().create_object("horn", &car);
            auto& source = horn.add_component<AudioSource>();
            auto& honk = horn.add_component<playhorn>();
            honk.impact.name = "horn";
            honk.audio = &source;
            for (int w = 0; w < 4; ++w) {
                SceneObject& wheel = world().create_object("Wheel", &car);
                wheel.transform().set_local_position(
                    {w % 2 ? 1.0f : -1.0f, 0.35f, w < 2 ? 1.3f : -1.3f});
                wheel.add_component<MeshRenderer>();
                wheel.add_component<rotatetyre>().mycar = &volume;
            }
        }
    }

    SceneObject& hero = character("Hero", {0, 12, 0}, "Player");
    hero.add_component<FlyingBehaviour>().isFlying = true;
    hero.add_component<CharacterMovement>();
    CharacterMovement::forward_input = 1.0f;
    CharacterMovement::turn_input = 0.35f;  // circles over the blocks
    SceneObject& arrow = world().create_object("Arrow", &hero);
    arrow.add_component<ArrowController>();
    SceneObject& goal = world().create_object("Goal");
    goal.set_tag("Arrow");
    goal.transform().set_position({60, 0, 60});
    SceneObject& cam = world().create_object("PlayerCam");
    cam.add_component<Camera>();
    cam.add_component<CameraFollow>().target = &hero;
    for (int e = 0; e < 10; ++e) {
        SceneObject& enemy = character("Enemy", {float(-10 + 2 * e), 0, 8}, "Enemy");
        auto& ai = enemy.add_component<EnemyAI>();
        ai.detectRange = 1000;  // all of them chase the whole time
        ai.attackDamage = 0;    // the hero lives on for the whole run
    }
    static FixedClock clock(kFrame);
    time().set_clock(&clock);
    install_physics(world());
    for (int i = 0; i < 120; ++i) world().run_frame();  // wake, start, everyone under way
}

void BM_LevelFrame(benchmark::State& state) {
    build_level();
    using Clock = std::chrono::steady_clock;
    double physics_seconds = 0;
    for (FramePhase p : {FramePhase::PhysicsStep, FramePhase::PhysicsContacts})
        world().set_phase(p, [inner = world().phase(p), &physics_seconds] {
            const auto t0 = Clock::now();
            inner();
            physics_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        });
    const uint64_t steps0 = world().physics_steps();
    for (auto _ : state) world().run_frame();
    const double frames = double(state.iterations());
    state.counters["physics_us"] = physics_seconds * 1e6 / frames;
    state.counters["steps_per_frame"] = double(world().physics_steps() - steps0) / frames;
    state.counters["objects"] = double(world().object_count());
}

}  // namespace

BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

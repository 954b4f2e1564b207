// The engine's hot paths: a frame over scenes of 1k to 100k objects against the same callbacks
// called through plain virtual calls, finding by tag, name and path, waiting routines, and
// taking a big scene down.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace {

using sky::Component;
using sky::SceneObject;
using sky::world;

uint64_t g_ticks = 0;

struct Ticker : Component {
    void on_frame() override { ++g_ticks; }
};

// Stands for the renderers and colliders most objects carry: nothing to call per frame.
struct Passive : Component {};

sky::Routine wait_long() {
    for (;;) co_await sky::game_seconds(1000);
}

sky::Routine every_frame() {
    for (;;) {
        co_await sky::next_frame();
        ++g_ticks;
    }
}

struct Waiter : Component {
    bool each_frame = false;
    void on_start() override { start_routine(each_frame ? every_frame() : wait_long()); }
};

constexpr int kChildren = 4;  // per root

struct Scene {
    std::vector<Component*> tickers;
    std::vector<SceneObject*> objects;  // creation order
};

// Roots with four children each; every tenth object ticks, every other one carries a passive
// component; the last three objects hold the tag "Target", the first of them inactive.
Scene build_scene(int count) {
    world().clear();
    sky::time().reset();
    Scene s;
    s.objects.reserve(count);
    SceneObject* root = nullptr;
    for (int i = 0; i < count; ++i) {
        SceneObject& o =
            i % (kChildren + 1) == 0
                ? world().create_object("Root" + std::to_string(i))
                : world().create_object("Child" + std::to_string(i % (kChildren + 1)), root);
        if (i % (kChildren + 1) == 0) root = &o;
        if (i % 10 == 0) s.tickers.push_back(&o.add_component<Ticker>());
        if (i % 2 == 1) o.add_component<Passive>();
        s.objects.push_back(&o);
    }
    for (int k = 3; k >= 1; --k) s.objects[count - k]->set_tag("Target");
    s.objects[count - 3]->set_active(false);
    world().run_frame();  // starts run; the tickers join the frame list
    return s;
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void plain_pass(const std::vector<Component*>& tickers) {
    for (Component* c : tickers) c->on_frame();
}

// Best of a few rounds, each long enough to swamp the clock's resolution.
template <class Fn>
double best_seconds_per_call(Fn fn, int calls) {
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) fn();
        best = std::min(best, seconds_since(t0) / calls);
    }
    return best;
}

void BM_Frame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scene s = build_scene(count);
    const double callbacks = static_cast<double>(s.tickers.size());
    for (auto _ : state) world().run_frame();
    benchmark::DoNotOptimize(g_ticks);

    // The same callbacks through a plain vector of pointers, measured in this process on the
    // same objects, so that the ratio is the engine's own overhead.
    const int calls = std::max(20, 2'000'000 / count);
    double engine = best_seconds_per_call([] { world().run_frame(); }, calls);
    double plain = best_seconds_per_call([&] { plain_pass(s.tickers); }, calls);
    benchmark::DoNotOptimize(g_ticks);
    state.counters["callbacks"] = callbacks;
    state.counters["per_callback"] = benchmark::Counter(
        callbacks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["engine_vs_plain"] = engine / plain;
    world().clear();
}
BENCHMARK(BM_Frame)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualCalls(benchmark::State& state) {
    Scene s = build_scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plain_pass(s.tickers);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(g_ticks);
    state.counters["per_callback"] = benchmark::Counter(
        static_cast<double>(s.tickers.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    world().clear();
}
BENCHMARK(BM_PlainVirtualCalls)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMicrosecond);

void BM_FindWithTag(benchmark::State& state) {
    Scene s = build_scene(static_cast<int>(state.range(0)));
    SceneObject* expected = s.objects[s.objects.size() - 2];
    for (auto _ : state) {
        SceneObject* found = world().find_with_tag("Target");
        benchmark::DoNotOptimize(found);
        if (found != expected) state.SkipWithError("find_with_tag found the wrong object");
    }
    world().clear();
}
BENCHMARK(BM_FindWithTag)->Arg(1'000)->Arg(10'000)->Arg(100'000);

// A tag every object holds, all of them inactive but the last. range(1) = 1 also switches an
// untagged object on and off between lookups, so each lookup follows a switch.
void BM_FindSharedTag(benchmark::State& state) {
    world().clear();
    const int count = static_cast<int>(state.range(0));
    SceneObject* last = nullptr;
    for (int i = 0; i < count; ++i) {
        SceneObject& o = world().create_object("Holder");
        o.set_tag("Shared");
        if (i + 1 < count) o.set_active(false);
        last = &o;
    }
    SceneObject& other = world().create_object("Other");
    const bool is_switching = state.range(1) != 0;
    for (auto _ : state) {
        if (is_switching) other.set_active(!other.active_self());
        SceneObject* found = world().find_with_tag("Shared");
        benchmark::DoNotOptimize(found);
        if (found != last) state.SkipWithError("find_with_tag found the wrong object");
    }
    world().clear();
}
BENCHMARK(BM_FindSharedTag)
    ->ArgNames({"objects", "switching"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}});

// range(1) = 0: a unique name, made late; 1: a name every root's first child shares.
void BM_FindByName(benchmark::State& state) {
    Scene s = build_scene(static_cast<int>(state.range(0)));
    const std::string name =
        state.range(1) ? "Child1" : s.objects[s.objects.size() - kChildren - 1]->name();
    for (auto _ : state) {
        SceneObject* found = world().find(name);
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("find found nothing");
    }
    world().clear();
}
BENCHMARK(BM_FindByName)
    ->ArgNames({"objects", "shared"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {0, 1}});

// A slash path from the roots, as UI bindings and content references use; the root is the last.
void BM_FindPath(benchmark::State& state) {
    Scene s = build_scene(static_cast<int>(state.range(0)));
    SceneObject* last_root = s.objects[s.objects.size() - kChildren - 1];
    const std::string path = last_root->path() + "/Child2";
    for (auto _ : state) {
        SceneObject* found = world().find_path(path);
        benchmark::DoNotOptimize(found);
        if (!found) state.SkipWithError("find_path found nothing");
    }
    world().clear();
}
BENCHMARK(BM_FindPath)->Arg(1'000)->Arg(10'000)->Arg(100'000);

// One object and one routine per waiter; range(1) = 1 resumes every routine every frame.
void BM_Routines(benchmark::State& state) {
    world().clear();
    sky::time().reset();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
        world().create_object("Waiter").add_component<Waiter>().each_frame = state.range(1) != 0;
    world().run_frame();  // starts: every routine is now waiting
    if (world().routines().live() != static_cast<size_t>(count))
        state.SkipWithError("not every routine is waiting");
    for (auto _ : state) world().run_frame();
    benchmark::DoNotOptimize(g_ticks);
    state.counters["per_routine"] = benchmark::Counter(
        count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    world().clear();
}
BENCHMARK(BM_Routines)
    ->ArgNames({"routines", "each_frame"})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Unit(benchmark::kMicrosecond);

// The same objects without routines, so the routines' share of a frame can be read off.
void BM_FrameWithoutRoutines(benchmark::State& state) {
    world().clear();
    sky::time().reset();
    for (int i = 0; i < state.range(0); ++i)
        world().create_object("Waiter").add_component<Passive>();
    world().run_frame();
    for (auto _ : state) world().run_frame();
    world().clear();
}
BENCHMARK(BM_FrameWithoutRoutines)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A checked reference followed each frame by components: a slot and generation compare.
void BM_RefGet(benchmark::State& state) {
    Scene s = build_scene(10'000);
    sky::Ref<Ticker> ref(static_cast<Ticker*>(s.tickers.back()));
    for (auto _ : state) benchmark::DoNotOptimize(ref.get());
    world().clear();
}
BENCHMARK(BM_RefGet);

// Taking a whole scene down, as every scene load does.
void BM_ClearScene(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        build_scene(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        world().clear();
    }
}
BENCHMARK(BM_ClearScene)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same for objects that each own a waiting routine: every owner's routines end with it.
void BM_ClearSceneOfRoutines(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        world().clear();
        sky::time().reset();
        for (int i = 0; i < state.range(0); ++i)
            world().create_object("Waiter").add_component<Waiter>();
        world().run_frame();
        state.ResumeTiming();
        world().clear();
    }
}
BENCHMARK(BM_ClearSceneOfRoutines)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

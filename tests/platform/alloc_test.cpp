// A running scene must not touch the heap frame after frame: callbacks, waiting and resuming
// routines, pending and repeating delayed calls, tag lookups and switching an object on and off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/content.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/time.hpp"

namespace {
// Per thread, so that only the test's own frames count and the rest of the binary pays one
// thread-local read per allocation.
constinit thread_local bool t_counting = false;
// Constant initialisation lets operator new touch this at any time, even before main() or early in
// a new thread, with no lazy set-up on first use.
constinit thread_local long t_allocations = 0;

// Shared by all the operator new overloads below. An align of 0 means that the caller asked for no
// special alignment.
void* allocate(std::size_t size, std::size_t align = 0) {
    if (t_counting) ++t_allocations;
    // operator new must return a usable pointer even for zero bytes, whereas malloc(0) may return
    // null, which the throwing overloads would take for a failure.
    if (size == 0) size = 1;
    // malloc already covers alignments up to max_align_t. Above that the size is rounded up to a
    // multiple of the alignment, as aligned_alloc expects: 100 bytes aligned to 64 become 128.
    if (align > alignof(std::max_align_t))
        return std::aligned_alloc(align, (size + align - 1) / align * align);
    return std::malloc(size);
}
}  // namespace

// Out of line: once inlined, GCC sees malloc meet operator delete and warns of a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
// The nothrow overloads pass a null result straight to the caller, where the ones above throw.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
[[gnu::noinline]] void* operator new(std::size_t n, std::align_val_t a,
                                     const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
[[gnu::noinline]] void* operator new[](std::size_t n, std::align_val_t a,
                                       const std::nothrow_t&) noexcept {
    return allocate(n, static_cast<std::size_t>(a));
}
// Both malloc and aligned_alloc memory goes back through free(), so every delete overload can
// ignore the size and alignment it is given. Frees are not counted.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t,
                                         const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace sky {
namespace {

// Proof that the scene really did its work during the measured frames, since a scene that stood
// still would allocate nothing either. tag_misses and pings must stay at zero.
struct Counts {
    long frames = 0, late_frames = 0, tag_misses = 0, resumes = 0, ticks = 0, pings = 0;
};
Counts g;

struct Mover : Component {
    void on_frame() override {
        transform().translate({0.01f, 0, 0});
        ++g.frames;
    }
    void on_late_frame() override {
        if (transform().position().x < 0) ++g.tag_misses;  // never; keeps the read alive
        ++g.late_frames;
    }
};

struct Seeker : Component {
    void on_frame() override {
        SceneObject* player = world().find_with_tag("Player");
        if (!player || !player->has_tag("Player")) ++g.tag_misses;
    }
};

// Switches its target every ten frames, as panels come and go.
struct Toggler : Component {
    SceneObject* target = nullptr;
    int frame = 0;
    void on_frame() override {
        // Ten switches fall within the 100 measured frames. The component sits on an object
        // outside its target, so it keeps running while the target is off.
        if (++frame % 10 == 0) target->set_active(!target->active_self());
    }
};

// A call pending far in the future, and one that calls itself again every quarter second.
struct Pinger : Component {
    // Calls are made by name, so both names must be registered for this type before the scene
    // runs. Ping is never reached and only keeps an entry pending.
    void on_start() override {
        call_later("Ping", 1e6f);
        call_later("Tick", 0.25f);
    }
    void Ping() { ++g.pings; }
    void Tick() {
        ++g.ticks;
        call_later("Tick", 0.25f);
    }
};

// Never ends by itself, so its coroutine frame is allocated once and reused for each wait.
Routine wait_game(double seconds) {
    for (;;) {
        co_await game_seconds(seconds);
        ++g.resumes;
    }
}

// Counts one resume every two frames, so 100 frames give 50 for each routine.
Routine wait_frames() {
    for (;;) {
        co_await next_frame();
        co_await next_frame();
        ++g.resumes;
    }
}

struct Waiter : Component {
    int index = 0;
    void on_start() override {
        // Waits run from 0.10 seconds for index 0 to 0.59 for index 49, so the routines wake on
        // different frames.
        start_routine(wait_game(0.1 + 0.01 * index));
        start_routine(wait_frames());
    }
};

TEST(Alloc, SteadyStateFrameMakesNoAllocation) {
    registry().add<Pinger>("AllocTestPinger").op("Ping", &Pinger::Ping).op("Tick", &Pinger::Tick);
    world().clear();
    time().reset();
    g = {};

    world().create_object("Player").set_tag("Player");
    SceneObject* panel = nullptr;
    int waiters = 0;
    for (int r = 0; r < 60; ++r) {
        SceneObject& root = world().create_object("Root");
        if (r == 7) panel = &root;
        for (int c = 0; c < 4; ++c) {
            SceneObject& child = world().create_object("Child", &root);
            child.add_component<Mover>();
            // One waiter per root, leaving out the root that gets switched off, so that all 50
            // waiters and their 100 routines stay alive throughout.
            if (c == 0 && waiters < 50 && r != 7) child.add_component<Waiter>().index = waiters++;
        }
        if (r % 6 == 0) root.add_component<Seeker>();
    }
    world().create_object("Switch").add_component<Toggler>().target = panel;
    world().create_object("Clock").add_component<Pinger>();
    ASSERT_EQ(waiters, 50);

    // Warm-up: starts every component and lets waits, repeating calls and 30 switches go round
    // before anything is counted.
    for (int i = 0; i < 300; ++i) world().run_frame();
    ASSERT_EQ(world().routines().live(), 100u);
    const Counts before = g;

    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 100; ++i) world().run_frame();
    // Counting stops before the checks, because the test macros may allocate themselves.
    t_counting = false;

    EXPECT_EQ(t_allocations, 0) << "heap allocations in 100 steady-state frames";
    EXPECT_GT(g.frames, before.frames);
    EXPECT_GT(g.late_frames, before.late_frames);
    // 50 routines with 50 resumes each make 2500. The timed waits only add to that.
    EXPECT_GE(g.resumes - before.resumes, 50 * 100 / 2);  // the frame loops alone
    EXPECT_GT(g.ticks, before.ticks);
    EXPECT_EQ(g.pings, 0);
    EXPECT_EQ(g.tag_misses, 0);
    // One Ping and one Tick: each Tick replaces itself, so delayed calls do not pile up.
    EXPECT_EQ(world().pending_delayed_calls(), 2u);
    world().clear();
}

}  // namespace
}  // namespace sky

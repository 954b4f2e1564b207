// Timed routines: C++20 coroutines that a component starts and that resume after one frame or a
// wait in game or real seconds. Depends on time. The scheduler keeps explicit states (waiting,
// finished, cancelled) and releases a routine with its owner; delayed calls by operation name
// live with the world (scene.hpp), which owns the operation registry's view of components.
//
//   Routine Splash() { co_await next_frame(); ...; co_await game_seconds(3); ... }
//   start_routine(Splash());   // the first pass runs inside this call
//
// A wait ends on the first later frame on which at least that much time has passed since it
// began; game waits hold while the time scale is 0, real waits do not.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>  // older standard libraries (the web build's) name it so
#endif
#include <cstdint>
#include <exception>
#include <vector>

namespace sky {

class Component;

enum class RoutineWait { None, NextFrame, GameSeconds, RealSeconds };
enum class RoutineState { Running, Waiting, Finished, Cancelled };

#if __has_include(<coroutine>)
namespace coro = std;
#else
namespace coro = std::experimental;
#endif

struct RoutinePromise;
using RoutineHandle = coro::coroutine_handle<RoutinePromise>;

// The live routines of one owner, linked through their promises. The owner keeps it; only the
// scheduler changes it.
struct RoutineList {
    RoutinePromise* first = nullptr;
};

// The return type of a timed routine. Move-only; hand it to Component::start_routine.
class Routine {
public:
    using promise_type = RoutinePromise;
    explicit Routine(RoutineHandle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&&) = delete;
    Routine(const Routine&) = delete;
    ~Routine();
    RoutineHandle release() {
        auto h = handle_;
        handle_ = {};
        return h;
    }

private:
    RoutineHandle handle_;
};

struct RoutinePromise {
    RoutineWait wait = RoutineWait::None;
    RoutineState state = RoutineState::Running;
    double begin = 0;    // game or real time at which the wait began
    double seconds = 0;  // length of the wait
    uint64_t begin_frame = 0;
    Component* owner = nullptr;            // valid while not cancelled
    RoutineList* owned_by = nullptr;       // the owner's list, while linked into it
    RoutinePromise* prev_owned = nullptr;  // the owner's other live routines
    RoutinePromise* next_owned = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(RoutineHandle::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept {
        state = RoutineState::Finished;
        return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
};

// What a routine awaits. Use next_frame(), game_seconds(s) and real_seconds(s).
struct RoutineAwait {
    RoutineWait kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineHandle h) const noexcept;
    void await_resume() const noexcept {}
};

inline RoutineAwait next_frame() { return {RoutineWait::NextFrame, 0}; }
inline RoutineAwait game_seconds(double s) { return {RoutineWait::GameSeconds, s}; }
inline RoutineAwait real_seconds(double s) { return {RoutineWait::RealSeconds, s}; }

// Holds every live routine and resumes those that are due, once per frame.
class RoutineScheduler {
public:
    using ErrorSink = void (*)(Component& owner, const std::exception& e);

    RoutineScheduler();
    ~RoutineScheduler();
    // First pass now; kept (and linked into the owner's list) if it waits.
    void start(Routine routine, Component& owner, RoutineList& owned);
    void cancel(RoutineList& owned);  // ends every routine of the list
    void run_due();                   // resumes due routines; frees ended ones
    void clear();                     // destroys every routine
    size_t live() const { return entries_.size(); }
    void set_error_sink(ErrorSink sink) { sink_ = sink; }

private:
    static void unlink(RoutinePromise& p);
    bool resume(RoutineHandle h);  // false when the routine ended (finished, cancelled, error)
    std::vector<RoutineHandle> entries_;
    bool running_ = false;
    bool dirty_ = false;
    ErrorSink sink_ = nullptr;
};

}  // namespace sky

/*
 * Runs coroutine frames from a flat list, resuming each one when its wait is over. A co_await
 * records the wait and its start in the promise; run_due compares that with the current clocks and
 * resumes what is due. Ending or cancelling a routine only changes its state and sets dirty_, and
 * the sweep at the end of run_due destroys the frame. Each promise also sits in its owner's linked
 * list, so one owner's routines can be cancelled together.
 */
#include "platform/routine.hpp"

#include <algorithm>
#include <utility>

#include "platform/time.hpp"

namespace sky {

namespace {
// Doubles summed frame by frame land a hair short of whole seconds (600 x 1/60 < 10).
constexpr double kWaitSlack = 1e-6;
}  // namespace

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

void RoutineAwait::await_suspend(RoutineHandle h) const noexcept {
    auto& p = h.promise();
    p.wait = kind;
    p.seconds = seconds;
    p.begin_frame = time().frame();
    p.begin = kind == RoutineWait::RealSeconds ? time().real_time() : time().game_time();
    // A routine cancelled during its own pass must stay Cancelled here, or it would be resumed
    // again without an owner.
    if (p.state != RoutineState::Cancelled) p.state = RoutineState::Waiting;
}

RoutineScheduler::RoutineScheduler() { entries_.reserve(64); }

RoutineScheduler::~RoutineScheduler() { clear(); }

bool RoutineScheduler::resume(RoutineHandle h) {
    auto& p = h.promise();
    p.state = RoutineState::Running;
    h.resume();
    if (p.error) {
        auto error = std::exchange(p.error, nullptr);
        if (p.state != RoutineState::Cancelled && sink_ && p.owner) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                sink_(*p.owner, e);
            } catch (...) {
            }
        }
        p.state = RoutineState::Finished;
    }
    if (p.state == RoutineState::Running) p.state = RoutineState::Waiting;
    // A cancelled routine has a null owner and has already left its list.
    if (p.state == RoutineState::Finished && p.owner) unlink(p);
    return p.state == RoutineState::Waiting;
}

void RoutineScheduler::start(Routine routine, Component& owner, RoutineList& owned) {
    RoutineHandle h = routine.release();
    if (!h) return;
    auto& p = h.promise();
    p.owner = &owner;
    p.owned_by = &owned;
    p.next_owned = owned.first;
    if (owned.first) owned.first->prev_owned = &p;
    owned.first = &p;
    entries_.push_back(h);  // listed before the first pass so a cancel inside it finds it
    // The ended frame stays listed until the sweep: erasing it here would shift entries under a
    // run_due loop that called this.
    if (!resume(h)) dirty_ = true;
}

void RoutineScheduler::unlink(RoutinePromise& p) {
    if (p.prev_owned)
        p.prev_owned->next_owned = p.next_owned;
    else
        p.owned_by->first = p.next_owned;
    if (p.next_owned) p.next_owned->prev_owned = p.prev_owned;
    p.prev_owned = p.next_owned = nullptr;
    p.owner = nullptr;
    p.owned_by = nullptr;
}

void RoutineScheduler::cancel(RoutineList& owned) {
    for (RoutinePromise* p = owned.first; p;) {
        RoutinePromise* next = p->next_owned;
        // Only marked, since the caller may be the very routine being cancelled, and a running
        // coroutine must not be destroyed.
        p->state = RoutineState::Cancelled;
        p->owner = nullptr;
        p->owned_by = nullptr;
        p->prev_owned = p->next_owned = nullptr;
        dirty_ = true;
        p = next;
    }
    owned.first = nullptr;
}

void RoutineScheduler::run_due() {
    const double game = time().game_time();
    const double real = time().real_time();
    const uint64_t frame = time().frame();
    running_ = true;
    // Routines started during this pass are appended and wait at least until the next frame.
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
        // Copied by value, because a start inside resume can reallocate entries_.
        RoutineHandle h = entries_[i];
        auto& p = h.promise();
        if (p.state != RoutineState::Waiting || p.begin_frame >= frame) continue;
        bool due = false;
        switch (p.wait) {
            case RoutineWait::None:
            case RoutineWait::NextFrame: due = true; break;
            // A 3 second wait begun at 2.0 is due at 4.9999995, as 2.9999995 + 0.000001 >= 3.
            case RoutineWait::GameSeconds: due = game - p.begin + kWaitSlack >= p.seconds; break;
            case RoutineWait::RealSeconds: due = real - p.begin + kWaitSlack >= p.seconds; break;
        }
        if (due && !resume(h)) dirty_ = true;
    }
    running_ = false;
    if (dirty_) {
        dirty_ = false;
        std::erase_if(entries_, [](RoutineHandle h) {
            auto s = h.promise().state;
            if (s == RoutineState::Finished || s == RoutineState::Cancelled) {
                h.destroy();
                return true;
            }
            return false;
        });
    }
}

void RoutineScheduler::clear() {
    for (auto h : entries_) {
        // Unlinking first keeps the owner's list from pointing into a destroyed frame.
        if (h.promise().owner) unlink(h.promise());
        h.destroy();
    }
    entries_.clear();
    dirty_ = false;
}

}  // namespace sky
